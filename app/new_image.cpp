// The New image dialog's choices and the picture it makes, without a window.
#include <algorithm>
#include <string>

#include "app/app.h"
#include "app/machines/machine_module.h"
#include "app/new_image_dialog.h"
#include "commands/command_line.h"

namespace qrl {

// Turns the dialog's two indices, `system` and `mode`, into a profile and a screen mode, and keeps
// in `working` an editable copy of that mode. Reset and the Choose methods refill the copy, Clamp
// brings it into range, and Line writes only what differs from the mode, which Create runs as a
// command.
const SystemProfile& NewImageDialog::System(const App& app) const {
  // Static because a reference to it is returned and must outlast the call.
  static const SystemProfile none;
  if (app.machines->systems.empty()) return none;
  // A stale index is pulled into range: with 3 systems, 7 gives the last, 2.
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
  // Stays 0, the first mode, when the remembered name isn't among this system's modes.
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
  // The old mode index belonged to another system's list. It must be reset before Mode is read.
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
  // The inner max keeps the upper bound at 2 or more: a table of one colour would otherwise give
  // clamp the range 2 to 1, which is undefined.
  working.maxColours = std::clamp(working.maxColours, 2, std::max(2, ColourLimit(app)));
}

std::string NewImageDialog::Line(const App& app) const {
  // The fields as the mode has them are left to it.
  const ScreenMode chosen = Mode(app);
  cmd::ArgMap args{{"true_colour", trueColour ? "true" : "false"}};
  if (!app.machines->systems.empty()) args["system"] = System(app).FullName();
  if (!System(app).modes.empty()) args["mode"] = chosen.name;
  if (working.width != chosen.width) args["width"] = std::to_string(working.width);
  if (working.height != chosen.height) args["height"] = std::to_string(working.height);
  if (working.maxColours != chosen.maxColours) args["colours"] = std::to_string(working.maxColours);
  // Only the shape is written: 2 by 1 is "wide", 1 by 2 "tall", 2 by 2 "square".
  if (working.pixelWidth != chosen.pixelWidth || working.pixelHeight != chosen.pixelHeight)
    args["pixel"] = working.pixelWidth > working.pixelHeight   ? "wide"
                    : working.pixelHeight > working.pixelWidth ? "tall"
                                                               : "square";
  return cmd::FormatLine("file.new_image", args);
}

Session* NewImageDialog::Create(App& app) {
  // Through the registry (a macro records it); the dialog's picture says
  // nothing on the status line, as it never did.
  const cmd::Result made = app.commands.registry.RunLine(Line(app));
  if (!made.ok) app.SetStatus(made.message);
  // Null tells the caller that the command failed.
  return made.ok ? app.ActiveSession() : nullptr;
}

}  // namespace qrl
