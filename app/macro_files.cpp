// A recorded macro as the bytes of its file.
#include <string>
#include <string_view>

#include "app/macro_state.h"
#include "base/extension.h"
#include "commands/registry.h"
#include "script/macro_script.h"

namespace qrl {

namespace {

// Turns recorded command lines into the bytes of a macro file, the form chosen by the path's
// extension alone. Luau and Lua paths go through MacroToScript; any other path gets the header and
// one line for each command, or just the header when there are none.
constexpr std::string_view kMacroHeader =
    "# Quorel macro: one command a line (Edit > Command palette lists them all)";

}  // namespace

std::string MacroFileText(const cmd::Registry& registry, const std::filesystem::path& path,
                          const std::vector<std::string>& lines) {
  const std::string extension = LowerExtension(path);
  if (extension == ".luau" || extension == ".lua") return MacroToScript(lines, registry);
  std::string text(kMacroHeader);
  text += '\n';
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

}  // namespace qrl
