// The Layers window's edits of an object layer's list, each one undo step.
#include "app/object_edits.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/edit_state.h"
#include "app/picture/picture_module.h"
#include "app/session.h"
#include "commands/command_line.h"
#include "document/object_layers.h"

namespace qrl {
namespace {

// The current layer's objects when it is an object layer, else null.
const std::vector<LayerObject>* ActiveObjects(const Session& session) {
  if (!session.document) return nullptr;
  const Layer* layer = session.document->ActiveLayer();
  return layer && layer->kind == LayerKind::Objects ? &layer->objects : nullptr;
}

// The check each edit makes first. It fails without a document, on a layer of another kind, for a
// negative index and for one past the end of the list.
bool HasObject(const Session& session, int32_t index) {
  const std::vector<LayerObject>* list = ActiveObjects(session);
  return list && index >= 0 && size_t(index) < list->size();
}

// Reads session.document without testing it, so HasObject must have passed before this is called.
void Edit(PictureModule& picture, Session& session, const std::string& label, const std::string& key,
          const std::function<void(std::vector<LayerObject>&)>& edit) {
  picture.EditObjects(session, session.document->currentLayer, label, key, edit);
}

}  // namespace

bool DeleteObject(PictureModule& picture, EditState& edit, Session& session, int32_t index) {
  if (!HasObject(session, index)) return false;
  Edit(picture, session, "Delete object", {}, [index](std::vector<LayerObject>& list) { list.erase(list.begin() + index); });
  // After the erase the old index would name the object above the deleted one, or nothing at all.
  edit.selectedObject = -1;
  return true;
}

bool RaiseObject(PictureModule& picture, EditState& edit, Session& session, int32_t index) {
  // The second test refuses the top object, which has no neighbour to swap with: of three objects,
  // index 2 would need an index 3. The first is still needed, since -1 would pass the second.
  if (!HasObject(session, index) || !HasObject(session, index + 1)) return false;
  Edit(picture, session, "Move object up", {},
       [index](std::vector<LayerObject>& list) { std::swap(list[size_t(index)], list[size_t(index) + 1]); });
  edit.selectedObject = index + 1;
  return true;
}

bool LowerObject(PictureModule& picture, EditState& edit, Session& session, int32_t index) {
  // HasObject has already ruled out negative values, so testing for 0 is enough to keep
  // `size_t(index) - 1` from wrapping round.
  if (!HasObject(session, index) || index == 0) return false;
  Edit(picture, session, "Move object down", {},
       [index](std::vector<LayerObject>& list) { std::swap(list[size_t(index)], list[size_t(index) - 1]); });
  edit.selectedObject = index - 1;
  return true;
}

bool ReorderObject(PictureModule& picture, EditState& edit, Session& session, int32_t from, int32_t to) {
  // Dropping an object on its own place is refused, so it makes no undo step.
  if (!HasObject(session, from) || !HasObject(session, to) || from == to) return false;
  Edit(picture, session, "Move object", {},
       [from, to](std::vector<LayerObject>& list) { MoveObjectInList(from, to, list); });
  edit.selectedObject = to;
  return true;
}

// True means that the object exists, not that its visibility changed. The selection stays where it
// is.
bool SetObjectVisible(PictureModule& picture, Session& session, int32_t index, bool visible) {
  if (!HasObject(session, index)) return false;
  Edit(picture, session, visible ? "Show object" : "Hide object", {},
       [index, visible](std::vector<LayerObject>& list) { list[size_t(index)].visible = visible; });
  return true;
}

bool ChangeObject(PictureModule& picture, Session& session, int32_t index, const std::string& label, const std::string& suffix,
                  const std::function<void(LayerObject&)>& set) {
  if (!HasObject(session, index)) return false;
  // Index 2 with the suffix "size" gives "2:size". The position keeps drags of the same control on
  // two different objects from merging.
  const std::string key = suffix.empty() ? std::string() : std::to_string(index) + ":" + suffix;
  // `set` is captured by reference, so the edit has to run before ChangeObject returns. The index
  // is tested again against the list that the edit is handed.
  Edit(picture, session, label, key, [index, &set](std::vector<LayerObject>& list) {
    if (index >= 0 && size_t(index) < list.size()) set(list[size_t(index)]);
  });
  return true;
}

std::string NewObjectDropLine(const PictureModule& picture, int32_t kind, int32_t x, int32_t y) {
  static const char* const kKinds[] = {"text", "rectangle", "ellipse", "line"};
  // This object is made only to learn its size and is then dropped; the command line makes the
  // real one.
  const LayerObject object = picture.NewObject(kind, x, y);
  // The line carries the top left corner: a 32 x 16 object centred on (100, 50) gets x 84 and y
  // 42. The clamp takes kind -1 to "text" and 2 to "line", and numbers beyond them to the nearest
  // name.
  return cmd::FormatLine("layer.object_add", {{"kind", kKinds[std::clamp(kind + 1, 0, 3)]},
                                              {"x", std::to_string(x - object.width / 2)},
                                              {"y", std::to_string(y - object.height / 2)}});
}

}  // namespace qrl
