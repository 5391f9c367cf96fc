#pragma once
// Fresh memory for big buffers that are about to be written whole. On many
// machines (virtual ones above all) every small page of fresh memory costs a
// fault that takes longer than writing the page; huge pages fault in once per
// 2 MiB, ten or more times faster. Opening and saving big pictures wait on
// little else.
#include <cstddef>
#include <vector>

namespace qrl {

// Asks the system to back the whole 2 MiB pages inside a buffer with huge
// pages when they are first touched. Does nothing for small buffers or where
// the system does not offer them.
void AdviseHugePages(void* data, size_t bytes);

// Sizes `v` to `count` elements (new ones zeroed, the others kept), taking
// fresh memory so advised when it needs more room.
template <class T>
void ResizeForWriting(std::vector<T>& v, size_t count) {
  if (v.capacity() < count) {
    std::vector<T> fresh;
    fresh.reserve(count);
    AdviseHugePages(fresh.data(), count * sizeof(T));
    fresh.assign(v.begin(), v.end());
    v.swap(fresh);
  }
  v.resize(count);
}

}  // namespace qrl
