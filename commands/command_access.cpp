#include "commands/registry.h"

namespace qrl::cmd {

bool Command::TouchesFiles() const {
  for (const Param& param : params)
    if (param.type == ParamType::FilePath) return true;
  const std::string_view n = name;
  if (n.starts_with("file.")) return n != "file.new" && n != "file.new_image";
  if (n.starts_with("macro.")) return true;
  if (n.starts_with("script.")) return n != "script.console";
  // The console's script runs as any script does: what it may reach is a
  // script's, files included.
  if (n == "console.debug") return true;
  return false;
}

}  // namespace qrl::cmd
