#include "platform/large_pages.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

// The setting joins what the user set; a word of the user's own on large
// pages (on or off) is kept and nothing is added, so the relaunched program
// does not relaunch again.
TEST(LargePages, TheSettingJoinsTheUsersAndNeverRepeats) {
  struct Case {
    const char* now;
    const char* want;
  };
  const Case cases[] = {
      {nullptr, "glibc.malloc.hugetlb=1"},
      {"", "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.check=3", "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
      {"glibc.malloc.hugetlb=1", ""},
      {"glibc.malloc.hugetlb=0", ""},
      {"glibc.malloc.check=3:glibc.malloc.hugetlb=2", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TunablesWithLargePages(c.now), c.want) << (c.now ? c.now : "(none)");
}

}  // namespace
}  // namespace qrl
