// The "terrain." commands: list, make and remove a tile set's terrain sets,
// add or take out a set's terrains, give tiles their terrains, and paint a
// terrain into map cells.
#include <algorithm>
#include <string>
#include <vector>

#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "commands/command_parts.h"
#include "document/terrain_fill.h"
#include "app/tilesets/terrain_state.h"
#include "app/tilesets/tilesets_module.h"

namespace qrl {

namespace {

// Carries out the "terrain." commands on the tile set that belongs to the session in front.
// RegisterTerrainCommands ties names and parameters to the handlers in appcmd, with
// TerrainReadyCheck as their shared readiness test. A handler for an existing set first calls
// PickTerrainSet, which turns the "set" argument into an index or an error. Edits to a set's
// terrains or tiles are made on a copy of the WangSet that then replaces the original, so a
// refused argument leaves the document as it was. Painting instead writes into the live map and
// records the cells in a journal for undo.
constexpr const char* kTerrainNoCanvas = "there's no picture or map open.";

// The first set named `text`, else the one its whole decimal number gives;
// -1 when neither.
int32_t TerrainSetNamed(const std::vector<WangSet>& sets, const std::string& text) {
  for (size_t i = 0; i < sets.size(); ++i)
    if (sets[i].name == text) return int32_t(i);
  // Nine digits at most keep the sum below within int32_t: 999999999 fits, while ten digits might
  // not.
  if (text.empty() || text.size() > 9) return -1;
  int32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  // A number is good only below the count: with two sets, "1" is the second one and "2" gives -1.
  return value < int32_t(sets.size()) ? value : -1;
}

std::string NoTerrainMessage(const std::string& text) { return "There's no terrain \"" + text + "\" in the set."; }

}  // namespace

// Returns the reason the commands can't run, or an empty string when they can. The session is
// tested first because the later checks read through it, and the tile set check concerns maps
// alone.
std::string TileSetModule::TerrainReadyCheck() const {
  const Session* session = context_.ActiveSession();
  if (!session) return kTerrainNoCanvas;
  if (std::string why = tools_.DrawingRefusal(); !why.empty()) return why;
  if (session->Kind().Has(ContentPart::Map) &&
      !session->tileSetAssets->LayerTileSet(*session->map, session->map->activeLayer))
    return "this layer's tile set isn't open.";
  return {};
}

// On success `index` is valid in the wangSets of the tile set in front, and that session and its
// document exist. The handlers rely on this when they dereference TerrainTileSetInFront straight
// after a successful call.
bool TileSetModule::PickTerrainSet(const cmd::Args& args, int32_t& index, std::string& error) {
  const Session* session = context_.ActiveSession();
  Session* tileSet = session ? TerrainTileSet(*session) : nullptr;
  if (!tileSet || !tileSet->document || tileSet->document->wangSets.empty()) {
    error = "The tile set has no terrain sets (terrain.new makes one).";
    return false;
  }
  const std::vector<WangSet>& sets = tileSet->document->wangSets;
  if (!args.Given("set")) {
    // The stored choice may lie past the end once sets have gone, so it is pulled back into range
    // and saved: a choice of 3 with two sets left becomes 1. The empty list was refused above, so
    // the upper bound is at least 0.
    terrain.chosenTerrainSet = std::clamp(terrain.chosenTerrainSet, 0, int32_t(sets.size()) - 1);
    index = terrain.chosenTerrainSet;
    return true;
  }
  const std::string& text = args.Text("set");
  // Naming a set applies to this command alone; chosenTerrainSet stays as it was.
  index = TerrainSetNamed(sets, text);
  if (index < 0) {
    error = "There's no terrain set called \"" + text + "\".";
    return false;
  }
  return true;
}

namespace appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;
using cmd::FlagParam;
using cmd::Flags;
using cmd::Register;
using cmd::WholeParam;

// The tile set in front: a picture itself, a map's active layer's tile set.
Session* TerrainTileSetInFront(TileSetModule& tiles, const ModuleContext& context) {
  Session* session = context.ActiveSession();
  return session ? tiles.TerrainTileSet(*session) : nullptr;
}

Result ListTerrainSets(TileSetModule& tiles, const ModuleContext& context) {
  Session* tileSet = TerrainTileSetInFront(tiles, context);
  // Having no sets is an ordinary answer here, whereas PickTerrainSet treats it as an error.
  if (!tileSet || !tileSet->document || tileSet->document->wangSets.empty()) return Result::Ok("No terrain sets.");
  std::string out;
  const std::vector<WangSet>& sets = tileSet->document->wangSets;
  for (size_t i = 0; i < sets.size(); ++i) {
    const WangSet& set = sets[i];
    if (i) out += '\n';
    // Sets are numbered from 0, as the "set" argument takes them, but terrains from 1, because 0
    // means no terrain. A line reads "0 Terrains (corner): 1 Grass, 2 Sand; 16 tiles".
    out += std::to_string(i) + " " + set.name + " (" + WangSetKindName(set.kind) + "):";
    for (size_t t = 0; t < set.colours.size(); ++t)
      out += (t ? ", " : " ") + std::to_string(t + 1) + " " + set.colours[t].name;
    out += "; " + std::to_string(set.wangIds.size()) + " tiles";
  }
  return Result::Ok(out);
}

// Builds the whole set locally and hands it over once every name has been read, so a refused list
// adds nothing. The answer is the new set's index as text.
Result NewTerrainSet(TileSetModule& tiles, const ModuleContext& context, const Args& args) {
  Session* tileSet = TerrainTileSetInFront(tiles, context);
  if (!tileSet || !tileSet->document) return Result::Fail("There's no tile set in front.");
  WangSet set;
  set.name = args.Text("name");
  const std::string& kind = args.Text("kind");
  set.kind = kind == "edge" ? WangSetKind::Edge : kind == "mixed" ? WangSetKind::Mixed : WangSetKind::Corner;
  const std::string& names = args.Text("terrains");
  size_t start = 0;
  // Uses <= so that the piece after the last comma is read as well. That piece sets `end` to the
  // size, and `start` then becomes size + 1 and ends the loop.
  while (start <= names.size()) {
    size_t end = names.find(',', start);
    if (end == std::string::npos) end = names.size();
    std::string piece = names.substr(start, end - start);
    const size_t first = piece.find_first_not_of(" \t");
    const size_t last = piece.find_last_not_of(" \t");
    // A blank piece has no first character to cut from, so it becomes empty and is skipped:
    // "Grass,, Water" makes two terrains, not three.
    piece = first == std::string::npos ? std::string() : piece.substr(first, last - first + 1);
    if (!piece.empty()) {
      // Tested before adding, so a set can hold exactly kMaxColours terrains. Terrain numbers are
      // kept in a uint8_t with 0 taken for none, which leaves 1 to 255.
      if (set.colours.size() >= size_t(WangSet::kMaxColours))
        return Result::Fail("A terrain set has at most 255 terrains.");
      set.colours.push_back({piece, NewTerrainColour(set.colours.size()), 1.0f});
    }
    start = end + 1;
  }
  if (set.colours.empty()) return Result::Fail("Give it at least one terrain.");
  const int32_t index = tiles.AddTerrainSet(*tileSet, set);
  return Result::Ok(std::to_string(index));
}

Result RemoveTerrainSet(TileSetModule& tiles, const ModuleContext& context, const Args& args) {
  int32_t index = 0;
  std::string error;
  if (!tiles.PickTerrainSet(args, index, error)) return Result::Fail(error);
  // The tile set is looked up again here; PickTerrainSet has just succeeded, so the pointer isn't
  // null.
  tiles.RemoveTerrainSet(*TerrainTileSetInFront(tiles, context), index);
  return Result::Ok();
}

// Puts `copy` in place `index` of the tile set's sets as one step "Terrain set".
void ReplaceTerrainSet(TileSetModule& tiles, const ModuleContext& context, int32_t index, const WangSet& copy) {
  tiles.ReplaceTerrainSet(*TerrainTileSetInFront(tiles, context), index, copy);
}

Result LayOutTerrainTiles(TileSetModule& tiles, const ModuleContext& context, const Args& args) {
  int32_t index = 0;
  std::string error;
  if (!tiles.PickTerrainSet(args, index, error)) return Result::Fail(error);
  // A copy, not a reference: the layout is worked out on it and the document changes once, in
  // ReplaceTerrainSet.
  WangSet copy = TerrainTileSetInFront(tiles, context)->document->wangSets[size_t(index)];
  uint8_t a = 0, b = 0;
  // FindTerrain can succeed with 0, meaning none. Terrain a has to be a real one, so 0 is refused
  // along with unknown names.
  if (!FindTerrain(copy, args.Text("a"), a) || a == 0) return Result::Fail(NoTerrainMessage(args.Text("a")));
  // Here 0 is welcome: b as none leaves the places that a doesn't take empty.
  if (!FindTerrain(copy, args.Text("b"), b)) return Result::Fail(NoTerrainMessage(args.Text("b")));
  const std::string& layout = args.Text("layout");
  // Anything but the two names tested falls to 0, the corner16 layout, which is also the
  // parameter's default.
  const int kind = layout == "edge16" ? 1 : layout == "blob47" ? 2 : 0;
  const uint32_t first = uint32_t(std::max(args.Int("first"), 0));
  // May change the set's kind as well as its tiles: blob47 on a corner set leaves it Mixed.
  TerrainLayoutTiles(copy, kind, first, a, b);
  ReplaceTerrainSet(tiles, context, index, copy);
  // The Terrains window's "Set up" says which tiles on the status line.
  context.SetStatus(TerrainLayoutSaid(kind, first));
  return Result::Ok();
}

// The Terrains window's "+ Add terrain": a terrain after the set's others,
// in the next of the terrains' colours.
Result AddTerrain(TileSetModule& tiles, const ModuleContext& context, const Args& args) {
  int32_t index = 0;
  std::string error;
  if (!tiles.PickTerrainSet(args, index, error)) return Result::Fail(error);
  WangSet copy = TerrainTileSetInFront(tiles, context)->document->wangSets[size_t(index)];
  if (copy.colours.size() >= size_t(WangSet::kMaxColours)) return Result::Fail("A terrain set has at most 255 terrains.");
  // The default name carries the number the terrain is about to get: in a set of two it is
  // "Terrain 3".
  const std::string name =
      args.Given("name") ? args.Text("name") : "Terrain " + std::to_string(copy.colours.size() + 1);
  // The colour is picked by the count before adding, so the third terrain gets colour index 2.
  copy.colours.push_back({name, NewTerrainColour(copy.colours.size()), 1.0f});
  ReplaceTerrainSet(tiles, context, index, copy);
  // Read after the push, so the size is the new terrain's number from 1.
  return Result::Ok(std::to_string(copy.colours.size()));
}

// The window's "x" on a terrain's row: the terrain out of the set, its tiles'
// places at it none, the later terrains one number lower.
Result RemoveTerrainOf(TileSetModule& tiles, const ModuleContext& context, const Args& args) {
  int32_t index = 0;
  std::string error;
  if (!tiles.PickTerrainSet(args, index, error)) return Result::Fail(error);
  WangSet copy = TerrainTileSetInFront(tiles, context)->document->wangSets[size_t(index)];
  uint8_t terrain = 0;
  // None isn't an entry in the list of terrains, so 0 can't be taken out and is refused like an
  // unknown name.
  if (!FindTerrain(copy, args.Text("terrain"), terrain) || terrain == 0)
    return Result::Fail(NoTerrainMessage(args.Text("terrain")));
  RemoveTerrain(copy, terrain);
  ReplaceTerrainSet(tiles, context, index, copy);
  if (tiles.terrain.terrainPaint > int32_t(copy.colours.size())) tiles.terrain.terrainPaint = -1;
  return Result::Ok();
}

// Reads the eight places into a WangId and stores it for the tile, replacing what the tile had.
// The text is checked to its end before the copy goes back, so a bad number at the close changes
// nothing.
Result SetTileTerrains(TileSetModule& tiles, const ModuleContext& context, const Args& args) {
  int32_t index = 0;
  std::string error;
  if (!tiles.PickTerrainSet(args, index, error)) return Result::Fail(error);
  WangSet copy = TerrainTileSetInFront(tiles, context)->document->wangSets[size_t(index)];
  // Keeps a negative number from turning into a huge unsigned tile.
  const uint32_t tile = uint32_t(std::max(args.Int("tile"), 0));
  if (!args.Given("places")) {
    copy.wangIds.erase(tile);
    ReplaceTerrainSet(tiles, context, index, copy);
    return Result::Ok();
  }
  const std::string bad =
      "places takes 8 numbers from 0 to " + std::to_string(copy.colours.size()) + ", joined by commas.";
  WangId id{};
  int count = 0;
  std::string number;
  // The extra comma closes the last number through the same branch as the others. It also means
  // that text with its own comma at the end yields an empty number and is refused.
  for (char c : args.Text("places") + ",") {
    // Blanks are dropped wherever they stand, so "1, 2" reads the same as "1,2".
    if (c == ' ' || c == '\t') continue;
    if (c != ',') {
      number += c;
      continue;
    }
    // Four digits at most keep `value` small, and the count test comes before the write to id,
    // which has places 0 to 7. A ninth number is therefore refused here and not by the check after
    // the loop.
    if (number.empty() || number.size() > 4 || count >= 8) return Result::Fail(bad);
    int value = 0;
    for (char d : number) {
      if (d < '0' || d > '9') return Result::Fail(bad);
      value = value * 10 + (d - '0');
    }
    // Numbers run from 0 for none to the count of terrains. That count is at most 255 for sets
    // made by these commands, so the cast to uint8_t below loses nothing.
    if (value > int(copy.colours.size())) return Result::Fail(bad);
    // Places the kind doesn't use become 0 whatever was given: "1,2,1,2,1,2,1,2" is stored as
    // 0,2,0,2,0,2,0,2 in a corner set and as 1,0,1,0,1,0,1,0 in an edge set.
    id[size_t(count)] = WangPositionCounts(copy.kind, count) ? uint8_t(value) : 0;
    ++count;
    number.clear();
  }
  if (count < 8) return Result::Fail("places takes 8 numbers, joined by commas.");
  copy.wangIds[tile] = id;
  ReplaceTerrainSet(tiles, context, index, copy);
  return Result::Ok();
}

// Checks the map, its shape, the set and the terrain before it touches a cell. The cells are then
// changed in place, with the journal holding what undo needs.
Result PaintTerrain(TileSetModule& tiles, const ModuleContext& context, MapModule& maps, const Args& args) {
  Session* map = FrontWith(context, ContentPart::Map);
  if (!map) return Result::Fail("This isn't a tile map.");
  if (map->map->liveMap.shape.HasStagger())
    return Result::Fail("Terrains paint on square and isometric maps (staggered and hexagonal ones are still to come).");
  int32_t index = 0;
  std::string error;
  if (!tiles.PickTerrainSet(args, index, error)) return Result::Fail(error);
  const WangSet& set = tiles.TerrainTileSet(*map)->document->wangSets[size_t(index)];
  uint8_t terrain = 0;
  // No test for 0 here, unlike in the layout: painting none is how terrain is erased.
  if (!FindTerrain(set, args.Text("terrain"), terrain)) return Result::Fail(NoTerrainMessage(args.Text("terrain")));
  if (set.wangIds.empty()) return Result::Fail("The set has no tiles yet (terrain.layout or terrain.tile).");
  // Only the rectangle's overlap with the map can change anything.
  TileMap& live = map->map->liveMap;
  const int64_t x = args.Int("x"), y = args.Int("y");
  // Clips the far edge to the map. On a map 6 wide, x=4 with w=65535 reaches 65538 and is cut to
  // column 5. The sums are 64-bit, so they can't overflow before the cut.
  const int64_t x1 = std::min<int64_t>(x + std::max(args.Int("w"), 1) - 1, int64_t(live.width) - 1);
  const int64_t y1 = std::min<int64_t>(y + std::max(args.Int("h"), 1) - 1, int64_t(live.height) - 1);
  std::vector<Point> cells;
  // A rectangle that starts past the right or bottom edge has its start beyond its end, so the
  // loops add no cells.
  for (int64_t row = std::max<int64_t>(y, 0); row <= y1; ++row)
    for (int64_t col = std::max<int64_t>(x, 0); col <= x1; ++col) cells.push_back({int32_t(col), int32_t(row)});
  // Made from the map before the fill, which gets a pointer to it and notes its changes there.
  CellJournal journal = CellJournal::For(live);
  // A null selection means no limit. An empty one is passed as null, since with nothing selected
  // the whole rectangle may be painted.
  const Selection* selection = map->selection.Empty() ? nullptr : &map->selection;
  // Can change more than `cells`: neighbours are chosen anew so that their edges or corners match
  // the painted terrain.
  TerrainFill(live, set, cells, terrain, &journal, selection);
  // Leaves before the layer is marked and the undo step pushed, so painting what is already there
  // adds no step.
  if (journal.touchedRect.Empty()) return Result::Ok("Nothing changed.");
  // Has to come before the push below, which moves the journal away and its touchedRect with it.
  MarkMapLayerChanged(*map->map, map->map->activeLayer, journal.touchedRect);
  ++map->editCounter;
  maps.PushMapUndo(*map, std::move(journal), "Paint terrain");
  return Result::Ok();
}

}  // namespace

}  // namespace appcmd

void TileSetModule::RegisterTerrainCommands() {
  using cmd::Flags;
  using cmd::Register;
  using cmd::WholeParam;
  using cmd::Args;
  using cmd::MakeParam;
  using cmd::ParamType;
  cmd::Registry& registry = context_.Registry();
  // The handlers and this check capture the module by its pointer, so the module has to outlive
  // any running of these commands.
  auto ready = [this] { return TerrainReadyCheck(); };
  // Shared by the commands that work on an existing set. It isn't required: left out,
  // PickTerrainSet falls back on the chosen set.
  const cmd::Param setParam =
      MakeParam("set", ParamType::Text, "The terrain set: its name or number from 0 (left out: the one chosen in Terrains).",
                "", false, cmd::kNoMin, cmd::kNoMax, {});
  // Shortens the text parameters, which have no range or choices; they are optional unless the
  // last argument says otherwise.
  auto text = [](const char* name, const char* help, const char* fallback, bool required = false) {
    return MakeParam(name, ParamType::Text, help, fallback, required, cmd::kNoMin, cmd::kNoMax, {});
  };
  // The one command here flagged ChangesNothing; the others are flagged Recorded.
  Register(registry, "terrain.list", "List terrain sets",
           "The tile set's terrain sets (on a map, the active layer's tile set): a line each, number, name, kind, its "
           "terrains (1 up) and how many tiles take part.",
           {}, [this](const Args&) { return appcmd::ListTerrainSets(*this, context_); }, ready,
           Flags::ChangesNothing);
  Register(registry, "terrain.new", "New terrain set",
           "Makes a terrain set on the tile set (on a map, the active layer's), and chooses it.",
           {text("name", "Its name.", "Terrains"),
            MakeParam("kind", ParamType::Choice,
                      "corner: transitions (16 tiles); edge: paths, roads, fences (16); mixed: the 47-tile blob set.",
                      "corner", false, cmd::kNoMin, cmd::kNoMax, {"corner", "edge", "mixed"}),
            text("terrains", "Its terrains' names, joined by commas.", "Grass")},
           [this](const Args& a) { return appcmd::NewTerrainSet(*this, context_, a); }, ready, Flags::Recorded);
  Register(registry, "terrain.remove", "Remove a terrain set", "Takes a terrain set away from the tile set.",
           {setParam}, [this](const Args& a) { return appcmd::RemoveTerrainSet(*this, context_, a); }, ready,
           Flags::Recorded);
  Register(registry, "terrain.terrain_add", "Add a terrain",
           "Adds a terrain to a terrain set, after its others, in the next of the terrains' colours. Returns its "
           "number (from 1).",
           {setParam, text("name", "Its name (left out: \"Terrain\" and its number).", "")},
           [this](const Args& a) { return appcmd::AddTerrain(*this, context_, a); }, ready, Flags::Recorded);
  Register(registry, "terrain.terrain_remove", "Take out a terrain",
           "Takes a terrain out of a terrain set: the tiles' places at it become none, and the terrains after it "
           "are numbered one lower.",
           {setParam, text("terrain", "The terrain: its name, or number from 1.", "", true)},
           [this](const Args& a) { return appcmd::RemoveTerrainOf(*this, context_, a); }, ready, Flags::Recorded);
  // In corner16, tile n counts from "first": with first 0, tile 6 is 2 + 4 and has terrain a at
  // its bottom-right and bottom-left corners. blob47 with first 100 fills tiles 100 to 146.
  Register(registry, "terrain.layout", "Set up terrain tiles from a layout",
           "Sets the terrains of 16 or 47 tiles one after another, laid out in a ready-made order, terrain a over b "
           "(b none: empty).",
           {setParam,
            MakeParam("layout", ParamType::Choice,
                      "corner16: tile n has terrain a at the corners of n's bits (1 top-right, 2 bottom-right, 4 "
                      "bottom-left, 8 top-left); edge16: n's bits are the sides (1 top, 2 right, 4 bottom, 8 left); "
                      "blob47: the 47 blob masks in order, smallest first.",
                      "corner16", false, cmd::kNoMin, cmd::kNoMax, {"corner16", "edge16", "blob47"}),
            WholeParam("first", "The first tile's number.", "0", false, 0, 1048574),
            text("a", "The terrain (name or number from 1).", "1"), text("b", "The other terrain (or none).", "none")},
           [this](const Args& a) { return appcmd::LayOutTerrainTiles(*this, context_, a); }, ready, Flags::Recorded);
  // Counted from 0, the even places are sides and the odd ones corners, which is the split
  // SetTileTerrains keeps to when it clears the places a kind doesn't use.
  Register(registry, "terrain.tile", "Set a tile's terrains",
           "Which terrain is at each of a tile's 8 places, in Tiled's order: top, top-right, right, bottom-right, "
           "bottom, bottom-left, left, top-left; numbers from 1 (0 none), joined by commas. Places the set's kind "
           "doesn't use are kept as 0. places left out takes the tile out of the set.",
           {setParam, WholeParam("tile", "The tile's number.", "", true, 0, 1048574),
            text("places", "8 numbers, joined by commas.", "")},
           [this](const Args& a) { return appcmd::SetTileTerrains(*this, context_, a); }, ready, Flags::Recorded);
  // Width and height default to 1, so x and y alone paint a single cell. They may reach past the
  // map, as PaintTerrain clips the rectangle.
  Register(registry, "terrain.paint", "Paint a terrain",
           "Paints a terrain into a cell, or every cell of a rectangle, of the active map layer; the tiles there and "
           "round about are chosen from the set (one undo step; with cells selected, only those change). terrain "
           "none takes it away.",
           {setParam, text("terrain", "The terrain: its name, or number from 1 (none: erase).", "", true),
            WholeParam("x", "Column.", "", true, 0, 65535), WholeParam("y", "Row.", "", true, 0, 65535),
            WholeParam("w", "Columns wide.", "1", false, 1, 65535), WholeParam("h", "Rows high.", "1", false, 1, 65535)},
           [this](const Args& a) { return appcmd::PaintTerrain(*this, context_, maps_, a); }, ready, Flags::Recorded);
  // The tile set's steps, made by the registry.
  cmd::ScopeSteps(registry, cmd::UndoScope::TileSetTables, {
    {"terrain.new", "New terrain set"},
    {"terrain.remove", "Remove terrain set"},
    {"terrain.layout", "Terrain set"},
    {"terrain.tile", "Terrain set"},
  });
}

}  // namespace qrl
