// Project files on disk: the bytes a save writes, checked against the bytes
// the earlier whole-file writer made for the same documents.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/project_file.h"
#include "document/tests/project_samples.h"
#include "document/tests/tilemap_samples.h"

namespace qrl {
namespace {

using testing::MakeSampleDocument;
using testing::SampleOptions;

// FNV-1a, 64 bits: enough to tell two files apart in a fixture table.
uint64_t Fnv64(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

struct Saved {
  std::unique_ptr<Document> doc;
  std::unique_ptr<SavedSessionState> state;  // null: saved without one
};

Saved Sample(int32_t w, int32_t h, bool trueColour, int32_t layers, int32_t frames, uint32_t seed,
             bool withState) {
  SampleOptions o;
  o.width = w;
  o.height = h;
  o.trueColour = trueColour;
  o.layers = layers;
  o.frames = frames;
  o.seed = seed;
  Saved s;
  s.doc = MakeSampleDocument(o);
  if (withState) s.state = std::make_unique<SavedSessionState>(testing::MakeSampleState(*s.doc, seed));
  return s;
}

// Every block of the file: later tables, a tile map with its layers and an
// embedded project.
Saved Everything(bool trueColour) {
  SampleOptions o;
  o.trueColour = trueColour;
  o.seed = trueColour ? 21 : 22;
  Saved s;
  s.doc = MakeSampleDocument(o);
  testing::AddLaterTables(*s.doc, o.seed);
  s.state = std::make_unique<SavedSessionState>(testing::MakeSampleState(*s.doc, 3));
  const SavedSessionState map = testing::MakeSampleMapState(testing::MapSampleOptions{});
  s.state->tileMap = map.tileMap;
  s.state->tileSetName = map.tileSetName;
  s.state->mapLayers = map.mapLayers;
  s.state->activeMapLayer = map.activeMapLayer;
  s.state->mapWidth = map.mapWidth;
  s.state->mapHeight = map.mapHeight;
  SampleOptions small;
  small.seed = 5;
  s.state->embeddedProjects = {{"12tiles", testing::Write(*MakeSampleDocument(small))}};
  return s;
}

struct FixtureCase {
  const char* name;
  std::function<Saved()> make;
  size_t size;    // of the file the earlier writer made
  uint64_t hash;  // Fnv64 of that file
};

const std::vector<FixtureCase>& Fixtures() {
  static const std::vector<FixtureCase> cases = {
      {"palette", [] { return Sample(24, 17, false, 5, 3, 1, true); }, 8418, 0xf75c64e578abe326ull},
      {"true colour", [] { return Sample(19, 23, true, 5, 3, 2, true); }, 33309, 0x6b70e497615f58d5ull},
      {"many layers, no state", [] { return Sample(8, 8, false, 32, 2, 3, false); }, 7345, 0xf3e329d17ca5cbb4ull},
      {"everything, palette", [] { return Everything(false); }, 26203, 0x71f615ee158cc657ull},
      {"everything, true colour", [] { return Everything(true); }, 49068, 0x6cbe6aed32595a2eull},
      {"large true colour", [] { return Sample(700, 500, true, 4, 3, 9, true); }, 19296096, 0x644ebe221b993993ull},
  };
  return cases;
}

TEST(ProjectSave, TheWriterMakesTheSameBytesAsBefore) {
  for (const FixtureCase& c : Fixtures()) {
    SCOPED_TRACE(c.name);
    const Saved s = c.make();
    const auto bytes = testing::Write(*s.doc, s.state.get());
    EXPECT_EQ(bytes.size(), c.size);
    EXPECT_EQ(Fnv64(bytes), c.hash) << std::hex << Fnv64(bytes);
  }
}

}  // namespace
}  // namespace qrl
