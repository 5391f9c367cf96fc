// The Kosinski decompressor, whole and moduled (the first byte chooses), on
// any bytes. Every input ends in a refusal or a stream decoded to its end
// marker within the bytes, which compresses and decodes back to the same
// bytes; a moduled file decodes to exactly the length its header gives. No
// allocation is beyond 256 bytes an input byte (a full copy writes 256 bytes
// for 26 bits, and the vector at most doubles).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "retro/kosinski.h"

QRL_FUZZ_TARGET(kosinski_fuzz) {
  using namespace qrl;
  if (size == 0) return 0;
  const bool moduled = data[0] & 1;
  const uint8_t* stream = data + 1;
  const size_t length = size - 1;
  std::vector<uint8_t> out;
  size_t used = SIZE_MAX;
  bool ok = fuzz::WithinAllocations(length, 256, 4096, [&] {
    return moduled ? codec::KosinskiModuledDecompress(stream, length, out)
                   : codec::KosinskiDecompress(stream, length, out, &used);
  });
  if (!moduled && used != SIZE_MAX && used > length)
    fuzz::Fail("the bytes used lie within the input", std::to_string(used) + " of " + std::to_string(length));
  if (!ok) return 0;
  if (moduled) {
    if (out.size() != (size_t(stream[0]) << 8 | stream[1]))
      fuzz::Fail("a moduled file decodes to its header's length", std::to_string(out.size()));
  } else if (used < 5) {
    fuzz::Fail("a stream takes at least its descriptor and end marker", std::to_string(used));
  }
  if (out.size() <= 8192) {
    std::vector<uint8_t> again;
    std::vector<uint8_t> back;
    codec::KosinskiCompress(out.data(), out.size(), again);
    size_t againUsed = 0;
    if (!codec::KosinskiDecompress(again.data(), again.size(), back, &againUsed) || back != out ||
        againUsed != again.size())
      fuzz::Fail("what decoded compresses and decodes back to itself");
  }
  return 0;
}
