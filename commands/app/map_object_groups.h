#pragma once
// The map-object module's command groups: map objects and their templates,
// stamps, block maps, their saved formats and the games' levels.
// MapObjectModule::Register adds each at its place; they reach the program
// through the parts the module hands them, not the App.

namespace qrl {
struct EditState;
class MapModule;
class MapObjectModule;
class ModuleContext;
struct PaintTools;
}  // namespace qrl

namespace qrl::appcmd {

struct MapObjectCommandParts {
  ModuleContext& context;    // the registry, the canvases, the status line, the settings
  MapObjectModule& objects;  // the objects' edits, the stamps, block painting
  MapModule& maps;           // layer lists and their undo steps, a map canvas fitted
  PaintTools& tools;         // the stroke being drawn
  EditState& edit;           // the tile brush and its random tiles
};

// The twelve map-object and template commands (map.object_layer ...
// map.objects), in their order.
void AddMapObjectCommands(const MapObjectCommandParts& parts);
// The stamp commands, the map brush picked up, a map layer's lock and focus.
void AddStampCommands(const MapObjectCommandParts& parts);
// The block-map commands that build and edit a block map (block.make ... block.share).
void AddBlockCommands(const MapObjectCommandParts& parts);
// block.export, block.format*, block.check, block.export_format, block.import_format and block.open_level,
// right after those.
void AddBlockFileCommands(const MapObjectCommandParts& parts);

}  // namespace qrl::appcmd
