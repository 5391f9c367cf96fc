#include "base/extension.h"

#include "base/text.h"

namespace qrl {

std::string LowerExtension(const std::filesystem::path& path) {
  const std::u8string u = path.extension().u8string();
  return LowerCaseAscii(std::string(u.begin(), u.end()));
}

}  // namespace qrl
