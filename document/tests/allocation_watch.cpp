// The operator new and delete of a test program that watches allocations
// (allocation_watch.h): the C library's malloc, with every size told to
// NoteAllocation. Under AddressSanitizer its allocator's hook tells them
// instead, and its own operators stay.
#include "document/tests/allocation_watch.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace qrl::testing {
// The extern declaration in the header gives this const external linkage; without that include it
// would be local to this file and the test program would not link.
const bool g_newIsWatched = true;
}  // namespace qrl::testing

#if !defined(QRL_WATCH_ASAN)

namespace {

void* Allocate(size_t size, size_t align) noexcept {
  // Noted before the attempt, so a request that fails counts too. NoteAllocation touches only
  // atomics; if it allocated, it would call itself through operator new.
  qrl::testing::NoteAllocation(size);
  // malloc(0) may return null, which the callers would take for a failure.
  if (size == 0) size = 1;
  if (align <= alignof(std::max_align_t)) return std::malloc(size);
  void* p = nullptr;
  // Alignments that get here are above max_align_t, so a power of two also meets posix_memalign's
  // need for a multiple of the pointer size.
  return ::posix_memalign(&p, align, size) == 0 ? p : nullptr;
}

// Retries for as long as a new-handler is installed, since the handler may have released memory.
// It is fetched anew each round because a handler may replace or remove itself; with none left,
// bad_alloc ends the loop.
void* AllocateOrThrow(size_t size, size_t align) {
  for (;;) {
    if (void* p = Allocate(size, align)) return p;
    std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

constexpr size_t kDefaultAlign = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

}  // namespace

void* operator new(size_t size) { return AllocateOrThrow(size, kDefaultAlign); }
void* operator new[](size_t size) { return AllocateOrThrow(size, kDefaultAlign); }
// The nothrow forms skip the retry loop and hand a failure back as null.
void* operator new(size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kDefaultAlign); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return Allocate(size, kDefaultAlign); }
void* operator new(size_t size, std::align_val_t align) { return AllocateOrThrow(size, size_t(align)); }
void* operator new[](size_t size, std::align_val_t align) { return AllocateOrThrow(size, size_t(align)); }
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return Allocate(size, size_t(align));
}
void* operator new[](size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return Allocate(size, size_t(align));
}

// Memory from malloc and from posix_memalign is both released with free, so each form of delete
// can ignore the size and alignment it is given.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }

#endif
