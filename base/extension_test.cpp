#include "base/extension.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(LowerExtension, TheLastExtensionLowerCasedWithItsDot) {
  struct Case {
    const char* path;
    const char* expected;
  } cases[] = {
      {"picture.PNG", ".png"},
      {"dir/Mixed.QrX", ".qrx"},
      {"archive.tar.GZ", ".gz"},
      {"no extension", ""},
      {"dir.v2/name", ""},
      {".hidden", ""},  // a name whose only dot is its first character
      {"dir/", ""},
      {"trailing.", "."},
      {"\xC3\x89t\xC3\xA9.\xC3\x89X", ".\xC3\x89x"},  // only A to Z change; UTF-8 stays as it is
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(LowerExtension(std::filesystem::u8path(c.path)), c.expected);
  }
}

}  // namespace
}  // namespace qrl
