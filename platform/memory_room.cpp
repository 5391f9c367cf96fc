/*
 * Measures how much memory the process can still take and words the refusal when a request is too
 * big. The system's figures are read afresh on each call, corrected for plane memory the program
 * can give back, reduced to one number of bytes, and compared with the request.
 */
#include "platform/memory_room.h"

#include "base/plane_memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace qrl {
namespace {

std::string Megabytes(uint64_t bytes) {
  char text[48];
  const double mb = double(bytes) / 1048576.0;
  if (mb < 10)
    std::snprintf(text, sizeof text, "%.1f MB", mb);
  else
    std::snprintf(text, sizeof text, "%.0f MB", mb);
  return text;
}

}  // namespace

MemoryFacts ReadMemoryFacts() {
  MemoryFacts facts;
  if (FILE* f = std::fopen("/proc/meminfo", "re")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      unsigned long long kb = 0;
      // Lines with another label fail to match and give 0, so the loop reads on to the right one.
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        facts.available = uint64_t(kb) * 1024;
        break;
      }
    }
    std::fclose(f);
  }
  rlimit limit{};
  // An unlimited process keeps kUnknown here, which makes MemoryRoom leave the address space out.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) facts.addressLimit = limit.rlim_cur;
  if (FILE* f = std::fopen("/proc/self/statm", "re")) {
    unsigned long long pages = 0;
    // The first number in statm is the total size in pages: 1000 pages of 4096 bytes are 4096000
    // bytes.
    if (std::fscanf(f, "%llu", &pages) == 1) facts.addressUsed = uint64_t(pages) * uint64_t(sysconf(_SC_PAGESIZE));
    std::fclose(f);
  }
  // Freed planes the program keeps for reuse, and memory it sets aside, are
  // given back before an allocation would fail: they count as room. What is
  // set aside is not touched, so it takes address space but no memory.
  const PlaneMemoryCounts kept = ReadPlaneMemoryCounts();
  const uint64_t keptBytes = uint64_t(kept.pooledBytes) + uint64_t(kept.readyBytes);
  if (facts.available != MemoryFacts::kUnknown) facts.available += uint64_t(kept.pooledBytes);
  // The subtraction stops at 0, as an unsigned value would wrap to a huge one; that also covers an
  // unread statm, which leaves 0.
  if (facts.addressUsed != MemoryFacts::kUnknown) facts.addressUsed -= std::min(facts.addressUsed, keptBytes);
  return facts;
}

uint64_t MemoryRoom(const MemoryFacts& facts) {
  uint64_t room = facts.available;
  // With a limit of 1000 MB and 300 MB used, 700 MB are left; with 1200 MB used the answer is 0,
  // not a wrapped difference.
  if (facts.addressLimit != MemoryFacts::kUnknown)
    room = std::min(room, facts.addressLimit > facts.addressUsed ? facts.addressLimit - facts.addressUsed : 0);
  return room;
}

std::string MemoryRefusal(uint64_t bytes, uint64_t room, const std::string& what) {
  // Of 1000 MB, 750 MB may be asked for and 751 MB is refused. An unknown room refuses nothing.
  if (room == MemoryFacts::kUnknown || bytes <= room - room / 4) return {};
  return what + " needs about " + Megabytes(bytes) + " of memory, and only " + Megabytes(room) +
         " is free: nothing was changed.";
}

std::string MemoryRefusal(uint64_t bytes, const std::string& what) {
  return MemoryRefusal(bytes, MemoryRoom(ReadMemoryFacts()), what);
}

std::string OutOfMemorySentence(const std::string& what) {
  return what + " needed more memory than there is free, so it stopped.";
}

}  // namespace qrl
