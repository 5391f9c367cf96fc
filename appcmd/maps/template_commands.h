#pragma once
// What the map-object commands' two files share: the ready check of them
// all, the reading of an object or template id, and the template commands
// that AddMapObjectCommands adds between the layer and object ones.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.h"

#include "appcmd/maps/map_object_groups.h"

namespace qrl {
struct MapObjectChange;
}  // namespace qrl

namespace qrl::appcmd {

// Empty when the active view shows a tile map and nothing is being drawn;
// else "there's no map open.", "this isn't a tile map." or "finish what's
// being drawn first.".
cmd::ReadyCheck MapObjectsReadyCheck(const MapCommandParts& parts);
// An id argument (1 to 4000000000) as the 32 bits objects and templates keep.
int32_t ObjectIdArgument(const cmd::Args& args, std::string_view name);
// The fields of an object or template a map.object or map.template_set
// line gives (not its place, id or template), or the refusal of its points.
cmd::Result ReadObjectChange(const cmd::Args& args, MapObjectChange& change);
// The text objects' look: text_colour, wrap, bold, align_x and align_y.
std::vector<cmd::Param> TextLookParams();
// ":" and each field given, in one order: a merge key's tail, so that the
// same fields changed again at once join one step.
std::string ObjectFieldsKey(const cmd::Args& args);
// "map.template_make", "map.template_place", "map.template_set",
// "map.template_property", "map.templates", "map.object_reset", "map.object_detach",
// "map.template_delete", in that order.
void AddTemplateCommands(const MapCommandParts& parts, const cmd::ReadyCheck& ready);

}  // namespace qrl::appcmd
