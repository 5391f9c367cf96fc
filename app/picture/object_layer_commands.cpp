// Object layers and adjustment layers: their one undoable edit each, adding
// them, adding objects, moving an object to another layer and flattening.
#include <algorithm>
#include <memory>

#include "app/edit_state.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/layer_steps.h"
#include "app/picture/picture_module.h"
#include "document/object_layers.h"

namespace qrl {
namespace {

// Adds layers drawn from object lists and layers that hold filter settings, and changes them
// afterwards. EditObjects and EditAdjust run a caller's callback inside context_.UndoAround with a
// merge key, while moving an object, flattening and adding an adjustment layer take the wider
// Document scope. CmdAddObjectLayer opens no scope itself, as the registry wraps it. A changed
// object list needs RenderGeneratedLayer afterwards, and edit_.selectedObject is then set as an
// index into the current layer's list.
const char kLayerLimitText[] = "This image has as many layers as it can have.";

// An empty key stays empty, so that edit never joins a run. Otherwise the layer's id keeps runs on
// different layers apart: "obj:", 7 and "0:pos" give "obj:7:0:pos".
std::string MergeKey(const char* prefix, int32_t layerId, const std::string& key) {
  return key.empty() ? std::string() : prefix + std::to_string(layerId) + ":" + key;
}

}  // namespace

std::string ObjectEditKey(int32_t layerId, const std::string& key) { return MergeKey("obj:", layerId, key); }

// Takes the layer's position, not its id; a position out of range returns before the callback or
// the undo scope is reached.
void PictureModule::EditObjects(Session& session, int32_t layer, const std::string& label, const std::string& key,
                                const std::function<void(std::vector<LayerObject>&)>& edit) {
  Document& d = *session.document;
  if (layer < 0 || size_t(layer) >= d.layers.size()) return;
  context_.UndoAround(cmd::UndoScope::LayerObjects, &session, label, ObjectEditKey(d.layers[size_t(layer)].id, key),
                      [&] {
                        edit(d.layers[size_t(layer)].objects);
                        // Rendered after the callback and still inside the scope, so the step ends
                        // with pixels that match the list.
                        d.RenderGeneratedLayer(layer);
                      });
  ++session.editCounter;
}

cmd::Result PictureModule::CmdAddObjectLayer() {
  Session* s = PictureToEdit(context_.ActiveSession(), tools_);
  if (!s) return cmd::Result::Fail("There's no picture to add an object layer to.");
  // Its undo step is the registry's (layer.object_layer changes the whole picture).
  Document& d = *s->document;
  const int32_t index = d.AddLayer("Objects");
  // A negative index is AddLayer's refusal at the layer limit, so it must be tested before it is
  // used as a position.
  if (index < 0) {
    context_.SetStatus(kLayerLimitText);
    return cmd::Result::Fail(kLayerLimitText);
  }
  d.layers[size_t(index)].kind = LayerKind::Objects;
  d.RenderGeneratedLayer(index);
  ++d.layersVersion;
  ++s->editCounter;
  // The new layer's list is empty, so an index kept from another layer would point at nothing.
  edit_.selectedObject = -1;
  const std::string said =
      "A new object layer: add text (the T icon below, or Text tool > Add as editable text), changeable later.";
  context_.SetStatus(said);
  return cmd::Result::Ok(said);
}

// Only builds the object, from the left colour's palette number and its RGBA value; AddTextObject
// puts it in a layer.
LayerObject PictureModule::NewObject(int32_t kind, int32_t x, int32_t y) const {
  return MakeTextObject(kind, x, y, tools_.leftColour, tools_.leftRgba);
}

void PictureModule::AddTextObject(Session& session, LayerObject object) {
  Document& d = *session.document;
  // Read now because the new-layer path moves the object away before the status line is chosen.
  const bool shape = object.kind == LayerObject::Shape;
  const Layer* active = d.ActiveLayer();
  if (active && active->kind == LayerKind::Objects) {
    // The empty key makes each add a step of its own, even when several follow one another.
    EditObjects(session, d.currentLayer, "Add text", {},
                [&object](std::vector<LayerObject>& list) { list.push_back(object); });
    edit_.selectedObject = int32_t(d.layers[size_t(d.currentLayer)].objects.size()) - 1;
  } else {
    // A new object layer: one step of the whole picture.
    int32_t index = -1;
    // The layer and its first object go in together, so one undo removes both. The callback
    // reports through index, which stays negative when the limit is reached.
    context_.UndoAround(cmd::UndoScope::Document, &session, "Add text", {}, [&] {
      index = d.AddLayer("Text");
      if (index < 0) return;
      Layer& layer = d.layers[size_t(index)];
      layer.kind = LayerKind::Objects;
      d.RenderGeneratedLayer(index);
      ++d.layersVersion;
      layer.objects.push_back(std::move(object));
      // The first render saw an empty list; this one draws the object.
      d.RenderGeneratedLayer(index);
      ++session.editCounter;
    });
    if (index < 0) {
      context_.SetStatus(kLayerLimitText);
      return;
    }
    edit_.selectedObject = 0;
  }
  edit_.selectedPosePart = -1;
  context_.SetStatus(shape
                     ? "Added an editable shape: change it any time in the Layers panel, or with the Pointer's handles."
                     : "Added editable text: change it any time in the Layers panel.");
}

// Both positions must be object layers and index must lie in the source's list, or the call is
// silently ignored; only a locked layer is reported.
void PictureModule::MoveObjectToLayer(Session& session, int32_t from, int32_t index, int32_t to) {
  Document& d = *session.document;
  const int32_t n = int32_t(d.layers.size());
  if (from < 0 || to < 0 || from >= n || to >= n) return;
  Layer& source = d.layers[size_t(from)];
  if (source.kind != LayerKind::Objects || d.layers[size_t(to)].kind != LayerKind::Objects) return;
  if (index < 0 || size_t(index) >= source.objects.size()) return;
  if (source.locked || d.layers[size_t(to)].locked) {
    context_.SetStatus("One of those layers is locked.");
    return;
  }
  context_.UndoAround(cmd::UndoScope::Document, &session, "Move object to layer", {}, [&] {
    // Copied out first: when both positions are the same, push_back may reallocate the very list
    // this object lives in.
    LayerObject moved = source.objects[size_t(index)];
    d.layers[size_t(to)].objects.push_back(std::move(moved));
    std::vector<LayerObject>& list = d.layers[size_t(from)].objects;
    // With from equal to to the copy sits at the end and the original is still at index.
    list.erase(list.begin() + index);
    d.RenderGeneratedLayer(from);
    d.RenderGeneratedLayer(to);
    // selectedObject is read against the current layer, so the target has to become current before
    // the moved object is selected as its last entry.
    d.currentLayer = to;
    d.changed = true;
    ++session.editCounter;
  });
  edit_.selectedObject = int32_t(d.layers[size_t(to)].objects.size()) - 1;
  context_.SetStatus("Moved to \"" + d.layers[size_t(to)].name + "\" (still editable there).");
}

// Does nothing unless the active layer is an object layer. The Document scope keeps the object
// list, so undo makes the text and shapes editable again.
void PictureModule::FlattenObjectLayer(Session& session) {
  Document& d = *session.document;
  const Layer* layer = d.ActiveLayer();
  if (!layer || layer->kind != LayerKind::Objects) return;
  context_.UndoAround(cmd::UndoScope::Document, &session, "Flatten to pixels", {}, [&] {
    d.RasteriseLayer(d.currentLayer);
    ++session.editCounter;
  });
}

cmd::Result PictureModule::CmdAddAdjustmentLayer(int32_t kind, const FilterSettings* settings,
                                                  const std::string& name) {
  Session* s = PictureToEdit(context_.ActiveSession(), tools_);
  if (!s) return cmd::Result::Fail("There's no picture to add an adjustment layer to.");
  Document& d = *s->document;
  int32_t index = -1;
  context_.UndoAround(cmd::UndoScope::Document, s, "New adjustment layer", {}, [&] {
    index = d.AddLayer(name.empty() ? FilterName(kind) : name);
    if (index < 0) return;
    Layer& layer = d.layers[size_t(index)];
    layer.kind = LayerKind::Adjustment;
    // The settings are copied, so the pointer need only live for this call; null gives the kind's
    // defaults.
    layer.adjustment = settings ? *settings : FilterSettings::ForKind(kind);
    ++d.layersVersion;
    ++s->editCounter;
  });
  if (index < 0) {
    context_.SetStatus(kLayerLimitText);
    return cmd::Result::Fail(kLayerLimitText);
  }
  // Names the filter kind even when the caller gave the layer a name of its own.
  const std::string said = std::string(FilterName(kind)) +
                           " adjustment layer: it changes how the layers beneath look, never their pixels. Change it "
                           "here any time; Layer > Merge down bakes it in.";
  context_.SetStatus(said);
  return cmd::Result::Ok(said);
}

void PictureModule::EditAdjust(Session& session, int32_t layer, const std::string& label, const std::string& key,
                               const std::function<void(FilterSettings&)>& edit) {
  Document& d = *session.document;
  if (layer < 0 || size_t(layer) >= d.layers.size()) return;
  context_.UndoAround(cmd::UndoScope::Adjustments, &session, label, MergeKey("adj:", d.layers[size_t(layer)].id, key),
                      [&] {
                        edit(d.layers[size_t(layer)].adjustment);
                        // Nothing is rendered here, unlike in EditObjects, so the document is
                        // marked changed directly.
                        d.changed = true;
                      });
  ++session.editCounter;
}

}  // namespace qrl
