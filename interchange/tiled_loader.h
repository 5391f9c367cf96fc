#pragma once
#include <string>
#include <string_view>

#include "interchange/tiled_map.h"
#include "interchange/tmx_reader.h"

// Loading a Tiled map: the file, the reader its extension chooses, and the
// finishing of the layers (an infinite map's size and origin from its chunks,
// the map's size check, the chunks placed into plain cells).
namespace qrl {

// Reads the map file at `path` (".tmj" and ".json" as JSON, anything else as
// TMX) into `map`, finding tile sets and templates beside it. False with a
// sentence in `error` when nothing usable remains; `map.notes` say what else
// did not come across.
bool LoadTiledMap(const std::string& path, TiledMap& map, std::string& error);

// True when `text` is a JSON text holding a Tiled map: an object whose
// "type" is "map", or, in files older than that member, one with
// "orientation", "tilewidth" and "layers" and no "type". A file named
// ".json" is a map by this, whatever else uses that extension.
bool LooksLikeTiledJsonMap(std::string_view text);

// The whole load after the file is read, on a text in memory: `map` is reset
// first and the property types learned go into it.
bool ReadTiledMapText(std::string_view text, bool isJson, const TiledFileReader& reader, TiledMap& map,
                      std::string& error);

// The file's whole content, bytes unchanged. False when it cannot be opened.
bool ReadFileText(const std::string& path, std::string& text);

}  // namespace qrl
