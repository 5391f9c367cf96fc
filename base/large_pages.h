#pragma once
// Big planes in fresh memory. Memory that nothing has touched yet fills page
// by page on first touch, and on virtual machines each page costs a trip to
// the host; a plane asks for large pages instead, of which 512 times fewer
// fault in.
#include <cstddef>
#include <vector>

namespace qrl {

// Asks for large pages over [bytes, bytes + n), which nothing may have
// touched yet, n being the bytes that will be used. Only a hint: ignored
// where unsupported.
void PreferLargePages(void* bytes, size_t n);

// Asks the system to fault in the pages over [bytes, bytes + n) for writing
// now (Linux 5.14 and later; elsewhere, or when refused, they fault in as they
// are touched). Callers split a big block among threads so the kernel clears
// its pages in parallel.
void PopulatePages(void* bytes, size_t n);

// The bytes to allocate for n bytes so that the allocation is whole large
// pages: the system then places it on their boundaries, and no small pages
// are left at its ends. n itself below a few large pages.
size_t LargePageBytes(size_t n);

// Gives `v` room for at least n items: when it has too little, in fresh
// memory that prefers large pages (what it held is dropped then).
template <class T>
void ReserveLarge(std::vector<T>& v, size_t n) {
  if (v.capacity() >= n) return;
  v = std::vector<T>();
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

}  // namespace qrl
