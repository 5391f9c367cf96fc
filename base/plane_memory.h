#pragma once
// Where big blocks live. The program replaces the global operator new and
// delete (every form: sized, unsized, array, aligned, nothrow): a block of
// kPlaneBlockThreshold bytes or more (a plane, a working buffer) is mapped on
// its own, placed on a large page's boundary and, from a few large pages on,
// laid on large pages; smaller blocks come from malloc as before.
//
// A freed block goes to a pool of blocks by size and is handed out again as it
// stands, so the next plane of about that size costs no page faults and no
// clearing by the kernel (a block freed untouched is given back at once). The
// pool holds at most PlanePoolCap() bytes (an eighth of the machine's memory,
// at most 1 GiB), gives back its oldest blocks past that, and gives back
// everything before an allocation is refused.
//
// A program that asks for it (the editor, with KeepMemoryReady) also has
// memory faulted in ahead: from the start if it says how much, and once a
// block of 1 MiB or more has been asked for, a thread of the allocator keeps
// twice the largest such block ready (from 32 to 256 MiB, at most half the
// cap; none under a limit on address space), filled when no block has been
// asked for a moment, from which a block is cut
// when the pool has none of its size: the first buffer of a picture's size is
// then as quick as the next. A block that finds neither is mapped fresh, and
// from 32 MiB on faulted in on the worker pool.
//
// Failure is as before: std::bad_alloc (null from the nothrow forms). Under
// the address, thread and memory sanitizers operator new is left to them and
// everything here reports an empty pool.
#include <cstddef>
#include <cstdint>
#include <type_traits>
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

// True when operator new is ours (not under a sanitizer).
inline constexpr bool kPlaneMemory = QRL_PLANE_MEMORY != 0;
// Blocks of this many bytes or more are planes.
inline constexpr size_t kPlaneBlockThreshold = size_t(256) << 10;
// Every plane block begins on a large page's boundary.
inline constexpr size_t kPlaneBlockAlignment = size_t(2) << 20;

// True when `p` is the start of a plane block now in use.
bool IsPlaneBlock(const void* p);

struct PlaneMemoryCounts {
  size_t liveBlocks = 0, liveBytes = 0;      // plane blocks in use
  size_t pooledBlocks = 0, pooledBytes = 0;  // freed, kept for reuse
  size_t readyBytes = 0;                     // faulted in ahead, not yet used
  // Blocks handed out so far: from the pool, cut from ready memory, mapped
  // fresh; and pooled or ready blocks found not in memory and faulted in.
  uint64_t fromPool = 0, fromReady = 0, fresh = 0, faultedIn = 0;
};
PlaneMemoryCounts ReadPlaneMemoryCounts();

// The most the pool keeps; setting it gives back the oldest blocks past it
// (0 keeps nothing).
size_t PlanePoolCap();
void SetPlanePoolCap(size_t bytes);
// Turns memory kept ready on or off (off at first; off gives it back). With
// `fromNow`, about that much (within the limits above) is made ready at once
// rather than after the first block of 1 MiB or more, so that a program's
// first big block is as quick as the next; it stays in memory meanwhile.
void KeepMemoryReady(bool on, size_t fromNow = 0);
// What the editor keeps ready once its first frame is shown (not before: the
// kernel clears it page by page, work the first frame would wait for): a
// plane of the largest picture (4096 x 4096 colours), resident from then on.
inline constexpr size_t kReadyAtStart = size_t(64) << 20;

// Hears the size of every allocation through operator new, in any form and
// on any thread (tests that watch what a reader allocates); null for none.
// Does nothing under the sanitizers.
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

// Sizes `v` to `count` items without writing any, for a buffer the caller
// writes whole before reading it: zeroing a plane only to overwrite it costs
// a pass over its memory on one thread, more than a parallel composite into
// it. Items past the old size hold whatever their memory held (a pooled
// block's old bytes, or the kernel's zeros), so they must all be written.
// The first items are kept when the room suffices; otherwise a new block is
// taken and what `v` held is dropped. Pages not yet touched stay so, save
// those of the first and last new items.
template <class T>
void SizeForOverwrite(std::vector<T>& v, size_t count) {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "the items are taken as their bytes lie");
  if (v.size() >= count) {
    v.resize(count);
    return;
  }
  if (v.capacity() < count) {
    v = std::vector<T>();
    v.reserve(count);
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
