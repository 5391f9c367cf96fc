// Nemesis: the worked streams, the code lengths against a search of every
// length-limited code, the split of runs, the cost model against the streams
// written, round trips of tile art, and damaged streams that must be refused.
#include "retro/nemesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "retro/tests/compression_corpus.h"

namespace qrl::codec {
namespace {

using Bytes = std::vector<uint8_t>;

// Bytes from a text of 0s and 1s (spaces ignored), the last byte filled
// with zero bits.
Bytes NemBits(const std::string& text) {
  Bytes out;
  int held = 0;
  uint8_t acc = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    acc = uint8_t(acc << 1 | (c == '1'));
    if (++held == 8) out.push_back(acc), acc = 0, held = 0;
  }
  if (held) out.push_back(uint8_t(acc << (8 - held)));
  return out;
}

Bytes NemCat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes NemPadded(const Bytes& in) {
  Bytes p = in;
  p.resize((in.size() + 31) / 32 * 32, 0);
  return p;
}

TEST(Nemesis, WorkedStreams) {
  Bytes rows;
  for (int r = 0; r < 8; ++r) rows.insert(rows.end(), {0x12, 0x34, 0x56, 0x78});
  // XOR mode: the first row's eight nibbles as escapes of runs of 1, then
  // the seven zero rows as seven runs of eight 0s, each the 1-bit code 0.
  std::string rowsBits;
  for (int v = 1; v <= 8; ++v) rowsBits += "111111 000 " + std::string(v & 8 ? "1" : "0") + (v & 4 ? "1" : "0") +
                                           (v & 2 ? "1" : "0") + (v & 1 ? "1" : "0") + " ";
  rowsBits += "0000000";
  struct Case {
    const char* name;
    Bytes input;
    Bytes stream;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {0x00, 0x00, 0xFF}},
      // One entry: value 0, runs of 8, code 0 of length 1; eight 0 bits.
      {"32 zero bytes", Bytes(32, 0), {0x00, 0x01, 0x80, 0x71, 0x00, 0xFF, 0x00}},
      {"33 zero bytes, two tiles", Bytes(33, 0), {0x00, 0x02, 0x80, 0x71, 0x00, 0xFF, 0x00, 0x00}},
      {"32 bytes of 11", Bytes(32, 0x11), {0x00, 0x01, 0x81, 0x71, 0x00, 0xFF, 0x00}},
      {"eight rows 12 34 56 78", rows, NemCat({0x80, 0x01, 0x80, 0x71, 0x00, 0xFF}, NemBits(rowsBits))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NemesisCompress(c.input.data(), c.input.size()), c.stream);
    Bytes out = {9};
    ASSERT_TRUE(NemesisDecompress(c.stream.data(), c.stream.size(), out));
    EXPECT_EQ(out, NemPadded(c.input));
  }
  EXPECT_EQ(NemesisCompress(rows.data(), rows.size()).size(), 20u);
  EXPECT_EQ(NemesisCompressMode(rows, false).size(), 52u);
  // Both modes give 7 bytes for a zero tile, and the plain one is kept.
  EXPECT_EQ(NemesisCompressMode(Bytes(32, 0), true), (Bytes{0x80, 0x01, 0x80, 0x71, 0x00, 0xFF, 0x00}));
}

TEST(Nemesis, HandMadeStreamsDecode) {
  struct Case {
    const char* name;
    Bytes stream;
    bool ok;
    Bytes output;
  };
  // A table: value 5, runs of 8 as code 0 (1 bit); value 3, runs of 2 as
  // code 10 (2 bits); value 3, runs of 1 as the 6-bit code 111111, which the
  // escape shadows.
  const Bytes table = {0x85, 0x71, 0x00, 0x83, 0x12, 0x02, 0x06, 0x3F, 0xFF};
  // Seven runs of eight 5s, a run of two 3s, an escape of four 7s, a run of
  // eight 5s (the last six dropped past the tile).
  const Bytes codes = NemBits("0000000 10 111111 011 0111 0");
  Bytes tile(32, 0x55);
  tile[28] = 0x33, tile[29] = 0x77, tile[30] = 0x77, tile[31] = 0x55;
  Bytes xorTile = tile;
  for (size_t k = 4; k < xorTile.size(); ++k) xorTile[k] ^= xorTile[k - 4];
  const std::vector<Case> cases = {
      {"a tile from a table, codes and an escape", NemCat(NemCat({0x00, 0x01}, table), codes), true, tile},
      {"the same in XOR mode", NemCat(NemCat({0x80, 0x01}, table), codes), true, xorTile},
      {"no tiles", {0x00, 0x00}, true, {}},
      {"no tiles, whatever follows", {0x80, 0x00, 0x12}, true, {}},
      {"under two bytes", {0x00}, false, {}},
      {"a code length of 0", {0x00, 0x01, 0x80, 0x70, 0x00, 0xFF, 0x00}, false, {}},
      {"a code length of 9", {0x00, 0x01, 0x80, 0x79, 0x00, 0xFF, 0x00}, false, {}},
      {"a table without its end", {0x00, 0x01, 0x80, 0x71, 0x00}, false, {}},
      {"a table entry cut short", {0x00, 0x01, 0x80, 0x71}, false, {}},
      {"a value byte at the end", {0x00, 0x01, 0x80}, false, {}},
      // The byte after a value byte is an entry's: 80 as an entry has length 0.
      {"two value bytes in a row", {0x00, 0x01, 0x81, 0x80, 0x71, 0x00, 0xFF, 0x00}, false, {}},
      // The code 1 then 0s: nothing matches within 8 bits.
      {"a code matching nothing", {0x00, 0x01, 0x80, 0x71, 0x00, 0xFF, 0x80}, false, {}},
      {"codes that run out", {0x00, 0x01, 0x80, 0x71, 0x00, 0xFF, 0x00}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes s = c.stream;
    if (std::string(c.name) == "codes that run out") s[1] = 2;  // two tiles, codes for one
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[s.size()]);
    std::copy(s.begin(), s.end(), exact.get());
    Bytes out = {9};
    EXPECT_EQ(NemesisDecompress(exact.get(), s.size(), out), c.ok);
    EXPECT_EQ(out, c.output);
  }
}

// Package-merge against a search of every length-limited code: the same
// total cost, at most 8 bits, and a complete or partial prefix code.
TEST(Nemesis, CodeLengthsAreOptimalWithinEightBits) {
  EXPECT_EQ(LimitedCodeLengths({}), std::vector<int32_t>{});
  EXPECT_EQ(LimitedCodeLengths({7}), std::vector<int32_t>{1});
  EXPECT_EQ(LimitedCodeLengths({3, 9}), (std::vector<int32_t>{1, 1}));
  // Among equal frequencies the one listed last gets the shorter code.
  EXPECT_EQ(LimitedCodeLengths({5, 5, 5}), (std::vector<int32_t>{2, 2, 1}));
  EXPECT_EQ(LimitedCodeLengths(std::vector<uint32_t>(8, 8)), std::vector<int32_t>(8, 3));

  // The lowest cost of any lengths of at most 8 bits meeting Kraft's
  // inequality; lengths never fall as frequency falls, so only such
  // sequences are searched.
  auto bestCost = [](std::vector<uint32_t> f) {
    std::sort(f.rbegin(), f.rend());
    uint64_t best = UINT64_MAX;
    std::vector<int32_t> len(f.size());
    std::function<void(size_t, int32_t, double)> walk = [&](size_t k, int32_t from, double kraft) {
      if (kraft > 1.0 + 1e-12) return;
      if (k == f.size()) {
        uint64_t cost = 0;
        for (size_t i = 0; i < f.size(); ++i) cost += uint64_t(f[i]) * uint64_t(len[i]);
        best = std::min(best, cost);
        return;
      }
      for (int32_t l = from; l <= 8; ++l) {
        len[k] = l;
        walk(k + 1, l, kraft + 1.0 / double(1 << l));
      }
    };
    walk(0, 1, 0.0);
    return best;
  };
  std::mt19937 rng(60);
  std::vector<std::vector<uint32_t>> sets = {{1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89}, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512}};
  for (int k = 0; k < 30; ++k) {
    std::vector<uint32_t> f(2 + rng() % 9);
    for (uint32_t& x : f) x = 2 + rng() % (k % 2 ? 10 : 1000);
    sets.push_back(f);
  }
  for (const std::vector<uint32_t>& f : sets) {
    SCOPED_TRACE(::testing::PrintToString(f));
    const std::vector<int32_t> len = LimitedCodeLengths(f);
    ASSERT_EQ(len.size(), f.size());
    double kraft = 0;
    uint64_t cost = 0;
    for (size_t i = 0; i < f.size(); ++i) {
      EXPECT_GE(len[i], 1);
      EXPECT_LE(len[i], 8);
      kraft += 1.0 / double(1 << len[i]);
      cost += uint64_t(f[i]) * uint64_t(len[i]);
    }
    EXPECT_LE(kraft, 1.0 + 1e-12);
    EXPECT_EQ(cost, bestCost(f));
  }
}

TEST(Nemesis, RunsWithoutACodeAreSplitWhenThatIsCheaper) {
  struct Case {
    const char* name;
    NemesisCodes codes;
    NemesisRun run;
    std::vector<int32_t> pieces;
    uint32_t bits;
  };
  const std::vector<Case> cases = {
      {"eight as two fours", {{{2, 3}, {0, 2}}}, {2, 7}, {4, 4}, 4},
      // 1 + 1 + 1 and 1 + 2 cost the same; the shortest last piece wins
      // at every step.
      {"three as ones", {{{4, 0}, {0, 3}}, {{4, 1}, {8, 6}}}, {4, 2}, {1, 1, 1}, 9},
      // 3 + 2 and 2 + 3 both cost 5: the shorter last piece, 2, wins; the
      // pieces are listed from the end of the run.
      {"five as two after three", {{{1, 0}, {0, 4}}, {{1, 1}, {2, 3}}, {{1, 2}, {3, 2}}}, {1, 4}, {2, 3}, 5},
      {"pieces of 13 bits or more take the escape", {{{6, 0}, {0, 7}}}, {6, 1}, {}, 13},
      {"codes of another value do not help", {{{3, 0}, {0, 1}}}, {5, 3}, {}, 13},
      {"no codes", {}, {0, 0}, {}, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NemesisSplit s = NemesisSplitRun(c.codes, c.run);
    EXPECT_EQ(s.pieces, c.pieces);
    EXPECT_EQ(s.bits, c.bits);
  }
}

// The chosen table is a prefix code that leaves the escape alone, its cost
// is what the stream written with it takes, and it is no worse than the
// empty table or a table for every repeated run.
TEST(Nemesis, ChosenTablesAndTheStreamsWrittenWithThem) {
  for (const testing::CorpusInput& c : testing::CompressionCorpus()) {
    if (c.bytes.empty()) continue;
    SCOPED_TRACE(c.name);
    const Bytes tiles = NemPadded(c.bytes);
    for (bool xorMode : {false, true}) {
      Bytes bytes = tiles;
      if (xorMode)
        for (size_t k = bytes.size(); k-- > 4;) bytes[k] ^= bytes[k - 4];
      NemesisFrequencies f;
      for (size_t k = 0; k < bytes.size() * 2;) {
        auto nib = [&](size_t i) { return uint8_t(i % 2 ? bytes[i / 2] & 15 : bytes[i / 2] >> 4); };
        size_t n = 1;
        while (n < 8 && k + n < bytes.size() * 2 && nib(k + n) == nib(k)) ++n;
        ++f[{nib(k), uint8_t(n - 1)}];
        k += n;
      }
      const NemesisTable t = NemesisBuildCodes(f);
      EXPECT_EQ(t.bits, NemesisStreamBits(f, t.codes));
      EXPECT_LE(t.bits, NemesisStreamBits(f, {}));
      for (const auto& [run, code] : t.codes) {
        EXPECT_GT(f.at(run), 1u);
        EXPECT_TRUE(code.length >= 1 && code.length <= 8);
        // Not 111111 nor a prefix of it, nor starting with it.
        const int32_t top6 = code.length >= 6 ? code.bits >> (code.length - 6) : -1;
        EXPECT_NE(top6, 0x3F);
        EXPECT_NE(code.bits, (1 << code.length) - 1);
        for (const auto& [other, oc] : t.codes) {
          if (!(other == run) && oc.length >= code.length) {
            EXPECT_NE(oc.bits >> (oc.length - code.length), code.bits) << "a code is a prefix of another";
          }
        }
      }
      const Bytes stream = NemesisCompressMode(tiles, xorMode);
      EXPECT_EQ(stream.size(), (t.bits + 7) / 8);
    }
  }
}

TEST(Nemesis, CorpusRoundTrips) {
  for (const testing::CorpusInput& c : testing::CompressionCorpus()) {
    SCOPED_TRACE(c.name);
    const Bytes s = NemesisCompress(c.bytes.data(), c.bytes.size());
    if (!c.bytes.empty()) {
      EXPECT_EQ(s.size(), std::min(NemesisCompressMode(NemPadded(c.bytes), false).size(),
                                   NemesisCompressMode(NemPadded(c.bytes), true).size()));
    }
    Bytes out;
    ASSERT_TRUE(NemesisDecompress(s.data(), s.size(), out));
    EXPECT_EQ(out, NemPadded(c.bytes));
    if (c.bytes.empty()) continue;
    // Every cut of the stream is refused: its last byte holds a code's bit.
    for (size_t cut : {size_t(2), size_t(3), s.size() / 2, s.size() - 1}) {
      Bytes partOut = {1};
      EXPECT_FALSE(NemesisDecompress(s.data(), cut, partOut)) << "cut at " << cut;
      EXPECT_TRUE(partOut.empty());
    }
  }
}

TEST(Nemesis, RandomBytesNeverReadOutside) {
  std::mt19937 rng(61);
  for (int round = 0; round < 3000; ++round) {
    const size_t size = rng() % 48;
    const std::unique_ptr<uint8_t[]> data(new uint8_t[std::max<size_t>(size, 1)]);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t(rng());
    if (size > 2) data[0] &= 0x80, data[1] &= 3;  // a few tiles, so some decode
    if (size > 4 && round % 2) data[2] = 0x80, data[3] = 0x71, data[4] = 0x00, data[5 % size] = 0xFF;
    Bytes out;
    const bool ok = NemesisDecompress(data.get(), size, out);
    if (ok) {
      EXPECT_EQ(out.size(), (size_t(data[0] & 0x7F) << 8 | data[1]) * 32);
    } else {
      EXPECT_TRUE(out.empty());
    }
  }
}

}  // namespace
}  // namespace qrl::codec
