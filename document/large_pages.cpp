/*
 * Rounds a buffer inward to 2 MiB borders and hints huge pages to Linux.
 */
#include "document/large_pages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qrl {

void PreferLargePages([[maybe_unused]] void* bytes, [[maybe_unused]] size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kLarge = uintptr_t(2) << 20;
  if (n < 2 * kLarge) return;
  // The start rounds up, the end down: 5 MiB from address 1 MiB gives 2 to 6 MiB.
  const uintptr_t from = (reinterpret_cast<uintptr_t>(bytes) + kLarge - 1) & ~(kLarge - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(bytes) + n) & ~(kLarge - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#endif
}

}  // namespace qrl
