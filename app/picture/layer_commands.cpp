// The layer commands: add, duplicate, delete, move, blend, rename and merge
// down, each one undo step on the active canvas, and wrap-around painting.
#include <algorithm>
#include <functional>
#include <memory>

#include "app/edit_state.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/picture/picture_module.h"
#include "app/content_kind.h"
#include "app/kind_edit_steps.h"
#include "app/layer_steps.h"
#include "document/memory_needs.h"
#include "document/merge_down.h"
#include "platform/memory_room.h"

namespace qrl {
namespace {

// A refusal the user sees: in the status line, and as the answer.
cmd::Result Refuse(const ModuleContext& context, const std::string& text) {
  context.SetStatus(text);
  return cmd::Result::Fail(text);
}

// The limit is asked of the document as it stands, so the sentence follows its size: a limit of 8
// reads "up to 8 layers".
std::string LayerLimitText(const Document& d) {
  return "This image can have up to " + std::to_string(d.LayerLimit()) +
         " layers (big images get fewer, so they fit in memory).";
}

}  // namespace

// Gives null while a stroke is held, so no layer is added, moved or taken out under it. A session
// that comes back may still have no document, so callers test that themselves.
Session* CanvasToEdit(Session* active, const PaintTools& tools) {
  return active && !tools.strokeActive ? active : nullptr;
}

// Null passes straight through WithPart here, both for no canvas and for a held stroke.
// CmdMoveLayerTo and CmdMergeDown read the document without another test, so a session returned
// from here has to hold one.
Session* PictureToEdit(Session* active, const PaintTools& tools) {
  return WithPart(CanvasToEdit(active, tools), ContentPart::Pixels);
}

Session* MapToEdit(Session* canvas, const PaintTools& tools) {
  return !tools.strokeActive ? WithPart(canvas, ContentPart::Map) : nullptr;
}

// Replaces all of `d` but its path, so undoing a change made before a "save as" keeps the new file
// name. Each version ends above both documents' numbers: with d at 7 and the copy at 4 it becomes
// 8, so a reader that remembers 7 or 4 sees a change.
void PutWholeDocument(Document& d, const Document& copy) {
  const std::filesystem::path path = d.path;
  const uint64_t layers = std::max(d.layersVersion, copy.layersVersion) + 1;
  const uint64_t palette = std::max(d.paletteVersion, copy.paletteVersion) + 1;
  const uint64_t frames = std::max(d.framesVersion, copy.framesVersion) + 1;
  // Overwrites the path and the versions too, which is why they are worked out above and written
  // back below.
  d = copy;
  d.path = path;
  d.layersVersion = layers;
  d.paletteVersion = palette;
  d.framesVersion = frames;
  // The width and height are the copy's by now. The corners are inclusive: a 16 x 8 picture is
  // dirty from 0, 0 to 15, 7.
  for (Layer& layer : d.layers) layer.dirty = IntRect{0, 0, d.width - 1, d.height - 1};
}

void PushWholeDocumentStep(Session& session, const std::string& label, std::shared_ptr<const Document> before,
                           std::shared_ptr<const Document> after) {
  // The actions hold a reference to this one Document object, so the session needs a document here
  // and that object has to outlive the step.
  auto put = [&d = *session.document](std::shared_ptr<const Document> copy) {
    return [copy = std::move(copy), &d]() {
      PutWholeDocument(d, *copy);
      // Comes after the copy, whose own flag dates from when it was taken: undoing past a save
      // leaves the document changed.
      d.changed = true;
    };
  };
  // Counted before the next line moves both pointers away. Both copies live as long as the step,
  // so both count towards its size.
  const uint64_t bytes = (before ? DocumentBytes(*before) : 0) + (after ? DocumentBytes(*after) : 0);
  session.undo.Push(label, put(std::move(before)), put(std::move(after)), {}, bytes);
}

namespace {

// The add and duplicate layer commands: the canvas in front gains the layer
// `add` makes (its index, or -1 when the picture refuses one) as one step of
// that label; a tile map, a picture without room for one more and a silent
// refusal (no canvas, a stroke held) change nothing.
cmd::Result AddLayerStep(const ModuleContext& context, const PaintTools& tools, const std::string& label,
                         const std::function<int32_t(Document&)>& add) {
  Session* s = CanvasToEdit(context.ActiveSession(), tools);
  if (!s) return cmd::Result::Fail({});
  // Asked before the document is tested, so a kind that takes no new layers gives its sentence
  // even when the session holds no document.
  if (const std::string& no = EditStepsOf(s->Kind()).noNewLayer; !no.empty()) return Refuse(context, no);
  if (!s->document) return cmd::Result::Fail({});
  Document& d = *s->document;
  if (const std::string room = LayerRoomRefusal(d); !room.empty()) return Refuse(context, room);
  int32_t index = -1;
  // `add` runs inside the call, so `index` is set by the next line. When nothing was added the
  // scope finds no new layer id and pushes no step.
  context.UndoAround(cmd::UndoScope::LayersAdded, s, label, {}, [&] { index = add(d); });
  if (index < 0) return Refuse(context, LayerLimitText(d));
  return cmd::Result::Ok();
}

}  // namespace

cmd::Result PictureModule::CmdAddLayer(const std::string& name) {
  return AddLayerStep(context_, tools_, "New layer", [&name](Document& d) { return d.AddLayer(name); });
}

// Copies the active layer, read when the step runs. Refusals for kind, memory and layer limit are
// those of AddLayerStep.
cmd::Result PictureModule::CmdDuplicateLayer() {
  return AddLayerStep(context_, tools_, "Duplicate layer", [](Document& d) { return d.DuplicateLayer(d.currentLayer); });
}

cmd::Result PictureModule::CmdDeleteLayer() {
  Session* s = CanvasToEdit(context_.ActiveSession(), tools_);
  if (!s || !s->document) return cmd::Result::Fail({});
  Document& d = *s->document;
  if (d.layers.size() < 2) return Refuse(context_, "An image always keeps at least one layer.");
  // Must be the active layer: the ActiveLayerTakenOut scope copies the layer at currentLayer
  // beforehand, and undo puts that copy back.
  const int32_t index = d.currentLayer;
  if (index < 0 || size_t(index) >= d.layers.size()) return cmd::Result::Fail({});
  bool deleted = false;
  context_.UndoAround(cmd::UndoScope::ActiveLayerTakenOut, s, "Delete layer", {},
                      [&] { deleted = d.DeleteLayer(index); });
  return deleted ? cmd::Result::Ok() : cmd::Result::Fail({});
}

cmd::Result PictureModule::CmdMoveLayer(int offset) {
  Session* s = CanvasToEdit(context_.ActiveSession(), tools_);
  if (!s || !s->document) return cmd::Result::Fail({});
  Document& d = *s->document;
  const int32_t index = d.currentLayer;
  bool moved = false;
  // The index is tested inside the step, so a bad one, or a move past either end, leaves the order
  // as it was and `moved` false. A positive offset goes towards the top.
  context_.UndoAround(cmd::UndoScope::LayerFrameOrder, s, offset > 0 ? "Move layer up" : "Move layer down", {},
                      [&] { moved = index >= 0 && size_t(index) < d.layers.size() && d.MoveLayer(index, offset); });
  return moved ? cmd::Result::Ok() : cmd::Result::Fail({});
}

cmd::Result PictureModule::CmdMoveLayerTo(int from, int to) {
  Session* s = PictureToEdit(context_.ActiveSession(), tools_);
  // Tests `s` before reading its document. `to` has no upper bound here: MoveLayerTo answers false
  // for a place past the top, such as 2 in a picture of two layers.
  if (from < 0 || to < 0 || from == to || !s || size_t(from) >= s->document->layers.size())
    return cmd::Result::Fail({});
  Document& d = *s->document;
  bool moved = false;
  context_.UndoAround(cmd::UndoScope::LayerFrameOrder, s, "Move layer", {}, [&] { moved = d.MoveLayerTo(from, to); });
  return moved ? cmd::Result::Ok() : cmd::Result::Fail({});
}

// Doesn't ask whether a stroke is held. With `undoable` false the values are written and the
// document marked changed, but no step is pushed.
cmd::Result PictureModule::CmdSetLayerBlend(int position, BlendMode mode, int opacity, bool undoable) {
  Session* s = context_.ActiveSession();
  if (!s || !s->document || position < 0 || size_t(position) >= s->document->layers.size())
    return cmd::Result::Fail({});
  Document& d = *s->document;
  // Clamped before the cast, which would otherwise wrap: 300 becomes 255 rather than 44, and -5
  // becomes 0.
  const uint8_t newOpacity = uint8_t(std::clamp(opacity, 0, 255));
  Layer& layer = d.layers[position];
  if (layer.blend == mode && layer.opacity == newOpacity && undoable) return cmd::Result::Ok();
  const auto set = [&] {
    layer.blend = mode;
    layer.opacity = newOpacity;
    d.changed = true;
  };
  if (undoable)
    context_.UndoAround(cmd::UndoScope::LayerSettings, s, "Layer blend", {}, set);
  else
    set();
  return cmd::Result::Ok();
}

cmd::Result PictureModule::CmdRenameLayer(int position, const std::string& name) {
  Session* s = context_.ActiveSession();
  if (!s || !s->document || position < 0 || size_t(position) >= s->document->layers.size() || name.empty())
    return cmd::Result::Fail({});
  Document& d = *s->document;
  Layer& layer = d.layers[position];
  // The same name counts as success but makes no step and leaves the document unmarked, while an
  // empty name has already failed above.
  if (layer.name == name) return cmd::Result::Ok();
  context_.UndoAround(cmd::UndoScope::LayerSettings, s, "Rename layer", {}, [&] {
    layer.name = name;
    d.changed = true;
  });
  return cmd::Result::Ok();
}

cmd::Result PictureModule::CmdMergeDown() {
  Session* s = PictureToEdit(context_.ActiveSession(), tools_);
  if (!s) return cmd::Result::Fail({});
  Document& d = *s->document;
  const int32_t index = d.currentLayer;
  // Worked out before the merge, which takes one of these two layers away. An index of 0 has no
  // layer below and gives false.
  const bool objects = index >= 1 && size_t(index) < d.layers.size() &&
                       d.layers[index].kind == LayerKind::Objects && d.layers[index - 1].kind == LayerKind::Objects;
  // The step keeps the picture as it was and as it becomes.
  if (const std::string room = MemoryRefusal(2 * DocumentBytes(d), "Merging down"); !room.empty())
    return Refuse(context_, room);
  std::string error;
  bool merged = false;
  // The index goes in untested: MergeDown itself refuses the bottom layer and puts the reason in
  // `error`, which the user then sees.
  context_.UndoAround(cmd::UndoScope::Document, s, "Merge down", {}, [&] { merged = MergeDown(d, index, error); });
  if (!merged) return Refuse(context_, error);
  // The selection is an index into a layer's objects, and after the merge it could point at
  // another object or at none.
  edit_.selectedObject = -1;
  const std::string text =
      objects ? "Merged: the objects joined the layer below, still editable." : "Merged onto the layer below.";
  context_.SetStatus(text);
  return cmd::Result::Ok(text);
}

// Not an undo step: it only marks the head changed. Asking for the state already set leaves the
// flag and the status line alone.
void PictureModule::SetWrapAround(Session& session, bool on) {
  if (!WithPart(&session, ContentPart::Pixels) || !session.document || session.document->wrapAround == on) return;
  session.document->wrapAround = on;
  session.Head().changed = true;
  context_.SetStatus(on ? "Wrap around: the picture repeats round itself, and paint over an edge comes in at the other side."
               : "Wrap around is off: paint stops at the edges.");
}

void PictureModule::SnapDrawingColours() {
  const Session* session = FrontWith(context_, ContentPart::Pixels);
  if (const Document* document = session ? session->document.get() : nullptr) tools_.SnapToLockedColours(*document);
}

}  // namespace qrl
