#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "document/selection.h"
#include "base/rgb.h"
#include "document/map_data.h"

namespace qrl {

// One canvas window as a project file keeps it.
struct ViewLayout {
  static constexpr int32_t kZoomLevels = 16;

  int32_t zoom = 8;            // index into the zoom levels, 0..kZoomLevels - 1
  float panX = 0.0f;           // the picture's origin in the window, screen pixels
  float panY = 0.0f;
  bool fit = true;             // fits the picture until the user zooms
  int32_t paletteSet = 0;      // palette set shown
  bool ownVisibility = false;  // the window uses its own hidden-layer list
  std::vector<int32_t> hiddenLayers;  // ids of the layers the window hides

  bool operator==(const ViewLayout&) const = default;
};

// A tile-set picture kept inside a map's project file: a complete project
// file of its own, named by the tile-set canvas's number followed by "tiles".
struct EmbeddedTileSet {
  std::string name;
  std::vector<uint8_t> bytes;

  bool operator==(const EmbeddedTileSet&) const = default;
};

// The state of the canvas that showed a document, kept beside it in a project
// file: stencil, selection, the tile map's data, embedded tile sets, window
// layouts and the paint-mixing surface. Lives only for one save or one open.
struct SavedSessionState {
  bool stencilOn = false;
  std::array<bool, 256> stencil{};  // per colour number: protected
  Selection selection;
  MapData map;                      // no cells in any grid: the state holds no map
  std::vector<EmbeddedTileSet> embeddedProjects;
  std::vector<ViewLayout> viewLayouts;
  int32_t mixerWidth = 0;           // 0: the mixing surface is not kept
  int32_t mixerHeight = 0;
  uint8_t mixerSetting = 0;         // 0..2
  std::vector<Rgb> mixerColours;    // row by row, 8-bit sRGB

  // True when the state holds a tile map (its first layer has cells).
  bool HasMap() const;

  bool operator==(const SavedSessionState&) const = default;
};

}  // namespace qrl
