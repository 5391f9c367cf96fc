#pragma once
// Whole files written and read by the updater's tests.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <stdlib.h>
#include <sys/stat.h>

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

// A new folder under /tmp that others may enter (so a test may step down to
// an ordinary user), holding `bin` with "quorel" (0755, `bytes`); empty when
// it could not be made.
inline std::filesystem::path MakeProgramFolder(const std::string& bin, const std::string& bytes) {
  char name[] = "/tmp/qrl_update_XXXXXX";
  if (!::mkdtemp(name)) return {};
  const std::filesystem::path root = name;
  ::chmod(root.c_str(), 0755);
  std::filesystem::create_directories(root / bin);
  WriteFile(root / bin / "quorel", bytes);
  ::chmod((root / bin / "quorel").c_str(), 0755);
  return root;
}

}  // namespace qrl::updater::testing
