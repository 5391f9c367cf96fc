#pragma once
// Big planes in fresh memory. Memory that nothing has touched yet fills page
// by page on first touch, and on virtual machines each page costs a trip to
// the host; a plane asks for large pages instead, of which hundreds of times
// fewer fault in.
#include <cstddef>
#include <vector>

namespace qrl {

// Asks for large pages over the whole 2 MiB runs of [bytes, bytes + n), which
// nothing may have touched yet. Only a hint: ignored where unsupported.
void PreferLargePages(void* bytes, size_t n);

// Gives `v` room for n items: when it has too little, in fresh memory that
// prefers large pages (what it held is dropped then).
template <class T>
void ReserveLarge(std::vector<T>& v, size_t n) {
  if (v.capacity() >= n) return;
  v = std::vector<T>();
  v.reserve(n);
  PreferLargePages(v.data(), n * sizeof(T));
}

}  // namespace qrl
