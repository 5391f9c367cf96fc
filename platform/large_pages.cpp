#include "platform/large_pages.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25
#endif

namespace qrl {

namespace {
constexpr const char* kSetting = "glibc.malloc.hugetlb";

// "always [madvise] never": large pages on request unless the kernel says never.
bool KernelGrantsLargePages() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string line;
  if (!std::getline(in, line)) return false;
  return line.find("[never]") == std::string::npos;
}

// Whether the kernel makes a range's small pages large ones on request
// (MADV_COLLAPSE, from Linux 6.1).
bool KernelCollapsesOnRequest() {
  utsname name{};
  int major = 0, minor = 0;
  if (uname(&name) != 0 || std::sscanf(name.release, "%d.%d", &major, &minor) != 2) return false;
  return major > 6 || (major == 6 && minor >= 1);
}
}  // namespace

std::string TunablesWithLargePages(const char* current) {
  const std::string now = current ? current : "";
  if (now.find(kSetting) != std::string::npos) return {};
  const std::string add = std::string(kSetting) + "=1";
  return now.empty() ? add : now + ":" + add;
}

void RelaunchWithLargePages(char** argv) {
  const std::string tunables = TunablesWithLargePages(std::getenv("GLIBC_TUNABLES"));
  if (tunables.empty() || !argv || !argv[0] || !KernelGrantsLargePages()) return;
  if (setenv("GLIBC_TUNABLES", tunables.c_str(), 1) != 0) return;
  execv("/proc/self/exe", argv);
  // The relaunch failed: this process goes on, and what it starts does not
  // get a setting it did not ask for.
  unsetenv("GLIBC_TUNABLES");
}

namespace {

// The heap grown by about `bytes` in blocks the allocator takes from it, all
// freed again but for the highest: the whole 2 MB pieces between are one
// free block that is neither the heap's top (given back) nor touched by the
// allocator but at its two ends. `from` and `to` bound those pieces.
struct GrownHeap {
  uintptr_t from = 0, to = 0;
  void* kept = nullptr;  // the highest block, held for the life of the process
};

constexpr uintptr_t kLarge = uintptr_t(2) << 20;

bool GrowHeap(std::size_t bytes, GrownHeap& grown) {
  // Below the size from which the allocator maps a block of its own, so each
  // one comes from the heap; it grows the heap as it goes. The blocks are
  // held in a fixed table: anything the allocator would hold them in would
  // be made from the heap being laid out.
  constexpr std::size_t kBlock = 96 << 10, kMost = 1024;
  static void* blocks[kMost];
  if (bytes / kBlock + 2 > kMost) bytes = (kMost - 2) * kBlock;
  std::size_t count = 0;
  const uintptr_t start = uintptr_t(sbrk(0));
  while (uintptr_t(sbrk(0)) - start < bytes && count < kMost) {
    blocks[count] = std::malloc(kBlock);
    if (!blocks[count]) break;
    ++count;
  }
  // The last block, the highest, stays: the free range below it is then no
  // top of the heap to be given back, and later growth starts above it. The
  // heads the allocator keeps for the free block (from below the heap's old
  // end) and in front of the kept one lie outside the range.
  grown.from = (start + 64 + kLarge - 1) & ~(kLarge - 1);
  grown.to = count ? (uintptr_t(blocks[count - 1]) - 64) & ~(kLarge - 1) : 0;
  const bool grew = count && uintptr_t(sbrk(0)) - start >= bytes && grown.to > grown.from;
  for (std::size_t i = 0; i + 1 < count; ++i) std::free(blocks[i]);
  grown.kept = count ? blocks[count - 1] : nullptr;
  if (!grew && count) std::free(blocks[count - 1]);
  return grew;
}

// The threads of this process, from the kernel's count (0: not known). Read
// without a block from the heap, which is about to be laid out.
int ThreadCount() {
  const int fd = open("/proc/self/status", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[8192];
  const ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  text[got] = 0;
  const char* at = std::strstr(text, "\nThreads:");
  return at ? std::atoi(at + 9) : 0;
}

}  // namespace

bool HeapOnLargePages(std::size_t bytes, bool meanwhile) {
  GrownHeap grown;
  if (!GrowHeap(bytes, grown)) return false;
  // A block's head is written as it is handed out, so every 2 MB of the range
  // has some small pages by now: the kernel is asked to make each whole 2 MB
  // one large page at once (the rest of it comes cleared, as a fault would).
  // Where memory is too broken up for some of them, the others still are.
  const uintptr_t from = grown.from, to = grown.to;
  const auto collapse = [from, to] {
    return madvise(reinterpret_cast<void*>(from), to - from, MADV_COLLAPSE) == 0 || errno == EAGAIN ||
           errno == ENOMEM;
  };
  if (meanwhile) {
    // The kernel's work takes from a few to a hundred milliseconds on a busy
    // machine, mostly waiting; the blocks the program asks for meanwhile are
    // made large pages with the rest.
    std::thread(collapse).detach();
    return true;
  }
  if (collapse()) return true;
  std::free(grown.kept);
  return false;
}

FreshHeap FreshHeapOnLargePages(std::size_t bytes) {
  if (ThreadCount() != 1) return FreshHeap::NotGrown;
  GrownHeap grown;
  if (!GrowHeap(bytes, grown)) return FreshHeap::NotGrown;
  // Nothing in the range is anything's but the free block's (its head and
  // the kept block's lie outside), so fresh memory may take its place: no
  // other thread can take a piece of it meanwhile.
  void* const at = reinterpret_cast<void*>(grown.from);
  const size_t size = grown.to - grown.from;
  if (mmap(at, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED)
    return FreshHeap::Lost;
  madvise(at, size, MADV_HUGEPAGE);
  return FreshHeap::Made;
}

bool KeepHeapRoom(std::size_t bytes) {
  const struct mallinfo2 now = mallinfo2();
  // Free bytes of the heap other than its top, which is given back.
  if (now.fordblks >= now.keepcost && now.fordblks - now.keepcost >= bytes) return true;
  return HeapOnLargePages(bytes, true);
}

void StartOnLargePages(char** argv, std::size_t heapBytes) {
  if (TunablesWithLargePages(std::getenv("GLIBC_TUNABLES")).empty() || !KernelGrantsLargePages()) return;
  const FreshHeap fresh = FreshHeapOnLargePages(heapBytes);
  if (fresh == FreshHeap::Made) return;
  if (fresh == FreshHeap::Lost) {
    // Part of the heap may be gone: the program starts again with the
    // setting, or else ends before anything of the user's is there.
    RelaunchWithLargePages(argv);
    std::fputs("Quorel: the start's memory could not be laid out.\n", stderr);
    std::_Exit(1);
  }
  if (KernelCollapsesOnRequest() && HeapOnLargePages(heapBytes, true)) return;
  RelaunchWithLargePages(argv);
}

}  // namespace qrl
