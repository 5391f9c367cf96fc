#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "palette/rgb.h"

namespace qrl {

enum class ColourModel : uint8_t { Bits = 0, Table = 1, Hsv = 2 };

// One screen mode of a machine.
struct ScreenMode {
  std::string name;
  int32_t width = 320;
  int32_t height = 200;
  int32_t pixelWidth = 1;
  int32_t pixelHeight = 1;
  int32_t maxColours = 256;   // colours on screen at once
  int32_t cellWidth = 0;      // colour cells; either 0 = no cells
  int32_t cellHeight = 0;
  int32_t cellColours = 2;    // colours one cell may use, besides the shared one
  int32_t sharedColour = -1;  // colour number every cell may use; -1 none
  int32_t groupSize = 0;      // colours come in groups of this many; 0 none
  int32_t freeColour = -1;    // position within a group of a colour every group has; -1 none
  bool halves = false;
  std::vector<Rgb> colours;   // the mode's own colour table; empty when the machine's applies

  bool HasCells() const { return cellWidth > 0 && cellHeight > 0; }
  bool operator==(const ScreenMode&) const = default;
};

// A machine: its colour model, its screen modes and its native exports.
struct SystemProfile {
  std::string group;  // maker or family, may be empty
  std::string name;
  ColourModel model = ColourModel::Bits;
  int32_t bits = 8;
  int32_t redBits = 0, greenBits = 0, blueBits = 0;  // 0 or less: `bits` applies
  int32_t hues = 16;
  int32_t saturations = 2;
  int32_t brightnesses = 8;
  float topSaturation = 0.6f;
  std::vector<Rgb> table;
  std::vector<ScreenMode> modes;
  std::string exports;
  std::vector<std::string> exportFormats;

  // Group, a space and name; the name alone when the group is empty.
  std::string FullName() const;
  // The colour model in words ("a fixed table of 16 colours").
  std::string DescribeColours() const;
  // How many colours a new picture in the mode starts with: maxColours clamped
  // to 2..256, at most the size of a non-empty fixed table.
  int32_t ColoursForMode(const ScreenMode& mode) const;
  // The first palette of a new picture of this machine, n clamped to 1..256.
  std::vector<Rgb> StartPalette(int32_t n) const;
  // Index of the nearest table colour by the weighted distance; 0 when the table is empty.
  int32_t NearestTableIndex(Rgb c) const;

  int32_t RedBits() const { return redBits > 0 ? redBits : bits; }
  int32_t GreenBits() const { return greenBits > 0 ? greenBits : bits; }
  int32_t BlueBits() const { return blueBits > 0 ? blueBits : bits; }

  bool operator==(const SystemProfile&) const = default;
};

// The mode a new machine starts with: "Standard", 320 x 200, 16 colours.
ScreenMode StandardScreenMode();

// The nearest colour the machine can show.
Rgb SnapToSystemColour(const SystemProfile& system, Rgb colour);

}  // namespace qrl
