// The App's sprite methods that other parts of the program call by name, each
// handing over to the sprite module: the sprite module's folder doesn't
// include app/app.h, so the App's side of it is here.
#include "app/sprites/sprite_module.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"

namespace qrl {

// Each method hands its arguments on unchanged to the sprite module's method of the same name and
// returns whatever that gives back. Nothing is kept, checked or turned into another form here, so
// a change in behaviour belongs in the module and a change of signature has to be made on both
// sides. The module must exist before any of these is called, since the pointer is followed
// without a test.
void App::EditSprites(const std::string& label, const std::function<void(SpriteSet&)>& edit) {
  sprites->EditSprites(label, edit);
}
void App::TrackSpriteEdit(const std::string& label) { sprites->TrackSpriteEdit(label); }
// The result may be null, and callers have to test it before use, as the cel atlas does.
Sprite* App::ChosenSprite() { return sprites->ChosenSprite(); }
void App::SplitCelsIntoPoses(const std::vector<int32_t>& cels, const PieceSplitSettings& options,
                             const Document& document, uint32_t layerMask) {
  sprites->SplitCelsIntoPoses(cels, options, document, layerMask);
}
void App::RegisterSheetCommands() { sprites->RegisterSheetCommands(); }
std::string App::CmdPackSheet(PackSource source, const std::filesystem::path& folder,
                              const SheetPackSettings& settings) {
  return sprites->CmdPackSheet(source, folder, settings);
}
std::string App::OpenSheetSet(const std::filesystem::path& path, bool wholeSet) {
  return sprites->OpenSheetSet(path, wholeSet);
}
std::string App::SaveSheetData(Session& canvas, const std::filesystem::path& path, const std::string& key, bool png) {
  return sprites->SaveSheetData(canvas, path, key, png);
}
std::string App::SaveSheetSet(const std::vector<Session*>& canvases, const std::filesystem::path& path,
                              const std::string& key, bool png) {
  return sprites->SaveSheetSet(canvases, path, key, png);
}
std::vector<Session*> App::SheetSetCanvases(Session& canvas) { return sprites->SheetSetCanvases(canvas); }
std::string App::SaveCelAsNinePatch(const Cel& cel, const std::filesystem::path& path) {
  return sprites->SaveCelAsNinePatch(cel, path);
}
// Returns nothing, unlike the Save methods above, so a caller learns no outcome from this call
// itself.
void App::ExportSpriteFiles(int32_t row, const std::filesystem::path& path) { sprites->ExportSpriteFiles(row, path); }

}  // namespace qrl
