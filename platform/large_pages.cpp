#include "platform/large_pages.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace qrl {

namespace {
constexpr const char* kSetting = "glibc.malloc.hugetlb";

// "always [madvise] never": large pages on request unless the kernel says never.
bool KernelGrantsLargePages() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  if (!std::getline(in, line)) return false;
  return line.find("[never]") == std::string::npos;
}
}  // namespace

std::string TunablesWithLargePages(const char* current) {
  const std::string now = current ? current : "";
  if (now.find(kSetting) != std::string::npos) return {};
  const std::string add = std::string(kSetting) + "=1";
  return now.empty() ? add : now + ":" + add;
}

void RelaunchWithLargePages(char** argv) {
  const std::string tunables = TunablesWithLargePages(std::getenv("GLIBC_TUNABLES"));
  if (tunables.empty() || !argv || !argv[0] || !KernelGrantsLargePages()) return;
  if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // The relaunch failed: this process goes on, and what it starts does not
  // get a setting it did not ask for.
  unsetenv("GLIBC_TUNABLES");
}

}  // namespace qrl
