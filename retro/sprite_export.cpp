/*
 * Turns a document's sprites into patterns, tables and a palette block for one of thirteen
 * formats, or stops with an error sentence. ExportSprites first finds the cels that poses and
 * animations show, reduces their colours to values within one palette group and has EncodeCel
 * append them, noting each cel's first pattern and group. A second pass writes the tables from
 * those notes, so it can only run once all patterns are laid out. The palette block and the
 * summary come last, when nothing can fail any more. Every switch on the format number has to
 * agree with the table of formats.
 */
#include "retro/sprite_export.h"

#include <algorithm>
#include <map>

#include "document/document.h"
#include "machines/colour_model.h"
#include "machines/cycle_data.h"
#include "retro/sprite_pixels.h"
#include "sprites/sprite_set.h"

namespace qrl {
namespace {

std::vector<SpriteFormat> MakeFormats() {
  return {
      {0, "Raw (one byte a pixel)", "", false},
      {1, "NES (2-bit planar tiles)", "NES", false},
      {2, "Game Boy (2-bit tiles)", "Game Boy", false},
      {3, "Game Boy Color (2-bit tiles)", "Game Boy Color", false},
      {4, "Master System (4-bit tiles)", "Master System", false},
      {5, "Mega Drive (4-bit tiles, column by column)", "Mega Drive (H40)", true},
      {6, "SNES (4-bit planar tiles)", "SNES", false},
      {7, "PC Engine (16 x 16 pieces)", "PC Engine", false},
      {8, "C64 hires (63-byte sprites)", "C64 (hires)", false},
      {9, "C64 multicolour (63-byte sprites)", "C64 (multicolour)", false},
      {10, "Amiga (sprite words with control words)", "Amiga OCS", true},
      {11, "Spectrum Next 8-bit (256-byte patterns)", "Spectrum Next", false},
      {12, "Spectrum Next 4-bit (128-byte patterns)", "Spectrum Next", false},
  };
}

// The colours of one palette group of a kind; 256 means no groups.
int32_t ColoursPerGroup(int32_t kind) {
  // Raw and 8-bit Next fall to the default: their 256 turns off the group checks in ExportSprites,
  // and the colour numbers go out unchanged.
  switch (kind) {
    case 1:
    case 2:
    case 3:
    case 9:
    case 10: return 4;
    case 4:
    case 5:
    case 6:
    case 7:
    case 12: return 16;
    case 8: return 2;
    default: return 256;
  }
}

// Negative values come out in two's complement: -2 is 0xFFFE, written FE FF with the low byte
// first. A value past 65535 wraps without an error.
void PutSpriteWord(std::vector<uint8_t>& out, int64_t value, bool bigEndian) {
  const uint16_t v = uint16_t(uint64_t(value) & 0xFFFF);
  if (bigEndian) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v & 0xFF));
  } else {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t(v >> 8));
  }
}

// Bit `plane` of `count` values from `row`, the first value in the top bit.
uint32_t PlaneBits(const uint8_t* row, int32_t count, int32_t plane) {
  // Each step shifts the earlier pixels up one bit, so 0 1 2 3 0 1 2 3 gives 01010101 (0x55) for
  // plane 0 and 00110011 (0x33) for plane 1.
  uint32_t bits = 0;
  for (int32_t x = 0; x < count; ++x) bits = (bits << 1) | ((row[x] >> plane) & 1u);
  return bits;
}

// The size rule of a kind and whether a cel of w x h keeps it.
bool SpriteSizeFits(int32_t kind, int32_t w, int32_t h, const char*& rule) {
  switch (kind) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: rule = "multiples of 8"; return w % 8 == 0 && h % 8 == 0;
    // Looser than the rule's text: any multiple of 16 passes, so 48 x 16 is taken and becomes
    // three pieces.
    case 7: rule = "16 or 32 wide, 16, 32 or 64 tall"; return w % 16 == 0 && h % 16 == 0;
    case 8:
    case 9: rule = "24 x 21"; return w == 24 && h == 21;
    case 10: rule = "16 wide"; return w == 16;
    case 11:
    case 12: rule = "16 x 16"; return w == 16 && h == 16;
    default: rule = ""; return true;
  }
}

// Appends the patterns of one cel of w x h values; returns how far the
// pattern counter moves.
int64_t EncodeCel(int32_t kind, const std::vector<uint8_t>& v, int32_t w, int32_t h, std::vector<uint8_t>& out) {
  const auto at = [&](int32_t x, int32_t y) { return v[size_t(y) * size_t(w) + size_t(x)]; };
  switch (kind) {
    // Raw counts in bytes, so the first pattern of a cel in the tables is its byte offset.
    case 0: out.insert(out.end(), v.begin(), v.end()); return int64_t(w) * h;
    case 1:
    case 2:
    case 3:
    case 4:
    case 6:
      // Each tile is read in place: the pointer goes to its top-left value and the cel's width
      // serves as the stride. Tiles run left to right, then down.
      for (int32_t ty = 0; ty < h; ty += 8)
        for (int32_t tx = 0; tx < w; tx += 8) EncodeSpriteTile(kind, &v[size_t(ty) * size_t(w) + size_t(tx)], w, out);
      return int64_t(w / 8) * (h / 8);
    case 5:
      // The loops are swapped against the other tile kinds: a 16 x 16 cel gives top-left,
      // bottom-left, top-right, bottom-right.
      for (int32_t tx = 0; tx < w; tx += 8)
        for (int32_t ty = 0; ty < h; ty += 8) EncodeSpriteTile(kind, &v[size_t(ty) * size_t(w) + size_t(tx)], w, out);
      return int64_t(w / 8) * (h / 8);
    case 7:
      // A piece is four planes of sixteen words, 128 bytes, with one whole plane before the next.
      for (int32_t py = 0; py < h; py += 16)
        for (int32_t px = 0; px < w; px += 16)
          for (int32_t plane = 0; plane < 4; ++plane)
            for (int32_t r = 0; r < 16; ++r)
              PutSpriteWord(out, PlaneBits(&v[size_t(py + r) * size_t(w) + size_t(px)], 16, plane), false);
      return int64_t(w / 16) * (h / 16);
    case 8:
      for (int32_t y = 0; y < 21; ++y)
        for (int32_t b = 0; b < 3; ++b) {
          // Groups of two colours leave only the values 0 and 1 here, so a set bit is any pixel
          // that isn't see-through.
          uint8_t byte = 0;
          for (int32_t x = 0; x < 8; ++x) byte = uint8_t((byte << 1) | (at(b * 8 + x, y) != 0 ? 1 : 0));
          out.push_back(byte);
        }
      // Pads the 63 bytes to 64, so that sprite number times 64 is the byte offset.
      out.push_back(0);
      return 1;
    case 9:
      for (int32_t y = 0; y < 21; ++y)
        for (int32_t b = 0; b < 3; ++b) {
          // A multicolour pixel is two columns wide, and the even column decides its colour: 1, 2,
          // 3, 1 at columns 0, 2, 4, 6 pack to 01 10 11 01, 0x6D. Odd columns are dropped here,
          // though ExportSprites still checks their colours.
          const int32_t x = b * 8;
          out.push_back(
              uint8_t((at(x, y) & 3) << 6 | (at(x + 2, y) & 3) << 4 | (at(x + 4, y) & 3) << 2 | (at(x + 6, y) & 3)));
        }
      out.push_back(0);
      return 1;
    case 10:
      // Two control words, left zero, go before the rows and two zero words after them, so a cel
      // of h rows takes 8 + 4 * h bytes.
      out.insert(out.end(), 4, 0);
      for (int32_t y = 0; y < h; ++y) {
        // The fixed row length of 16 relies on SpriteSizeFits having refused other widths. Values
        // are 0 to 3, so two planes hold them.
        PutSpriteWord(out, PlaneBits(&v[size_t(y) * 16], 16, 0), true);
        PutSpriteWord(out, PlaneBits(&v[size_t(y) * 16], 16, 1), true);
      }
      out.insert(out.end(), 4, 0);
      return 1;
    case 11: out.insert(out.end(), v.begin(), v.end()); return 1;
    case 12:
      // Two values a byte, the left one in the high half: 256 values become 128 bytes. The group
      // isn't in the pattern; it goes out with the piece in the tables.
      for (size_t i = 0; i + 1 < v.size(); i += 2) out.push_back(uint8_t(v[i] << 4 | (v[i + 1] & 15)));
      return 1;
    default: return 0;
  }
}

// The palette block and the note of a kind, from palette 0 with its bank.
void SpritePalette(const Document& document, int32_t kind, SpriteExportData& out) {
  const std::vector<Rgb> colours =
      document.palettes.empty() ? std::vector<Rgb>{} : document.palettes[0].WithBankColours();
  // Caps a block at the machine's colour count without reading past a shorter palette: 40 colours
  // give 32 for a limit of 32, and 40 for a limit of 64.
  const auto firstOf = [&](size_t most) { return int32_t(std::min(most, colours.size())); };
  switch (kind) {
    case 0: out.palette = EncodePaletteEntries(colours, 0, int32_t(colours.size()), 0); break;
    case 1:
      out.notes.push_back(
          "NES colours come from a fixed table, so no palette file: choose the matching NES colour "
          "numbers.");
      break;
    case 2: out.notes.push_back("The Game Boy's sprite palettes are shades (OBP0/OBP1), so no palette file."); break;
    case 3:
    case 6: out.palette = EncodePaletteEntries(colours, 0, firstOf(256), 5); break;
    case 4:
      for (int32_t i = 0; i < firstOf(32); ++i) {
        const GunLevels l = ReduceToBits(colours[size_t(i)], 2, 2, 2);
        // Two bits a gun with blue highest: pure green is 3 << 2, 0x0C.
        out.palette.push_back(uint8_t(l.b << 4 | l.g << 2 | l.r));
      }
      break;
    case 5: out.palette = EncodePaletteEntries(colours, 0, firstOf(64), 4); break;
    case 7:
      for (int32_t i = 0; i < firstOf(512); ++i) {
        const GunLevels l = ReduceToBits(colours[size_t(i)], 3, 3, 3);
        // Three bits a gun with green highest, then red, then blue: pure green is 7 << 6, 0x01C0,
        // written C0 01.
        PutSpriteWord(out.palette, l.g << 6 | l.r << 3 | l.b, false);
      }
      break;
    case 8:
    case 9:
      out.notes.push_back(
          "C64 colours are a fixed set, so no palette file. Multicolour: colour 1 is multicolour 1 "
          "($D025), 2 the sprite's own colour ($D027+), 3 multicolour 2 ($D026).");
      break;
    case 10: out.palette = EncodePaletteEntries(colours, 0, firstOf(32), 2); break;
    case 11:
    case 12:
      out.palette = EncodePaletteEntries(colours, 0, firstOf(256), 1);
      if (kind == 11)
        out.notes.push_back("8-bit Next sprites: transparent pixels are colour " + std::to_string(document.seeThrough) +
                            "; set the sprite transparency index (NextReg $4B) to it.");
      break;
  }
}

// Names the unit that EncodeCel's return value counts in, so the two must change together. From
// kind 8 on, a cel counts as one sprite whatever its height.
const char* PatternUnit(int32_t kind) {
  if (kind == 0) return " bytes";
  if (kind == 7) return " 16 x 16 pieces";
  if (kind >= 8) return " sprites";
  return " 8 x 8 tiles";
}

}  // namespace

// The same vector is returned on each call, so pointers into it, such as the row ExportSprites
// holds, stay valid.
const std::vector<SpriteFormat>& SpriteFormats() {
  static const std::vector<SpriteFormat> formats = MakeFormats();
  return formats;
}

// Reads eight values from each of eight rows, so the buffer must reach 7 * stride + 8 bytes past
// the start. Value bits above the format's depth are ignored.
void EncodeSpriteTile(int32_t kind, const uint8_t* pixels, int32_t stride, std::vector<uint8_t>& out) {
  const auto row = [&](int32_t r) { return pixels + size_t(r) * size_t(stride); };
  const auto plane = [&](int32_t r, int32_t p) { out.push_back(uint8_t(PlaneBits(row(r), 8, p))); };
  switch (kind) {
    case 1:
      for (int32_t p = 0; p < 2; ++p)
        for (int32_t r = 0; r < 8; ++r) plane(r, p);
      break;
    case 2:
    case 3:
      for (int32_t r = 0; r < 8; ++r) {
        plane(r, 0);
        plane(r, 1);
      }
      break;
    case 4:
      for (int32_t r = 0; r < 8; ++r)
        for (int32_t p = 0; p < 4; ++p) plane(r, p);
      break;
    case 5:
      for (int32_t r = 0; r < 8; ++r)
        for (int32_t x = 0; x < 8; x += 2) out.push_back(uint8_t(row(r)[x] << 4 | (row(r)[x + 1] & 15)));
      break;
    case 6:
      // Planes go in pairs: rows 0 to 7 of planes 0 and 1 fill the first 16 bytes, those of planes
      // 2 and 3 the next 16.
      for (int32_t pair = 0; pair < 4; pair += 2)
        for (int32_t r = 0; r < 8; ++r) {
          plane(r, pair);
          plane(r, pair + 1);
        }
      break;
  }
}

bool ExportSprites(const Document& document, uint32_t layerMask, int32_t kind, SpriteExportData& out,
                   std::string& error) {
  // Clears what an earlier export left, since the encoders only append. The error text is left
  // alone on success.
  out = SpriteExportData{};
  const std::vector<SpriteFormat>& formats = SpriteFormats();
  const auto format =
      std::find_if(formats.begin(), formats.end(), [&](const SpriteFormat& f) { return f.kind == kind; });
  if (format == formats.end()) {
    error = "Unknown sprite format.";
    return false;
  }
  const std::vector<Sprite>& sprites = document.sprites.sprites;
  if (sprites.empty()) {
    error = "There are no sprites in this image.";
    return false;
  }
  const int32_t n = ColoursPerGroup(kind);
  const bool big = format->bigEndian;
  const uint8_t seeThrough = document.seeThrough;
  CelPixelReader reader(document, layerMask);
  // Runs on across all sprites, in the unit of the format, so pattern numbers are unique within
  // the export.
  int64_t counter = 0;

  // Per sprite, per cel: the first pattern (-1 when not encoded) and the palette group.
  std::vector<std::vector<int64_t>> firstPatterns(sprites.size());
  std::vector<std::vector<int32_t>> groups(sprites.size());
  for (size_t si = 0; si < sprites.size(); ++si) {
    const Sprite& sprite = sprites[si];
    const size_t celCount = sprite.cels.size();
    // Only cels that a pose or step shows are encoded, once each however often they appear. An
    // unused cel is never checked, so its size or colours can't stop the export.
    std::vector<bool> used(celCount, false);
    const auto use = [&](int32_t cel) {
      // Cel numbers outside the sprite's list are skipped here; the tables later give them pattern
      // 0 and group 0.
      if (cel >= 0 && size_t(cel) < celCount) used[size_t(cel)] = true;
    };
    for (const Pose& pose : sprite.poses)
      for (const PosePiece& piece : pose.pieces) use(piece.cel);
    for (const Animation& animation : sprite.animations)
      for (const AnimationStep& step : animation.steps)
        if (step.pose < 0) use(step.cel);
    firstPatterns[si].assign(celCount, -1);
    groups[si].assign(celCount, 0);
    for (size_t ci = 0; ci < celCount; ++ci) {
      if (!used[ci]) continue;
      const Cel& cel = sprite.cels[ci];
      const std::string label = "\"" + sprite.name + "\" cel " + std::to_string(ci) + " (" + std::to_string(cel.w) +
                                " x " + std::to_string(cel.h) + ")";
      // An empty or negative size counts as 1, which matches the single pixel the reader gives for
      // it. The label above keeps the stored size.
      const int32_t w = std::max(1, cel.w), h = std::max(1, cel.h);
      const std::vector<uint8_t> pixels = reader.Pixels(cel);
      // See-through pixels keep this 0, the transparent value of each group.
      std::vector<uint8_t> values(pixels.size(), 0);
      int32_t group = -1;
      for (size_t i = 0; i < pixels.size(); ++i) {
        const int32_t c = pixels[i];
        if (c == seeThrough) continue;
        if (n >= 256) {
          values[i] = uint8_t(c);
          continue;
        }
        // The first pixel that isn't see-through sets the cel's group. With 4 colours a group,
        // colours 5 and 7 are group 1, values 1 and 3; a colour 9 would be group 2 and is refused.
        if (group < 0) group = c / n;
        if (c / n != group) {
          error = label + " uses colours from more than one palette of " + std::to_string(n) + ".";
          return false;
        }
        // Colour 4 in groups of 4 would become value 0 and vanish into the transparent pixels.
        if (c % n == 0) {
          error = label + " uses colour " + std::to_string(c) +
                  ", the first of its palette, which is kept for transparency.";
          return false;
        }
        values[i] = uint8_t(c % n);
      }
      // Here 0 is an ordinary colour, so see-through pixels get their own number back in place of
      // the 0 they started with.
      if (kind == 11)
        for (size_t i = 0; i < pixels.size(); ++i)
          if (pixels[i] == seeThrough) values[i] = seeThrough;
      // A cel with only see-through pixels never sets a group and takes group 0.
      groups[si][ci] = std::max(group, 0);
      firstPatterns[si][ci] = counter;
      const char* rule = "";
      // Must come before EncodeCel, which indexes by the fixed sizes and would read outside the
      // values of a cel that breaks the rule. Colours were checked earlier, so their error wins
      // when both are wrong.
      if (!SpriteSizeFits(kind, w, h, rule)) {
        error = label + " isn't a " + format->name + " sprite size (" + rule + "): split it into pieces that are.";
        return false;
      }
      counter += EncodeCel(kind, values, w, h, out.patterns);
    }
  }

  std::vector<uint8_t>& t = out.tables;
  PutSpriteWord(t, int64_t(sprites.size()), big);
  for (size_t si = 0; si < sprites.size(); ++si) {
    const Sprite& sprite = sprites[si];
    // The cels that steps without a pose show, each once, numbered after the poses.
    std::vector<int32_t> celFrames;
    std::map<int32_t, int32_t> celFrameOf;
    for (const Animation& animation : sprite.animations)
      for (const AnimationStep& step : animation.steps)
        if (step.pose < 0 && celFrameOf.emplace(step.cel, int32_t(sprite.poses.size() + celFrames.size())).second)
          celFrames.push_back(step.cel);
    PutSpriteWord(t, sprite.originX, big);
    PutSpriteWord(t, sprite.originY, big);
    PutSpriteWord(t, int64_t(sprite.poses.size() + celFrames.size()), big);
    PutSpriteWord(t, int64_t(sprite.animations.size()), big);
    const auto putPiece = [&](const PosePiece& piece) {
      const bool known = piece.cel >= 0 && size_t(piece.cel) < sprite.cels.size();
      PutSpriteWord(t, piece.x, big);
      PutSpriteWord(t, piece.y, big);
      PutSpriteWord(t, known ? std::max<int64_t>(firstPatterns[si][size_t(piece.cel)], 0) : 0, big);
      // Flags and group are written as single bytes, so they keep this order in both word orders.
      t.push_back(uint8_t((piece.flipX ? 1 : 0) | (piece.flipY ? 2 : 0)));
      t.push_back(uint8_t(known ? groups[si][size_t(piece.cel)] : 0));
    };
    for (const Pose& pose : sprite.poses) {
      PutSpriteWord(t, int64_t(pose.pieces.size()), big);
      for (const PosePiece& piece : pose.pieces) putPiece(piece);
    }
    for (int32_t cel : celFrames) {
      PutSpriteWord(t, 1, big);
      // With origin 8, -2 the piece sits at -8, 2.
      putPiece(PosePiece{cel, -sprite.originX, -sprite.originY, false, false});
    }
    for (const Animation& animation : sprite.animations) {
      PutSpriteWord(t, int64_t(animation.loop), big);
      PutSpriteWord(t, int64_t(animation.steps.size()), big);
      for (const AnimationStep& step : animation.steps) {
        // Poses come first among the frames, so a pose's number is its frame number. The lookup
        // finds each cel, because the same steps filled the map above.
        PutSpriteWord(t, step.pose >= 0 ? step.pose : celFrameOf[step.cel], big);
        PutSpriteWord(t, std::max(step.frames, 1), big);
        PutSpriteWord(t, step.offsetX, big);
        PutSpriteWord(t, step.offsetY, big);
        PutSpriteWord(t, int64_t(step.moves.size()), big);
        for (const PieceMove& move : step.moves) {
          PutSpriteWord(t, move.piece, big);
          PutSpriteWord(t, move.dx, big);
          PutSpriteWord(t, move.dy, big);
        }
      }
    }
  }

  SpritePalette(document, kind, out);
  out.summary = format->name + ". Patterns: " + std::to_string(counter) + PatternUnit(kind) +
                ". Tables: " + (big ? "big" : "little") + "-endian 16-bit words (see SpriteExport for the layout).";
  return true;
}

}  // namespace qrl
