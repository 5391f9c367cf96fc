#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "machines/system_profile.h"
#include "mapobjects/map_object.h"
#include "mapobjects/property.h"
#include "palette/copper.h"
#include "palette/palette.h"

namespace qrl {

// What a picture's pixels are: colour numbers into its palettes, or 32-bit
// colours of their own (every layer then keeps a plane of them).
enum class ColourMode : int32_t { Palette = 0, TrueColour = 1 };

// A picture shown with the canvas.
struct ReferenceImage {
  std::string name;
  int32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // RGBA, 4 bytes a pixel
  int32_t x = 0, y = 0;
  float scale = 1.0f;
  uint8_t opacity = 255;
  bool shown = true;
  uint64_t serial = 0;
  bool operator==(const ReferenceImage&) const = default;
};

// What an undo step of custom properties keeps of a canvas: its properties,
// its property types, its tiles' properties and the name of the enum that
// names the cells' attribute bits.
struct DocProperties {
  std::vector<Property> properties;
  PropertyTypes types;
  std::map<int32_t, std::vector<Property>> tileProperties;
  std::string attributeEnum;
  bool operator==(const DocProperties&) const = default;
};

// What every canvas's file keeps whatever its content is: the machine and
// screen mode it is made for, its size in pixels, its palettes and copper
// list, the file it was read from or saved to and whether it changed since,
// its custom properties and object templates, and the reference pictures
// shown with it. A picture's Document is one with its layers and frames; a
// tile map's session holds one beside its map, and no picture.
struct CanvasHead {
  SystemProfile system;
  ScreenMode mode;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<Palette> palettes;
  uint8_t seeThrough = 0;
  std::filesystem::path path;
  bool changed = false;
  uint64_t serial = 0;
  uint64_t paletteVersion = 1;
  ColourMode colourMode = ColourMode::Palette;
  std::vector<Property> properties;
  PropertyTypes propertyTypes;
  std::vector<MapObject> templates;
  std::map<int32_t, std::vector<Property>> tileProperties;
  std::string attributeEnum;
  std::vector<ReferenceImage> references;
  CopperList copper;

  bool operator==(const CanvasHead&) const = default;

  bool IsTrueColour() const { return colourMode == ColourMode::TrueColour; }
  size_t PixelCount() const { return size_t(width) * size_t(height); }

  // The custom properties as an undo step keeps them, and putting them back
  // (which sets the changed mark).
  DocProperties TakeProperties() const;
  void AssignProperties(DocProperties from);

  int32_t PaletteSize() const { return int32_t(palettes[0].colours.size()); }
  // Colours of palette set i, i clamped into range.
  const std::vector<Rgb>& PaletteColours(int32_t i) const;
  // Writes one colour (256 and above: the bank's) of palette set `set` and
  // bumps paletteVersion, which the canvas's blend tables and colour maps
  // key on; nothing for a set or number out of range or the same colour.
  void SetPaletteColour(int32_t set, int32_t number, Rgb colour);
};

}  // namespace qrl
