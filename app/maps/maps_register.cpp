// What the map module adds to the program: its command groups at their
// places (appcmd/maps/map_groups.h), the Tiles menu with the File
// menu's Tiled map items, the column scroll's clock, and File > Open's
// openers of other editors' maps.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/content_kind.h"
#include "app/map_objects/block_painting.h"
#include "app/maps/maps_module.h"
#include "app/menu_entries.h"
#include "app/module.h"
#include "formats/file_kinds.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "base/utf8.h"
#include "commands/command_line.h"

namespace qrl {

namespace {

using namespace menu;

// Save as a Tiled map (File and Tiles): the map and its tile-set pictures
// beside it, for other map editors.
MenuEntry TiledMapItem(const cmd::Registry& registry, const MenuState& s, bool json) {
  // The one flag picks the label and the command together, so the .tmj wording cannot end up
  // running the .tmx save. The item stays listed but off without a map in front, and also while
  // s.drawing is set.
  return CommandItemWithBox(registry, json ? "Save as a Tiled map (.tmj, JSON)..." : "Save as a Tiled map (.tmx)...",
                            s.map && !s.drawing, json ? "file.save_as as=tmj" : "file.save_as as=tmx",
                            "Could not save the Tiled map");
}

// Tiles > Grid size: the usual sizes and two fields for any other.
MenuEntry GridSizeMenu(const cmd::Registry& registry, const Session* s) {
  // Width, then height. The 24 x 21 pair is matched again by its numbers when the label is made,
  // so a change to it here has to be made there too.
  static const int32_t kPresets[][2] = {{8, 8}, {16, 16}, {24, 21}, {32, 32}, {8, 16}, {16, 32}};
  std::vector<MenuEntry> items;
  for (const auto& p : kPresets) {
    const std::string label = std::to_string(p[0]) + " x " + std::to_string(p[1]) +
                              (p[0] == 24 && p[1] == 21 ? " (C64 sprite)" : "");
    // The tick needs both sides to match: a grid of 8 x 16 ticks that entry and not 8 x 8, and a
    // size outside the list, such as 10 x 10, ticks none. With no canvas s is null and the test
    // stops there.
    items.push_back(Ticked(CommandItem(registry, label, "", true,
                                       cmd::FormatLine("tiles.grid", {{"width", std::to_string(p[0])},
                                                                      {"height", std::to_string(p[1])}})),
                           s && s->gridWidth == p[0] && s->gridHeight == p[1]));
  }
  items.push_back(Separator());
  items.push_back(Text("Custom"));
  MenuEntry custom;
  // One entry holding both number fields. The field names have to be the argument names of
  // tiles.grid, the same two the presets above write into their command lines.
  custom.kind = MenuEntry::Kind::Fields;
  custom.id = "customgrid";
  custom.command = "tiles.grid";
  // Starts from the canvas's present grid, so a size that no preset ticks can still be read here.
  // The 16 x 16 only fills the fields when there is no canvas.
  custom.fields = {{"width", s ? s->gridWidth : 16}, {"height", s ? s->gridHeight : 16}};
  custom.fieldMin = 1;
  custom.fieldMax = 1024;
  items.push_back(std::move(custom));
  // The entries are built even with no canvas, and the submenu as a whole is then switched off.
  // That is why each use of s above has to allow for null.
  return Submenu("Grid size", std::move(items), s != nullptr);
}

// Tiles > Maps using this tile set: each map painted from the picture in
// front, brought to the front when chosen.
MenuEntry MapsUsingMenu(const ModuleContext& context, const Session& tiles) {
  std::vector<MenuEntry> items;
  for (const auto& other : context.Sessions()) {
    // This test has to come before the next one: a picture's session has a null map, which the
    // next line would dereference.
    if (!other->Kind().Has(ContentPart::Map)) continue;
    if (!other->map->DrawsFrom(tiles.tileSetHandle)) continue;
    // The command names the map by its session id, as the display name can be just a file name,
    // which two maps from different folders may share.
    MenuEntry item = CommandItem(context.Registry(), other->DisplayName(), "", true,
                                 cmd::FormatLine("window.show_canvas", {{"session", std::to_string(other->id)}}));
    // The id replaces the label as the entry's identity, so two maps showing the same name stay
    // separate entries.
    item.id = std::to_string(other->id);
    items.push_back(std::move(item));
  }
  // This may come back with no children when no open map draws from the picture; TilesMenu then
  // leaves the submenu out.
  return Submenu("Maps using this tile set", std::move(items));
}

// The Tiles menu: the grid, the map's and the tile set's own entries, and
// saving and exporting the map.
void TilesMenu(const ModuleContext& context, const MapModule& maps, const MenuState& s, std::vector<MenuEntry>& e) {
  // Besides the context this needs the map module itself, for two pieces of state kept there: the
  // Tame map that can be read again and whether the overview window is open.
  const cmd::Registry& registry = context.Registry();
  // Without a view there is no canvas, whatever s.session holds, so the entries below test canvas
  // and not the session.
  Session* canvas = s.view ? s.session : nullptr;
  // False both for a true-colour canvas and for no canvas at all, so it can be used below without
  // another null test.
  const bool paletteCanvas = canvas && !canvas->Head().IsTrueColour();
  // The command carries the state to reach and is no toggle: with the grid showing it sends
  // shown=false, otherwise shown=true. Running the same line twice therefore leaves the grid as
  // the first run put it.
  e.push_back(Ticked(CommandItem(registry, "Show sprite and tile grid", "Shift+G", canvas != nullptr,
                                 cmd::FormatLine("tiles.grid", {{"shown", canvas && canvas->gridShown ? "false" : "true"}})),
                     canvas && canvas->gridShown));
  e.push_back(GridSizeMenu(registry, canvas));
  e.push_back(Separator());
  // An empty path means there is no Tame map to read again. The separator belongs to this block,
  // so that two separators don't meet when the entry is absent.
  if (!maps.tameReopen.path.empty()) {
    // How the map was read last time. The label and the argument both offer the opposite: after a
    // reading as 4096 tiles the entry says 2048 and sends tiles=2048.
    const bool was4096 = maps.tameReopen.tiles4096;
    e.push_back(WithTooltip(
        CommandItem(registry,
                    was4096 ? "Open the Tame map again as 2048 tiles" : "Open the Tame map again as 4096 tiles", "",
                    true, cmd::FormatLine("map.open_tame_again", {{"tiles", was4096 ? "2048" : "4096"}})),
        "Tame saved maps two ways (2,048 tiles - Tame calls them blocks - with palettes A and B, or 4,096), and the "
        "files don't say which.\nQuorel guesses from the cells; if the map looks scrambled, this reads it the other "
        "way."));
    e.push_back(Separator());
  }
  e.push_back(
      WithTooltip(CommandItemWithBox(registry, "Map to picture", s.map, "map.to_picture", "Couldn't make the picture"),
                  "A new image of the map as it looks (every visible layer, at its scroll), to paint or export "
                  "as a picture."));
  e.push_back(WithTooltip(
      ShowWindowItem(registry, "Map overview (condensed)", "map_overview", maps.overview.windowOpen, s.map),
      "The whole map at a glance, each dot (a tile, part of one or several) in its commonest colour (Window > Map "
      "overview)."));
  // Both tests are needed: a map's head carries its tile set's palettes, so paletteCanvas alone
  // would not tell a picture from a map.
  e.push_back(CommandItem(registry, "Make tile set from this image...", "", s.picture && paletteCanvas,
                          "window.show what=make_tile_set"));
  // Entries registered for this place land exactly here, because they are appended to the same
  // list; moving the call moves them in the menu.
  context.AppendMenuPlace("tiles.cubes", e);
  // On even with nothing open, as the picture comes from disk and not from a canvas.
  e.push_back(WithTooltip(
      CommandItem(registry, "Make tile set from a picture file...", "", true, "tiles.from_file"),
      "Cut a picture straight from disk into a tile set and a map, without opening it as an image:\nfor very large "
      "pictures (up to 16,384 x 16,384), such as a whole level or world map."));
  // Both branches send window.show what=new_map; they differ in wording and in when the entry is
  // on. Here s.map is already known, so the entries need no further test.
  if (s.map) {
    e.push_back(WithTooltip(
        CommandItem(registry, "New map with the same tile set...", "", true, "window.show what=new_map"),
        "Another map painted from this map's tile set, at the same tile size: several maps can share one tile set,\n"
        "and a change to a tile shows in all of them."));
    e.push_back(WithTooltip(
        CommandItem(registry, "Change this map's tile set...", "", true, "window.show what=change_tile_set"),
        "Paint this map (or just its active layer) from another open picture's tiles - another "
        "tile set at the same tile size."));
    // This place is filled only with a map in front, unlike tiles.cubes above.
    context.AppendMenuPlace("tiles.play_level", e);
  } else {
    // Listed but off for a true-colour picture or with nothing open, so that the tooltip can still
    // say what is needed.
    e.push_back(WithTooltip(
        CommandItem(registry, "New tile map from this tile set...", "", s.picture && paletteCanvas,
                    "window.show what=new_map"),
        "A new, empty map painted with tiles from this image (tile size = the sprite and tile grid).\nAny number of "
        "maps can share one tile set. Tile sets are palette pictures (tiles are colour numbers):\nImage > Convert to a "
        "palette first on true colour."));
    // Guards the dereference of s.session below, as MapsUsingMenu takes its tile set by reference.
    if (s.picture) {
      // Built first and looked at afterwards: a picture that no open map uses gets no empty
      // submenu.
      MenuEntry users = MapsUsingMenu(context, *s.session);
      if (!users.children.empty()) e.push_back(std::move(users));
    }
  }
  // One test serves both exports, so the 16-bit and the 32-bit entry are on and off together.
  const bool cells = canvas && canvas->TileCells();
  e.push_back(WithTooltip(
      CommandItem(registry, "Export tile map (16-bit)...", "", cells, "map.export_words bits=16"),
      "Tile number and the two flips per cell. Rotation and palette banks don't fit:\nif the map uses them, you'll be "
      "told before anything is lost."));
  e.push_back(WithTooltip(CommandItem(registry, "Export tile map (32-bit, with rotation and banks)...", "", cells,
                                      "map.export_words bits=32"),
                          "Everything a cell holds: tile number, flips, rotation and palette bank."));
  e.push_back(Separator());
  // Unlike the exports above, these entries are left out altogether without a map. The ones
  // passing true rely on this test; the two Tiled items still go off while s.drawing is set.
  if (s.map) {
    e.push_back(WithTooltip(
        TiledMapItem(registry, s, false),
        "A map for the Tiled editor and the engines that read its maps: every layer (name, visibility, opacity,\n"
        "scroll as an offset, parallax), the flips and turns, and each tile set as a PNG beside it.\nFile > Open "
        "opens Tiled maps too."));
    e.push_back(WithTooltip(TiledMapItem(registry, s, true),
                            "The same, as Tiled's JSON map (for engines and web games that read JSON)."));
    e.push_back(WithTooltip(
        CommandItem(registry, "Save as a Godot scene (.tscn)...", "", true, "map.save_godot"),
        "A Godot 4 scene (4.3 or later): a TileMapLayer for each layer, its tile set as a PNG beside it, in the map's "
        "shape\n(square, isometric, staggered, hexagonal, brick), with the flips and turns. Save it into your Godot "
        "project."));
    e.push_back(WithTooltip(
        CommandItem(registry, "New tile set for this map's shape", "", true, "tiles.shape_template"),
        "A new picture of tiles to paint, each with this map's cell shape (diamond, hex, brick) outlined in the left "
        "colour\nand the corners outside it see-through, at the map's tile size."));
  }
  // Asks about the same session as canvas above, with null for no view. Each of the three items
  // has its own flag, and they sit outside the s.map block, so they stay listed but off where they
  // don't apply.
  const BlockMapMenuReady blocks = BlockMapMenuItemsReady(s.view ? s.session : nullptr);
  e.push_back(WithTooltip(CommandItem(registry, "Export block map (JSON)...", "", blocks.exportJson, "block.export"),
                          "The active layer's blocks, chunks, layout and spot changes, for game code (Window > Block "
                          "map makes a layer one)."));
  e.push_back(WithTooltip(
      CommandItem(registry, "Export block map for the machine...", "", blocks.exportFiles, "block.export_format"),
      "The active layer's blocks, chunks and layout as its machine format's files (Sonic 1, 2 and 3 & Knuckles, "
      "NES\nmetatiles, SNES Map16...: Window > Block map chooses the format), compressed as the game keeps them."));
  e.push_back(WithTooltip(
      CommandItem(registry, "Import block map from the machine...", "", blocks.importFiles, "block.import_format"),
      "Reads a level's blocks, chunks and layout files in the active layer's machine format into the layer (the "
      "map's\ntile set should hold the level's tiles, in order)."));
}

}  // namespace

void MapModule::AddFileKinds() { context_.AddFileKinds(MapFileKinds()); }

// The callbacks registered here keep this module, and the undo scopes also the context, by
// reference or pointer. Both therefore have to live as long as the registrations can be called.
void MapModule::Register(ModuleContext& context) {
  // The map-layers step of the map in front, or of the map named.
  context.AddUndoScope(cmd::UndoScope::MapLayers, [this, &context](Session* target) {
    return KeepMapLayers(target ? target : context.ActiveSession());
  });
  context.AddUndoScope(cmd::UndoScope::MapLayerProperties, [this, &context](Session* target) {
    return KeepLayerProperties(target ? target : context.ActiveSession());
  });
  // The scope behind map.tile_set: a change of tile set undoes and redoes as one step through it.
  // As with the two scopes above, the map in front is looked up when the step is made, not at
  // registration.
  context.AddUndoScope(cmd::UndoScope::TileSetLink, [this, &context](Session* target) {
    return KeepTileSetLink(target ? target : context.ActiveSession());
  });
  // Its command groups (appcmd/maps/map_groups.h) are added by the
  // App's command table with the parts they reach.
  context.AddMenuEntries("file.tiled_map", [this](std::vector<MenuEntry>& entries) {
    // Read afresh each time the entries are asked for, so they follow the canvas in front and the
    // stroke under way.
    const MenuState s = ReadMenuState(context_, tools_.strokeActive);
    // Here both items are added with or without a map, and TiledMapItem switches them off; the
    // Tiles menu leaves them out instead.
    entries.push_back(TiledMapItem(context_.Registry(), s, false));
    entries.push_back(TiledMapItem(context_.Registry(), s, true));
  });
  context.AddMenuEntries("Tiles", [this](std::vector<MenuEntry>& entries) {
    TilesMenu(context_, *this, ReadMenuState(context_, tools_.strokeActive), entries);
  });
  context.AddFramePart(FrameSlot::Clocks, [this](double seconds) { AdvanceColumnScroll(seconds); });
  // Another editor's map opens as its tile sets and the map made of them.
  // The maps of Ame and Tame are several files named after each other: one
  // of them, with the others it needs beside it, opens the whole map.
  context.AddFileOpener(FileContent::TileMap,
                        [this](ModuleContext&, const FileFormat& format, const std::filesystem::path& path) {
                          return OpenMapFile(format, path);
                        });
  context.AddFileOpener(FileContent::MapFileSet,
                        [this](ModuleContext&, const FileFormat&, const std::filesystem::path& path) {
                          // The format is not passed on here, unlike for a single map file above,
                          // and the path goes over as UTF-8 text.
                          return OpenAmigaMap(PathToUtf8(path), 0);
                        });
}

}  // namespace qrl
