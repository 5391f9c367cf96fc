/*
 * Checks the room calculation and the refusal sentence on made-up figures, so the results are the
 * same on every machine, then reads the real figures of the running process once.
 */
#include "platform/memory_room.h"

#include <gtest/gtest.h>

#include <string>

namespace qrl {
namespace {

constexpr uint64_t kMB = 1048576;

// The last row tells a clamp from a wrap: 1000 MB less 1200 MB would wrap to a huge number, and
// the 500 MB of free memory would then win instead of 0.
TEST(MemoryRoom, TheSmallerOfWhatIsFreeAndTheAddressSpaceLeft) {
  constexpr uint64_t kUnknown = MemoryFacts::kUnknown;
  struct Case {
    const char* name;
    MemoryFacts facts;
    uint64_t room;
  } cases[] = {
      {"nothing known", {kUnknown, kUnknown, 0}, kUnknown},
      {"free memory only", {800 * kMB, kUnknown, 300 * kMB}, 800 * kMB},
      {"the limit is nearer", {8000 * kMB, 1000 * kMB, 300 * kMB}, 700 * kMB},
      {"free memory is nearer", {500 * kMB, 1000 * kMB, 300 * kMB}, 500 * kMB},
      {"already past the limit", {500 * kMB, 1000 * kMB, 1200 * kMB}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MemoryRoom(c.facts), c.room);
  }
}

// The rows at 750 and 751 MB stand on either side of the limit for a room of 1000 MB. Sizes under
// 10 MB show one decimal, so a single byte reads as 0.0 MB.
TEST(MemoryRoom, RefusesWhatDoesNotFitWithASentence) {
  struct Case {
    uint64_t bytes, room;
    const char* sentence;  // empty: allowed
  } cases[] = {
      {100 * kMB, 1000 * kMB, ""},
      {750 * kMB, 1000 * kMB, ""},  // a quarter of the room stays for the program
      {751 * kMB, 1000 * kMB, "A new frame needs about 751 MB of memory, and only 1000 MB is free: nothing was changed."},
      {2 * kMB, 1 * kMB, "A new frame needs about 2.0 MB of memory, and only 1.0 MB is free: nothing was changed."},
      {1, 0, "A new frame needs about 0.0 MB of memory, and only 0.0 MB is free: nothing was changed."},
      {~uint64_t(0) / 2, MemoryFacts::kUnknown, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " in " + std::to_string(c.room));
    EXPECT_EQ(MemoryRefusal(c.bytes, c.room, "A new frame"), c.sentence);
  }
}

// Real figures change from run to run, so only loose bounds are checked.
TEST(MemoryRoom, ReadsThisProcess) {
  const MemoryFacts facts = ReadMemoryFacts();
  EXPECT_NE(facts.available, MemoryFacts::kUnknown) << "/proc/meminfo has MemAvailable on Linux";
  EXPECT_GT(facts.addressUsed, 0u);
  EXPECT_GT(MemoryRoom(facts), 0u);
}

}  // namespace
}  // namespace qrl
