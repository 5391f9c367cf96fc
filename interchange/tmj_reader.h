#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "interchange/tiled_layer_data.h"
#include "interchange/tiled_map.h"
#include "interchange/tmx_reader.h"

// Tiled's JSON files: TMJ maps and TSJ tile sets.
namespace qrl {

// Tile-id arrays taken out of a TMJ text before the text is parsed: a JSON
// tree holds about a hundred bytes a number, these arrays four, so a map's
// memory stays near the size of its cells.
struct TmjLiftedCells {
  std::vector<std::vector<uint32_t>> arrays;
};

// Copies `text` into `out` with every "data" array of plain integers (of
// some length) replaced by a marker string naming its place in `lifted`,
// each number kept as the JSON reader would have read it. False, leaving
// `out` empty, when nothing was lifted; a text that already holds such a
// marker is never lifted.
bool LiftTmjCellArrays(std::string_view text, std::string& out, TmjLiftedCells& lifted);

// Reads a TMJ map text into `map` and its layers, cells not yet placed, into
// `pending`. False with a sentence in `error` when the text is not JSON, its
// root is not a map, or a layer's data cannot be read; whatever only loses
// part of the map becomes a note.
bool ParseTmj(std::string_view text, const TiledFileReader& reader, TiledMap& map, std::string& error,
              std::vector<PendingLayer>& pending);

// Reads a tile set in JSON form into `tileset`, whose firstGid the caller
// set. Relative picture paths get `folder` in front. Never fails.
void ReadTsjTileset(const json::Value& value, const std::string& folder, TiledTileset& tileset);

// Reads a "layers" array, groups flattened as the TMX reader does. False only
// when a layer's cell data fails or a chunk has no data.
bool ReadTmjLayers(const json::Value& layers, bool visible, float opacity, int32_t offsetX, int32_t offsetY,
                   float parallaxX, float parallaxY, const std::string& prefix, int32_t mapWidth, int32_t mapHeight,
                   std::vector<PendingLayer>& pending, std::vector<std::string>& notes, std::string& error,
                   const TmjLiftedCells* lifted = nullptr);

// Reads one layer's or chunk's cell data (an array of numbers, or a base64
// string, or the marker of an array in `lifted`) into `chunk`, sized
// width x height.
bool ReadTmjCells(const json::Value& data, const std::string& encoding, const std::string& compression,
                  int32_t width, int32_t height, TiledChunk& chunk, std::string& error,
                  const TmjLiftedCells* lifted = nullptr);

}  // namespace qrl
