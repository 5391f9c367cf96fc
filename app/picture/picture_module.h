#pragma once
// The picture's own edits: its layers (add, duplicate, delete, move, blend,
// move, timing, a frame's own palette, playing them, onion skins and the
// timeline's state). Each acts on the active
// rename, merge down, wrap-around painting), its object and adjustment
// layers, and its frames (add, delete, move, timing, a frame's own palette,
// playing them). Each acts on the active view's picture as one undo step; a
// refusal goes to the status line.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/onion_skins.h"
#include "app/playback.h"
#include "app/timeline_state.h"
#include "app/undo_scopes.h"
#include "base/pixel_scale.h"
#include "commands/registry.h"
#include "document/document.h"
#include "document/layer_object.h"

namespace qrl {

class ModuleContext;
struct EditState;
struct FilterSettings;
struct PaintTools;
struct Session;

// The frames' timing of a canvas as an undo scope (cmd::UndoScope::FrameTiming):
// every frame's duration kept, and one step of them pushed when any changed.
// The merge key of a change of the current frame's time alone, which keeps a
// run of them one step.
KeptForUndo KeepFrameTiming(Session* session);
std::string FrameTimingMergeKey(const Document& d);
// The layers' names, blend modes and opacities (cmd::UndoScope::LayerSettings),
// and the order of the layers and of the frames by their ids
// (cmd::UndoScope::LayerFrameOrder): each kept, and one step pushed when it
// changed (app/picture/layer_scopes.cpp).
KeptForUndo KeepLayerSettings(Session* session);
KeptForUndo KeepLayerFrameOrder(Session* session);
// The layers, or the frames, a change that only adds them adds
// (cmd::UndoScope::LayersAdded, FramesAdded): the ids there before kept, and
// one step pushed of those added, whose undo takes them out again (the
// layer current before current again) and whose redo puts copies back in
// their places (the frame made current).
KeptForUndo KeepLayersAdded(Session* session);
KeptForUndo KeepFramesAdded(Session* session);
// The active layer, or the current frame, a change takes out
// (cmd::UndoScope::ActiveLayerTakenOut, CurrentFrameTakenOut): a copy kept
// with its place, and one step pushed when it is gone, whose undo puts the
// copy back in its place (the frame made current) and whose redo takes it
// out again.
KeptForUndo KeepActiveLayerTakenOut(Session* session);
KeptForUndo KeepCurrentFrameTakenOut(Session* session);
// The layers' adjustment settings (cmd::UndoScope::Adjustments; only an
// adjustment layer's are more than the defaults): kept by layer id, and one
// step pushed after the change (always, as an adjustment's steps always
// were).
KeptForUndo KeepAdjustments(Session* session);
// The layers' objects in the current frame (cmd::UndoScope::LayerObjects):
// kept by layer id with the frame, and one step pushed after the change
// (always, as an object edit's steps always were) whose undo and redo go to
// that frame and put back the lists, drawing again the layers whose list
// changed.
KeptForUndo KeepLayerObjects(Session* session);

class PictureModule {
 public:
  // Reaches the canvases and the status line through the context; reads
  // the drawing tools (a stroke held, the drawing colour) and sets the
  // chosen object of the edit state.
  PictureModule(ModuleContext& context, PaintTools& tools, EditState& edit)
      : context_(context), tools_(tools), edit_(edit) {}
  PictureModule(const PictureModule&) = delete;
  PictureModule& operator=(const PictureModule&) = delete;

  // Layers. A refusal is shown in the status line and answered as a failure
  // with the same sentence; a silent refusal (no canvas, a stroke held)
  // fails with no sentence.
  cmd::Result CmdAddLayer(const std::string& name);
  cmd::Result CmdDuplicateLayer();
  cmd::Result CmdDeleteLayer();
  cmd::Result CmdMoveLayer(int offset);
  cmd::Result CmdMoveLayerTo(int from, int to);
  cmd::Result CmdSetLayerBlend(int position, BlendMode mode, int opacity, bool undoable);
  cmd::Result CmdRenameLayer(int position, const std::string& name);
  cmd::Result CmdMergeDown();
  void SetWrapAround(Session& session, bool on);

  // A true-colour picture whose palette is locked paints only in the locked
  // colours: while the active view shows one (not a tile map), the two
  // true-colour drawing colours become the nearest locked colours, the
  // see-through colour number skipped, each keeping its alpha.
  void SnapDrawingColours();

  // Resizes every layer and frame of the active picture (Document::Resize):
  // picture.resize's body, whose one undo step "Resize" the registry makes;
  // clears the selection and fits the views
  // again. Empty when resized, else the sentence that says why not (no
  // picture, or the resize refused); nothing changes then.
  std::string ResizePicture(ResizeKind kind, int32_t width, int32_t height, int32_t darkLines);

  // Object and adjustment layers (app/picture/object_layer_commands.cpp).
  // Every edit of a layer's object list (or of an adjustment layer's filter)
  // is one step through EditObjects (EditAdjust): a bad position does
  // nothing; a non-empty key merges a run of edits into one step. The adds
  // act on the active view's session; refusals go to the status line (the
  // new object layer also answers its refusal as a failure with that sentence).
  void EditObjects(Session& session, int32_t layer, const std::string& label, const std::string& key,
                   const std::function<void(std::vector<LayerObject>&)>& edit);
  cmd::Result CmdAddObjectLayer();  // layer.object_layer's body: its undo step is the registry's
  void AddTextObject(Session& session, LayerObject object);
  // A new object of MakeTextObject's kind at (x, y) in the left drawing colour.
  LayerObject NewObject(int32_t kind, int32_t x, int32_t y) const;
  void MoveObjectToLayer(Session& session, int32_t from, int32_t index, int32_t to);
  // The active object layer made pixels as one "Flatten to pixels" step.
  void FlattenObjectLayer(Session& session);
  cmd::Result CmdAddAdjustmentLayer(int32_t kind, const FilterSettings* settings, const std::string& name);
  void EditAdjust(Session& session, int32_t layer, const std::string& label, const std::string& key,
                  const std::function<void(FilterSettings&)>& edit);

  // Frames: nothing at all without a picture, on a tile map or while a
  // stroke is held.
  void CmdAddFrame(bool copy);
  void CmdDeleteFrame();
  void CmdMoveFrame(int offset);
  void CmdSetFrameDuration(int ms, bool all);
  // Makes the frame `step` places from the current one current, wrapping round.
  void GoToFrame(int step);
  // Gives the current frame a palette of its own, or the shared one again.
  void CmdSetOwnPalette(bool own);
  // Starts playing the active picture, or stops whatever plays.
  void TogglePlayback();
  // Milliseconds from `nowMs` (SDL ticks) until playback shows its next
  // frame; -1 when nothing plays.
  int64_t PlaybackDueMs(double nowMs) const;

  // Animation: playing the frames, the onion skins shown around the current
  // frame, and the Timeline window's state.
  Playback playback;
  OnionSkins onionSkins;
  TimelineState timeline;

 private:
  ModuleContext& context_;
  PaintTools& tools_;
  EditState& edit_;
};

}  // namespace qrl
