// The Enigma decompressor on any bytes. An input of 5 bytes or fewer, or
// with an inline width above 16, is refused with the output untouched; any
// other ends in words (an even byte count), and when it reached its end entry
// they compress and decode back to the same words. No allocation is beyond
// 64 bytes an input byte (16 words for 6 bits, the vector at most doubling).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "retro/enigma.h"

QRL_FUZZ_TARGET(enigma_fuzz) {
  using namespace qrl;
  std::vector<uint8_t> out = {0xA5};
  out.reserve(64);
  bool ok = fuzz::WithinAllocations(size, 64, 4096, [&] { return codec::EnigmaDecompress(data, size, out); });
  if (size <= 5 || data[0] > 16) {
    if (ok || out != std::vector<uint8_t>{0xA5}) fuzz::Fail("a short header or a wide inline value leaves the output");
    return 0;
  }
  if (out.size() % 2 != 0) fuzz::Fail("the output is whole words", std::to_string(out.size()));
  if (!ok) return 0;
  const std::vector<uint8_t> again = codec::EnigmaCompress(out.data(), out.size());
  std::vector<uint8_t> back;
  if (again.size() % 2 != 0 || !codec::EnigmaDecompress(again.data(), again.size(), back) || back != out)
    fuzz::Fail("what decoded compresses to an even stream that decodes back to itself");
  return 0;
}
