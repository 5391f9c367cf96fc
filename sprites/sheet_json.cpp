// TexturePacker JSON (hash and list forms), Phaser 3 multi-atlases and
// Aseprite JSON: one reader for all of them and a writer for each.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/json.h"
#include "sprites/sheet_data.h"

namespace qrl {

namespace sheetjson {

// The "app" member of every meta block we write.
constexpr const char* kAppAddress = "https://quorel.org/";

// What the reader takes on at all. The text limit keeps a stray huge file out;
// the value limit bounds the parsed tree (about a hundred bytes a value), which
// a text of one-character values would otherwise blow up to gigabytes. Sheets
// of tens of thousands of sprites stay well inside both.
constexpr size_t kMaxTextBytes = size_t(32) << 20;
constexpr size_t kMaxValues = 2'000'000;
// No sheet picture, sprite or border is larger than this, nor lies farther out.
constexpr int64_t kMaxSide = 65536;

// Prefix for errors about the text itself; ReadJsonSheet adds the reason, which may be the
// parser's own message.
const std::string kCouldNotRead = "The JSON data couldn't be read: ";

// A JSON number as the nearest integer, halves away from zero; anything else,
// and numbers outside the 32-bit range, as 0.
int32_t JsonInt(const json::Value* value) {
  // NaN has to be turned away here: it compares false with both limits below and would reach the
  // cast, whose result is undefined for it.
  if (value == nullptr || value->type != json::Type::Number || !std::isfinite(value->number)) return 0;
  const double rounded = std::round(value->number);
  // The range is tested after rounding and before the cast. So 2.5 gives 3, -2.5 gives -3, and
  // 3000000000 gives 0 instead of an undefined conversion.
  if (rounded < double(std::numeric_limits<int32_t>::min()) || rounded > double(std::numeric_limits<int32_t>::max()))
    return 0;
  return int32_t(rounded);
}

// A missing member, a string and a written 0 all read as 0, so a caller that must tell them apart
// has to look at the member itself.
int32_t MemberInt(const json::Value& object, std::string_view name) { return JsonInt(object.Find(name)); }

// Saturates instead of wrapping. Callers do their sums in 64 bits from 32-bit inputs, so nothing
// overflows before it gets here.
int32_t ClampTo32(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

std::string Int(int64_t value) { return std::to_string(value); }

// An upper bound of the values a JSON text parses into: every value but the
// root follows a "[", "," or ":" outside strings.
size_t CountJsonValues(const std::string& text) {
  // Starts at 1 for the root. {"a":[1,2]} counts 1 + ":" + "[" + "," = 4, which is exact;
  // {"a":1,"b":2} counts 4 for 3 values, since the comma and the colon after it both count.
  size_t count = 1;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      // Steps over the escaped character, so that \" doesn't end the string. A backslash at the
      // very end moves the index past the text, which just ends the loop.
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == ',' || c == ':') {
      ++count;
    }
  }
  return count;
}

// Replaces every match in place, left to right. The text to find must not be empty, as an empty
// one matches everywhere and the loop would not end.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  size_t at = 0;
  while ((at = text.find(from, at)) != std::string::npos) {
    text.replace(at, from.size(), to);
    // Resumes after the inserted text. WritePhaserMultiAtlas replaces "\n\t" with "\n\t\t", which
    // contains what is searched for, so resuming at the match itself would loop for ever.
    at += to.size();
  }
}

// Finds the first sprite that is turned anticlockwise, so that the Phaser and Aseprite writers can
// name it when they refuse. The anticlockwise flag counts only where the sprite is also rotated.
std::string AnticlockwiseName(const std::vector<SheetData>& sheets) {
  for (const SheetData& sheet : sheets)
    for (const SheetSprite& sprite : sheet.sprites)
      if (sprite.rotated && sprite.anticlockwise) return sprite.name;
  return {};
}

std::string FrameSentence(const std::string& name) {
  return "The frame \"" + name + "\" has no usable \"frame\" rectangle.";
}

// Reads one frame, refusing it when unusable or when its name came before.
bool TakeFrame(const std::string& name, const json::Value& frame, int32_t page, SheetData& sheet,
               std::unordered_set<std::string>& names, std::string& error) {
  SheetSprite sprite;
  if (!ReadTexturePackerFrame(name, frame, sprite)) {
    error = FrameSentence(name);
    return false;
  }
  // The insert tests and records the name in one step. List entries without a "filename" all
  // arrive with an empty name, so a second one is refused here as a duplicate.
  if (!names.insert(name).second) {
    error = "The name \"" + name + "\" is given to more than one frame.";
    return false;
  }
  // Set only now, because ReadTexturePackerFrame resets the whole sprite before filling it.
  sprite.page = page;
  sheet.sprites.push_back(std::move(sprite));
  return true;
}

// Sizes and places the rest of the program can hold: sizes from 0 (the
// rectangle's from 1) and everything within kMaxSide pixels.
bool SpriteInRange(const SheetSprite& s) {
  // For values that may be negative, such as trim offsets and outline points; both ends are
  // included.
  const auto within = [](int64_t v) { return v >= -kMaxSide && v <= kMaxSide; };
  // Width and height are stored upright, so a turned sprite swaps them on the sheet: 30 by 50
  // takes 50 columns and 30 rows.
  const int64_t across = s.rotated ? s.h : s.w, down = s.rotated ? s.w : s.h;
  // Added in 64 bits, since a position near the 32-bit limit would overflow. Only the far edges
  // are tested: ReadTexturePackerFrame has already refused negative positions and sizes below 1.
  if (int64_t(s.x) + across > kMaxSide || int64_t(s.y) + down > kMaxSide) return false;
  if (s.sourceW < 0 || s.sourceH < 0 || s.sourceW > kMaxSide || s.sourceH > kMaxSide) return false;
  if (!within(s.trimX) || !within(s.trimY)) return false;
  for (const int64_t border : {s.nineLeft, s.nineTop, s.nineRight, s.nineBottom})
    if (border < 0 || border > kMaxSide) return false;
  for (const int32_t v : s.outline)
    if (!within(v)) return false;
  return true;
}

// Zero is allowed and stands for a size that isn't known; CheckSprites then leaves out its test
// against the picture.
bool SheetSizeInRange(int32_t width, int32_t height) {
  return width >= 0 && height >= 0 && width <= kMaxSide && height <= kMaxSide;
}

std::string SizeSentence(int32_t width, int32_t height) {
  return "The data gives the sheet a size of " + Int(width) + " by " + Int(height) +
         " pixels, which can't be (0 to 65536 a side).";
}

// The checks after reading: every sprite within range and, where its picture's
// size is known, within that picture.
bool CheckSprites(const SheetData& sheet, const std::vector<std::pair<int32_t, int32_t>>& pageSizes,
                  std::string& error) {
  // Stops at the first bad sprite and names it in the error. The range test comes first, so the
  // picture test below works on values already known to be within limits.
  for (const SheetSprite& s : sheet.sprites) {
    if (!SpriteInRange(s)) {
      error = "The frame \"" + s.name + "\" has sizes or positions that can't be (negative, or beyond 65536 pixels).";
      return false;
    }
    // The page number indexes pageSizes; a sprite whose page has no entry there gets the range
    // test only.
    if (s.page < 0 || size_t(s.page) >= pageSizes.size()) continue;
    const auto [width, height] = pageSizes[size_t(s.page)];
    if (width < 1 || height < 1) continue;
    const int64_t across = s.rotated ? s.h : s.w, down = s.rotated ? s.w : s.h;
    // Touching the edge is fine, going past it isn't. On a sheet 256 wide, a turned sprite at x
    // 200 with an upright height of 60 ends at 260 and is refused; with a height of 56 it ends at
    // 256 and passes.
    if (s.x + across > width || s.y + down > height) {
      error = "The frame \"" + s.name + "\" reaches outside the sheet (" + Int(width) + " by " + Int(height) +
              " pixels).";
      return false;
    }
  }
  return true;
}

// Each texture becomes a page and its sprites carry that page's index. One set of names serves all
// textures, so a name may appear only once in the whole atlas, not once per page.
bool ReadPhaserMultiAtlas(const json::Value& textures, SheetData& sheet, std::string& error) {
  sheet.format = "phaser";
  std::unordered_set<std::string> names;
  std::vector<std::pair<int32_t, int32_t>> pageSizes;
  for (size_t t = 0; t < textures.items.size(); ++t) {
    const json::Value& texture = textures.items[t];
    // Added for each texture, even one without frames, so that a sprite's page number stays a
    // valid index into the pages.
    sheet.pages.push_back(texture.GetString("image", ""));
    int32_t width = 0, height = 0;
    if (const json::Value* size = texture.Find("size")) {
      width = MemberInt(*size, "w");
      height = MemberInt(*size, "h");
      if (!SheetSizeInRange(width, height)) {
        error = SizeSentence(width, height);
        return false;
      }
    }
    // The sheet takes its size from the first texture. The sizes of the later ones live only in
    // pageSizes, for the check at the end.
    if (t == 0) {
      sheet.width = width;
      sheet.height = height;
    }
    // Must come before the skip below: a texture without frames still needs its entry, or the
    // sizes would shift against the page numbers.
    pageSizes.emplace_back(width, height);
    const json::Value* frames = texture.Find("frames");
    if (frames == nullptr || frames->type != json::Type::Array) continue;
    for (const json::Value& frame : frames->items)
      if (!TakeFrame(frame.GetString("filename", ""), frame, int32_t(t), sheet, names, error)) return false;
  }
  // Also guards the call to front() below, which needs at least one page.
  if (sheet.pages.empty() || sheet.sprites.empty()) {
    error = "The multi-atlas has no sprites in it.";
    return false;
  }
  if (!CheckSprites(sheet, pageSizes, error)) return false;
  sheet.picture = sheet.pages.front();
  return true;
}

// Changes the letters A to Z only and leaves other bytes as they are, so UTF-8 text stays intact
// and the locale plays no part.
std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// Aseprite's additions in the meta block: animation tags and slice centres.
void ReadAsepriteMeta(const json::Value& meta, SheetData& sheet) {
  // The highest frame number a tag may name. Tags and slice keys refer to frames by their place in
  // the sprite list, so the sprites have to be read first. The list may still be empty here, and
  // then this is 0.
  const int32_t last = std::max(int32_t(sheet.sprites.size()) - 1, 0);
  if (const json::Value* tags = meta.Find("frameTags"); tags != nullptr && tags->type == json::Type::Array) {
    for (const json::Value& entry : tags->items) {
      SheetTag tag;
      tag.name = entry.GetString("name", "");
      if (tag.name.empty()) continue;
      const int32_t from = MemberInt(entry, "from"), to = MemberInt(entry, "to");
      // Both ends are pulled into the list and the end never falls before the start. With four
      // sprites, -2 to 9 becomes 0 to 3, and 2 to 1 becomes 2 to 2.
      tag.from = from > last ? last : std::max(from, 0);
      tag.to = to > last ? last : (to < tag.from ? tag.from : to);
      // A direction other than these three leaves the tag with its default.
      const std::string direction = entry.GetString("direction", "");
      if (direction == "reverse" || direction == "pingpong" || direction == "pingpong_reverse")
        tag.direction = direction;
      sheet.tags.push_back(std::move(tag));
    }
  }
  const json::Value* slices = meta.Find("slices");
  if (slices == nullptr || slices->type != json::Type::Array) return;
  for (const json::Value& slice : slices->items) {
    const json::Value* keys = slice.Find("keys");
    if (keys == nullptr || keys->type != json::Type::Array) continue;
    for (size_t j = 0; j < keys->items.size(); ++j) {
      const json::Value& key = keys->items[j];
      const json::Value* bounds = key.Find("bounds");
      const json::Value* center = key.Find("center");
      // A key without a centre sets no borders, but its frame number still ends the key before it.
      // WriteAsepriteSheet relies on this to limit a slice to one frame.
      if (bounds == nullptr || center == nullptr || center->type != json::Type::Object) continue;
      const int64_t first = std::max(MemberInt(key, "frame"), 0);
      // A key holds up to, but not including, the frame of the next key; the last key holds to the
      // end of the sprites.
      const int64_t end =
          j + 1 < keys->items.size() ? int64_t(MemberInt(keys->items[j + 1], "frame")) : int64_t(sheet.sprites.size());
      // The centre is given relative to the slice's bounds, so the two are added to get its place
      // in the frame.
      const int64_t left = int64_t(MemberInt(*bounds, "x")) + MemberInt(*center, "x");
      const int64_t top = int64_t(MemberInt(*bounds, "y")) + MemberInt(*center, "y");
      const int64_t centreW = MemberInt(*center, "w"), centreH = MemberInt(*center, "h");
      // The second test is needed because the next key's frame number comes from the file and may
      // lie beyond the sprites. Where two slices cover the same frame, the later one overwrites
      // the borders.
      for (int64_t i = first; i < end && i < int64_t(sheet.sprites.size()); ++i) {
        SheetSprite& s = sheet.sprites[size_t(i)];
        // Borders are measured on the untrimmed size where there is one. With a width of 64, a
        // centre starting at 8 and 40 wide leaves 8 on the left and 64 - 8 - 40 = 16 on the right.
        const int64_t u = s.sourceW > 0 ? s.sourceW : s.w, v = s.sourceH > 0 ? s.sourceH : s.h;
        s.nineLeft = ClampTo32(std::max<int64_t>(left, 0));
        s.nineTop = ClampTo32(std::max<int64_t>(top, 0));
        s.nineRight = ClampTo32(std::max<int64_t>(u - left - centreW, 0));
        s.nineBottom = ClampTo32(std::max<int64_t>(v - top - centreH, 0));
      }
    }
  }
}

// Leaves the meta object open after "scale", so that the caller can add members; whoever calls it
// has to write the closing brace.
std::string MetaHead(const SheetData& sheet) {
  return "\"meta\": {\n\t\"app\": " + json::QuoteString(kAppAddress) + ",\n\t\"version\": \"1.0\",\n\t\"image\": " +
         json::QuoteString(sheet.picture) + ",\n\t\"format\": \"RGBA8888\",\n\t\"size\": {\"w\":" + Int(sheet.width) +
         ",\"h\":" + Int(sheet.height) + "},\n\t\"scale\": \"1\"";
}

}  // namespace sheetjson


// Fills the sprite from one frame object and returns whether its rectangle is usable. Most
// optional parts that are missing or of the wrong type leave their defaults and don't fail the
// frame.
bool ReadTexturePackerFrame(const std::string& name, const json::Value& frame, SheetSprite& sprite) {
  // Clears whatever the caller's sprite held. Without it, old outline points would stay in front
  // of the ones appended below.
  sprite = SheetSprite{};
  sprite.name = name;
  if (frame.type != json::Type::Object) return false;
  const json::Value* rect = frame.Find("frame");
  if (rect == nullptr) return false;
  sprite.x = sheetjson::MemberInt(*rect, "x");
  sprite.y = sheetjson::MemberInt(*rect, "y");
  sprite.w = sheetjson::MemberInt(*rect, "w");
  sprite.h = sheetjson::MemberInt(*rect, "h");
  if (const json::Value* rotated = frame.Find("rotated"); rotated != nullptr && rotated->type == json::Type::Bool)
    sprite.rotated = rotated->boolean;
  // A turned frame's "w" and "h" are its size upright, as engines read them:
  // on the sheet it takes "h" columns by "w" rows.

  const json::Value* trimmedValue = frame.Find("trimmed");
  const bool trimmed = trimmedValue != nullptr && trimmedValue->type == json::Type::Bool && trimmedValue->boolean;
  if (const json::Value* source = frame.Find("sourceSize"); source != nullptr && source->type == json::Type::Object) {
    const int32_t sw = sheetjson::MemberInt(*source, "w"), sh = sheetjson::MemberInt(*source, "h");
    int32_t ox = 0, oy = 0;
    if (const json::Value* placed = frame.Find("spriteSourceSize")) {
      ox = sheetjson::MemberInt(*placed, "x");
      oy = sheetjson::MemberInt(*placed, "y");
    }
    // The source fields are set only when they say more than the rectangle does. A 30 by 40 frame
    // with a "sourceSize" of 30 by 40 and no offset keeps the defaults, unless it is marked as
    // trimmed.
    if (trimmed || sw != sprite.w || sh != sprite.h || ox != 0 || oy != 0) {
      sprite.sourceW = sw;
      sprite.sourceH = sh;
      sprite.trimX = ox;
      sprite.trimY = oy;
    }
  }

  // A negative duration becomes 0. ReadJsonSheet takes any duration above 0 as a sign of an
  // Aseprite file.
  if (const json::Value* duration = frame.Find("duration"); duration != nullptr && duration->type == json::Type::Number)
    sprite.duration = std::max(sheetjson::JsonInt(duration), 0);

  // The object alone marks the sprite as having a pivot; an axis that is missing or not a number
  // keeps its default.
  if (const json::Value* pivot = frame.Find("pivot"); pivot != nullptr && pivot->type == json::Type::Object) {
    sprite.hasPivot = true;
    // A number too large for a float stays at the middle, as a missing one.
    const auto take = [&](std::string_view axis, float& into) {
      const json::Value* v = pivot->Find(axis);
      if (v == nullptr || v->type != json::Type::Number) return;
      const float f = float(v->number);
      if (std::isfinite(f)) into = f;
    };
    take("x", sprite.pivotX);
    take("y", sprite.pivotY);
  }

  // The untrimmed size, or the rectangle's own where no source size was kept. The right and bottom
  // borders are measured from it.
  const int64_t u = sprite.sourceW > 0 ? sprite.sourceW : sprite.w;
  const int64_t v = sprite.sourceH > 0 ? sprite.sourceH : sprite.h;
  // The file gives the stretchable centre, while the sprite holds the four borders around it. At a
  // height of 48, y 6 and h 30 give a top of 6 and a bottom of 48 - 6 - 30 = 12.
  if (const json::Value* nine = frame.Find("scale9Borders"); nine != nullptr && nine->type == json::Type::Object) {
    const int64_t x = sheetjson::MemberInt(*nine, "x"), y = sheetjson::MemberInt(*nine, "y");
    const int64_t w = sheetjson::MemberInt(*nine, "w"), h = sheetjson::MemberInt(*nine, "h");
    sprite.nineLeft = sheetjson::ClampTo32(std::max<int64_t>(x, 0));
    sprite.nineTop = sheetjson::ClampTo32(std::max<int64_t>(y, 0));
    sprite.nineRight = sheetjson::ClampTo32(std::max<int64_t>(u - x - w, 0));
    sprite.nineBottom = sheetjson::ClampTo32(std::max<int64_t>(v - y - h, 0));
  }

  if (const json::Value* vertices = frame.Find("vertices");
      vertices != nullptr && vertices->type == json::Type::Array && vertices->items.size() >= 3 && !sprite.rotated) {
    // Vertices are given within the untrimmed picture, but the outline is kept relative to the
    // trimmed rectangle, so the trim offset is taken off: x 12 with a trim of 5 is stored as 7.
    // TexturePackerFrameText adds it back.
    const int64_t ox = sprite.sourceW > 0 ? sprite.trimX : 0, oy = sprite.sourceH > 0 ? sprite.trimY : 0;
    for (const json::Value& point : vertices->items) {
      // Malformed points are dropped one by one, so the outline can end up with fewer than three
      // points although the list was long enough. The writer counts them again for that reason.
      if (point.type != json::Type::Array || point.items.size() < 2 || point.items[0].type != json::Type::Number ||
          point.items[1].type != json::Type::Number)
        continue;
      sprite.outline.push_back(sheetjson::ClampTo32(sheetjson::JsonInt(&point.items[0]) - ox));
      sprite.outline.push_back(sheetjson::ClampTo32(sheetjson::JsonInt(&point.items[1]) - oy));
    }
  }
  // Missing numbers were read as 0, so a frame without "w" or "h" fails here. SpriteInRange builds
  // on these lower limits.
  return sprite.w > 0 && sprite.h > 0 && sprite.x >= 0 && sprite.y >= 0;
}

// Returns the members of a frame without the braces around them, so each writer can add its own,
// such as "filename" or "duration". Lines are parted by "\n\t", which WritePhaserMultiAtlas
// searches for to indent deeper.
std::string TexturePackerFrameText(const SheetSprite& s, bool nineBorders) {
  // Worked out from the sizes and offsets, as the sprite keeps no such flag from the reader. A
  // source size equal to the rectangle with no offset is written as untrimmed.
  const bool trimmed = s.sourceW >= 1 && (s.sourceW != s.w || s.sourceH != s.h || s.trimX != 0 || s.trimY != 0);
  const int64_t u = s.sourceW >= 1 ? s.sourceW : s.w, v = s.sourceH >= 1 ? s.sourceH : s.h;
  // "frame" holds the upright size, turned or not (engines swap it to cut a
  // turned frame from the sheet).
  std::string text = "\"frame\": {\"x\":" + sheetjson::Int(s.x) + ",\"y\":" + sheetjson::Int(s.y) + ",\"w\":" + sheetjson::Int(s.w) + ",\"h\":" + sheetjson::Int(s.h);
  text += "},\n\t\"rotated\": ";
  text += s.rotated ? "true" : "false";
  text += ",\n\t\"trimmed\": ";
  text += trimmed ? "true" : "false";
  text += ",\n\t\"spriteSourceSize\": {\"x\":" + sheetjson::Int(trimmed ? s.trimX : 0) + ",\"y\":" + sheetjson::Int(trimmed ? s.trimY : 0) +
          ",\"w\":" + sheetjson::Int(s.w) + ",\"h\":" + sheetjson::Int(s.h);
  text += "},\n\t\"sourceSize\": {\"w\":" + sheetjson::Int(u) + ",\"h\":" + sheetjson::Int(v) + "}";
  if (s.hasPivot)
    text += ",\n\t\"pivot\": {\"x\":" + json::FormatNumber(double(s.pivotX)) +
            ",\"y\":" + json::FormatNumber(double(s.pivotY)) + "}";
  // Turns the borders back into the centre rectangle, the reverse of the reader. A width of 64
  // with borders of 8 and 16 gives x 8 and w 40; borders that together exceed the size give 0, not
  // a negative width.
  if (nineBorders && (s.nineLeft > 0 || s.nineTop > 0 || s.nineRight > 0 || s.nineBottom > 0))
    text += ",\n\t\"scale9Borders\": {\"x\":" + sheetjson::Int(s.nineLeft) + ",\"y\":" + sheetjson::Int(s.nineTop) +
            ",\"w\":" + sheetjson::Int(std::max<int64_t>(u - s.nineRight - s.nineLeft, 0)) +
            ",\"h\":" + sheetjson::Int(std::max<int64_t>(v - s.nineBottom - s.nineTop, 0)) + "}";
  // The outline is a flat list of x and y in turn, so two entries make one point.
  const size_t points = s.outline.size() / 2;
  if (!s.rotated && points >= 3) {
    const int64_t ox = trimmed ? s.trimX : 0, oy = trimmed ? s.trimY : 0;
    std::string local, sheet, triangles;
    for (size_t i = 0; i < points; ++i) {
      const int64_t px = s.outline[i * 2], py = s.outline[i * 2 + 1];
      if (i > 0) {
        local += ",";
        sheet += ",";
      }
      // The same point is written twice: within the untrimmed picture for "vertices" and on the
      // sheet for "verticesUV". With x 7, a trim of 5 and the sprite at 100, these are 12 and 107.
      local += "[" + sheetjson::Int(px + ox) + "," + sheetjson::Int(py + oy) + "]";
      sheet += "[" + sheetjson::Int(px + s.x) + "," + sheetjson::Int(py + s.y) + "]";
    }
    // Builds a fan of triangles around point 0. Four points give [0,1,2] and [0,2,3]; n points
    // give n - 2 triangles.
    for (size_t i = 1; i + 1 < points; ++i) {
      if (i > 1) triangles += ",";
      triangles += "[0," + sheetjson::Int(int64_t(i)) + "," + sheetjson::Int(int64_t(i + 1)) + "]";
    }
    text += ",\n\t\"vertices\": [" + local + "],\n\t\"verticesUV\": [" + sheet + "],\n\t\"triangles\": [" + triangles +
            "]";
  }
  return text;
}

// Picks the form from the top-level members and fills the sheet as it goes. Sprites are appended,
// so the sheet should come in empty, and after a failure it may hold part of the data.
bool ReadJsonSheet(const std::string& text, SheetData& sheet, std::string& error) {
  if (text.size() > sheetjson::kMaxTextBytes) {
    error = sheetjson::kCouldNotRead + "it is larger than 32 MB, more than any sprite sheet's data.";
    return false;
  }
  // Counted before parsing, because the limit is there to keep the tree from being built at all.
  // The count is an upper bound, so a text with somewhat fewer real values can be refused too.
  if (sheetjson::CountJsonValues(text) > sheetjson::kMaxValues) {
    error = sheetjson::kCouldNotRead + "it holds more than 2000000 values, more than any sprite sheet's data.";
    return false;
  }
  json::Value root;
  std::string parseError;
  if (!json::Parse(text, root, &parseError)) {
    error = sheetjson::kCouldNotRead + parseError;
    return false;
  }
  if (root.type != json::Type::Object) {
    error = sheetjson::kCouldNotRead + "it isn't a JSON object.";
    return false;
  }
  // A "textures" list decides for the multi-atlas form, even if there is a "frames" member as
  // well.
  if (const json::Value* textures = root.Find("textures"); textures != nullptr && textures->type == json::Type::Array)
    return sheetjson::ReadPhaserMultiAtlas(*textures, sheet, error);

  const json::Value* frames = root.Find("frames");
  if (frames == nullptr) {
    error = "The JSON has no \"frames\": it isn't a sprite sheet's data.";
    return false;
  }
  std::unordered_set<std::string> names;
  if (frames->type == json::Type::Object) {
    sheet.format = "json-hash";
    for (const auto& [name, frame] : frames->members)
      if (!sheetjson::TakeFrame(name, frame, 0, sheet, names, error)) return false;
  } else if (frames->type == json::Type::Array) {
    sheet.format = "json-array";
    for (const json::Value& frame : frames->items)
      if (!sheetjson::TakeFrame(frame.GetString("filename", ""), frame, 0, sheet, names, error)) return false;
  } else {
    error = "The JSON's \"frames\" is neither an object nor a list.";
    return false;
  }

  // Hash and list files alike are relabelled as Aseprite on any one of three signs: a frame with a
  // duration, the program's name in "app", or a list of frame tags.
  bool aseprite = std::any_of(sheet.sprites.begin(), sheet.sprites.end(),
                              [](const SheetSprite& s) { return s.duration > 0; });
  if (const json::Value* meta = root.Find("meta"); meta != nullptr && meta->type == json::Type::Object) {
    sheet.picture = meta->GetString("image", "");
    if (const json::Value* size = meta->Find("size")) {
      sheet.width = sheetjson::MemberInt(*size, "w");
      sheet.height = sheetjson::MemberInt(*size, "h");
    }
    if (sheetjson::LowerAscii(meta->GetString("app", "")).find("aseprite") != std::string::npos) aseprite = true;
    if (const json::Value* tags = meta->Find("frameTags"); tags != nullptr && tags->type == json::Type::Array)
      aseprite = true;
    // Has to follow the reading of the frames, since tags and slices refer to them by number. It
    // runs for each file with a meta object, not just those taken for Aseprite's.
    sheetjson::ReadAsepriteMeta(*meta, sheet);
  }
  if (aseprite) sheet.format = "aseprite";

  if (!sheetjson::SheetSizeInRange(sheet.width, sheet.height)) {
    error = sheetjson::SizeSentence(sheet.width, sheet.height);
    return false;
  }
  // These forms have a single picture, so all sprites are on page 0 and one size is enough.
  if (!sheetjson::CheckSprites(sheet, {{sheet.width, sheet.height}}, error)) return false;
  if (sheet.sprites.empty()) {
    error = "The data file has no sprites in it.";
    return false;
  }
  return true;
}

// The two forms differ only in where the name goes: as the key of the frame in the hash, as its
// "filename" in the list.
std::string WriteJsonSheet(const SheetData& sheet, bool asList) {
  std::string out = asList ? "{\"frames\": [\n" : "{\"frames\": {\n";
  for (size_t i = 0; i < sheet.sprites.size(); ++i) {
    const SheetSprite& s = sheet.sprites[i];
    if (asList)
      out += "{\n\t\"filename\": " + json::QuoteString(s.name) + ",\n\t" + TexturePackerFrameText(s, true) + "\n}";
    else
      out += json::QuoteString(s.name) + ":\n{\n\t" + TexturePackerFrameText(s, true) + "\n}";
    // JSON allows no comma after the last entry, so that one gets only the line break.
    out += i + 1 < sheet.sprites.size() ? ",\n" : "\n";
  }
  out += asList ? "],\n" : "},\n";
  out += sheetjson::MetaHead(sheet) + "\n}\n}\n";
  return out;
}

// Writes each sheet as one texture with its own picture and size. The output is built in a local
// string and handed over at the end, so a refusal leaves the caller's string as it was.
bool WritePhaserMultiAtlas(const std::vector<SheetData>& sheets, std::string& out, std::string& error) {
  if (sheets.empty()) {
    error = "There are no sheets.";
    return false;
  }
  if (const std::string turned = sheetjson::AnticlockwiseName(sheets); !turned.empty()) {
    error = "\"" + turned + "\" is turned anticlockwise (libGDX's way), and Phaser turns them clockwise: pack it again.";
    return false;
  }
  std::string text = "{\"textures\": [\n";
  for (size_t t = 0; t < sheets.size(); ++t) {
    const SheetData& sheet = sheets[t];
    text += "{\n\t\"image\": " + json::QuoteString(sheet.picture) + ",\n\t\"format\": \"RGBA8888\",\n\t\"size\": {\"w\":" +
            sheetjson::Int(sheet.width) + ",\"h\":" + sheetjson::Int(sheet.height) + "},\n\t\"scale\": 1,\n\t\"frames\": [\n";
    for (size_t i = 0; i < sheet.sprites.size(); ++i) {
      std::string frame = TexturePackerFrameText(sheet.sprites[i], true);
      // The frames sit one level deeper here than in WriteJsonSheet, so each inner line gets one
      // more tab. The first line has no break before it and gets its tabs from the text added
      // below.
      sheetjson::ReplaceAll(frame, "\n\t", "\n\t\t");
      text += "\t{\n\t\t\"filename\": " + json::QuoteString(sheet.sprites[i].name) + ",\n\t\t" + frame + "\n\t}";
      text += i + 1 < sheet.sprites.size() ? ",\n" : "\n";
    }
    text += "\t]\n}";
    text += t + 1 < sheets.size() ? ",\n" : "\n";
  }
  text += "],\n\"meta\": {\n\t\"app\": " + json::QuoteString(sheetjson::kAppAddress) + ",\n\t\"version\": \"1.0\"\n}\n}\n";
  out = std::move(text);
  return true;
}

bool WriteAsepriteSheet(const SheetData& sheet, std::string& out, std::string& error) {
  std::string first, second;
  // Tested before anything is written; the call supplies the names of two overlapping sprites for
  // the message.
  if (sheet.FindOverlap(first, second)) {
    error = "\"" + first + "\" and \"" + second +
            "\" overlap (packed by their outlines): Aseprite's JSON only holds rectangles. Save as TexturePacker JSON, "
            "or pack again without polygons.";
    return false;
  }
  if (const std::string turned = sheetjson::AnticlockwiseName({sheet}); !turned.empty()) {
    error = "\"" + turned + "\" is turned anticlockwise (libGDX's way): pack it again for Aseprite's JSON.";
    return false;
  }
  const size_t count = sheet.sprites.size();
  std::string text = "{\"frames\": {\n";
  for (size_t i = 0; i < count; ++i) {
    const SheetSprite& s = sheet.sprites[i];
    // Borders are left out of the frame because they are written as slices further down. A sprite
    // without a duration gets 100 milliseconds, as each frame is written with one.
    text += json::QuoteString(s.name) + ":\n{\n\t" + TexturePackerFrameText(s, false) +
            ",\n\t\"duration\": " + sheetjson::Int(s.duration < 1 ? 100 : s.duration) + "\n}";
    text += i + 1 < count ? ",\n" : "\n";
  }
  text += "},\n" + sheetjson::MetaHead(sheet) + ",\n\t\"frameTags\": [";
  for (size_t i = 0; i < sheet.tags.size(); ++i) {
    const SheetTag& tag = sheet.tags[i];
    text += i == 0 ? "\n\t\t" : ",\n\t\t";
    text += "{ \"name\": " + json::QuoteString(tag.name) + ", \"from\": " + sheetjson::Int(tag.from) + ", \"to\": " + sheetjson::Int(tag.to) +
            ", \"direction\": " + json::QuoteString(tag.direction) + " }";
  }
  text += sheet.tags.empty() ? "]" : "\n\t]";
  text += ",\n\t\"slices\": [";
  // Sprites without borders are skipped, so the index can't tell whether a comma is due; this flag
  // does.
  bool anySlice = false;
  for (size_t i = 0; i < count; ++i) {
    const SheetSprite& s = sheet.sprites[i];
    if (s.nineLeft <= 0 && s.nineTop <= 0 && s.nineRight <= 0 && s.nineBottom <= 0) continue;
    const int64_t u = s.sourceW >= 1 ? s.sourceW : s.w, v = s.sourceH >= 1 ? s.sourceH : s.h;
    // The bounds cover the whole untrimmed frame from 0, 0, so the left and top borders serve
    // directly as the centre's position.
    const std::string bounds = "\"bounds\": {\"x\": 0, \"y\": 0, \"w\": " + sheetjson::Int(u) + ", \"h\": " + sheetjson::Int(v) + " }";
    text += anySlice ? ",\n\t\t" : "\n\t\t";
    anySlice = true;
    // Each bordered sprite gets its own slice. For sprite 2 of 5, the keys are frame 2 with a
    // centre and frame 3 without, which ReadAsepriteMeta reads back as borders on frame 2 alone.
    // The last sprite needs no closing key, as no frame follows it.
    text += "{ \"name\": " + json::QuoteString(NameWithoutExtension(s)) + ", \"color\": \"#0000ffff\", \"keys\": [{ \"frame\": " +
            sheetjson::Int(int64_t(i)) + ", " + bounds + ", \"center\": {\"x\": " + sheetjson::Int(s.nineLeft) + ", \"y\": " + sheetjson::Int(s.nineTop) +
            ", \"w\": " + sheetjson::Int(std::max<int64_t>(u - s.nineRight - s.nineLeft, 0)) +
            ", \"h\": " + sheetjson::Int(std::max<int64_t>(v - s.nineBottom - s.nineTop, 0)) + " } }";
    // A key holds until the next one: end the centre at the next frame, or
    // every later frame would take this sprite's borders.
    if (i + 1 < count) text += ", { \"frame\": " + sheetjson::Int(int64_t(i + 1)) + ", " + bounds + " }";
    text += "] }";
  }
  text += anySlice ? "\n\t]" : "]";
  // Closes the meta object that MetaHead left open, then the root.
  text += "\n}\n}\n";
  out = std::move(text);
  return true;
}

}  // namespace qrl
