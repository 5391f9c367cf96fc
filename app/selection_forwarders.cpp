// The App's named entry points into the selection module (app/selection/).
#include "app/app.h"
#include "app/selection/selection_module.h"

namespace qrl {

// The forwarders use `selection` without a null check, so the module must exist before any of them
// is called.
void App::CopyToClipboard() { selection->CopyToClipboard(); }
void App::PasteFromClipboard(bool asNewImage) { selection->PasteFromClipboard(asNewImage); }
void App::PasteAsNewLayer() { selection->PasteAsNewLayer(); }
// The pixels go through by reference, so no copy is made on the way.
bool App::PlaceRgbaAsLayer(View& view, const std::vector<uint8_t>& pixels, uint32_t width, uint32_t height, int x,
                           int y, const std::string& name, const std::string& label) {
  return selection->PlaceRgbaAsLayer(view, pixels, width, height, x, y, name, label);
}
std::vector<int32_t> App::MatchRgbaToPalette(const View* view, const std::vector<uint8_t>& rgba) const {
  return selection->MatchRgbaToPalette(view, rgba);
}
// `given` is taken by value and moved on, so a caller that passes a temporary or moves its
// selection in pays for no copy here.
void App::ChangeSelection(Session& session, Selection given, const std::string& label) {
  selection->ChangeSelection(session, std::move(given), label);
}
// The mode is handed over unchecked, here and in MagicWandAt.
void App::ApplySelectionChange(Session& session, Selection given, int mode, const std::string& label) {
  selection->ApplySelectionChange(session, std::move(given), mode, label);
}
void App::MagicWandAt(Session& session, int x, int y, int mode) { selection->MagicWandAt(session, x, y, mode); }
WandOptions App::CurrentWandOptions(Session& session) const { return selection->CurrentWandOptions(session); }
// The module's result is returned as it is, so callers can tell its outcomes apart without reading
// the status text.
bool App::DeleteSelection(const std::string& label) { return selection->DeleteSelection(label); }
void App::CutSelection() { selection->CutSelection(); }
bool App::FillSelectionWithTiles() { return selection->FillSelectionWithTiles(); }
void App::OutlineBrush() { selection->OutlineBrush(); }
void App::NoteRecentColours(const Document& document) { selection->NoteRecentColours(document); }
// The session pointer isn't tested here or in PutDownSelection; a null one reaches the module.
void App::LiftSelection(Session* session, bool copy) { selection->LiftSelection(session, copy); }
void App::PutDownSelection(Session* session) { selection->PutDownSelection(session); }
bool App::DropSelectionOnPicture(View* source) { return selection->DropSelectionOnPicture(source); }
// Nothing is written to the four references here. What they hold afterwards is up to the module,
// so look at the returned bool before using them.
bool App::SelectionTransformBox(Session* session, double& cx, double& cy, double& halfW, double& halfH) const {
  return selection->SelectionTransformBox(session, cx, cy, halfW, halfH);
}
// Starting a transform names the session, but the update, angle, status, apply and cancel calls
// below pass none. They depend on what the module itself holds, so keep the calls on the same App.
bool App::BeginSelectionTransform(Session* session) { return selection->BeginSelectionTransform(session); }
void App::UpdateSelectionTransform() { selection->UpdateSelectionTransform(); }
void App::SetSelectionTransformAngle(int32_t angle) { selection->SetSelectionTransformAngle(angle); }
std::string App::SelectionTransformStatus() const { return selection->SelectionTransformStatus(); }
void App::ApplySelectionTransform() { selection->ApplySelectionTransform(); }
void App::CancelSelectionTransform() { selection->CancelSelectionTransform(); }

}  // namespace qrl
