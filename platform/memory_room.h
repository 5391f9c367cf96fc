#pragma once
#include <cstdint>
#include <string>

// How much memory the program may still take, so that a large operation can
// be refused with a sentence before it allocates instead of failing halfway.
namespace qrl {

// What the system says about memory. Each field is "no limit" (all bits set)
// when it cannot be read.
struct MemoryFacts {
  static constexpr uint64_t kUnknown = ~uint64_t(0);
  uint64_t available = kUnknown;     // memory the system can give without swapping
  uint64_t addressLimit = kUnknown;  // the process's address-space limit
  uint64_t addressUsed = 0;          // the address space the process has now
};

// The facts now: /proc/meminfo's MemAvailable, RLIMIT_AS and
// /proc/self/statm's size.
MemoryFacts ReadMemoryFacts();

// The bytes that can still be allocated: the smaller of the memory available
// and the address space left under the limit.
uint64_t MemoryRoom(const MemoryFacts& facts);

// Empty when `bytes` fits in `room` with room to spare (a quarter of the room
// is kept for the program itself); else a sentence naming `what` (written as
// the start of a sentence, "A new frame"), the size it needs and what is free.
std::string MemoryRefusal(uint64_t bytes, uint64_t room, const std::string& what);
// The same against the room there is now.
std::string MemoryRefusal(uint64_t bytes, const std::string& what);

// The sentence for an operation that ran out of memory partway: `what` as
// the start of a sentence ("Resize").
std::string OutOfMemorySentence(const std::string& what);

}  // namespace qrl
