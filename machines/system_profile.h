#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "machines/colour_model.h"
#include "base/rgb.h"

namespace qrl {

// Which colours a machine can show. Stored as one byte.
enum class ColourModel : uint8_t {
  Bits = 0,   // guns of so many bits each
  Table = 1,  // only the colours of a fixed table
  Hsv = 2,    // hue, saturation and brightness levels
};

// The ranges of a machine's colour-model fields: the profile reader, the
// profile check before a save and the colour-model editor all take them from
// here, so whatever can be edited can be saved and read back.
struct LevelRange {
  int32_t low, high;
  bool Holds(int32_t v) const { return v >= low && v <= high; }
};
inline constexpr LevelRange kGunBitsRange{1, 8};
inline constexpr LevelRange kHueRange{1, 360};
inline constexpr LevelRange kSaturationRange{1, 64};
inline constexpr LevelRange kBrightnessRange{2, 64};

// One screen mode of a machine. A plain value; a document keeps its own copy.
struct ScreenMode {
  std::string name;
  int32_t width = 320;
  int32_t height = 200;
  int32_t pixelWidth = 1;   // 2 x 1 is a wide pixel, 1 x 2 a tall one
  int32_t pixelHeight = 1;
  int32_t maxColours = 256;  // colours on screen at once
  // The colour-cell rule; the mode has cells when both sizes are above 0.
  int32_t cellWidth = 0;
  int32_t cellHeight = 0;
  int32_t cellColours = 2;    // colours one cell may use, besides the shared one
  int32_t sharedColour = -1;  // colour number every cell may use; -1 none
  int32_t groupSize = 0;      // colour numbers come in groups of this many; 0 none
  int32_t freeColour = -1;    // position in a group of a colour every group has; -1 none
  bool halves = false;        // a two-colour cell takes one from each half of its group
  std::vector<Rgb> colours;   // the mode's own colour table; empty when the machine's applies

  bool HasCells() const { return cellWidth > 0 && cellHeight > 0; }
  // Drops the colour-cell rules: no cells, 2 colours a cell, no shared
  // colour, no groups, no free colour, no half cells.
  void ClearCellRules() {
    cellWidth = cellHeight = 0;
    cellColours = 2;
    sharedColour = -1;
    groupSize = 0;
    freeColour = -1;
    halves = false;
  }
  bool operator==(const ScreenMode&) const = default;
};

// A machine: its colour model, its screen modes and its native exports. A plain
// value; every document keeps its own copy, so editing a machine never changes
// an existing picture.
struct SystemProfile {
  std::string group;  // maker or family ("Sinclair"); may be empty
  std::string name;   // the name within the group ("ZX Spectrum")
  ColourModel model = ColourModel::Bits;
  int32_t bits = 8;                                  // bits of every gun
  int32_t redBits = 0, greenBits = 0, blueBits = 0;  // 0 or less: `bits` applies
  int32_t hues = 16;
  int32_t saturations = 2;
  int32_t brightnesses = 8;
  float topSaturation = 0.6f;  // saturation of the highest saturation level
  std::vector<Rgb> table;      // the fixed colours of a Table machine
  std::vector<ScreenMode> modes;
  std::string exports;                     // native export family: "", "spectrum", "next", "c64", "atari"
  std::vector<std::string> exportFormats;  // export formats that head this machine's list

  // Group, a space and name; the name alone when the group is empty.
  std::string FullName() const;

  // The colour model in words: "a fixed table of 16 colours", "16 hues, 2
  // saturation and 8 brightness levels", "any 24-bit colour" or "RGB333 (512
  // colours)".
  std::string DescribeColours() const;

  // How many colours a new picture in the mode starts with: the mode's
  // maxColours clamped to 2..256, and no more than a non-empty fixed table holds.
  int32_t ColoursForMode(const ScreenMode& mode) const;

  // Index of the nearest table colour by 3 dr^2 + 4 dg^2 + 2 db^2, the first on
  // ties; 0 when the table is empty.
  int32_t NearestTableIndex(Rgb colour) const;

  // How the machine names a colour: "Table colour 3", "Hue 2, saturation 1,
  // brightness 7", "#FF8000" (24-bit guns) or "RGB333  7, 3, 0".
  std::string ColourName(Rgb colour) const;

  // The first palette of a new picture, n clamped to 1..256: the table (spread
  // over n colours, or whole when it is no longer than n) on a Table machine;
  // otherwise standard colours and greys, or a 3-3-2 cube for 256, each snapped
  // to the machine. A Table machine may return fewer than n colours.
  std::vector<Rgb> StartPalette(int32_t n) const;

  // Index of the first mode named `name` exactly; 0 when none is (also when
  // there are no modes).
  int32_t FindMode(const std::string& name) const;

  // The gun bits in force: the gun's own field when above 0, else `bits`.
  int32_t RedBits() const { return redBits > 0 ? redBits : bits; }
  int32_t GreenBits() const { return greenBits > 0 ? greenBits : bits; }
  int32_t BlueBits() const { return blueBits > 0 ? blueBits : bits; }

  bool operator==(const SystemProfile&) const = default;
};

// Index of the first machine whose full name equals `fullName` byte for byte;
// 0 when none does, so an unknown name falls back to the first machine.
int32_t FindSystemIndex(const std::vector<SystemProfile>& systems, const std::string& fullName);

// The native export family of a machine: its `exports` text, or one worked
// out from its group and name for machines that predate the field; empty
// when it has none.
std::string ExportIdForSystem(const SystemProfile& system);

// The mode a new machine starts with: "Standard", 320 x 200, square pixels,
// 16 colours, no cells.
ScreenMode StandardScreenMode();

// The machine the New system wizard starts from: no name, Bits 3, and the
// "Standard" mode alone.
SystemProfile FreshSystemProfile();

// Colour counts of one cell: entry c is how many pixels of the cell hold
// colour number c.
using CellHistogram = std::array<uint32_t, 256>;

// Which part of the mode's colour-cell rule a cell breaks: 3 too many colours,
// 4 colours from more than one group, 5 both colours in one half of the group;
// 0 when the cell obeys. The shared colour never counts, and every group's
// copy of the free colour counts as one colour.
int32_t BrokenCellRule(const ScreenMode& mode, const CellHistogram& histogram);

// Whether a cell with these colour counts obeys the mode's colour-cell rule.
inline bool IsCellLegal(const ScreenMode& mode, const CellHistogram& histogram) {
  return BrokenCellRule(mode, histogram) == 0;
}

}  // namespace qrl
