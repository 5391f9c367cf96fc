/*
 * Checks both palette makers on small hand-built pictures whose right answers can be worked out by
 * hand, and on large generated ones where two runs are compared instead. Pictures are flat byte
 * vectors, four bytes a pixel, mostly grown by one helper; the merged results are then read
 * through the palette, the colour lookup and the descriptive sentence. Listeners passed as
 * progress objects record what they are told, and some refuse to go on, which shows how a
 * reduction behaves when stopped.
 */
#include "palette/colour_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "palette/colour_convert.h"
#include "palette/tests/recording_progress.h"

namespace qrl {
namespace {

// Appends the same pixel `count` times, so `count` acts as the colour's weight; the default alpha
// of 255 makes it count.
void Add(std::vector<uint8_t>& px, Rgb c, int count = 1, uint8_t alpha = 255) {
  for (int i = 0; i < count; ++i) px.insert(px.end(), {c.r, c.g, c.b, alpha});
}

// Ignores the fraction and counts calls: with stopAt 3 the first two reports return true, the
// third and later ones false.
struct StopAfter : ReductionProgress {
  int reports = 0, stopAt;
  std::vector<std::string> texts;
  explicit StopAfter(int n) : stopAt(n) {}
  void SetText(const std::string& t) override { texts.push_back(t); }
  bool Report(double) override { return ++reports < stopAt; }
};

TEST(MergeAlikeColours, ColoursThatFitAreKeptInKeyOrder) {
  std::vector<uint8_t> px;
  // Added with red falling from 199 to 0, yet expected back in rising key order. Red is the key's
  // top byte, so a colour's index equals its red value: {5, 7, 250} is entry 5.
  for (int i = 199; i >= 0; --i) Add(px, Rgb{uint8_t(i), 7, uint8_t(255 - i)});
  // Alpha 127 is the highest value that is still left out; the same colour comes back below with
  // 128, the lowest that counts.
  Add(px, Rgb{1, 2, 3}, 1, 127);  // not counted
  ColourReduction r;
  ASSERT_TRUE(MergeAlikeColours(px, 256, {}, r));
  EXPECT_FALSE(r.merged);
  EXPECT_EQ(r.colourCount, 200);
  ASSERT_EQ(r.palette.size(), 200u);
  EXPECT_EQ(r.palette[0], (Rgb{0, 7, 255}));
  EXPECT_EQ(r.palette[199], (Rgb{199, 7, 56}));
  EXPECT_EQ(r.IndexOf({5, 7, 250}), 5);
  EXPECT_EQ(r.IndexOf({1, 2, 3}), ColourReduction::kNoColour);
  EXPECT_EQ(DescribeColourCount(r, 256), "This picture has 200 colours: all kept exactly.");
  Add(px, Rgb{1, 2, 3}, 1, 128);  // counted
  // The result object is used again, so the call must start its counts and lookup afresh: 201
  // colours, not 401.
  ASSERT_TRUE(MergeAlikeColours(px, 256, {}, r));
  EXPECT_EQ(r.colourCount, 201);
}

TEST(MergeAlikeColours, TwoColoursIntoOneAndLimits) {
  std::vector<uint8_t> px;
  Add(px, {0, 0, 0}, 3);
  Add(px, {100, 100, 100}, 1);
  // Limits of 0 and -5 are clamped to 1, so all three runs must give the same single entry.
  for (int limit : {1, 0, -5}) {
    SCOPED_TRACE(limit);
    ColourReduction r;
    ASSERT_TRUE(MergeAlikeColours(px, limit, {}, r));
    ASSERT_EQ(r.palette.size(), 1u);
    // The mean of the red, green and blue values weighted by pixels: (3 x 0 + 1 x 100) / 4 = 25.
    EXPECT_EQ(r.palette[0], (Rgb{25, 25, 25}));
    Lab a = RgbToLab(0, 0, 0), b = RgbToLab(100, 100, 100);
    // The reported distance is the plain one between the two groups, without their pixel counts.
    EXPECT_NEAR(r.largestMerge, std::hypot(a.l - b.l, a.a - b.a, a.b - b.b), 1e-9);
    EXPECT_TRUE(r.merged);
    EXPECT_EQ(r.IndexOf({100, 100, 100}), 0);
  }
  std::vector<uint8_t> many;
  // 300 distinct colours: reds 0 to 255 with green 0, then reds 0 to 43 with green 40. A limit of
  // 300 is clamped to 256, so they still don't fit.
  for (int i = 0; i < 300; ++i) Add(many, Rgb{uint8_t(i % 256), uint8_t(i / 256 * 40), 9});
  ColourReduction r;
  ASSERT_TRUE(MergeAlikeColours(many, 300, {}, r));
  EXPECT_EQ(r.palette.size(), 256u);
}

TEST(MergeAlikeColours, SnappingToTheMachineAndTheReport) {
  std::vector<uint8_t> px;
  for (int i = 0; i < 300; ++i) Add(px, Rgb{uint8_t(i % 150), uint8_t(i < 150 ? 0 : 1), 0});
  // The top three bits are repeated in the lowest three: red 149 (0x95) becomes 0x84. Reds 0 to
  // 149 give top bits 0 to 4, hence five colours after snapping.
  auto snap = [](Rgb c) { return Rgb{uint8_t((c.r & 0xE0) | (c.r >> 5)), 0, 0}; };  // 3 bits, green dropped
  ColourReduction r;
  ASSERT_TRUE(MergeAlikeColours(px, 256, snap, r));
  EXPECT_EQ(r.colourCount, 300);
  EXPECT_EQ(r.depthColourCount, 5);
  // Whether colours fit is judged after snapping: 300 is over the limit but 5 is not, so nothing
  // is merged.
  EXPECT_EQ(DescribeColourCount(r, 256),
            "This picture has 300 colours (5 at the colour depth it was opened into): all kept exactly.");
  ASSERT_TRUE(MergeAlikeColours(px, 2, snap, r));
  // Only the first 124 characters are compared, which leaves the end of the sentence free to
  // change.
  EXPECT_EQ(DescribeColourCount(r, 2).substr(0, 124),
            "This picture has 300 colours (5 at the colour depth it was opened into). The most alike were merged until "
            "they fitted 2: the");
}

TEST(MergeAlikeColours, WeightedMeasureRulesPastWhatTheEyeSees) {
  // Two big groups 4 apart and two single pixels 6 apart: past 2.3 the
  // single pixels merge first, since they change the picture least.
  std::vector<uint8_t> px;
  Add(px, {100, 100, 100}, 1000);
  Add(px, {100, 100, 110}, 1000);
  Add(px, {0, 200, 0}, 1);
  Add(px, {0, 200, 16}, 1);
  ColourReduction r;
  // Four colours and a limit of 3 leave one merge to make, so the pair that ends up sharing an
  // index shows which was chosen.
  ASSERT_TRUE(MergeAlikeColours(px, 3, {}, r));
  ASSERT_EQ(r.palette.size(), 3u);
  EXPECT_NE(r.IndexOf({100, 100, 100}), r.IndexOf({100, 100, 110}));
  EXPECT_EQ(r.IndexOf({0, 200, 0}), r.IndexOf({0, 200, 16}));
}

TEST(MergeAlikeColours, ManyColoursAndStopping) {
  std::vector<uint8_t> px;
  for (int i = 0; i < 200000; ++i) Add(px, Rgb{uint8_t(i * 7), uint8_t(i * 13 >> 3), uint8_t(i >> 9)});
  ColourReduction r;
  // A count of 2^30 is far beyond the reports expected here, so this listener only records the
  // texts.
  StopAfter never(1 << 30);
  ASSERT_TRUE(MergeAlikeColours(px, 16, {}, r, &never));
  EXPECT_EQ(r.palette.size(), 16u);
  EXPECT_GT(r.colourCount, 4096);
  EXPECT_EQ(never.texts.front(), "Counting the colours...");
  EXPECT_EQ(never.texts[1].substr(0, 34), "Merging colours closer than 1.00 (");
  EXPECT_EQ(never.texts.back(), "Merging the colours that change the picture least...");
  // Samples every 997th pixel by repeating the formula above. A colour that was missed would give
  // kNoColour, 65535, and fail the bound too.
  for (int i = 0; i < 200000; i += 997)
    EXPECT_LT(r.IndexOf({uint8_t(i * 7), uint8_t(i * 13 >> 3), uint8_t(i >> 9)}), 16);
  StopAfter stop(3);
  EXPECT_FALSE(MergeAlikeColours(px, 16, {}, r, &stop));
}

// Once colours are merged, every colour goes to the palette entry nearest to
// it in L*a*b*, and big pictures (counted in a table of every colour) give
// the same result as small ones (whose colours are sorted).
TEST(MergeAlikeColours, ColoursGoToTheirNearestEntryAtEverySize) {
  std::vector<uint8_t> small;
  for (int i = 0; i < 6000; ++i)
    Add(small, Rgb{uint8_t(i * 37 % 256), uint8_t(i * 11 % 200 + i % 7), uint8_t((i * i) % 256)}, 1 + i % 5);
  std::vector<uint8_t> big;
  // The small picture has 18,000 pixels, so this is 4,194,304 / 18,000 + 1 = 234 copies, or
  // 4,212,000 pixels. Whole copies keep the colours' proportions, so the palette should not
  // change.
  const size_t copies = (size_t(1) << 22) / (small.size() / 4) + 1;  // past a quarter of the colour keys
  big.reserve(small.size() * copies);
  for (size_t k = 0; k < copies; ++k) big.insert(big.end(), small.begin(), small.end());
  ColourReduction r, rBig;
  ASSERT_TRUE(MergeAlikeColours(small, 48, {}, r));
  ASSERT_TRUE(MergeAlikeColours(big, 48, {}, rBig));
  EXPECT_EQ(r.palette, rBig.palette);
  EXPECT_EQ(r.colourCount, rBig.colourCount);
  std::vector<Lab> entries;
  for (Rgb c : r.palette) entries.push_back(RgbToLab(c.r, c.g, c.b));
  for (size_t i = 0; i < small.size(); i += 4) {
    Rgb c{small[i], small[i + 1], small[i + 2]};
    ASSERT_EQ(r.IndexOf(c), rBig.IndexOf(c));
    Lab lab = RgbToLab(c.r, c.g, c.b);
    auto d2 = [&](const Lab& e) { return std::pow(e.l - lab.l, 2) + std::pow(e.a - lab.a, 2) + std::pow(e.b - lab.b, 2); };
    double best = 1e300;
    for (const Lab& e : entries) best = std::min(best, d2(e));
    // Compares distances, not indices, so either of two equally near entries is accepted.
    ASSERT_NEAR(d2(entries[r.IndexOf(c)]), best, 1e-9) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(MergeAlikeColours, TransparentPicture) {
  std::vector<uint8_t> px;
  Add(px, {1, 2, 3}, 10, 0);
  ColourReduction r;
  // Nothing to count is still a success, but with an empty palette; the median cut below gives
  // black instead. Callers must allow for the difference.
  ASSERT_TRUE(MergeAlikeColours(px, 16, {}, r));
  EXPECT_TRUE(r.palette.empty());
  EXPECT_EQ(r.IndexOf({1, 2, 3}), ColourReduction::kNoColour);
  EXPECT_EQ(MedianCutPalette(px, 16), (std::vector<Rgb>{{0, 0, 0}}));
  EXPECT_EQ(MedianCutPalette({}, 16), (std::vector<Rgb>{{0, 0, 0}}));
}

// The cut reports rising fractions up to 1 and gives the same colours as
// without a listener; refused at the first report it stops with black alone.
TEST(MedianCutPalette, ReportsAndStops) {
  std::vector<uint8_t> px;
  for (int i = 0; i < 200; ++i) Add(px, Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)}, 1 + i % 3);
  testing::RecordingProgress listen;
  EXPECT_EQ(MedianCutPalette(px, 16, &listen), MedianCutPalette(px, 16));
  // Sixteen boxes are asked for and there are 200 colours to fill them.
  ASSERT_GE(listen.heard.size(), 16u) << "at least once a box";
  EXPECT_TRUE(std::is_sorted(listen.heard.begin(), listen.heard.end()));
  EXPECT_DOUBLE_EQ(listen.heard.back(), 1.0);
  testing::RecordingProgress refuse;
  refuse.stopAt = 0;
  EXPECT_EQ(MedianCutPalette(px, 16, &refuse), (std::vector<Rgb>{{0, 0, 0}}));
  EXPECT_EQ(refuse.heard.size(), 1u) << "nothing sorted or cut after the refusal";
}

// A large picture's colours are sorted with reports on the way, so a stop
// asked during the sort ends it there, and the colours chosen are the same.
TEST(MedianCutPalette, AStopDuringTheSortOfALargePictureEndsItThere) {
  std::vector<uint8_t> px(size_t(1024) * 1024 * 4);
  for (size_t i = 0; i < px.size() / 4; ++i) {
    // The multiplication wraps at 32 bits and scatters neighbouring pixels over the colour cube:
    // pixel 1 gives 0x9E3779B1, so red 158, green 55, blue 121. The lowest byte is dropped.
    const uint32_t c = uint32_t(i * 2654435761u);
    px[i * 4] = uint8_t(c >> 24), px[i * 4 + 1] = uint8_t(c >> 16), px[i * 4 + 2] = uint8_t(c >> 8);
    px[i * 4 + 3] = 255;
  }
  testing::RecordingProgress listen;
  const std::vector<Rgb> colours = MedianCutPalette(px, 64, &listen);
  EXPECT_EQ(colours, MedianCutPalette(px, 64));
  EXPECT_TRUE(std::is_sorted(listen.heard.begin(), listen.heard.end()));
  const auto during = std::count_if(listen.heard.begin(), listen.heard.end(),
                                    [](double f) { return f > 0.1 && f < 0.4; });
  EXPECT_GE(during, 3) << "reports while the colours are sorted";
  testing::RecordingProgress refuse;
  // Just inside the 0.1 to 0.4 span counted above, so the refusal falls within the sort.
  refuse.stopAt = 0.11;
  EXPECT_EQ(MedianCutPalette(px, 64, &refuse), (std::vector<Rgb>{{0, 0, 0}}));
  ASSERT_FALSE(refuse.heard.empty());
  EXPECT_LT(refuse.heard.back(), 0.4) << "stopped inside the sort, not after it";
}

TEST(MedianCutPalette, Cases) {
  std::vector<uint8_t> two;
  Add(two, {0, 0, 0}, 3);
  Add(two, {100, 100, 100}, 1);
  EXPECT_EQ(MedianCutPalette(two, 1), (std::vector<Rgb>{{25, 25, 25}}));
  EXPECT_EQ(MedianCutPalette(two, 0), (std::vector<Rgb>{{25, 25, 25}}));
  std::vector<uint8_t> ten;
  for (int i = 0; i < 10; ++i) Add(ten, Rgb{uint8_t(i * 20), 0, 0}, i + 1);
  // Ten colours can't fill 16 boxes; the palette stays at ten, without repeats or padding.
  EXPECT_EQ(MedianCutPalette(ten, 16).size(), 10u);
  // The first colour holds most pixels: it ends alone in the first box.
  std::vector<uint8_t> heavy;
  Add(heavy, {0, 0, 0}, 10);
  Add(heavy, {10, 0, 0}, 1);
  Add(heavy, {20, 0, 0}, 1);
  // The first colour holds 10 of 12 pixels, already past half, so the cut comes right after it;
  // the other two average to (10 + 20) / 2 = 15.
  EXPECT_EQ(MedianCutPalette(heavy, 2), (std::vector<Rgb>{{0, 0, 0}, {15, 0, 0}}));
  // Red and green ranges of equal weight (red 4 x 3 = green 3 x 4): the split is on red.
  std::vector<uint8_t> tie;
  Add(tie, {0, 3, 0});
  Add(tie, {4, 0, 0});
  Add(tie, {2, 1, 0});
  // Sorted by red, {0, 3, 0} comes first and the other two average to {3, 0.5, 0}, with the half
  // rounded up. A split on green would have put {4, 0, 0} first.
  EXPECT_EQ(MedianCutPalette(tie, 2), (std::vector<Rgb>{{0, 3, 0}, {3, 1, 0}}));
}

}  // namespace
}  // namespace qrl
