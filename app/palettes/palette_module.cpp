// The palette module's start, and the App's entry points that reach it.
#include "app/palettes/palette_module.h"

#include "app/app.h"

namespace qrl {

// Passes the App's palette calls straight to the palette module behind `palettes`, handing
// arguments and results through unchanged. No state is kept and nothing is checked on the way, so
// `palettes` must be set before any of these calls run. Whether an edit is refused, merged or made
// into an undo step is decided in the module's own methods.
PaletteModule::PaletteModule(App& app) : app_(app) {}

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

}  // namespace qrl
