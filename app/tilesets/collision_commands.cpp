// The tile collision commands: a tile's shapes set, cleared and listed, and
// the active map layer's collision made into an object layer.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/content_kind.h"
#include "app/maps/map_layers.h"
#include "app/module.h"
#include "app/session.h"
#include "commands/command_parts.h"
#include "tileset/tile_collision.h"
#include "app/tilesets/tilesets_module.h"

namespace qrl {

namespace {

using cmd::Args;
using cmd::Result;

// Gives a tile of the active map layer's tile set its collision shapes, and copies, pastes,
// removes, clears and lists them through commands. Each handler first asks ActiveCollisionTarget
// for the map and its tile set. The editing ones then build a whole new TileCollisionTable and
// hand the old and new tables to SetTileCollisions under a step name, so a failure before that
// call leaves the tile set as it was. Copy and paste share the module's collisionClipboard.
// RegisterTileCollisionCommands ties the handlers to their command names, parameters and undo
// scope.
constexpr int kCollisionPresets = 8;

// The eight ready-made shapes' names joined by ", ".
std::string CollisionPresetNames() {
  std::string names;
  // Kinds run from 0 to kCollisionPresets - 1, here and in the name lookup of CmdTileCollision.
  // The constant has to agree with the kinds CollisionPresetName and CollisionPreset know: a
  // further kind is neither listed nor found until it is raised.
  for (int kind = 0; kind < kCollisionPresets; ++kind) {
    if (kind > 0) names += ", ";
    names += CollisionPresetName(kind);
  }
  return names;
}

// The numbers of a text whose numbers are separated by spaces, commas and
// semicolons; false when a piece between separators is not a whole finite
// number as strtod reads it.
bool ReadCollisionNumbers(std::string_view text, std::vector<double>& numbers) {
  // CmdTileCollision passes the same vector for each box, so the numbers of the box before must go
  // first.
  numbers.clear();
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    // Runs of separators count as one, so "1,  2" gives two numbers. A comma always separates:
    // "1,5" is 1 and 5, and a fraction needs a point.
    if (c == ' ' || c == ',' || c == ';') {
      ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != ',' && text[end] != ';') ++end;
    // strtod reads up to a terminating zero, which a string_view doesn't promise, so the piece is
    // copied into a string of its own.
    const std::string word(text.substr(i, end - i));
    char* stop = nullptr;
    errno = 0;
    const double value = std::strtod(word.c_str(), &stop);
    // The whole piece has to be used up: "8px" stops at the p and fails. The finite test turns
    // away "inf", "nan" and numbers too large for a double, such as 1e999. On failure the numbers
    // read so far stay in the vector, so callers must look at the result first.
    if (stop != word.c_str() + word.size() || !std::isfinite(value)) return false;
    numbers.push_back(value);
    i = end;
  }
  return true;
}

MapObject CollisionBox(double x, double y, double w, double h) {
  MapObject box;
  box.kind = MapObject::kRectangle;
  box.x = x;
  box.y = y;
  box.w = w;
  box.h = h;
  return box;
}

// The active view's map and the tile set of its active layer (null when
// either is missing: the ready check has refused the command then).
struct CollisionTarget {
  Session* map = nullptr;
  Session* tileSet = nullptr;
};
// Goes from the active view to its session, then to the tile set of that map's active layer. The
// session's kind is tested before its map is read, because the active session may hold something
// other than a map.
CollisionTarget ActiveCollisionTarget(const ModuleContext& context) {
  CollisionTarget target;
  target.map = context.ActiveView() ? context.ActiveSession() : nullptr;
  if (target.map && target.map->Kind().Has(ContentPart::Map))
    target.tileSet = context.LayerTileSet(*target.map, target.map->map->activeLayer);
  // Both pointers are set or both are null, and a tile set without a document counts as missing.
  // That is why callers test only tileSet before using map or document.
  if (!target.tileSet || !target.tileSet->document) target.map = target.tileSet = nullptr;
  return target;
}

// The Tiles window's "x" on a shape's row: shape `shape` (from 0) of the
// tile taken out, one step.
Result RemoveCollisionShape(TileSetModule& tiles, const ModuleContext& context, const Args& args) {
  const CollisionTarget target = ActiveCollisionTarget(context);
  if (!target.tileSet) return Result::Fail(tiles.TileSetReadyCheck());
  const TileCollisionTable& table = target.tileSet->document->tileCollisions;
  const int32_t tile = args.Int("tile");
  const auto found = table.find(tile);
  // A tile without an entry has 0 shapes, so the test below refuses every shape number for it.
  const size_t count = found == table.end() ? 0 : found->second.size();
  const int64_t shape = args.Int("shape");
  // Numbers start at 0, so with 2 shapes only 0 and 1 pass. The cast turns a negative number into
  // a huge one, which fails here too.
  if (size_t(shape) >= count)
    return Result::Fail("Tile " + std::to_string(tile) + " has " + std::to_string(count) +
                        (count == 1 ? " collision shape." : " collision shapes."));
  // The change is made on a copy; the document's own table is still the "before" side when
  // SetTileCollisions gets both.
  TileCollisionTable after = table;
  // The check above proved that the tile has an entry, so the brackets find it and don't add one.
  std::vector<MapObject>& shapes = after[tile];
  shapes.erase(shapes.begin() + shape);
  // A tile without shapes must have no entry at all. An empty one would keep the table from being
  // empty, and CmdListTileCollisions would print a bare "7:" for tile 7.
  if (shapes.empty()) after.erase(tile);
  tiles.SetTileCollisions(*target.tileSet, "Remove collision shape", table, after);
  return Result::Ok();
}

}  // namespace

// Gathers everything in a local list and touches the tile set only in the last call, so a bad box
// after a good preset changes nothing. Preset, boxes and polygon may be given together; their
// shapes are appended in that order.
cmd::Result TileSetModule::CmdTileCollision(const Args& args) {
  const CollisionTarget target = ActiveCollisionTarget(context_);
  if (!target.tileSet) return Result::Fail(TileSetReadyCheck());
  const TileMap& grid = target.map->map->liveMap;
  const int32_t tw = grid.ArtWidth(), th = grid.ArtHeight();
  const Document& sheet = *target.tileSet->document;
  // Only whole tiles count, since the divisions drop the remainder: a 70 x 33 sheet with 16 x 16
  // tiles has 2 rows of 4, so tiles 0 to 7. A tile size below 1 gives 0 tiles, which avoids
  // dividing by zero and makes the next check refuse any tile.
  const int64_t count = tw < 1 || th < 1 ? 0 : int64_t(sheet.height / th) * int64_t(sheet.width / tw);
  const int32_t tile = args.Int("tile");
  if (tile >= count) return Result::Fail("The tile set has " + std::to_string(count) + " tiles.");

  const TileCollisionTable before = sheet.tileCollisions;
  std::vector<MapObject> shapes;
  // With add the list starts from the tile's present shapes; without it the list starts empty, and
  // storing it further down replaces them.
  if (args.Bool("add"))
    if (auto it = before.find(tile); it != before.end()) shapes = it->second;
  size_t added = 0;

  if (args.Given("preset")) {
    const std::string& name = args.Text("preset");
    int kind = -1;
    for (int k = 0; k < kCollisionPresets && kind < 0; ++k)
      if (name == CollisionPresetName(k)) kind = k;
    if (kind < 0) return Result::Fail("No ready-made shape called \"" + cmd::EchoValue(name) + "\".");
    for (MapObject& shape : CollisionPreset(kind, tw, th)) {
      shapes.push_back(std::move(shape));
      ++added;
    }
  }
  if (args.Given("boxes")) {
    const std::string& text = args.Text("boxes");
    std::vector<double> numbers;
    size_t start = 0;
    // The end position itself is still a valid start, so a text ending in ";" yields one last
    // empty piece, which is skipped. For "0,0,8,8;" the pieces start at 0 and 8, and start then
    // becomes 9, past the size of 8, which ends the loop.
    while (start <= text.size()) {
      size_t end = text.find(';', start);
      if (end == std::string::npos) end = text.size();
      const std::string piece = text.substr(start, end - start);
      // Moved on before the blank test, because that test continues the loop and would otherwise
      // meet the same piece forever.
      start = end + 1;
      if (piece.find_first_not_of(' ') == std::string::npos) continue;
      // Width and height must be above 0, while x and y may be any finite numbers, also negative
      // or beyond the tile's edge.
      if (!ReadCollisionNumbers(piece, numbers) || numbers.size() != 4 || !(numbers[2] > 0) || !(numbers[3] > 0))
        return Result::Fail("\"" + cmd::EchoValue(piece) + "\" isn't a box (give x, y, w, h).");
      shapes.push_back(CollisionBox(numbers[0], numbers[1], numbers[2], numbers[3]));
      ++added;
    }
  }
  if (args.Given("polygon")) {
    std::vector<double> numbers;
    // Two numbers make a corner, so three corners need 6 and an odd count leaves one without its
    // partner. "0,0, 16,0, 16,16" gives the corners (0,0), (16,0) and (16,16).
    if (!ReadCollisionNumbers(args.Text("polygon"), numbers) || numbers.size() < 6 || numbers.size() % 2 != 0)
      return Result::Fail("A polygon needs 3 or more corners: \"x, y, x, y, x, y\".");
    MapObject polygon;
    polygon.kind = MapObject::kPolygon;
    for (size_t i = 0; i < numbers.size(); i += 2) polygon.points.push_back({numbers[i], numbers[i + 1]});
    shapes.push_back(std::move(polygon));
    ++added;
  }
  // Reached with boxes given but blank, too: no piece added a shape, and storing the list would
  // change nothing or wipe the tile's shapes.
  if (added == 0 && !args.Given("polygon"))
    return Result::Fail("Give preset, boxes or polygon (tiles.collision_clear takes them away).");

  TileCollisionTable after = before;
  // Counted before the move on the next line, which leaves the list without a dependable size for
  // the message.
  const size_t n = shapes.size();
  after[tile] = std::move(shapes);
  SetTileCollisions(*target.tileSet, "Collision shape", before, after);
  return Result::Ok("Tile " + std::to_string(tile) + ": " + std::to_string(n) + (n == 1 ? " shape." : " shapes."));
}

// The Collision section's "Copy" and "Paste": the tile's shapes kept for the
// run of the program, and given to another tile as one undo step.
Result CopyTileCollision(TileSetModule& tiles, const ModuleContext& context, const Args& args) {
  const CollisionTarget target = ActiveCollisionTarget(context);
  if (!target.tileSet) return Result::Fail(tiles.TileSetReadyCheck());
  const TileCollisionTable& table = target.tileSet->document->tileCollisions;
  const int32_t tile = args.Int("tile");
  const auto found = table.find(tile);
  // Refusing here keeps the shapes copied earlier, and means that copying never puts an empty list
  // on the clipboard.
  if (found == table.end() || found->second.empty())
    return Result::Fail("Tile " + std::to_string(tile) + " has no collision shapes.");
  // A copy of its own, so later edits to the source tile don't reach it.
  tiles.collision.collisionClipboard = found->second;
  return Result::Ok();
}

// The clipboard is only read, so the same shapes can be pasted onto many tiles. They keep their
// pixel positions and sizes; nothing is scaled when the other tile set has tiles of another size.
Result PasteTileCollision(TileSetModule& tiles, const ModuleContext& context, const Args& args) {
  const CollisionTarget target = ActiveCollisionTarget(context);
  if (!target.tileSet) return Result::Fail(tiles.TileSetReadyCheck());
  const std::vector<MapObject>& copied = tiles.collision.collisionClipboard;
  if (copied.empty()) return Result::Fail("No collision shapes are copied: copy a tile's first.");
  const TileCollisionTable& table = target.tileSet->document->tileCollisions;
  TileCollisionTable after = table;
  after[args.Int("tile")] = copied;
  tiles.SetTileCollisions(*target.tileSet, "Paste collision", table, after);
  return Result::Ok();
}

cmd::Result TileSetModule::CmdClearTileCollision(const Args& args) {
  const CollisionTarget target = ActiveCollisionTarget(context_);
  if (!target.tileSet) return Result::Fail(TileSetReadyCheck());
  const TileCollisionTable& table = target.tileSet->document->tileCollisions;
  TileCollisionTable after = table;
  // Erasing gives the number of entries taken out. With 0 the command still succeeds, but returns
  // before SetTileCollisions, as there is nothing to change.
  if (after.erase(args.Int("tile")) == 0) return Result::Ok("It had none.");
  SetTileCollisions(*target.tileSet, "Clear collision", table, after);
  return Result::Ok();
}

// Writes a line per tile, with the line break put before every line but the first so that none
// trails. A rectangle at 0,8 of 16 by 8 pixels on tile 3 reads "3:", the shape's name, then "0,8
// 16x8;".
cmd::Result TileSetModule::CmdListTileCollisions(const Args&) {
  const CollisionTarget target = ActiveCollisionTarget(context_);
  if (!target.tileSet) return Result::Fail(TileSetReadyCheck());
  const TileCollisionTable& table = target.tileSet->document->tileCollisions;
  if (table.empty()) return Result::Ok("No tiles have collision shapes.");
  std::string text;
  for (const auto& [tile, shapes] : table) {
    if (!text.empty()) text += "\n";
    text += std::to_string(tile) + ":";
    for (const MapObject& shape : shapes) {
      text += std::string(" ") + MapObjectShapeName(shape.kind) + " " + cmd::FormatG6(shape.x) + "," +
              cmd::FormatG6(shape.y);
      if (shape.kind == MapObject::kRectangle || shape.kind == MapObject::kEllipse)
        text += " " + cmd::FormatG6(shape.w) + "x" + cmd::FormatG6(shape.h);
      // Corners are stored relative to the shape's own position; adding it gives positions within
      // the tile.
      for (const MapPoint& p : shape.points)
        text += " " + cmd::FormatG6(shape.x + p.x) + "," + cmd::FormatG6(shape.y + p.y);
      text += ";";
    }
  }
  return Result::Ok(text);
}

// The handlers and the ready check hold this module's pointer, so the module must live as long as
// the registry may run them.
void TileSetModule::RegisterTileCollisionCommands() {
  using cmd::Flags;
  using cmd::Register;
  cmd::Registry& r = context_.Registry();
  const auto ready = [this] { return TileSetReadyCheck(); };
  // Shared by the commands that take a tile, so they agree on its range. The lower bound of 0 is
  // why CmdTileCollision tests only the upper end, against the real tile count.
  const auto tileParam = [] {
    return cmd::MakeParam("tile", cmd::ParamType::WholeNumber, "The tile's number in the set.", "", true, 0, 1048575,
                          {});
  };
  // Built from the same names the lookup compares with, so the help text can't drift from what
  // preset accepts.
  const std::string presets = CollisionPresetNames();
  Register(r, "tiles.collision", "Set a tile's collision",
           "Gives a tile of the active map layer's tile set collision shapes, in its own pixels (Tiled's tile "
           "collision editor): a ready-made shape (" +
               presets +
               "), boxes \"x, y, w, h; x, y, w, h\", or a polygon \"x, y, x, y, x, y...\". Replaces what it had "
               "unless add = true. Every cell holding the tile is solid there (turned and mirrored as the cell). "
               "Saved with the tile set, and in Tiled's maps and Godot's scenes. One undo step.",
           {tileParam(),
            cmd::MakeParam("preset", cmd::ParamType::Text, "A ready-made shape: " + presets + ".", "", false,
                           cmd::kNoMin, cmd::kNoMax, {}),
            cmd::MakeParam("boxes", cmd::ParamType::Text, "Boxes: \"x, y, w, h\" each, separated by ;.", "", false,
                           cmd::kNoMin, cmd::kNoMax, {}),
            cmd::MakeParam("polygon", cmd::ParamType::Text, "A polygon's corners: \"x, y, x, y, x, y...\".", "", false,
                           cmd::kNoMin, cmd::kNoMax, {}),
            cmd::MakeParam("add", cmd::ParamType::TrueOrFalse, "Add to the shapes it has (false: replace them).",
                           "false", false, cmd::kNoMin, cmd::kNoMax, {})},
           [this](const Args& a) { return CmdTileCollision(a); }, ready, Flags::Recorded);
  Register(r, "tiles.collision_clear", "Clear a tile's collision",
           "The tile has no collision shapes (nothing solid).", {tileParam()},
           [this](const Args& a) { return CmdClearTileCollision(a); }, ready, Flags::Recorded);
  Register(r, "tiles.collision_remove", "Take out a collision shape",
           "Takes one of a tile's collision shapes out (numbered from 0, as tiles.collisions lists them).",
           {tileParam(),
            cmd::MakeParam("shape", cmd::ParamType::WholeNumber, "The shape's number, from 0.", "", true, 0, 1048575,
                           {})},
           [this](const Args& a) { return RemoveCollisionShape(*this, context_, a); }, ready, Flags::Recorded);
  // Gets no ScopeStep below: it fills the module's clipboard and leaves the tile set's tables
  // alone.
  Register(r, "tiles.collision_copy", "Copy a tile's collision",
           "Keeps a tile's collision shapes for tiles.collision_paste (the Tiles window's Copy).", {tileParam()},
           [this](const Args& a) { return CopyTileCollision(*this, context_, a); }, ready, Flags::Recorded);
  Register(r, "tiles.collision_paste", "Paste collision shapes",
           "Gives a tile the collision shapes tiles.collision_copy kept, in place of its own (the Tiles window's "
           "Paste). One undo step.",
           {tileParam()}, [this](const Args& a) { return PasteTileCollision(*this, context_, a); }, ready,
           Flags::Recorded);
  Register(r, "tiles.collisions", "List tiles' collision",
           "Each tile of the active map layer's tile set with collision shapes, a line each: its shapes in its "
           "pixels.",
           {}, [this](const Args& a) { return CmdListTileCollisions(a); }, ready, Flags::ChangesNothing);
  Register(r, "map.collision_layer", "Make the map's collision an object layer",
           "The active layer's collision, as an object layer above it: solid full cells merged into as few "
           "rectangles as can be, every other cell's shapes as they lie (turned and mirrored as the cell). For games "
           "that read a map's collision as objects (Tiled maps, Unity through SuperTiled2Unity). Square maps.",
           {cmd::MakeParam("name", cmd::ParamType::Text, "The object layer's name.", "Collision", false, cmd::kNoMin,
                           cmd::kNoMax, {})},
           [this](const Args& a) { return CmdCollisionLayer(a); }, ready, Flags::Recorded);
  // The tile set's step, made by the registry.
  cmd::ScopeStep(r, "tiles.collision", cmd::UndoScope::TileSetTables, cmd::FixedText("Collision shape"));
  // The names given to ScopeStep repeat those the handlers pass to SetTileCollisions; change them
  // together.
  cmd::ScopeStep(r, "tiles.collision_clear", cmd::UndoScope::TileSetTables, cmd::FixedText("Clear collision"));
  cmd::ScopeStep(r, "tiles.collision_remove", cmd::UndoScope::TileSetTables, cmd::FixedText("Remove collision shape"));
  cmd::ScopeStep(r, "tiles.collision_paste", cmd::UndoScope::TileSetTables, cmd::FixedText("Paste collision"));
}

}  // namespace qrl
