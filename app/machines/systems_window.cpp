// The Systems window's and the New system wizard's actions, without a window.
#include "app/machines/systems_window.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "app/machines/machine_module.h"
#include "app/module.h"
#include "platform/settings.h"
#include "formats/palette_colours.h"
#include "machines/system_profile_file.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// The row number is the choice and the second column is the text held in a profile's exports
// field. ExportsChoice and ExportsOfChoice both have the row count, five, written into them, so a
// new row means changing both.
constexpr const char* kExports[][2] = {{"None", ""},
                                       {"ZX Spectrum screens", "spectrum"},
                                       {"ZX Spectrum Next", "next"},
                                       {"Commodore 64", "c64"},
                                       {"Atari ST (Degas)", "atari"}};

// Saves a machine into the module's library; a failure's reason becomes the
// window's message.
bool SaveToLibrary(MachineModule& machines, const SystemProfile& system, const fs::path& path, fs::path& written) {
  std::string error;
  if (machines.Save(system, path, written, error)) return true;
  // Callers return at once on false, so that this reason is not replaced by their success message.
  machines.systemsWindow.message = error;
  return false;
}

// Finds a machine again after a reload, when its index may have changed. An empty path, or one
// that is not listed, gives 0, the first machine; Save needs to notice that case and so searches
// for itself.
int32_t IndexOfPath(const MachineModule& machines, const fs::path& path) {
  for (size_t i = 0; i < machines.paths.size(); ++i)
    if (!path.empty() && machines.paths[i] == path) return int32_t(i);
  return 0;
}

// `except` is the index of the machine being edited, which would otherwise clash with its own
// stored name. With -1 no machine is skipped, as the wizard needs for a profile that is not in the
// list yet.
bool AnyOtherHasName(const MachineModule& machines, const std::string& fullName, int32_t except) {
  for (size_t i = 0; i < machines.systems.size(); ++i)
    if (int32_t(i) != except && machines.systems[i].FullName() == fullName) return true;
  return false;
}

}  // namespace

// Text that matches no row, such as "amiga", gives 0, the same as an empty field.
int32_t ExportsChoice(const std::string& exports) {
  for (int32_t i = 1; i < 5; ++i)
    if (exports == kExports[i][1]) return i;
  return 0;
}

// Clamped, so a choice of 7 gives the last row and a negative one gives the empty text.
const char* ExportsOfChoice(int32_t choice) { return kExports[std::clamp(choice, 0, 4)][1]; }

// Copies the selected mode to the end of the list and selects the copy. A full list leaves
// everything as it was, including the selection.
void AddScreenMode(SystemProfile& system, int32_t& selected) {
  if (system.modes.size() >= kMaxScreenModes) return;
  ScreenMode mode = system.modes.empty() ? StandardScreenMode()
                                         : system.modes[size_t(std::clamp<int32_t>(selected, 0, int32_t(system.modes.size()) - 1))];
  system.modes.push_back(std::move(mode));
  // The size is taken after the push, so a mode added to an empty list keeps its plain name.
  if (system.modes.size() >= 2) system.modes.back().name += " copy";
  selected = int32_t(system.modes.size()) - 1;
}

// Keeps at least one mode. The selection moves to the mode before the deleted one: deleting index
// 1 of 2 selects 0, and deleting index 0 stays at 0.
void DeleteScreenMode(SystemProfile& system, int32_t& selected) {
  if (system.modes.size() < 2) return;
  selected = std::clamp<int32_t>(selected, 0, int32_t(system.modes.size()) - 1);
  system.modes.erase(system.modes.begin() + selected);
  selected = std::max(0, selected - 1);
}

void AddTableColour(SystemProfile& system, int32_t& selected) {
  if (system.table.size() >= kMaxTableColours) return;
  const Rgb colour = system.table.empty()
                         ? Rgb{0, 0, 0}
                         : system.table[size_t(std::clamp<int32_t>(selected, 0, int32_t(system.table.size()) - 1))];
  system.table.push_back(colour);
  selected = int32_t(system.table.size()) - 1;
}

// Unlike the modes, the table may become empty. The selection keeps its index, so the next colour
// moves under it, and steps back only when the last entry was removed.
void RemoveTableColour(SystemProfile& system, int32_t& selected) {
  if (system.table.empty()) return;
  selected = std::clamp<int32_t>(selected, 0, int32_t(system.table.size()) - 1);
  system.table.erase(system.table.begin() + selected);
  // The inner max matters for an emptied table: without it the upper bound would be -1, below the
  // lower one, which std::clamp does not allow.
  selected = std::clamp<int32_t>(selected, 0, std::max<int32_t>(0, int32_t(system.table.size()) - 1));
}

// Compares the exact numbers, not the ratio, so 2 by 2 gives 3 although DescribeMode calls it
// square.
int32_t PixelShapeChoice(const ScreenMode& mode) {
  if (mode.pixelWidth == 1 && mode.pixelHeight == 1) return 0;
  if (mode.pixelWidth == 2 && mode.pixelHeight == 1) return 1;
  if (mode.pixelWidth == 1 && mode.pixelHeight == 2) return 2;
  return 3;
}

// Gives the mode its own colour list or empties it. The list is the machine's whole table, or else
// a start palette of maxColours entries held between 2 and 256, and it is cut to 256 at most.
void SetOwnColours(const SystemProfile& system, ScreenMode& mode, bool own) {
  if (!own) {
    mode.colours.clear();
    return;
  }
  mode.colours = system.model == ColourModel::Table ? system.table
                                                    : system.StartPalette(std::clamp(mode.maxColours, 2, 256));
  if (mode.colours.size() > 256) mode.colours.resize(256);
}

// Resets the other cell fields whether cells go on or off, so nothing from an earlier layout, such
// as a shared colour, lingers.
void SetCells(ScreenMode& mode, bool cells) {
  mode.cellWidth = mode.cellHeight = cells ? 8 : 0;
  mode.cellColours = 2;
  mode.sharedColour = -1;
  mode.groupSize = 0;
  mode.freeColour = -1;
  mode.halves = false;
}

void ApplyCellChoice(ScreenMode& mode, int32_t choice) {
  // Read before SetCells wipes them, because choice 3 puts them back.
  const bool hadCells = mode.cellWidth > 0 && mode.cellHeight > 0;
  const int32_t w = mode.cellWidth, h = mode.cellHeight, colours = mode.cellColours;
  SetCells(mode, false);
  switch (choice) {
    case 1:
      mode.cellWidth = mode.cellHeight = 8;
      break;
    case 2:
      mode.cellWidth = 4;
      mode.cellHeight = 8;
      mode.cellColours = 3;
      mode.sharedColour = 0;
      break;
    case 3:
      // Keeps the present size and colour count but not the shared colour: coming from choice 2,
      // the result is 4 by 8 with 3 colours and sharedColour -1. Without cells it starts at 8 by 1
      // with the 2 colours from SetCells.
      if (hadCells) {
        mode.cellWidth = w;
        mode.cellHeight = h;
        mode.cellColours = colours;
      } else {
        mode.cellWidth = 8;
        mode.cellHeight = 1;
      }
      break;
    default:
      break;
  }
}

std::string DescribeMode(const ScreenMode& mode) {
  const char* shape = mode.pixelWidth == mode.pixelHeight ? "square"
                      : mode.pixelHeight < mode.pixelWidth ? "wide"
                                                           : "tall";
  return mode.name + ": " + std::to_string(mode.width) + " x " + std::to_string(mode.height) + ", " + shape +
         " pixels, " + std::to_string(mode.maxColours) + " colours" + (mode.HasCells() ? ", with colour cells" : "");
}

// Makes `edit` a copy of the selected machine, loading the library first if it is empty. The clamp
// relies on at least one machine being listed.
void SystemsWindow::SyncEditCopy(MachineModule& machines) {
  if (machines.systems.empty()) machines.LoadUserSystems();
  selected = std::clamp<int32_t>(selected, 0, int32_t(machines.systems.size()) - 1);
  // Repeated calls leave unsaved edits alone. It also means that a reload refreshes the copy only
  // if loadedIndex no longer equals the selection.
  if (selected == loadedIndex) return;
  edit = machines.systems[size_t(selected)];
  loadedIndex = selected;
  dirty = false;
  editorMode = editorColour = 0;
}

void SystemsWindow::Select(MachineModule& machines, int32_t index) {
  if (index == selected) return;
  // Has to come before SyncEditCopy, which clears the dirty flag.
  if (dirty) message = "Unsaved changes to the previous system were dropped.";
  selected = index;
  SyncEditCopy(machines);
}

// A machine is the user's when it has a file, since built-in ones have an empty path. `paths` runs
// parallel to `systems`, so one index serves both.
bool SystemsWindow::IsUserMachine(const MachineModule& machines) const {
  return selected >= 0 && size_t(selected) < machines.paths.size() &&
         !machines.paths[size_t(selected)].empty();
}

bool SystemsWindow::NameClashes(const MachineModule& machines) const { return AnyOtherHasName(machines, edit.FullName(), selected); }

bool SystemsWindow::CanSave(const MachineModule& machines) const {
  return IsUserMachine(machines) && dirty && ValidateSystemProfile(edit).empty() && !NameClashes(machines);
}

// The first thing that applies wins: a validation problem, then a name clash, then the last
// action's message, which alone is not red. Validation is skipped for built-in machines, as they
// cannot be saved anyway.
std::string SystemsWindow::BottomLine(const MachineModule& machines, bool& red) const {
  red = true;
  if (IsUserMachine(machines)) {
    const std::string problem = ValidateSystemProfile(edit);
    if (!problem.empty()) return problem;
  }
  if (NameClashes(machines)) return "Another system already has this name.";
  red = false;
  return message;
}

void SystemsWindow::Import(MachineModule& machines, const fs::path& file) {
  SystemProfile system;
  std::string error;
  if (!LoadSystemProfile(file, system, error)) {
    message = "Couldn't import it. " + error;
    return;
  }
  fs::path written;
  // The empty path asks for a new file in the Systems folder, so the imported file itself is left
  // alone.
  if (!SaveToLibrary(machines, system, {}, written)) return;
  machines.LoadUserSystems();
  selected = IndexOfPath(machines, written);
  SyncEditCopy(machines);
  message = "Imported " + system.FullName() + ".";
}

void SystemsWindow::Save(MachineModule& machines) {
  if (!CanSave(machines)) return;
  const fs::path path = machines.paths[size_t(selected)];
  fs::path written;
  if (!SaveToLibrary(machines, edit, path, written)) return;
  machines.LoadUserSystems();
  // The reload may list the machine at another index, so it is found by its file. IndexOfPath
  // would answer 0 for a missing file, and that could not be told from a real first entry.
  const auto listed = std::find(machines.paths.begin(), machines.paths.end(), written);
  if (listed == machines.paths.end()) {
    message = "The saved file didn't read back, so the system isn't in the list.";
    return;
  }
  selected = int32_t(listed - machines.paths.begin());
  SyncEditCopy(machines);
  message = "Saved. New images can use it straight away.";
}

std::string SystemsWindow::ExportFileName() const { return SafeFileName(edit.FullName()) + ".qrlsystem"; }

// Writes the edit copy, so unsaved changes are included and built-in machines can be exported too.
// The library does not change.
void SystemsWindow::Export(const fs::path& file) {
  std::string error;
  message = SaveSystemProfile(edit, file, error)
                           ? "Exported. Anyone can import that file with File > Systems."
                           : error;
}

void SystemsWindow::Delete(MachineModule& machines) {
  if (!IsUserMachine(machines)) return;
  std::error_code ec;
  // With an error code the call does not throw. A file that is already gone is not an error, so
  // the reload below simply drops the machine from the list.
  fs::remove(machines.paths[size_t(selected)], ec);
  if (ec) {
    message = "Couldn't delete it: " + ec.message() + ".";
    return;
  }
  machines.LoadUserSystems();
  selected = 0;
  SyncEditCopy(machines);
  message = "Deleted.";
}

// Copies `edit`, unsaved changes included, into a new file. Duplicating the same machine twice
// gives two equal names; BottomLine then reports the clash until one is renamed.
void SystemsWindow::Duplicate(MachineModule& machines) {
  SystemProfile copy = edit;
  copy.name += " (mine)";
  fs::path written;
  if (!SaveToLibrary(machines, copy, {}, written)) return;
  machines.LoadUserSystems();
  selected = IndexOfPath(machines, written);
  SyncEditCopy(machines);
  message = "Made your own copy. Change anything, then Save.";
}

// Judges only the current step and returns the empty text when it is in order. Step 3 has no check
// of its own; step 4 validates the whole profile.
std::string SystemsWindow::WizardProblem(const MachineModule& machines) const {
  const SystemProfile& s = newSystem;
  switch (wizardStep) {
    case 0:
      if (s.name.empty()) return "Give it a name.";
      if (AnyOtherHasName(machines, s.FullName(), -1)) return "There's already a system with this name.";
      return {};
    case 1:
      if (s.model == ColourModel::Table && s.table.empty()) return "Import the colours, or choose \"Any colour\".";
      return {};
    case 2:
      if (!s.modes.empty() && s.modes[0].name.empty()) return "Give the screen mode a name.";
      return {};
    case 4:
      return ValidateSystemProfile(s);
    default:
      return {};
  }
}

// The result can depend on earlier calls, as choice 3 keeps the cells that the mode already has.
void SystemsWindow::SetWizardCells(int32_t choice) {
  wizardCells = std::clamp(choice, 0, 3);
  if (newSystem.modes.empty()) newSystem.modes.push_back(StandardScreenMode());
  ApplyCellChoice(newSystem.modes[0], wizardCells);
}

void SystemsWindow::WizardImportPalette(const fs::path& file) {
  std::vector<Rgb> colours;
  std::string error, note;
  // Read into a local list, so a file that fails leaves the wizard's table as it was.
  if (!LoadPaletteColours(file, colours, error, &note)) {
    message = error;
    return;
  }
  newSystem.table = std::move(colours);
  message = note;
}

bool SystemsWindow::WizardCreate(MachineModule& machines) {
  // The whole profile is validated here only while wizardStep is 4, because WizardProblem looks at
  // the current step.
  if (!WizardProblem(machines).empty()) return false;
  fs::path written;
  if (!SaveToLibrary(machines, newSystem, {}, written)) return false;
  machines.LoadUserSystems();
  selected = IndexOfPath(machines, written);  // the Systems window shows the new machine
  const std::string fullName = newSystem.FullName();
  const ModuleContext& context = machines.Context();
  // Both settings are stored before the New image dialog is opened, so they already name the new
  // machine and its first mode by then.
  context.UserSettings().last_system = fullName;
  context.UserSettings().last_mode = newSystem.modes.empty() ? std::string() : newSystem.modes[0].name;
  context.OpenNewImageDialog();
  context.SetStatus("Created " + fullName + ". It's in the New image dialog, and in File > Systems.");
  return true;
}

}  // namespace qrl
