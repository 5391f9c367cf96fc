#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "document/layer_object.h"

namespace qrl {

struct EditState;
class PictureModule;
struct Session;

// The edits of the active object layer's list that the Layers window offers,
// each one undo step through the picture module's EditObjects, for the panel, commands and
// scripts alike. Each acts on the session's current layer when it is an
// object layer, and on the object at `index` (0 the bottom one); each returns
// false, changing nothing, for a position that names no object, and moves
// the selection (`edit.selectedObject`) with the object it acted on.

// Deletes the object; nothing is selected afterwards.
bool DeleteObject(PictureModule& picture, EditState& edit, Session& session, int32_t index);
// Moves the object one place up (towards the top, drawn later) or down.
bool RaiseObject(PictureModule& picture, EditState& edit, Session& session, int32_t index);
bool LowerObject(PictureModule& picture, EditState& edit, Session& session, int32_t index);
// Moves the object from one place in the list to another (dragged in the list).
bool ReorderObject(PictureModule& picture, EditState& edit, Session& session, int32_t from, int32_t to);
// Shows or hides the object.
bool SetObjectVisible(PictureModule& picture, Session& session, int32_t index, bool visible);
// One change of the object by `set`, named `label`. A non-empty `suffix` makes
// the step's merge key (the position and the suffix), so that a run of drags of
// one control is one step; an empty one never merges.
bool ChangeObject(PictureModule& picture, Session& session, int32_t index, const std::string& label, const std::string& suffix,
                  const std::function<void(LayerObject&)>& set);

// The canvas's drop of a new object from the Layers window: layer.object_add
// for an object of `kind` (-1 text, then the shapes: rectangle, ellipse,
// line) as the left colour makes it, centred on pixel (x, y).
std::string NewObjectDropLine(const PictureModule& picture, int32_t kind, int32_t x, int32_t y);

}  // namespace qrl
