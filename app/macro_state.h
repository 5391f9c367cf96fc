#pragma once
// What the macro commands keep between runs (appcmd/macros/macro_commands.cpp):
// the macro file saved or played last, and the macro files playing now, one
// inside another, so that a macro that plays itself is stopped at once.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qrl {

namespace cmd {
class Registry;
}

struct MacroState {
  // The biggest macro file macro.play reads.
  static constexpr uint64_t kMaxFileBytes = 16u << 20;

  std::filesystem::path lastPath;                 // empty until a macro is saved or played
  std::vector<std::filesystem::path> playing;     // outermost first
};

// A macro file's bytes for `lines`: the Luau script for .luau and .lua (its
// calls written from the registry's commands), else the macro text
// (app/macro_files.cpp, which keeps the script translation out of the
// command layer).
std::string MacroFileText(const cmd::Registry& registry, const std::filesystem::path& path,
                          const std::vector<std::string>& lines);

}  // namespace qrl
