// The undo scopes of a picture's layers and frames: the layers' settings
// (cmd::UndoScope::LayerSettings), the order of the layers and of the frames
// (cmd::UndoScope::LayerFrameOrder) and the layers or frames a change adds
// (LayersAdded, FramesAdded) or takes out (ActiveLayerTakenOut,
// CurrentFrameTakenOut), the layers' adjustment settings (Adjustments) and
// their objects (LayerObjects).
// Each keeps only what it names, and finds layers and frames by their ids.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/picture/picture_module.h"
#include "app/session.h"
#include "document/document.h"
#include "document/layer_object.h"
#include "document/memory_needs.h"
#include "filters/filter_settings.h"

namespace qrl {
namespace {

// What the settings scope keeps of one layer.
struct LayerSetting {
  // Used to find the layer again, since its place may have changed by then. It also takes part in
  // the comparison, so a reordered or longer list counts as a change.
  int32_t id;
  std::string name;
  BlendMode blend;
  uint8_t opacity;
  bool operator==(const LayerSetting&) const = default;
};

std::vector<LayerSetting> SettingsOf(const Document& d) {
  std::vector<LayerSetting> list;
  list.reserve(d.layers.size());
  for (const Layer& l : d.layers) list.push_back({l.id, l.name, l.blend, l.opacity});
  return list;
}

// Each layer still there takes its kept name, blend mode and opacity.
UndoStack::Action PutSettings(Document& d, std::shared_ptr<const std::vector<LayerSetting>> list) {
  // The list is shared and constant, so undo and redo can run any number of times from it. `d` is
  // held by reference and has to outlive the action.
  return [&d, list = std::move(list)]() {
    for (const LayerSetting& kept : *list) {
      const int32_t i = d.FindLayer(kept.id);
      // A layer that has since gone is passed over, and one that isn't in the list keeps its
      // settings.
      if (i < 0) continue;
      Layer& layer = d.layers[size_t(i)];
      layer.name = kept.name;
      layer.blend = kept.blend;
      layer.opacity = kept.opacity;
    }
  };
}

// The ids of the layers and of the frames, bottom layer and first frame first.
struct StackOrder {
  std::vector<int32_t> layers, frames;
  bool operator==(const StackOrder&) const = default;
};

StackOrder OrderOf(const Document& d) {
  StackOrder order;
  for (const Layer& l : d.layers) order.layers.push_back(l.id);
  for (const Frame& f : d.frames) order.frames.push_back(f.id);
  return order;
}

// Searches from place `from` on and gives -1 when the id isn't there, so a caller can leave out
// frames it has already placed.
int32_t FrameAt(const Document& d, int32_t id, size_t from) {
  for (size_t i = from; i < d.frames.size(); ++i)
    if (d.frames[i].id == id) return int32_t(i);
  return -1;
}

// The layers and frames still there go back into the kept order through the
// document's own moves, so the active layer and the current frame stay with
// their own layer and frame.
UndoStack::Action PutOrder(Document& d, std::shared_ptr<const StackOrder> order) {
  // Fills the places from the bottom up. With layers 3, 1, 2 and a kept order of 1, 2, 3, layer 1
  // moves from place 1 to 0, giving 1, 3, 2; then layer 2 moves from place 2 to 1, giving 1, 2, 3.
  return [&d, order = std::move(order)]() {
    int32_t place = 0;
    for (int32_t id : order->layers) {
      const int32_t at = d.FindLayer(id);
      // A missing layer doesn't use up a place, so the rest close the gap. Layers unknown to the
      // kept order end up above the placed ones.
      if (at < 0) continue;
      if (at != place) d.MoveLayerTo(at, place);
      ++place;
    }
    size_t next = 0;
    for (int32_t id : order->frames) {
      // Places below `next` are already settled, so the search starts there and `at` is never less
      // than `next`.
      int32_t at = FrameAt(d, id, next);
      if (at < 0) continue;
      // Frames move one place at a time: from 3 to 1 takes two moves, and the frames between shift
      // up by one.
      for (; at > int32_t(next); --at) d.MoveFrame(at, -1);
      ++next;
    }
  };
}

bool Holds(const std::vector<int32_t>& ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

// A layer or frame added, and its place.
template <typename T>
struct Added {
  // The place in the stack once the change is complete, not at the moment of adding.
  int32_t index;
  T copy;
};

}  // namespace

namespace {

// A part of the picture kept whole (`of`), and one step of it as it was and
// as it became (each put back by `put`) when it changed.
template <typename T>
KeptForUndo KeepPart(Session* session, T (*of)(const Document&),
                     UndoStack::Action (*put)(Document&, std::shared_ptr<const T>)) {
  // With no document there is nothing to keep, and the empty answer carries no session and no
  // function.
  if (!session || !session->document) return {};
  Document* d = session->document.get();
  // Taken now, before the change. The function returned below runs after it, reads the same part
  // again and compares.
  auto before = std::make_shared<const T>(of(*d));
  return {session, [session, d, before, of, put](const std::string& label, const std::string& mergeKey) {
            // The actions work on this one Document object. If the session holds another by now,
            // the kept part doesn't belong to it and no step is pushed.
            if (session->document.get() != d) return false;
            auto after = std::make_shared<const T>(of(*d));
            // Answers false for a change that came to nothing, such as a refused move, so the undo
            // list gains no empty step.
            if (*after == *before) return false;
            session->undo.Push(label, put(*d, before), put(*d, std::move(after)), mergeKey);
            return true;
          }};
}

}  // namespace

KeptForUndo KeepLayerSettings(Session* session) { return KeepPart(session, SettingsOf, PutSettings); }

KeptForUndo KeepLayerFrameOrder(Session* session) { return KeepPart(session, OrderOf, PutOrder); }

KeptForUndo KeepLayersAdded(Session* session) {
  if (!session || !session->document) return {};
  Document* d = session->document.get();
  // Ids are enough beforehand: whatever has an unknown id afterwards is new, and only those layers
  // are copied whole.
  const std::vector<int32_t> before = OrderOf(*d).layers;
  const int32_t currentBefore = d->currentLayer;
  return {session, [session, d, before, currentBefore](const std::string& label, const std::string& mergeKey) {
            if (session->document.get() != d) return false;
            auto added = std::make_shared<std::vector<Added<Layer>>>();
            uint64_t bytes = 0;
            // Goes from the bottom up, which redo relies on: if a, b became a, x, b, y, then x
            // goes in at 1 and y at 3, each place being right once the lower ones are filled.
            for (size_t i = 0; i < d->layers.size(); ++i)
              if (!Holds(before, d->layers[i].id)) {
                const Layer& layer = d->layers[i];
                added->push_back({int32_t(i), layer});
                // One byte for each palette pixel and four for each rgba one: a 16 x 8 palette
                // layer counts 128 bytes.
                bytes += uint64_t(layer.pixels.size()) + 4 * uint64_t(layer.rgba.size());
              }
            if (added->empty()) return false;
            session->undo.Push(
                label,
                [d, added, currentBefore]() {
                  // Looks each layer up by id at the time of the undo, as a place noted earlier
                  // may no longer be its own.
                  for (const auto& a : *added) d->DeleteLayer(d->FindLayer(a.copy.id));
                  // The active layer goes back to where it was before the change, held to the top
                  // layer in case fewer remain.
                  d->currentLayer = std::min(currentBefore, int32_t(d->layers.size()) - 1);
                },
                [d, added]() {
                  for (const auto& a : *added) d->InsertLayer(a.index, a.copy);
                },
                mergeKey, bytes);
            return true;
          }};
}

KeptForUndo KeepFramesAdded(Session* session) {
  if (!session || !session->document) return {};
  Document* d = session->document.get();
  const std::vector<int32_t> before = OrderOf(*d).frames;
  return {session, [session, d, before](const std::string& label, const std::string& mergeKey) {
            if (session->document.get() != d) return false;
            auto added = std::make_shared<std::vector<Added<Frame>>>();
            // Ascending order matters as it does for layers. Each new frame is taken through
            // CopyFrame, so the step owns its content.
            for (int32_t i = 0; i < d->FrameCount(); ++i)
              if (!Holds(before, d->frames[size_t(i)].id)) added->push_back({i, d->CopyFrame(i)});
            if (added->empty()) return false;
            session->undo.Push(
                label,
                [d, added]() {
                  for (const auto& a : *added) d->DeleteFrame(FrameAt(*d, a.copy.id, 0));
                },
                [d, added]() {
                  // Each frame put back becomes the current one, so after a redo the last of them
                  // is current. A refused insert leaves the current frame alone.
                  for (const auto& a : *added)
                    if (d->InsertFrame(a.index, a.copy)) d->SetCurrentFrame(a.index);
                },
                mergeKey, FrameBytes(*d));
            return true;
          }};
}

KeptForUndo KeepActiveLayerTakenOut(Session* session) {
  if (!session || !session->document) return {};
  Document* d = session->document.get();
  const int32_t index = d->currentLayer;
  if (index < 0 || size_t(index) >= d->layers.size()) return {};
  // The whole layer is copied before the change, as its pixels can't be had afterwards.
  auto copy = std::make_shared<const Layer>(d->layers[size_t(index)]);
  return {session, [session, d, copy, index](const std::string& label, const std::string& mergeKey) {
            // Pushes only when the layer's id has really gone, so a refused deletion leaves no
            // step. Any other layer the change took out isn't kept here.
            if (session->document.get() != d || d->FindLayer(copy->id) >= 0) return false;
            const uint64_t bytes = uint64_t(copy->pixels.size()) + 4 * uint64_t(copy->rgba.size());
            session->undo.Push(
                label, [d, copy, index]() { d->InsertLayer(index, *copy); },
                [d, copy]() { d->DeleteLayer(d->FindLayer(copy->id)); }, mergeKey, bytes);
            return true;
          }};
}

KeptForUndo KeepCurrentFrameTakenOut(Session* session) {
  if (!session || !session->document) return {};
  Document* d = session->document.get();
  const int32_t index = d->currentFrame;
  if (index < 0 || index >= d->FrameCount()) return {};
  // Copied ahead of the change, like the active layer above: afterwards the frame's content is
  // gone.
  auto copy = std::make_shared<const Frame>(d->CopyFrame(index));
  return {session, [session, d, copy, index](const std::string& label, const std::string& mergeKey) {
            // The frame's id has to be missing by now, or nothing was taken out and there is no
            // step.
            if (session->document.get() != d || FrameAt(*d, copy->id, 0) >= 0) return false;
            session->undo.Push(
                label,
                [d, copy, index]() {
                  // Undo shows the returned frame again by making it current, but only if the
                  // document took it back.
                  if (d->InsertFrame(index, *copy)) d->SetCurrentFrame(index);
                },
                [d, copy]() { d->DeleteFrame(FrameAt(*d, copy->id, 0)); }, mergeKey, FrameBytes(*d));
            return true;
          }};
}

// Keeps each layer's adjustment by layer id. It doesn't compare before with after, so calling the
// returned function pushes a step even when no setting changed, as long as the document is the
// same.
KeptForUndo KeepAdjustments(Session* session) {
  if (!session || !session->document) return {};
  Document* d = session->document.get();
  using Kept = std::vector<std::pair<int32_t, FilterSettings>>;
  const auto of = [](const Document& doc) {
    Kept list;
    for (const Layer& l : doc.layers) list.emplace_back(l.id, l.adjustment);
    return list;
  };
  const auto put = [d](std::shared_ptr<const Kept> list) {
    return [d, list]() {
      for (const auto& [id, settings] : *list) {
        const int32_t i = d->FindLayer(id);
        if (i < 0) continue;
        d->layers[size_t(i)].adjustment = settings;
        // Marked only when a layer was found, so a step whose layers have all gone leaves the flag
        // as it was.
        d->changed = true;
      }
    };
  };
  auto before = std::make_shared<const Kept>(of(*d));
  return {session, [session, d, before, of, put](const std::string& label, const std::string& mergeKey) {
            if (session->document.get() != d) return false;
            session->undo.Push(label, put(before), put(std::make_shared<const Kept>(of(*d))), mergeKey);
            return true;
          }};
}

KeptForUndo KeepLayerObjects(Session* session) {
  if (!session || !session->document) return {};
  Document* d = session->document.get();
  using Kept = std::vector<std::pair<int32_t, std::vector<LayerObject>>>;
  const auto of = [](const Document& doc) {
    Kept list;
    for (const Layer& l : doc.layers) list.emplace_back(l.id, l.objects);
    return list;
  };
  // The frame being edited, remembered by id because its place may change. 0 stands for a document
  // without frames.
  const int32_t frameId = d->frames.empty() ? 0 : d->frames[size_t(d->currentFrame)].id;
  const auto put = [d, frameId](std::shared_ptr<const Kept> list) {
    return [d, frameId, list]() {
      // The layers hold the current frame's objects, so that frame is brought back first;
      // otherwise undo would write its objects over those of another frame. If it has been
      // deleted, nothing is put back.
      if (frameId != 0 && (d->frames.empty() || d->frames[size_t(d->currentFrame)].id != frameId)) {
        const int32_t at = FrameAt(*d, frameId, 0);
        if (at < 0) return;
        d->SetCurrentFrame(at);
      }
      for (const auto& [id, objects] : *list) {
        const int32_t i = d->FindLayer(id);
        // Layers whose objects are already the kept ones are passed over, which spares them a new
        // rendering.
        if (i < 0 || d->layers[size_t(i)].objects == objects) continue;
        d->layers[size_t(i)].objects = objects;
        // The layer's pixels are made from its objects, so they are drawn again once the objects
        // are back; otherwise the picture would still show the other state.
        d->RenderGeneratedLayer(i);
      }
    };
  };
  auto before = std::make_shared<const Kept>(of(*d));
  return {session, [session, d, before, of, put](const std::string& label, const std::string& mergeKey) {
            if (session->document.get() != d) return false;
            // As with adjustments there is no comparison: the objects are read again here and
            // pushed as the redo side even if they are equal.
            session->undo.Push(label, put(before), put(std::make_shared<const Kept>(of(*d))), mergeKey);
            return true;
          }};
}

}  // namespace qrl
