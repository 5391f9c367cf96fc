#include "base/plane_memory.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#include "base/large_pages.h"
#include "base/worker_pool.h"

#if QRL_PLANE_MEMORY
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace qrl {

#if QRL_PLANE_MEMORY

namespace {

constexpr size_t kLargePage = kPlaneBlockAlignment;
constexpr size_t kSmallPage = 4096;
// From this size on a block is whole large pages; below it the end of a block
// lies on small pages, so a block of 2.1 MiB does not hold 4.
constexpr size_t kWholeLargePages = size_t(16) << 20;
// Fresh blocks of this size or more are faulted in on the worker pool.
constexpr size_t kParallelFault = size_t(32) << 20;
// The biggest request tried at all; more can never be mapped.
constexpr size_t kLargestRequest = size_t(1) << 60;

// Plane blocks in use, by address: open addressing on the address's large
// page number. When full, new big blocks come from malloc instead.
struct LiveSlot {
  uintptr_t address;  // 0: empty
  size_t length;
};
constexpr size_t kLiveSlots = size_t(1) << 16;
constexpr size_t kLiveMost = kLiveSlots / 4 * 3;

struct PooledBlock {
  uintptr_t address;
  size_t length;
  uint64_t freedAt;
};
constexpr size_t kPoolSlots = 256;

// Fresh memory faulted in ahead by a thread of its own, from which new blocks
// are cut when the pool has none of their size: once a program has asked for
// a block of kReadyFrom bytes or more, twice the largest such block (at least
// kReadyLeast, at most kReadyMost or half the pool's cap) is kept ready, so
// the first buffer of a picture's size costs no page faults either.
struct ReadyChunk {
  uintptr_t start, end;  // on large page boundaries
};
constexpr size_t kReadyChunks = 8;
constexpr size_t kReadyFrom = size_t(1) << 20;
constexpr size_t kReadyLeast = size_t(32) << 20;
constexpr size_t kReadyMost = size_t(256) << 20;

struct PlaneMemory {
  std::mutex lock;
  LiveSlot live[kLiveSlots];
  size_t liveCount;
  size_t liveBytes;
  PooledBlock pool[kPoolSlots];
  size_t pooledCount;
  size_t pooledBytes;
  uint64_t clock;
  size_t cap;
  bool capKnown;
  // Without a limit on address space (under one, memory kept ready would
  // count against it).
  bool readyAllowed;
  ReadyChunk ready[kReadyChunks];
  size_t readyCount;
  size_t readyBytes;
  size_t readyTarget;
  bool readyWanted;
  uint64_t fromPool, fromReady, fresh, faultedIn;
};

// Constant-initialised, so usable by allocations made before any
// constructor runs; std::mutex needs no destructor here.
constinit PlaneMemory gMemory{};
// Bumped to wake the thread that keeps memory ready.
constinit std::atomic<uint32_t> gReadyWake{0};
constinit std::atomic<bool> gReadyThreadStarted{false};
constinit std::atomic<AllocationNote> gNote{nullptr};
// Plane blocks asked for so far.
constinit std::atomic<uint64_t> gAskedFor{0};

size_t SlotOf(uintptr_t address) {
  return size_t(((address / kLargePage) * 0x9E3779B97F4A7C15ull) >> 48) & (kLiveSlots - 1);
}

LiveSlot* FindLive(uintptr_t address) {
  for (size_t i = SlotOf(address);; i = (i + 1) & (kLiveSlots - 1)) {
    LiveSlot& s = gMemory.live[i];
    if (s.address == address) return &s;
    if (s.address == 0) return nullptr;
  }
}

void AddLive(uintptr_t address, size_t length) {
  size_t i = SlotOf(address);
  while (gMemory.live[i].address != 0) i = (i + 1) & (kLiveSlots - 1);
  gMemory.live[i] = {address, length};
  ++gMemory.liveCount;
  gMemory.liveBytes += length;
}

// Empties the slot and moves the ones after it back, so that every entry
// stays reachable from its home slot.
void RemoveLive(LiveSlot* slot) {
  gMemory.liveBytes -= slot->length;
  --gMemory.liveCount;
  size_t hole = size_t(slot - gMemory.live);
  for (size_t i = (hole + 1) & (kLiveSlots - 1);; i = (i + 1) & (kLiveSlots - 1)) {
    LiveSlot& s = gMemory.live[i];
    if (s.address == 0) break;
    const size_t home = SlotOf(s.address);
    // Movable into the hole when its home is not between the hole and it.
    const bool between = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (between) continue;
    gMemory.live[hole] = s;
    hole = i;
  }
  gMemory.live[hole] = {0, 0};
}

// A fork made while another thread holds the lock would leave the child's
// copy of it held for ever: the lock is taken around every fork.
void LockForFork() { gMemory.lock.lock(); }
void UnlockAfterFork() { gMemory.lock.unlock(); }

size_t CapLocked() {
  if (!gMemory.capKnown) {
    ::pthread_atfork(LockForFork, UnlockAfterFork, UnlockAfterFork);
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
    gMemory.cap = std::min(pages > 0 && pageSize > 0 ? size_t(pages) * size_t(pageSize) / 8 : ~size_t(0),
                           size_t(1) << 30);
    gMemory.readyAllowed = true;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      gMemory.cap = std::min(gMemory.cap, size_t(limit.rlim_cur) / 8);
      gMemory.readyAllowed = false;
    }
    gMemory.capKnown = true;
  }
  return gMemory.cap;
}

void Unmap(uintptr_t address, size_t length) { ::munmap(reinterpret_cast<void*>(address), length); }

void DropPooled(size_t index) {
  const PooledBlock b = gMemory.pool[index];
  gMemory.pool[index] = gMemory.pool[--gMemory.pooledCount];
  gMemory.pooledBytes -= b.length;
  Unmap(b.address, b.length);
}

// Gives back the oldest pooled blocks until `more` bytes fit under the cap in
// a pool with a free slot.
void MakeRoomLocked(size_t more) {
  const size_t cap = CapLocked();
  while (gMemory.pooledCount > 0 &&
         (gMemory.pooledCount == kPoolSlots || gMemory.pooledBytes + more > cap)) {
    size_t oldest = 0;
    for (size_t i = 1; i < gMemory.pooledCount; ++i)
      if (gMemory.pool[i].freedAt < gMemory.pool[oldest].freedAt) oldest = i;
    DropPooled(oldest);
  }
}

// Gives back ready memory past `keep` bytes, the last chunks first.
void TrimReadyLocked(size_t keep) {
  while (gMemory.readyBytes > keep) {
    ReadyChunk& c = gMemory.ready[gMemory.readyCount - 1];
    const size_t over = std::min(gMemory.readyBytes - keep, c.end - c.start);
    const size_t cut = over / kLargePage * kLargePage == over ? over : (over / kLargePage + 1) * kLargePage;
    const size_t take = std::min(cut, c.end - c.start);
    Unmap(c.end - take, take);
    c.end -= take;
    gMemory.readyBytes -= take;
    if (c.end == c.start) --gMemory.readyCount;
  }
}

void ReleasePoolLocked() {
  while (gMemory.pooledCount > 0) DropPooled(gMemory.pooledCount - 1);
  TrimReadyLocked(0);
}

// The bytes mapped for a request of `size`.
size_t BlockLength(size_t size) {
  const size_t unit = size >= kWholeLargePages ? kLargePage : kSmallPage;
  return (size + unit - 1) / unit * unit;
}

// A pooled block of at least `length` bytes and not a quarter more, the
// smallest such, most recently freed among equals; taken out of the pool.
bool TakePooledLocked(size_t length, uintptr_t& address, size_t& got) {
  size_t best = kPoolSlots;
  const size_t most = length + length / 4;
  for (size_t i = 0; i < gMemory.pooledCount; ++i) {
    const PooledBlock& b = gMemory.pool[i];
    if (b.length < length || b.length > most) continue;
    if (best == kPoolSlots || b.length < gMemory.pool[best].length ||
        (b.length == gMemory.pool[best].length && b.freedAt > gMemory.pool[best].freedAt))
      best = i;
  }
  if (best == kPoolSlots) return false;
  address = gMemory.pool[best].address;
  got = gMemory.pool[best].length;
  gMemory.pool[best] = gMemory.pool[--gMemory.pooledCount];
  gMemory.pooledBytes -= got;
  return true;
}

// Cuts a block of `length` bytes from the ready chunks (the smallest that
// holds it); 0 when none does.
uintptr_t TakeReadyLocked(size_t length) {
  size_t best = kReadyChunks;
  for (size_t i = 0; i < gMemory.readyCount; ++i) {
    const size_t have = gMemory.ready[i].end - gMemory.ready[i].start;
    if (have >= length && (best == kReadyChunks || have < gMemory.ready[best].end - gMemory.ready[best].start))
      best = i;
  }
  if (best == kReadyChunks) return 0;
  ReadyChunk& c = gMemory.ready[best];
  const uintptr_t address = c.start;
  const size_t used = std::min((length + kLargePage - 1) / kLargePage * kLargePage, c.end - c.start);
  // The rest of the block's last large page goes back, so that the next
  // block begins on a boundary.
  if (used > length) Unmap(address + length, used - length);
  c.start += used;
  gMemory.readyBytes -= used;
  if (c.start == c.end) c = gMemory.ready[--gMemory.readyCount];
  return address;
}

// Maps `length` fresh bytes on a large page's boundary; 0 when refused.
uintptr_t MapAligned(size_t length) {
  const size_t span = length + kLargePage - kSmallPage;
  void* p = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return 0;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
  if (aligned > start) Unmap(start, aligned - start);
  if (start + span > aligned + length) Unmap(aligned + length, start + span - (aligned + length));
#if defined(MADV_HUGEPAGE)
  // The kernel lays large pages only where whole ones fit, so the small-page
  // end of a block stays small.
  if (length >= kLargePage) ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
#endif
  return aligned;
}

// Faults a fresh block in for writing, a share on every worker, so that the
// kernel clears it on all cores at once rather than page by page as it is
// first written on one. Nothing here allocates a plane, and a call from a
// worker, or while the pool is busy, runs on its own thread.
void FaultIn(uintptr_t address, size_t length) {
  uint8_t* data = reinterpret_cast<uint8_t*>(address);
  constexpr size_t kShare = size_t(4) << 20;
  ParallelFor(int((length + kShare - 1) / kShare), 1, [data, length](int first, int last) {
    const size_t a = size_t(first) * kShare, b = std::min(length, size_t(last) * kShare);
    PopulatePages(data + a, b - a);
  });
}

void* AllocateSmall(size_t size, size_t align) noexcept {
  if (size == 0) size = 1;
  if (align <= alignof(std::max_align_t)) return std::malloc(size);
  void* p = nullptr;
  return ::posix_memalign(&p, align, size) == 0 ? p : nullptr;
}

// The thread that keeps memory ready: maps what is missing and adds it to the
// chunks, untouched, and sleeps until woken.
void KeepReady() {
  for (;;) {
    const uint32_t seen = gReadyWake.load(std::memory_order_acquire);
    size_t want = 0;
    {
      std::lock_guard<std::mutex> hold(gMemory.lock);
      if (gMemory.readyTarget > gMemory.readyBytes && gMemory.readyCount < kReadyChunks)
        want = (gMemory.readyTarget - gMemory.readyBytes + kLargePage - 1) / kLargePage * kLargePage;
    }
    if (want) {
      // Not while blocks are being asked for: a block asked for meanwhile
      // moves the target.
      for (uint64_t asked = gAskedFor.load(std::memory_order_relaxed);;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const uint64_t now = gAskedFor.load(std::memory_order_relaxed);
        if (now == asked) break;
        asked = now;
      }
    }
    const uintptr_t address = want ? MapAligned(want) : 0;
    if (!address) {
      gReadyWake.wait(seen, std::memory_order_acquire);
      continue;
    }
    {
      std::lock_guard<std::mutex> hold(gMemory.lock);
      // The target may have moved while this thread waited: then it maps
      // again what is missing now, in one chunk, rather than adding a piece.
      const size_t missing = gMemory.readyTarget > gMemory.readyBytes
                                 ? (gMemory.readyTarget - gMemory.readyBytes + kLargePage - 1) / kLargePage * kLargePage
                                 : 0;
      if (gMemory.readyCount == kReadyChunks || want != missing) {
        Unmap(address, want);
        continue;
      }
      gMemory.ready[gMemory.readyCount++] = {address, address + want};
      gMemory.readyBytes += want;
    }
  }
}

// Raises the ready target for a request of `length` bytes; true when the
// thread keeping memory ready has work.
bool WantReadyLocked(size_t length) {
  const size_t most = std::min(kReadyMost, CapLocked() / 2 / kLargePage * kLargePage);
  if (length < kReadyFrom || !gMemory.readyAllowed || !gMemory.readyWanted)
    return gMemory.readyBytes < gMemory.readyTarget;
  const size_t target = std::min(most, std::max(kReadyLeast, (2 * length + kLargePage - 1) / kLargePage * kLargePage));
  gMemory.readyTarget = std::max(gMemory.readyTarget, target);
  return gMemory.readyBytes < gMemory.readyTarget;
}

void WakeReadyThread() {
  if (!gReadyThreadStarted.exchange(true)) {
    try {
      std::thread(KeepReady).detach();
    } catch (...) {
      return;  // no thread: blocks are faulted in when asked for
    }
  }
  gReadyWake.fetch_add(1, std::memory_order_release);
  gReadyWake.notify_one();
}

// Whether the first, middle and last pages of a block are in memory.
bool LooksResident(uintptr_t address, size_t length) {
  for (const size_t at : {size_t(0), length / 2 / kSmallPage * kSmallPage, length - kSmallPage}) {
    unsigned char in = 0;
    if (::mincore(reinterpret_cast<void*>(address + at), kSmallPage, &in) != 0 || !(in & 1)) return false;
  }
  return true;
}

// A block from the pool, else cut from the ready memory, else fresh.
void* AllocatePlane(size_t size, size_t align) {
  if (size > kLargestRequest) return nullptr;
  const size_t length = BlockLength(size);
  uintptr_t address = 0;
  bool wake = false;
  gAskedFor.fetch_add(1, std::memory_order_relaxed);
  {
    std::lock_guard<std::mutex> hold(gMemory.lock);
    // With the table full, more blocks come from malloc (freed as its own).
    if (gMemory.liveCount >= kLiveMost) return AllocateSmall(size, align);
    size_t got = length;
    if (TakePooledLocked(length, address, got)) {
      ++gMemory.fromPool;
      AddLive(address, got);
    } else if ((address = TakeReadyLocked(length)) != 0) {
      ++gMemory.fromReady;
      AddLive(address, got);
    }
    wake = WantReadyLocked(length);
  }
  if (wake) WakeReadyThread();
  if (address) {
    // A block cut from ready memory, or one freed untouched (reserved, never
    // filled), is faulted in as a fresh one is.
    if (length >= kParallelFault && !LooksResident(address, length)) {
      FaultIn(address, length);
      std::lock_guard<std::mutex> hold(gMemory.lock);
      ++gMemory.faultedIn;
    }
    return reinterpret_cast<void*>(address);
  }
  address = MapAligned(length);
  if (address == 0) {
    {
      std::lock_guard<std::mutex> hold(gMemory.lock);
      ReleasePoolLocked();
    }
    address = MapAligned(length);
    // Out of mappings rather than of memory, malloc may still have room.
    if (address == 0) return AllocateSmall(size, align);
  }
  if (length >= kParallelFault) FaultIn(address, length);
  std::lock_guard<std::mutex> hold(gMemory.lock);
  ++gMemory.fresh;
  AddLive(address, length);
  return reinterpret_cast<void*>(address);
}

// Takes back a plane block; false when `p` is not one.
bool FreePlane(void* p) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(p);
  std::lock_guard<std::mutex> hold(gMemory.lock);
  LiveSlot* slot = FindLive(address);
  if (!slot) return false;
  const size_t length = slot->length;
  RemoveLive(slot);
  // A block given back untouched holds no memory worth keeping.
  if (length > CapLocked() || !LooksResident(address, length)) {
    Unmap(address, length);
    return true;
  }
  MakeRoomLocked(length);
  gMemory.pool[gMemory.pooledCount++] = {address, length, ++gMemory.clock};
  gMemory.pooledBytes += length;
  return true;
}

void* Allocate(size_t size, size_t align) {
  if (AllocationNote note = gNote.load(std::memory_order_relaxed)) note(size);
  if (size >= kPlaneBlockThreshold && align <= kLargePage) return AllocatePlane(size, align);
  return AllocateSmall(size, align);
}

void Free(void* p) noexcept {
  if (!p) return;
  // malloc never hands out a large page's boundary save by chance, so most
  // frees skip the lock.
  if ((reinterpret_cast<uintptr_t>(p) & (kLargePage - 1)) == 0 && FreePlane(p)) return;
  std::free(p);
}

void FreeSized(void* p, size_t size) noexcept {
  if (size < kPlaneBlockThreshold)
    std::free(p);
  else
    Free(p);
}

}  // namespace

void* AllocatePlaneBlock(size_t bytes) noexcept {
  try {
    return Allocate(bytes, alignof(std::max_align_t));
  } catch (...) {
    return nullptr;  // no memory for the workers' share of faulting it in
  }
}

void FreePlaneBlock(void* p, size_t bytes) noexcept { FreeSized(p, bytes); }

bool IsPlaneBlock(const void* p) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(p);
  if (address == 0 || (address & (kLargePage - 1)) != 0) return false;
  std::lock_guard<std::mutex> hold(gMemory.lock);
  return FindLive(address) != nullptr;
}

PlaneMemoryCounts ReadPlaneMemoryCounts() {
  std::lock_guard<std::mutex> hold(gMemory.lock);
  PlaneMemoryCounts c;
  c.liveBlocks = gMemory.liveCount;
  c.liveBytes = gMemory.liveBytes;
  c.pooledBlocks = gMemory.pooledCount;
  c.pooledBytes = gMemory.pooledBytes;
  c.readyBytes = gMemory.readyBytes;
  c.fromPool = gMemory.fromPool;
  c.fromReady = gMemory.fromReady;
  c.fresh = gMemory.fresh;
  c.faultedIn = gMemory.faultedIn;
  return c;
}

size_t PlanePoolCap() {
  std::lock_guard<std::mutex> hold(gMemory.lock);
  return CapLocked();
}

void SetPlanePoolCap(size_t bytes) {
  std::lock_guard<std::mutex> hold(gMemory.lock);
  CapLocked();
  gMemory.cap = bytes;
  MakeRoomLocked(0);
  gMemory.readyTarget = std::min(gMemory.readyTarget, bytes / 2 / kLargePage * kLargePage);
  TrimReadyLocked(gMemory.readyTarget);
}

void KeepMemoryReady(bool on, size_t fromNow) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> hold(gMemory.lock);
    gMemory.readyWanted = on;
    if (!on) {
      gMemory.readyTarget = 0;
      TrimReadyLocked(0);
    } else if (fromNow > 0) {
      // What a block of half of it would ask for (at most half the cap).
      wake = WantReadyLocked(fromNow / 2);
    }
  }
  if (wake) WakeReadyThread();
}

void SetAllocationNote(AllocationNote note) { gNote.store(note, std::memory_order_relaxed); }

uint64_t PlanePoolMark() {
  std::lock_guard<std::mutex> hold(gMemory.lock);
  return gMemory.clock;
}

void ReleasePooledSince(uint64_t mark) {
  std::lock_guard<std::mutex> hold(gMemory.lock);
  for (size_t i = gMemory.pooledCount; i-- > 0;)
    if (gMemory.pool[i].freedAt > mark) DropPooled(i);
}

void ReleasePlanePool() {
  std::lock_guard<std::mutex> hold(gMemory.lock);
  ReleasePoolLocked();
  gMemory.readyTarget = 0;
}

#else  // under the sanitizers, planes are malloc's

void* AllocatePlaneBlock(size_t bytes) noexcept { return std::malloc(bytes ? bytes : 1); }
void FreePlaneBlock(void* p, size_t) noexcept { std::free(p); }
bool IsPlaneBlock(const void*) { return false; }
PlaneMemoryCounts ReadPlaneMemoryCounts() { return {}; }
size_t PlanePoolCap() { return 0; }
void SetPlanePoolCap(size_t) {}
void ReleasePlanePool() {}
void SetAllocationNote(AllocationNote) {}
void KeepMemoryReady(bool, size_t) {}
uint64_t PlanePoolMark() { return 0; }
void ReleasePooledSince(uint64_t) {}

#endif

void PreferLargePagesForOverwrite(void* bytes, size_t n) { PreferLargePages(bytes, n); }

bool BetterOnWholeLargePages([[maybe_unused]] const void* block, [[maybe_unused]] size_t n) {
#if QRL_PLANE_MEMORY
  if (LargePageBytes(n) == n || IsPlaneBlock(block)) return false;
  // The middle of a fresh block is not in memory yet; one of reused memory is.
  const uintptr_t middle = (reinterpret_cast<uintptr_t>(block) + n / 2) & ~uintptr_t(kSmallPage - 1);
  unsigned char in = 0;
  return ::mincore(reinterpret_cast<void*>(middle), kSmallPage, &in) == 0 && !(in & 1);
#else
  return false;
#endif
}

}  // namespace qrl
