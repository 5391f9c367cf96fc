#pragma once
// The tools that work on a tile set: its tile animations, the random tiles,
// the tiles' collision shapes, automapping, the terrain sets and the
// tile-set maker. The module owns what these tools keep while the program
// runs (none of it is saved: the tables themselves live in the tile set's
// document) and the edits that make each change one undo step of the tile
// set. The App holds one (`App::tilesets`); the sections and windows that
// draw them are in panels/tilesets/, the commands in this folder. It reaches
// the program through the App's ModuleContext, and takes at construction the
// paint tools and the edit state (the held stroke, the tile brush and the
// random tiles), the map module (map layers and their undo steps, new maps)
// and the map-object module (object layers made, and their undo steps).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/module.h"
#include "app/tilesets/automap_state.h"
#include "app/tilesets/terrain_state.h"
#include "app/tilesets/tile_animation_state.h"
#include "app/tilesets/tile_collision_state.h"
#include "app/tilesets/tile_set_maker.h"
#include "base/int_rect.h"
#include "base/point.h"
#include "base/rgb.h"
#include "commands/registry.h"
#include "document/jobs.h"
#include "mapobjects/map_object.h"
#include "tileset/tile_animation.h"
#include "tileset/tile_collision.h"
#include "tileset/wang_set.h"

namespace qrl {

class MapModule;
class MapObjectModule;
struct EditState;
struct PaintTools;
struct Session;
struct View;

class TileSetModule : public Module {
 public:
  // Its commands, menu entries and frame parts (app/module.h).
  void Register(ModuleContext& context) override;
  // The undo scope of the tile set's tables (cmd::UndoScope::TileSetTables:
  // terrain sets, tile animations, collision shapes) on the tile set in
  // front (TerrainTileSet), registered as the module registers
  // (tile_set_tables_step.cpp).
  void AddTablesUndoScope(ModuleContext& context);

  TileSetModule(ModuleContext& context, PaintTools& tools, EditState& edit, MapModule& maps,
                MapObjectModule& mapObjects);
  TileSetModule(const TileSetModule&) = delete;
  TileSetModule& operator=(const TileSetModule&) = delete;

  // ---- Tile animations (tile_animations.cpp, tile_animation_commands.cpp)
  // SetTileAnimations makes `after` the animation table of the tile set's
  // document (nothing to copy when it is that table itself), marks the
  // document changed and, when it differs from `before`, records the change
  // as one step `label` of the tile set's history. AnimateTile gives tile
  // `tile` the frames of `count` tiles from it on (the section's "Animate
  // tile"); StopAnimatingTile takes its animation away; both say so on the
  // status line.
  void SetTileAnimations(Session& tileSet, const std::string& label, const TileAnimationTable& before,
                         const TileAnimationTable& after);
  void AnimateTile(Session& tileSet, uint32_t tile, int32_t count, int32_t durationMs);
  void StopAnimatingTile(Session& tileSet, uint32_t tile);
  // The ready check of the commands that change the active map layer's tile
  // set (animations, collision shapes): empty when ready, else the reason.
  std::string TileSetReadyCheck() const;
  void RegisterTileAnimationCommands();

  // ---- Random tiles (random_tile_edits.cpp, random_tile_commands.cpp)
  // RandomTilesStatus adds tile `tile` to the random tiles (weight 1) or
  // takes its first entry out, has them on while any are left and says so on
  // the status line (the Tiles panel's Ctrl+click). RandomTilesFromBrush
  // makes the brush's tiles below `tileCount` the random tiles, each weighted
  // by how often it is in the brush, and turns them on; false, nothing
  // changed, when it has none. RandomTilesActive: on, with some weight above 0.
  void RandomTilesStatus(int32_t tile);
  bool RandomTilesFromBrush(int32_t tileCount);
  bool RandomTilesActive() const;
  void RegisterRandomTileCommands();

  // ---- Tile collision shapes (tile_collisions.cpp, collision_commands.cpp)
  // SetTileCollisions makes `after` the tile set's table (unless it is the
  // table itself, edited in place) and marks the tile set unsaved; when it
  // differs from `before` that is one undo step `label` of the tile set.
  // SetTileShapes gives the context's tile `shapes` (none: its entry goes)
  // against the table the frame began with. CmdCollisionLayer makes the
  // active layer's collision an object layer above it.
  void SetTileCollisions(Session& tileSet, const std::string& label, TileCollisionTable before,
                         const TileCollisionTable& after);
  void SetTileShapes(const TileShapesContext& context, const std::string& label, std::vector<MapObject> shapes);
  cmd::Result CmdTileCollision(const cmd::Args& args);
  cmd::Result CmdClearTileCollision(const cmd::Args& args);
  cmd::Result CmdListTileCollisions(const cmd::Args& args);
  cmd::Result CmdCollisionLayer(const cmd::Args& args);
  void RegisterTileCollisionCommands();

  // ---- Automapping (automap.cpp, automap_commands.cpp)
  // RunAutomap applies the layers of `rules` to `map` as one undo step
  // "Automap" (none when no cell changed), over the cells of `rect` grown by
  // the rules map's AutomappingRadius, or the whole map without one; `error`
  // is empty on success, else a sentence. `quiet` (the run after a stroke)
  // leaves the status line and, unless cells changed, the report alone.
  // AutomapRulesFor: the chosen rules map when it is open, a tile map and not
  // `map`; else null.
  void RunAutomap(std::string& error, Session& map, Session& rules, std::optional<IntRect> rect, bool quiet);
  Session* AutomapRulesFor(const Session& map) const;
  // StartAutomapJob: the same run on the whole map as the foreground job
  // ("Working" window, Cancel and Escape stop it, the map left as it was);
  // its end takes the cells, the undo step and the report into the map, an
  // error into a warning box "Could not automap" (the Tiles panel's button).
  void StartAutomapJob(Session& map, Session& rules);
  cmd::Result CmdAutomap(const cmd::Args& args);
  // map.rule_tile: the map brush one rule tile (the Automapping section's buttons).
  cmd::Result CmdRuleTile(const cmd::Args& args);
  void RegisterAutomapCommands();

  // ---- Terrain sets (terrains.cpp, terrain_commands.cpp)
  // TerrainTileSet: the canvas whose document holds the sets that count for
  // `session` (a map's active layer's tile set, a picture itself); null when
  // that tile set isn't open. EditTerrains runs `edit` on the tile set's sets
  // and makes the change one undo step `label` (joined with the last while
  // `itemHeld`, a control being dragged or typed in); no step, nothing
  // marked, when nothing changed. ChosenTerrain: the chosen set (the index
  // clamped and kept), null when there is none. TerrainPaintsOn: whether the
  // map tools paint terrain on `session` now. PaintTerrainAt paints the
  // chosen terrain at `cells` of the live map through the stroke's journal;
  // true when a cell changed.
  Session* TerrainTileSet(const Session& session) const;
  bool EditTerrains(Session& tileSet, const std::string& label,
                    const std::function<void(std::vector<WangSet>&)>& edit, bool itemHeld = false);
  // The three edits of the sets, each through EditTerrains: AddTerrainSet
  // appends `set` ("New terrain set") and chooses it (its index; -1 without
  // a document); RemoveTerrainSet takes set `index` away ("Remove terrain
  // set"), chooses the one before it and turns terrain painting off;
  // ReplaceTerrainSet puts `set` in place `index` ("Terrain set"). An index
  // out of range changes nothing.
  int32_t AddTerrainSet(Session& tileSet, const WangSet& set);
  void RemoveTerrainSet(Session& tileSet, int32_t index);
  void ReplaceTerrainSet(Session& tileSet, int32_t index, const WangSet& set, bool itemHeld = false);
  // The Terrains window's "Set up": the chosen layout written into `set`
  // from the chosen first tile, terrain a over b, and the status line says
  // which tiles; false, nothing done, when the set has no terrains.
  bool SetUpTerrainLayout(WangSet& set);
  WangSet* ChosenTerrain(const Session& session);
  bool TerrainPaintsOn(const Session& session);
  bool PaintTerrainAt(Session& session, const std::vector<Point>& cells);
  // The terrain commands' ready check, and the set their "set" argument
  // names (false with the reason in `error`).
  std::string TerrainReadyCheck() const;
  bool PickTerrainSet(const cmd::Args& args, int32_t& index, std::string& error);

  // ---- The tile-set maker (tile_set_maker.cpp, tile_set_making_commands.cpp)
  // The dialog opened on the active picture or on a picture file read for
  // it, opened for real at the next frame (OpenTileSetDialogNow), Make (false
  // when nothing was started) and Cancel; the job and its result opened as
  // canvases; a picture file read for the dialog; the active map drawn as
  // one new picture; RGBA pixels matched to a view's colours (-1 where none).
  void OpenTileSetDialogForView();
  void OpenTileSetDialogForFile(std::shared_ptr<TileFileSource> source);
  void OpenTileSetDialogNow();
  bool MakeTileSetFromDialog();
  // Starts the job with these settings on a picture file (or, without one,
  // the active view's picture); false, with the warning shown and its text in
  // `refusal` for a map too large, when nothing was started.
  bool StartTileSet(const TileSetDialogState& settings, std::shared_ptr<TileFileSource> file, std::string& refusal);
  void CancelTileSetDialog();
  Finish MakeTileSetJob(std::shared_ptr<TileSetJobInput> input, Progress& progress);
  Session* ShowTileSetResult(const TileSetJobInput& input, TileSetJobOutput& output, double seconds);
  void TilesFromFile(const std::string& path);
  Finish TilesFromFileJob(const std::string& path, Progress& progress);
  void CmdMapToPicture();
  // What the drawing of the map as one picture works from (its layers,
  // sheets, a copy of the document without pixels, the see-through colour).
  std::shared_ptr<MapPictureJobInput> MapPictureInput(const Session& session) const;
  Finish MapToPictureJob(std::shared_ptr<MapPictureJobInput> input, Progress& progress);
  Session* MapToPictureDone(const MapPictureJobInput& input, std::vector<uint8_t> pixels);
  // The map drawn as one picture and written straight to `path` as a PNG,
  // now, with no job and no canvas (the checks of MapPictureRefusal are the
  // caller's). False with a sentence in `error`.
  bool WriteMapPicture(const Session& session, const std::filesystem::path& path, std::string& error);
  std::vector<int32_t> MatchRgbaToViewPalette(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                                              const View* view) const;

  // What the tools keep while the program runs.
  TileAnimationUi animationUi;   // the Tiles panel's "Animation" section
  TileSetMaking maker;           // the tile-set maker's dialog and report
  AutomapState automap;          // the rules map, while drawing, the report, the seed
  TileCollisionState collision;  // "Show on maps", the copied shapes, the section's drags
  TerrainState terrain;          // the chosen terrain set and terrain, the layout settings

 private:
  // The command groups registered at their places (Register).
  void RegisterTerrainCommands();
  void RegisterTileSetMakingCommands();

  ModuleContext& context_;
  PaintTools& tools_;
  EditState& edit_;
  MapModule& maps_;
  MapObjectModule& mapObjects_;
};

}  // namespace qrl
