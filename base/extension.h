#pragma once
// The one way a file's kind is read from its name.
#include <filesystem>
#include <string>

namespace qrl {

// The path's extension as UTF-8, lower-cased byte by byte (A-Z only), with its
// dot; empty when it has none (a name whose only dot is its first character
// has none).
std::string LowerExtension(const std::filesystem::path& path);

}  // namespace qrl
