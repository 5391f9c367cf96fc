// The App's one-line forwarders into the modules that reach the rest of the
// program only through their context (ARCHITECTURE.md lists them): their own
// folders don't include app/app.h, so the App's side of them is here.
#include "app/app.h"
#include "app/filters/filter_module.h"
#include "app/games/game_module.h"
#include "app/online/online_module.h"
#include "app/palettes/palette_module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/plugins/plugin_module.h"

namespace qrl {

// Hands each App call straight to the module that does the work, through one of the App's module
// pointers, so callers need to know only the App. Arguments go on in the order they came, and
// whatever a module returns goes back untouched; no state is kept here. The pointers are used as
// they are, so the modules must have been made before any of these is called. A forwarder to a
// further module needs that module's header above, since a call through a pointer takes the
// complete type.
void App::PlayLevel(const std::string& name) { games->PlayLevel(name); }
void App::PlayLevelAgain() { games->PlayLevelAgain(); }
void App::EndPlay() { games->EndPlay(); }

void App::NoteUpdateInstalled() { online->NoteUpdateInstalled(); }
void App::StartUpdateCheck(const std::string& how) { online->StartUpdateCheck(how); }
void App::PollUpdate() { online->PollUpdate(); }
void App::StartMcp() { online->StartMcp(); }
void App::PumpMcp() { online->PumpMcp(); }
void App::LogMcp(const std::string& client, const std::string& call, bool ok, const std::string& result) {
  online->LogMcp(client, call, ok, result);
}
void App::BeginAiStep(const std::string& label) { online->BeginAiStep(label); }
void App::EndAiStep() { online->EndAiStep(); }
void App::AddToClaudeDesktop() { online->AddToClaudeDesktop(); }
void App::PollAiModels() { online->PollAiModels(); }
void App::PollAi() { online->PollAi(); }
void App::AiAsk(const std::string& prompt, const std::vector<std::string>& groups, bool withPicture) {
  online->AiAsk(prompt, groups, withPicture);
}

// The bool is the module's own answer, passed on so the caller can act on it. `label` and
// `mergeKey` are both strings, so swapping them would still compile.
bool App::EditPalette(const std::string& label, const std::string& mergeKey,
                      const std::function<void(Document&)>& edit) {
  return palettes->EditPalette(label, mergeKey, edit);
}
bool App::ApplyPaletteMap(const std::vector<int32_t>& map, int32_t newSize, const std::string& label,
                          bool keepDrawingColours) {
  return palettes->ApplyPaletteMap(map, newSize, label, keepDrawingColours);
}
void App::UsePalette(const std::vector<Rgb>& colours, const std::string& label) {
  palettes->UsePalette(colours, label);
}
// The Rgb handed back is the module's answer, not simply `colour` again, so a caller that needs
// the resulting colour should take it from here.
Rgb App::SetEditedColour(Document& document, int32_t palette, int32_t number, Rgb colour, const std::string& key) {
  return palettes->SetEditedColour(document, palette, number, colour, key);
}
void App::SetDocumentSystem(const SystemProfile& system, bool snap, const std::string& label) {
  palettes->SetDocumentSystem(system, snap, label);
}
void App::ToggleColourCycling() { palettes->ToggleColourCycling(); }
void App::EditCopper(Session& session, const std::string& label, const CopperList& list) {
  palettes->EditCopper(session, label, list);
}

// Const covers the App and its pointer, not the module behind it: the compiler wouldn't object if
// a const forwarder called a module method that changes things.
bool App::FilterTargetsPalette() const { return filtering->FilterTargetsPalette(); }
void App::OpenFilterWindow(int32_t kind) { filtering->OpenFilterWindow(kind); }
void App::CloseFilterWindow() { filtering->CloseFilterWindow(); }
uint64_t App::FilterPreviewKey(bool withShowOriginal) const { return filtering->FilterPreviewKey(withShowOriginal); }
FilterImage App::FilterWindowImage() const { return filtering->FilterWindowImage(); }
void App::UpdateFilterPreview() { filtering->UpdateFilterPreview(); }
void App::UpdateFilterPreviewInBackground() { filtering->UpdateFilterPreviewInBackground(); }
void App::ShowFilterPreviewOverlay() { filtering->ShowFilterPreviewOverlay(); }
void App::ApplyCurrentFilter() { filtering->ApplyCurrentFilter(); }
void App::LoadRecipes() { filtering->LoadRecipes(); }
void App::SaveRecipes() { filtering->SaveRecipes(); }
void App::RepeatLastFilter(bool withOptions) { filtering->RepeatLastFilter(withOptions); }

void App::ApplyMove() { pictureExtras->ApplyMove(); }
void App::AdvanceAnimBrush() { pictureExtras->AdvanceAnimBrush(); }
bool App::AnimPaintAlong(Session& session, int32_t button, const std::vector<PathPoint>& points) {
  return pictureExtras->AnimPaintAlong(session, button, points);
}
// There is no return value: `out` is the caller's own vector, passed by reference, and is the way
// spans come back.
void App::AnimStampAt(Session& session, int32_t button, size_t i, const PathPoint& at, BrushHandle handle,
                      std::vector<ColourSpan>& out) {
  pictureExtras->AnimStampAt(session, button, i, at, handle, out);
}

// Here `edit` comes before `mergeKey`, while EditPalette takes `mergeKey` before `edit`; keep each
// order when copying a call from one to the other.
void App::EditDocProperties(Session& session, const std::string& label, const std::function<void(Document&)>& edit,
                            const std::string& mergeKey) {
  pictureExtras->EditDocProperties(session, label, edit, mergeKey);
}
// `properties` is taken by value and moved on, so a caller that passes a temporary pays for no
// copy of the list in this step. After the move it mustn't be read here.
void App::EditLayerProperties(Session& session, int32_t layer, const std::string& label,
                              std::vector<Property> properties, const std::string& mergeKey) {
  pictureExtras->EditLayerProperties(session, layer, label, std::move(properties), mergeKey);
}

// Moved for the same reason as the property list: the image may hold a whole picture's pixels.
void App::AddReferenceImage(Session& session, ReferenceImage image) {
  pictureExtras->AddReferenceImage(session, std::move(image));
}
// Two results come back: the bool, and `error`, the caller's string passed by reference for the
// module to write to.
bool App::AddReferenceFromFile(Session& session, const std::filesystem::path& path, bool fitOver, std::string& error) {
  return pictureExtras->AddReferenceFromFile(session, path, fitOver, error);
}
void App::PasteReferenceImage() { pictureExtras->PasteReferenceImage(); }
bool App::PickFromReferences(Session& session, int32_t x, int32_t y, bool rightButton) {
  return pictureExtras->PickFromReferences(session, x, y, rightButton);
}


// These two are the only forwarders whose names differ from the module's: LoadPlugins calls Load
// and ReloadPlugin calls ReloadFile, so a search for one name won't find the other.
void App::LoadPlugins() { plugins->Load(); }
void App::ReloadPlugin(const std::filesystem::path& file) { plugins->ReloadFile(file); }

}  // namespace qrl
