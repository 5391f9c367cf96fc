#pragma once
// What the map-object commands' two files share: the ready check of them
// all, the reading of an object or template id, and the template commands
// that AddMapObjectCommands adds between the layer and object ones.
#include <cstdint>
#include <string_view>

#include "commands/registry.h"

#include "appcmd/maps/map_object_groups.h"

namespace qrl::appcmd {

// Empty when the active view shows a tile map and nothing is being drawn;
// else "there's no map open.", "this isn't a tile map." or "finish what's
// being drawn first.".
cmd::ReadyCheck MapObjectsReadyCheck(const MapCommandParts& parts);
// An id argument (1 to 4000000000) as the 32 bits objects and templates keep.
int32_t ObjectIdArgument(const cmd::Args& args, std::string_view name);
// "map.template_make", "map.template_place", "map.template_set",
// "map.template_property", "map.templates", "map.object_reset", "map.object_detach",
// "map.template_delete", in that order.
void AddTemplateCommands(const MapCommandParts& parts, const cmd::ReadyCheck& ready);

}  // namespace qrl::appcmd
