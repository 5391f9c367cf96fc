// Hold-And-Modify: an independent walk of the coded values checks the
// decoder, and the encoder's result decodes close to the picture.
#include "machines/ham.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <lodepng.h>
#include <unordered_map>

namespace qrl {
namespace {

std::vector<uint8_t> Rgba(const std::vector<Rgb>& colours) {
  std::vector<uint8_t> out;
  for (const Rgb& c : colours) out.insert(out.end(), {c.r, c.g, c.b, 255});
  return out;
}

TEST(Ham, DecodeHoldsAndModifiesOneGun) {
  const std::vector<Rgb> base = {{0, 0, 0}, {255, 0, 0}};
  // HAM6: base 1, then blue to 15 (255), green to 8 (136), red to 0; the
  // second row starts from base 0 again and modifies red to 1 (17).
  const std::vector<uint8_t> values = {0x01, 0x1F, 0x38, 0x20, 0x21, 0x00, 0x00, 0x00};
  const std::vector<uint8_t> shown = DecodeHam(values, 4, 2, base, false);
  EXPECT_EQ(shown, Rgba({{255, 0, 0}, {255, 0, 255}, {255, 136, 255}, {0, 136, 255},
                         {17, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
  // HAM8 shows a 6-bit change as data x 4 + data / 16, whatever the gun held.
  const std::vector<uint8_t> eight = DecodeHam({0x01, 0x80 | 0x3F}, 2, 1, {{0, 0, 0}, {3, 3, 3}}, true);
  EXPECT_EQ(eight, Rgba({{3, 3, 3}, {255, 3, 3}}));
  EXPECT_TRUE(DecodeHam({1, 2}, 4, 1, base, false).empty()) << "too few values";
}

TEST(Ham, EncodingDecodesCloseAndBaseColoursExactly) {
  struct Case {
    const char* name;
    bool ham8, dither;
    int32_t tolerance;
  } cases[] = {{"HAM6", false, false, 12}, {"HAM8", true, false, 3}, {"HAM6 dithered", false, true, 40}};
  const int32_t w = 64, h = 8;
  std::vector<Rgb> picture;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) picture.push_back(Rgb{uint8_t(x * 4), uint8_t(y * 30), uint8_t(255 - x * 4)});
  const std::vector<uint8_t> rgba = Rgba(picture);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HamOptions options;
    options.dither = c.dither;
    std::vector<Rgb> base = ChooseHamPalette(rgba, w, h, c.ham8);
    ASSERT_FALSE(base.empty());
    EXPECT_LE(base.size(), c.ham8 ? 64u : 16u);
    const std::vector<uint8_t> values = EncodeHam(rgba, w, h, c.ham8, base, options);
    ASSERT_EQ(values.size(), size_t(w * h));
    const std::vector<uint8_t> shown = DecodeHam(values, w, h, base, c.ham8);
    int64_t total = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
      for (size_t g = 0; g < 3; ++g) total += std::abs(int32_t(rgba[i + g]) - int32_t(shown[i + g]));
    EXPECT_LE(total / int64_t(w * h * 3), c.tolerance);
  }
  // A picture of base colours only comes back exactly.
  std::vector<Rgb> base = {{0, 0, 0}, {255, 255, 255}, {17, 34, 51}};
  const std::vector<uint8_t> flat = Rgba({{255, 255, 255}, {17, 34, 51}, {0, 0, 0}, {17, 34, 51}});
  EXPECT_EQ(DecodeHam(EncodeHam(flat, 4, 1, false, base, {}), 4, 1, base, false), flat);
  EXPECT_TRUE(EncodeHam(flat, 5, 1, false, base, {}).empty());
}

TEST(Ham, BasePaletteAndColourCount) {
  std::vector<Rgb> palette(20, Rgb{});
  palette[0] = {250, 7, 9};
  const std::vector<Rgb> six = HamBasePalette(palette, false);
  ASSERT_EQ(six.size(), 16u);
  EXPECT_EQ(six[0], (Rgb{255, 0, 17}));
  // HAM8: 64 colours, black past the palette's 20, guns at 6 bits shown.
  const std::vector<Rgb> eight = HamBasePalette(palette, true);
  ASSERT_EQ(eight.size(), 64u);
  EXPECT_EQ(eight[0], (Rgb{251, 8, 8}));
  EXPECT_EQ(eight[63], (Rgb{}));
  std::vector<uint8_t> rgba = Rgba({{1, 2, 3}, {1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  rgba[15] = 0;  // the last is see-through
  EXPECT_EQ(CountRgbaColours(rgba), 2u);
}

TEST(Ham, TheMachinesRules) {
  // Decoding: HAM6 0x25 (red, data 5) after black; HAM8 blue data 63 and 1.
  EXPECT_EQ(DecodeHam({0x25}, 1, 1, {{0, 0, 0}}, false), Rgba({{85, 0, 0}}));
  EXPECT_EQ(DecodeHam({0x40 | 63, 0x40 | 1}, 2, 1, {{0, 0, 0}}, true), Rgba({{0, 0, 255}, {0, 0, 4}}));
  // ... whatever low bits the held gun had.
  EXPECT_EQ(DecodeHam({0x00, 0x40 | 1}, 2, 1, {{0, 0, 3}}, true), Rgba({{0, 0, 3}, {0, 0, 4}}));
  // A base colour number past the palette shows black, not base colour 0.
  EXPECT_EQ(DecodeHam({0x05}, 1, 1, {{9, 9, 9}}, false), Rgba({{0, 0, 0}}));

  // A 1 x 1 picture: the nearest base colour, unless one modify step from
  // base colour 0 comes nearer; the search and the greedy pass agree.
  struct Case {
    const char* name;
    Rgb pixel;
    uint8_t value;
  } cases[] = {{"base colour", {200, 0, 0}, 0x01}, {"modify blue", {0, 0, 255}, 0x1F}, {"modify green", {0, 119, 0}, 0x37}};
  for (const Case& c : cases)
    for (bool search : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (search ? " searched" : " greedy"));
      std::vector<Rgb> base = {{0, 0, 0}, {204, 0, 0}};
      HamOptions options;
      options.search = search;
      EXPECT_EQ(EncodeHam(Rgba({c.pixel}), 1, 1, false, base, options), std::vector<uint8_t>{c.value});
    }

  // Greedy pass: (0, 0, 17) is base colour 1 and also black with blue 1;
  // the tie goes to the base colour.
  std::vector<Rgb> tie = {{0, 0, 0}, {0, 0, 17}};
  HamOptions greedy;
  greedy.search = false;
  EXPECT_EQ(EncodeHam(Rgba({{0, 0, 17}}), 1, 1, false, tie, greedy), std::vector<uint8_t>{0x01});

  // Dithering: the first pixel shows 238 for 250, and its error takes the
  // second past 255; clamped, it still wants white and gets green raised
  // (wrapped round to a dark grey it would take black).
  std::vector<Rgb> grey = {{0, 0, 0}, {238, 238, 238}};
  HamOptions dither;
  dither.dither = true;
  const std::vector<uint8_t> dithered = EncodeHam(Rgba({{250, 250, 250}, {255, 255, 255}}), 2, 1, false, grey, dither);
  EXPECT_EQ(DecodeHam(dithered, 2, 1, grey, false), Rgba({{238, 238, 238}, {238, 255, 238}}));

  // The base list as used comes back: an empty one chosen, a long one cut.
  std::vector<Rgb> chosen, longer(70, Rgb{1, 2, 3});
  EncodeHam(Rgba({{0, 0, 0}, {255, 255, 255}}), 2, 1, false, chosen, {});
  EXPECT_EQ(chosen, (std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}}));
  EncodeHam(Rgba({{0, 0, 0}}), 1, 1, true, longer, {});
  EXPECT_EQ(longer.size(), 64u);

  // Only see-through pixels: an empty weighted sample, so the first median
  // cut (black alone) is the answer.
  std::vector<uint8_t> clear = Rgba({{200, 10, 10}, {10, 200, 10}});
  clear[3] = clear[7] = 0;
  EXPECT_EQ(ChooseHamPalette(clear, 2, 1, false), std::vector<Rgb>{Rgb{}});

  // Merging: a state of the same colour takes only a cheaper candidate.
  std::vector<HamState> states;
  HamAddState(states, {1, 1, 1}, 50, 0, 7);
  HamAddState(states, {1, 1, 1}, 60, 1, 8);
  HamAddState(states, {2, 2, 2}, 10, 1, 9);
  HamAddState(states, {1, 1, 1}, 40, 2, 6);
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states[0].cost, 40);
  EXPECT_EQ(states[0].parent, 2);
  EXPECT_EQ(states[0].value, 6);
}

// The photo fixture, 120 x 80, as RGBA.
std::vector<uint8_t> Photo(uint32_t& w, uint32_t& h) {
  std::ifstream in(std::string(QRL_SOURCE_DIR) + "/document/tests/photo_fixture.png", std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> rgba;
  EXPECT_EQ(lodepng::decode(rgba, w, h, png), 0u);
  return rgba;
}

// The earlier choice of base colours, kept as the mark to beat: the commonest
// colours at HAM6's steps, those whose left neighbour differs in two or more
// guns counted four times.
std::vector<Rgb> CommonestColours(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool ham8) {
  std::unordered_map<uint32_t, uint32_t> counts;
  auto snap = [](const uint8_t* p) {
    return uint32_t((p[0] + 8) / 17) | uint32_t((p[1] + 8) / 17) << 8 | uint32_t((p[2] + 8) / 17) << 16;
  };
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
      const uint32_t c = snap(p), l = x > 0 ? snap(p - 4) : ~0u;
      const int32_t changed = x == 0 ? 3 : ((c ^ l) & 0xFF ? 1 : 0) + ((c ^ l) & 0xFF00 ? 1 : 0) + ((c ^ l) & 0xFF0000 ? 1 : 0);
      counts[c] += changed >= 2 ? 4 : 1;
    }
  std::vector<std::pair<uint32_t, uint32_t>> sorted(counts.begin(), counts.end());
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  std::vector<Rgb> out;
  for (size_t i = 0; i < sorted.size() && out.size() < (ham8 ? 64u : 16u); ++i)
    out.push_back(Rgb{uint8_t((sorted[i].first & 0xFF) * 17), uint8_t((sorted[i].first >> 8 & 0xFF) * 17),
                      uint8_t((sorted[i].first >> 16 & 0xFF) * 17)});
  return out;
}

TEST(Ham, ChosenBaseColoursAndTheSearchBeatTheSimplerWays) {
  uint32_t w = 0, h = 0;
  const std::vector<uint8_t> photo = Photo(w, h);
  ASSERT_EQ(photo.size(), size_t(w) * h * 4);
  for (bool ham8 : {false, true}) {
    SCOPED_TRACE(ham8 ? "HAM8" : "HAM6");
    const std::vector<Rgb> chosen = ChooseHamPalette(photo, int32_t(w), int32_t(h), ham8);
    const int64_t cost = HamCost(photo, int32_t(w), int32_t(h), ham8, chosen);
    // Never worse than the plain median cut it starts from.
    EXPECT_LE(cost, HamCost(photo, int32_t(w), int32_t(h), ham8, QuantiseHamBase(photo, ham8)));
    const int64_t commonest =
        HamCost(photo, int32_t(w), int32_t(h), ham8, HamBasePalette(CommonestColours(photo, int32_t(w), int32_t(h), ham8), ham8));
    EXPECT_LT(cost, commonest);
    // The best path costs less than the greedy pass with the same colours.
    std::vector<Rgb> base = chosen;
    HamOptions greedy;
    greedy.search = false;
    const std::vector<uint8_t> shown =
        DecodeHam(EncodeHam(photo, int32_t(w), int32_t(h), ham8, base, greedy), int32_t(w), int32_t(h), base, ham8);
    int64_t greedyCost = 0;
    for (size_t i = 0; i < photo.size(); i += 4) {
      const int64_t dr = photo[i] - shown[i], dg = photo[i + 1] - shown[i + 1], db = photo[i + 2] - shown[i + 2];
      greedyCost += 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    }
    EXPECT_LT(cost, greedyCost);
    std::printf("%s: cost %lld, commonest colours %lld, greedy %lld (per pixel %.1f, %.1f, %.1f)\n",
                ham8 ? "HAM8" : "HAM6", (long long)cost, (long long)commonest, (long long)greedyCost,
                double(cost) / (w * h), double(commonest) / (w * h), double(greedyCost) / (w * h));
  }
}

}  // namespace
}  // namespace qrl
