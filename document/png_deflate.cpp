#include "document/png_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

namespace qrl {
namespace {

constexpr int32_t kWindow = 32768;
constexpr int kMinMatch = 4;  // (deflate allows 3; those seldom pay)
constexpr int kMaxMatch = 258;
// The long hash covers kLongBytes: places that share them are searched
// first, up to kLongChain of them, the most recent first.
constexpr int kLongBytes = 32;
constexpr int kLongChain = 512;
// Without a match of kLongBytes, the last kShortChain places that share four
// bytes are tried.
constexpr int kShortChain = 48;
// A match shorter than this is weighed against the one a byte further on.
constexpr int kLazyBelow = 64;
constexpr int kHashBits = 16;
constexpr size_t kBlockSymbols = size_t(1) << 16;

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

uint32_t ShortHash(const uint8_t* p) { return (Load32(p) * 2654435761u) >> (32 - kHashBits); }

uint32_t LongHash(const uint8_t* p) {
  uint64_t h = Load64(p) * 0x9E3779B97F4A7C15ull;
  h = (h ^ Load64(p + 8)) * 0xC2B2AE3D27D4EB4Full;
  h = (h ^ Load64(p + 16)) * 0x165667B19E3779F9ull;
  h = (h ^ Load64(p + 24)) * 0x9E3779B97F4A7C15ull;
  return uint32_t(h >> (64 - kHashBits));
}

// How many bytes at a and b agree, up to `limit`.
int MatchLength(const uint8_t* a, const uint8_t* b, int limit) {
  int n = 0;
  while (n + 8 <= limit) {
    const uint64_t x = Load64(a + n) ^ Load64(b + n);
    if (x) return n + std::countr_zero(x) / 8;
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// The deflate alphabets: length codes 257-285 and distance codes 0-29, with
// their first values and extra bits.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                        33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                        1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The length code (0-28, for symbols 257-285) of a match length 3-258.
int LengthCode(int length) {
  if (length == 258) return 28;
  const int l = length - 3;
  if (l < 8) return l;
  const int b = 31 - std::countl_zero(uint32_t(l));
  return 4 * (b - 1) + ((l >> (b - 2)) & 3);
}

// The distance code (0-29) of a distance 1-32768.
int DistanceCode(int distance) {
  const int d = distance - 1;
  if (d < 4) return d;
  const int b = 31 - std::countl_zero(uint32_t(d));
  return 2 * b + ((d >> (b - 1)) & 1);
}

// Code lengths of at most `limit` bits for symbols of the given counts (0
// for a symbol not used): Huffman's, with the counts flattened (halved, no
// count below 1) until the longest code fits. At least two symbols must be
// used.
void CodeLengths(const uint32_t* counts, int n, int limit, uint8_t* lengths) {
  std::fill(lengths, lengths + n, uint8_t(0));
  struct Leaf {
    uint32_t weight;
    int symbol;
  };
  std::vector<Leaf> leaves;
  for (int s = 0; s < n; ++s)
    if (counts[s]) leaves.push_back(Leaf{counts[s], s});
  const int m = int(leaves.size());
  if (m == 1) lengths[leaves[0].symbol] = 1;
  if (m < 2) return;
  std::vector<uint64_t> weight(size_t(2 * m - 1));
  std::vector<int> parent(size_t(2 * m - 1)), depth(size_t(2 * m - 1));
  for (int shift = 0;; ++shift) {
    std::vector<Leaf> sorted = leaves;
    for (Leaf& l : sorted) l.weight = std::max<uint32_t>(1, l.weight >> shift);
    std::stable_sort(sorted.begin(), sorted.end(), [](const Leaf& a, const Leaf& b) { return a.weight < b.weight; });
    for (int i = 0; i < m; ++i) weight[size_t(i)] = sorted[size_t(i)].weight;
    // Two queues: the leaves in order, and the joined nodes as made (their
    // weights never fall).
    int leaf = 0, node = m;
    auto take = [&](int made) {
      if (leaf < m && (node >= made || weight[size_t(leaf)] <= weight[size_t(node)])) return leaf++;
      return node++;
    };
    for (int made = m; made < 2 * m - 1; ++made) {
      const int a = take(made), b = take(made);
      weight[size_t(made)] = weight[size_t(a)] + weight[size_t(b)];
      parent[size_t(a)] = parent[size_t(b)] = made;
    }
    depth[size_t(2 * m - 2)] = 0;
    int longest = 0;
    for (int i = 2 * m - 3; i >= 0; --i) {
      depth[size_t(i)] = depth[size_t(parent[size_t(i)])] + 1;
      if (i < m) longest = std::max(longest, depth[size_t(i)]);
    }
    if (longest > limit) continue;
    for (int i = 0; i < m; ++i) lengths[sorted[size_t(i)].symbol] = uint8_t(depth[size_t(i)]);
    return;
  }
}

// The canonical codes of the lengths, bit-reversed for writing low bit first.
void CanonicalCodes(const uint8_t* lengths, int n, uint16_t* codes) {
  int count[16] = {}, next[16] = {};
  for (int s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  for (int bits = 1, code = 0; bits < 16; ++bits) {
    code = (code + count[bits - 1]) << 1;
    next[bits] = code;
  }
  for (int s = 0; s < n; ++s) {
    const int len = lengths[s];
    if (!len) continue;
    uint32_t code = uint32_t(next[len]++), reversed = 0;
    for (int i = 0; i < len; ++i, code >>= 1) reversed = (reversed << 1) | (code & 1);
    codes[s] = uint16_t(reversed);
  }
}

class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t bits, int count) {
    held_ |= uint64_t(bits) << count_;
    count_ += count;
    if (count_ >= 32) {
      const uint8_t b[4] = {uint8_t(held_), uint8_t(held_ >> 8), uint8_t(held_ >> 16), uint8_t(held_ >> 24)};
      out_.insert(out_.end(), b, b + 4);
      held_ >>= 32;
      count_ -= 32;
    }
  }
  // Pads with zero bits to a whole byte and writes out what is held.
  void Align() {
    while (count_ > 0) {
      out_.push_back(uint8_t(held_));
      held_ >>= 8;
      count_ = std::max(0, count_ - 8);
    }
    held_ = 0;
  }

 private:
  std::vector<uint8_t>& out_;
  uint64_t held_ = 0;
  int count_ = 0;
};

// A literal (distance 0, the byte in `value`) or a match (its length in
// `value`).
struct Symbol {
  uint16_t value;
  uint16_t distance;
};

// Stored blocks of the bytes, the last one final when `final`.
void WriteStored(BitWriter& bits, const uint8_t* bytes, size_t size, bool final, std::vector<uint8_t>& out) {
  do {
    const size_t n = std::min<size_t>(size, 65535);
    size -= n;
    bits.Put(final && size == 0 ? 1 : 0, 3);
    bits.Align();
    const uint8_t head[4] = {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)};
    out.insert(out.end(), head, head + 4);
    out.insert(out.end(), bytes, bytes + n);
    bytes += n;
  } while (size > 0);
}

// The code lengths of a block's two codes run-length coded, as (symbol,
// extra bits) pairs: 16 repeats the length before 3-6 times, 17 and 18 give
// 3-10 and 11-138 zeros.
std::vector<std::pair<uint8_t, uint8_t>> CodeLengthRuns(const uint8_t* all, int total) {
  std::vector<std::pair<uint8_t, uint8_t>> runs;
  for (int i = 0; i < total;) {
    const uint8_t v = all[i];
    int run = 1;
    while (i + run < total && all[i + run] == v) ++run;
    i += run;
    if (v == 0) {
      while (run >= 11) {
        const int r = std::min(run, 138);
        runs.emplace_back(18, uint8_t(r - 11));
        run -= r;
      }
      if (run >= 3) {
        runs.emplace_back(17, uint8_t(run - 3));
        run = 0;
      }
    } else {
      runs.emplace_back(v, 0);
      --run;
      while (run >= 3) {
        const int r = std::min(run, 6);
        runs.emplace_back(16, uint8_t(r - 3));
        run -= r;
      }
    }
    for (; run > 0; --run) runs.emplace_back(v, 0);
  }
  return runs;
}

// One block of the symbols, which stand for `raw` (its `rawSize` bytes):
// with codes of its own, or stored when that comes out smaller.
void WriteBlock(BitWriter& bits, const std::vector<Symbol>& symbols, const uint8_t* raw, size_t rawSize, bool final,
                std::vector<uint8_t>& out) {
  uint32_t litCounts[286] = {}, distCounts[30] = {};
  for (const Symbol& s : symbols) {
    if (s.distance == 0) {
      ++litCounts[s.value];
    } else {
      ++litCounts[257 + LengthCode(s.value)];
      ++distCounts[DistanceCode(s.distance)];
    }
  }
  litCounts[256] = 1;
  // Two codes at least in each tree, as every inflater takes them.
  if (std::count_if(litCounts, litCounts + 286, [](uint32_t c) { return c > 0; }) < 2) litCounts[0] = 1;
  for (int d = 0; std::count_if(distCounts, distCounts + 30, [](uint32_t c) { return c > 0; }) < 2; ++d)
    distCounts[d] = std::max<uint32_t>(distCounts[d], 1);
  uint8_t lengths[286 + 30];
  uint8_t* litLengths = lengths;
  uint8_t* distLengths = lengths + 286;
  CodeLengths(litCounts, 286, 15, litLengths);
  CodeLengths(distCounts, 30, 15, distLengths);
  int litUsed = 286, distUsed = 30;
  while (litUsed > 257 && !litLengths[litUsed - 1]) --litUsed;
  while (distUsed > 1 && !distLengths[distUsed - 1]) --distUsed;
  uint8_t all[286 + 30];
  std::memcpy(all, litLengths, size_t(litUsed));
  std::memcpy(all + litUsed, distLengths, size_t(distUsed));
  const std::vector<std::pair<uint8_t, uint8_t>> runs = CodeLengthRuns(all, litUsed + distUsed);
  uint32_t lengthCounts[19] = {};
  for (const auto& r : runs) ++lengthCounts[r.first];
  if (std::count_if(lengthCounts, lengthCounts + 19, [](uint32_t c) { return c > 0; }) < 2)
    lengthCounts[lengthCounts[0] ? 1 : 0] = 1;
  uint8_t lengthLengths[19];
  CodeLengths(lengthCounts, 19, 7, lengthLengths);
  int lengthUsed = 19;
  while (lengthUsed > 4 && !lengthLengths[kCodeLengthOrder[lengthUsed - 1]]) --lengthUsed;

  // The block's size coded, against stored.
  static constexpr uint8_t kRunExtra[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
  uint64_t cost = 3 + 5 + 5 + 4 + 3 * uint64_t(lengthUsed);
  for (const auto& r : runs) cost += lengthLengths[r.first] + kRunExtra[r.first];
  for (int s = 0; s < 286; ++s) cost += uint64_t(litCounts[s]) * litLengths[s];
  for (int c = 0; c < 29; ++c) cost += uint64_t(litCounts[257 + c]) * kLengthExtra[c];
  for (int c = 0; c < 30; ++c) cost += uint64_t(distCounts[c]) * (distLengths[c] + kDistanceExtra[c]);
  const uint64_t storedCost = 8 * (uint64_t(rawSize) + 5 * (rawSize / 65535 + 1)) + 7;
  if (storedCost < cost) {
    WriteStored(bits, raw, rawSize, final, out);
    return;
  }

  uint16_t litCodes[286] = {}, distCodes[30] = {}, lengthCodes[19] = {};
  CanonicalCodes(litLengths, 286, litCodes);
  CanonicalCodes(distLengths, 30, distCodes);
  CanonicalCodes(lengthLengths, 19, lengthCodes);
  bits.Put(final ? 1 : 0, 1);
  bits.Put(2, 2);  // codes of the block's own
  bits.Put(uint32_t(litUsed - 257), 5);
  bits.Put(uint32_t(distUsed - 1), 5);
  bits.Put(uint32_t(lengthUsed - 4), 4);
  for (int i = 0; i < lengthUsed; ++i) bits.Put(lengthLengths[kCodeLengthOrder[i]], 3);
  for (const auto& r : runs) {
    bits.Put(lengthCodes[r.first], lengthLengths[r.first]);
    if (kRunExtra[r.first]) bits.Put(r.second, kRunExtra[r.first]);
  }
  for (const Symbol& s : symbols) {
    if (s.distance == 0) {
      bits.Put(litCodes[s.value], litLengths[s.value]);
      continue;
    }
    const int lc = LengthCode(s.value), dc = DistanceCode(s.distance);
    bits.Put(litCodes[257 + lc], litLengths[257 + lc]);
    if (kLengthExtra[lc]) bits.Put(uint32_t(s.value - kLengthBase[lc]), kLengthExtra[lc]);
    bits.Put(distCodes[dc], distLengths[dc]);
    if (kDistanceExtra[dc]) bits.Put(uint32_t(s.distance - kDistanceBase[dc]), kDistanceExtra[dc]);
  }
  bits.Put(litCodes[256], litLengths[256]);
}

// The places seen so far by their hashes, each chain linked through the
// place's slot in the window (a place further back than the window is
// never followed).
class Matcher {
 public:
  Matcher(const uint8_t* in, size_t end)
      : in_(in), end_(end), shortHead_(size_t(1) << kHashBits, -1), longHead_(size_t(1) << kHashBits, -1),
        shortPrev_(kWindow, -1), longPrev_(kWindow, -1) {}

  // Adds place p (an offset into `in`, below 2 GB) to the chains.
  void Insert(size_t p) {
    if (p + 4 > end_) return;
    Hash(p);
    const int32_t at = int32_t(p);
    shortPrev_[size_t(at & (kWindow - 1))] = shortHead_[short_];
    shortHead_[short_] = at;
    if (p + kLongBytes > end_) return;
    longPrev_[size_t(at & (kWindow - 1))] = longHead_[long_];
    longHead_[long_] = at;
  }

  // The longest match found for place p (not yet inserted) of at most
  // `limit` bytes; its distance in `distance`. Below kMinMatch for none.
  int Find(size_t p, int limit, int& distance) {
    int best = kMinMatch - 1;
    if (limit < kMinMatch) return 0;
    Hash(p);
    if (p + kLongBytes <= end_) {
      if (Walk(longHead_[long_], longPrev_, kLongChain, p, limit, best, distance)) return best;
      if (best >= kLongBytes) return best;
    }
    if (Walk(shortHead_[short_], shortPrev_, kShortChain, p, limit, best, distance)) return best;
    return best >= kMinMatch ? best : 0;
  }

  // Tries up to `tries` places of one chain from `c`, the most recent first,
  // while they lie inside the window: a longer match than `best` takes its
  // place. True once a match reaches `limit` (nothing longer can be had).
  bool Walk(int32_t c, const std::vector<int32_t>& prev, int tries, size_t p, int limit, int& best, int& distance) const {
    const uint8_t* here = in_ + p;
    const int64_t oldest = int64_t(p) - kWindow;
    for (; tries > 0 && c >= 0 && c >= oldest; --tries) {
      const uint8_t* there = in_ + c;
      if (there[best] == here[best]) {
        const int n = MatchLength(there, here, limit);
        if (n > best) {
          best = n;
          distance = int(int64_t(p) - c);
          if (n >= limit) return true;
        }
      }
      c = prev[size_t(c & (kWindow - 1))];
    }
    return false;
  }

 private:
  // The hashes of place p (four bytes at least left), kept for the next
  // call about the same place.
  void Hash(size_t p) {
    if (p == hashed_) return;
    hashed_ = p;
    short_ = ShortHash(in_ + p);
    if (p + kLongBytes <= end_) long_ = LongHash(in_ + p);
  }

  const uint8_t* in_;
  size_t end_;
  std::vector<int32_t> shortHead_, longHead_, shortPrev_, longPrev_;
  size_t hashed_ = ~size_t(0);
  uint32_t short_ = 0, long_ = 0;
};

}  // namespace

void DeflatePiece(const uint8_t* in, size_t from, size_t to, bool last, std::vector<uint8_t>& out) {
  // Offsets are kept relative to the window's start, so that they fit 32 bits.
  const size_t base = from - std::min<size_t>(from, kWindow);
  const uint8_t* bytes = in + base;
  const size_t start = from - base, end = to - base;
  Matcher matcher(bytes, end);
  for (size_t p = 0; p < start; ++p) matcher.Insert(p);
  BitWriter bits(out);
  std::vector<Symbol> symbols;
  symbols.reserve(kBlockSymbols + 1);
  size_t blockStart = start;
  auto flush = [&](size_t p, bool final) {
    WriteBlock(bits, symbols, bytes + blockStart, p - blockStart, final, out);
    symbols.clear();
    blockStart = p;
  };
  size_t p = start;
  int pendingLength = 0, pendingDistance = 0;  // a match found one byte ahead
  while (p < end) {
    int distance = 0, length;
    if (pendingLength) {
      length = pendingLength;
      distance = pendingDistance;
      pendingLength = 0;
    } else {
      length = matcher.Find(p, int(std::min<size_t>(kMaxMatch, end - p)), distance);
    }
    matcher.Insert(p);
    if (length && length < kLazyBelow && p + 1 < end) {
      int nextDistance = 0;
      const int next = matcher.Find(p + 1, int(std::min<size_t>(kMaxMatch, end - p - 1)), nextDistance);
      if (next > length) {
        symbols.push_back(Symbol{bytes[p], 0});
        ++p;
        pendingLength = next;
        pendingDistance = nextDistance;
        if (symbols.size() >= kBlockSymbols) flush(p, false);
        continue;
      }
    }
    if (length) {
      symbols.push_back(Symbol{uint16_t(length), uint16_t(distance)});
      for (size_t q = p + 1; q < p + size_t(length); ++q) matcher.Insert(q);
      p += size_t(length);
    } else {
      symbols.push_back(Symbol{bytes[p], 0});
      ++p;
    }
    if (symbols.size() >= kBlockSymbols) flush(p, false);
  }
  if (!symbols.empty() || last) flush(end, last);
  if (!last) {
    bits.Put(0, 3);  // an empty stored block ends the piece on a whole byte
    bits.Align();
    const uint8_t empty[4] = {0, 0, 0xFF, 0xFF};
    out.insert(out.end(), empty, empty + 4);
  } else {
    bits.Align();
  }
}

}  // namespace qrl
