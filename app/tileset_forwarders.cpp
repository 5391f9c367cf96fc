// The App's tile-set tools, each handed to the tile-set module (app/tilesets/).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/tilesets/tilesets_module.h"

namespace qrl {

// Passes the App's tile-set calls on to the module behind `tilesets`, with the same arguments, and
// gives back whatever it answers. No rule, check or state is kept here, so a change in behaviour
// belongs in the module and a changed signature has to be changed on both sides. `tilesets` is
// used without a test, so it must be set before the first call. Arguments taken by value are moved
// on, while references go straight through to the caller's own objects.
void App::SetTileAnimations(Session& tileSet, const std::string& label, const TileAnimationTable& before,
                            const TileAnimationTable& after) {
  tilesets->SetTileAnimations(tileSet, label, before, after);
}
void App::RegisterTileAnimationCommands() { tilesets->RegisterTileAnimationCommands(); }
void App::RandomTilesStatus(int32_t tile) { tilesets->RandomTilesStatus(tile); }
void App::RegisterRandomTileCommands() { tilesets->RegisterRandomTileCommands(); }
// `before` comes by value and is moved on, so a caller that passes a temporary pays for no copy of
// the table; `after` is only read through its reference.
void App::SetTileCollisions(Session& tileSet, const std::string& label, TileCollisionTable before,
                            const TileCollisionTable& after) {
  tilesets->SetTileCollisions(tileSet, label, std::move(before), after);
}
void App::SetTileShapes(const TileShapesContext& context, const std::string& label, std::vector<MapObject> shapes) {
  tilesets->SetTileShapes(context, label, std::move(shapes));
}
cmd::Result App::CmdTileCollision(const cmd::Args& args) { return tilesets->CmdTileCollision(args); }
cmd::Result App::CmdClearTileCollision(const cmd::Args& args) { return tilesets->CmdClearTileCollision(args); }
cmd::Result App::CmdListTileCollisions(const cmd::Args& args) { return tilesets->CmdListTileCollisions(args); }
cmd::Result App::CmdCollisionLayer(const cmd::Args& args) { return tilesets->CmdCollisionLayer(args); }
void App::RegisterTileCollisionCommands() { tilesets->RegisterTileCollisionCommands(); }
// `error` is the answer: the module overwrites it first, and it stays empty when the run succeeds.
// No `rect`, or an empty one, means the whole map. `quiet` takes the while-drawing time limit and
// leaves the status line alone.
void App::RunAutomap(std::string& error, Session& map, Session& rules, std::optional<IntRect> rect, bool quiet) {
  tilesets->RunAutomap(error, map, rules, rect, quiet);
}
void App::RegisterAutomapCommands() { tilesets->RegisterAutomapCommands(); }
bool App::EditTerrains(Session& tileSet, const std::string& label,
                       const std::function<void(std::vector<WangSet>&)>& edit, bool itemHeld) {
  return tilesets->EditTerrains(tileSet, label, edit, itemHeld);
}
WangSet* App::ChosenTerrain(const Session& session) { return tilesets->ChosenTerrain(session); }
bool App::PaintTerrainAt(Session& session, const std::vector<Point>& cells) {
  return tilesets->PaintTerrainAt(session, cells);
}
std::string App::TerrainReadyCheck() const { return tilesets->TerrainReadyCheck(); }
// `index` and `error` are the caller's own variables, so whatever the module writes to them is
// seen there beside the returned bool.
bool App::PickTerrainSet(const cmd::Args& args, int32_t& index, std::string& error) {
  return tilesets->PickTerrainSet(args, index, error);
}
// The caller's share of `input` moves into the module; a caller that still needs the input
// afterwards has to keep a shared_ptr of its own. The Finish is returned without being called.
Finish App::MakeTileSetJob(std::shared_ptr<TileSetJobInput> input, Progress& progress) {
  return tilesets->MakeTileSetJob(std::move(input), progress);
}
Session* App::ShowTileSetResult(const TileSetJobInput& input, TileSetJobOutput& output, double seconds) {
  return tilesets->ShowTileSetResult(input, output, seconds);
}
Finish App::TilesFromFileJob(const std::string& path, Progress& progress) {
  return tilesets->TilesFromFileJob(path, progress);
}
void App::CmdMapToPicture() { tilesets->CmdMapToPicture(); }
Finish App::MapToPictureJob(std::shared_ptr<MapPictureJobInput> input, Progress& progress) {
  return tilesets->MapToPictureJob(std::move(input), progress);
}
// `pixels` is moved on, so the picture's bytes aren't copied again here.
Session* App::MapToPictureDone(const MapPictureJobInput& input, std::vector<uint8_t> pixels) {
  return tilesets->MapToPictureDone(input, std::move(pixels));
}
std::vector<int32_t> App::MatchRgbaToViewPalette(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                                                 const View* view) const {
  return tilesets->MatchRgbaToViewPalette(rgba, width, height, view);
}

}  // namespace qrl
