// The App's named entry points into the picture module.
#include "app/app.h"
#include "app/picture/picture_module.h"

namespace qrl {

// Hands each App call to the picture module with its arguments unchanged, and returns the module's
// answer where there is one. No state is kept and nothing is checked here, so picture must be set
// before any of these is called. Limits, refusals and undo steps are the module's concern.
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
// The frame calls return nothing, so a caller can't tell from them whether the module acted or
// ignored the request.
void App::CmdAddFrame(bool copy) { picture->CmdAddFrame(copy); }
void App::CmdDeleteFrame() { picture->CmdDeleteFrame(); }
void App::CmdMoveFrame(int offset) { picture->CmdMoveFrame(offset); }
void App::CmdSetFrameDuration(int ms, bool all) { picture->CmdSetFrameDuration(ms, all); }
void App::GoToFrame(int step) { picture->GoToFrame(step); }
void App::TogglePlayback() { picture->TogglePlayback(); }

}  // namespace qrl
