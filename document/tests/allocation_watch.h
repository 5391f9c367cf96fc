// The largest single allocation made while a test watches. Every allocation
// of a test program that includes this is seen: its operator new
// (allocation_watch.cpp, which the build adds to every test program that
// includes this) and the plane allocator (base/plane_memory.h) report it, or
// under AddressSanitizer its allocator's hook does; only watched ones are
// measured.
#pragma once
#include <atomic>
#include <cstddef>

#include "base/plane_memory.h"

// GCC says it builds for AddressSanitizer with __SANITIZE_ADDRESS__, clang 14
// only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define QRL_WATCH_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QRL_WATCH_ASAN 1
#endif
#endif
#if defined(QRL_WATCH_ASAN)
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*));
#endif

namespace qrl::testing {

// Defined beside the test program's operator new, so that a program without it
// fails to link rather than seeing nothing.
extern const bool g_newIsWatched;

inline std::atomic<bool> g_watchingAllocations{false};
inline std::atomic<size_t> g_largestAllocation{0};

inline void NoteAllocation(size_t n) {
  if (!g_watchingAllocations.load(std::memory_order_relaxed)) return;
  size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
  while (n > seen && !g_largestAllocation.compare_exchange_weak(seen, n)) {
  }
}

// Sends every allocation of the program to NoteAllocation, once; false where
// nothing can report them (AddressSanitizer without allocator hooks, whose
// tests then skip what they would measure).
inline bool HookAllocations() {
#if defined(QRL_WATCH_ASAN)
  static const bool hooked = __sanitizer_install_malloc_and_free_hooks(
                                 [](const volatile void*, size_t n) { NoteAllocation(n); },
                                 [](const volatile void*) {}) != 0;
  return hooked;
#else
  static const bool hooked = (SetAllocationNote([](size_t n) { NoteAllocation(n); }), g_newIsWatched);
  return hooked;
#endif
}

// Hooked as the program starts.
inline const bool g_allocationsHooked = HookAllocations();

// Measures the largest allocation made inside its lifetime.
class AllocationWatch {
 public:
  AllocationWatch() {
    g_largestAllocation = 0;
    g_watchingAllocations = true;
  }
  ~AllocationWatch() { g_watchingAllocations = false; }
  size_t Largest() const { return g_largestAllocation.load(); }
};

}  // namespace qrl::testing
