#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "machines/system_profile.h"

namespace qrl {

// The machines the program knows: the built-in table followed by the user's
// profiles from the Systems folder, with one path each (empty for a built-in
// machine). The App holds one (App::machines); App::LoadUserSystems fills it
// and tells the user about files that could not be read.
struct MachineLibrary {
  std::vector<SystemProfile> systems;
  std::vector<std::filesystem::path> paths;
  // The Systems folder; empty (no user machines) in a headless App that reads
  // no settings.
  std::filesystem::path folder;

  // Rebuilds both lists: the built-in machines, then the folder's profiles.
  // `problems` receives a line for each file that could not be read.
  void Load(std::string& problems);
  // Saves a user machine to `path`, or to a new file in the folder when `path`
  // is empty; `outPath` receives the file written. False with the reason in
  // `error`.
  bool Save(const SystemProfile& system, const std::filesystem::path& path, std::filesystem::path& outPath,
            std::string& error) const;
};

}  // namespace qrl
