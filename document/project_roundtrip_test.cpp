// Whole documents written and read back.
#include <gtest/gtest.h>

#include "document/project_file.h"
#include "document/tests/project_samples.h"
#include "document/tests/test_pictures.h"
#include "document/tests/tilemap_samples.h"
#include "mapobjects/map_object_json.h"

namespace qrl {
namespace {

using testing::ExpectSameDocument;
using testing::ExpectSameState;
using testing::MakeSampleDocument;
using testing::MakeSampleState;
using testing::SampleOptions;
using testing::SampleOptionsOf;
using testing::Write;

struct RoundTripCase {
  const char* name;
  SampleOptions options;
};

class ProjectRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(ProjectRoundTrip, ReadsBackEqualAndWritesTheSameBytesAgain) {
  const auto doc = MakeSampleDocument(GetParam().options);
  const SavedSessionState state = MakeSampleState(*doc, GetParam().options.seed);
  const auto bytes = Write(*doc, &state);

  std::string error;
  SavedSessionState read;
  const auto back = ReadProject(bytes, error, &read);
  ASSERT_TRUE(back) << error;
  ExpectSameDocument(*doc, *back);
  ExpectSameState(*doc, state, read);

  // A second write of what was read gives the very same file.
  EXPECT_TRUE(Write(*back, &read) == bytes);
  // And without a state the document alone still reads back.
  const auto alone = ReadProject(Write(*doc), error);
  ASSERT_TRUE(alone) << error;
  ExpectSameDocument(*doc, *alone);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ProjectRoundTrip,
    ::testing::Values(
        RoundTripCase{"Palette", SampleOptionsOf(24, 17, false, 5, 3, 1)},
        RoundTripCase{"TrueColour", SampleOptionsOf(19, 23, true, 5, 3, 2)},
        RoundTripCase{"ManyLayers", SampleOptionsOf(8, 8, false, 32, 2, 3)},
        RoundTripCase{"ManyLayersTrueColour", SampleOptionsOf(5, 9, true, 32, 4, 4)},
        RoundTripCase{"OneFrame", SampleOptionsOf(31, 2, false, 3, 1, 5)},
        RoundTripCase{"OnePixel", SampleOptionsOf(1, 1, true, 3, 5, 6)},
        RoundTripCase{"Wide", SampleOptionsOf(600, 3, false, 4, 2, 7)},
        [] {
          SampleOptions o = SampleOptionsOf(16, 16, false, 4, 2, 8);
          o.palettes = 256;
          o.colours = 256;
          o.sprites = false;
          o.framePalettes = false;
          return RoundTripCase{"FullPalettes", o};
        }(),
        [] {
          SampleOptions o = SampleOptionsOf(12, 10, false, 3, 6, 9);
          o.palettes = 1;
          o.colours = 1;
          return RoundTripCase{"OneColour", o};
        }()),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectRoundTrip, AFreshDocumentComesBackAsItWas) {
  auto doc = testing::BlankPicture(320, 200, 256, "Standard");
  std::string error;
  const auto back = ReadProject(Write(*doc), error);
  ASSERT_TRUE(back) << error;
  ExpectSameDocument(*doc, *back);
  EXPECT_EQ(back->frames[0].duration, 100);
  EXPECT_EQ(back->nextLayerId, 2);
}

// Palette sets of different lengths: every set is written at the longest
// length, so no colour is lost or moved into the next set; the shorter sets
// gain black slots at the end.
TEST(ProjectRoundTrip, PaletteSetsOfUnequalLengthKeepEveryColourInPlace) {
  testing::Dice d(11);
  auto doc = testing::BlankPicture(320, 200);
  doc->palettes.clear();
  const size_t lengths[] = {5, 12, 1, 9};
  for (size_t i = 0; i < 4; ++i) {
    Palette p;
    p.name = "Set " + std::to_string(i);
    p.colours = d.Colours(lengths[i]);
    p.cycles.push_back(CycleRange{});
    p.bank = d.Colours(i);
    doc->palettes.push_back(p);
  }
  std::string error;
  const auto back = ReadProject(Write(*doc), error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->palettes.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const Palette& a = doc->palettes[i];
    const Palette& b = back->palettes[i];
    EXPECT_EQ(b.name, a.name);
    ASSERT_EQ(b.colours.size(), 12u);
    EXPECT_TRUE(std::equal(a.colours.begin(), a.colours.end(), b.colours.begin())) << "set " << i;
    for (size_t k = a.colours.size(); k < 12; ++k) EXPECT_EQ(b.colours[k], Rgb{}) << "set " << i;
    EXPECT_EQ(b.cycles, a.cycles);
    EXPECT_EQ(b.bank, a.bank);
  }
}

// A one-frame picture whose frame shows colours of its own: the main
// palette's own colours wait aside while the frame is current, and must not
// be lost on saving.
TEST(ProjectRoundTrip, OneFrameWithItsOwnPaletteKeepsTheMainColours) {
  testing::Dice d(12);
  auto doc = testing::BlankPicture(320, 200, 16);
  const std::vector<Rgb> main = doc->palettes[0].colours;
  const std::vector<Rgb> own = d.Colours(main.size());
  doc->frames[0].hasPalette = true;
  doc->stashedMainColours = main;
  doc->palettes[0].colours = own;

  const auto bytes = Write(*doc);
  std::string error;
  const auto back = ReadProject(bytes, error);
  ASSERT_TRUE(back) << error;
  ASSERT_EQ(back->FrameCount(), 1);
  EXPECT_TRUE(back->frames[0].hasPalette);
  EXPECT_EQ(back->palettes[0].colours, own);
  EXPECT_EQ(back->stashedMainColours, main);
  ExpectSameDocument(*doc, *back);

  // The frame's own colours and the main ones are where they belong once the
  // frame gets a neighbour and stops being current.
  back->AddFrame(1, false);
  back->SetCurrentFrame(1);
  EXPECT_EQ(back->palettes[0].colours, main);
  EXPECT_EQ(back->frames[0].palette, own);
}

TEST(ProjectRoundTrip, OneFrameWithAnotherDurationKeepsIt) {
  auto doc = testing::BlankPicture(320, 200);
  doc->frames[0].duration = 40;
  std::string error;
  const auto back = ReadProject(Write(*doc), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->frames[0].duration, 40);
}

// The reader reads back every string the writer writes, whatever its length.
TEST(ProjectRoundTrip, LongTextsReadBack) {
  auto doc = testing::BlankPicture(320, 200);
  doc->layers[0].name = std::string(5000, 'n');
  LayerObject text;
  text.text = std::string(100000, 't');
  doc->layers[0].kind = LayerKind::Objects;
  doc->layers[0].objects = {text};
  doc->sprites.sprites = {Sprite::MakeNew(std::string(70000, 's'))};
  doc->sprites.sprites[0].cels.push_back(Cel{});
  doc->sprites.sprites[0].cels[0].name = std::string(9000, 'c');
  std::string error;
  const auto back = ReadProject(Write(*doc), error);
  ASSERT_TRUE(back) << error;
  ExpectSameDocument(*doc, *back);
}

// A map whose object layer holds a few dozen objects keeps them as one JSON
// text far longer than 4096 bytes; it must open again after saving.
TEST(ProjectRoundTrip, AMapWithManyObjectsOpensAgain) {
  testing::MapSampleOptions m;
  m.objects = 60;
  const SavedSessionState state = testing::MakeSampleMapState(m);
  auto doc = testing::BlankPicture(320, 200);
  testing::Dice d(5);
  doc->templates = testing::SampleMapObjects(d, 40);
  EXPECT_GT(MapObjectsToJson(doc->templates).size(), 4096u);
  const auto bytes = Write(*doc, &state);
  std::string error;
  SavedSessionState read;
  const auto back = ReadProject(bytes, error, &read);
  ASSERT_TRUE(back) << error;
  size_t objects = 0;
  for (const MapLayerInfo& l : read.map.layers)
    if (l.ObjectPart()) objects += l.ObjectPart()->objects.size();
  EXPECT_GE(objects, 60u);
  EXPECT_EQ(read.map.layers, state.map.layers);
  EXPECT_EQ(back->templates, doc->templates);
}

TEST(ProjectRoundTrip, EmbeddedProjectsReadBackWhole) {
  auto tiles = MakeSampleDocument(SampleOptions{});
  SavedSessionState state;
  state.embeddedProjects.push_back({"12tiles", Write(*tiles)});
  state.embeddedProjects.push_back({"13tiles", {}});
  auto map = testing::BlankPicture(320, 200);
  std::string error;
  SavedSessionState read;
  ASSERT_TRUE(ReadProject(Write(*map, &state), error, &read)) << error;
  EXPECT_EQ(read.embeddedProjects, state.embeddedProjects);
  const auto inner = ReadProject(read.embeddedProjects[0].bytes, error);
  ASSERT_TRUE(inner) << error;
  ExpectSameDocument(*tiles, *inner);
}

}  // namespace
}  // namespace qrl
