/*
 * Packs 16-bit words into a six-byte header and a stream of bit entries, and unpacks them again.
 * The compressor first scans all the words to fix the header fields, then walks them once, taking
 * the first kind of entry that fits; words that fit none wait in `pending` and go out together
 * before the next entry of another kind. Both directions keep a running incrementing value, which
 * has to advance by the same amount after each incrementing copy, or later copies decode to wrong
 * words.
 */
#include "retro/enigma.h"

#include <algorithm>
#include <array>

#include "retro/msb_bits.h"

namespace qrl::codec {
namespace enigma_detail {

constexpr uint32_t kHeaderSize = 6;
constexpr uint32_t kLongestCount = 15;  // the 4-bit count field: 1 to 16 words
constexpr uint32_t kWidestInline = 16;

// Past the end `Get` yields zero bits and sets `bad_`, which nothing resets, so a caller can read
// a whole entry and check once afterwards.
class EnigmaBitReader {
 public:
  EnigmaBitReader(const uint8_t* data, size_t size, size_t start) : data_(data), size_(size), pos_(start) {}
  uint32_t Get(uint32_t bits) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < bits; ++i) {
      uint32_t bit = 0;
      if (pos_ < size_) {
        bit = data_[pos_] >> (7 - used_) & 1u;
        if (++used_ == 8) {
          used_ = 0;
          ++pos_;
        }
      } else {
        bad_ = true;
      }
      v = v << 1 | bit;
    }
    return v;
  }
  bool bad() const { return bad_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_;
  uint32_t used_ = 0;
  bool bad_ = false;
};

struct EnigmaFields {
  uint32_t width = 0;  // inline width n
  uint32_t mask = 0;   // flag mask, bits 4..0 for word bits 15..11
};

// With mask 10 (hex) and width 4, 0009 goes as flag bit 0, then 1001. `GetInline` has to read in
// this same order.
void PutInline(MsbBitWriter& w, const EnigmaFields& f, uint16_t word) {
  for (int bit = 4; bit >= 0; --bit)
    if (f.mask >> bit & 1u) w.Put(word >> (11 + bit) & 1u, 1);
  w.Put(word & ((1u << f.width) - 1), f.width);
}

uint16_t GetInline(EnigmaBitReader& r, const EnigmaFields& f) {
  uint32_t word = 0;
  for (int bit = 4; bit >= 0; --bit)
    if (f.mask >> bit & 1u) word |= r.Get(1) << (11 + bit);
  return uint16_t(word | r.Get(f.width));
}

// The word with the longest counting chain: scanning all words once with an
// expected value starting at v, each word equal to it lengthens the chain and
// raises it by 1. The chain from each occurrence is found once, from the last
// word back: it is 1 + the chain from the next occurrence of the word + 1.
uint16_t IncrementingValue(const std::vector<uint16_t>& words) {
  std::vector<int32_t> next(65536, -1);
  std::vector<uint32_t> chain(words.size(), 0);
  for (size_t k = words.size(); k-- > 0;) {
    const int32_t after = next[uint16_t(words[k] + 1)];
    chain[k] = 1 + (after < 0 ? 0 : chain[size_t(after)]);
    // Going backwards, `next` ends up holding the first occurrence of each value, whose chain is
    // at least as long as that of a later one. For 1, 2, 3, 9 the chains are 3, 2, 1, 1.
    next[words[k]] = int32_t(k);
  }
  uint32_t best = 0;
  uint16_t value = 0;
  for (uint32_t v = 0; v < 65536; ++v)
    if (next[v] >= 0 && chain[size_t(next[v])] > best) {
      best = chain[size_t(next[v])];
      value = uint16_t(v);
    }
  return value;
}

}  // namespace enigma_detail

using namespace enigma_detail;

std::vector<uint8_t> EnigmaCompress(const uint8_t* data, size_t size) {
  std::vector<uint16_t> words(size / 2);
  for (size_t k = 0; k < words.size(); ++k) words[k] = uint16_t(data[2 * k] << 8 | data[2 * k + 1]);

  EnigmaFields f;
  uint16_t incrementing = 0;
  uint16_t constant = 0;
  if (!words.empty()) {
    std::vector<uint32_t> counts(65536, 0);
    uint32_t all = 0;
    for (uint16_t w : words) {
      ++counts[w];
      all |= w;
    }
    // The OR shows which bits any word uses, so inline values lose nothing: 800F gives mask 10
    // (hex) and, from the low bits 00F, width 4.
    f.mask = all >> 11;
    for (uint32_t low = all & 0x7FF; low != 0; low >>= 1) ++f.width;
    constant = uint16_t(std::max_element(counts.begin(), counts.end()) - counts.begin());
    incrementing = IncrementingValue(words);
  }

  std::vector<uint8_t> out = {uint8_t(f.width), uint8_t(f.mask), uint8_t(incrementing >> 8),
                              uint8_t(incrementing & 0xFF), uint8_t(constant >> 8), uint8_t(constant & 0xFF)};
  MsbBitWriter w(out);
  std::vector<uint16_t> pending;
  auto flush = [&] {
    if (pending.empty()) return;
    w.Put(7, 3);
    w.Put(uint32_t(pending.size() - 1), 4);
    for (uint16_t v : pending) PutInline(w, f, v);
    pending.clear();
  };

  const size_t n = words.size();
  size_t k = 0;
  while (k < n) {
    const uint16_t word = words[k];
    if (word == incrementing) {
      flush();
      uint32_t i = 0;
      while (i < kLongestCount && k + 1 + i < n && words[k + 1 + i] == uint16_t(word + 1 + i)) ++i;
      w.Put(0, 2);
      w.Put(i, 4);
      incrementing = uint16_t(word + i + 1);
      k += i + 1;
      continue;
    }
    if (word == constant) {
      flush();
      uint32_t i = 0;
      while (i < kLongestCount && k + 1 + i < n && words[k + 1 + i] == word) ++i;
      w.Put(1, 2);
      w.Put(i, 4);
      k += i + 1;
      continue;
    }
    const uint16_t d = k + 1 < n ? uint16_t(words[k + 1] - word) : 0;
    // A run may pass through the constant value but stops short of the incrementing one, which is
    // left for a copy that needs no inline value. The last word has no successor to form a run
    // with.
    if (k + 1 == n || words[k + 1] == incrementing || (d != 0 && d != 1 && d != 0xFFFF)) {
      // Flushing at 15 values keeps the stored count at 14 or below; a 15 there would read as the
      // end entry.
      if (pending.size() == kLongestCount) flush();
      pending.push_back(word);
      ++k;
      continue;
    }
    flush();
    uint32_t i = 1;
    while (i < kLongestCount && k + i + 1 < n) {
      const uint16_t expected = uint16_t(words[k + i] + d);
      if (words[k + i + 1] != expected || expected == incrementing) break;
      ++i;
    }
    w.Put(d == 0 ? 4 : d == 1 ? 5 : 6, 3);
    w.Put(i, 4);
    PutInline(w, f, word);
    k += i + 1;
  }
  // Words still pending must go out before the end entry, where the decoder stops.
  flush();
  w.Put(0x7F, 7);
  w.Flush();
  if ((out.size() - kHeaderSize) % 2 != 0) out.push_back(0);
  return out;
}

bool EnigmaDecompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  if (size < kHeaderSize || data[0] > kWidestInline) return false;
  out.clear();
  EnigmaFields f;
  f.width = data[0];
  f.mask = data[1] & 0x1F;
  uint16_t incrementing = uint16_t(data[2] << 8 | data[3]);
  const uint16_t constant = uint16_t(data[4] << 8 | data[5]);
  auto put = [&out](uint16_t word) {
    out.push_back(uint8_t(word >> 8));
    out.push_back(uint8_t(word & 0xFF));
  };
  EnigmaBitReader r(data, size, kHeaderSize);
  // Ends on any input: each entry takes at least six bits, and the first to run past the data sets
  // `bad`.
  for (;;) {
    if (r.Get(1) == 0) {
      const uint32_t constantCopy = r.Get(1);
      const uint32_t count = r.Get(4) + 1;
      // `incrementing++` is evaluated only for an incrementing copy, so constant copies leave the
      // running value alone.
      for (uint32_t i = 0; i < count; ++i) put(constantCopy ? constant : incrementing++);
    } else {
      const uint32_t kind = r.Get(2);
      const uint32_t k = r.Get(4);
      if (kind == 3) {
        if (k == kLongestCount) return !r.bad();
        for (uint32_t i = 0; i <= k; ++i) {
          if (r.bad()) return false;
          put(GetInline(r, f));
        }
      } else {
        uint16_t word = GetInline(r, f);
        // Adding FFFF in 16 bits takes 1 away: 5 becomes 4, and 0 becomes FFFF.
        const uint16_t step = kind == 0 ? 0 : kind == 1 ? 1 : 0xFFFF;
        for (uint32_t i = 0; i <= k; ++i, word = uint16_t(word + step)) put(word);
      }
    }
    if (r.bad()) return false;
  }
}

}  // namespace qrl::codec
