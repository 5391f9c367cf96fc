// The New image dialog's choices and the picture it makes, without a window.
#include <algorithm>

#include "app/app.h"
#include "app/machines/machine_module.h"
#include "app/new_image_dialog.h"
#include "document/colour_modes.h"

namespace qrl {

const SystemProfile& NewImageDialog::System(const App& app) const {
  static const SystemProfile none;
  if (app.machines->systems.empty()) return none;
  return app.machines->systems[size_t(std::clamp(system, 0, int32_t(app.machines->systems.size()) - 1))];
}

ScreenMode NewImageDialog::Mode(const App& app) const {
  const SystemProfile& s = System(app);
  if (s.modes.empty()) return StandardScreenMode();
  return s.modes[size_t(std::clamp(mode, 0, int32_t(s.modes.size()) - 1))];
}

void NewImageDialog::Reset(const App& app) {
  system = app.machines->systems.empty() ? 0 : FindSystemIndex(app.machines->systems, app.settings.last_system);
  const SystemProfile& s = System(app);
  mode = 0;
  for (size_t i = 0; i < s.modes.size(); ++i)
    if (s.modes[i].name == app.settings.last_mode) {
      mode = int32_t(i);
      break;
    }
  working = Mode(app);
}

void NewImageDialog::ChooseSystem(const App& app, int32_t index) {
  system = index;
  mode = 0;
  working = Mode(app);
}

void NewImageDialog::ChooseMode(const App& app, int32_t index) {
  mode = index;
  working = Mode(app);
}

int32_t NewImageDialog::ColourLimit(const App& app) const {
  const SystemProfile& s = System(app);
  return s.model == ColourModel::Table ? int32_t(s.table.size()) : 256;
}

void NewImageDialog::Clamp(const App& app) {
  working.width = std::clamp(working.width, 1, kMaxSide);
  working.height = std::clamp(working.height, 1, kMaxSide);
  working.maxColours = std::clamp(working.maxColours, 2, std::max(2, ColourLimit(app)));
}

Session* NewImageDialog::Create(App& app) {
  const ScreenMode chosen = Mode(app);
  ScreenMode made = working;
  if (made.width != chosen.width || made.height != chosen.height || made.pixelWidth != chosen.pixelWidth ||
      made.pixelHeight != chosen.pixelHeight || made.maxColours != chosen.maxColours)
    made.name += " (customised)";
  Session* replaced = app.canvases->ReplaceableStartCanvas();
  std::unique_ptr<Document> document = MakeDocument(System(app), made);
  if (trueColour) {
    ToTrueColour(*document);
    // Made in true colour: it was never opened with a palette to go back to.
    document->openedPalette.clear();
    document->changed = false;  // made that way, not changed: nothing to save yet
  }
  Session* session = app.AddSession(std::move(document));
  session->isStartCanvas = true;  // a fresh canvas, replaced as the start canvas is
  app.NewView(session, nullptr);
  if (replaced) app.workspace.CloseViewsOf(replaced);
  app.settings.last_system = System(app).FullName();
  app.settings.last_mode = chosen.name;
  app.SaveSettingsNow();
  return session;
}

}  // namespace qrl
