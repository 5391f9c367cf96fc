#pragma once
// Lays sprite pictures out on sheet pictures and records where each went in
// the form the sheet data files hold (SheetData). One sheet by rectangles
// (PackSheet), by outlines (PackSheetByOutlines, outline_packer.h), or a set
// of sheets (PackSheets). The packer never looks at colour bytes: a value of
// 0x01000000 or more (alpha byte not 0) is drawn, anything else see-through;
// identical sprites are found by comparing values exactly.
#include <cstdint>
#include <string>
#include <vector>

#include "sprites/sheet_data.h"

namespace qrl {

struct SheetPackSettings {
  bool trim = true;        // cut each sprite to the rectangle of its drawn pixels
  int32_t padding = 1;     // free pixels between sprites (below 0 counts as 0)
  int32_t border = 0;      // free pixels round the sheet's edge
  int32_t extrude = 0;     // times each sprite's edge pixels are repeated round it
  bool pot = true;         // power-of-two sheet sides
  bool square = false;     // square sheet
  int32_t maxWidth = 2048;   // largest sheet; the search stops at 16384 a side
  int32_t maxHeight = 2048;
  bool aliases = true;     // identical sprites stored once
  bool rotate = false;     // a sprite may be stored turned a quarter clockwise
  bool multipack = false;  // more sheets when one of the largest size is not enough
  bool polygons = false;   // pack by outlines

  SheetPackSettings() = default;
  bool operator==(const SheetPackSettings&) const = default;
};

// One sprite given to the packer.
struct PackSprite {
  std::string name;  // becomes the placement's name
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // width x height, row by row from the top
  int32_t ninePatch[4] = {0, 0, 0, 0};  // left, top, right, bottom; passed through
};

// One packed sheet.
struct PackedSheet {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // width x height in the input's value format, 0 where nothing was drawn
  SheetData data;                // one placement per input sprite, in input order
  int32_t distinct = 0;          // sprites placed (the input count less the identical ones)

  void Reset() { *this = PackedSheet(); }
};

// The sheet size search never goes beyond this many pixels a side.
inline constexpr int32_t kLargestSheetSide = 16384;

// Packs every sprite onto one sheet: true when all are on it; false with a
// sentence in `reason` and `sheet` empty. With `polygons` it hands the job to
// PackSheetByOutlines. It ignores `multipack`.
//
// Sheet sizes: power-of-two sizes, and few sprites with free sizes, are tried
// one by one, smallest area first. Many sprites with free sizes step through
// near-square sheets (doubling steps from the sprites' area, then halving
// back), searched as if every size were allowed and only then cut to the
// allowance: a few packings however many sprites, every allowance that holds
// the sheet found gives that same sheet, and one that doesn't gives a sheet
// of its own width or height.
bool PackSheet(const std::vector<PackSprite>& sprites, const SheetPackSettings& settings, PackedSheet& sheet,
               std::string& reason);

// One sheet, or with `multipack` as many sheets as the sprites need (at most
// 256). `sheets` is emptied first; on false `reason` holds the sentence and
// the sheets made before the failure may remain.
bool PackSheets(const std::vector<PackSprite>& sprites, const SheetPackSettings& settings,
                std::vector<PackedSheet>& sheets, std::string& reason);

namespace sheet_packing {

// The sprite's trimmed rectangle and what the packers share about it.
struct Trimmed {
  int32_t x = 0, y = 0, w = 1, h = 1;
};

// Checks the sprites' sizes: empty string when fine, else the sentence.
std::string CheckSprites(const std::vector<PackSprite>& sprites);
// The smallest rectangle holding every drawn pixel (1 x 1 at 0, 0 when none);
// the whole sprite when `trim` is off.
Trimmed TrimSprite(const PackSprite& sprite, bool trim);
// For each sprite, the index of the earlier distinct sprite it repeats, or -1.
std::vector<int32_t> FindIdentical(const std::vector<PackSprite>& sprites, const std::vector<Trimmed>& rects);
// The placement the packers write for a sprite before its position is known.
SheetSprite BasePlacement(const PackSprite& sprite, const Trimmed& rect);
// A padding, border or extrusion as the packers use it: below 0 counts as 0,
// and anything past the largest sheet side acts the same as one more.
int32_t Spacing(int32_t setting);
std::string DontFitText(const SheetPackSettings& settings);

}  // namespace sheet_packing

}  // namespace qrl
