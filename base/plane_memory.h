#pragma once
// Where big blocks live. A plane (the pixels of a picture's working buffers,
// a filter's buffers) asks for its memory by name: AllocatePlaneBlock and
// FreePlaneBlock, or a PlaneVector, whose allocator calls them. A block of
// kPlaneBlockThreshold bytes or more is mapped on its own, placed on a large
// page's boundary and, from a few large pages on, laid on large pages;
// smaller blocks come from malloc. Everything else, operator new included,
// is the C++ library's.
//
// A freed block goes to a pool of blocks by size and is handed out again as it
// stands, so the next plane of about that size costs no page faults and no
// clearing by the kernel (a block freed untouched is given back at once). The
// pool holds at most PlanePoolCap() bytes (an eighth of the machine's memory,
// at most 1 GiB), gives back its oldest blocks past that, and gives back
// everything before an allocation is refused.
//
// A program that asks for it (the editor, with KeepMemoryReady) also has
// address space set aside ahead: from the start if it says how much, and
// once a block of 1 MiB or more has been asked for, twice the largest such
// block (from 32 to 256 MiB, at most half the cap; none under a limit on
// address space), from which a block is cut when the pool has none of its
// size. That memory is not touched ahead, so it holds no memory the user
// sees: a block cut from it, or mapped fresh, is faulted in when handed out,
// from 32 MiB on on the worker pool, so that the kernel clears it on every
// core rather than page by page on the thread that first writes it.
//
// Failure is a null block (std::bad_alloc from PlaneAllocator). Under the
// address, thread and memory sanitizers planes come from malloc, so that the
// sanitizer sees them, and everything here reports an empty pool.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QRL_PLANE_MEMORY 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QRL_PLANE_MEMORY 0
#endif
#endif
#ifndef QRL_PLANE_MEMORY
#define QRL_PLANE_MEMORY 1
#endif

namespace qrl {

// True when planes are mapped here (not under a sanitizer).
inline constexpr bool kPlaneMemory = QRL_PLANE_MEMORY != 0;
// Blocks of this many bytes or more are planes.
inline constexpr size_t kPlaneBlockThreshold = size_t(256) << 10;
// Every plane block begins on a large page's boundary.
inline constexpr size_t kPlaneBlockAlignment = size_t(2) << 20;

// A block of at least `bytes` bytes, aligned for any type (plane blocks on a
// large page's boundary); null when there is no memory for it. Given back
// with FreePlaneBlock, `bytes` being the same.
void* AllocatePlaneBlock(size_t bytes) noexcept;
void FreePlaneBlock(void* p, size_t bytes) noexcept;

// True when `p` is the start of a plane block now in use.
bool IsPlaneBlock(const void* p);

// The standard allocator of planes: std::vector and the others take their
// memory through AllocatePlaneBlock.
template <class T>
struct PlaneAllocator {
  static_assert(alignof(T) <= alignof(std::max_align_t), "planes are aligned as malloc aligns");
  using value_type = T;
  PlaneAllocator() noexcept = default;
  template <class U>
  PlaneAllocator(const PlaneAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    if (n > std::numeric_limits<size_t>::max() / sizeof(T)) throw std::bad_array_new_length();
    void* p = AllocatePlaneBlock(n * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept { FreePlaneBlock(p, n * sizeof(T)); }
  // An item copied onto itself (how SizeForOverwrite makes a vector take the
  // items in its room) is left as it lies, its page untouched.
  template <class U>
  void construct(U* p, const U& from) {
    if (p != &from) ::new (static_cast<void*>(p)) U(from);
  }
  template <class U>
  void construct(U* p, U& from) {
    if (p != &from) ::new (static_cast<void*>(p)) U(from);
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  template <class U>
  bool operator==(const PlaneAllocator<U>&) const noexcept {
    return true;
  }
};

// A vector whose room is a plane block once it is big enough.
template <class T>
using PlaneVector = std::vector<T, PlaneAllocator<T>>;
using PixelPlane = PlaneVector<uint8_t>;

template <class A>
inline constexpr bool kIsPlaneAllocator = false;
template <class T>
inline constexpr bool kIsPlaneAllocator<PlaneAllocator<T>> = true;

struct PlaneMemoryCounts {
  size_t liveBlocks = 0, liveBytes = 0;      // plane blocks in use
  size_t pooledBlocks = 0, pooledBytes = 0;  // freed, kept for reuse
  size_t readyBytes = 0;                     // set aside ahead, not yet used
  // Blocks handed out so far: from the pool, cut from ready memory, mapped
  // fresh; and blocks of 32 MiB or more faulted in on the workers.
  uint64_t fromPool = 0, fromReady = 0, fresh = 0, faultedIn = 0;
};
PlaneMemoryCounts ReadPlaneMemoryCounts();

// The most the pool keeps; setting it gives back the oldest blocks past it
// (0 keeps nothing).
size_t PlanePoolCap();
void SetPlanePoolCap(size_t bytes);
// Turns memory kept ready on or off (off at first; off gives it back). With
// `fromNow`, about that much (within the limits above) is set aside at once
// rather than after the first block of 1 MiB or more. Nothing of it is
// touched before a block is cut from it.
void KeepMemoryReady(bool on, size_t fromNow = 0);
// What the editor sets aside once its first frame is shown: room for a plane
// of the largest picture (4096 x 4096 colours), faulted in only as it is used.
inline constexpr size_t kReadyAtStart = size_t(64) << 20;

// Hears the size of every block asked of AllocatePlaneBlock, on any thread
// (tests that watch what a reader allocates); null for none. Does nothing
// under the sanitizers, whose allocators see planes as they see malloc.
using AllocationNote = void (*)(size_t bytes);
void SetAllocationNote(AllocationNote note);

// Gives every pooled block and the memory kept ready back to the system; no
// more is kept ready until the next block of 1 MiB or more.
void ReleasePlanePool();

// A mark on the pool's clock, and the blocks freed after it given back to
// the system: the big buffers of a one-off task (a file's bytes and its
// decoder's rows while it opens), which no later work of their size will
// ask for, leave the memory the user sees. Memory kept ready stays.
uint64_t PlanePoolMark();
void ReleasePooledSince(uint64_t mark);

// Asks for large pages over a fresh block from malloc of `n` bytes about to
// be written whole (base/large_pages.h's PreferLargePages).
void PreferLargePagesForOverwrite(void* bytes, size_t n);
// The bytes to ask malloc for so that a block for n bytes is whole large
// pages (base/large_pages.h).
size_t LargePageBytes(size_t n);
// True when a block from malloc for `n` bytes is fresh memory (its pages not
// yet in memory) that a block of LargePageBytes(n) would lay on large pages
// where this one leaves some small: the system maps such a block on large
// pages' boundaries, while a block that reuses memory the process has freed
// is better kept.
bool BetterOnWholeLargePages(const void* block, size_t n);

// Room for `count` items in an empty `v` whose items will all be written
// (appended or sized by SizeForOverwrite): outside planes, a big block asks
// for large pages.
template <class T, class A>
void ReserveForOverwrite(std::vector<T, A>& v, size_t count) {
  if (v.capacity() >= count) return;
  v.reserve(count);
  if constexpr (!kIsPlaneAllocator<A>) {
    if (v.empty() && BetterOnWholeLargePages(v.data(), count * sizeof(T))) {
      v = std::vector<T, A>();
      v.reserve(LargePageBytes(count * sizeof(T)) / sizeof(T));
    }
    PreferLargePagesForOverwrite(v.data(), count * sizeof(T));
  }
}

// Sizes `v` to `count` items without writing any, for a buffer the caller
// writes whole before reading it: zeroing a plane only to overwrite it costs
// a pass over its memory on one thread, more than a parallel composite into
// it. Items past the old size hold whatever their memory held (a pooled
// block's old bytes, or the kernel's zeros), so they must all be written.
// The first items are kept when the room suffices; otherwise a new block is
// taken and what `v` held is dropped. Pages not yet touched stay so, save
// those of the first and last new items.
// Outside planes, big blocks ask for large pages.
template <class T, class A>
void SizeForOverwrite(std::vector<T, A>& v, size_t count) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "the items are taken as their bytes lie");
  if (v.size() >= count) {
    v.resize(count);
    return;
  }
  if (v.capacity() < count) {
    v = std::vector<T, A>();
    ReserveForOverwrite(v, count);
  }
  // The vector takes the items in its room as they lie: a copy of that range
  // onto itself, which the compiler drops or the C library's memmove skips
  // after loading the range's first bytes. Those are written first, so that
  // their page faults in for writing rather than as the shared zero page
  // (which would leave a large page's worth of small pages behind).
  T* room = v.data();
  room[v.size()] = T();
  room[count - 1] = T();
  v.insert(v.end(), room + v.size(), room + count);
}

}  // namespace qrl
