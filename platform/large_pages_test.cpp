#include "platform/large_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace qrl {
namespace {

// The setting joins what the user set; a word of the user's own on large
// pages (on or off) is kept and nothing is added, so the relaunched program
// does not relaunch again.
TEST(LargePages, TheSettingJoinsTheUsersAndNeverRepeats) {
  struct Case {
    const char* now;
    const char* want;
  };
  const Case cases[] = {
      {nullptr, "glibc.malloc.hugetlb=1"},
      {"", "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.check=3", "glibc.malloc.check=3:glibc.malloc.hugetlb=1"},
      {"glibc.malloc.hugetlb=1", ""},
      {"glibc.malloc.hugetlb=0", ""},
      {"glibc.malloc.check=3:glibc.malloc.hugetlb=2", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TunablesWithLargePages(c.now), c.want) << (c.now ? c.now : "(none)");
}

// The heap's large kilobytes, as the kernel counts them.
long HeapLargeKb() {
  std::ifstream in("/proc/self/smaps");
  std::string line;
  bool heap = false;
  long kb = 0;
  while (std::getline(in, line)) {
    // A range's first line begins with its address; its fields with a name.
    const char c = line.empty() ? ' ' : line[0];
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
      heap = line.find("[heap]") != std::string::npos;
    else if (heap && line.rfind("AnonHugePages:", 0) == 0)
      kb += std::atol(line.c_str() + 14);
  }
  return kb;
}

// Whether the kernel makes large pages of small ones on request (from 6.1).
bool KernelCollapses() {
  const size_t large = size_t(2) << 20;
  void* map = mmap(nullptr, 2 * large, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map == MAP_FAILED) return false;
  char* aligned = reinterpret_cast<char*>((uintptr_t(map) + large - 1) & ~(large - 1));
  aligned[0] = 1;
  const bool made = madvise(aligned, large, 25 /* MADV_COLLAPSE */) == 0;
  munmap(map, 2 * large);
  return made;
}

// Whether the kernel grants large pages to a range marked for them.
bool KernelGrantsOnRequest() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  return std::getline(in, line) && line.find("[never]") == std::string::npos;
}

// The fresh range takes large pages as it is first touched, what the heap
// held before is kept, and the small blocks that follow come from the range;
// with a second thread running nothing is done. (First in the suite: the
// others leave a thread of the kernel's part running.)
TEST(LargePages, AFreshRangeTakesLargePagesAtFirstTouch) {
  if (!KernelGrantsOnRequest()) GTEST_SKIP() << "no large pages granted on request here";
  std::vector<char*> earlier;
  for (int i = 0; i < 50; ++i) {
    earlier.push_back(static_cast<char*>(std::malloc(3000)));
    std::memset(earlier.back(), 'a' + i % 26, 3000);
  }
  {
    std::thread other([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    const uintptr_t end = uintptr_t(sbrk(0));
    EXPECT_EQ(FreshHeapOnLargePages(size_t(12) << 20), FreshHeap::NotGrown);
    EXPECT_EQ(uintptr_t(sbrk(0)), end);
    other.join();
  }
  const long largeBefore = HeapLargeKb();
  const uintptr_t before = uintptr_t(sbrk(0));
  ASSERT_EQ(FreshHeapOnLargePages(size_t(12) << 20), FreshHeap::Made);
  EXPECT_GE(uintptr_t(sbrk(0)) - before, uintptr_t(12) << 20);
  const uintptr_t end = uintptr_t(sbrk(0));
  std::vector<void*> blocks(3000);
  for (void*& block : blocks) {
    block = std::malloc(2000);
    std::memset(block, 7, 2000);
  }
  EXPECT_EQ(uintptr_t(sbrk(0)), end);
  EXPECT_GE(HeapLargeKb() - largeBefore, 4 << 10);
  for (size_t i = 0; i < earlier.size(); ++i) {
    EXPECT_EQ(std::count(earlier[i], earlier[i] + 3000, char('a' + i % 26)), 3000) << i;
    std::free(earlier[i]);
  }
  for (void* block : blocks) std::free(block);
}

// The heap grows once and keeps its large pages after the blocks that grew
// it are freed (a heap given back at once would keep none), and the small
// blocks that follow come from that range rather than growing it further.
TEST(LargePages, TheHeapGrowsOnLargePagesAndKeepsThem) {
  const uintptr_t before = uintptr_t(sbrk(0));
  if (!KernelCollapses()) GTEST_SKIP() << "no large pages made on request here";
  ASSERT_TRUE(HeapOnLargePages(size_t(12) << 20));
  EXPECT_GE(uintptr_t(sbrk(0)) - before, uintptr_t(12) << 20);
  EXPECT_GE(HeapLargeKb(), 8 << 10);
  // A run of small blocks lands in the range rather than growing the heap.
  const uintptr_t end = uintptr_t(sbrk(0));
  void* blocks[2000];
  for (void*& block : blocks) block = std::malloc(2000);
  EXPECT_EQ(uintptr_t(sbrk(0)), end);
  for (void* block : blocks) std::free(block);
}

// Blocks taken and given back again and again (a software driver's per-frame
// blocks) come from the kept room, so the heap's end stays where it is, and
// a second call finds the room there and grows nothing.
TEST(LargePages, KeptRoomTakesBlocksGivenBackEachFrame) {
  ASSERT_TRUE(KeepHeapRoom(size_t(4) << 20));
  const uintptr_t end = uintptr_t(sbrk(0));
  for (int frame = 0; frame < 20; ++frame) {
    void* blocks[20];
    for (void*& block : blocks) {
      block = std::malloc(65552);
      std::memset(block, frame, 65552);
    }
    for (void* block : blocks) std::free(block);
  }
  EXPECT_EQ(uintptr_t(sbrk(0)), end);
  EXPECT_TRUE(KeepHeapRoom(size_t(1) << 20));
  EXPECT_EQ(uintptr_t(sbrk(0)), end) << "the room was there";
}

}  // namespace
}  // namespace qrl
