#pragma once
#include <functional>
#include <map>
#include <string>

namespace qrl::cmd {

// Arguments by name, in plain byte order of the names.
using ArgMap = std::map<std::string, std::string, std::less<>>;

}  // namespace qrl::cmd
