/*
 * Packs 32-byte tiles as runs of equal nibbles under a prefix code of at most 8 bits, and unpacks
 * them. Packing cuts the bytes into runs, counts them, chooses a code table by predicted size,
 * then writes header, table and bits; it does so for the tiles as they are and again XORed, and
 * keeps the smaller result. NemesisStreamBits predicts what NemesisCompressMode writes, so the two
 * must change together. Unpacking loads the table into a lookup by code length and code, then
 * extends a code bit by bit until it matches.
 */
#include "retro/nemesis.h"

#include <algorithm>
#include <array>

#include "retro/msb_bits.h"

namespace qrl::codec {
namespace nemesis_detail {

constexpr size_t kTileBytes = 32;
constexpr uint32_t kLongestCode = 8;
constexpr uint32_t kLongestRun = 8;
constexpr uint32_t kEscapeBits = 13;  // 111111, 3 bits of length, 4 of value
constexpr uint32_t kEscapeCode = 0x3F;
constexpr uint32_t kEscapeLength = 6;
// Stays above any real sum of code lengths, so a split that builds on an unreached length never
// wins, and leaves room to add a code length without overflow.
constexpr uint32_t kUnreached = 0x100000;
// Header word and the table's closing FF.
constexpr uint64_t kFixedBits = 24;
// The first code of each length that the escape forbids: the all-ones codes
// (a prefix of 111111 or equal to it) and the first 7- and 8-bit codes
// starting with it.
constexpr std::array<uint32_t, 9> kForbidden = {0, 1, 3, 7, 15, 31, 63, 126, 252};

// An item of package-merge: a leaf or a package of two items, its weight and
// how many times it holds each symbol.
struct MergeItem {
  uint64_t weight = 0;
  // Indexed by the symbol's place in the caller's frequencies, not by its sorted rank.
  std::vector<int32_t> counts;
};

// The runs of the nibbles of `bytes`, high nibble first, each 1 to 8 long.
std::vector<NemesisRun> CutIntoRuns(const std::vector<uint8_t>& bytes) {
  std::vector<NemesisRun> runs;
  const size_t nibbles = bytes.size() * 2;
  auto nibble = [&bytes](size_t k) { return uint8_t(k % 2 == 0 ? bytes[k / 2] >> 4 : bytes[k / 2] & 15); };
  for (size_t k = 0; k < nibbles;) {
    const uint8_t v = nibble(k);
    // A longer stretch starts a new run: ten equal nibbles give runs of 8 and 2.
    uint32_t n = 1;
    while (n < kLongestRun && k + n < nibbles && nibble(k + n) == v) ++n;
    runs.push_back({v, uint8_t(n - 1)});
    k += n;
  }
  return runs;
}

}  // namespace nemesis_detail

using namespace nemesis_detail;

// Package-merge: each round pairs neighbours of the current list and merges the pairs back among
// the leaves by weight. A symbol's code length is how often it occurs in the first 2n - 2 items of
// the final list. Frequencies 5, 2, 1 end with 1, 2, (1+2), 5 in front, giving lengths 1, 2, 2.
// Seven rounds after the initial list cap the lengths at 8, which is enough for the 128 different
// runs (16 values x 8 lengths).
std::vector<int32_t> LimitedCodeLengths(const std::vector<uint32_t>& frequencies) {
  const size_t n = frequencies.size();
  if (n == 0) return {};
  // A lone symbol would take 2n - 2 = 0 items below and get length 0.
  if (n == 1) return {1};
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return frequencies[a] < frequencies[b]; });
  std::vector<MergeItem> leaves(n);
  for (size_t k = 0; k < n; ++k) {
    leaves[k].weight = frequencies[order[k]];
    leaves[k].counts.assign(n, 0);
    leaves[k].counts[order[k]] = 1;
  }
  std::vector<MergeItem> current = leaves;
  for (uint32_t round = 1; round < kLongestCode; ++round) {
    std::vector<MergeItem> packages;
    packages.reserve(current.size() / 2);
    // With an odd count the last item, the heaviest, is left out of this round's packages.
    for (size_t k = 0; k + 1 < current.size(); k += 2) {
      MergeItem p;
      p.weight = current[k].weight + current[k + 1].weight;
      p.counts = current[k].counts;
      for (size_t s = 0; s < n; ++s) p.counts[s] += current[k + 1].counts[s];
      packages.push_back(std::move(p));
    }
    std::vector<MergeItem> merged;
    merged.reserve(leaves.size() + packages.size());
    size_t a = 0, b = 0;
    while (a < leaves.size() || b < packages.size()) {
      // A leaf goes before a package of equal weight.
      if (b == packages.size() || (a < leaves.size() && leaves[a].weight <= packages[b].weight))
        merged.push_back(leaves[a++]);
      else
        merged.push_back(std::move(packages[b++]));
    }
    current = std::move(merged);
  }
  std::vector<int32_t> lengths(n, 0);
  for (size_t k = 0; k < 2 * n - 2 && k < current.size(); ++k)
    for (size_t s = 0; s < n; ++s) lengths[s] += current[k].counts[s];
  return lengths;
}

// Finds the cheapest spelling of a run that has no code of its own: best[j] is the fewest bits for
// j nibbles, last[j] the length of the final piece. With a 3-bit code for length 4 and a 5-bit
// code for length 2, a run of 6 costs 8 bits. Empty `pieces` tell the caller to use the escape.
NemesisSplit NemesisSplitRun(const NemesisCodes& codes, NemesisRun run) {
  const uint32_t n = uint32_t(run.lengthLess1) + 1;
  std::array<uint32_t, kLongestRun + 1> best;
  std::array<uint32_t, kLongestRun + 1> last{};
  best.fill(kUnreached);
  best[0] = 0;
  for (uint32_t j = 1; j <= n; ++j)
    for (uint32_t l = 1; l <= std::min(j, kLongestRun); ++l) {
      if (l == n) continue;
      const auto it = codes.find({run.value, uint8_t(l - 1)});
      if (it == codes.end()) continue;
      const uint32_t candidate = best[j - l] + uint32_t(it->second.length);
      if (candidate < best[j]) {
        best[j] = candidate;
        last[j] = l;
      }
    }
  NemesisSplit split;
  // A tie goes to the escape, and so does a run that no pieces can make up.
  if (best[n] >= kEscapeBits) {
    split.bits = kEscapeBits;
    return split;
  }
  split.bits = best[n];
  // Walks back from the end, so the last piece comes first; the pieces share one value, so their
  // order doesn't matter.
  for (uint32_t j = n; j > 0; j -= last[j]) split.pieces.push_back(int32_t(last[j]));
  return split;
}

uint64_t NemesisStreamBits(const NemesisFrequencies& frequencies, const NemesisCodes& codes) {
  uint64_t bits = kFixedBits;
  int32_t previous = -1;
  for (const auto& [run, code] : codes) {
    // A length byte and a code byte for each entry, plus a value byte whenever the value changes.
    bits += 16;
    if (run.value != previous) bits += 8;
    previous = run.value;
  }
  for (const auto& [run, count] : frequencies) {
    const auto it = codes.find(run);
    const uint64_t each = it != codes.end() ? uint64_t(it->second.length) : NemesisSplitRun(codes, run).bits;
    bits += uint64_t(count) * each;
  }
  return bits;
}

// Tries the i most frequent runs for every i, because a rare run may not earn back the 16 or 24
// bits of its table entry. The starting point is the empty table, with every run escaped.
NemesisTable NemesisBuildCodes(const NemesisFrequencies& frequencies) {
  struct Candidate {
    NemesisRun run;
    uint32_t frequency;
    int32_t length;
  };
  std::vector<Candidate> candidates;
  // A run seen once is left out: its entry alone takes more than the 13 bits of an escape.
  for (const auto& [run, count] : frequencies)
    if (count > 1) candidates.push_back({run, count, 0});
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.frequency > b.frequency; });

  NemesisTable best;
  best.bits = NemesisStreamBits(frequencies, best.codes);
  for (size_t i = candidates.size(); i >= 1; --i) {
    std::vector<Candidate> chosen(candidates.begin(), candidates.begin() + ptrdiff_t(i));
    std::vector<uint32_t> weights;
    for (const Candidate& c : chosen) weights.push_back(c.frequency);
    const std::vector<int32_t> lengths = LimitedCodeLengths(weights);
    for (size_t k = 0; k < i; ++k) chosen[k].length = lengths[k];
    // Codes are handed out in this order. The last two keys leave no two candidates equal, so the
    // result doesn't depend on how std::sort treats ties.
    std::sort(chosen.begin(), chosen.end(), [](const Candidate& a, const Candidate& b) {
      if (a.length != b.length) return a.length < b.length;
      if (a.frequency != b.frequency) return a.frequency > b.frequency;
      if (a.run.value != b.run.value) return a.run.value < b.run.value;
      return a.run.lengthLess1 > b.run.lengthLess1;
    });
    std::array<uint32_t, kLongestCode + 1> perLength{};
    for (const Candidate& c : chosen) ++perLength[size_t(c.length)];

    NemesisCodes codes;
    size_t next = 0;  // the next candidate to get a code
    uint32_t code = 0;
    uint32_t carry = 0;
    // Codes are consecutive within a length and doubled to move to the next. Candidates blocked by
    // kForbidden carry over: of two with length 1, one gets 0, the other finds 1 forbidden and
    // gets 10. Those still waiting after 8 bits stay out of the table and are split or escaped.
    for (uint32_t length = 1; length <= kLongestCode; ++length) {
      const uint32_t wanted = perLength[length] + carry;
      uint32_t given = 0;
      while (given < wanted && code + given < kForbidden[length] && next < chosen.size()) {
        codes[chosen[next++].run] = {int32_t(code + given), int32_t(length)};
        ++given;
      }
      carry = wanted - given;
      code = (code + given) * 2;
    }
    const uint64_t bits = NemesisStreamBits(frequencies, codes);
    if (bits < best.bits) {
      best.bits = bits;
      best.codes = std::move(codes);
    }
  }
  return best;
}

std::vector<uint8_t> NemesisCompressMode(const std::vector<uint8_t>& tiles, bool xorMode) {
  std::vector<uint8_t> bytes = tiles;
  // Goes backwards so that bytes[k - 4] is still the original; NemesisDecompress goes forwards,
  // using bytes already restored.
  if (xorMode)
    for (size_t k = bytes.size(); k-- > 4;) bytes[k] ^= bytes[k - 4];
  const std::vector<NemesisRun> runs = CutIntoRuns(bytes);
  NemesisFrequencies frequencies;
  for (const NemesisRun& r : runs) ++frequencies[r];
  const NemesisTable table = NemesisBuildCodes(frequencies);

  const size_t count = tiles.size() / kTileBytes;
  std::vector<uint8_t> out = {uint8_t((count >> 8 & 0x7F) | (xorMode ? 0x80 : 0)), uint8_t(count & 0xFF)};
  int32_t previous = -1;
  for (const auto& [run, code] : table.codes) {
    // The top bit marks a value byte; a length byte never has it, as lengthLess1 is at most 7.
    // Three F nibbles with the code 1010 give 8F 24 0A.
    if (run.value != previous) out.push_back(uint8_t(0x80 | run.value));
    previous = run.value;
    out.push_back(uint8_t(run.lengthLess1 << 4 | code.length));
    out.push_back(uint8_t(code.bits));
  }
  out.push_back(0xFF);

  MsbBitWriter w(out);
  for (const NemesisRun& r : runs) {
    // Own code, then split, then escape: the order NemesisStreamBits assumes.
    const auto it = table.codes.find(r);
    if (it != table.codes.end()) {
      w.Put(uint32_t(it->second.bits), uint32_t(it->second.length));
      continue;
    }
    const NemesisSplit split = NemesisSplitRun(table.codes, r);
    if (split.pieces.empty()) {
      w.Put(kEscapeCode, kEscapeLength);
      w.Put(r.lengthLess1, 3);
      w.Put(r.value, 4);
      continue;
    }
    for (int32_t piece : split.pieces) {
      const NemesisCode& c = table.codes.at({r.value, uint8_t(piece - 1)});
      w.Put(uint32_t(c.bits), uint32_t(c.length));
    }
  }
  w.Flush();
  return out;
}

std::vector<uint8_t> NemesisCompress(const uint8_t* data, size_t size) {
  std::vector<uint8_t> tiles(data, data + size);
  // The padding is not recorded, so 33 bytes come back as 64.
  tiles.resize((size + kTileBytes - 1) / kTileBytes * kTileBytes, 0);
  if (tiles.empty()) return {0x00, 0x00, 0xFF};
  std::vector<uint8_t> plain = NemesisCompressMode(tiles, false);
  std::vector<uint8_t> xored = NemesisCompressMode(tiles, true);
  return xored.size() < plain.size() ? xored : plain;
}

// On failure `out` stays empty, since nibbles are gathered apart and joined only once all are
// there.
bool NemesisDecompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  out.clear();
  if (size < 2) return false;
  const bool xorMode = (data[0] & 0x80) != 0;
  const size_t tiles = size_t(data[0] & 0x7F) << 8 | data[1];
  if (tiles == 0) return true;

  // Entries by code length and code byte: the run length (0 for none) and
  // the value.
  struct Entry {
    uint8_t run = 0;
    uint8_t value = 0;
  };
  std::vector<Entry> table((kLongestCode + 1) * 256);
  size_t p = 2;
  uint8_t value = 0;
  for (;;) {
    if (p >= size) return false;
    uint8_t b = data[p++];
    // Tested before the value flag, because FF has the top bit set too.
    if (b == 0xFF) break;
    if (b & 0x80) {
      value = b & 15;
      if (p >= size) return false;
      b = data[p++];
    }
    const uint32_t length = b & 15;
    if (length < 1 || length > kLongestCode) return false;
    if (p >= size) return false;
    const uint8_t code = data[p++];
    table[length * 256 + code] = {uint8_t((b >> 4 & 7) + 1), value};
  }

  const size_t wanted = tiles * kTileBytes * 2;
  std::vector<uint8_t> nibbles;
  // Each remaining bit can yield at most 8 nibbles, so a large tile count over a short input
  // doesn't reserve more than the input can fill.
  nibbles.reserve(std::min(wanted, (size - p) * 8 * kLongestRun));
  size_t bit = p * 8;
  const size_t end = size * 8;
  // Shifts n bits into the low end of v, keeping what it held; takes nothing when fewer are left.
  auto take = [&](uint32_t n, uint32_t& v) {
    if (end - bit < n) return false;
    for (uint32_t i = 0; i < n; ++i, ++bit) v = v << 1 | (data[bit / 8] >> (7 - bit % 8) & 1u);
    return true;
  };
  while (nibbles.size() < wanted) {
    uint32_t code = 0;
    uint32_t run = 0;
    uint32_t v = 0;
    for (uint32_t length = 1;; ++length) {
      if (!take(1, code)) return false;
      // Checked before the table, so the escape wins over an entry with the same six bits.
      if (length == kEscapeLength && code == kEscapeCode) {
        uint32_t fields = 0;
        if (!take(7, fields)) return false;
        run = (fields >> 4) + 1;
        v = fields & 15;
        break;
      }
      const Entry& e = table[length * 256 + code];
      if (e.run != 0) {
        run = e.run;
        v = e.value;
        break;
      }
      if (length == kLongestCode) return false;
    }
    // A run that passes the last tile is cut there.
    for (uint32_t k = 0; k < run && nibbles.size() < wanted; ++k) nibbles.push_back(uint8_t(v));
  }
  out.resize(wanted / 2);
  for (size_t k = 0; k < out.size(); ++k) out[k] = uint8_t(nibbles[2 * k] << 4 | nibbles[2 * k + 1]);
  if (xorMode)
    for (size_t k = 4; k < out.size(); ++k) out[k] ^= out[k - 4];
  return true;
}

}  // namespace qrl::codec
