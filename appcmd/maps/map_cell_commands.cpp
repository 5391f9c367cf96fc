// The commands that read and write the cells of the active map layer.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/maps/map_cells.h"
#include "app/maps/map_strokes.h"
#include "tileset/stamp.h"
#include "app/edit_state.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/maps/map_groups.h"
#include "document/tile_set_assets.h"
#include "tileset/automap.h"
#include "document/map_cells.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Reads and writes the cells of the active map layer for four commands, two that report and two
// that change. Both writers follow one path: refuse if the layer can't be written, open a journal
// on the live map, fill or stamp through it within the selection, then look at the journal's
// touched rectangle. If that is empty they report that nothing changed and make no undo step;
// otherwise the journal is moved into one. The journal must therefore exist before the first cell
// is written. The ranges declared at registration are relied on by the handlers.
constexpr char kMapNothingChanged[] = "Nothing changed.";

// A rule-tile word of automapping rules maps, any letter case, as its tile
// number.
bool RuleTileNumber(const std::string& word, int32_t& tile) { return ParseAutomapCellKind(word, tile); }

// Why the active layer's cells can't be written (locked, showing another map,
// objects or one picture); empty when they can.
std::string CellsRefusal(const Session& s) {
  return TileLayerRefusal(s, "This is an object layer: it holds objects, not tiles. Make a tile layer active first.");
}

// A null pointer stands for no limit. Passing an empty selection on as it is could be taken as a
// limit that lets no cell through.
const Selection* MapCellsSelected(const Session& s) { return s.selection.Empty() ? nullptr : &s.selection; }

Result MapInfo(const MapCommandParts& parts) {
  const Session& s = *parts.context.ActiveSession();
  // The map's cells: while an image layer is active, the grid of the layer
  // they lie on, not the image's.
  const TileMap& live = s.map->CellGrid();
  // The grid's layer is found by address, so live has to stay a reference; a copy would match no
  // layer. If none matches, the active layer is used.
  int32_t gridLayer = s.map->activeLayer;
  for (int32_t i = 0; i < s.map->LayerCount(); ++i)
    if (s.map->LayerGrid(i) == &live) gridLayer = i;
  const int32_t tw = live.ArtWidth(), th = live.ArtHeight();
  int64_t tiles = 0;
  const Document* tileSet = parts.context.TileSets().LayerTileSet(*s.map, gridLayer);
  // Counts whole tiles only: a picture of 130 x 16 with 8 x 8 tiles gives 16 x 2 = 32. The size
  // check above the division keeps a zero tile size out, and without a tile set the count stays 0.
  if (tileSet && tw >= 1 && th >= 1) tiles = int64_t(tileSet->width / tw) * (tileSet->height / th);
  std::string layers;
  // Builds a list such as "0 Back, 1 Front (active)"; the numbers are layer indexes.
  for (size_t i = 0; i < s.map->layers.size(); ++i) {
    if (i > 0) layers += ", ";
    layers += std::to_string(i) + " " + s.map->layers[i].name;
    if (int32_t(i) == s.map->activeLayer) layers += " (active)";
  }
  const char* shape = live.shape.kind == 1   ? "isometric"
                      : live.shape.kind == 2 ? "staggered"
                      : live.shape.kind == 3 ? "hexagonal"
                                             : "square";
  return Result::Ok(std::to_string(live.width) + " x " + std::to_string(live.height) + " cells of " +
                    std::to_string(tw) + " x " + std::to_string(th) + " pixels, " + shape + "; " +
                    std::to_string(tiles) + " tiles; layers: " + layers + ".");
}

Result MapCellAt(const MapCommandParts& parts, const Args& args) {
  const TileMap& live = parts.context.ActiveSession()->map->liveMap;
  const int32_t x = args.Int("x"), y = args.Int("y");
  // Only the far edges need a check, as the x and y parameters already start at 0.
  if (x >= live.width || y >= live.height) return Result::Fail("That's outside the map.");
  const TileCell c = live.At(x, y);
  auto flag = [](uint8_t on) { return on ? "true" : "false"; };
  // The names are those of map.set's parameters, so a cell read here can be written back with the
  // same words.
  return Result::Ok("tile=" + std::to_string(c.tile) + " flipx=" + flag(c.flipX) + " flipy=" + flag(c.flipY) +
                    " rotate=" + flag(c.turn) + " palette=" + std::to_string(c.bank) +
                    " attr=" + std::to_string(c.attributes));
}

// Places the stamp's brush across the rectangle: each placement at the
// next free column of its row, each row below the tallest placement of the
// one before.
void StampAcross(const MapObjectModule& objects, Session& s, const TileBrush& stamp, int32_t x, int32_t y, int32_t w, int32_t h,
                 CellJournal& journal) {
  TileMap& live = s.map->liveMap;
  // The rectangle limits where placements start, not where they end. With a stamp 2 wide, x = 0
  // and w = 5, they start at columns 0, 2 and 4, and the last one reaches column 5. With w and h
  // left at 1, the whole stamp is placed once.
  const int64_t right = int64_t(x) + w - 1, bottom = int64_t(y) + h - 1;
  for (int64_t row = y; row <= bottom;) {
    // Starts at 1 so that the row advances even if the brushes have no height; otherwise the outer
    // loop would not end.
    int32_t tallest = 1;
    for (int64_t column = x; column <= right;) {
      // A stamp with variations takes one of them for each placement.
      const TileBrush brush = objects.BrushVariationAt(stamp, int32_t(column), int32_t(row));
      // On a staggered grid the brush and its origin may differ from those asked for, so the
      // stamping and the steps below use the placed ones.
      const PlacedBrush placed = StaggeredBrushAt(brush, live.shape, int32_t(column), int32_t(row));
      StampBrush(live, placed.brush, placed.x, placed.y, &journal, MapCellsSelected(s));
      column += std::max(1, placed.brush.width);
      tallest = std::max(tallest, placed.brush.height);
    }
    row += tallest;
  }
}

// The sources have an order: a stamp comes first and leaves tile, rule, random and the mirrors
// unread; after that a rule word takes the place of a tile number. All refusals come before any
// cell is written.
Result MapSet(const MapCommandParts& parts, const Args& args) {
  Session& s = *parts.context.ActiveSession();
  if (const std::string refusal = CellsRefusal(s); !refusal.empty()) return Result::Fail(refusal);
  const int32_t x = args.Int("x"), y = args.Int("y"), w = args.Int("w"), h = args.Int("h");
  TileMap& live = s.map->liveMap;
  CellJournal journal = CellJournal::For(live);
  if (args.Given("stamp")) {
    const std::string& name = args.Text("stamp");
    const Stamp* found = parts.objects.FindStamp(name);
    if (!found) return Result::Fail("There's no stamp called \"" + name + "\".");
    StampAcross(parts.objects, s, BrushFromStamp(*found), x, y, w, h, journal);
    // Moves on even when the stamp changed nothing. It is the same counter that seeds random
    // fills, so a stamp also changes the seed of the next one.
    ++parts.edit.randomTileCounter;
    if (journal.touchedRect.Empty()) return Result::Ok(kMapNothingChanged);
    parts.maps.PushMapUndo(s, std::move(journal), "Stamp");
    return Result::Ok();
  }
  int32_t ruleTile = 0;
  const bool rule = args.Given("rule");
  if (rule && !RuleTileNumber(args.Text("rule"), ruleTile))
    return Result::Fail("Rule tiles are empty, ignore, nonempty, other and negate.");
  const bool random = args.Bool("random");
  // An optional tile has no default number, so leaving everything out is refused here and doesn't
  // quietly empty the cell.
  if (!args.Given("tile") && !random && !rule) return Result::Fail("Give tile, random = true, rule or stamp.");
  if (random && !parts.edit.randomTiles.HasWeight())
    return Result::Fail("There are no random tiles: set them with tiles.random.");

  TileCell cell;
  // A rule tile wins over tile; a tile left out or below 0 becomes -1, the empty cell. With random
  // alone this is also -1, which is why the base cell's tile is set again below.
  cell.tile = rule ? ruleTile : !args.Given("tile") || args.Int("tile") < 0 ? -1 : args.Int("tile");
  cell.flipX = args.Bool("flipx") ? 1 : 0;
  cell.flipY = args.Bool("flipy") ? 1 : 0;
  cell.turn = args.Bool("rotate") ? 1 : 0;
  cell.bank = uint8_t(args.Int("palette"));
  cell.priority = 0;
  cell.attributes = args.Given("attr") ? uint8_t(args.Int("attr")) : 0;
  TileBrush brush;
  brush.cells[0] = cell;
  // Without attr the 0 set above must not be written, so the brush is told to leave the cells'
  // attributes alone.
  brush.keepAttributes = !args.Given("attr");
  if (random) {
    // The brush gets its own copy, so the seed and base cell set here don't alter the random tiles
    // kept in the edit state.
    auto tiles = std::make_shared<RandomTiles>(parts.edit.randomTiles);
    // The counter is used, then raised: if it stands at 5 this fill has seed 5 and the next 6, so
    // repeating the command can give other tiles.
    tiles->seed = parts.edit.randomTileCounter++;
    tiles->baseCell = cell;
    // The base cell passes on the mirrors, turn, bank and attributes. Its tile goes to 0 because
    // cell.tile may be -1 here, which means empty.
    tiles->baseCell.tile = 0;
    brush.randomTiles = std::move(tiles);
  }
  // The far corner is summed in 64 bits and capped before narrowing, so a large size can't wrap
  // round to a negative corner.
  FillRectWithBrush(live, x, y, int32_t(std::min<int64_t>(int64_t(x) + w - 1, INT32_MAX)),
                    int32_t(std::min<int64_t>(int64_t(y) + h - 1, INT32_MAX)), brush, true, &journal,
                    MapCellsSelected(s));
  if (journal.touchedRect.Empty()) return Result::Ok(kMapNothingChanged);
  parts.maps.PushMapUndo(s, std::move(journal), "Set map cells");
  return Result::Ok();
}

// Follows the same path as MapSet with a brush limited to attributes.
Result MapAttr(const MapCommandParts& parts, const Args& args) {
  Session& s = *parts.context.ActiveSession();
  if (const std::string refusal = CellsRefusal(s); !refusal.empty()) return Result::Fail(refusal);
  const int32_t x = args.Int("x"), y = args.Int("y"), w = args.Int("w"), h = args.Int("h");
  TileBrush brush;
  brush.cells[0] = TileCell{0};
  brush.cells[0].attributes = uint8_t(args.Int("value"));
  // Makes the tile 0 in the brush irrelevant: the cells keep the tiles they have.
  brush.attributesOnly = true;
  CellJournal journal = CellJournal::For(s.map->liveMap);
  // Plain 32-bit sums are enough: the parameters allow at most 65535 + 65535 - 1 = 131069.
  FillRectWithBrush(s.map->liveMap, x, y, x + w - 1, y + h - 1, brush, true, &journal, MapCellsSelected(s));
  if (journal.touchedRect.Empty()) return Result::Ok(kMapNothingChanged);
  parts.maps.PushMapUndo(s, std::move(journal), "Set attributes");
  return Result::Ok();
}

}  // namespace

void AddMapCellCommands(const MapCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  // The handlers dereference the active session and its map without a check, so this has to be the
  // ready test for each of them.
  const auto ready = [parts] { return parts.context.ReadyCheck(CanvasNeed::Map); };
  const auto text = [](const char* name, const char* help) {
    return MakeParam(name, ParamType::Text, help, "", false, cmd::kNoMin, cmd::kNoMax, {});
  };
  // These ranges are part of the handlers' contract. Columns and rows start at 0, which MapCellAt
  // relies on, and sizes start at 1, so a rectangle has at least one cell.
  const cmd::Param column = WholeParam("x", "Column.", "", true, 0, 65535);
  const cmd::Param row = WholeParam("y", "Row.", "", true, 0, 65535);
  const cmd::Param wide = WholeParam("w", "Columns wide.", "1", false, 1, 65535);
  const cmd::Param high = WholeParam("h", "Rows high.", "1", false, 1, 65535);

  Register(r, "map.info", "About the map",
           "The map's size in cells, its tile size, how many tiles its tile set has, and its layers.", {},
           [parts](const Args&) { return MapInfo(parts); }, ready, Flags::ChangesNothing);
  Register(r, "map.cell", "What's in a cell",
           "A cell of the active map layer: its tile (-1 empty), mirrors, turn, palette bank and attributes.",
           {column, row}, [parts](const Args& a) { return MapCellAt(parts, a); }, ready, Flags::ChangesNothing);
  // Tile, attr, rule and stamp have no default because MapSet asks whether they were given: attr
  // left out keeps the cells' attributes, while attr=0 clears them.
  Register(r, "map.set", "Set map cells",
           "Puts a tile in a cell, or in every cell of a rectangle, of the active map layer (one undo step; with "
           "cells selected, only those change).",
           {column, row, wide, high, WholeParam("tile", "The tile number (-1: empty).", "", false, -1, 1048574),
            FlagParam("flipx", "Mirrored across."), FlagParam("flipy", "Upside down."),
            FlagParam("rotate", "Turned 90 degrees clockwise."), WholeParam("palette", "Palette bank.", "0", false, 0, 255),
            WholeParam("attr", "Attributes (left out: the cells keep theirs).", "", false, 0, 255),
            FlagParam("random", "Instead of tile: each cell one of the random tiles (tiles.random), by weight."),
            text("rule",
                 "Instead of tile: an automapping rule tile (empty, ignore, nonempty, other, negate), for rules "
                 "maps."),
            text("stamp",
                 "Instead of tile: a saved stamp (tiles.stamp_save), its top-left at x, y (w and h: placed across "
                 "that many cells, each placement one of its variations).")},
           [parts](const Args& a) { return MapSet(parts, a); }, ready, Flags::Recorded);
  // The value is required here, unlike attr in map.set, since there is nothing else for this
  // command to change.
  Register(r, "map.attr", "Set cell attributes",
           "Sets the attributes (the game's own bits) of a cell, or a rectangle of cells, leaving their tiles.",
           {column, row, wide, high, WholeParam("value", "The attributes, 0-255.", "", true, 0, 255)},
           [parts](const Args& a) { return MapAttr(parts, a); }, ready, Flags::Recorded);
}

}  // namespace qrl::appcmd
