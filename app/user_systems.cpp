// The application's machine list: the built-in machines, then the user's
// profile files from the Systems folder.
#include <system_error>

#include "app/app.h"
#include "machines/builtin_systems.h"
#include "machines/system_profile_file.h"

namespace qrl {

void App::LoadUserSystems() {
  systems = BuiltInSystems();
  // `systems` and `systemPaths` run side by side by index; an empty path stands for a built-in
  // machine, which has no file.
  systemPaths.assign(systems.size(), {});
  std::string problems;
  if (!systemsFolder.empty()) LoadSystemsFolder(systemsFolder, systems, systemPaths, problems);
  // Only the first line of the problems reaches the status; with no newline, find gives npos and
  // substr takes the whole text.
  if (!problems.empty())
    SetStatus("Some system files couldn't be read (see File > Systems): " +
              problems.substr(0, problems.find('\n')));
  systemsLoadedIndex = -1;
}

// An empty `path` makes a new file in the Systems folder, otherwise `path` itself is written. On
// false the reason is in `systemsMessage`, and `outPath` may already be set.
bool App::SaveUserSystem(const SystemProfile& system, const std::filesystem::path& path,
                         std::filesystem::path& outPath) {
  if (path.empty() && systemsFolder.empty()) {
    systemsMessage = "There is no Systems folder to save the system in.";
    return false;
  }
  std::error_code ec;
  if (!systemsFolder.empty())
    std::filesystem::create_directories(systemsFolder, ec);  // a failure shows in the save
  outPath = path.empty() ? NewSystemFilePath(systemsFolder, system) : path;
  std::string error;
  if (!SaveSystemProfile(system, outPath, error)) {
    systemsMessage = error;
    return false;
  }
  return true;
}

void App::NewDefaultSystem() {
  newSystem = FreshSystemProfile();
  systemsWindow.wizardStep = 0;
  systemsWindow.wizardCells = 0;
  systemsWindow.wizardOpen = true;
}

}  // namespace qrl
