#pragma once
// What the macro commands keep between runs (commands/app/macro_commands.cpp):
// the macro file saved or played last, and the macro files playing now, one
// inside another, so that a macro that plays itself is stopped at once.
#include <cstdint>
#include <filesystem>
#include <vector>

namespace qrl {

struct MacroState {
  // The biggest macro file macro.play reads.
  static constexpr uint64_t kMaxFileBytes = 16u << 20;

  std::filesystem::path lastPath;                 // empty until a macro is saved or played
  std::vector<std::filesystem::path> playing;     // outermost first
};

}  // namespace qrl
