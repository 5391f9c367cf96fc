// Enigma: the worked streams, the entries the compressor chooses (read back by
// the test's own entry lister), round trips of level-shaped inputs, and
// damaged streams that must be refused without reading outside them.
#include "retro/enigma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "retro/tests/compression_corpus.h"

namespace qrl::codec {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes EniWords(const std::vector<uint16_t>& words) {
  Bytes b;
  for (uint16_t w : words) {
    b.push_back(uint8_t(w >> 8));
    b.push_back(uint8_t(w & 0xFF));
  }
  return b;
}

Bytes EniCompress(const std::vector<uint16_t>& words) {
  const Bytes b = EniWords(words);
  return EnigmaCompress(b.data(), b.size());
}

// The entries of a stream as words: "inc 3", "const 2", "rep 16", "rise 2",
// "fall 2", "sep 1", "end", read with the header's inline width and flags.
std::vector<std::string> EniEntries(const Bytes& s) {
  std::vector<std::string> entries;
  const uint32_t width = s[0];
  uint32_t flags = 0;
  for (uint32_t m = s[1] & 0x1F; m; m >>= 1) flags += m & 1;
  size_t bit = 48;
  auto get = [&](uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i, ++bit) v = v << 1 | (bit / 8 < s.size() ? (s[bit / 8] >> (7 - bit % 8) & 1) : 0);
    return v;
  };
  while (bit < s.size() * 8) {
    if (get(1) == 0) {
      const uint32_t constant = get(1);
      entries.push_back((constant ? "const " : "inc ") + std::to_string(get(4) + 1));
      continue;
    }
    const uint32_t kind = get(2);
    const uint32_t k = get(4);
    if (kind == 3 && k == 15) {
      entries.push_back("end");
      break;
    }
    static const char* const kNames[] = {"rep ", "rise ", "fall ", "sep "};
    entries.push_back(kNames[kind] + std::to_string(k + 1));
    get((kind == 3 ? k + 1 : 1) * (flags + width));
  }
  return entries;
}

TEST(Enigma, WorkedStreams) {
  struct Case {
    const char* name;
    Bytes input;
    Bytes stream;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {0, 0, 0, 0, 0, 0, 0xFE, 0x00}},
      {"one byte", {0x12}, {0, 0, 0, 0, 0, 0, 0xFE, 0x00}},
      // n = 4, flags 10, incrementing 0001, constant 8005: an incrementing
      // copy of 3, 0009 as a separate value, a constant copy of 2, the end.
      {"six words", EniWords({0x0001, 0x0002, 0x0003, 0x0009, 0x8005, 0x8005}),
       {0x04, 0x10, 0x00, 0x01, 0x80, 0x05, 0x0B, 0x82, 0x51, 0xFE}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes s = EnigmaCompress(c.input.data(), c.input.size());
    EXPECT_EQ(s, c.stream);
    Bytes out = {7};
    ASSERT_TRUE(EnigmaDecompress(c.stream.data(), c.stream.size(), out));
    EXPECT_EQ(out, Bytes(c.input.begin(), c.input.begin() + ptrdiff_t(c.input.size() / 2 * 2)));
  }
  EXPECT_EQ(EniEntries(cases[2].stream), (std::vector<std::string>{"inc 3", "sep 1", "const 2", "end"}));
}

TEST(Enigma, EntriesTheCompressorChooses) {
  struct Case {
    const char* name;
    std::vector<uint16_t> words;
    std::vector<std::string> entries;
  };
  std::vector<uint16_t> falling;
  for (int i = 0; i < 18; ++i) falling.push_back(uint16_t(0x2000 - 3 * i));
  std::vector<uint16_t> counting;
  for (uint16_t i = 0; i < 20; ++i) counting.push_back(uint16_t(0x0700 + i));
  counting.insert(counting.end(), 3, 0x0123);
  // 0100 starts the longest chain, 0A0A is the most frequent word, and 0B0B
  // and 0C0C are neither.
  std::vector<uint16_t> repeats = {0x0100, 0x0101, 0x0102};
  repeats.insert(repeats.end(), 20, 0x0A0A);
  repeats.insert(repeats.end(), 16, 0x0B0B);
  repeats.insert(repeats.end(), 17, 0x0C0C);
  std::vector<uint16_t> rising = {0x0200, 0x0201, 0x0202, 0x0203, 0x0204, 0x0203, 0x0204, 0x0205};
  rising.insert(rising.end(), 7, 0x0500);
  const std::vector<Case> cases = {
      // A separate-values entry holds 15 values at most; the last word is the
      // smallest, so both special values, and goes as an incrementing copy.
      {"eighteen words falling by 3", falling, {"sep 15", "sep 2", "inc 1", "end"}},
      // Incrementing and constant copies cover 16 words at most; the
      // incrementing value goes on counting from where a copy stopped.
      {"twenty counting words", counting, {"inc 16", "inc 4", "const 3", "end"}},
      // A repeat covers 16 words; a 17th equal word starts a new entry, here a
      // separate value, as it is the last word.
      {"runs of equal words", repeats, {"inc 3", "const 16", "const 4", "rep 16", "rep 16", "sep 1", "end"}},
      // The rising run 0203 0204 stops before 0205, the incrementing value
      // after the first copy.
      {"a rising run meets the incrementing value", rising, {"inc 5", "rise 2", "inc 1", "const 7", "end"}},
      // A word both incrementing and constant value goes as an incrementing
      // copy; the incrementing value then moves on and the rest are constant.
      {"a word both special values", {0x0042, 0x0042, 0x0042}, {"inc 1", "const 2", "end"}},
      {"falling and rising by 1 across the wrap",
       {0x0001, 0x0000, 0xFFFF, 0xFFFD, 0xFFFE, 0xFFFF, 0x0000, 0x5000, 0x5001, 0x5002, 0x5003, 0x5004, 0x5005,
        0x6000, 0x6000, 0x6000},
       {"fall 3", "rise 4", "inc 6", "const 3", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes s = EniCompress(c.words);
    EXPECT_EQ(s.size() % 2, 0u);
    EXPECT_EQ(EniEntries(s), c.entries);
    Bytes out;
    ASSERT_TRUE(EnigmaDecompress(s.data(), s.size(), out));
    EXPECT_EQ(out, EniWords(c.words));
  }
}

// The header's fields against the plain reading: every distinct word tried
// in ascending order, its chain counted by one scan of all words.
TEST(Enigma, HeaderFieldsAgreeWithAPlainSearch) {
  std::mt19937 rng(51);
  std::vector<std::vector<uint16_t>> inputs;
  for (const testing::CorpusInput& c : testing::CompressionCorpus()) {
    if (c.bytes.size() < 2 || c.bytes.size() > 9000) continue;
    std::vector<uint16_t> w;
    for (size_t k = 0; k + 1 < c.bytes.size(); k += 2) w.push_back(uint16_t(c.bytes[k] << 8 | c.bytes[k + 1]));
    inputs.push_back(w);
  }
  std::vector<uint16_t> wrapping;  // chains that go on across FFFF to 0000
  for (int i = 0; i < 300; ++i) wrapping.push_back(uint16_t(0xFFF0 + (rng() % 3 == 0 ? rng() % 40 : i)));
  inputs.push_back(wrapping);
  for (size_t n = 0; n < inputs.size(); ++n) {
    SCOPED_TRACE(n);
    const std::vector<uint16_t>& words = inputs[n];
    std::vector<uint16_t> distinct = words;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    uint16_t incrementing = 0, constant = 0;
    size_t longest = 0, most = 0;
    uint32_t all = 0;
    for (uint16_t v : distinct) {
      size_t chain = 0;
      uint16_t expected = v;
      for (uint16_t w : words)
        if (w == expected) ++chain, ++expected;
      if (chain > longest) longest = chain, incrementing = v;
      const size_t count = size_t(std::count(words.begin(), words.end(), v));
      if (count > most) most = count, constant = v;
    }
    for (uint16_t w : words) all |= w;
    uint32_t width = 0;
    for (uint32_t low = all & 0x7FF; low; low >>= 1) ++width;
    const Bytes s = EniCompress(words);
    EXPECT_EQ(Bytes(s.begin(), s.begin() + 6),
              (Bytes{uint8_t(width), uint8_t(all >> 11), uint8_t(incrementing >> 8), uint8_t(incrementing & 0xFF),
                     uint8_t(constant >> 8), uint8_t(constant & 0xFF)}));
  }
}

TEST(Enigma, HandMadeStreamsDecode) {
  struct Case {
    const char* name;
    Bytes stream;
    bool ok;
    Bytes output;
  };
  const std::vector<Case> cases = {
      // Width 16 overlaps the flag bits, which are ORed: flag mask 10 gives
      // bit 15 = 1, and the 16 low bits 0F00. A repeat of 1, then the end.
      {"width 16 ORed with the flags", {16, 0x10, 0, 0, 0, 0, 0x81, 0x0F, 0x00, 0xFE}, true, {0x8F, 0x00}},
      // Only mask bits 0 to 4 are read: E0 reads as no flags, so the repeat's
      // inline value has no bits at all. An incrementing copy of 2 from 1234,
      // a repeat of 2, the end.
      {"mask bits above 4 ignored", {0, 0xE0, 0x12, 0x34, 0, 0, 0x06, 0x0F, 0xF0}, true,
       {0x12, 0x34, 0x12, 0x35, 0, 0, 0, 0}},
      // A falling entry of 2 from the inline value 0 wraps to FFFF.
      {"falling wraps", {1, 0, 0, 0, 0, 0, 0b11000010, 0b11111110}, true, {0x00, 0x00, 0xFF, 0xFF}},
      // Header only: zero bits make one incrementing word before the refusal.
      {"header only", {0, 0, 0x12, 0x34, 0, 0}, false, {0x12, 0x34}},
      // A constant copy of 2, then an incrementing copy whose count runs out:
      // it is decoded with zero bits before the refusal.
      {"no end entry", {0, 0, 0, 0, 0x43, 0x21, 0x44}, false, {0x43, 0x21, 0x43, 0x21, 0x00, 0x00}},
      // A separate-values entry of 3 whose second value runs out: the first
      // two (the second with zero bits) are kept, the third never read.
      {"separate values cut short", {8, 0, 0, 0, 0, 0, 0b11100100, 0b00000110}, false, {0x00, 0x03, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[c.stream.size()]);
    std::copy(c.stream.begin(), c.stream.end(), exact.get());
    Bytes out = {9};
    EXPECT_EQ(EnigmaDecompress(exact.get(), c.stream.size(), out), c.ok);
    EXPECT_EQ(out, c.output);
  }
  // Too short for the header, or an inline width above 16: refused before
  // the output is touched.
  for (const Bytes& bad : {Bytes{}, Bytes{0, 0, 0, 0, 0}, Bytes{17, 0, 0, 0, 0, 0, 0xFE, 0}}) {
    Bytes out = {9};
    EXPECT_FALSE(EnigmaDecompress(bad.data(), bad.size(), out));
    EXPECT_EQ(out, Bytes{9});
  }
}

TEST(Enigma, CorpusRoundTrips) {
  for (const testing::CorpusInput& c : testing::CompressionCorpus()) {
    SCOPED_TRACE(c.name);
    const Bytes s = EnigmaCompress(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(s.size() % 2, 0u);
    Bytes out;
    ASSERT_TRUE(EnigmaDecompress(s.data(), s.size(), out));
    EXPECT_EQ(out, Bytes(c.bytes.begin(), c.bytes.begin() + ptrdiff_t(c.bytes.size() / 2 * 2)));
    // Cut anywhere before its end entry, the stream is refused. The end
    // entry's seven bits and the padding may share the last two bytes.
    for (size_t cut : {size_t(6), size_t(7), s.size() / 2 + 3, s.size() - 3}) {
      if (cut >= s.size() - 2 || cut < 6) continue;
      Bytes partOut;
      EXPECT_FALSE(EnigmaDecompress(s.data(), cut, partOut)) << "cut at " << cut;
    }
  }
}

TEST(Enigma, RandomBytesNeverReadOutside) {
  std::mt19937 rng(50);
  for (int round = 0; round < 3000; ++round) {
    const size_t size = 6 + rng() % 40;
    const std::unique_ptr<uint8_t[]> data(new uint8_t[size]);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t(rng());
    data[0] %= 18;
    Bytes out;
    const bool ok = EnigmaDecompress(data.get(), size, out);
    EXPECT_EQ(out.size() % 2, 0u);
    EXPECT_LE(out.size(), (size - 6) * 8 / 6 * 32 + 32);
    if (ok) {
      const Bytes again = EnigmaCompress(out.data(), out.size());
      Bytes back;
      ASSERT_TRUE(EnigmaDecompress(again.data(), again.size(), back));
      EXPECT_EQ(back, out);
    }
  }
}

}  // namespace
}  // namespace qrl::codec
