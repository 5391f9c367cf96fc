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

}  // namespace qrl
