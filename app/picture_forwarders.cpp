// The App's named entry points into the picture module.
#include <utility>

#include "app/app.h"
#include "app/picture/picture_module.h"

namespace qrl {

// Lets callers that hold the App edit layers, objects, adjustment layers and frames without
// reaching for the picture module. Each function makes one call on `picture` and adds no check,
// undo step or status text of its own, so `picture` must be set before any of them is used.
// Results come back unchanged.
cmd::Result App::CmdAddLayer(const std::string& name) { return picture->CmdAddLayer(name); }
cmd::Result App::CmdDuplicateLayer() { return picture->CmdDuplicateLayer(); }
cmd::Result App::CmdDeleteLayer() { return picture->CmdDeleteLayer(); }
cmd::Result App::CmdMoveLayer(int offset) { return picture->CmdMoveLayer(offset); }
cmd::Result App::CmdMoveLayerTo(int from, int to) { return picture->CmdMoveLayerTo(from, to); }
cmd::Result App::CmdSetLayerBlend(int position, BlendMode mode, int opacity, bool undoable) {
  return picture->CmdSetLayerBlend(position, mode, opacity, undoable);
}
cmd::Result App::CmdRenameLayer(int position, const std::string& name) {
  return picture->CmdRenameLayer(position, name);
}
cmd::Result App::CmdMergeDown() { return picture->CmdMergeDown(); }
void App::SetWrapAround(Session& session, bool on) { picture->SetWrapAround(session, on); }
// `edit` is passed on by reference and isn't run here, so when and how often it runs is up to the
// picture module.
void App::EditObjects(Session& session, int32_t layer, const std::string& label, const std::string& key,
                      const std::function<void(std::vector<LayerObject>&)>& edit) {
  picture->EditObjects(session, layer, label, key, edit);
}
// The object arrives by value and is moved on, which spares a second copy.
void App::AddTextObject(Session& session, LayerObject object) { picture->AddTextObject(session, std::move(object)); }
void App::MoveObjectToLayer(Session& session, int32_t from, int32_t index, int32_t to) {
  picture->MoveObjectToLayer(session, from, index, to);
}
// `settings` goes on as the pointer it came as; a null one isn't caught here.
void App::CmdAddAdjustmentLayer(int32_t kind, const FilterSettings* settings, const std::string& name) {
  picture->CmdAddAdjustmentLayer(kind, settings, name);
}
void App::EditAdjust(Session& session, int32_t layer, const std::string& label, const std::string& key,
                     const std::function<void(FilterSettings&)>& edit) {
  picture->EditAdjust(session, layer, label, key, edit);
}
void App::CmdAddFrame(bool copy) { picture->CmdAddFrame(copy); }
void App::CmdDeleteFrame() { picture->CmdDeleteFrame(); }
void App::CmdSetFrameDuration(int ms, bool all) { picture->CmdSetFrameDuration(ms, all); }
void App::GoToFrame(int step) { picture->GoToFrame(step); }
void App::TogglePlayback() { picture->TogglePlayback(); }

}  // namespace qrl
