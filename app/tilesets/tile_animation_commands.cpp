// The commands that animate the tiles of the active map layer's tile set,
// change an animation's frames, and play or stop the animations on maps.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/tilesets/tile_animation_edits.h"
#include "app/maps/maps_module.h"
#include "app/maps/tiles_panel.h"
#include "app/module.h"
#include "app/session.h"
#include "commands/command_parts.h"
#include "app/tilesets/tilesets_module.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;
using cmd::FlagParam;
using cmd::Flags;
using cmd::Register;
using cmd::WholeParam;

// The longest frame list a command takes, as many as "count" may ask for.
constexpr size_t kMostCommandFrames = 4096;

// The active map layer's tile set (the ready check made sure it is open)
// and how many whole tiles it holds in the layer's tile size.
struct LayerTiles {
  Session* tiles = nullptr;
  // Tile numbers run from 0 to count - 1.
  int64_t count = 0;
};

// Follows the session, map, tile set and document pointers without testing them, so it may run
// only in commands registered with the tile set's ready check.
LayerTiles ActiveLayerTiles(const ModuleContext& context) {
  Session& map = *context.ActiveSession();
  LayerTiles result;
  result.tiles = context.LayerTileSet(map, map.map->activeLayer);
  const TileMap& live = map.map->liveMap;
  const Document& d = *result.tiles->document;
  // The count depends on the map's tile size as well as the picture: an 80 x 8 picture holds 10
  // tiles at 8 x 8.
  result.count = TileSetTileCount(d.width, d.height, live.ArtWidth(), live.ArtHeight());
  return result;
}

// Builds and checks the whole frame list before the table is touched, so a refusal leaves neither
// a change nor an undo step. When both are given, frames win over count.
Result Animate(TileSetModule& tiles, const ModuleContext& context, const Args& args) {
  const LayerTiles layer = ActiveLayerTiles(context);
  const int64_t tile = args.Int("tile");
  const std::string count = std::to_string(layer.count);
  // The parameter's own range knows nothing of this set, so the real limit is tested here: of 10
  // tiles, 9 is the last one accepted.
  if (tile >= layer.count) return Result::Fail("The tile set has " + count + " tiles.");
  const int32_t ms = args.Int("ms");
  std::vector<TileAnimation::Frame> frames;
  if (!args.Given("frames")) {
    if (!args.Given("count")) return Result::Fail("Give frames (\"tile:ms, ...\") or count.");
    // The run is cut at the end of the set: tile 8 with count 5 in a set of 10 gives min(5, 2) = 2
    // frames, tiles 8 and 9.
    const int64_t tiles = std::min<int64_t>(args.Int("count"), layer.count - tile);
    for (int64_t i = 0; i < tiles; ++i) frames.push_back({uint32_t(tile + i), ms});
  } else {
    // `ms` fills in for frames without a time: "3, 4:0;5" with ms 70 reads as 3:70, 4:1, 5:70.
    if (!ParseTileAnimationFrames(args.Text("frames"), ms, frames))
      return Result::Fail("Those frames couldn't be read: give \"tile:ms, tile:ms\".");
    // Only a typed list needs this test, as the range of "count" already stops at the same number.
    // It comes before the tile check, so an overlong list is answered with its length.
    if (frames.size() > kMostCommandFrames)
      return Result::Fail("An animation has at most " + std::to_string(kMostCommandFrames) + " frames; these are " +
                          std::to_string(frames.size()) + ".");
    // One frame outside the set refuses the whole list; none are dropped quietly.
    for (const TileAnimation::Frame& f : frames)
      if (f.tile >= layer.count)
        return Result::Fail("Frame tile " + std::to_string(f.tile) + " isn't in the set (" + count + " tiles).");
  }
  const TileAnimationTable before = layer.tiles->document->tileAnimations;
  TileAnimationTable after = before;
  // Makes the entry if the tile had none and replaces all its frames if it had some. Other tiles'
  // animations are carried over in the copy.
  after[int32_t(tile)].frames = frames;
  tiles.SetTileAnimations(*layer.tiles, "Animate tile", before, after);
  return Result::Ok("Tile " + std::to_string(tile) + ": " + FormatTileAnimationFrames(frames));
}

// The tile is looked up in the table and not held against the tile count, so an animation whose
// number lies past the set's end can still be taken off.
Result StopAnimating(TileSetModule& tiles, const ModuleContext& context, const Args& args) {
  const LayerTiles layer = ActiveLayerTiles(context);
  const int32_t tile = args.Int("tile");
  if (!layer.tiles->document->tileAnimations.count(tile))
    return Result::Fail("Tile " + std::to_string(tile) + " isn't animated.");
  tiles.StopAnimatingTile(*layer.tiles, uint32_t(tile));  // as the Tiles window's "Stop animating"
  return Result::Ok();
}

// The Tiles window's frame buttons: a frame added at the end, every frame as
// long as the first, frame `frame` made earlier or taken out; one step each
// under the button's label.
Result EditAnimation(TileSetModule& tiles, const ModuleContext& context, const Args& args) {
  const LayerTiles layer = ActiveLayerTiles(context);
  const int32_t tile = args.Int("tile");
  const TileAnimationTable before = layer.tiles->document->tileAnimations;
  const auto found = before.find(tile);
  // The edits need frames to start from; a first animation comes from tiles.animate.
  if (found == before.end()) return Result::Fail("Tile " + std::to_string(tile) + " isn't animated.");
  const std::string& edit = args.Text("edit");
  const size_t frames = found->second.frames.size();
  // These two edits act on a single frame and need its number; "add" and "same_times" ignore it.
  const bool oneFrame = edit == "earlier" || edit == "remove";
  if (oneFrame && !args.Given("frame")) return Result::Fail("Say which frame (from 0).");
  const int64_t frame = args.Int("frame");
  // Frames count from 0, so an animation of 3 frames takes 0 to 2. The parameter's minimum of 0
  // keeps the conversion to size_t from wrapping.
  if (oneFrame && size_t(frame) >= frames)
    return Result::Fail("Tile " + std::to_string(tile) + "'s animation has " + std::to_string(frames) +
                        (frames == 1 ? " frame." : " frames."));
  // The edit works on a copy, so the refusals further down can simply return and the document
  // keeps its table.
  TileAnimationTable after = before;
  TileAnimation& animation = after[tile];
  const char* label = "Add animation frame";
  if (edit == "add") {
    // The tile count tells where the set ends: if the last frame shows tile 9 of 10, the new frame
    // repeats tile 9. It is capped because the function takes 32 bits.
    AddAnimationFrame(animation, int32_t(std::min<int64_t>(layer.count, INT32_MAX)));
  } else if (edit == "same_times") {
    SameAnimationFrameTimes(animation);
    label = "Animation frame times";
  } else if (edit == "earlier") {
    // Frame 2 of tiles 2, 3, 4 gives 2, 4, 3. Frame 0 has nothing before it to change places with.
    if (!MoveAnimationFrameEarlier(animation, size_t(frame))) return Result::Fail("Frame 0 is the first already.");
    label = "Move animation frame";
  } else {
    // "remove" is the one choice left here, since the parameter admits just the four names. A new
    // choice needs its own branch above, or it would delete a frame.
    if (!RemoveAnimationFrame(animation, size_t(frame)))
      return Result::Fail("The only frame stays (tiles.animation_remove stops the animation).");
    label = "Remove animation frame";
  }
  // Every edit that wasn't refused ends here, with the label its branch chose.
  tiles.SetTileAnimations(*layer.tiles, label, before, after);
  return Result::Ok();
}

Result ListAnimations(const ModuleContext& context) {
  // The reference is to the table in the document, so it outlives the temporary LayerTiles it was
  // reached through.
  const TileAnimationTable& table = ActiveLayerTiles(context).tiles->document->tileAnimations;
  if (table.empty()) return Result::Ok("No animated tiles.");
  std::string text;
  for (const auto& [tile, animation] : table) {
    // The break goes in front of each line after the first, so the answer doesn't end in an empty
    // line.
    if (!text.empty()) text += "\n";
    text += std::to_string(tile) + ": " + FormatTileAnimationFrames(animation.frames);
  }
  return Result::Ok(text);
}

// "on" is true when not given, so "restart=true" alone also starts the playing. This sets playback
// state on the maps module and touches no document.
Result Play(MapModule& maps, const Args& args) {
  maps.render.playOnMaps = args.Bool("on");
  if (args.Bool("restart")) maps.render.animationSeconds = 0;
  return Result::Ok();
}

// The handlers keep references to `tiles`, `context` and `maps`, so all three must live as long as
// the registry can run these commands.
void AddTileAnimationCommands(cmd::Registry& r, TileSetModule& tiles, const ModuleContext& context, MapModule& maps) {
  // Shared by the four commands that go through ActiveLayerTiles, which relies on it having
  // passed.
  const auto tileSet = [&tiles] { return tiles.TileSetReadyCheck(); };

  // The upper limit of "count" has to stay equal to kMostCommandFrames, because Animate tests that
  // constant only for typed frames.
  Register(r, "tiles.animate", "Animate a tile",
           "Makes a tile of the active map layer's tile set an animated tile (Tiled's tile animations): wherever "
           "it's on a map, it shows the frames in turn, each for its time, round and round. Give frames as "
           "\"tile:ms, tile:ms, ...\", or count: that many tiles from it on. Replaces any animation it had. One "
           "undo step (on the tile set).",
           {WholeParam("tile", "The tile animated (its number in the set).", "", true, 0, 1048575),
            MakeParam("frames", ParamType::Text,
                      "Its frames: \"12:100, 13:100, 14:200\" (a frame without :ms lasts ms).", "", false,
                      cmd::kNoMin, cmd::kNoMax, {}),
            WholeParam("count", "Or this many tiles from it on (2 or more).", "", false, 2, 4096),
            WholeParam("ms", "How long each frame lasts when not given.", "150", false, 1, 600000)},
           [&tiles, &context](const Args& a) { return Animate(tiles, context, a); }, tileSet, Flags::Recorded);
  Register(r, "tiles.animation_remove", "Stop animating a tile",
           "The tile shows just itself again (on every map using its tile set).",
           {WholeParam("tile", "The animated tile's number.", "", true, 0, 1048575)},
           [&tiles, &context](const Args& a) { return StopAnimating(tiles, context, a); }, tileSet, Flags::Recorded);
  // Has no fixed step label below, unlike the two commands before it: the label depends on the
  // edit, and EditAnimation passes it on itself.
  Register(r, "tiles.animation_edit", "Change an animated tile's frames",
           "Changes an animated tile's frames as the Tiles window's buttons do: add (one more frame at the end, the "
           "tile after the last one, as long as the last), same_times (every frame as long as the first), earlier "
           "(frame `frame` changes places with the one before it) or remove (frame `frame` taken out).",
           {WholeParam("tile", "The animated tile's number.", "", true, 0, 1048575),
            MakeParam("edit", ParamType::Choice, "The change.", "", true, cmd::kNoMin, cmd::kNoMax,
                      {"add", "same_times", "earlier", "remove"}),
            WholeParam("frame", "The frame, from 0 (earlier and remove).", "", false, 0, 1048575)},
           [&tiles, &context](const Args& a) { return EditAnimation(tiles, context, a); }, tileSet, Flags::Recorded);
  Register(r, "tiles.animations", "List animated tiles",
           "The active map layer's tile set's animated tiles, a line each: \"tile: frame:ms, frame:ms, ...\".", {},
           [&context](const Args&) { return ListAnimations(context); }, tileSet, Flags::ChangesNothing);
  // The empty ready check lets this run with no map in front, as it needs no tile set.
  Register(r, "tiles.animation_play", "Play animated tiles",
           "Animated tiles play on every map (on), or each shows its own tile (off).",
           {FlagParam("on", "Play or stop.", "true"), FlagParam("restart", "Every animation from its first frame.", "false")},
           [&maps](const Args& a) { return Play(maps, a); }, {}, Flags::Recorded);
  // The tile set's step, made by the registry.
  cmd::ScopeStep(r, "tiles.animate", cmd::UndoScope::TileSetTables, cmd::FixedText("Animate tile"));
  cmd::ScopeStep(r, "tiles.animation_remove", cmd::UndoScope::TileSetTables, cmd::FixedText("Stop animating tile"));
}

}  // namespace

}  // namespace qrl::appcmd

namespace qrl {

// Hands over this module and its members by reference, so the module has to outlive the commands
// it registers.
void TileSetModule::RegisterTileAnimationCommands() {
  appcmd::AddTileAnimationCommands(context_.Registry(), *this, context_, maps_);
}

}  // namespace qrl
