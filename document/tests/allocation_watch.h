// The largest single allocation made while a test watches. Every allocation
// of the test program is seen (project_damage_test.cpp replaces operator new,
// or under AddressSanitizer installs its allocator's hook, and calls
// NoteAllocation); only watched ones are measured.
#pragma once
#include <atomic>
#include <cstddef>

namespace qrl::testing {

inline std::atomic<bool> g_watchingAllocations{false};
inline std::atomic<size_t> g_largestAllocation{0};

inline void NoteAllocation(size_t n) {
  if (!g_watchingAllocations.load(std::memory_order_relaxed)) return;
  size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
  while (n > seen && !g_largestAllocation.compare_exchange_weak(seen, n)) {
  }
}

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
