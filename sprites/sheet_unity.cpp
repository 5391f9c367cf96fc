// Unity's .tpsheet: a few ":key=value" settings and one "name;x;y;w;h;
// pivotX;pivotY; left;bottom;right;top" line a sprite, y and pivots counted
// from the bottom, pivots and borders relative to the (trimmed) rectangle.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sprites/sheet_data.h"

namespace qrl {

namespace unity_detail {

// Writes a sheet as the text of a .tpsheet and reads such a text back into a SheetData.
// WriteUnitySheet first refuses what the format can't carry, then prints the settings and one line
// a sprite. ReadUnitySheet goes line by line: settings fill the sheet, sprite lines are split,
// trimmed and checked before they are appended. Both sides convert between this program's
// top-based y and pivots and the file's bottom-based ones, so a change to one conversion needs its
// mirror in the other.
int64_t UnityInteger(std::string_view text) {
  size_t at = 0;
  int64_t value = 0;
  return ScanSheetInteger(text, at, value, false) ? value : 0;
}

// Keeps an oversized number positive instead of letting it wrap: ":size=99999999999x..." becomes a
// width of 2147483647.
int32_t UnityClampToInt32(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// The first 11 fields of a sprite line (the polygon that may follow them is
// not read).
std::vector<std::string_view> SplitUnityFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  // Every field ends at its own semicolon, so the eleventh doesn't swallow what follows it. A
  // semicolon at the end of a short line adds an empty field: "a;1;" gives three.
  while (fields.size() < 11) {
    const size_t semi = line.find(';', start);
    fields.push_back(line.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return fields;
}

std::string UnityQuoted(const std::string& name) { return "\"" + name + "\""; }

}  // namespace unity_detail

bool WriteUnitySheet(const SheetData& sheet, std::string& out, std::string& error) {
  using namespace unity_detail;
  std::string first, second;
  // Overlap is tested before the size and rotation, so a sheet with several of these problems
  // reports this one.
  if (sheet.FindOverlap(first, second)) {
    error = UnityQuoted(first) + " and " + UnityQuoted(second) +
            " overlap (packed by their outlines): Unity's .tpsheet only holds rectangles. Save as TexturePacker "
            "JSON, or pack again without polygons.";
    return false;
  }
  if (sheet.width <= 0 || sheet.height <= 0) {
    error = "The sheet's size isn't known.";
    return false;
  }
  for (const SheetSprite& s : sheet.sprites) {
    if (s.rotated) {
      error = "Unity's sheet data can't hold rotated sprites (" + UnityQuoted(s.name) + "): pack without rotation.";
      return false;
    }
  }
  // What the format's own syntax would misread, or Unity would refuse.
  std::set<std::string> names;
  for (const SheetSprite& s : sheet.sprites) {
    const std::string name = NameWithoutExtension(s);
    // The name opens its line, where the reader takes a leading # as a comment and a leading : as
    // a setting, and it trims every field, so outer blanks would be lost.
    if (name.find_first_of(";\r\n") != std::string::npos || (!name.empty() && (name[0] == '#' || name[0] == ':')) ||
        TrimSheetText(name) != name) {
      error = "Unity's sheet data can't hold the name " + UnityQuoted(name) +
              " (semicolons, line breaks, blanks at either end and a leading # or : are read as its own syntax): "
              "rename the sprite.";
      return false;
    }
    // The set holds names without their extensions, as they are written: "hero.png" and "hero.gif"
    // collide as "hero".
    if (!names.insert(name).second) {
      error = "Two sprites would both be called " + UnityQuoted(name) +
              " in Unity's sheet data, which tells sprites apart by name: rename one of them.";
      return false;
    }
    // Widened to 64 bits so that x + w and y + h can't overflow near the int32 limit.
    if (s.x < 0 || s.y < 0 || int64_t(s.x) + s.w > sheet.width ||
        int64_t(s.y) + s.h > sheet.height) {
      error = UnityQuoted(s.name) + " doesn't lie inside the " + std::to_string(sheet.width) + " x " +
              std::to_string(sheet.height) + " sheet, and Unity only slices sprites inside it.";
      return false;
    }
  }

  // Looks at the insets before trimming is taken off them, so the setting can say "enabled" while
  // every border written below is 0;0;0;0.
  bool borders = false;
  for (const SheetSprite& s : sheet.sprites)
    borders = borders || s.nineLeft >= 1 || s.nineTop >= 1 || s.nineRight >= 1 || s.nineBottom >= 1;

  std::string text =
      "#\n"
      "# Sprite sheet data for Unity.\n"
      "#\n"
      "# To import these sprites into your Unity project, use TexturePacker's free \"TexturePackerImporter\":\n"
      "# https://www.codeandweb.com/texturepacker/unity\n"
      "#\n"
      "# Written by Quorel.\n"
      "#\n";
  text += ":format=40300\n";
  text += ":texture=" + (sheet.picture.empty() ? std::string("sheet.png") : sheet.picture) + "\n";
  text += ":size=" + std::to_string(sheet.width) + "x" + std::to_string(sheet.height) + "\n";
  text += ":pivotpoints=enabled\n";
  text += std::string(":borders=") + (borders ? "enabled" : "disabled") + "\n";
  text += ":alphahandling=ClearTransparentPixels\n";
  text += "\n";

  for (const SheetSprite& s : sheet.sprites) {
    // A source size of 0 means untrimmed: the stored rectangle then stands for the whole picture
    // and the trim offsets are ignored.
    const int64_t sw = s.sourceW > 0 ? s.sourceW : s.w;
    const int64_t sh = s.sourceH > 0 ? s.sourceH : s.h;
    const int64_t tx = s.sourceW > 0 ? s.trimX : 0;
    const int64_t ty = s.sourceH > 0 ? s.trimY : 0;
    // What was trimmed off below: a source 16 high with trimY 7 and h 6 leaves 16 - 7 - 6 = 3.
    const int64_t tb = s.sourceH > 0 ? sh - s.trimY - s.h : 0;
    // The default pivot is the centre of the untrimmed picture, so a trimmed sprite seldom gets
    // 0.5;0.5.
    const double px = s.hasPivot ? double(s.pivotX) : 0.5;
    const double py = s.hasPivot ? double(s.pivotY) : 0.5;
    // Moves the pivot from the source picture into the stored rectangle. With sw 16, tx 2 and w
    // 10, a pivot of 0.5 gives (8 - 2) / 10 = 0.6. Without width or height there is nothing to
    // divide by, so 0.5 is written.
    const double fieldX = s.w < 1 ? 0.5 : (double(sw) * px - double(tx)) / double(s.w);
    const double fieldY = s.h < 1 ? 0.5 : ((1.0 - py) * double(sh) - double(tb)) / double(s.h);
    std::string border = "0;0;0;0";
    if (s.nineLeft >= 1 || s.nineTop >= 1 || s.nineRight >= 1 || s.nineBottom >= 1) {
      // Insets count from the source's edges, so the strip already trimmed away is taken off each:
      // 5 with 2 trimmed leaves 3, and 1 with 2 trimmed stops at 0.
      const int64_t left = std::max<int64_t>(0, s.nineLeft - tx);
      const int64_t bottom = std::max<int64_t>(0, s.nineBottom - tb);
      const int64_t right = std::max<int64_t>(0, s.nineRight - (sw - tx - s.w));
      const int64_t top = std::max<int64_t>(0, s.nineTop - ty);
      border = std::to_string(left) + ";" + std::to_string(bottom) + ";" + std::to_string(right) + ";" +
               std::to_string(top);
    }
    text += NameWithoutExtension(s) + ";" + std::to_string(s.x) + ";" +
            std::to_string(int64_t(sheet.height) - s.y - s.h) + ";" + std::to_string(s.w) + ";" +
            std::to_string(s.h) + "; " + SheetNumberText(fieldX) + ";" + SheetNumberText(fieldY) + "; " + border + "\n";
  }
  // Assigned only once nothing can be refused any more, so a failed call leaves the caller's text
  // as it was.
  out = std::move(text);
  return true;
}

// Sprites are appended to what the sheet already holds, and on failure the settings and sprites
// read so far stay in it.
bool ReadUnitySheet(const std::string& text, SheetData& sheet, std::string& error) {
  using namespace unity_detail;
  sheet.format = "unity";
  std::set<std::string> names;
  const std::string_view all(text);
  size_t start = 0;
  while (start <= all.size()) {
    const size_t end = all.find('\n', start);
    std::string_view line = all.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // One past the end stops the loop. A start equal to the size still runs once, for an empty
    // text or the empty piece after a last line break.
    start = end == std::string_view::npos ? all.size() + 1 : end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == ':') {
      const size_t equals = line.find('=');
      // The colon sits at 0, so an equals sign is at 1 or later and equals - 1 can't wrap. Without
      // one, the rest of the line is the key.
      const std::string_view key = line.substr(1, equals == std::string_view::npos ? std::string_view::npos : equals - 1);
      const std::string_view value = equals == std::string_view::npos ? std::string_view() : line.substr(equals + 1);
      if (key == "texture") {
        sheet.picture = std::string(value);
      } else if (key == "size") {
        size_t at = 0;
        int64_t w = 0, h = 0;
        if (ScanSheetInteger(value, at, w, true)) {
          sheet.width = UnityClampToInt32(w);
          // The x must follow the first number directly: "256 x 256" sets the width and leaves the
          // height alone.
          if (at < value.size() && value[at] == 'x') {
            ++at;
            if (ScanSheetInteger(value, at, h, true)) sheet.height = UnityClampToInt32(h);
          }
        }
      }
      continue;
    }
    const std::vector<std::string_view> raw = SplitUnityFields(line);
    if (raw.size() < 5) continue;
    std::vector<std::string> field;
    for (size_t i = 0; i < raw.size(); ++i) field.push_back(TrimSheetText(std::string(raw[i])));
    SheetSprite sprite;
    sprite.name = field[0];
    const int64_t x = UnityInteger(field[1]);
    const int64_t bottom = UnityInteger(field[2]);
    const int64_t w = UnityInteger(field[3]);
    const int64_t h = UnityInteger(field[4]);
    // The height is needed to turn y over, so :size= must come before the first line with five
    // fields, even one that would be dropped below.
    if (sheet.height <= 0) {
      error = "The .tpsheet doesn't say the sheet's size (:size=).";
      return false;
    }
    // From the bottom edge to the top one: 64 - 30 - 32 = 2.
    const int64_t y = sheet.height - bottom - h;
    if (raw.size() >= 7) {
      const double px = SheetFraction(field[5]);
      const double py = 1.0 - SheetFraction(field[6]);
      // Written as a negated <= because comparisons with NaN are false, so NaN is refused along
      // with infinity and huge values.
      if (!(std::fabs(px) <= 1e6) || !(std::fabs(py) <= 1e6)) {
        error = "The .tpsheet gives " + UnityQuoted(sprite.name) + " a pivot that isn't a usable number.";
        return false;
      }
      sprite.hasPivot = true;
      sprite.pivotX = float(px);
      sprite.pivotY = float(py);
    }
    if (raw.size() >= 11) {
      sprite.nineLeft = UnityClampToInt32(std::max<int64_t>(0, UnityInteger(field[7])));
      sprite.nineBottom = UnityClampToInt32(std::max<int64_t>(0, UnityInteger(field[8])));
      sprite.nineRight = UnityClampToInt32(std::max<int64_t>(0, UnityInteger(field[9])));
      sprite.nineTop = UnityClampToInt32(std::max<int64_t>(0, UnityInteger(field[10])));
    }
    // Such lines are dropped before the bounds and name checks, so they may repeat a name, but an
    // unusable pivot on them has already failed the read.
    if (w <= 0 || h <= 0) continue;
    // Once this passes, all four numbers lie within the int32 sheet size, so the narrowing casts
    // below lose nothing.
    if (x < 0 || y < 0 || x + w > sheet.width || y + h > sheet.height) {
      error = "The .tpsheet puts " + UnityQuoted(sprite.name) + " outside its " + std::to_string(sheet.width) + " x " +
              std::to_string(sheet.height) + " sheet.";
      return false;
    }
    if (!names.insert(sprite.name).second) {
      error = "The .tpsheet names two sprites " + UnityQuoted(sprite.name) + ".";
      return false;
    }
    sprite.x = int32_t(x);
    sprite.y = int32_t(y);
    sprite.w = int32_t(w);
    sprite.h = int32_t(h);
    sheet.sprites.push_back(std::move(sprite));
  }
  if (sheet.sprites.empty()) {
    error = "The .tpsheet has no sprites in it.";
    return false;
  }
  // A second ":size=" after the sprites may have shrunk the sheet under them.
  for (const SheetSprite& s : sheet.sprites) {
    if (int64_t(s.x) + s.w > sheet.width || int64_t(s.y) + s.h > sheet.height) {
      error = "The .tpsheet puts " + UnityQuoted(s.name) + " outside its " + std::to_string(sheet.width) + " x " +
              std::to_string(sheet.height) + " sheet.";
      return false;
    }
  }
  return true;
}

}  // namespace qrl
