#pragma once
// The map module's command groups: the cells of a map layer, a layer's
// settings, a map's shape, new maps and shape templates, and writing a map in
// other editors' formats. The App's command table
// (appcmd/app_commands.cpp) adds each at its place; they reach the
// program through the parts it hands them (the map module's), not the App.
#include <string>
#include <vector>

#include "commands/registry.h"

namespace qrl {
struct EditState;
class MapModule;
class MapObjectModule;
class ModuleContext;
struct PaintTools;
struct Session;
}  // namespace qrl

namespace qrl::appcmd {

// What the map and map-object command groups reach: they are handed these
// parts by their modules, not the App.
struct MapCommandParts {
  ModuleContext& context;    // the registry, the canvases, the tile sets, the status line, the settings, the ready checks
  MapModule& maps;           // map edits and their undo steps, layers, shapes, new maps, saving, a map canvas fitted
  MapObjectModule& objects;  // the objects' edits, the stamps and their variations, block painting
  PaintTools& tools;         // the drawing colours, the stroke being drawn
  EditState& edit;           // the tile brush and its random tiles
};

// map.info, map.cell, map.set and map.attr.
void AddMapCellCommands(const MapCommandParts& parts);
// map.save_tiled.
void AddMapFileCommands(const MapCommandParts& parts);
// map.tile_art, map.layer, map.layer_add, map.layer_add_tiles,
// map.superimpose, map.layer_delete, map.layer_move and map.layer_property.
void AddMapLayerCommands(const MapCommandParts& parts);
// The open canvas called `name` (as on its tab; the last of them): a map when
// `map`, else a picture; null when none is.
Session* CanvasNamed(const MapCommandParts& parts, const std::string& name, bool map);
// map.column_wave, .column_slope, .column_flat, .column_fit and
// .column_export, after the map layer commands.
void AddColumnScrollCommands(const MapCommandParts& parts);
// map.save_godot, after the map layer commands.
void AddMapGodotCommands(const MapCommandParts& parts);
// "tiles.shape_template", after the map layer commands; "map.new", last of all.
void AddMapMakingCommands(const MapCommandParts& parts);
void AddNewMapCommand(const MapCommandParts& parts);
// "map.shape", registered last of all; its parameters, which "map.new" shares.
void AddMapShapeCommand(const MapCommandParts& parts);
std::vector<cmd::Param> MapShapeParams();

}  // namespace qrl::appcmd
