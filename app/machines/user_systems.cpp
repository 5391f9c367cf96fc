// The application's machine list: the built-in machines, then the user's
// profile files from the Systems folder.
#include <system_error>

#include "app/machines/machine_module.h"
#include "app/module.h"
#include "machines/builtin_systems.h"
#include "machines/system_profile_file.h"

namespace qrl {

// Rebuilds the list from scratch, keeping `paths` in step with `systems`: an empty path stands for
// a built-in machine, and a user's machine has the file it came from. LoadUserSystems puts the
// first line of the problems in the status bar and sets the window's loadedIndex to -1, as an
// index may now mean another machine.
void MachineModule::Load(std::string& problems) {
  systems = BuiltInSystems();
  paths.assign(systems.size(), {});
  if (!folder.empty()) LoadSystemsFolder(folder, systems, paths, problems);
}

bool MachineModule::Save(const SystemProfile& system, const std::filesystem::path& path,
                         std::filesystem::path& outPath, std::string& error) const {
  if (path.empty() && folder.empty()) {
    error = "There is no Systems folder to save the system in.";
    return false;
  }
  std::error_code ec;
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);  // a failure shows in the save
  // With a path the file is written over; without one a new file name is made in the folder.
  outPath = path.empty() ? NewSystemFilePath(folder, system) : path;
  return SaveSystemProfile(system, outPath, error);
}

void MachineModule::LoadUserSystems() {
  std::string problems;
  Load(problems);
  if (!problems.empty())
    context_.SetStatus("Some system files couldn't be read (see File > Systems): " +
                       problems.substr(0, problems.find('\n')));
  systemsWindow.loadedIndex = -1;
}

void SystemsWindow::NewDefault() {
  newSystem = FreshSystemProfile();
  wizardStep = 0;
  wizardCells = 0;
  wizardOpen = true;
}

}  // namespace qrl
