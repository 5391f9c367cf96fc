#include "base/large_pages.h"

#include <algorithm>
#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qrl {

namespace {

constexpr size_t kLargePage = size_t(2) << 20;
// What the allocator keeps in front of a big block, with room to spare.
constexpr size_t kAllocatorHead = 64;
// Faults pages in for writing (Linux 5.14); older systems refuse it, which
// leaves them to fault in when touched.
constexpr int kPopulateWrite = 23;
// Makes a range of small pages one large page now (Linux 6.1).
constexpr int kCollapse = 25;

}  // namespace

size_t LargePageBytes(size_t n) {
  if (n < 2 * kLargePage) return n;
  return (n + kAllocatorHead + kLargePage - 1) / kLargePage * kLargePage - kAllocatorHead;
}

void PreferLargePages([[maybe_unused]] void* bytes, [[maybe_unused]] size_t n) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (n < 2 * kLargePage || IsPlaneBlock(bytes)) return;
  // From the page that holds the first byte (a block placed on a large
  // page's boundary begins a little after it) to the last whole large page,
  // so that no large page is taken for the few bytes at the end.
  const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(bytes) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(bytes) + n) & ~(kLargePage - 1);
  if (to <= from) return;
  ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  // The few bytes past the last whole large page stay on small pages, even
  // where a fresh block runs on to that page's end and the C library has
  // asked for large pages over all of it: otherwise a large page would be
  // taken for them. (Memory already in place is left as it lies: splitting
  // a large page the process holds costs more than the call.)
  const uintptr_t end = (reinterpret_cast<uintptr_t>(bytes) + n + page - 1) & ~(page - 1);
  unsigned char in = 1;
  if (end > to && ::mincore(reinterpret_cast<void*>(to), page, &in) == 0 && !(in & 1))
    ::madvise(reinterpret_cast<void*>(to), end - to, MADV_NOHUGEPAGE);
  // The allocator has written its head in the first page before this, so
  // the first large page's worth would come in small pages. A block mapped on
  // a large page's boundary (as the system maps big blocks) has that page
  // made one large page at once, the head copied into it; otherwise, or where
  // the system cannot, its small pages are filled in one call rather than
  // one fault each.
  if ((from & (kLargePage - 1)) == 0 && ::madvise(reinterpret_cast<void*>(from), kLargePage, kCollapse) == 0)
    return;
  const uintptr_t firstLarge = (from + kLargePage) & ~(kLargePage - 1);
  ::madvise(reinterpret_cast<void*>(from), std::min(firstLarge, to) - from, kPopulateWrite);
#endif
}

void PopulatePages([[maybe_unused]] void* bytes, [[maybe_unused]] size_t n) {
#if defined(__linux__)
  const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
  const uintptr_t from = reinterpret_cast<uintptr_t>(bytes) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(bytes) + n + page - 1) & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, kPopulateWrite);
#endif
}

MallocBuffer FreshBuffer(size_t size) {
  MallocBuffer b(static_cast<uint8_t*>(std::malloc(std::max<size_t>(size, 1))));
  if (b) PreferLargePages(b.get(), size);
  return b;
}

}  // namespace qrl
