// HAM, copper, 3D-model assets and the blocks after the cel and blend blocks:
// whole documents through WriteProject and ReadProject, and the blocks' own
// bytes for hand-made cases.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "document/byte_io.h"
#include "document/png_file.h"
#include "document/project_blocks.h"
#include "document/project_file.h"
#include "document/tests/project_samples.h"
#include "document/tests/tilemap_samples.h"
#include "mapobjects/property_json.h"

namespace qrl {
namespace {

using testing::AddLaterTables;
using testing::ExpectSameDocument;
using testing::ExpectSameLaterTables;
using testing::ExpectSameMap;
using testing::MakeSampleDocument;
using testing::MakeSampleMapState;
using testing::MakeSampleState;
using testing::MapSampleOptions;
using testing::SampleOptions;
using testing::Write;

constexpr const char* kDamaged = "The file is damaged (bad stencil or selection).";

std::unique_ptr<Document> Rich(bool trueColour, uint32_t seed) {
  SampleOptions o;
  o.trueColour = trueColour;
  o.seed = seed;
  auto doc = MakeSampleDocument(o);
  AddLaterTables(*doc, seed);
  return doc;
}

std::unique_ptr<Document> Read(const std::vector<uint8_t>& bytes, std::string& error,
                               SavedSessionState* state = nullptr) {
  return ReadProject(bytes, error, state);
}

// Blocks 15 to 25 of a document alone.
std::vector<uint8_t> LastBlocks(const Document& doc, const SavedSessionState* state = nullptr) {
  std::vector<uint8_t> out;
  ByteSink sink(out);
  WriteLastBlocks(sink, doc, state);
  return out;
}

TEST(ProjectLaterBlocks, EverythingRoundTripsWithTheMapAndWritesTheSameBytesAgain) {
  for (bool trueColour : {false, true}) {
    SCOPED_TRACE(trueColour ? "true colour" : "palette");
    const auto doc = Rich(trueColour, trueColour ? 21 : 22);
    SavedSessionState state = MakeSampleState(*doc, 3);
    const SavedSessionState map = MakeSampleMapState(MapSampleOptions{});
    state.map = map.map;
    state.embeddedProjects = {{"12tiles", Write(*Rich(false, 5))}};

    const auto bytes = Write(*doc, &state);
    std::string error;
    SavedSessionState read;
    const auto back = Read(bytes, error, &read);
    ASSERT_TRUE(back) << error;
    ExpectSameDocument(*doc, *back);
    ExpectSameLaterTables(*doc, *back);
    testing::ExpectSameState(*doc, state, read);
    ExpectSameMap(state, read);
    // Only the asset that an object shows is kept, once.
    ASSERT_EQ(back->modelAssets.size(), 1u);
    EXPECT_EQ(back->modelAssets[0], doc->modelAssets[1]);

    EXPECT_TRUE(Write(*back, &read) == bytes);
  }
}

TEST(ProjectLaterBlocks, ModelAssetsAreKeptOnceInTheOrderObjectsMeetThem) {
  auto doc = Rich(false, 4);
  LayerObject model;
  model.kind = LayerObject::Model;
  model.modelId = 7;
  LayerObject other = model;
  other.modelId = 9;
  LayerObject missing = model;
  missing.modelId = 12345;  // names no asset: passed over
  for (Layer& l : doc->layers)
    if (l.kind == LayerKind::Objects) l.objects = {missing, model};
  for (Frame& f : doc->frames)
    for (auto& [id, objects] : f.objectCels) objects = {model};
  // A second objects layer below, showing the other asset.
  Layer bottom;
  bottom.name = "Models";
  bottom.kind = LayerKind::Objects;
  bottom.pixels.assign(doc->PixelCount(), 0);
  bottom.objects = {other, model};
  doc->InsertLayer(0, bottom);

  std::string error;
  const auto back = Read(Write(*doc), error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->modelAssets.size(), 2u);
  EXPECT_EQ(back->modelAssets[0], doc->modelAssets[0]);  // id 9, met first in the bottom layer
  EXPECT_EQ(back->modelAssets[1], doc->modelAssets[1]);

  // With no model object at all, no asset is kept.
  for (Layer& l : doc->layers) l.objects.clear();
  for (Frame& f : doc->frames) f.objectCels.clear();
  const auto none = Read(Write(*doc), error);
  ASSERT_TRUE(none) << error;
  EXPECT_TRUE(none->modelAssets.empty());
}

TEST(ProjectLaterBlocks, HamCopperAndClampedValues) {
  Document doc;
  doc.hamDepth = 7;
  doc.copper.changes = {{30, 1, Rgb{1, 1, 1}, CopperKind::Colour, 0, 0},
                        {4, 2, Rgb{2, 2, 2}, CopperKind::Colour, 0, 0},
                        {30, 0, Rgb{}, CopperKind::ScrollDown, 1, 5},
                        {4, 0, Rgb{}, CopperKind::Hide, 3, 1}};
  std::vector<uint8_t> out;
  ByteSink sink(out);
  WriteLaterBlocks(sink, doc, nullptr);
  EXPECT_EQ(out[0], 0);  // HAM 7 is not HAM
  out[0] = 7;
  ByteReader in(out);
  Document back;
  ReadLaterBlocks(in, kProjectVersion, back, nullptr);
  ASSERT_TRUE(in.ok);
  EXPECT_EQ(back.hamDepth, 0);
  // Sorted by line, each line's changes in the order they were saved.
  ASSERT_EQ(back.copper.changes.size(), 4u);
  EXPECT_EQ(back.copper.changes[0], doc.copper.changes[1]);
  EXPECT_EQ(back.copper.changes[1], doc.copper.changes[3]);
  EXPECT_EQ(back.copper.changes[2], doc.copper.changes[0]);
  EXPECT_EQ(back.copper.changes[3], doc.copper.changes[2]);

  // A kind above 3 reads as 3; a version-33 file has no kinds at all.
  std::vector<uint8_t> v33 = {0, 1, 1};  // HAM, its flag, copper on
  PutU32(v33, 1);
  PutU16(v33, 9);
  v33.insert(v33.end(), {5, 10, 20, 30});
  ByteReader old(v33);
  Document from33;
  ReadLaterBlocks(old, 33, from33, nullptr);
  ASSERT_TRUE(old.ok);
  EXPECT_EQ(from33.copper.changes, (std::vector<CopperChange>{{9, 5, Rgb{10, 20, 30}, CopperKind::Colour, 0, 0}}));
  EXPECT_EQ(old.pos, v33.size());

  // More than 1,000,000 changes is damage.
  std::vector<uint8_t> many = {0, 0, 1};
  PutU32(many, 1000001);
  many.resize(many.size() + 1000001 * 12, 0);
  ByteReader big(many);
  ReadLaterBlocks(big, kProjectVersion, back, nullptr);
  EXPECT_FALSE(big.ok);
}

// A copper change on the last line a file keeps reads back exactly; one
// further down refuses the save with a sentence, and the old file stays.
TEST(ProjectLaterBlocks, CopperLinesPast65535AreRefusedNotMerged) {
  auto doc = Rich(false, 7);
  doc->copper.changes = {CopperChange::ColourChange(65535, 3, {1, 2, 3}), CopperChange::ColourChange(10, 3, {4, 5, 6})};
  doc->copper.Sort();
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(WriteProject(*doc, bytes, error));
  auto back = Read(bytes, error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->copper, doc->copper);

  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("qrl-copper-lines-" + std::to_string(getpid()) + ".qrl");
  ASSERT_TRUE(SaveProjectFile(path, *doc, error)) << error;
  doc->copper.changes.push_back(CopperChange::ColourChange(70000, 4, {7, 8, 9}));
  const std::string sentence =
      "The copper list changes something on line 70001, but a project file keeps copper changes only on the first "
      "65536 lines, so the picture was not saved. Move or remove the changes below that line first.";
  std::vector<uint8_t> refused{1, 2};
  EXPECT_FALSE(WriteProject(*doc, refused, error));
  EXPECT_EQ(error, sentence);
  EXPECT_EQ(refused, (std::vector<uint8_t>{1, 2}));
  error.clear();
  EXPECT_FALSE(SaveProjectFile(path, *doc, error));
  EXPECT_EQ(error, sentence);
  std::vector<uint8_t> onDisk;
  ASSERT_TRUE(ReadWholeFile(path, onDisk, error));
  EXPECT_EQ(onDisk, bytes);
  std::filesystem::remove(path);
}

TEST(ProjectLaterBlocks, TextureLargerThan4096IsDamage) {
  auto doc = Rich(false, 6);
  std::vector<uint8_t> out;
  ByteSink sink(out);
  WriteLaterBlocks(sink, *doc, nullptr);
  // The first texture's width follows its index; it is 3 (03 00 02 00 for
  // width and height): make it 4097.
  const uint8_t size[] = {3, 0, 2, 0};
  auto it = std::search(out.begin(), out.end(), std::begin(size), std::end(size));
  ASSERT_NE(it, out.end());
  it[0] = 0x01;
  it[1] = 0x10;
  ByteReader in(out);
  Document back;
  ReadLaterBlocks(in, kProjectVersion, back, nullptr);
  EXPECT_FALSE(in.ok);
}

TEST(ProjectLaterBlocks, ReferenceImagesThatDoNotMatchAreDroppedAndTheRestReadsOn) {
  Document doc;
  ReferenceImage r;
  r.name = "a";
  r.width = 12;
  r.height = 10;
  r.pixels.assign(12 * 10 * 4, 0x80);
  r.scale = 0.0f;
  ReferenceImage ok = r;
  ok.name = "b";
  ok.scale = 0.5f;
  doc.references = {r, ok};
  doc.lockedColours = 9;
  auto bytes = LastBlocks(doc);
  // The first image says it is 10 pixels wide while its PNG is 12: its
  // width follows its name.
  const uint8_t name[] = {1, 0, 0, 0, 'a'};
  const size_t width = size_t(std::search(bytes.begin(), bytes.end(), std::begin(name), std::end(name)) -
                              bytes.begin()) + sizeof name;
  ASSERT_LT(width, bytes.size());
  ASSERT_EQ(bytes[width], 12);
  bytes[width] = 10;
  ByteReader in(bytes);
  Document back;
  ReadLastBlocks(in, kProjectVersion, back, nullptr);
  ASSERT_TRUE(in.ok);
  ASSERT_EQ(back.references.size(), 1u);
  EXPECT_EQ(back.references[0].name, "b");
  EXPECT_EQ(back.references[0].scale, 0.5f);
  EXPECT_EQ(back.lockedColours, 9);

  // A size factor of 0 reads as 1; so does one that is not a number.
  doc.references = {r};
  for (float scale : {0.0f, std::numeric_limits<float>::quiet_NaN(), 20000.0f}) {
    doc.references[0].scale = scale;
    const auto written = LastBlocks(doc);
    ByteReader again(written);
    Document d;
    ReadLastBlocks(again, kProjectVersion, d, nullptr);
    ASSERT_EQ(d.references.size(), 1u);
    EXPECT_EQ(d.references[0].scale, 1.0f);
  }

  // The stored PNG is an RGBA PNG of 8 bits a channel.
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(EncodePngRgba8(r.pixels, 12, 10, png, error));
  PngHeader header;
  ASSERT_EQ(InspectPng(png, header), 0u);
  EXPECT_EQ(header.colourType, 6u);
  EXPECT_EQ(header.bitDepth, 8u);
}

TEST(ProjectLaterBlocks, TileTablesKeepOnlyWhatMeansSomething) {
  Document doc;
  doc.tileAnimations[1] = TileAnimation{{{1, 0}, {2, 700000}, {3, -5}}};
  doc.tileProperties[4] = {};
  doc.tileProperties[5] = {Property{"a", PropertyKind::Bool, "", "true", {}}};
  doc.tileCollisions[6] = {};
  auto bytes = LastBlocks(doc);
  ByteReader in(bytes);
  Document back;
  ReadLastBlocks(in, kProjectVersion, back, nullptr);
  ASSERT_TRUE(in.ok);
  EXPECT_EQ(back.tileAnimations.at(1).frames,
            (std::vector<TileAnimation::Frame>{{1, 1}, {2, 600000}, {3, 1}}));
  EXPECT_EQ(back.tileProperties.size(), 1u);
  EXPECT_EQ(back.tileProperties.count(5), 1u);
  EXPECT_TRUE(back.tileCollisions.empty());

  // An entry whose JSON holds an empty list, written by another hand, is
  // not kept either; nor is a collision entry whose text is not JSON.
  std::vector<uint8_t> b = {0};  // wrap-around
  PutString(b, "");
  PutString(b, "");
  PutU32(b, 2);
  PutU32(b, 8);
  PutString(b, "[]");
  PutU32(b, 9);
  PutString(b, PropertiesToJson({Property{"x", PropertyKind::Int, "", "3", {}}}));
  PutString(b, "");
  PutU16(b, 0);
  PutString(b, "");  // terrain sets
  PutU16(b, 0);      // reference images
  PutString(b, "");  // templates
  PutU16(b, 0);      // opened palette
  b.push_back(0);
  PutU16(b, 300);    // palette lock, read as 256
  PutU32(b, 0);      // animations
  PutU32(b, 1);
  PutU32(b, 3);
  PutString(b, "{not json");
  PutU16(b, 0);      // palette alphas
  PutU16(b, 0);  // map layers' tints
  b.push_back(0);
  for (int i = 0; i < 6; ++i) PutU32(b, 0);
  PutU16(b, 0);  // map layers' tile offsets
  ByteReader hand(b);
  Document h;
  ReadLastBlocks(hand, kProjectVersion, h, nullptr);
  ASSERT_TRUE(hand.ok);
  EXPECT_EQ(hand.pos, b.size());
  EXPECT_EQ(h.tileProperties.size(), 1u);
  EXPECT_EQ(h.tileProperties.count(9), 1u);
  EXPECT_EQ(h.lockedColours, 256);
  EXPECT_TRUE(h.tileCollisions.empty());
}

TEST(ProjectLaterBlocks, LongPropertyTextsReadBack) {
  // Texts past 4096 bytes are bounded by the file, not refused.
  auto doc = Rich(false, 8);
  for (int i = 0; i < 300; ++i)
    doc->properties.push_back(Property{"note " + std::to_string(i), PropertyKind::String, "",
                                       std::string(40, char('a' + i % 26)), {}});
  ASSERT_GT(PropertiesToJson(doc->properties).size(), 10000u);
  std::string error;
  const auto back = Read(Write(*doc), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->properties, doc->properties);
}

TEST(ProjectLaterBlocks, MapLayerPropertiesGoToTheLayersThatExist) {
  SavedSessionState state = MakeSampleMapState(MapSampleOptions{});
  auto doc = Rich(false, 9);
  std::vector<uint8_t> bytes = LastBlocks(*doc, &state);
  // Read with fewer layers than were written: the extra lists are read over.
  SavedSessionState fewer = state;
  fewer.map.layers.resize(2);
  for (auto& l : fewer.map.layers) l.properties.clear();
  ByteReader in(bytes);
  Document back;
  ReadLastBlocks(in, kProjectVersion, back, &fewer);
  ASSERT_TRUE(in.ok);
  EXPECT_EQ(fewer.map.layers[0].properties, state.map.layers[0].properties);
  EXPECT_EQ(fewer.map.layers[1].properties, state.map.layers[1].properties);
  // Everything after the properties read on as well (HAM and copper are
  // earlier blocks).
  back.hamDepth = doc->hamDepth;
  back.hamOwnBase = doc->hamOwnBase;
  back.copper = doc->copper;
  ExpectSameLaterTables(*doc, back);
}

// Map layers' tints and an infinite map's place come in files of version 65
// and later, the layers' tile drawing offsets in files of version 66 and
// later; an older file ends before them and its map has none.
TEST(ProjectLaterBlocks, LayerTintsTheInfinitePlaceAndTileOffsetsComeFromTheirVersionsOn) {
  SavedSessionState state = MakeSampleMapState(MapSampleOptions{});
  ASSERT_TRUE(state.map.infinite.infinite);
  ASSERT_EQ(state.map.layers[1].tintColour, "#80ff0000");
  state.map.layers[0].tileOffsetX = -32;
  state.map.layers[0].tileOffsetY = 16;
  auto doc = Rich(false, 9);
  const std::vector<uint8_t> bytes = LastBlocks(*doc, &state);
  size_t tints = 2 + 1 + 6 * 4;  // the count, the flags and the place's numbers
  for (const MapLayerInfo& l : state.map.layers) tints += 4 + l.tintColour.size();
  const size_t offsets = 2 + 8 * state.map.layers.size();
  for (const uint32_t version : {64u, 65u, 66u}) {
    SCOPED_TRACE(version);
    SavedSessionState read = state;
    for (MapLayerInfo& l : read.map.layers) {
      l.tintColour.clear();
      l.tileOffsetX = l.tileOffsetY = 0;
    }
    read.map.infinite = InfiniteMapPlace();
    ByteReader in(bytes);
    Document back;
    ReadLastBlocks(in, version, back, &read);
    ASSERT_TRUE(in.ok);
    EXPECT_EQ(back.wangSets, doc->wangSets);
    EXPECT_EQ(in.pos, bytes.size() - (version < 65 ? tints : 0) - (version < 66 ? offsets : 0));
    for (size_t i = 0; i < state.map.layers.size(); ++i) {
      EXPECT_EQ(read.map.layers[i].tintColour, version >= 65 ? state.map.layers[i].tintColour : "") << i;
      EXPECT_EQ(read.map.layers[i].tileOffsetX, version >= 66 ? state.map.layers[i].tileOffsetX : 0) << i;
      EXPECT_EQ(read.map.layers[i].tileOffsetY, version >= 66 ? state.map.layers[i].tileOffsetY : 0) << i;
    }
    EXPECT_EQ(read.map.infinite, version >= 65 ? state.map.infinite : InfiniteMapPlace());
  }
  // Without a map nothing is tinted or offset, and the place is finite.
  SavedSessionState none;
  const std::vector<uint8_t> plain = LastBlocks(*doc, nullptr);
  ByteReader in(plain);
  Document back;
  ReadLastBlocks(in, kProjectVersion, back, &none);
  ASSERT_TRUE(in.ok);
  EXPECT_EQ(in.pos, plain.size());
  EXPECT_FALSE(none.map.infinite.infinite);
}

TEST(ProjectLaterBlocks, OpenedPaletteOfMoreThan256ColoursIsDamage) {
  auto doc = Rich(false, 10);
  const auto bytes = Write(*doc);
  // Block 20 begins with its count (200 colours) and see-through colour (7);
  // after its colours come only blocks 21 to 23.
  std::vector<uint8_t> tail;
  PutU16(tail, 200);
  tail.push_back(7);
  for (Rgb c : doc->openedPalette) PutRgb(tail, c);
  auto it = std::search(bytes.begin(), bytes.end(), tail.begin(), tail.end());
  ASSERT_NE(it, bytes.end());
  std::vector<uint8_t> bad = bytes;
  const size_t at = size_t(it - bytes.begin());
  bad[at] = 1;  // 257
  bad[at + 1] = 1;
  std::string error;
  EXPECT_FALSE(Read(bad, error));
  EXPECT_EQ(error, kDamaged);
}

}  // namespace
}  // namespace qrl
