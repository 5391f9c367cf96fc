#include "base/plane_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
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
    if (!kPlaneMemory) GTEST_SKIP() << "operator new belongs to the sanitizer";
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

// Sized deletes where the compiler has them (clang 14 only with
// -fsized-deallocation); unsized ones elsewhere.
void DeleteSized(void* p, size_t size) {
#if defined(__cpp_sized_deallocation)
  ::operator delete(p, size);
#else
  (void)size;
  ::operator delete(p);
#endif
}
void DeleteSizedAligned(void* p, size_t size, std::align_val_t align) {
#if defined(__cpp_sized_deallocation)
  ::operator delete(p, size, align);
#else
  (void)size;
  ::operator delete(p, align);
#endif
}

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

TEST_F(PlaneMemoryTest, SizesAndAlignmentsAroundTheThresholds) {
  const size_t sizes[] = {1,        256 * kKiB - 1, 256 * kKiB, 256 * kKiB + 1, 2 * kMiB - 1,
                          2 * kMiB, 2 * kMiB + 1,   6 * kMiB,   16 * kMiB + 1,  34 * kMiB + 5};
  const size_t aligns[] = {0, 64, 4096, 2 * kMiB, 8 * kMiB};  // 0: plain new
  for (size_t size : sizes) {
    for (size_t align : aligns) {
      if (align > kPlaneBlockAlignment && size > 4 * kMiB) continue;  // malloc's, on small pages: slow
      SCOPED_TRACE(::testing::Message() << "size " << size << " alignment " << align);
      void* p = align ? ::operator new(size, std::align_val_t(align)) : ::operator new(size);
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (align ? align : alignof(std::max_align_t)), 0u);
      const bool plane = size >= kPlaneBlockThreshold && align <= kPlaneBlockAlignment;
      EXPECT_EQ(IsPlaneBlock(p), plane);
      if (plane) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kPlaneBlockAlignment, 0u);
      }
      FillAndCheck(p, size, uint8_t(size));
      // Half are given back sized, half unsized.
      const bool sized = (size ^ align) & 1;
      if (align && sized)
        DeleteSizedAligned(p, size, std::align_val_t(align));
      else if (align)
        ::operator delete(p, std::align_val_t(align));
      else if (sized)
        DeleteSized(p, size);
      else
        ::operator delete(p);
      EXPECT_FALSE(IsPlaneBlock(p));
    }
  }
  EXPECT_EQ(ReadPlaneMemoryCounts().liveBlocks, 0u);
}

TEST_F(PlaneMemoryTest, ArraysVectorsAndNothrowFormsTakePlanes) {
  std::unique_ptr<uint8_t[]> array(new uint8_t[3 * kMiB]);
  EXPECT_TRUE(IsPlaneBlock(array.get()));
  std::vector<uint32_t> plane(1024 * 1024);
  EXPECT_TRUE(IsPlaneBlock(plane.data()));
  std::unique_ptr<uint8_t[]> quiet(new (std::nothrow) uint8_t[kPlaneBlockThreshold]);
  EXPECT_TRUE(IsPlaneBlock(quiet.get()));
  EXPECT_EQ(ReadPlaneMemoryCounts().liveBlocks, 3u);
}

TEST_F(PlaneMemoryTest, FreedBlocksComeBackAsTheyStand) {
  const size_t size = 40 * kMiB;  // faulted in ahead on the workers when fresh
  uint8_t* first = static_cast<uint8_t*>(::operator new(size));
  std::memset(first, 0x5A, size);
  ::operator delete(first);
  PlaneMemoryCounts counts = ReadPlaneMemoryCounts();
  EXPECT_EQ(counts.liveBlocks, 0u);
  EXPECT_EQ(counts.pooledBlocks, 1u);
  EXPECT_GE(counts.pooledBytes, size);

  // A little smaller fits the same block, unwiped; a quarter more does not.
  uint8_t* again = static_cast<uint8_t*>(::operator new(size - 3 * kMiB));
  EXPECT_EQ(again, first);
  EXPECT_EQ(again[0], 0x5A);
  EXPECT_EQ(again[size - 3 * kMiB - 1], 0x5A);
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBlocks, 0u);
  ::operator delete(again);
  uint8_t* bigger = static_cast<uint8_t*>(::operator new(size + size / 4 + kMiB));
  EXPECT_NE(bigger, first);
  uint8_t* smaller = static_cast<uint8_t*>(::operator new(size / 2));
  EXPECT_NE(smaller, first) << "a block far larger than asked stays in the pool";
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBlocks, 1u);
  ::operator delete(bigger);
  ::operator delete(smaller);
}

// A block written whole, as the pool keeps only blocks in memory.
void* Written(size_t size) {
  void* p = ::operator new(size);
  std::memset(p, 1, size);
  return p;
}

TEST_F(PlaneMemoryTest, ThePoolKeepsToItsCapAndGivesBackTheOldest) {
  SetPlanePoolCap(7 * kMiB);
  ::operator delete(::operator new(3 * kMiB));
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBlocks, 0u) << "a block never written holds nothing worth keeping";
  void* a = Written(3 * kMiB);
  void* b = Written(3 * kMiB);
  void* c = Written(3 * kMiB);
  void* huge = Written(8 * kMiB);
  ::operator delete(a);
  ::operator delete(b);
  ::operator delete(c);  // a goes back to the system
  ::operator delete(huge);  // over the cap on its own: not kept
  PlaneMemoryCounts counts = ReadPlaneMemoryCounts();
  EXPECT_EQ(counts.pooledBlocks, 2u);
  EXPECT_EQ(counts.pooledBytes, 6 * kMiB);
  void* first = ::operator new(3 * kMiB);
  void* second = ::operator new(3 * kMiB);
  EXPECT_EQ(first, c) << "the most recently freed comes first";
  EXPECT_EQ(second, b);
  ::operator delete(first);
  ::operator delete(second);

  SetPlanePoolCap(3 * kMiB);
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBytes, 3 * kMiB);
  ReleasePlanePool();
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBytes, 0u);
  SetPlanePoolCap(0);
  ::operator delete(Written(kMiB));
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBlocks, 0u);
}

TEST_F(PlaneMemoryTest, MemoryIsKeptReadyAfterABigBlockAndCutIntoBlocks) {
  ::operator delete(Written(20 * kMiB));
  EXPECT_EQ(ReadPlaneMemoryCounts().readyBytes, 0u) << "only when asked for";
  KeepMemoryReady(true);
  ::operator delete(Written(20 * kMiB));  // keeps 40 MiB ready
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ReadPlaneMemoryCounts().readyBytes < 40 * kMiB && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const PlaneMemoryCounts before = ReadPlaneMemoryCounts();
  ASSERT_EQ(before.readyBytes, 40 * kMiB);
  // Not the pooled size: cut from the ready memory, each on a boundary and
  // taking whole large pages of it.
  const size_t size = 5 * kMiB + 3;
  uint8_t* first = static_cast<uint8_t*>(::operator new(size));
  uint8_t* second = static_cast<uint8_t*>(::operator new(size));
  const PlaneMemoryCounts after = ReadPlaneMemoryCounts();
  EXPECT_EQ(after.fromReady, before.fromReady + 2);
  EXPECT_EQ(after.fresh, before.fresh);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % kPlaneBlockAlignment, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % kPlaneBlockAlignment, 0u);
  EXPECT_EQ(after.readyBytes, 28 * kMiB);
  FillAndCheck(first, size, 1);
  FillAndCheck(second, size, 2);
  ::operator delete(first);
  DeleteSized(second, size);
  KeepMemoryReady(false);
  EXPECT_EQ(ReadPlaneMemoryCounts().readyBytes, 0u);
}

TEST_F(PlaneMemoryTest, MemoryCanBeKeptReadyFromTheStart) {
  auto waitForReady = [](size_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ReadPlaneMemoryCounts().readyBytes < bytes && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return ReadPlaneMemoryCounts().readyBytes;
  };
  // Rounded up to large pages, before any block is asked for; the first block
  // of about that size is cut from it, in memory.
  KeepMemoryReady(true, 47 * kMiB);
  ASSERT_EQ(waitForReady(48 * kMiB), 48 * kMiB);
  const PlaneMemoryCounts before = ReadPlaneMemoryCounts();
  const size_t size = 40 * kMiB + 1;
  uint8_t* block = static_cast<uint8_t*>(::operator new(size));
  const PlaneMemoryCounts after = ReadPlaneMemoryCounts();
  EXPECT_EQ(after.fromReady, before.fromReady + 1);
  EXPECT_EQ(after.fresh, before.fresh);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kPlaneBlockAlignment, 0u);
  EXPECT_EQ(ResidentPages(block, size), (size + 4095) / 4096);
  FillAndCheck(block, size, 3);
  ::operator delete(block);
  // Within the cap's limit; off gives it all back.
  ReleasePlanePool();
  SetPlanePoolCap(20 * kMiB);
  KeepMemoryReady(true, 64 * kMiB);
  EXPECT_EQ(waitForReady(10 * kMiB), 10 * kMiB);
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
          if (random() % 2)
            DeleteSized(p, size);
          else
            delete[] p;
          continue;
        }
        const size_t size = 128 * kKiB + random() % (5 * kMiB);
        uint8_t* p = static_cast<uint8_t*>(::operator new[](size));
        p[0] = p[size - 1] = uint8_t(t);
        held.emplace_back(p, size);
      }
      for (auto& [p, size] : held) DeleteSized(p, size);
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(faults.load(), 0) << "a block was handed to two owners";
  EXPECT_EQ(ReadPlaneMemoryCounts().liveBlocks, before);
  EXPECT_LE(ReadPlaneMemoryCounts().pooledBytes, 64 * kMiB);
}

TEST_F(PlaneMemoryTest, ImpossibleSizesThrowOrGiveNull) {
  volatile size_t impossible = size_t(1) << 62;
  EXPECT_THROW((void)::operator new(impossible), std::bad_alloc);
  EXPECT_THROW((void)::operator new[](impossible, std::align_val_t(64)), std::bad_alloc);
  EXPECT_EQ(::operator new(impossible, std::nothrow), nullptr);
  EXPECT_EQ(::operator new[](impossible, std::align_val_t(4096), std::nothrow), nullptr);
  EXPECT_THROW((void)std::vector<uint8_t>(size_t{impossible}), std::bad_alloc);
  // Deleting null is allowed in every form.
  ::operator delete(nullptr);
  DeleteSized(nullptr, 4 * kMiB);
}

// Sizing for overwrite, with any allocator behind it (also under the
// sanitizers): the size, what is kept, and every item writable.
TEST_F(PlaneMemoryTest, BlocksFreedAfterAMarkAreGivenBackAndTheOthersKept) {
  void* before = ::operator new(3 * kMiB);
  FillAndCheck(before, 3 * kMiB, 1);
  ::operator delete(before);
  const size_t kept = ReadPlaneMemoryCounts().pooledBytes;
  ASSERT_GE(kept, 3 * kMiB);
  const uint64_t mark = PlanePoolMark();
  void* a = ::operator new(5 * kMiB);
  void* b = ::operator new(7 * kMiB);
  FillAndCheck(a, 5 * kMiB, 2);
  FillAndCheck(b, 7 * kMiB, 3);
  ::operator delete(a);
  ::operator delete(b);
  EXPECT_GE(ReadPlaneMemoryCounts().pooledBytes, kept + 12 * kMiB);
  ReleasePooledSince(mark);
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBytes, kept);
  EXPECT_EQ(ReadPlaneMemoryCounts().pooledBlocks, 1u);
  // The block kept is the one freed before the mark, handed out again as it stands.
  void* again = ::operator new(3 * kMiB);
  EXPECT_EQ(again, before);
  ::operator delete(again);
}

TEST(SizeForOverwrite, SizesKeepWhatFitsAndLeaveEveryItemWritable) {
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
    std::vector<uint8_t> v;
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
  std::vector<uint32_t> words(3, 9u);
  SizeForOverwrite(words, kMiB + 1);
  ASSERT_EQ(words.size(), kMiB + 1);
  words.back() = 0xCAFEF00Du;
  EXPECT_EQ(words.back(), 0xCAFEF00Du);
}

TEST_F(PlaneMemoryTest, SizingForOverwriteTouchesNoPageAndTakesPooledBlocksAsTheyStand) {
  // Fresh plane blocks (under the size faulted in ahead) stay untouched save
  // the pages of their first and last items: no zero fill, and none from the
  // copy that makes the vector take its room.
  for (const size_t count : {kPlaneBlockThreshold, kPlaneBlockThreshold + 1, 2 * kMiB, 6 * kMiB + 3, 24 * kMiB}) {
    SCOPED_TRACE(::testing::Message() << count << " bytes");
    std::vector<uint8_t> v;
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
  std::vector<uint32_t> old(3 * kMiB / 4, 0x5A5A5A5Au);
  const uint32_t* block = old.data();
  old = std::vector<uint32_t>();
  const uint64_t fromPool = ReadPlaneMemoryCounts().fromPool;
  std::vector<uint32_t> again;
  SizeForOverwrite(again, 3 * kMiB / 4 - 5);
  EXPECT_EQ(again.data(), block);
  EXPECT_EQ(ReadPlaneMemoryCounts().fromPool, fromPool + 1);
  for (const size_t i : {size_t(1), again.size() / 2, again.size() - 2}) EXPECT_EQ(again[i], 0x5A5A5A5Au) << i;
}

}  // namespace
}  // namespace qrl
