// The PowerPacker decruncher: streams worked out by hand, round trips through
// the tests' own cruncher, and damaged files that must be refused without
// reading or writing outside the buffers.
#include "retro/powerpacker.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "retro/tests/powerpacker_crunch.h"

namespace qrl {
namespace {

using testing::CrunchCounts;
using testing::CrunchForTest;
using testing::OffsetWidths;
using testing::PackedBits;
using testing::PackedFile;

constexpr char kPpDamaged[] = "the PowerPacked file is damaged (its packed data ran out or pointed outside it).";

std::vector<uint8_t> PpBytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Unpacks 11 22 11 22 11 22, worked out bit by bit. Read from the end of the
// stream (25, 11, 22, 18, 04), lowest bit first: 3 skipped bits (1 0 1); a
// literal run (0) of 1 + 01 = 2 bytes, 0x22 then 0x11, written at positions
// 5 and 4; a match of class 00 (length 2) with a 4-bit offset 0001, copying
// positions 5 and 4 to 3 and 2; no literals (1); the same match again to
// positions 1 and 0. The 5 high bits of the stream's first byte are unused.
const std::vector<uint8_t> kPpHandFile = {'P', 'P', '2', '0', 4, 5, 6, 7,     //
                                          0x04, 0x18, 0x22, 0x11, 0x25,       //
                                          0x00, 0x00, 0x06, 0x03};
const std::vector<uint8_t> kPpHandOutput = {0x11, 0x22, 0x11, 0x22, 0x11, 0x22};

// The same fields as kPpHandFile, as bits for PackedFile.
PackedBits PpHandBits() {
  PackedBits b;
  b.Put("0 01 00100010 00010001 00 0001 1 00 0001");
  return b;
}

TEST(PowerPacker, HandWorkedFileUnpacksByteForByte) {
  std::vector<uint8_t> out = {9, 9, 9, 9, 9, 9, 9, 9, 9};
  std::string error;
  ASSERT_TRUE(DecrunchPowerPacker(kPpHandFile, out, error)) << error;
  EXPECT_EQ(out, kPpHandOutput);
  // The tests' packer lays the same bits out as the hand did.
  EXPECT_EQ(PackedFile(PpHandBits(), {4, 5, 6, 7}, 6, 3), std::vector<uint8_t>(kPpHandFile.begin(), kPpHandFile.end()));
}

TEST(PowerPacker, StreamsSpelledInBits) {
  struct Case {
    const char* name;
    const char* bits;
    OffsetWidths widths;
    uint32_t size;
    uint8_t skip;
    std::string expect;
  };
  const std::vector<Case> cases = {
      // Literals e d c b a (count 1 + 3 + 1 = 5) at 12..8, then class 3 in
      // its 7-bit form: offset 4, length 5 + 3, overlapping what it writes.
      {"class 3, 7-bit offset", "0 11 01 01100101 01100100 01100011 01100010 01100001  11 0 0000100 011",
       {1, 1, 1, 12}, 13, 5, "cdeabcdeabcde"},
      // Literals z y at 13 and 12, then class 3 with a 9-bit offset 1 and
      // length 5 + 7 + 0.
      {"class 3, long offset, second length field", "0 01 01111010 01111001  11 1 000000001 111 000",
       {0, 0, 0, 9}, 14, 0, "yzyzyzyzyzyzyz"},
      // Offset 0 repeats the byte just written; class 1 is length 3, class 2
      // length 4, each with its own width (here 0 and 2 bits).
      {"offset 0, classes 1 and 2", "0 00 01000001  01   1 10 00", {3, 0, 2, 16}, 8, 0, "AAAAAAAA"},
      // Skipping more bits than a byte holds.
      {"long skip", "0 00 01011010", {1, 1, 1, 1}, 1, 21, "Z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackedBits b;
    b.Put(c.bits);
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(DecrunchPowerPacker(PackedFile(b, c.widths, c.size, c.skip), out, error)) << error;
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expect);
  }
}

TEST(PowerPacker, LeftoverBytesBeforeTheStreamAreIgnored) {
  std::vector<uint8_t> file = kPpHandFile;
  file.insert(file.begin() + 8, {0xDE, 0xAD, 0xBE, 0xEF});
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(DecrunchPowerPacker(file, out, error)) << error;
  EXPECT_EQ(out, kPpHandOutput);
}

std::vector<uint8_t> PpSample(const std::string& kind, size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> data;
  while (data.size() < size) {
    if (kind == "noise") {
      data.push_back(uint8_t(random()));
    } else if (kind == "zeros") {
      data.push_back(0);
    } else if (kind == "text") {
      static const char* const kWords[] = {"tile ", "map ", "block ", "level ", "copper ", "\n"};
      for (const char* w = kWords[random() % 6]; *w; ++w) data.push_back(uint8_t(*w));
    } else {  // runs and repeats of earlier stretches, near and far
      const uint32_t pick = random() % 4;
      if (pick == 0 || data.size() < 8) {
        data.insert(data.end(), 1 + random() % 40, uint8_t(random()));
      } else if (pick == 1) {
        for (int i = 0; i < 3; ++i) data.push_back(uint8_t(random()));
      } else {
        const size_t from = random() % data.size(), length = 2 + random() % 30;
        for (size_t i = 0; i < length; ++i) data.push_back(data[from + i]);
      }
    }
  }
  data.resize(size);
  return data;
}

TEST(PowerPacker, RoundTripsThroughTheTestCruncher) {
  struct Case {
    const char* kind;
    size_t size;
    OffsetWidths widths;
    uint8_t extraSkip;
  };
  const std::vector<Case> cases = {
      {"mixed", 1, {9, 10, 11, 12}, 0},      {"noise", 2, {9, 10, 11, 12}, 1},
      {"zeros", 3000, {9, 10, 11, 12}, 0},   {"text", 4000, {9, 10, 11, 12}, 0},
      {"mixed", 6000, {9, 10, 11, 12}, 2},   {"mixed", 6000, {9, 10, 12, 13}, 0},
      {"mixed", 3000, {0, 1, 2, 16}, 0},     {"mixed", 3000, {16, 16, 16, 16}, 0},
      {"text", 2000, {4, 4, 4, 4}, 31},      {"noise", 700, {9, 10, 11, 12}, 0},
  };
  CrunchCounts seen;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(::testing::Message() << c.kind << ", " << c.size << " bytes, case " << i);
    const std::vector<uint8_t> data = PpSample(c.kind, c.size, uint32_t(i + 1));
    CrunchCounts counts;
    const std::vector<uint8_t> file = CrunchForTest(data, c.widths, c.extraSkip, &counts);
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(DecrunchPowerPacker(file, out, error)) << error;
    EXPECT_EQ(out, data);
    seen.literalRuns += counts.literalRuns;
    seen.longLiteralRuns += counts.longLiteralRuns;
    for (int x = 0; x < 4; ++x) seen.matches[x] += counts.matches[x];
    seen.shortFormMatches += counts.shortFormMatches;
    seen.longFormMatches += counts.longFormMatches;
    seen.longLengthMatches += counts.longLengthMatches;
    seen.offsetZeroMatches += counts.offsetZeroMatches;
  }
  // Every way of writing a field came up somewhere in the table.
  EXPECT_GT(seen.literalRuns, 0);
  EXPECT_GT(seen.longLiteralRuns, 0);
  for (int x = 0; x < 4; ++x) EXPECT_GT(seen.matches[x], 0) << "class " << x;
  EXPECT_GT(seen.shortFormMatches, 0);
  EXPECT_GT(seen.longFormMatches, 0);
  EXPECT_GT(seen.longLengthMatches, 0);
  EXPECT_GT(seen.offsetZeroMatches, 0);
}

TEST(PowerPacker, TheLargestSizeUnpacks) {
  const std::vector<uint8_t> data(0xFFFFFF, 0x5A);
  const std::vector<uint8_t> file = CrunchForTest(data, {9, 10, 11, 12}, 0, nullptr, 1);
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(DecrunchPowerPacker(file, out, error)) << error;
  EXPECT_TRUE(out == data);
}

TEST(PowerPacker, TheDensestStreamUnpacks) {
  // One literal, then a class-3 match with a 0-bit offset whose length grows
  // by 7 for every 3 bits: the most bytes a stream's bits can give, which the
  // early size check must let through.
  PackedBits b;
  b.Put("0 00 01000001  11 1");
  const uint32_t steps = 5000;
  for (uint32_t i = 0; i < steps; ++i) b.Put("111");
  b.Put("000");
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(DecrunchPowerPacker(PackedFile(b, {9, 10, 11, 0}, 1 + 5 + 7 * steps, 0), out, error)) << error;
  EXPECT_EQ(out, std::vector<uint8_t>(1 + 5 + 7 * steps, 'A'));
}

TEST(PowerPacker, RefusesWhatItCannotUnpack) {
  const std::string notPacked = "it isn't PowerPacked.";
  const std::string encrypted = "it's PowerPacked with a password (encrypted), which can't be read.";
  const std::string tooShort = "the PowerPacked file is too short.";
  const std::string badSize = "the PowerPacked file says it unpacks to a size it can't be.";
  const std::string badWidths = "the PowerPacked file is damaged (its offset sizes).";

  const auto withSize = [](std::vector<uint8_t> file, uint32_t size) {
    file[file.size() - 4] = uint8_t(size >> 16);
    file[file.size() - 3] = uint8_t(size >> 8);
    file[file.size() - 2] = uint8_t(size);
    return file;
  };
  const auto fromBits = [](const char* bits, uint32_t size) {
    PackedBits b;
    b.Put(bits);
    return PackedFile(b, {4, 4, 4, 4}, size, 0);
  };
  // The hand-worked fields (32 bits) after 9 skipped bits need 41 bits;
  // given all but the last, the 40 fill exactly 5 bytes and run out one bit
  // early.
  PackedBits oneBitShort = PpHandBits();
  oneBitShort.bits.pop_back();
  std::vector<uint8_t> widthOf17 = kPpHandFile;
  widthOf17[6] = 17;  // class 2, which the stream never uses

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, notPacked},
      {"three bytes of the signature", PpBytes("PP2"), notPacked},
      {"another signature", PpBytes("XP20............"), notPacked},
      {"another version", PpBytes("PP21............"), notPacked},
      {"lower case", PpBytes("Pp20............"), notPacked},
      {"encrypted, signature alone", PpBytes("PX20"), encrypted},
      {"encrypted, whole file", withSize(PpBytes("PX20" + std::string(20, '\x04')), 6), encrypted},
      {"15 bytes", {'P', 'P', '2', '0', 4, 4, 4, 4, 1, 2, 3, 4, 0, 0, 1}, tooShort},
      {"16 bytes of size 0", {'P', 'P', '2', '0', 4, 4, 4, 4, 1, 2, 3, 4, 0, 0, 0, 0}, badSize},
      {"a width of 17 the stream never uses", widthOf17, badWidths},
      {"one bit early", PackedFile(oneBitShort, {4, 5, 6, 7}, 6, 9), kPpDamaged},
      {"a larger size than the stream holds", withSize(kPpHandFile, 7), kPpDamaged},
      {"the largest size from a few bits", withSize(kPpHandFile, 0xFFFFFF), kPpDamaged},
      {"more skipped bits than the stream", [] {
         std::vector<uint8_t> f = kPpHandFile;
         f.back() = 255;
         return f;
       }(),
       kPpDamaged},
      // One literal at position 2, then a match of offset 1 whose source
      // (2 + 1) is the unpacked size.
      {"a match reading past the end", fromBits("0 00 01000001 00 0001", 3), kPpDamaged},
      {"a literal run past the start", fromBits("0 01 01000001 01000010", 1), kPpDamaged},
      {"a match past the start", fromBits("0 00 01000001 01 0000", 3), kPpDamaged},
      {"a class-3 match past the start", fromBits("0 00 01000001 11 0 0000000 000", 4), kPpDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(DecrunchPowerPacker(c.file, out, error));
    EXPECT_EQ(error, c.reason);
    EXPECT_TRUE(out.empty());
  }
}

TEST(PowerPacker, AMatchMayReadUpToTheLastByte) {
  // As "a match reading past the end" but with offset 0: the source is the
  // last byte, which the match repeats.
  PackedBits b;
  b.Put("0 00 01000001 00 0000");
  std::vector<uint8_t> out;
  std::string error;
  ASSERT_TRUE(DecrunchPowerPacker(PackedFile(b, {4, 4, 4, 4}, 3, 0), out, error)) << error;
  EXPECT_EQ(std::string(out.begin(), out.end()), "AAA");
}

TEST(PowerPacker, CutAndChangedStreamsFailCleanlyOrKeepTheirSize) {
  // A crunched file whose stream loses its last-read bytes, one more each
  // time, and one whose widths or stream bytes are changed one at a time: each
  // is refused with a reason and no output, or unpacks to the size it
  // declares. The sanitizer builds check that nothing outside the buffers is
  // touched.
  const std::vector<uint8_t> data = PpSample("mixed", 400, 77);
  const std::vector<uint8_t> file = CrunchForTest(data, {9, 10, 11, 12});
  const auto check = [&](const std::vector<uint8_t>& damaged, const std::string& what) {
    std::vector<uint8_t> out = {7};
    std::string error;
    if (DecrunchPowerPacker(damaged, out, error)) {
      EXPECT_EQ(out.size(), data.size()) << what;
    } else {
      EXPECT_TRUE(error == kPpDamaged || error == "the PowerPacked file is damaged (its offset sizes).")
          << what << ": " << error;
      EXPECT_TRUE(out.empty()) << what;
    }
  };
  const size_t streamEnd = file.size() - 4;
  for (size_t cut = 1; 8 + cut <= streamEnd; ++cut) {
    std::vector<uint8_t> shorter = file;
    shorter.erase(shorter.begin() + 8, shorter.begin() + 8 + ptrdiff_t(cut));
    if (shorter.size() < 16) break;
    check(shorter, "cut " + std::to_string(cut));
    if (cut == 1) {
      std::vector<uint8_t> out;
      std::string error;
      EXPECT_FALSE(DecrunchPowerPacker(shorter, out, error)) << "the whole stream is needed";
    }
  }
  for (size_t at = 4; at < streamEnd; ++at)
    for (const uint8_t flip : {0x01, 0x80, 0xFF}) {
      std::vector<uint8_t> changed = file;
      changed[at] ^= flip;
      check(changed, "byte " + std::to_string(at) + " ^ " + std::to_string(flip));
    }
}

}  // namespace
}  // namespace qrl
