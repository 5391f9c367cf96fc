#pragma once
// Big planes in fresh memory. Memory that nothing has touched yet fills page
// by page on first touch, and on virtual machines each page costs a trip to
// the host; a plane asks for large pages instead, of which 512 times fewer
// fault in. Plane blocks (base/plane_memory.h) have them already; memory from
// malloc, operator new and std::vector asks here.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/plane_memory.h"
#include "base/worker_pool.h"

namespace qrl {

// Asks for large pages over [bytes, bytes + n), which nothing may have
// touched yet, n being the bytes that will be used. Only a hint: ignored
// where unsupported, and for plane blocks, which have them.
void PreferLargePages(void* bytes, size_t n);

// Asks the system to fault in the pages over [bytes, bytes + n) for writing
// now (Linux 5.14 and later; elsewhere, or when refused, they fault in as they
// are touched). Callers split a big block among threads so the kernel clears
// its pages in parallel.
void PopulatePages(void* bytes, size_t n);

// Memory from malloc, given back with free (what C libraries such as LodePNG
// hand out and take).
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using MallocBuffer = std::unique_ptr<uint8_t, FreeDeleter>;

// Uninitialised memory for `size` bytes (at least one) that will be written
// whole, preferring large pages; empty when there is no memory for it.
MallocBuffer FreshBuffer(size_t size);

// The bytes to allocate with new for n bytes so that the allocation is whole
// large pages: malloc then places it on their boundaries, and no small pages
// are left at its ends. n itself below a few large pages.
size_t LargePageBytes(size_t n);

// Gives `v` room for at least n items: when it has too little, in fresh
// memory that prefers large pages (what it held is dropped then).
template <class T, class A>
void ReserveLarge(std::vector<T, A>& v, size_t n) {
  if (v.capacity() >= n) return;
  v = std::vector<T, A>();
  v.reserve(LargePageBytes(n * sizeof(T)) / sizeof(T));
  PreferLargePages(v.data(), n * sizeof(T));
}

// Sizes `v` to `count` items (new ones zeroed, the others kept), taking fresh
// memory that prefers large pages when it needs more room: for buffers about
// to be written whole.
template <class T>
void ResizeForWriting(std::vector<T>& v, size_t count) {
  if (v.capacity() < count) {
    std::vector<T> fresh;
    fresh.reserve(LargePageBytes(count * sizeof(T)) / sizeof(T));
    PreferLargePages(fresh.data(), count * sizeof(T));
    fresh.assign(v.begin(), v.end());
    v.swap(fresh);
  }
  v.resize(count);
}

// Sizes `out` to `count` values, for a buffer about to be written whole (what
// it held may be dropped; a new block is exactly `count` long). Touching a
// fresh block page by page can cost more than compositing into it: plane
// blocks come from the pool, or fresh ones faulted in on every worker. Other
// blocks of 32 MiB and more prefer large pages, and the kernel is asked to
// fault them in ahead, a share on every worker, so that they are cleared in
// parallel instead of on this thread alone in the zero fill of resize.
template <class T, class A>
void SizeBuffer(std::vector<T, A>& out, size_t count) {
  if (out.size() == count) return;
  if constexpr (kPlaneMemory && kIsPlaneAllocator<A>) {
    if (out.capacity() < count) {
      out = std::vector<T, A>();
      out.reserve(count);
    }
    out.resize(count);
    return;
  }
  const size_t bytes = count * sizeof(T);
  if (out.capacity() < count && bytes >= (size_t(32) << 20)) {
    ReserveLarge(out, count);
    constexpr size_t kShare = size_t(2) << 20;
    uint8_t* data = reinterpret_cast<uint8_t*>(out.data());
    ParallelFor(int32_t((bytes + kShare - 1) / kShare), 1, [&](int32_t first, int32_t last) {
      const size_t a = size_t(first) * kShare, b = std::min(bytes, size_t(last) * kShare);
      PopulatePages(data + a, b - a);
    });
  }
  out.resize(count);
}

}  // namespace qrl
