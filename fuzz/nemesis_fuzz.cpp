// The Nemesis decompressor on any bytes. Every input ends in a refusal with
// no output, or in 32 bytes for each tile its header counts, which compress
// and decode back to the same bytes. No allocation is beyond 64 bytes an
// input byte and a fixed table (a bit codes at most 8 nibbles).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "retro/nemesis.h"

QRL_FUZZ_TARGET(nemesis_fuzz) {
  using namespace qrl;
  std::vector<uint8_t> out = {0xA5};
  bool ok = fuzz::WithinAllocations(size, 64, 8192, [&] { return codec::NemesisDecompress(data, size, out); });
  if (!ok) {
    if (!out.empty()) fuzz::Fail("a refusal leaves no output", std::to_string(out.size()));
    return 0;
  }
  const size_t tiles = size_t(data[0] & 0x7F) << 8 | data[1];
  if (out.size() != tiles * 32) fuzz::Fail("32 bytes a tile", std::to_string(out.size()) + " for " + std::to_string(tiles));
  if (out.size() <= 65536) {
    const std::vector<uint8_t> again = codec::NemesisCompress(out.data(), out.size());
    std::vector<uint8_t> back;
    if (!codec::NemesisDecompress(again.data(), again.size(), back) || back != out)
      fuzz::Fail("what decoded compresses and decodes back to itself");
  }
  return 0;
}
