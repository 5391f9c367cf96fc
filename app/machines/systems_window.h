#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "machines/system_profile.h"

namespace qrl {

class App;
class MachineModule;

// The Systems window (File > Systems), its system editor and the New system
// wizard. The machine module holds one (MachineModule::systemsWindow); the
// frame's list of windows calls Draw and DrawWizard. The machines it lists and
// edits are the module's library (app/machines/machine_module.h).
//
// The actions are window-free (app/machines/systems_window.cpp) and take the
// machine module, so tests run them on a headless App; the drawing is in
// panels/machines/machine_windows.cpp.
struct SystemsWindow {
  bool open = false;     // the window shows (its close button clears it)
  int32_t selected = 0;  // the chosen entry of the module's machines
  int32_t loadedIndex = -1;  // the entry the editing copy holds (-1: reload it)
  SystemProfile edit;    // the editing copy of the chosen machine
  std::string message;   // the window's last message
  bool dirty = false;    // the editing copy has unsaved changes
  int32_t editorMode = 0;    // the editor's selected screen mode
  int32_t editorColour = 0;  // the editor's selected table colour
  bool askDelete = false;    // open the "Delete system" question next frame
  int32_t listedSelection = -1;  // the selection the list last scrolled to

  int32_t wizardStep = 0;   // 0 to 4
  int32_t wizardCells = 0;  // the colour-cell choice of step 3, 0 to 3
  bool wizardOpen = false;  // open the wizard's popup on the next frame
  SystemProfile newSystem;  // the machine the wizard makes

  // ---- Window-free actions --------------------------------------------------
  // Keeps the selection in range and, when it is not the entry the editing
  // copy holds, copies that machine in (clean, editor indices 0).
  void SyncEditCopy(MachineModule& machines);
  // Chooses another entry; unsaved changes are dropped with a message.
  void Select(MachineModule& machines, int32_t index);
  bool IsUserMachine(const MachineModule& machines) const;
  // Another entry than the chosen one has the editing copy's full name.
  bool NameClashes(const MachineModule& machines) const;
  // Save is allowed: a user machine, changed, valid and without a name clash.
  bool CanSave(const MachineModule& machines) const;
  // The bottom line: the validation problem or the name clash (red), else
  // the message.
  std::string BottomLine(const MachineModule& machines, bool& red) const;
  void Import(MachineModule& machines, const std::filesystem::path& file);
  void Save(MachineModule& machines);
  void Export(const std::filesystem::path& file);
  void Delete(MachineModule& machines);
  void Duplicate(MachineModule& machines);
  // The start name of the Export dialog.
  std::string ExportFileName() const;

  // Resets `newSystem` to the fresh machine the wizard starts from and asks
  // the wizard to open at its first step (app/machines/user_systems.cpp).
  void NewDefault();
  // The wizard: the problem that holds the step back (empty for none), the
  // colour-cell choice applied to the new machine's first mode, a palette
  // file read into its table, and Create (save, reload, remember as the last
  // machine and mode, ask the New image dialog to open). Create does not
  // write the settings file; the window side does after it succeeds.
  std::string WizardProblem(const MachineModule& machines) const;
  void SetWizardCells(int32_t choice);
  void WizardImportPalette(const std::filesystem::path& file);
  bool WizardCreate(MachineModule& machines);

  // ---- Window side (panels/machines/machine_windows.cpp) ------------------------------
  void Draw(App& app);
  void DrawWizard(App& app);
  // The system editor on a machine, read-only unless `editable`; true when a
  // field changed this frame.
  bool DrawEditor(App& app, SystemProfile& system, bool editable);
};

// The system editor's edits, on a machine or a mode.
// "Native exports": the choice shown for an `exports` text (0 "None" for any
// text not among them) and the text a choice stores.
int32_t ExportsChoice(const std::string& exports);
const char* ExportsOfChoice(int32_t choice);
// "Add mode" and "Delete mode", moving the selected mode as the editor does.
void AddScreenMode(SystemProfile& system, int32_t& selected);
void DeleteScreenMode(SystemProfile& system, int32_t& selected);
// The table's "Add" (a copy of the selected colour, black when empty; nothing
// at 256) and "Remove", moving the selected colour.
void AddTableColour(SystemProfile& system, int32_t& selected);
void RemoveTableColour(SystemProfile& system, int32_t& selected);
// "Pixel shape": 0 square, 1 wide, 2 tall, 3 custom.
int32_t PixelShapeChoice(const ScreenMode& mode);
// "Its own colour table" ticked or not.
void SetOwnColours(const SystemProfile& system, ScreenMode& mode, bool own);
// "Colour cells (attribute clash)" ticked or not.
void SetCells(ScreenMode& mode, bool cells);
// The wizard's colour-cell choices 0 to 3 on a mode.
void ApplyCellChoice(ScreenMode& mode, int32_t choice);
// The summary line of the wizard's last step.
std::string DescribeMode(const ScreenMode& mode);

}  // namespace qrl
