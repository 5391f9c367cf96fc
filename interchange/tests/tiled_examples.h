// Where Tiled's own example maps are installed, for the tests that read them
// and compare with Tiled's drawing of them; empty when Tiled's examples
// aren't installed.
#pragma once
#include <filesystem>

namespace qrl::tiled_test {

inline std::filesystem::path ExamplesFolder() {
  for (const char* folder : {"/usr/share/doc/tiled/examples", "/usr/share/tiled/examples"})
    if (std::filesystem::is_directory(folder)) return folder;
  return {};
}

}  // namespace qrl::tiled_test
