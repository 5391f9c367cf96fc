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

// Tile-id arrays are taken out of a TMJ text before the text is parsed, into
// the same record as TMX's CSV cells (TiledLiftedCells): a JSON tree holds
// about a hundred bytes a number, these arrays four, so a map's memory stays
// near the size of its cells.
// Copies `text` into `out` with every "data" array of plain integers (of
// some length) replaced by a marker string naming its place in `lifted`,
// each number kept as the JSON reader would have read it. False, leaving
// `out` empty, when nothing was lifted; a text that already holds such a
// marker is never lifted.
bool LiftTmjCellArrays(std::string_view text, std::string& out, TiledLiftedCells& lifted);

// Reads a TMJ map text into `map` and its layers, cells not yet placed, into
// `pending`. False with a sentence in `error` when the text is not JSON, its
// root is not a map, or a layer's data cannot be read; whatever only loses
// part of the map becomes a note.
bool ParseTmj(std::string_view text, const TiledFileReader& reader, TiledMap& map, std::string& error,
              std::vector<PendingLayer>& pending);

// Reads a tile set in JSON form into `tileset`, whose firstGid the caller
// set. Relative picture paths get `folder` in front. Never fails.
void ReadTsjTileset(const json::Value& value, const std::string& folder, TiledTileset& tileset);

// Reads one layer's or chunk's cell data (an array of numbers, or a base64
// string, or the marker of an array in `lifted`) into `chunk`, sized
// width x height.
bool ReadTmjCells(const json::Value& data, const std::string& encoding, const std::string& compression,
                  int32_t width, int32_t height, TiledChunk& chunk, std::string& error,
                  const TiledLiftedCells* lifted = nullptr);

}  // namespace qrl
