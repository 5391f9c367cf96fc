#pragma once
// For a test whose commands save the settings: the settings and user data go
// to a folder of the test's own (named by `name` and the process), made at
// the start and taken away at the end.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qrl::testing {

struct OwnSettingsFolder {
  std::filesystem::path folder;
  explicit OwnSettingsFolder(const std::string& name = "quorel_test_settings")
      : folder(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(folder);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  }
  ~OwnSettingsFolder() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  OwnSettingsFolder(const OwnSettingsFolder&) = delete;
  OwnSettingsFolder& operator=(const OwnSettingsFolder&) = delete;
};

}  // namespace qrl::testing
