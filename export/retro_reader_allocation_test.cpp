// Damaged retro pictures whose headers promise far more than the file holds
// are refused before the promised picture is allocated: the largest single
// allocation of each refusal stays small. Allocations are seen through the
// program's operator new (or AddressSanitizer's allocator hook); the test is
// skipped where neither is there to watch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/plane_memory.h"
#include "document/tests/allocation_watch.h"
#include "export/ilbm_degas_test_support.h"
#include "export/picture_readers.h"


namespace {

bool WatchAllocations() { return qrl::testing::HookAllocations(); }

}  // namespace

namespace qrl {
namespace {

using namespace qrl::testing;

TEST(RetroReaderAllocations, PromisesTheFileCannotKeepAllocateLittle) {
  if (!WatchAllocations()) GTEST_SKIP() << "no way to watch allocations in this build";
  auto iff = [](std::vector<uint8_t> bmhd, std::vector<uint8_t> body, uint32_t camg = 0) {
    IffFile f;
    f.Add("BMHD", std::move(bmhd));
    if (camg) f.Add("CAMG", Be32Bytes(camg));
    f.Add("BODY", std::move(body));
    return f.Bytes();
  };
  std::vector<uint8_t> packedDegas(34, 0);
  packedDegas[0] = 0x80;
  packedDegas.insert(packedDegas.end(), {0x81, 0, 0x81, 0});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* extension;
  };
  const Case cases[] = {
      {"4096 x 4096 of 8 planes, packed, tiny BODY", iff(Bmhd(4096, 4096, 8, 1, 1), {0x81, 0, 0x81, 0}), ".iff"},
      {"4096 x 4096 of 8 planes, plain, tiny BODY", iff(Bmhd(4096, 4096, 8, 0, 0), std::vector<uint8_t>(4000, 0)),
       ".iff"},
      {"4096 x 4096 HAM8, tiny BODY", iff(Bmhd(4096, 4096, 8, 0, 1), {0x81, 0}, 0x800), ".iff"},
      {"65535 x 65535", iff(Bmhd(65535, 65535, 8, 0, 1), {0x81, 0}), ".iff"},
      {"4096 x 4096 chunky, tiny BODY", [] {
         IffFile f;
         f.type = "PBM ";
         f.Add("BMHD", Bmhd(4096, 4096, 8, 0, 1));
         f.Add("BODY", {0x81, 0, 0x81, 0});
         return f.Bytes();
       }(), ".lbm"},
      {"packed Degas of two runs", packedDegas, ".pc1"},
      {"many Next patterns", std::vector<uint8_t>(300 * 256, 0), ".spr"},
  };
  for (const Case& c : cases) {
    std::string error;
    size_t largest = 0;
    {
      AllocationWatch watch;
      const bool opened = ReadNativeBytes(c.bytes, c.extension, error) != nullptr;
      largest = watch.Largest();
      EXPECT_FALSE(opened) << c.what;
    }
    EXPECT_FALSE(error.empty()) << c.what;
    // The only sizeable copies are of the file's own bytes.
    EXPECT_LE(largest, c.bytes.size() + 64 * 1024) << c.what;
  }

  // The watch sees a picture that is made: 2048 x 2048 colour numbers.
  const std::vector<uint8_t> made = iff(Bmhd(2048, 2048, 1, 0, 1), PackRuns(std::vector<uint8_t>(256 * 2048, 0)));
  AllocationWatch watch;
  std::string error;
  EXPECT_TRUE(ReadNativeBytes(made, ".iff", error)) << error;
  EXPECT_GE(watch.Largest(), size_t(2048) * 2048);
}

}  // namespace
}  // namespace qrl
