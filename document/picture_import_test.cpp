// Decoded pictures made into documents: what a palette picture keeps, when a
// full-colour picture is kept exactly, merged or left true colour, the screen
// mode and machine of the result, and the current frame back as RGBA.
#include "document/picture_import.h"

#include <gtest/gtest.h>

#include <set>

#include "machines/builtin_systems.h"
#include "palette/colour_reduction.h"

namespace qrl {
namespace {

DecodedImage DecodedPalettePicture(int32_t w, int32_t h, std::vector<uint8_t> numbers, std::vector<Rgb> palette,
                            int32_t seeThrough = -1) {
  DecodedImage p;
  p.width = w;
  p.height = h;
  p.isPalette = true;
  p.indices = std::move(numbers);
  p.palette = std::move(palette);
  p.seeThrough = seeThrough;
  return p;
}

// A full-colour picture of `colours` distinct opaque colours in turn, and
// `clear` see-through pixels at its end.
DecodedImage DecodedColourfulPicture(int32_t w, int32_t h, int32_t colours, int32_t clear = 0) {
  DecodedImage p;
  p.width = w;
  p.height = h;
  p.rgba.resize(size_t(w) * size_t(h));
  for (size_t i = 0; i < p.rgba.size(); ++i) {
    const uint32_t k = uint32_t(i % size_t(colours));
    p.rgba[i] = 0xFF000000u | (k * 37 % 256) | (k * 11 % 256) << 8 | (k / 7 % 256) << 16;
  }
  for (int32_t i = 0; i < clear; ++i) p.rgba[p.rgba.size() - 1 - size_t(i)] = 0x10FFFFFFu;
  return p;
}

TEST(PictureToDocument, PalettePicturesKeepTheirNumbersWithinTheirPalette) {
  const PictureImportOptions options;
  const std::vector<Rgb> sixteen(16, Rgb{9, 9, 9});
  struct Case {
    const char* what;
    DecodedImage picture;
    size_t paletteSize;
    uint8_t seeThrough;
    std::vector<uint8_t> numbers;
  } cases[] = {
      {"one colour gets black second", DecodedPalettePicture(2, 1, {0, 0}, {Rgb{5, 6, 7}}), 3, 2, {0, 0}},
      {"300 entries keep the first 256", DecodedPalettePicture(2, 1, {255, 1}, std::vector<Rgb>(300, Rgb{1, 1, 1})), 256, 0,
       {255, 1}},
      // Without a see-through colour of its own (none, or one past the
      // palette) a picture gets a spare black entry as its see-through
      // colour, so none of its own colours turns see-through; with 256
      // colours, the first number no pixel uses.
      // Numbers past the palette stay, shown black: the palette is lengthened.
      {"number 20 of 16 colours", DecodedPalettePicture(2, 1, {20, 3}, sixteen), 22, 21, {20, 3}},
      {"see-through 300", DecodedPalettePicture(2, 1, {1, 2}, sixteen, 300), 17, 16, {1, 2}},
      {"see-through past the palette", DecodedPalettePicture(2, 1, {1, 2}, sixteen, 40), 17, 16, {1, 2}},
      {"see-through 7", DecodedPalettePicture(2, 1, {7, 2}, sixteen, 7), 16, 7, {7, 2}},
      {"numbers cut short are filled with 0", DecodedPalettePicture(3, 1, {5}, sixteen), 17, 16, {5, 0, 0}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    bool reduced = true;
    auto doc = PictureToDocument(c.picture, options, &reduced, error, nullptr);
    ASSERT_TRUE(doc) << error;
    EXPECT_FALSE(reduced);
    EXPECT_FALSE(doc->IsTrueColour());
    EXPECT_EQ(doc->palettes[0].colours.size(), c.paletteSize);
    EXPECT_EQ(doc->seeThrough, c.seeThrough);
    EXPECT_EQ(doc->layers[0].pixels, c.numbers);
  }
  std::string error;
  auto one = PictureToDocument(cases[0].picture, options, nullptr, error, nullptr);
  EXPECT_EQ(one->palettes[0].colours[1], (Rgb{0, 0, 0}));
}

TEST(PictureToDocument, FullColourPicturesAreKeptExactlyMergedOrLeftTrueColour) {
  PictureImportOptions reduce;
  reduce.keepTrueColour = false;
  reduce.colours = 256;
  std::string error, note;
  bool reduced = true;

  // 255 opaque colours and see-through pixels fit 256 entries exactly.
  auto doc = PictureToDocument(DecodedColourfulPicture(64, 8, 255, 3), reduce, &reduced, error, &note);
  ASSERT_TRUE(doc) << error;
  EXPECT_FALSE(reduced);
  EXPECT_EQ(doc->palettes[0].colours.size(), 256u);
  EXPECT_EQ(doc->palettes[0].colours[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(doc->layers[0].pixels.back(), 0);
  EXPECT_EQ(note, "Opened a 64 x 8 picture with 256 colours.");

  // An opaque picture gets a spare entry as its see-through colour, so that
  // none of its own colours turns see-through.
  doc = PictureToDocument(DecodedColourfulPicture(4, 4, 3), reduce, &reduced, error, &note);
  ASSERT_TRUE(doc) << error;
  EXPECT_FALSE(reduced);
  ASSERT_EQ(doc->palettes[0].colours.size(), 4u);
  EXPECT_EQ(doc->seeThrough, 3);
  for (uint8_t n : doc->layers[0].pixels) EXPECT_LT(n, 3);
  EXPECT_EQ(note, "Opened a 4 x 4 picture with 3 colours.");

  // 256 opaque colours are merged; without see-through pixels every entry is
  // the picture's own, colour 0 included.
  for (int32_t dither : {0, 2}) {
    SCOPED_TRACE(dither);
    reduce.dither = dither;
    doc = PictureToDocument(DecodedColourfulPicture(64, 8, 256), reduce, &reduced, error, &note);
    ASSERT_TRUE(doc) << error;
    EXPECT_TRUE(reduced);
    EXPECT_EQ(doc->palettes[0].colours.size(), 256u);
    const std::set<uint8_t> used(doc->layers[0].pixels.begin(), doc->layers[0].pixels.end());
    EXPECT_TRUE(used.count(0));
    EXPECT_EQ(note.rfind("Opened a 64 x 8 picture and reduced it to 256 colours. This picture has 256 colours", 0), 0u)
        << note;
  }

  // A reduced picture with see-through pixels keeps entry 0 for them.
  reduce.colours = 16;
  doc = PictureToDocument(DecodedColourfulPicture(64, 8, 300, 5), reduce, &reduced, error, nullptr);
  ASSERT_TRUE(doc) << error;
  EXPECT_TRUE(reduced);
  EXPECT_LE(doc->palettes[0].colours.size(), 16u);
  EXPECT_EQ(doc->layers[0].pixels.back(), 0);
  EXPECT_EQ(std::count(doc->layers[0].pixels.begin(), doc->layers[0].pixels.end(), 0), 5);

  // Kept as true colour, whatever the count; too few colours are refused.
  doc = PictureToDocument(DecodedColourfulPicture(64, 8, 300), PictureImportOptions{}, &reduced, error, nullptr);
  ASSERT_TRUE(doc);
  EXPECT_TRUE(doc->IsTrueColour());
  EXPECT_FALSE(reduced);
  DecodedImage shortPicture = DecodedColourfulPicture(4, 4, 3);
  shortPicture.rgba.resize(15);
  EXPECT_FALSE(PictureToDocument(shortPicture, reduce, nullptr, error, nullptr));
  EXPECT_EQ(error, "The picture data is incomplete.");
}

TEST(PictureToDocument, TheModeIsNamedByTheSizeAndTheMachineIsTheOptions) {
  PictureImportOptions reduce;
  reduce.keepTrueColour = false;
  reduce.dither = 0;
  reduce.colours = 8;
  ASSERT_GT(BuiltInSystems().size(), 1u);
  const SystemProfile& other = BuiltInSystems()[1];
  reduce.machine = &other;
  std::string error;
  auto doc = PictureToDocument(DecodedColourfulPicture(1920, 1080, 400), reduce, nullptr, error, nullptr);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->mode.name, "Opened 1920 x 1080");
  EXPECT_EQ(doc->mode.pixelWidth, 1);
  EXPECT_EQ(doc->mode.maxColours, 256);
  EXPECT_EQ(doc->system.FullName(), other.FullName());
  EXPECT_FALSE(doc->changed);

  // Not reduced: the first built-in machine.
  doc = PictureToDocument(DecodedPalettePicture(2, 2, {0, 1, 1, 0}, {Rgb{}, Rgb{1, 1, 1}}), reduce, nullptr, error, nullptr);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->mode.name, "Opened 2 x 2");
  EXPECT_EQ(doc->system.FullName(), BuiltInSystems()[0].FullName());

  EXPECT_FALSE(CheckPictureSize(0, 10, 4096, error));
  EXPECT_EQ(error, "The picture is empty or too large (the most is 4096 x 4096).");
  EXPECT_FALSE(PictureToDocument(DecodedPalettePicture(4097, 1, {}, {}), reduce, nullptr, error, nullptr));
  EXPECT_EQ(error, "The picture is empty or too large (the most is 4096 x 4096).");
}

TEST(PictureToDocument, FramesAndPicturesComeBackAsRgba) {
  std::vector<Rgb> sixteen(16);
  for (int i = 0; i < 16; ++i) sixteen[size_t(i)] = Rgb{uint8_t(i), uint8_t(i * 2), uint8_t(i * 3)};
  const DecodedImage picture = DecodedPalettePicture(3, 1, {200, 0, 4}, sixteen, 0);
  std::string error;
  auto doc = PictureToDocument(picture, PictureImportOptions{}, nullptr, error, nullptr);
  ASSERT_TRUE(doc) << error;
  doc->palettes[0].colours = sixteen;  // number 200 past the palette: its last colour
  EXPECT_EQ(FrameToRgba(*doc), (std::vector<uint8_t>{15, 30, 45, 255, 0, 0, 0, 0, 4, 8, 12, 255}));
  EXPECT_EQ(FrameToRgba(*doc, false), (std::vector<uint8_t>{15, 30, 45, 255, 0, 0, 0, 255, 4, 8, 12, 255}));

  // The decoded picture itself: numbers past the palette and the see-through
  // one transparent.
  std::vector<uint8_t> rgba;
  ASSERT_TRUE(PictureToRgba(picture, rgba));
  EXPECT_EQ(rgba, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 4, 8, 12, 255}));
  DecodedImage colours = DecodedColourfulPicture(2, 1, 2);
  colours.rgba = {0x80030201u, 0xFF060504u};
  ASSERT_TRUE(PictureToRgba(colours, rgba));
  EXPECT_EQ(rgba, (std::vector<uint8_t>{1, 2, 3, 0x80, 4, 5, 6, 255}));
  colours.rgba.pop_back();
  EXPECT_FALSE(PictureToRgba(colours, rgba));
  EXPECT_TRUE(rgba.empty());
}

// A grey ramp of 512 distinct colours, 512 x 4, and its mean brightness.
DecodedImage DecodedGreyRamp() {
  DecodedImage p;
  p.width = 512;
  p.height = 4;
  for (int32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 512; ++x) p.rgba.push_back(0xFF000000u | ((x / 2) * 0x10101u + ((x % 2) << 16)));
  return p;
}

double MeanGreen(const std::vector<uint8_t>& numbers, const std::vector<Rgb>& palette) {
  double sum = 0;
  for (uint8_t n : numbers) sum += palette.at(n).g;
  return sum / double(numbers.size());
}

// Stops when told a fraction at or past `stopAt` (while fitting, when
// `fitting` is set), keeping the texts it was given.
class StoppingProgress : public ReductionProgress {
 public:
  StoppingProgress(double stopAt, bool fitting) : stopAt_(stopAt), fitting_(fitting) {}
  void SetText(const std::string& text) override { texts.push_back(text); }
  bool Report(double fraction) override {
    if (fitting_ && (texts.empty() || texts.back() != "Fitting every pixel to them...")) return true;
    return fraction < stopAt_;
  }
  std::vector<std::string> texts;

 private:
  double stopAt_;
  bool fitting_;
};

TEST(FitPictureToPalette, PicturesAreKeptExactlyOrMergedAndFittedWithTheDither) {
  PictureImportOptions options;
  std::vector<uint8_t> numbers;
  std::vector<Rgb> palette;
  int32_t seeThrough = 5;

  // A palette picture as it is, numbers past its palette 0.
  FitPictureToPalette(DecodedPalettePicture(3, 1, {1, 9}, {}, 300), options, numbers, palette, seeThrough);
  EXPECT_EQ(numbers, (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_EQ(palette, (std::vector<Rgb>{Rgb{0, 0, 0}}));
  EXPECT_EQ(seeThrough, 300);

  // 256 opaque colours fit exactly; see-through pixels put black first.
  FitPictureToPalette(DecodedColourfulPicture(32, 8, 256), options, numbers, palette, seeThrough);
  EXPECT_EQ(palette.size(), 256u);
  EXPECT_EQ(seeThrough, -1);
  EXPECT_EQ(numbers[255], 255);
  FitPictureToPalette(DecodedColourfulPicture(32, 8, 200, 2), options, numbers, palette, seeThrough);
  EXPECT_EQ(palette.size(), 201u);
  EXPECT_EQ(palette[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(seeThrough, 0);
  EXPECT_EQ(numbers.back(), 0);
  EXPECT_EQ(numbers[0], 1);

  // A ramp of 512 greys merged to 2: plain fitting darkens or lightens it,
  // the spreading dithers keep its brightness.
  const DecodedImage ramp = DecodedGreyRamp();
  double mean = 0;
  for (uint32_t c : ramp.rgba) mean += double(c >> 8 & 255);
  mean /= double(ramp.rgba.size());
  options.colours = 2;
  double plainMiss = 0;
  for (int32_t dither : {0, 1, 2, 3}) {
    SCOPED_TRACE(dither);
    options.dither = dither;
    FitPictureToPalette(ramp, options, numbers, palette, seeThrough);
    ASSERT_EQ(palette.size(), 2u);
    EXPECT_EQ(seeThrough, -1);
    ASSERT_EQ(numbers.size(), ramp.rgba.size());
    if (dither >= 2) { EXPECT_NEAR(MeanGreen(numbers, palette), mean, 2.0); }
    // Over a stretch of lighter greys of one row, the spreading dithers keep
    // the brightness where the plain fit takes the nearest colour throughout.
    const size_t from = 2 * 512 + 320, to = from + 64;
    double stretch = 0;
    for (size_t i = from; i < to; ++i) stretch += double(ramp.rgba[i] >> 8 & 255) / 64;
    const double shown =
        MeanGreen(std::vector<uint8_t>(numbers.begin() + ptrdiff_t(from), numbers.begin() + ptrdiff_t(to)), palette);
    // (Atkinson spreads three quarters of the error, so it comes nearer
    // than the plain fit but less near.)
    if (dither == 0) plainMiss = std::abs(shown - stretch);
    if (dither == 0) { EXPECT_GT(plainMiss, 12.0); }
    if (dither == 2) { EXPECT_NEAR(shown, stretch, 6.0); }
    if (dither == 3) { EXPECT_LT(std::abs(shown - stretch), plainMiss - 2.0); }
    // Neighbours of the middle grey differ only when dithered.
    const bool mixed = numbers[256] != numbers[258] || numbers[256] != numbers[512 + 256];
    EXPECT_EQ(mixed, dither != 0);
  }
}

TEST(FitPictureToPalette, AStopLeavesTheOutputsOrTheRowsNotReached) {
  PictureImportOptions options;
  options.colours = 4;
  std::vector<uint8_t> numbers = {7};
  std::vector<Rgb> palette = {Rgb{1, 2, 3}};
  int32_t seeThrough = 9;
  StoppingProgress atOnce(0.0, false);
  FitPictureToPalette(DecodedGreyRamp(), options, numbers, palette, seeThrough, &atOnce);
  EXPECT_EQ(numbers, std::vector<uint8_t>{7});
  EXPECT_EQ(palette, (std::vector<Rgb>{Rgb{1, 2, 3}}));
  EXPECT_EQ(seeThrough, 9);

  // Stopped while fitting: the merged colours, and zeros from the first row.
  DecodedImage tall = DecodedGreyRamp();
  for (int k = 0; k < 15; ++k) tall.rgba.insert(tall.rgba.end(), tall.rgba.begin(), tall.rgba.begin() + 2048);
  tall.height = 64;
  StoppingProgress fitting(0.31, true);
  FitPictureToPalette(tall, options, numbers, palette, seeThrough, &fitting);
  ASSERT_FALSE(fitting.texts.empty());
  EXPECT_EQ(fitting.texts.back(), "Fitting every pixel to them...");
  EXPECT_EQ(palette.size(), 4u);
  ASSERT_EQ(numbers.size(), tall.rgba.size());
  EXPECT_NE(std::count(numbers.begin(), numbers.begin() + 16 * 512, 0), 16 * 512);  // rows 0-15 fitted
  EXPECT_EQ(std::count(numbers.begin() + 16 * 512, numbers.end(), 0), 48 * 512);   // the rest not reached
}

}  // namespace
}  // namespace qrl
