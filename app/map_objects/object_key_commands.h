#pragma once
// The chosen map object's commands, which the object tool's keys run
// (app/shortcut_keys.cpp): map.object_deselect (Escape) and map.object_nudge
// (the arrows). Delete runs map.object_delete with the chosen object's id.
#include "commands/app/maps/map_groups.h"

namespace qrl::appcmd {

void AddObjectKeyCommands(const MapCommandParts& parts);

}  // namespace qrl::appcmd
