#pragma once
// Map objects, stamps, block maps and game levels as one part of the program:
// the object tool's state and its press, drag, release and keys on a map
// view; the undo steps of object lists and templates; image and object
// layers' making; the user's stamps; painting with blocks and chunks; the
// saved block-map formats and the levels read from machines' files. The App
// holds one MapObjectModule (App::mapObjects), which the rest of the program
// calls through that member; the windows are in panels/.
#include <cstdint>
#include <string>
#include <vector>

#include "app/map_objects/block_painting.h"
#include "app/map_objects/machine_levels.h"
#include "app/map_objects/object_tool.h"
#include "app/map_objects/stamps.h"
#include "app/module.h"
#include "base/point.h"
#include "mapobjects/block_map.h"
#include "mapobjects/map_object.h"
#include "tilemap/cell_journal.h"
#include "tileset/tile_brush.h"

namespace qrl {

struct EditState;
struct KeyInput;
class MapModule;
struct PaintTools;
struct Session;
struct View;
struct BlockFormat;

// Its command groups (appcmd/maps/map_object_groups.h) are added by
// the App's command table with the parts they reach; it adds nothing else.
class MapObjectModule {
 public:
  // The module reaches the program through its context (app/module.h). The
  // tools' state (the object drag is a stroke; the tile brush and the random
  // tiles of the stamps) and the map module (layer lists and their steps)
  // come at construction: the life cycle makes the map module first.
  MapObjectModule(ModuleContext& context, PaintTools& tools, EditState& edit, MapModule& maps)
      : context_(context), tools_(tools), edit_(edit), maps_(maps) {}

  ObjectTool objectTool;        // the map object tool, alike for every map view
  StampLibrary stampLibrary;    // the saved stamps and the quick stamps
  BlockPainting blockPainting;  // block and chunk painting, the Block map window
  OpenLevelDialog openLevel;    // the Open a game level dialog

  // Stamps (stamps.cpp). LoadStamps reads the stamps file into the list
  // (once a run; a note on the status line when it couldn't be read whole).
  // SaveStamps writes the list: false with the sentence in `message`, or
  // true with `message` empty or saying where an unread old file was kept.
  // FindStamp loads on first need and gives the stamp of exactly that name.
  // BrushVariationAt is the brush to paint at cell (x, y): one of a stamp's
  // variations, chosen with the random seed. StampBrushProblem is why the
  // tile brush can't become a stamp ("" when it can); StampTileSetNote why a
  // stamp's tiles won't all show on the map in front ("" when they will).
  void LoadStamps();
  bool SaveStamps(std::string& message);
  Stamp* FindStamp(const std::string& name);
  TileBrush BrushVariationAt(const TileBrush& brush, int32_t x, int32_t y) const;
  std::string StampBrushProblem() const;
  std::string StampTileSetNote(const Stamp& stamp) const;

  // Undo steps of map objects (map_object_steps.cpp). PushObjectsStep
  // records an edit already made to object layer `layer`'s objects, given
  // the list as it was: with `noteOverrides`, every template copy the edit
  // changed makes those fields and properties its own first; no step when
  // the list is unchanged or the index names no object layer.
  // The step is one of the map-objects scope (KeepMapObjects), taken into an
  // open step that holds it. A non-empty key joins steps of the same key
  // ("objs:", the session's id, ":" and the key).
  void PushObjectsStep(Session& session, int32_t layer, const std::string& label, std::vector<MapObject> before,
                       const std::string& key, bool noteOverrides);
  // The map-objects undo scope (cmd::UndoScope::MapObjects) of a tile map:
  // its templates and every layer's objects kept, and one step of them
  // pushed when any changed (nothing kept for a picture). ChangeMapObjects
  // makes `change` one step of it named `label` (when it changed anything;
  // joined to the last step of the same non-empty `mergeKey`), or leaves it
  // to an open step that holds it (a flagged command's).
  KeptForUndo KeepMapObjects(Session* session);
  void ChangeMapObjects(Session& session, const std::string& label, const std::function<void()>& change,
                        const std::string& mergeKey = {});

  // AddImageLayer puts an image layer showing `picture` (a 256-colour copy,
  // opened beside the map, of a true-colour one) right above the active
  // layer and makes it active, as one step "New image layer"; false, nothing
  // changed, at 16 layers, while a stroke is drawn or when the copy fails (the
  // status line says why). GoToObject chooses object `id`, makes its layer
  // the active one (not while a stroke is drawn), centres every view of the
  // session on it and names it in the status line; false, with "There's no
  // object n on this map.", when no object has the id (map_object_layers.cpp).
  // AddObjectLayer puts an empty object layer named `name` (the next
  // "Objects n" when empty) in `colour` right above the active layer and
  // makes it active, as one step "New object layer"; false, nothing changed,
  // at 16 layers or while a stroke is drawn.
  bool AddImageLayer(Session& map, Session& picture, bool repeatX, bool repeatY, const std::string& name);
  bool GoToObject(Session& session, int32_t id);
  bool AddObjectLayer(Session& session, const std::string& name, Rgb colour = MapLayerInfo::kDefaultObjectColour);

  // The object tool on a map view (map_object_tool.cpp): a press of button 0
  // (left) or 1 (right) at map pixel (x, y) of the view, the drag (the
  // object changed live), the release (the objects put back and the
  // gesture's command line run: map.object, map.object_move, _size, _turn,
  // _point or _path, one undo step), Escape during a drag (the objects as they were
  // at the press), and the keys of a polygon or polyline being drawn on the
  // active object layer: Escape drops its points, Enter finishes it and
  // Backspace takes its last point back (true when one was used).
  void ObjectToolPress(View* view, int32_t x, int32_t y, int32_t button);
  void DragMapObject(int32_t x, int32_t y);
  void FinishObjectDrag(Session& session);
  void CancelObjectDrag(Session& session);
  bool ObjectShapeKeys(const KeyInput& keys);

  // What the chosen object's keys and their commands act on
  // (map_object_tool.cpp; the commands in object_key_commands.cpp): the
  // chosen object when it lies on the active object layer of the map view
  // in front and no press is held, with its canvas and layer; an empty
  // ChosenMapObject otherwise. NudgeChosenObject moves it by (dx, dy) layer
  // pixels as the step "Nudge object", which takes in the nudges of the same
  // object right before it; false, nothing changed, when none is chosen.
  struct ChosenMapObject {
    Session* session = nullptr;
    int32_t layer = -1;
    MapObject* object = nullptr;
  };
  ChosenMapObject ChosenForKeys();
  bool NudgeChosenObject(int32_t dx, int32_t dy);

  // Block painting (block_painting.cpp; the overlay, the window and its
  // export items in panels/map_objects/block_map_window.cpp). CanPaintBlocks: the map
  // tools place blocks (chunks with CanPaintChunks) on the active layer now;
  // BlockPaintStep: the cells one stamp covers. PlaceBlocksInRect places the
  // brush at the grid positions between two corners (every one, or the
  // border only), inside the selection. EditBlockEveryCopy and
  // EditChunkEveryCopy carry a stroke's change into the block (or chunk)
  // itself and every copy of it.
  bool CanPaintBlocks(const Session& session) const;
  bool CanPaintChunks(const Session& session) const;
  Point BlockPaintStep(const Session& session) const;
  void PlaceBlocksInRect(Session& session, Point corner1, Point corner2, bool filled);
  void EditBlockEveryCopy(Session& session, const CellJournal& strokeJournal);
  void EditChunkEveryCopy(Session& session, const std::vector<BlockPlacement>& before);
  std::string BlockMapReadyCheck() const;

  // Saved block-map formats (machine_levels.cpp): the first saved format
  // named exactly `name` (id "user:" + name); every saved text of that name
  // taken out of the settings' list (true when it got shorter; the caller
  // saves the settings).
  bool FindSavedBlockFormat(const std::string& name, BlockFormat& format) const;
  bool RemoveSavedBlockFormats(const std::string& name);
  // Game levels (machine_levels.cpp). OpenMachineLevel reads the level whose
  // files are `base` + each suffix in `format` and opens it as a tile-set
  // canvas and a block-map canvas drawn from it (returned), with the status
  // line saying what was read; null with a sentence in `error`.
  Session* OpenMachineLevel(const std::string& base, const BlockFormat& format, int32_t acrossHint,
                            std::string& error);

 private:
  ModuleContext& context_;
  PaintTools& tools_;
  EditState& edit_;
  MapModule& maps_;
};

}  // namespace qrl
