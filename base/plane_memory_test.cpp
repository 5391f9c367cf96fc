#include "base/plane_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qrl {
namespace {

constexpr size_t kKiB = 1024, kMiB = 1024 * 1024;

// Each test starts with an empty pool and the default cap, and leaves them so.
class PlaneMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kPlaneMemory) GTEST_SKIP() << "planes come from the sanitizer's malloc";
    cap_ = PlanePoolCap();
    ReleasePlanePool();
  }
  void TearDown() override {
    if (!kPlaneMemory) return;
    KeepMemoryReady(false);
    SetPlanePoolCap(cap_);
    ReleasePlanePool();
  }
  size_t cap_ = 0;
};

// A plane block of `size` bytes; given back with Free below.
uint8_t* Take(size_t size) { return static_cast<uint8_t*>(AllocatePlaneBlock(size)); }
void Give(void* p, size_t size) { FreePlaneBlock(p, size); }

// Writes the first and last byte of every small page and reads them back: a
// block shorter than asked, or one shared with another, shows here.
void FillAndCheck(void* p, size_t size, uint8_t seed) {
  uint8_t* bytes = static_cast<uint8_t*>(p);
  for (size_t i = 0; i < size; i += 4096) bytes[i] = uint8_t(seed + i / 4096);
  bytes[size - 1] = seed;
  for (size_t i = 0; i < size; i += 4096) ASSERT_EQ(bytes[i], i + 1 == size ? seed : uint8_t(seed + i / 4096));
  ASSERT_EQ(bytes[size - 1], seed);
}

// How many of the small pages over [p, p + n) are in memory.
size_t ResidentPages(const void* p, size_t n) {
#if defined(__linux__)
  const uintptr_t from = reinterpret_cast<uintptr_t>(p) & ~uintptr_t(4095);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + n + 4095) & ~uintptr_t(4095);
  std::vector<unsigned char> in((to - from) / 4096);
  if (::mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return ~size_t(0);
  size_t resident = 0;
  for (unsigned char c : in) resident += c & 1;
  return resident;
#else
  (void)p;
  (void)n;
  return 0;
#endif
}

TEST_F(PlaneMemoryTest, SizesAroundTheThresholds) {
  const size_t sizes[] = {0,        1,        256 * kKiB - 1, 256 * kKiB, 256 * kKiB + 1, 2 * kMiB - 1,
                          2 * kMiB, 2 * kMiB + 1, 6 * kMiB,   16 * kMiB + 1, 34 * kMiB + 5};
  for (size_t size : sizes) {
    SCOPED_TRACE(::testing::Message() << "size " << size);
    uint8_t* p = Take(size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
    const bool plane = size >= kPlaneBlockThreshold;
    EXPECT_EQ(IsPlaneBlock(p), plane);
    if (plane) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kPlaneBlockAlignment, 0u);
    }
    if (size) FillAndCheck(p, size, uint8_t(size));
    Give(p, size);
    EXPECT_FALSE(IsPlaneBlock(p));
  }
  EXPECT_EQ(ReadPlaneMemoryCounts().liveBlocks, 0u);
}

TEST_F(PlaneMemoryTest, PlaneVectorsTakePlanesAndTheLibrarysNewDoesNot) {
  PlaneVector<uint32_t> plane(1024 * 1024);
  EXPECT_TRUE(IsPlaneBlock(plane.data()));
  PixelPlane small(kPlaneBlockThreshold - 1);
  EXPECT_FALSE(IsPlaneBlock(small.data()));
  EXPECT_EQ(ReadPlaneMemoryCounts().liveBlocks, 1u);
  // Growing moves the items to a new plane and gives the old one back.
  plane[5] = 55;
  plane.resize(3 * 1024 * 1024);
  EXPECT_TRUE(IsPlaneBlock(plane.data()));
  EXPECT_EQ(plane[5], 55u);
  EXPECT_EQ(ReadPlaneMemoryCounts().liveBlocks, 1u);
  PlaneVector<uint32_t> copy = plane;
  EXPECT_TRUE(IsPlaneBlock(copy.data()));
  EXPECT_EQ(copy[5], 55u);
  // Everything else is the C++ library's.
  std::vector<uint8_t> library(3 * kMiB);
  std::unique_ptr<uint8_t[]> array(new uint8_t[3 * kMiB]);
  EXPECT_FALSE(IsPlaneBlock(library.data()));
  EXPECT_FALSE(IsPlaneBlock(array.get()));
  EXPECT_EQ(ReadPlaneMemoryCounts().liveBlocks, 2u);
}

TEST_F(PlaneMemoryTest, FreedBlocksComeBackAsTheyStand) {
  const size_t size = 40 * kMiB;  // faulted in ahead on the workers when fresh
  uint8_t* first = Take(size);
  std::memset(first, 0x5A, size);
  Give(first, size);
  PlaneMemoryCounts counts = ReadPlaneMemoryCounts();
  EXPECT_EQ(counts.liveBlocks, 0u);
  EXPECT_EQ(counts.pooledBlocks, 1u);
  EXPECT_GE(counts.pooledBytes, size);

  // A little smaller fits the same block, unwiped; a quarter more does not.
  uint8_t* again = Take(size - 3 * kMiB);
  EXPECT_EQ(again, first);
  EXPECT_EQ(again[0], 0x5A);
  EXPECT_EQ(again[size - 3 * kMiB - 1], 0x5A);
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBlocks, 0u);
  Give(again, size - 3 * kMiB);
  uint8_t* bigger = Take(size + size / 4 + kMiB);
  EXPECT_NE(bigger, first);
  uint8_t* smaller = Take(size / 2);
  EXPECT_NE(smaller, first) << "a block far larger than asked stays in the pool";
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBlocks, 1u);
  Give(bigger, size + size / 4 + kMiB);
  Give(smaller, size / 2);
}

// A block written whole, as the pool keeps only blocks in memory.
uint8_t* Written(size_t size) {
  uint8_t* p = Take(size);
  std::memset(p, 1, size);
  return p;
}

TEST_F(PlaneMemoryTest, ThePoolKeepsToItsCapAndGivesBackTheOldest) {
  constexpr size_t k3 = 3 * kMiB;
  SetPlanePoolCap(7 * kMiB);
  Give(Take(k3), k3);
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBlocks, 0u) << "a block never written holds nothing worth keeping";
  uint8_t* a = Written(k3);
  uint8_t* b = Written(k3);
  uint8_t* c = Written(k3);
  uint8_t* huge = Written(8 * kMiB);
  Give(a, k3);
  Give(b, k3);
  Give(c, k3);              // a goes back to the system
  Give(huge, 8 * kMiB);  // over the cap on its own: not kept
  PlaneMemoryCounts counts = ReadPlaneMemoryCounts();
  EXPECT_EQ(counts.pooledBlocks, 2u);
  EXPECT_EQ(counts.pooledBytes, 6 * kMiB);
  uint8_t* first = Take(k3);
  uint8_t* second = Take(k3);
  EXPECT_EQ(first, c) << "the most recently freed comes first";
  EXPECT_EQ(second, b);
  Give(first, k3);
  Give(second, k3);

  SetPlanePoolCap(k3);
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBytes, k3);
  ReleasePlanePool();
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBytes, 0u);
  SetPlanePoolCap(0);
  Give(Written(kMiB), kMiB);
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBlocks, 0u);
}

// The process's resident memory, in bytes.
size_t ResidentBytes() {
  size_t pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%zu %zu", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4096;
}

// The allocator's thread sets memory aside in its own time: wait for it, with
// a bound only so that a fault ends the test rather than hanging it.
size_t WaitForReady(size_t bytes) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (ReadPlaneMemoryCounts().readyBytes < bytes && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return ReadPlaneMemoryCounts().readyBytes;
}

TEST_F(PlaneMemoryTest, MemoryIsKeptReadyAfterABigBlockAndCutIntoBlocks) {
  Give(Written(20 * kMiB), 20 * kMiB);
  EXPECT_EQ(ReadPlaneMemoryCounts().readyBytes, 0u) << "only when asked for";
  KeepMemoryReady(true);
  Give(Written(20 * kMiB), 20 * kMiB);  // keeps 40 MiB ready
  ASSERT_EQ(WaitForReady(40 * kMiB), 40 * kMiB);
  const PlaneMemoryCounts before = ReadPlaneMemoryCounts();
  // Not the pooled size: cut from the ready memory, each on a boundary and
  // taking whole large pages of it.
  const size_t size = 5 * kMiB + 3;
  uint8_t* first = Take(size);
  uint8_t* second = Take(size);
  const PlaneMemoryCounts after = ReadPlaneMemoryCounts();
  EXPECT_EQ(after.fromReady, before.fromReady + 2);
  EXPECT_EQ(after.fresh, before.fresh);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % kPlaneBlockAlignment, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % kPlaneBlockAlignment, 0u);
  EXPECT_EQ(after.readyBytes, 28 * kMiB);
  FillAndCheck(first, size, 1);
  FillAndCheck(second, size, 2);
  Give(first, size);
  Give(second, size);
  KeepMemoryReady(false);
  EXPECT_EQ(ReadPlaneMemoryCounts().readyBytes, 0u);
}

TEST_F(PlaneMemoryTest, MemoryKeptReadyFromTheStartIsTouchedOnlyWhenUsed) {
  // Rounded up to large pages, before any block is asked for, and not in
  // memory: the kernel clears none of it ahead.
  const size_t residentBefore = ResidentBytes();
  KeepMemoryReady(true, 47 * kMiB);
  ASSERT_EQ(WaitForReady(48 * kMiB), 48 * kMiB);
  EXPECT_LT(ResidentBytes(), residentBefore + 8 * kMiB) << "memory kept ready was touched ahead";
  // The first block of about that size is cut from it, and faulted in whole
  // as it is handed out.
  const PlaneMemoryCounts before = ReadPlaneMemoryCounts();
  const size_t size = 40 * kMiB + 1;
  uint8_t* block = Take(size);
  const PlaneMemoryCounts after = ReadPlaneMemoryCounts();
  EXPECT_EQ(after.fromReady, before.fromReady + 1);
  EXPECT_EQ(after.fresh, before.fresh);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kPlaneBlockAlignment, 0u);
  EXPECT_EQ(ResidentPages(block, size), (size + 4095) / 4096);
  FillAndCheck(block, size, 3);
  Give(block, size);
  // Within the cap's limit; off gives it all back.
  ReleasePlanePool();
  SetPlanePoolCap(20 * kMiB);
  KeepMemoryReady(true, 64 * kMiB);
  EXPECT_EQ(WaitForReady(10 * kMiB), 10 * kMiB);
  KeepMemoryReady(false);
  EXPECT_EQ(ReadPlaneMemoryCounts().readyBytes, 0u);
}

TEST_F(PlaneMemoryTest, ManyThreadsAllocatingAndFreeingAtOnce) {
  SetPlanePoolCap(64 * kMiB);
  const size_t before = ReadPlaneMemoryCounts().liveBlocks;
  std::atomic<int> faults{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t, &faults] {
      std::mt19937 random{uint32_t(t)};
      std::vector<std::pair<uint8_t*, size_t>> held;
      for (int i = 0; i < 300; ++i) {
        if (held.size() > 6 || (!held.empty() && random() % 3 == 0)) {
          auto [p, size] = held[random() % held.size()];
          if (p[0] != uint8_t(t) || p[size - 1] != uint8_t(t)) faults.fetch_add(1);
          std::erase(held, std::make_pair(p, size));
          Give(p, size);
          continue;
        }
        const size_t size = 128 * kKiB + random() % (5 * kMiB);
        uint8_t* p = Take(size);
        p[0] = p[size - 1] = uint8_t(t);
        held.emplace_back(p, size);
      }
      for (auto& [p, size] : held) Give(p, size);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(faults.load(), 0) << "a block was handed to two owners";
  EXPECT_EQ(ReadPlaneMemoryCounts().liveBlocks, before);
  EXPECT_LE(ReadPlaneMemoryCounts().pooledBytes, 64 * kMiB);
}

TEST_F(PlaneMemoryTest, ImpossibleSizesGiveNullOrThrow) {
  volatile size_t impossible = size_t(1) << 62;
  EXPECT_EQ(AllocatePlaneBlock(impossible), nullptr);
  EXPECT_THROW((void)PixelPlane(size_t{impossible}), std::bad_alloc);
  EXPECT_THROW((void)PlaneVector<uint32_t>(size_t{impossible} / 4), std::bad_alloc);
  // Giving back null is allowed.
  Give(nullptr, 4 * kMiB);
  Give(nullptr, 1);
}

TEST_F(PlaneMemoryTest, BlocksFreedAfterAMarkAreGivenBackAndTheOthersKept) {
  uint8_t* before = Written(3 * kMiB);
  Give(before, 3 * kMiB);
  const size_t kept = ReadPlaneMemoryCounts().pooledBytes;
  ASSERT_GE(kept, 3 * kMiB);
  const uint64_t mark = PlanePoolMark();
  uint8_t* a = Written(5 * kMiB);
  uint8_t* b = Written(7 * kMiB);
  Give(a, 5 * kMiB);
  Give(b, 7 * kMiB);
  EXPECT_GE(ReadPlaneMemoryCounts().pooledBytes, kept + 12 * kMiB);
  ReleasePooledSince(mark);
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBytes, kept);
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBlocks, 1u);
  // The block kept is the one freed before the mark, handed out again as it stands.
  uint8_t* again = Take(3 * kMiB);
  EXPECT_EQ(again, before);
  Give(again, 3 * kMiB);
}

// Sizing for overwrite, in the library's vectors and in planes (under the
// sanitizers too): the size, what is kept, and every item writable.
template <class Bytes, class Words>
void CheckSizeForOverwrite() {
  struct Case {
    size_t size, reserved, count;  // the vector before (items 1..size), then the size asked
    bool keeps;                     // the first items and the block stay
  };
  const Case cases[] = {
      {0, 0, 0, true},           {0, 0, 1, false},          {3, 3, 0, true},
      {10, 1000, 500, true},     {500, 500, 100, true},     {10, 10, 11, false},
      {7, 7, 256 * kKiB - 1, false}, {0, 0, 256 * kKiB, false}, {5, 64 * kKiB, 64 * kKiB, true},
      {0, 0, 2 * kMiB + 1, false},   {9, 9, 6 * kMiB + 3, false}, {100, 3 * kMiB, 3 * kMiB, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "from " << c.size << " (room " << c.reserved << ") to " << c.count);
    Bytes v;
    v.reserve(c.reserved);
    for (size_t i = 0; i < c.size; ++i) v.push_back(uint8_t(i + 1));
    const uint8_t* before = v.data();
    SizeForOverwrite(v, c.count);
    ASSERT_EQ(v.size(), c.count);
    EXPECT_GE(v.capacity(), c.count);
    if (c.keeps && c.count > 0) {
      EXPECT_EQ(v.data(), before);
      for (size_t i = 0; i < std::min(c.size, c.count); ++i) ASSERT_EQ(v[i], uint8_t(i + 1)) << i;
    }
    for (size_t i = 0; i < c.count; ++i) v[i] = uint8_t(i * 7);
    for (size_t i = 0; i < c.count; i += 997) ASSERT_EQ(v[i], uint8_t(i * 7));
  }
  // Wider items: counted in items, not bytes.
  Words words(3, 9u);
  SizeForOverwrite(words, kMiB + 1);
  ASSERT_EQ(words.size(), kMiB + 1);
  words.back() = 0xCAFEF00Du;
  EXPECT_EQ(words.back(), 0xCAFEF00Du);
}

TEST(SizeForOverwrite, SizesKeepWhatFitsAndLeaveEveryItemWritable) {
  CheckSizeForOverwrite<std::vector<uint8_t>, std::vector<uint32_t>>();
  CheckSizeForOverwrite<PixelPlane, PlaneVector<uint32_t>>();
}

TEST_F(PlaneMemoryTest, SizingForOverwriteTouchesNoPageAndTakesPooledBlocksAsTheyStand) {
  // Fresh plane blocks (under the size faulted in ahead) stay untouched save
  // the pages of their first and last items: no zero fill, and none from the
  // copy that makes the vector take its room.
  for (const size_t count : {kPlaneBlockThreshold, kPlaneBlockThreshold + 1, 2 * kMiB, 6 * kMiB + 3, 24 * kMiB}) {
    SCOPED_TRACE(::testing::Message() << count << " bytes");
    PixelPlane v;
    SizeForOverwrite(v, count);
    ASSERT_EQ(v.size(), count);
    EXPECT_TRUE(IsPlaneBlock(v.data()));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(v.data()) % kPlaneBlockAlignment, 0u);
    if (count <= 2 * kMiB) {
      EXPECT_LE(ResidentPages(v.data(), count), 2u * 512u);
    } else {
      EXPECT_EQ(ResidentPages(v.data() + 2 * kMiB, count - 4 * kMiB), 0u);
    }
    FillAndCheck(v.data(), count, uint8_t(count));
  }
  // A pooled block comes back with its old bytes, not zeros (save its ends).
  PlaneVector<uint32_t> old(3 * kMiB / 4, 0x5A5A5A5Au);
  const uint32_t* block = old.data();
  old = PlaneVector<uint32_t>();
  const uint64_t fromPool = ReadPlaneMemoryCounts().fromPool;
  PlaneVector<uint32_t> again;
  SizeForOverwrite(again, 3 * kMiB / 4 - 5);
  EXPECT_EQ(again.data(), block);
  EXPECT_EQ(ReadPlaneMemoryCounts().fromPool, fromPool + 1);
  for (const size_t i : {size_t(1), again.size() / 2, again.size() - 2}) EXPECT_EQ(again[i], 0x5A5A5A5Au) << i;
}

}  // namespace
}  // namespace qrl
