#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/xml.h"
#include "interchange/tiled_common.h"
#include "interchange/tiled_layer_data.h"
#include "interchange/tiled_map.h"
#include "tileset/wang_set.h"

// Tiled's XML files: TMX maps, TSX tile sets and TX object templates.
namespace qrl {

// Fetches a file that a map names (a tile set or a template), by the path
// exactly as the map writes it: true with the file's whole content in `text`.
using TiledFileReader = std::function<bool(const std::string& path, std::string& text)>;

// Reads a TMX map text into `map` and its layers, cells not yet placed, into
// `pending`. False with a sentence in `error` when the text is not XML, its
// root is not a map, or a layer's data cannot be decoded; whatever only
// loses part of the map becomes a note.
bool ParseTmx(std::string_view text, const TiledFileReader& reader, TiledMap& map, std::string& error,
              std::vector<PendingLayer>& pending);

// Reads a `tileset` element (a TSX root or an inline tile set) into `tileset`,
// whose firstGid the caller set. Relative picture paths get `folder` in front.
bool ReadTsxTileset(const XmlElement& element, const std::string& folder, TiledTileset& tileset);

// Reads the tile set file a map names (`source`, through `reader`) into
// `tileset`, whose firstGid the caller set: a JSON tile set when `json`, else a
// TSX file. A file not found or not a tile set is a note, and false.
bool ReadTiledTilesetFile(const std::string& source, bool json, const TiledFileReader& reader, TiledTileset& tileset,
                          std::vector<std::string>& notes);

// Reads a Wang id: eight decimal numbers (clamped to 0..255), or Tiled's
// older "0x" form of eight 4-bit values, lowest first. False when the decimal
// form does not give eight numbers.
bool ParseWangId(const std::string& text, WangId& id);

// The parsed template files of one map reading, by the path objects name;
// an empty element for a file that could not be used.
using TmxTemplateCache = std::map<std::string, XmlElement>;

// Rewrites every object made from a template below `element` (object layers
// and groups): the template's values fill what the copy does not state, and
// "qrl-template", "qrl-own" and "qrl-ownprops" carry the link, the override
// mask and the copy's own property names to the object reader. Each template
// is read once and recorded in `templates`. Never fails; problems are notes.
void ResolveTmxTemplates(XmlElement& element, const TiledFileReader& reader, const TiledTemplateTilesets& tilesets,
                         TmxTemplateCache& cache, std::vector<std::string>& notes,
                         std::vector<TiledTemplate>& templates);

}  // namespace qrl
