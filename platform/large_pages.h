#pragma once
#include <cstddef>
#include <string>

// The C library's allocator hands out its blocks on the system's small pages
// unless told at start that it may ask for large ones; on small pages a fresh
// 64 MB block costs some 16,000 page faults, a tenth of a second or more, and
// the many small blocks of the program's start some 4,000 more. The setting is
// read only from the environment as the process starts.
namespace qrl {

// The GLIBC_TUNABLES value with the large-page setting added to `current`
// (null or empty: none set); empty when `current` already says something
// about large pages (kept as the user set it).
std::string TunablesWithLargePages(const char* current);

// Relaunches the running program with the setting added when the kernel
// grants large pages on request and the environment has no word on them yet.
// Returns only when it did not relaunch (nothing to add, large pages off, or
// the relaunch failed): the program then goes on as it is.
void RelaunchWithLargePages(char** argv);

// Grows the C library's heap by about `bytes` at once and makes that range
// large pages, so the small blocks that follow come from it without a page
// fault each. The range is left as one free block below a small one kept for
// the life of the process, so the allocator neither gives it back to the
// system nor changes how it treats anything else. False when the heap did
// not grow or the kernel would not make large pages of it (the heap is then
// as it was, but for what it grew). With `meanwhile`, the kernel's part is
// done on a thread of its own while the caller goes on, and true says only
// that the heap grew.
bool HeapOnLargePages(std::size_t bytes, bool meanwhile = false);

// What FreshHeapOnLargePages did.
enum class FreshHeap {
  Made,     // the heap grew and its new range takes large pages
  NotGrown, // nothing was done (another thread runs, or the heap did not grow)
  Lost,     // the fresh range could not be mapped: part of the heap may be gone
};

// Grows the heap as HeapOnLargePages does, then puts fresh memory marked for
// large pages (MADV_HUGEPAGE) in the place of the range's whole 2 MB pieces,
// which then take one large page each at their first touch: no small pages
// to be made large afterwards, no thread and nothing the kernel does while
// other work waits on it. Only while the process has one thread (another
// could take a piece of the range between the allocator and the kernel);
// only where transparent large pages are granted on request. After Lost the
// process must not go on.
FreshHeap FreshHeapOnLargePages(std::size_t bytes);

// Makes sure the heap holds about `bytes` of free room below its top, which
// the allocator does not give back to the system: when it holds less, it is
// grown by `bytes` as HeapOnLargePages grows it (the kernel's part on a
// thread of its own). Work that takes blocks and gives them back every frame
// (a software OpenGL driver's per-frame blocks while an animation plays)
// then takes them from that room; at the heap's top they would be given
// back and asked for again, each page faulted in and cleared anew. True when
// the room is there.
bool KeepHeapRoom(std::size_t bytes);

// The program's pages at start: nothing when the environment already has a
// word on large pages or the kernel grants none; else the heap's first
// `heapBytes` on large pages (FreshHeapOnLargePages; with another thread
// running, HeapOnLargePages on a thread of its own), and where that cannot be
// done, the relaunch.
void StartOnLargePages(char** argv, std::size_t heapBytes);

}  // namespace qrl
