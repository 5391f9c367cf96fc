// The commands that make new canvases for tile maps: a new map from a tile set
// ("map.new") and a tile-set picture for a map shape ("tiles.shape_template").
#include <algorithm>
#include <string>
#include <vector>

#include "app/content_kind.h"
#include "base/utf8.h"
#include "app/maps/map_overview.h"
#include "app/maps/map_shape.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/maps/map_groups.h"
#include "document/tile_set_assets.h"
#include "document/shape_template.h"

namespace qrl {

namespace appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Makes new canvases out of open ones, and swaps the tile set of a map in front. The handlers
// first settle which picture the tiles or colours come from, then take each size or shape from the
// argument, or else from the map or picture in front. They refuse what can't work before they
// create or change a canvas. OverviewPicture also writes to the overview state that the Map
// overview window uses, so its choices last beyond the run.
const std::vector<std::string> kShapeWords = {"square", "isometric", "staggered", "hexagonal", "brick"};

// canvas is what the new map starts from, and tileSet is where its tiles come from. They're the
// same session for a picture, but on a map tileSet becomes the set of the active layer.
Result NewMap(const MapCommandParts& parts, const Args& args) {
  Session* canvas = parts.context.ActiveSession();
  if (args.Given("tiles")) {
    // Another open picture's tiles, its grid the tiles' size when none is given.
    canvas = CanvasNamed(parts, args.Text("tiles"), false);
    if (!canvas) return Result::Fail("There's no open picture called \"" + args.Text("tiles") + "\".");
  }
  if (!canvas) return Result::Fail("There's no picture or map open.");
  Session* tileSet = canvas;
  // Null for a picture. A canvas found by name is a picture too, so live is set just when the map
  // in front is the starting point.
  const TileMap* live = canvas->Kind().Has(ContentPart::Map) && canvas->map ? &canvas->map->liveMap : nullptr;
  if (live) {
    // A map can't be copied from when its tile set is closed, since the new map needs the set's
    // session and document. The test has to come before Head() is called below.
    tileSet = parts.context.LayerTileSet(*canvas, canvas->map->activeLayer);
    if (!tileSet || !tileSet->document) return Result::Fail("This map's tile set isn't open.");
  }
  if (tileSet->Head().IsTrueColour())
    return Result::Fail("Tile sets are palette pictures: Image > Convert to a palette first.");
  TileMap map;
  // The argument wins, then the map's tile size, then the picture's grid, with at least 1 so that
  // a grid of 0 can't give tiles without width. Width and height fall back separately: tile_w=8 on
  // a map of 16 x 16 tiles gives 8 x 16.
  map.tileWidth = args.Given("tile_w") ? args.Int("tile_w") : (live ? live->tileWidth : std::max(1, canvas->gridWidth));
  map.tileHeight =
      args.Given("tile_h") ? args.Int("tile_h") : (live ? live->tileHeight : std::max(1, canvas->gridHeight));
  map.bankSize = 16;
  map.width = args.Int("width");
  map.height = args.Int("height");
  // Starts from the shape of the map in front, or from a plain MapShape, and changes what the
  // arguments name. It needs the tile size, so it comes after the two sizes are settled.
  map.shape = ApplyMapShapeArgs(args, live ? live->shape : MapShape{}, map.tileWidth, map.tileHeight);
  map.artWidth = map.artHeight = 0;
  const Document& tiles = *tileSet->document;
  // The file's name without its folder for a saved picture, or else the session's name.
  const std::string source = tiles.path.empty() ? tileSet->name : PathToUtf8(tiles.path.filename());
  Session* made = parts.maps.NewMapSession(*tileSet, map);
  // The answer is read from the map that was made and not from the one asked for, so it stays true
  // if NewMapSession adjusts something. An example: New map, 32 x 24 tiles of 8 x 8 from
  // "castle.png".
  const TileMap& result = made->map->liveMap;
  return Result::Ok("New map, " + std::to_string(result.width) + " x " + std::to_string(result.height) +
                    " tiles of " + std::to_string(result.tileWidth) + " x " + std::to_string(result.tileHeight) +
                    " from \"" + source + "\".");
}

Result ShapeTemplate(const MapCommandParts& parts, const Args& args) {
  Session* canvas = parts.context.ActiveSession();
  if (!canvas)
    return Result::Fail("Open a picture or map first (the template takes its machine and colours).");
  MapShape shape;
  // The size for a picture in front when no size is given. A map in front replaces both numbers
  // and the shape, and the arguments then replace those.
  int32_t w = 32, h = 16;
  if (canvas->Kind().Has(ContentPart::Map)) {
    shape = canvas->map->liveMap.shape;
    w = canvas->map->liveMap.tileWidth;
    h = canvas->map->liveMap.tileHeight;
  }
  if (args.Given("tile_w")) w = args.Int("tile_w");
  if (args.Given("tile_h")) h = args.Int("tile_h");
  // Settled before the shape, because the side of a brick below depends on the stagger axis.
  if (args.Given("stagger")) shape.staggerAxis = args.Text("stagger") == "columns" ? 1 : 0;
  if (args.Given("shape")) {
    // A brick is stored as a hexagon whose straight side is as long as the whole tile. For 32 x 16
    // tiles that's 16 with shifted rows and 32 with shifted columns. The other words go through
    // ParseMapShapeKind, which sets shape.kind as it's called, so square, isometric and staggered
    // need no branch of their own.
    if (args.Text("shape") == "brick") {
      shape.kind = MapShape::kHexagonal;
      shape.hexSide = shape.staggerAxis ? w : h;
    } else if (ParseMapShapeKind(args.Text("shape"), shape.kind) && shape.kind == MapShape::kHexagonal) {
      shape.hexSide = DefaultHexSide(shape, w, h);
    }
  }
  // Comes last, so a side that was given replaces the one worked out above, for a brick as well.
  if (args.Given("hex_side")) shape.hexSide = args.Int("hex_side");

  // The template takes its machine and colours from this document. For a map that's the open tile
  // set, or the map session's own document when the set isn't found; the run is refused when
  // there's neither.
  const Document* source = canvas->document.get();
  if (canvas->Kind().Has(ContentPart::Map)) {
    if (const Document* tileSet = parts.context.TileSets().Find(canvas->map->tileSet)) source = tileSet;
  }
  if (!source) return Result::Fail("This map's tile set isn't open.");
  std::string error;
  std::unique_ptr<Document> picture = MakeShapeTemplatePicture(*source, shape, w, h, args.Int("count"),
                                                               args.Int("columns"), parts.tools.leftColour, error);
  if (!picture) return Result::Fail(error);
  // The picture is handed over here and mustn't be used afterwards; later changes go through the
  // new session.
  Session* made = parts.context.OpenCanvas(std::move(picture), std::string(MapShapeWord(shape, w, h)) + " tiles");
  // The grid is the tile size, so map.new run on this picture without a tile size cuts it into the
  // same tiles.
  made->gridWidth = w;
  made->gridHeight = h;
  made->gridShown = true;
  return Result::Ok();
}

// The map overview of the map in front, with the dot size and layer given
// (left out: as the Map overview window has them), made a new picture.
Result OverviewPicture(const MapCommandParts& parts, const Args& args) {
  // A view is needed and not just a session, because UpdateMapOverview works from the view.
  View* view = parts.context.ActiveView();
  Session* session = view ? view->session : nullptr;
  if (!session || !session->Kind().Has(ContentPart::Map))
    return Result::Fail("Put a tile map's view in front.");
  MapOverviewState& ov = parts.maps.overview;
  const int32_t dots = args.Given("dots") ? args.Int("dots") : ov.dotChoice;
  const TileMap& live = session->map->liveMap;
  // How many dots share a tile's side: 4 for dot size 0, 2 for 1, and 1 for the rest, which always
  // divides. Tiles of 6 x 6 are refused at a quarter (6 % 4 = 2) but work at a half (6 % 2 = 0).
  const int32_t split = dots == 0 ? 4 : dots == 1 ? 2 : 1;
  if (live.tileWidth % split != 0 || live.tileHeight % split != 0)
    return Result::Fail(std::string("The map's tiles don't split into dots of a ") +
                        (dots == 0 ? "quarter" : "half") + " tile.");
  // -1 means the visible layers together and passes the test below. On a map of two layers,
  // layer=2 is refused.
  const int32_t layer = args.Given("layer") ? args.Int("layer") : ov.layerChoice;
  if (layer >= session->map->LayerCount())
    return Result::Fail("The map has " + std::to_string(session->map->LayerCount()) +
                        (session->map->LayerCount() == 1 ? " layer." : " layers."));
  // Stored once both checks have passed, so a refused run leaves the window's choices alone. The
  // update below reads them from here.
  ov.dotChoice = dots;
  ov.layerChoice = layer;
  // Brings ov.result up to date with these choices; without it, the test for an empty overview
  // would look at an earlier result.
  parts.maps.UpdateMapOverview(*view);
  if (ov.result.Empty()) return Result::Fail("Nothing shows in the overview: every layer is hidden or empty.");
  if (!parts.maps.MakeOverviewPicture(*session)) return Result::Fail("Couldn't make the picture.");
  return Result::Ok();
}

// The map in front, or its active layer alone, painted from another open
// picture's tiles (Tiles > Change this map's tile set...'s Change).
Result ChangeTileSet(const MapCommandParts& parts, const Args& args) {
  // Used without a null check, so the command must keep its ready check for a map in front.
  Session* map = parts.context.ActiveSession();
  const std::string name = args.Text("tiles");
  Session* chosen = nullptr;
  // Passes over the map itself, and the last match wins when names are shared.
  for (const auto& s : parts.context.Sessions())
    if (s.get() != map && s->document && s->DisplayName() == name) chosen = s.get();
  if (!chosen) return Result::Fail("There's no open picture called \"" + name + "\".");
  if (chosen->Head().IsTrueColour())
    return Result::Fail("Tile sets are palette pictures: Image > Convert to a palette first.");
  const bool layerOnly = args.Bool("layer_only");
  // The set in use now, for the active layer or for the whole map, depending on what is to change.
  // It's null when that set is closed, which doesn't match chosen, so the change goes ahead.
  const Session* now = layerOnly ? parts.context.LayerTileSet(*map, map->map->activeLayer)
                                 : FindTileSetSession(parts.context.Sessions(), map->map->tileSet);
  if (now == chosen) return Result::Fail("\"" + name + "\" is its tile set already.");
  parts.maps.ChangeMapTileSet(*map, *chosen, layerOnly, args.Bool("use_palette"));
  // The answer is the status line's text right after the change, so nothing that writes to that
  // line may come in between.
  return Result::Ok(parts.context.StatusText());
}

}  // namespace

void AddMapMakingCommands(const MapCommandParts& parts) {
  Register(parts.context.Registry(), "map.tile_set", "Change the tile set",
           "Paints the map in front, or only its active layer, from the tiles of another open palette picture, "
           "the cells keeping their tile numbers (as Tiles > Change this map's tile set...). One undo step.",
           {MakeParam("tiles", ParamType::Text, "The open picture to paint from, by its name.", "", true,
                      cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("layer_only", ParamType::TrueOrFalse, "Only the active layer (false: the whole map).", "false",
                      false, cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("use_palette", ParamType::TrueOrFalse,
                      "A whole-map change takes the new tile set's colours.", "true", false, cmd::kNoMin,
                      cmd::kNoMax, {})},
           [parts](const Args& a) { return ChangeTileSet(parts, a); },
           [parts] { return parts.context.ReadyCheck(CanvasNeed::MapInFront); }, Flags::Recorded);
  cmd::ScopeSteps(parts.context.Registry(), cmd::UndoScope::TileSetLink, {{"map.tile_set", "Change the tile set"}});
  // Neither parameter has a default, since OverviewPicture has to tell a value left out, which
  // keeps the window's choice, from a real 0 or -1.
  Register(parts.context.Registry(), "map.overview_picture", "Make a picture of the map overview",
           "A new image of the map in front's overview, a pixel a dot, in the map's colours: to save, export or "
           "print (as the Map overview window's Make a picture of it).",
           {WholeParam("dots", "The dot size: 0 a quarter tile, 1 half a tile, 2 a tile, 3 2 x 2 tiles, 4 4 x 4, 5 8 x 8 "
                       "(left out: as the window has it).", "", false, 0, 5),
            WholeParam("layer", "One layer's number from 0, or -1 the visible layers (left out: as the window has "
                       "it).", "", false, -1, 65535)},
           [parts](const Args& a) { return OverviewPicture(parts, a); },
           [parts] { return parts.context.ReadyCheck(CanvasNeed::MapInFront); }, Flags::Recorded);
  // Has no ready check, as a picture will do as well as a map; ShapeTemplate itself refuses when
  // nothing is open. With the defaults, 64 tiles in 8 columns make 8 rows.
  Register(parts.context.Registry(), "tiles.shape_template", "New tile set for a map shape",
           "A new picture of tiles to paint for a map of this shape: each tile's cell shape (diamond, hex, brick, "
           "square) outlined in the left colour, the corners outside it see-through. Left out: the map in front's "
           "shape and tile size.",
           {MakeParam("shape", ParamType::Choice,
                      "square, isometric, staggered, hexagonal or brick (left out: the map in front's shape).", "",
                      false, cmd::kNoMin, cmd::kNoMax, kShapeWords),
            MakeParam("stagger", ParamType::Choice, "Hexagonal and brick: rows shifted or columns.", "", false,
                      cmd::kNoMin, cmd::kNoMax, {"rows", "columns"}),
            MakeParam("tile_w", ParamType::WholeNumber, "Tile width in pixels.", "", false, 2, 256, {}),
            MakeParam("tile_h", ParamType::WholeNumber, "Tile height in pixels.", "", false, 2, 256, {}),
            MakeParam("hex_side", ParamType::WholeNumber,
                      "Hexagonal: the straight edge's length in pixels (left out: half the tile).", "", false, 0, 256,
                      {}),
            MakeParam("count", ParamType::WholeNumber, "How many tiles.", "64", false, 1, 4096, {}),
            MakeParam("columns", ParamType::WholeNumber, "Tiles across.", "8", false, 1, 256, {})},
           [parts](const Args& a) { return ShapeTemplate(parts, a); }, {}, Flags::Recorded);
}

void AddNewMapCommand(const MapCommandParts& parts) {
  // Built as a list first, because the shape parameters shared with map.shape are added at its
  // end. Width and height have defaults, so NewMap reads them without asking whether they were
  // given.
  std::vector<cmd::Param> params = {
      MakeParam("width", ParamType::WholeNumber, "Columns (tiles across).", "32", false, 1, 65535, {}),
      MakeParam("height", ParamType::WholeNumber, "Rows (tiles down).", "24", false, 1, 65535, {}),
      MakeParam("tile_w", ParamType::WholeNumber, "Tile width in pixels (left out: the map's, or the picture's grid).",
                "", false, 1, 256, {}),
      MakeParam("tile_h", ParamType::WholeNumber,
                "Tile height in pixels (left out: the map's, or the picture's grid).", "", false, 1, 256, {}),
      MakeParam("tiles", ParamType::Text,
                "The open picture whose tiles it paints from (as on its tab; left out: the canvas in front's).", "",
                false, cmd::kNoMin, cmd::kNoMax, {})};
  // MapShapeParams returns a fresh list for each call, so its entries can be moved out without
  // harm to map.shape.
  for (cmd::Param& p : MapShapeParams()) params.push_back(std::move(p));
  Register(parts.context.Registry(), "map.new", "New tile map",
           "A new, empty tile map painted from the active picture's tiles - or, on a map, from that map's tile set, "
           "or from another open picture's (tiles; several maps can share one tile set).",
           std::move(params), [parts](const Args& a) { return NewMap(parts, a); }, {}, Flags::Recorded);
}

}  // namespace appcmd

}  // namespace qrl
