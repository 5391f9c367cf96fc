#pragma once
// What the editing commands keep between calls: the picture brush that copy,
// paste and selection-to-brush trade in, the object picked with the Pointer
// tool, the recent drawing colours, and the clipboard the App talks to.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tileset/random_tiles.h"
#include "tileset/tile_brush.h"

namespace qrl {

struct EditState {
  // The current picture brush: colour numbers, -1 see-through. A brush
  // picked up from a picture has its own colours; a built-in one paints in
  // the current colour.
  struct Brush {
    int32_t width = 1, height = 1;
    bool ownColours = false;
    std::vector<int32_t> pixels = {0};
    std::vector<uint32_t> rgba;  // a brush taken from a true-colour picture: its 32-bit colours
  };
  Brush brush;
  int32_t builtInSize = 0;   // the built-in brush's size index
  int32_t builtInShape = 0;  // 0 round, 1 square
  bool paintOwnColours = false;  // "Paint with the brush's own colours"
  uint64_t brushVersion = 0;

  int32_t selectedObject = -1;  // the selected object of the active object layer, -1 none
  int32_t selectedPosePart = -1;  // the picked part of a selected model object, -1 none

  // Recent left and right colours, newest first: (true colour, value).
  std::vector<std::pair<bool, uint32_t>> recentLeft, recentRight;
  int32_t lastPicked = 1;  // the colour number picked last

  // The clipboard's pictures (RGBA bytes, rows from the top). The program
  // points these at the platform clipboard; tests may replace them.
  std::function<bool(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)> putImage;
  // False with a sentence in `error` when the clipboard holds no picture or
  // one that cannot be used; `error` empty means no picture at all.
  std::function<bool(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height, std::string& error)> getImage;

  // The built-in brush of the current size and shape.
  void UseBuiltInBrush();

  // Map painting: the current tile brush and the random tiles, which paint
  // in its place while on (a pick-up turns them off); the counter seeds them
  // and goes up with every stroke and selection fill.
  TileBrush tileBrush;
  RandomTiles randomTiles;
  bool randomTilesOn = false;
  uint32_t randomTileCounter = 0;
};

}  // namespace qrl
