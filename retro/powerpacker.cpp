#include "retro/powerpacker.h"

#include <cstddef>

namespace qrl {
namespace {

// The layout of a data file n bytes long: the signature, four offset widths,
// the packed bits from byte 8 to byte n - 5, then the 24-bit unpacked size and
// the count of bits to drop before the first field.
constexpr size_t kStreamStart = 8;
constexpr size_t kTrailer = 4;
constexpr size_t kShortest = 16;
constexpr uint32_t kWidestOffset = 16;
// A long-offset match (class 3) may say its offset is short: 7 bits.
constexpr uint32_t kShortOffsetWidth = 7;

constexpr char kDamaged[] = "the PowerPacked file is damaged (its packed data ran out or pointed outside it).";

// The packed bits, read from the end of the stream towards its start: each
// byte taken is used from its lowest bit up, and a field's first bit is its
// most significant.
class BitsFromTheEnd {
 public:
  BitsFromTheEnd(const uint8_t* first, const uint8_t* end) : first_(first), next_(end) {}

  // Drops `count` bits; false when the stream runs out first.
  bool Skip(uint32_t count) {
    uint32_t ignored = 0;
    for (; count > 32; count -= 32)
      if (!Read(32, ignored)) return false;
    return Read(count, ignored);
  }

  // False when the stream runs out before `count` bits (at most 32).
  bool Read(uint32_t count, uint32_t& value) {
    value = 0;
    for (uint32_t i = 0; i < count; ++i) {
      if (held_ == 0) {
        if (next_ == first_) return false;
        bits_ = *--next_;
        held_ = 8;
      }
      value = value << 1 | (bits_ & 1u);
      bits_ >>= 1;
      --held_;
    }
    return true;
  }

 private:
  const uint8_t* first_;
  const uint8_t* next_;
  uint32_t bits_ = 0;
  uint32_t held_ = 0;
};

// Fills `out` (already its full size) from its end; false when the stream
// runs out or a literal or match would reach outside the output.
bool Unpack(BitsFromTheEnd& bits, const uint8_t widths[4], std::vector<uint8_t>& out) {
  const size_t size = out.size();
  size_t j = size;  // bytes still to write; the next goes to j - 1
  uint32_t v = 0;
  while (j > 0) {
    if (!bits.Read(1, v)) return false;
    if (v == 0) {
      size_t count = 1;
      do {
        if (!bits.Read(2, v)) return false;
        count += v;
      } while (v == 3);
      if (count > j) return false;
      for (; count > 0; --count) {
        if (!bits.Read(8, v)) return false;
        out[--j] = uint8_t(v);
      }
      if (j == 0) break;
    }
    uint32_t x = 0;
    if (!bits.Read(2, x)) return false;
    uint32_t width = widths[x];
    size_t length = x + 2;
    uint32_t offset = 0;
    if (x == 3) {
      if (!bits.Read(1, v)) return false;
      if (v == 0) width = kShortOffsetWidth;
      if (!bits.Read(width, offset)) return false;
      do {
        if (!bits.Read(3, v)) return false;
        length += v;
      } while (v == 7);
    } else if (!bits.Read(width, offset)) {
      return false;
    }
    // The source runs down from j + offset, so its first byte is its
    // highest; every byte it reads is already written (offset >= 0).
    if (length > j || j + offset >= size) return false;
    for (; length > 0; --length, --j) out[j - 1] = out[j + offset];
  }
  return true;
}

}  // namespace

bool DecrunchPowerPacker(const std::vector<uint8_t>& packed, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  const size_t n = packed.size();
  if (n < 4 || packed[0] != 'P' || (packed[1] != 'P' && packed[1] != 'X') || packed[2] != '2' || packed[3] != '0') {
    error = "it isn't PowerPacked.";
    return false;
  }
  if (packed[1] == 'X') {
    error = "it's PowerPacked with a password (encrypted), which can't be read.";
    return false;
  }
  if (n < kShortest) {
    error = "the PowerPacked file is too short.";
    return false;
  }
  const size_t size = size_t(packed[n - 4]) << 16 | size_t(packed[n - 3]) << 8 | packed[n - 2];
  if (size == 0) {
    error = "the PowerPacked file says it unpacks to a size it can't be.";
    return false;
  }
  const uint8_t* widths = packed.data() + 4;
  for (size_t i = 0; i < 4; ++i)
    if (widths[i] > kWidestOffset) {
      error = "the PowerPacked file is damaged (its offset sizes).";
      return false;
    }

  // No field writes more than 7 bytes for 3 bits (a long match's length
  // step), so every unpacked byte costs at least 3/7 of a bit. A size beyond 3
  // bytes a bit of the stream could only run out: it is refused before the
  // output is made.
  if (size / 3 > (n - kStreamStart - kTrailer) * 8) {
    error = kDamaged;
    return false;
  }
  out.assign(size, 0);
  BitsFromTheEnd bits(packed.data() + kStreamStart, packed.data() + n - kTrailer);
  if (!bits.Skip(packed[n - 1]) || !Unpack(bits, widths, out)) {
    out.clear();
    error = kDamaged;
    return false;
  }
  return true;
}

}  // namespace qrl
