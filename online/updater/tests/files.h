#pragma once
// Whole files written and read by the updater's tests.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qrl::updater::testing {

inline void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace qrl::updater::testing
