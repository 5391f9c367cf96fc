#pragma once
// A small PowerPacker cruncher for the decruncher's tests and the fuzz seeds,
// written from the file format: the packed bits in the order the decruncher
// reads them, a whole data file around them, and a greedy cruncher that
// writes literal runs and matches of every class.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace qrl::testing {

// Bits in reading order; a field's most significant bit first.
struct PackedBits {
  std::vector<uint8_t> bits;

  void Put(uint32_t value, uint32_t count) {
    for (uint32_t i = count; i-- > 0;) bits.push_back(uint8_t(value >> i & 1u));
  }
  // '0' and '1' in reading order; spaces (and anything else) are for the eye.
  void Put(std::string_view text) {
    for (const char c : text)
      if (c == '0' || c == '1') bits.push_back(uint8_t(c - '0'));
  }
};

using OffsetWidths = std::array<uint8_t, 4>;

// A whole data file: "PP20", the widths, `skip` dropped bits (1, 0, 1, ...) and
// then `bits`, the unpacked size and the skip count. The stream takes the
// fewest bytes that hold the bits, at least four.
inline std::vector<uint8_t> PackedFile(const PackedBits& bits, const OffsetWidths& widths, uint32_t size,
                                       uint8_t skip) {
  std::vector<uint8_t> all;
  for (uint32_t i = 0; i < skip; ++i) all.push_back(uint8_t(1 - i % 2));
  all.insert(all.end(), bits.bits.begin(), bits.bits.end());
  // Stream bytes from the last in the file (read first), lowest bit first.
  std::vector<uint8_t> stream((all.size() + 7) / 8, 0);
  for (size_t i = 0; i < all.size(); ++i) stream[i / 8] |= uint8_t(all[i] << (i % 8));
  stream.resize(std::max<size_t>(stream.size(), 4), 0);
  std::vector<uint8_t> file = {'P', 'P', '2', '0', widths[0], widths[1], widths[2], widths[3]};
  file.insert(file.end(), stream.rbegin(), stream.rend());
  file.insert(file.end(), {uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size), skip});
  return file;
}

// How often the cruncher used each way of writing, to show that a set of
// round trips reached all of them.
struct CrunchCounts {
  int literalRuns = 0, longLiteralRuns = 0;  // runs of 4 or more take a second count field
  std::array<int, 4> matches{};              // by class
  int shortFormMatches = 0, longFormMatches = 0, longLengthMatches = 0;  // class 3 only
  int offsetZeroMatches = 0;
};

// Crunches `data` (1 to 16,777,215 bytes) greedily from its end: at each
// point the longest match the widths can say among the nearest `searchOffsets`
// offsets, else a literal. Matches of class 3 with offsets under 128 take the
// 7-bit form. `extraSkip` whole bytes of dropped bits come before the stream.
inline std::vector<uint8_t> CrunchForTest(const std::vector<uint8_t>& data, const OffsetWidths& widths,
                                          uint8_t extraSkip = 0, CrunchCounts* counts = nullptr,
                                          uint32_t searchOffsets = 4096) {
  CrunchCounts tally;
  PackedBits out;
  std::vector<uint8_t> literals;  // in writing order: highest position first
  const auto fits = [&](uint32_t offset, uint32_t width) { return uint64_t(offset) < (uint64_t(1) << width); };
  const auto flushLiterals = [&](bool thenMatch) {
    if (literals.empty()) {
      if (thenMatch) out.Put(1, 1);
      return;
    }
    out.Put(0, 1);
    size_t rest = literals.size() - 1;
    for (; rest >= 3; rest -= 3) out.Put(3, 2);
    out.Put(uint32_t(rest), 2);
    for (const uint8_t b : literals) out.Put(b, 8);
    ++tally.literalRuns;
    if (literals.size() >= 4) ++tally.longLiteralRuns;
    literals.clear();
  };

  const size_t size = data.size();
  size_t j = size;
  while (j > 0) {
    size_t bestLength = 0;
    uint32_t bestOffset = 0;
    for (uint32_t offset = 0; offset < searchOffsets && j + offset < size; ++offset) {
      size_t m = 0;
      while (m < j && data[j - 1 - m] == data[j + offset - m]) ++m;
      const bool long3 = fits(offset, offset < 128 ? 7 : widths[3]);
      size_t usable = 0;
      if (m >= 5 && long3) {
        usable = m;
      } else {
        for (size_t l = std::min<size_t>(m, 4); l >= 2 && usable == 0; --l)
          if (fits(offset, widths[l - 2])) usable = l;
      }
      if (usable > bestLength) {
        bestLength = usable;
        bestOffset = offset;
      }
    }
    if (bestLength < 2) {
      literals.push_back(data[--j]);
      continue;
    }
    flushLiterals(true);
    const uint32_t x = uint32_t(std::min<size_t>(bestLength, 5) - 2);
    out.Put(x, 2);
    ++tally.matches[x];
    if (bestOffset == 0) ++tally.offsetZeroMatches;
    if (x < 3) {
      out.Put(bestOffset, widths[x]);
    } else {
      const bool shortForm = bestOffset < 128;
      out.Put(shortForm ? 0 : 1, 1);
      out.Put(bestOffset, shortForm ? 7 : widths[3]);
      ++(shortForm ? tally.shortFormMatches : tally.longFormMatches);
      size_t rest = bestLength - 5;
      if (rest >= 7) ++tally.longLengthMatches;
      for (; rest >= 7; rest -= 7) out.Put(7, 3);
      out.Put(uint32_t(rest), 3);
    }
    j -= bestLength;
  }
  flushLiterals(false);
  if (counts) *counts = tally;
  const uint8_t skip = uint8_t((8 - out.bits.size() % 8) % 8 + 8u * extraSkip);
  return PackedFile(out, widths, uint32_t(size), skip);
}

}  // namespace qrl::testing
