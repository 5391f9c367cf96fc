// The rules of the kinds' controls that need no drawing: curve point edits,
// Levels' Auto, the replace list, the light's direction, the seeds, the
// sketch styles and the picture the histogram counts.
#include "app/filters/filter_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/filters/filter_module.h"
#include "app/tests/headless_app.h"
#include "document/selection.h"
#include "document/tests/test_pictures.h"
#include "filters/histogram.h"
#include "app/picture/picture_module.h"

namespace qrl {
namespace {

// Pins the rules behind the filter controls with small inputs whose results can be worked out by
// hand. The curve tests share this one box, where a curve point (x, y) lies at screen (100 + x,
// 305 - y), and follow the editor's order of work: add or move points by index, then sort on
// release. The histogram tests open a tiny picture in a headless app and change its selection,
// layers or pixels between counts. Some of them pass the counts on to the Levels rule, so the
// picture making, the counting and the choice of ends are checked as one chain.
const CurveBox kCurveTestBox{100, 50, 255, 1};  // one pixel a curve unit

TEST(CurveEdits, PointUnderThePointerIsTheLastWithinReach) {
  // (0,0) sits at screen (100, 305); (10,10) at (110, 295); (255,255) at (355, 50).
  const std::vector<float> curve = {0, 0, 10, 10, 255, 255};
  // The reach is a square that includes its edge. (107, 298) is exactly 7 from point 0 both ways
  // and 3 from point 1, so both match and the later index wins; 92.9 is 7.1 away and misses. At
  // scale 2 the reach is 14, so 87, which is 13 away, hits.
  const struct {
    float x, y, scale;
    int32_t want;
  } cases[] = {
      {100, 305, 1, 0},  {107, 298, 1, 1},   // both within 7: the later one
      {93, 305, 1, 0},   {92.9f, 305, 1, -1}, {100, 312.1f, 1, -1},
      {355, 50, 1, 2},   {200, 200, 1, -1},   {87, 305, 2, 0},  // the reach grows with the scale
  };
  for (const auto& c : cases) {
    CurveBox box = kCurveTestBox;
    box.scale = c.scale;
    EXPECT_EQ(CurvePointAt(curve, box, c.x, c.y), c.want) << c.x << "," << c.y;
  }
}

TEST(CurveEdits, PointerPositionsClampToTheBox) {
  const struct {
    float x, y, wantX, wantY;
  } cases[] = {
      {100, 305, 0, 0},   {355, 50, 255, 255}, {164, 241, 64, 64},
      {200, 900, 100, 0},  // below the bottom edge: y 0
      {900, 200, 255, 105},  // past the right edge: x 255
      {-50, -50, 0, 255},
  };
  // Each axis clamps on its own: (900, 200) gives x 255 but keeps y = 305 - 200 = 105.
  for (const auto& c : cases) {
    const auto at = CurveUnitsAt(kCurveTestBox, c.x, c.y);
    EXPECT_FLOAT_EQ(at[0], c.wantX) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(at[1], c.wantY) << c.x << "," << c.y;
  }
}

TEST(CurveEdits, DragPastAnotherPointThenReleaseSortsByX) {
  std::vector<float> curve = GentleSCurve();
  // Moving doesn't reorder the list, so index 1 still names the dragged point after it passes its
  // neighbour. Only the sort changes indices, which is why it waits for the release.
  MoveCurvePoint(curve, 1, 220, 30);  // (64,48) dragged past (192,208)
  SortCurvePoints(curve);
  EXPECT_EQ(curve, (std::vector<float>{0, 0, 192, 208, 220, 30, 255, 255}));

  curve = {0, 0, 255, 255};
  const int32_t added = AddCurvePoint(curve, 100, 90);
  // The new point goes to the end of the list even though its x of 100 lies between the two
  // others, so its index is the old point count.
  EXPECT_EQ(added, 2);
  MoveCurvePoint(curve, added, 255, 10);  // equal x: the lower y first
  SortCurvePoints(curve);
  EXPECT_EQ(curve, (std::vector<float>{0, 0, 255, 10, 255, 255}));
  MoveCurvePoint(curve, 7, 1, 1);  // no such point: nothing
  EXPECT_EQ(curve, (std::vector<float>{0, 0, 255, 10, 255, 255}));
}

TEST(CurveEdits, RemovingNeverLeavesFewerThanTwoPoints) {
  std::vector<float> curve = StraightCurve();
  EXPECT_FALSE(RemoveCurvePoint(curve, 0));
  EXPECT_FALSE(RemoveCurvePoint(curve, 1));
  EXPECT_EQ(curve, StraightCurve());
  curve = GentleSCurve();
  // The S curve has four points, so index 4 is the first one past the end; it is refused although
  // the curve has points to spare.
  EXPECT_FALSE(RemoveCurvePoint(curve, 4));
  EXPECT_TRUE(RemoveCurvePoint(curve, 2));
  EXPECT_EQ(curve, (std::vector<float>{0, 0, 64, 48, 255, 255}));
  // An end point may go like any other. This takes the curve from three points to two, and the
  // same call is then refused.
  EXPECT_TRUE(RemoveCurvePoint(curve, 0));
  EXPECT_FALSE(RemoveCurvePoint(curve, 0));
  EXPECT_EQ(curve, (std::vector<float>{64, 48, 255, 255}));
}

TEST(LevelsAuto, FirstAndLastUsedBinsBecomeTheInputEnds) {
  FilterSettings s = FilterSettings::ForKind(int32_t(FilterKind::Levels));
  s.inblack = 7;
  s.inwhite = 200;
  std::array<uint32_t, 256> counts{};
  EXPECT_FALSE(AutoLevels(counts, s));  // nothing counted
  // With one used bin the first and the last are both 90. Equal ends are refused, and both
  // settings must keep their earlier values.
  counts[90] = 40;
  EXPECT_FALSE(AutoLevels(counts, s));  // every colour in one bin
  EXPECT_EQ(s.inblack, 7);
  EXPECT_EQ(s.inwhite, 200);
  // A single pixel is enough to set an end: bin 12 with a count of 1 becomes the black end, with
  // no trimming of rare values.
  counts[12] = 1;
  counts[255] = 3;
  EXPECT_TRUE(AutoLevels(counts, s));
  EXPECT_EQ(s.inblack, 12);
  EXPECT_EQ(s.inwhite, 255);
}

TEST(ReplaceList, RefusesThe33rdPairAndRemovesOnlyTheChosenOne) {
  FilterSettings s = FilterSettings::ForKind(int32_t(FilterKind::ReplaceColours));
  // Pair i takes entries 2i and 2i + 1 of the flat list, so 32 pairs make 64 numbers.
  for (uint32_t i = 0; i < 32; ++i) EXPECT_TRUE(AddReplacePair(s, i, 100 + i));
  EXPECT_FALSE(AddReplacePair(s, 7, 8));
  ASSERT_EQ(s.replace.size(), 64u);
  EXPECT_TRUE(RemoveReplacePair(s, 5));
  // Only 31 pairs are left, with indices 0 to 30, so 31 is now just past the end.
  EXPECT_FALSE(RemoveReplacePair(s, 31));
  EXPECT_FALSE(RemoveReplacePair(s, -1));
  ASSERT_EQ(s.replace.size(), 62u);
  // Pair 5 held entries 10 and 11. Pair 4 stays at 8 and 9, and pair 6 has moved down whole into
  // the gap, so no "from" is matched with another pair's "to".
  EXPECT_EQ(s.replace[8], 4u);
  EXPECT_EQ(s.replace[9], 104u);
  EXPECT_EQ(s.replace[10], 6u);
  EXPECT_EQ(s.replace[11], 106u);
  EXPECT_TRUE(AddReplacePair(s, 7, 8));
  EXPECT_EQ(s.replace.back(), 8u);
}

TEST(LightDirection, AngleOver45RoundedPicksOneOfEight) {
  // The cases sit on both sides of the rounding steps. 22.5 / 45 = 0.5 rounds up to 1, "top
  // right"; 337.5 / 45 = 7.5 rounds to 8, which wraps to 0, "right"; -22.5 gives -1, which counts
  // back to "bottom right".
  const struct {
    float degrees;
    const char* want;
  } cases[] = {
      {350, "right"},   {180, "left"},     {0, "right"},         {22.4f, "right"},        {22.5f, "top right"},
      {90, "top"},      {135, "top left"}, {337.4f, "bottom right"}, {337.5f, "right"},    {360, "right"},
      {270, "bottom"},  {-22.4f, "right"}, {-22.5f, "bottom right"}, {-90, "bottom"},
  };
  for (const auto& c : cases) EXPECT_STREQ(LightDirection(c.degrees), c.want) << c.degrees;
}

TEST(Seeds, NewNoiseAndNewGrainWrapAt32Bits) {
  EXPECT_EQ(NextGrainSeed(1), 1103515245u + 12345u);
  // 4 x 1103515245 + 12345 = 4414073325 is past 32 bits and leaves 119106029. The expected value
  // is worked out in 64 bits and then cut down.
  EXPECT_EQ(NextGrainSeed(4), uint32_t(uint64_t(4) * 1103515245u + 12345u));  // wraps
  EXPECT_EQ(NextNoiseSeed(4294967295u), 0u);
}

TEST(SketchStyle, EachStyleBringsItsOwnWidthAndDarkness) {
  FilterSettings s = FilterSettings::ForKind(int32_t(FilterKind::Sketch));
  // A value neither style uses, to show that choosing a style overwrites what was set before.
  s.a = 10;
  ChooseSketchStyle(s, 1);
  EXPECT_EQ(s.n, 1);
  EXPECT_EQ(s.a, 1);
  EXPECT_EQ(s.b, 50);
  ChooseSketchStyle(s, 0);
  EXPECT_EQ(s.n, 0);
  EXPECT_EQ(s.a, 4);
  EXPECT_EQ(s.b, 40);
}

TEST(ColourRows, NumbersClampToThePaletteAndRangesShowAtMost32) {
  EXPECT_EQ(ClampColourNumber(40, 16), 15);
  EXPECT_EQ(ClampColourNumber(-3, 16), 0);
  EXPECT_EQ(ClampColourNumber(3, 16), 3);
  // An empty palette gives 0, not the -1 that count - 1 would suggest.
  EXPECT_EQ(ClampColourNumber(3, 0), 0);
  EXPECT_EQ(RangeSwatchCount(4, 4), 1);
  // Both ends count and the order doesn't matter: 2 to 10 is nine colours.
  EXPECT_EQ(RangeSwatchCount(10, 2), 9);
  EXPECT_EQ(RangeSwatchCount(0, 255), 32);
}

// A 4 x 2 palette picture: grey levels 0, 60, 120, 250 as colours 0 to 3.
struct HistogramPictures : ::testing::Test, testing::HeadlessApp {
  void SetUp() override {
    ASSERT_TRUE(started);
    auto picture = testing::PalettePicture(4, 2, {{0, 0, 0}, {60, 60, 60}, {120, 120, 120}, {250, 250, 250}}, 1, 0);
    // Row by row, four pixels each: three pixels of colour 1, two each of colours 2 and 3, and one
    // of colour 0. The tests' expected counts come from this.
    picture->layers[0].pixels = {1, 1, 2, 2, 3, 3, 1, 0};
    Open(std::move(picture));
  }
  // The picture is filled in place and counted before it goes out of scope, because its image
  // points into its own members; only the counts are returned.
  std::array<uint32_t, 256> Count(bool forAuto) {
    HistogramPicture p;
    if (forAuto)
      MakeAutoLevelsPicture(*app.filtering, doc(), p);
    else
      MakeHistogramPicture(*app.filtering, doc(), p);
    std::array<uint32_t, 256> counts{};
    Histogram(p.image, 0, counts);
    return counts;
  }
};

TEST_F(HistogramPictures, TheBoxCountsTheSelectionAndAutoTheWholeLayer) {
  auto counts = Count(false);
  EXPECT_EQ(counts[60], 3u);
  EXPECT_EQ(counts[250], 2u);
  session->selection = Selection::Rectangle(0, 0, 1, 0, 4, 2);  // the two pixels of colour 1
  counts = Count(false);
  // The third pixel of colour 1 is in the second row, outside the selection.
  EXPECT_EQ(counts[60], 2u);
  EXPECT_EQ(counts[120], 0u);
  counts = Count(true);
  EXPECT_EQ(counts[60], 3u);
  EXPECT_EQ(counts[120], 2u);
}

TEST_F(HistogramPictures, AnAdjustmentLayerCountsTheShownLayersBelowIt) {
  app.picture->CmdAddAdjustmentLayer(int32_t(FilterKind::Levels), nullptr, "");
  ASSERT_EQ(doc().currentLayer, 1);
  session->selection = Selection::Rectangle(0, 0, 1, 0, 4, 2);  // not used for an adjustment layer
  auto counts = Count(false);
  EXPECT_EQ(counts[60], 3u);
  EXPECT_EQ(counts[250], 2u);
  // This is the only layer below the adjustment, so hiding it leaves nothing at level 60 to count.
  doc().layers[0].visible = false;
  counts = Count(false);
  EXPECT_EQ(counts[60], 0u);
}

TEST_F(HistogramPictures, AutoOnALevelsAdjustmentLayerReadsTheLayersBelowIt) {
  // The adjustment layer has no colours of its own: Auto takes its ends from
  // the picture it changes, as the histogram box above the button shows it.
  app.picture->CmdAddAdjustmentLayer(int32_t(FilterKind::Levels), nullptr, "");
  ASSERT_EQ(doc().currentLayer, 1);
  session->selection = Selection::Rectangle(0, 0, 1, 0, 4, 2);
  const auto counts = Count(true);
  EXPECT_EQ(counts[60], 3u);
  EXPECT_EQ(counts[120], 2u);
  EXPECT_EQ(counts[250], 2u);
  FilterSettings s = FilterSettings::ForKind(int32_t(FilterKind::Levels));
  EXPECT_TRUE(AutoLevels(counts, s));
  // The black end is 60 although the picture has one pixel of colour 0, whose grey is 0: that
  // pixel isn't counted, or the end would be 0.
  EXPECT_EQ(s.inblack, 60);
  EXPECT_EQ(s.inwhite, 250);
}

TEST_F(HistogramPictures, CountsAreKeptUntilThePictureChanges) {
  EXPECT_EQ(HistogramCounts(*app.filtering, doc(), 0)[120], 2u);
  doc().layers[0].pixels[0] = 2;  // written behind the canvas's back: the kept counts stay
  EXPECT_EQ(HistogramCounts(*app.filtering, doc(), 0)[120], 2u);
  EXPECT_EQ(HistogramCounts(*app.filtering, doc(), 1)[120], 3u);  // another channel is counted afresh
  // The edit counter is what makes the written pixel show: it went from colour 1 to colour 2, so
  // bin 120 rises from 2 to 3.
  ++session->editCounter;
  EXPECT_EQ(HistogramCounts(*app.filtering, doc(), 0)[120], 3u);
  // A changed selection causes a recount by itself, with the counter left alone. Both selected
  // pixels are colour 2, so bin 60 is empty.
  session->selection = Selection::Rectangle(2, 0, 3, 0, 4, 2);
  EXPECT_EQ(HistogramCounts(*app.filtering, doc(), 0)[120], 2u);
  EXPECT_EQ(HistogramCounts(*app.filtering, doc(), 0)[60], 0u);
}

}  // namespace
}  // namespace qrl
