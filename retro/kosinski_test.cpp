// Kosinski: streams worked out by hand, the match finder against a plain
// search of every distance, round trips of level-shaped inputs, the moduled
// form, and damaged streams that must be refused without reading outside them.
#include "retro/kosinski.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "retro/tests/compression_corpus.h"

namespace qrl::codec {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes KosCompress(const Bytes& in) {
  Bytes out;
  KosinskiCompress(in.data(), in.size(), out);
  return out;
}

// Bytes in which no two-byte pair occurs twice, nor any pair of `avoid`: no
// match can be found in them.
Bytes KosNoRepeatedPairs(size_t size, const Bytes& avoid, uint32_t seed) {
  std::set<uint32_t> seen;
  for (size_t i = 0; i + 1 < avoid.size(); ++i) seen.insert(uint32_t(avoid[i]) << 8 | avoid[i + 1]);
  std::mt19937 rng(seed);
  Bytes out = {uint8_t(rng())};
  while (out.size() < size) {
    uint8_t next = uint8_t(rng());
    while (seen.count(uint32_t(out.back()) << 8 | next)) ++next;
    seen.insert(uint32_t(out.back()) << 8 | next);
    out.push_back(next);
  }
  return out;
}

TEST(Kosinski, WorkedStreams) {
  struct Case {
    const char* name;
    Bytes input;
    Bytes stream;
  };
  Bytes sixteen, fourteen;
  for (uint8_t i = 0; i < 16; ++i) sixteen.push_back(i);
  for (uint8_t i = 0; i < 14; ++i) fourteen.push_back(i);
  // The 16th literal's bit fills the first descriptor: the next one comes
  // before that literal's byte.
  Bytes sixteenStream = {0xFF, 0xFF};
  for (uint8_t i = 0; i < 15; ++i) sixteenStream.push_back(i);
  sixteenStream.insert(sixteenStream.end(), {0x02, 0x00, 0x0F, 0x00, 0xF0, 0x00});
  // The end marker's 1 is the 16th bit: an unused descriptor of 0 follows.
  Bytes fourteenStream = {0xFF, 0xBF};
  for (uint8_t i = 0; i < 14; ++i) fourteenStream.push_back(i);
  fourteenStream.insert(fourteenStream.end(), {0x00, 0x00, 0x00, 0xF0, 0x00});
  const std::vector<Case> cases = {
      {"empty", {}, {0x02, 0x00, 0x00, 0xF0, 0x00}},
      {"one byte", {0x41}, {0x05, 0x00, 0x41, 0x00, 0xF0, 0x00}},
      // Two literals and two inline copies of 5 at distance 2 (24 bits)
      // rather than one full copy of 10 (26 bits).
      {"41 42 six times", {0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42},
       {0x33, 0x0B, 0x41, 0x42, 0xFE, 0xFE, 0x00, 0xF0, 0x00}},
      {"sixteen literals", sixteen, sixteenStream},
      {"fourteen literals", fourteen, fourteenStream},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(KosCompress(c.input), c.stream);
    Bytes out = {9, 9, 9};
    size_t used = 0;
    ASSERT_TRUE(KosinskiDecompress(c.stream.data(), c.stream.size(), out, &used));
    EXPECT_EQ(out, c.input);
    EXPECT_EQ(used, c.stream.size());
  }
}

// The two full-copy layouts, from inputs whose only match is the copy: all
// literals, then the copy, then the end marker.
TEST(Kosinski, FullCopiesAreWrittenInTheirTwoLayouts) {
  struct Case {
    const char* name;
    size_t length;
    size_t distance;
    Bytes tail;  // the copy's bytes, any descriptor, then the end marker
  };
  const std::vector<Case> cases = {
      // 8192 literals and the copy's 0 1 fit the 513th descriptor.
      {"10 bytes from 8192 back", 10, 8192, {0x00, 0x00, 0x09, 0x00, 0xF0, 0x00}},
      // 300 literals, the copy's 0 1 and the end's 0 1 fill 19 descriptors
      // exactly, so an unused one stands before the end bytes.
      {"4 bytes from 300 back", 4, 300, {0xD4, 0xF2, 0x00, 0x00, 0x00, 0xF0, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes head = KosNoRepeatedPairs(c.length, {}, 1);
    Bytes in = head;
    const Bytes filler = KosNoRepeatedPairs(c.distance - c.length, head, 2);
    in.insert(in.end(), filler.begin(), filler.end());
    in.insert(in.end(), head.begin(), head.end());
    const Bytes stream = KosCompress(in);
    ASSERT_GE(stream.size(), c.tail.size());
    EXPECT_EQ(Bytes(stream.end() - ptrdiff_t(c.tail.size()), stream.end()), c.tail);
    Bytes out;
    ASSERT_TRUE(KosinskiDecompress(stream.data(), stream.size(), out));
    EXPECT_EQ(out, in);
  }
}

TEST(Kosinski, HandMadeStreamsDecode) {
  struct Case {
    const char* name;
    Bytes stream;
    bool ok;
    Bytes output;
    size_t used;  // SIZE_MAX: not stored
  };
  constexpr size_t kNotStored = SIZE_MAX;
  const std::vector<Case> cases = {
      // Literal A; a full copy with c = 1 does nothing; literal B; the end.
      {"a no-op copy", {0x2D, 0x00, 0x41, 0x00, 0x00, 0x01, 0x42, 0x00, 0xF0, 0x00}, true, {0x41, 0x42}, 10},
      // Literal A, then an inline copy of 3 from 1 back (overlapping), then the
      // end, with two bytes after the stream that are not its own.
      {"an overlapping copy, then bytes of another stream",
       {0x51, 0x00, 0x41, 0xFF, 0x00, 0xF0, 0x00, 0x77, 0x77}, true, {0x41, 0x41, 0x41, 0x41}, 7},
      // A full copy of 3 from 8192 - 0x1FFE = 2 back, after two literals.
      {"a short full copy", {0x2B, 0x00, 0x41, 0x42, 0xFE, 0xF9, 0x00, 0xF0, 0x00}, true,
       {0x41, 0x42, 0x41, 0x42, 0x41}, 9},
      {"no input", {}, false, {}, 0},
      {"one byte", {0x01}, false, {}, 1},
      // A literal whose byte lies past the end appends a 0 and fails.
      {"a literal past the end", {0x01, 0x00}, false, {0x00}, 2},
      {"no end marker", {0xFF, 0xFF, 0x41, 0x42}, false, {0x41, 0x42, 0x00}, 4},
      {"an end marker cut short", {0x05, 0x00, 0x41, 0x00, 0xF0}, false, {0x41}, 5},
      {"a copy's bytes cut short", {0x02, 0x00, 0x00}, false, {}, 3},
      // Distance 2 right after one literal reaches before the output.
      {"a copy before the first byte", {0x01, 0x00, 0x41, 0xFE, 0x00, 0xF0, 0x00}, false, {0x41}, kNotStored},
      {"a full copy before the first byte", {0x02, 0x00, 0xFF, 0xF9}, false, {}, kNotStored},
      // The descriptor after the 16th bit is missing.
      {"a descriptor past the end", {0xFF, 0xFF, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, false,
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0}, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out = {9};
    size_t used = kNotStored;
    // A copy on the heap of exactly the stream's size, so a read past it is
    // caught by the address sanitizer.
    const std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(c.stream.size(), 1)]);
    std::copy(c.stream.begin(), c.stream.end(), exact.get());
    EXPECT_EQ(KosinskiDecompress(exact.get(), c.stream.size(), out, &used), c.ok);
    EXPECT_EQ(out, c.output);
    EXPECT_EQ(used, c.used);
  }
}

// Every record against a plain search of every distance. The inputs stay
// under 4,096 candidates a pair, where the chains find every match.
TEST(Kosinski, MatchRecordsAgreeWithASearchOfEveryDistance) {
  const std::vector<std::pair<const char*, Bytes>> inputs = {
      {"level map", testing::CorpusLevelMap(40, 24, 11)},
      {"tile art", testing::CorpusTileArt(40, 12)},
      {"runs", testing::CorpusRuns(1500, 300, 13)},
      {"four letters over the window", [] {
         std::mt19937 rng(14);
         Bytes b(10000);
         for (uint8_t& x : b) x = uint8_t('a' + rng() % 16);
         return b;
       }()},
  };
  for (const auto& [name, in] : inputs) {
    SCOPED_TRACE(name);
    const std::vector<KosinskiMatch> records = KosinskiFindMatches(in.data(), in.size());
    ASSERT_EQ(records.size(), in.size());
    int mismatches = 0;
    for (size_t j = 0; j < in.size(); ++j) {
      KosinskiMatch want;
      const size_t limit = std::min<size_t>(in.size() - j, 256);
      for (size_t d = 1; j + 1 < in.size() && d <= std::min<size_t>(j, 8192); ++d) {
        size_t n = 0;
        while (n < limit && in[j - d + n] == in[j + n]) ++n;
        if (n < 2) continue;
        if (int32_t(n) > want.length) want = {int32_t(n), int32_t(d), want.nearLength, want.nearDistance};
        if (d <= 256 && int32_t(n) > want.nearLength) {
          want.nearLength = int32_t(n);
          want.nearDistance = int32_t(d);
        }
      }
      const KosinskiMatch& got = records[j];
      if (got.length != want.length || got.distance != want.distance || got.nearLength != want.nearLength ||
          got.nearDistance != want.nearDistance) {
        if (++mismatches <= 5)
          ADD_FAILURE() << "at " << j << ": " << got.length << "@" << got.distance << " near " << got.nearLength << "@"
                        << got.nearDistance << ", want " << want.length << "@" << want.distance << " near "
                        << want.nearLength << "@" << want.nearDistance;
      }
    }
  }
}

// The records against the chain walk done plainly, every candidate measured
// in full, up to 4,096 a place: inputs whose long runs of one byte make the
// chains far longer than that, where the finder passes over whole stretches
// of a run at once.
TEST(Kosinski, MatchRecordsAgreeWithAPlainChainWalk) {
  std::vector<std::pair<std::string, Bytes>> inputs = {
      {"level map 96 x 24", testing::CorpusLevelMap(96, 24, 15)},
      {"runs up to 20", testing::CorpusRuns(6000, 20, 17)},
      {"zeros with marks", Bytes(5000, 0)},
  };
  std::mt19937 rng(18);
  for (int k = 0; k < 100; ++k) inputs.back().second[rng() % 5000] = uint8_t(1 + rng() % 2);
  for (const auto& [name, in] : inputs) {
    SCOPED_TRACE(name);
    const std::vector<KosinskiMatch> records = KosinskiFindMatches(in.data(), in.size());
    std::vector<int32_t> head(65536, -1), link(in.size(), -1);
    int mismatches = 0;
    bool capped = false;  // some place had more candidates than are visited
    for (size_t j = 0; j + 1 < in.size(); ++j) {
      const uint32_t key = uint32_t(in[j]) << 8 | in[j + 1];
      const int32_t limit = int32_t(std::min<size_t>(in.size() - j, 256));
      KosinskiMatch want;
      int32_t visited = 0;
      for (int32_t i = head[key]; i >= 0 && visited < 4096; i = link[size_t(i)], ++visited) {
        const int32_t d = int32_t(j) - i;
        if (d > 8192) break;
        int32_t n = 2;
        while (n < limit && in[size_t(i + n)] == in[j + size_t(n)]) ++n;
        if (n > want.length) want.length = n, want.distance = d;
        if (d <= 256 && n > want.nearLength) want.nearLength = n, want.nearDistance = d;
        if (want.length == limit && (want.nearLength >= 5 || d > 256)) break;
      }
      capped = capped || visited == 4096;
      link[j] = head[key];
      head[key] = int32_t(j);
      const KosinskiMatch& got = records[j];
      if (got.length != want.length || got.distance != want.distance || got.nearLength != want.nearLength ||
          got.nearDistance != want.nearDistance) {
        if (++mismatches <= 5)
          ADD_FAILURE() << "at " << j << ": " << got.length << "@" << got.distance << " near " << got.nearLength << "@"
                        << got.nearDistance << ", want " << want.length << "@" << want.distance << " near "
                        << want.nearLength << "@" << want.nearDistance;
      }
    }
    if (name == "zeros with marks") {
      EXPECT_TRUE(capped);
    }
  }
}

// A pair repeated more than 4,096 times: the chain stops after 4,096
// candidates, so a match 5,000 pairs back is not found.
TEST(Kosinski, MatchSearchStopsAfter4096Candidates) {
  Bytes in;
  in.insert(in.end(), {0x11, 0x22, 0x33, 0x44});  // found only 4,099 candidates back
  for (int i = 0; i < 4098; ++i) in.insert(in.end(), {0x11, 0x22});
  in.insert(in.end(), {0x11, 0x22, 0x33, 0x44});
  const size_t last = in.size() - 4;
  const std::vector<KosinskiMatch> records = KosinskiFindMatches(in.data(), in.size());
  EXPECT_EQ(records[last].length, 2);  // the nearest pair, 2 back
  EXPECT_EQ(records[last].distance, 2);
  EXPECT_EQ(records.back().length, 0);
}

TEST(Kosinski, CorpusRoundTrips) {
  for (const testing::CorpusInput& c : testing::CompressionCorpus()) {
    SCOPED_TRACE(c.name);
    // The stream is appended after what the vector holds.
    Bytes stream = {0xAA, 0xBB, 0xCC};
    KosinskiCompress(c.bytes.data(), c.bytes.size(), stream);
    ASSERT_EQ(Bytes(stream.begin(), stream.begin() + 3), (Bytes{0xAA, 0xBB, 0xCC}));
    stream.erase(stream.begin(), stream.begin() + 3);
    if (c.bytes.size() < 3000) {
      EXPECT_EQ(stream, KosCompress(c.bytes));
    }
    Bytes out;
    size_t used = 0;
    ASSERT_TRUE(KosinskiDecompress(stream.data(), stream.size(), out, &used));
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(used, stream.size());
    // Every cut of the stream short of its end is refused (a few per input).
    for (size_t cut : {size_t(0), size_t(1), stream.size() / 2, stream.size() - 2, stream.size() - 1}) {
      const Bytes part(stream.begin(), stream.begin() + ptrdiff_t(std::min(cut, stream.size() - 1)));
      Bytes partOut;
      EXPECT_FALSE(KosinskiDecompress(part.data(), part.size(), partOut)) << "cut at " << part.size();
    }
  }
}

TEST(Kosinski, ModuledRoundTripsAndModuleOffsets) {
  const Bytes in = testing::CorpusCut(10000, 30);
  const Bytes file = KosinskiModuledCompress(in.data(), in.size());
  EXPECT_EQ(file.size() % 2, 0u);
  EXPECT_EQ(file[0], 10000 >> 8);
  EXPECT_EQ(file[1], 10000 & 0xFF);
  // Three modules, 4096, 4096 and 1808 bytes, the later ones 2 past a
  // multiple of 16.
  size_t p = 2;
  for (size_t want : {size_t(4096), size_t(4096), size_t(1808)}) {
    Bytes module;
    size_t used = 0;
    ASSERT_TRUE(KosinskiDecompress(file.data() + p, file.size() - p, module, &used));
    EXPECT_EQ(module.size(), want);
    p += used;
    if (want == 4096) {
      while ((p - 2) % 16) {
        EXPECT_EQ(file[p], 0);
        ++p;
      }
    }
  }
  EXPECT_GE(p + 1, file.size());
  Bytes out;
  ASSERT_TRUE(KosinskiModuledDecompress(file.data(), file.size(), out));
  EXPECT_EQ(out, in);

  // The sizes around a module, and the small inputs.
  for (const testing::CorpusInput& c : testing::CompressionCorpus()) {
    if (c.bytes.size() > 3000 && c.name.rfind("level bytes", 0) != 0) continue;
    SCOPED_TRACE(c.name);
    const Bytes f = KosinskiModuledCompress(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(f.size() % 2, 0u);
    Bytes o;
    ASSERT_TRUE(KosinskiModuledDecompress(f.data(), f.size(), o));
    EXPECT_EQ(o, c.bytes);
  }
}

TEST(Kosinski, ModuledRefusals) {
  const Bytes in = testing::CorpusCut(5000, 31);
  const Bytes file = KosinskiModuledCompress(in.data(), in.size());
  // The empty input: the header and one stream of nothing, made even.
  EXPECT_EQ(KosinskiModuledCompress(nullptr, 0), (Bytes{0, 0, 0x02, 0x00, 0x00, 0xF0, 0x00, 0x00}));
  struct Case {
    const char* name;
    Bytes file;
    bool ok;
  };
  Bytes more = file;
  more[0] = uint8_t(6000 >> 8), more[1] = uint8_t(6000 & 0xFF);  // says more than the modules give
  Bytes exact = file;
  exact[0] = 4096 >> 8, exact[1] = 0;  // says exactly the first module
  Bytes fewer = file;
  fewer[0] = 4000 >> 8, fewer[1] = 4000 & 0xFF;  // stops inside the first module
  const std::vector<Case> cases = {
      {"whole", file, true},
      {"a header only", {0x13, 0x88}, false},
      {"one byte", {0x13}, false},
      {"says more", more, false},
      {"says the first module's length", exact, true},
      {"says fewer", fewer, false},
      {"cut in the second module", Bytes(file.begin(), file.end() - 20), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes out;
    EXPECT_EQ(KosinskiModuledDecompress(c.file.data(), c.file.size(), out), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, Bytes(in.begin(), in.begin() + ptrdiff_t(out.size())));
    }
  }
}

// Any bytes at all: the decoder stops inside them, and its output never
// holds more than a full copy of 256 bytes for each two input bits.
TEST(Kosinski, RandomBytesNeverReadOutside) {
  std::mt19937 rng(40);
  for (int round = 0; round < 2000; ++round) {
    const size_t size = rng() % 64;
    const std::unique_ptr<uint8_t[]> data(new uint8_t[std::max<size_t>(size, 1)]);
    for (size_t i = 0; i < size; ++i) data[i] = uint8_t(rng() % 3 == 0 ? 0 : rng());
    Bytes out;
    size_t used = 0;
    const bool ok = KosinskiDecompress(data.get(), size, out, &used);
    EXPECT_LE(used, size);
    EXPECT_LE(out.size(), size * 4 * 256 + 1);
    if (ok) {
      // What decoded re-encodes and decodes to the same bytes.
      Bytes again;
      const Bytes stream = KosCompress(out);
      ASSERT_TRUE(KosinskiDecompress(stream.data(), stream.size(), again));
      EXPECT_EQ(again, out);
    }
  }
}

}  // namespace
}  // namespace qrl::codec
