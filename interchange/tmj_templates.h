#pragma once
#include <map>
#include <string>

#include "base/json.h"
#include "base/xml.h"
#include "interchange/tiled_common.h"
#include "interchange/tiled_map.h"
#include "interchange/tmx_reader.h"

// Object templates in Tiled's JSON maps: the templates (JSON or TX) are
// merged into the objects made from them before the layers are read.
namespace qrl {

// The template files of one map reading, by the text objects name them; null
// for a file that could not be used.
using TmjTemplateCache = std::map<std::string, json::Value>;

// Rewrites every object made from a template in `layers` and its groups: the
// template's members fill what the object does not state, and "qrl-template",
// "qrl-own" and "qrl-ownprops" carry the link, the override mask and the own
// property names to the readers. Each template is read once and recorded in
// the map's templates. Never fails; problems are the map's notes.
void ResolveTmjTemplates(json::Value& layers, TmjTemplateCache& cache, const TiledFileReader& reader, TiledMap& map,
                         const TiledTemplateTilesets& tilesets);

// A TX `template` element in the JSON form of a template.
json::Value TxTemplateToJson(const XmlElement& element);

}  // namespace qrl
