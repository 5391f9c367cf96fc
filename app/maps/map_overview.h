#pragma once
// The map overview: a whole tile map condensed into dots, each in the
// commonest colour of the block of cells (or part of a cell) it stands for,
// the front layer winning where it covers at least half a dot. The builder
// and its per-layer caches of tile colours need no window; the App keeps the
// settings, the result and its picture on the graphics card.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/rgb.h"
#include "document/map_picture.h"
#include "mapobjects/map_layer.h"

namespace qrl {

// The colours of one tile split into parts x parts squares (row by row): for
// each square its (colour number, pixel count) pairs in colour order, the
// see-through colour left out, and the square's total.
struct OverviewTileColours {
  struct Square {
    std::vector<std::pair<uint16_t, uint32_t>> colours;
    uint32_t total = 0;
  };
  std::vector<Square> squares;
};

// One map layer's tile colours, kept between builds while its key holds.
struct OverviewTileCache {
  uint64_t tileSetChange = 0;
  int32_t cellWidth = 0, cellHeight = 0, parts = 0;
  const std::vector<uint8_t>* sheet = nullptr;  // the sheet it was last filled from
  std::vector<OverviewTileColours> tiles;       // by tile number; empty squares = not yet worked out
  std::vector<bool> known;

  // The tile's colours out of the layer's sheet, worked out the first time
  // and kept. An empty record for a negative tile.
  const OverviewTileColours& ColoursOf(const LayerSheet& sheet, int32_t tile, uint8_t seeThrough);
};

// What the builder is asked for.
struct OverviewSettings {
  int32_t parts = 1;        // dots across one cell: 4, 2 or 1
  int32_t block = 1;        // cells across one dot when parts is 1
  int32_t layerChoice = -1; // -1 the visible layers, else one layer
};

// The dot choices: "Quarter tile" ... "8 x 8 tiles".
inline constexpr const char* kOverviewDotNames[6] = {"Quarter tile", "Half tile",   "Tile",
                                                     "2 x 2 tiles",  "4 x 4 tiles", "8 x 8 tiles"};
OverviewSettings OverviewSettingsFor(int32_t dotChoice, int32_t layerChoice);

struct OverviewDots {
  std::vector<uint16_t> dots;  // row by row; past 255 palette-bank colours
  int32_t width = 0, height = 0;
  bool Empty() const { return width < 1 || height < 1; }
};

// Builds the overview of the layers (sheets and change values one a layer,
// 0 for a layer without a tile set) into `out`; empty when nothing shows.
// With `from`, it is set to one layer index a dot: the layer the dot's
// colour came from (-1 where none).
void BuildMapOverview(std::vector<OverviewTileCache>& caches, const std::vector<MapLayerInfo>& layers,
                      const std::vector<LayerSheet>& sheets, const std::vector<uint64_t>& changes,
                      uint16_t seeThrough, const OverviewSettings& settings, OverviewDots& out,
                      std::vector<int32_t>* from = nullptr);

// What the overview in colour is made from: the builder's input, the colours
// the dots' numbers show in, and each layer's alphas, tint and opacity.
struct OverviewColourInput {
  std::vector<OverviewTileCache>* caches = nullptr;
  const std::vector<MapLayerInfo>* layers = nullptr;
  const std::vector<LayerSheet>* sheets = nullptr;
  const std::vector<uint64_t>* changes = nullptr;
  uint16_t seeThrough = 0;
  OverviewSettings settings;
  const std::vector<Rgb>* colours = nullptr;
  const MapLayerColours* shades = nullptr;
};

// Whether some dot of `dots` (its layers in `from`) shows partly clear: its
// layer's alpha for its number is below 255, or the layer is tinted or
// partly see-through.
bool OverviewNeedsBlending(const OverviewDots& dots, const std::vector<int32_t>& from,
                           const MapLayerColours& shades);

// The overview `dots` (built from `in` with layer indices `from`) in colour,
// PackRgba a dot, 0 where the see-through number or a number past the
// colours shows. A dot whose layer shows its colour partly clear is laid
// over what the overview of the layers beneath that layer shows at that dot
// (nothing when one layer alone is chosen), as the flattened map lays a
// layer's colours (TintedPremultiplied, SourceOverPremultiplied).
void OverviewInColour(const OverviewColourInput& in, const OverviewDots& dots, const std::vector<int32_t>& from,
                      std::vector<uint32_t>& out);

// The pixels of the map a dot covers, across and down, for the line under
// the picture: block x the cell size with one part, the cell size / parts
// otherwise.
std::pair<int32_t, int32_t> OverviewDotPixels(int32_t cellWidth, int32_t cellHeight, const OverviewSettings& s);

// Why the overview cannot become a picture; empty when it can.
std::string OverviewPictureRefusal(const OverviewDots& dots);

// The overview's picture scale for dots of dotsW x dotsH in a space of
// spaceW x spaceH with pixels of pixelW x pixelH: the largest that fits,
// rounded down to a whole number from 3 up.
float OverviewScale(int32_t dotsW, int32_t dotsH, float spaceW, float spaceH, int32_t pixelW, int32_t pixelH);

// What the App keeps: the settings, the result, its stamp and session, the
// layers' caches, the picture on the graphics card and the window's state.
struct MapOverviewState {
  int32_t dotChoice = 2;     // "Tile"
  int32_t layerChoice = -1;  // "Visible layers"
  OverviewDots result;
  std::vector<int32_t> resultLayers;  // the layer each dot of the result came from (-1: none)
  uint64_t stamp = 0;
  int32_t sessionId = 0;
  std::vector<OverviewTileCache> caches;
  uint8_t seeThrough = 0;    // the see-through number the result was built with
  uint32_t texture = 0;      // RGBA picture of the dots; 0 none
  bool pictureMade = false;  // the picture of the present result exists
  bool windowOpen = false;
  // Draw the overview over map canvases in place of the map (View > Map
  // overview on the canvas).
  bool onCanvas = false;
};

}  // namespace qrl
