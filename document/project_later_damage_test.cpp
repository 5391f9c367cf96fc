// Damaged project files with a rich tile map and every later block: cut
// short anywhere, bytes changed at random, and every count made as large as
// its field allows. Each read ends in a message or in a document and state
// that keep their invariants; none crashes or allocates beyond the file
// (the sanitizer build runs these too).
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "document/project_file.h"
#include "document/tests/damage_harness.h"
#include "document/tests/project_samples.h"
#include "document/tests/tilemap_samples.h"

namespace qrl {
namespace {

using testing::Dice;

using testing::Messages;

struct LaterSample {
  std::vector<uint8_t> bytes;
  size_t sessionStart = 0;  // where the session-state flags byte lies
};

const LaterSample& RichFile() {
  static const LaterSample sample = [] {
    testing::SampleOptions o;
    o.width = 7;
    o.height = 5;
    o.layers = 3;
    o.frames = 2;
    o.sprites = false;  // their sub-block has tests of its own
    auto doc = testing::MakeSampleDocument(o);
    testing::AddLaterTables(*doc, 31);
    testing::MapSampleOptions m;
    m.width = 5;
    m.height = 4;
    m.objects = 5;
    SavedSessionState state = testing::MakeSampleMapState(m);
    state.stencilOn = true;
    state.embeddedProjects = {{"3tiles", {'Q', 'O', 'R', 'L', 63, 0, 0, 0}}};
    LaterSample s;
    s.bytes = testing::Write(*doc, &state);
    // The layers end where a file written without any session state and
    // later blocks would differ.
    s.sessionStart = testing::SessionStateStart(*doc, s.bytes);
    return s;
  }();
  return sample;
}

void ExpectSoundState(const SavedSessionState& s) {
  const TileMap& live = s.map.liveMap;
  EXPECT_EQ(live.cells.size(), size_t(live.width) * size_t(live.height));
  EXPECT_LE(s.map.layers.size(), size_t(MapLayerInfo::kMaxLayers));
  if (!s.map.layers.empty()) {
    EXPECT_GE(s.map.activeLayer, 0);
    EXPECT_LT(s.map.activeLayer, int32_t(s.map.layers.size()));
  }
  const int32_t n = int32_t(s.map.layers.size());
  for (int32_t i = 0; i < n; ++i) {
    const MapLayerInfo& l = s.map.layers[size_t(i)];
    EXPECT_EQ(l.map.cells.size(), size_t(l.map.width) * size_t(l.map.height));
    EXPECT_GE(l.linkedLayer, -1);
    EXPECT_LT(l.linkedLayer, n);
    // No loops of links.
    int32_t at = l.linkedLayer;
    for (int32_t steps = 0; at >= 0; ++steps) {
      ASSERT_LE(steps, n) << "links of layer " << i << " loop";
      at = s.map.layers[size_t(at)].linkedLayer;
    }
    EXPECT_GE(l.columnWidth, 1);
    EXPECT_LE(l.columnsFollow, 2);
    EXPECT_GE(l.opacity, 0);
    EXPECT_LE(l.opacity, 100);
    EXPECT_GE(l.wrapAxes, 1);
    EXPECT_LE(l.wrapAxes, 3);
    EXPECT_LE(l.blocks.width, 256);
    EXPECT_LE(l.blocks.height, 256);
    for (const Block& b : l.blocks.blocks)
      EXPECT_EQ(b.cells.size(), size_t(l.blocks.width) * size_t(l.blocks.height));
    for (const Block& c : l.chunks.blocks)
      EXPECT_EQ(c.cells.size(), size_t(l.chunks.width) * size_t(l.chunks.height));
    EXPECT_LE(l.blockFormat.blocksPack, 4);
    EXPECT_LE(l.blockFormat.artKind, 3);
    EXPECT_LE(l.blockFormat.paletteKind, 2);
  }
}

void ExpectSoundDocument(const Document& d) {
  ASSERT_GE(d.width, 1);
  ASSERT_GE(d.height, 1);
  ASSERT_LE(d.width, 8192);
  ASSERT_LE(d.height, 8192);
  ASSERT_FALSE(d.layers.empty());
  EXPECT_LE(d.layers.size(), 32u);
  for (const Layer& l : d.layers) {
    EXPECT_EQ(l.pixels.size(), d.PixelCount());
    if (d.IsTrueColour()) {
      EXPECT_EQ(l.rgba.size(), d.PixelCount());
    }
  }
  EXPECT_GE(d.currentLayer, 0);
  EXPECT_LT(d.currentLayer, int32_t(d.layers.size()));
  ASSERT_FALSE(d.frames.empty());
  EXPECT_LT(d.currentFrame, int32_t(d.frames.size()));
  EXPECT_TRUE(d.hamDepth == 0 || d.hamDepth == 6 || d.hamDepth == 8);
  for (const CopperChange& c : d.copper.changes) EXPECT_LE(uint8_t(c.kind), 3);
  for (const ModelAsset& a : d.modelAssets)
    for (const ModelTexture& t : a.textures) {
      EXPECT_LE(t.width, 4096);
      EXPECT_LE(t.height, 4096);
      EXPECT_EQ(t.rgba.size(), size_t(t.width) * size_t(t.height));
      EXPECT_TRUE(t.colourNumbers.empty() || t.colourNumbers.size() == t.rgba.size());
    }
  for (const ReferenceImage& r : d.references)
    EXPECT_EQ(r.pixels.size(), size_t(r.width) * size_t(r.height) * 4);
  EXPECT_LE(d.openedPalette.size(), 256u);
  EXPECT_GE(d.lockedColours, 0);
  EXPECT_LE(d.lockedColours, 256);
  for (const auto& [tile, animation] : d.tileAnimations)
    for (const auto& f : animation.frames) {
      EXPECT_GE(f.duration, 1);
      EXPECT_LE(f.duration, 600000);
    }
}

// Reads a damaged file: a message the reader knows, or a sound document.
// With `again`, a sound result is written and must read back: the writer
// never writes what the reader would refuse, whatever the values.
void ReadLaterDamaged(const std::vector<uint8_t>& bytes, const std::string& what, bool again = false) {
  SCOPED_TRACE(what);
  const testing::DamagedRead read = testing::ReadDamagedBytes(bytes);
  if (!read.doc) return;
  ExpectSoundDocument(*read.doc);
  ExpectSoundState(read.state);
  if (!again) return;
  SavedSessionState state2;
  std::string error;
  const auto back = ReadProject(testing::Write(*read.doc, &read.state), error, &state2);
  ASSERT_TRUE(back) << "a sound result written again does not read: " << error;
  EXPECT_EQ(state2.map.layers.size(), read.state.map.layers.size());
  EXPECT_EQ(state2.map.liveMap, read.state.map.liveMap);
}

TEST(ProjectDamageMap, TheSampleReadsWholeFirst) {
  const LaterSample& s = RichFile();
  ASSERT_GT(s.sessionStart, 8u);
  ASSERT_LT(s.sessionStart, s.bytes.size());
  std::string error;
  SavedSessionState state;
  const auto doc = ReadProject(s.bytes, error, &state);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(state.map.layers.size(), 5u);
  EXPECT_FALSE(doc->references.empty());
  EXPECT_FALSE(doc->tileCollisions.empty());
}

TEST(ProjectDamageMap, CutShortAnywhereEndsInAMessage) {
  const LaterSample& s = RichFile();
  // Every length through the session state and later blocks; a sample of
  // lengths inside the layers, which their own tests cover.
  for (size_t n = 0; n < s.bytes.size(); n += n < s.sessionStart ? 7 : 1) {
    std::vector<uint8_t> cut(s.bytes.begin(), s.bytes.begin() + ptrdiff_t(n));
    std::string error;
    SavedSessionState state;
    const auto doc = ReadProject(cut, error, &state);
    ASSERT_FALSE(doc) << "cut at " << n;
    ASSERT_EQ(Messages().count(error), 1u) << "cut at " << n << ": " << error;
    if (n > s.sessionStart) {
      EXPECT_EQ(error, "The file is damaged (bad stencil or selection).") << n;
    }
  }
}

TEST(ProjectDamageMap, RandomByteChangesGiveAMessageOrASoundDocument) {
  const LaterSample& s = RichFile();
  Dice d(2024);
  for (int round = 0; round < 3000; ++round) {
    std::vector<uint8_t> bad = s.bytes;
    const int changes = d.In(1, 4);
    for (int k = 0; k < changes; ++k) {
      // Most changes fall after the layers, where the blocks under test lie.
      const size_t lo = d.In(0, 3) == 0 ? 0 : s.sessionStart;
      const size_t at = lo + d.Next() % (bad.size() - lo);
      bad[at] ^= uint8_t(d.In(1, 255));
    }
    ReadLaterDamaged(bad, "round " + std::to_string(round), round % 10 == 0);
    if (HasFatalFailure()) return;
  }
}

TEST(ProjectDamageMap, HugeCountsAnywhereAfterTheLayersAllocateNothingBig) {
  // Every 32-bit and 16-bit field after the layers, in turn, set to its
  // largest value: counts, lengths and sizes must be bounded by the bytes
  // left before anything is made.
  const LaterSample& s = RichFile();
  for (size_t at = s.sessionStart; at + 4 <= s.bytes.size(); ++at) {
    ReadLaterDamaged(testing::Overwritten(s.bytes, at, {0xFF, 0xFF, 0xFF, 0xFF}), "u32 at " + std::to_string(at));
    ReadLaterDamaged(testing::Overwritten(s.bytes, at, {0xFF, 0xFF}), "u16 at " + std::to_string(at));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace qrl
