#pragma once
// The map-object module's command groups: map objects and their templates,
// stamps, block maps, their saved formats and the games' levels, and the
// chosen object's keys. The App's command table (appcmd/app_commands.cpp)
// adds each at its place; they reach the program through the parts it hands
// them (the map-object module's), not the App.

#include "appcmd/maps/map_groups.h"

namespace qrl::appcmd {

// The map-object and template commands (map.object_layer ...
// map.objects), in their order.
void AddMapObjectCommands(const MapCommandParts& parts);
// The stamp commands, the map brush picked up, a map layer's lock and focus.
void AddStampCommands(const MapCommandParts& parts);
// The block-map commands that build and edit a block map (block.make ... block.share).
void AddBlockCommands(const MapCommandParts& parts);
// block.export, block.format*, block.check, block.export_format, block.import_format and block.open_level,
// right after those.
void AddBlockFileCommands(const MapCommandParts& parts);
// The chosen map object's commands, which the object tool's keys run
// (app/shortcut_keys.cpp): map.object_deselect (Escape) and map.object_nudge
// (the arrows). Delete runs map.object_delete with the chosen object's id.
void AddObjectKeyCommands(const MapCommandParts& parts);
// The object tool's gestures, which it runs at a drag's end
// (app/map_objects/map_object_tool.cpp): map.object_move, map.object_size,
// map.object_turn, map.object_point and map.object_path; after the keys'.
void AddObjectGestureCommands(const MapCommandParts& parts);

}  // namespace qrl::appcmd
