#pragma once
// What the editing commands keep between calls: the object picked with the
// Pointer tool, the recent drawing colours, and the clipboard the App talks to.
// (The picture brush is the painting tools': StrokeModule::tools.paint.)
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tileset/random_tiles.h"
#include "tileset/tile_brush.h"

namespace qrl {

struct EditState {
  int32_t selectedObject = -1;  // the selected object of the active object layer, -1 none
  int32_t selectedPosePart = -1;  // the picked part of a selected model object, -1 none
  bool poseOnCanvas = false;      // the Pointer picks and drags parts of the selected model object

  // Recent left and right colours, newest first: (true colour, value).
  std::vector<std::pair<bool, uint32_t>> recentLeft, recentRight;
  int32_t lastPicked = 1;  // the colour number picked last

  // The clipboard's pictures (RGBA bytes, rows from the top). The program
  // points these at the platform clipboard; tests may replace them.
  std::function<bool(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)> putImage;
  // False with a sentence in `error` when the clipboard holds no picture or
  // one that cannot be used; `error` empty means no picture at all.
  std::function<bool(std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height, std::string& error)> getImage;
  // Whether the clipboard offers a picture, without reading it.
  std::function<bool()> hasImage;

  // The clipboard offered a picture when last asked (the paste items are
  // enabled by it). Asking is a round trip to the clipboard's owner, so the
  // menu asks while it is open, at most twice a second; a copy or a paste
  // that finds out sets it at once.
  bool clipboardPicture = false;
  double clipboardAskedAt = -1e9;
  // Asks the clipboard now (`now` in seconds) unless it was asked less than
  // half a second ago; `force` asks whatever the time.
  void AskClipboard(double now, bool force = false);

  // Map painting: the current tile brush and the random tiles, which paint
  // in its place while on (a pick-up turns them off); the counter seeds them
  // and goes up with every stroke and selection fill.
  TileBrush tileBrush;
  RandomTiles randomTiles;
  bool randomTilesOn = false;
  uint32_t randomTileCounter = 1;
  // The random tiles paint now: on, with some weight above 0.
  bool RandomTilesActive() const { return randomTilesOn && randomTiles.HasWeight(); }
};

}  // namespace qrl
