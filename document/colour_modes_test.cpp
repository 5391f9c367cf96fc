/*
 * Tests the conversions between palette and true-colour pictures, the remembered palette and the
 * palette lock. Small pictures, often one row high, are built with PalettePicture or
 * TrueColourPicture, converted, and compared number by number, so each expected list can be worked
 * out by hand. Many tests also fill a second frame, because its pixels and colours are stored
 * apart from the current frame's. Refused calls are checked for their message and for leaving the
 * document as it was.
 */
#include "document/colour_modes.h"

#include <gtest/gtest.h>

#include <set>

#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Takes ints so that the tests can write plain numbers and sums; a colour is opaque unless an
// alpha is given.
uint32_t C(int r, int g, int b, int a = 255) { return PackRgba(uint8_t(r), uint8_t(g), uint8_t(b), uint8_t(a)); }

// Black, white, red, green, blue, yellow, grey, dark grey.
const std::vector<Rgb> kEight = {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                 {0, 0, 255},   {255, 255, 0},   {128, 128, 128}, {60, 60, 60}};

using testing::PalettePicture;

std::unique_ptr<Document> TrueColourPicture(int w, int h, std::vector<std::vector<uint32_t>> layers,
                                            uint8_t seeThrough = 0) {
  // Starts as a two-colour palette picture, so layers and a main palette exist, and is then
  // switched to true colour by hand.
  auto d = PalettePicture(w, h, {{0, 0, 0}, {255, 255, 255}}, int(layers.size()), seeThrough);
  d->colourMode = ColourMode::TrueColour;
  for (size_t i = 0; i < layers.size(); ++i) d->layers[i].rgba = layers[i];
  // Cleared last, so that a test finding the flag set knows the call under test set it.
  d->changed = false;
  return d;
}

TEST(RememberOpenedPalette, OnlyOnceAndOnlyForPalettePictures) {
  auto d = PalettePicture(2, 2, kEight, 1, 3);
  d->RememberOpenedPalette();
  EXPECT_EQ(d->openedPalette, kEight);
  EXPECT_EQ(d->openedSeeThrough, 3);
  // Palette and see-through colour both change here, so a second call that stored them again would
  // be noticed.
  d->palettes[0].colours[1] = Rgb{1, 2, 3};
  d->seeThrough = 4;
  d->RememberOpenedPalette();
  EXPECT_EQ(d->openedPalette, kEight);
  EXPECT_EQ(d->openedSeeThrough, 3);

  auto t = TrueColourPicture(1, 1, {{0u}});
  t->RememberOpenedPalette();
  EXPECT_TRUE(t->openedPalette.empty());
}

TEST(MainPalette, CutByTheLock) {
  auto d = PalettePicture(1, 1, kEight);
  EXPECT_EQ(d->MainPalette(), kEight);
  d->lockedColours = 3;
  EXPECT_EQ(d->MainPalette().size(), 3u);
  // A lock beyond the palette's length must not pad it: eight colours stay eight.
  d->lockedColours = 20;
  EXPECT_EQ(d->MainPalette().size(), 8u);
  d->palettes.clear();
  EXPECT_TRUE(d->MainPalette().empty());
}

TEST(ToTrueColour, TrueColourPictureIsLeftAlone) {
  auto d = TrueColourPicture(2, 1, {{C(1, 2, 3), 0u}});
  // A full copy, as the version counters have to stay put as well as the pixels.
  const Document before = *d;
  ToTrueColour(*d);
  EXPECT_EQ(d->layers[0].rgba, before.layers[0].rgba);
  EXPECT_EQ(d->layersVersion, before.layersVersion);
  EXPECT_EQ(d->paletteVersion, before.paletteVersion);
  EXPECT_FALSE(d->changed);
}

TEST(ToTrueColour, EveryLayerOfEveryFrameWithItsFramesColours) {
  auto d = PalettePicture(3, 1, kEight, 2);
  d->layers[0].pixels = {0, 1, 2};
  d->layers[1].pixels = {7, 0, 200};  // 200 is past the palette
  d->AddFrame(1, false);
  // Only the first layer gets numbers in frame 1; the second is left without any to see that none
  // are made up.
  d->frames[1].cels[d->layers[0].id] = {2, 2, 0};
  d->frames[1].hasPalette = true;
  d->frames[1].palette = kEight;
  // Colour 2 is red in the main palette but {10, 20, 30} here, so converting frame 1 with the
  // wrong palette would show.
  d->frames[1].palette[2] = Rgb{10, 20, 30};
  const uint64_t lv = d->layersVersion, pv = d->paletteVersion;

  ToTrueColour(*d);
  EXPECT_EQ(d->colourMode, ColourMode::TrueColour);
  EXPECT_TRUE(d->changed);
  EXPECT_EQ(d->layersVersion, lv + 2);
  EXPECT_EQ(d->paletteVersion, pv + 1);
  EXPECT_EQ(d->openedPalette, kEight);
  // Number 0 is the see-through colour and becomes 0, not opaque black; 1 and 2 become white and
  // red.
  EXPECT_EQ(d->layers[0].rgba, (std::vector<uint32_t>{0u, C(255, 255, 255), C(255, 0, 0)}));
  // 7 is the dark grey; 200 has no colour in the eight-entry palette and ends as transparent as
  // the see-through 0.
  EXPECT_EQ(d->layers[1].rgba, (std::vector<uint32_t>{C(60, 60, 60), 0u, 0u}));
  EXPECT_EQ(d->layers[0].pixels, (std::vector<uint8_t>{0, 1, 2}));  // the numbers stay
  // Frame 1 used its own colours; layer 1 stored nothing there, so stores nothing now.
  EXPECT_EQ(d->frames[1].rgbaCels[d->layers[0].id], (std::vector<uint32_t>{C(10, 20, 30), C(10, 20, 30), 0u}));
  EXPECT_EQ(d->frames[1].rgbaCels.count(d->layers[1].id), 0u);
  // The frame switch now brings the stored colours in.
  d->SetCurrentFrame(1);
  EXPECT_EQ(d->layers[0].rgba[0], C(10, 20, 30));
}

TEST(ToTrueColour, ShortLayersFillWithSeeThrough) {
  auto d = PalettePicture(2, 2, kEight);
  // Two numbers for four pixels: the missing half must come out transparent.
  d->layers[0].pixels = {1, 1};
  ToTrueColour(*d);
  EXPECT_EQ(d->layers[0].rgba, (std::vector<uint32_t>{C(255, 255, 255), C(255, 255, 255), 0u, 0u}));
}

TEST(ToPalette, PalettePictureIsLeftAlone) {
  auto d = PalettePicture(1, 1, kEight);
  std::string error;
  // Asks for 16 colours, yet the eight stay, since the call returns before it looks at the count.
  EXPECT_TRUE(ToPalette(*d, 16, error));
  EXPECT_EQ(d->palettes[0].colours, kEight);
  EXPECT_FALSE(d->changed);
}

TEST(ToPalette, FewColoursAreKeptExactlyAndEveryPlaneConverted) {
  // The alpha 127 pixel lies just under the limit and must become see-through; its {9, 9, 9} must
  // not take a palette entry.
  auto d = TrueColourPicture(3, 1, {{C(255, 0, 0), C(0, 0, 255), C(9, 9, 9, 127)}, {0u, C(0, 255, 0), 0u}});
  d->AddFrame(1, false);
  // Alpha 128 lies just on the opaque side, so this red shares entry 1 with the full one and its
  // partial alpha is dropped.
  d->frames[1].rgbaCels[d->layers[1].id] = {C(255, 0, 0), C(255, 0, 0, 128), 0u};
  d->frames[1].hasPalette = true;
  d->frames[1].palette = kEight;
  const uint64_t lv = d->layersVersion, pv = d->paletteVersion;
  std::string error;
  ASSERT_TRUE(ToPalette(*d, 8, error)) << error;
  EXPECT_EQ(d->colourMode, ColourMode::Palette);
  EXPECT_EQ(d->layersVersion, lv + 2);
  EXPECT_EQ(d->paletteVersion, pv + 2);
  EXPECT_TRUE(d->changed);
  // Entry 0 is the see-through colour's; red, blue, green follow in the order met.
  const std::vector<Rgb> expected = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 0, 0},
                                     {0, 0, 0}, {0, 0, 0},   {0, 0, 0}};
  EXPECT_EQ(d->palettes[0].colours, expected);
  // Red is met first and gets 1, blue gets 2. Green gets 3 because the second layer is read after
  // the first.
  EXPECT_EQ(d->layers[0].pixels, (std::vector<uint8_t>{1, 2, 0}));
  EXPECT_EQ(d->layers[1].pixels, (std::vector<uint8_t>{0, 3, 0}));
  EXPECT_EQ(d->frames[1].cels[d->layers[1].id], (std::vector<uint8_t>{1, 1, 0}));
  EXPECT_TRUE(d->frames[1].rgbaCels.empty());
  // The frame's numbers now refer to the main palette, so its own has to be gone.
  EXPECT_FALSE(d->frames[1].hasPalette);
  EXPECT_TRUE(d->frames[1].palette.empty());
  for (const Layer& l : d->layers) {
    EXPECT_TRUE(l.rgba.empty());
    EXPECT_EQ(l.rgba.capacity(), 0u);  // released, not kept as empty room
  }
}

TEST(ToPalette, TheNewColourNumbersAreOpaqueWhateverAlphasTheOldOnesHad) {
  auto d = PalettePicture(3, 1, kEight);
  // These three have alphas 160, 200 and 240, all at or above the 128 limit, so each still counts
  // as a colour on the way back.
  d->layers[0].pixels = {5, 6, 7};
  d->palettes[0].alpha = {255, 255, 40, 80, 120, 160, 200, 240};
  ToTrueColour(*d);
  // The numbers' alphas come along into true colour.
  ASSERT_EQ(d->layers[0].rgba.size(), 3u);
  EXPECT_EQ(AlphaOf(d->layers[0].rgba[0]), 160);
  EXPECT_EQ(AlphaOf(d->layers[0].rgba[2]), 240);
  std::string error;
  ASSERT_TRUE(ToPalette(*d, 8, error)) << error;
  // Numbers 5, 6 and 7 become 1, 2 and 3, in the order met. If the old alphas were kept, the new
  // colour 2 would take 40.
  ASSERT_EQ(d->layers[0].pixels, (std::vector<uint8_t>{1, 2, 3}));
  for (size_t k = 0; k < 8; ++k) EXPECT_EQ(d->palettes[0].AlphaOf(k), 255) << k;
}

TEST(ToPalette, AllSeeThroughGivesBlackAlone) {
  // Alpha 0 and alpha 20 are both under the limit, so there is no opaque pixel to make colours
  // from.
  auto d = TrueColourPicture(2, 1, {{0u, C(5, 5, 5, 20)}});
  std::string error;
  ASSERT_TRUE(ToPalette(*d, 4, error));
  EXPECT_EQ(d->palettes[0].colours, std::vector<Rgb>(4, Rgb{0, 0, 0}));
  EXPECT_EQ(d->layers[0].pixels, (std::vector<uint8_t>{0, 0}));
}

TEST(ToPalette, ColourCountIsClamped) {
  for (auto [asked, made] : std::vector<std::pair<int, size_t>>{{300, 256}, {1, 2}, {-5, 2}, {16, 16}}) {
    // A new picture for each count, because a converted one would return at once without being
    // reduced again.
    auto d = TrueColourPicture(4, 1, {{C(255, 0, 0), C(250, 0, 0), C(0, 0, 255), C(0, 0, 250)}});
    std::string error;
    ASSERT_TRUE(ToPalette(*d, asked, error));
    EXPECT_EQ(d->palettes[0].colours.size(), made) << asked;
  }
  // With 2 colours there is one reduced colour beside the see-through entry: every pixel takes it.
  auto d = TrueColourPicture(4, 1, {{C(255, 0, 0), C(250, 0, 0), C(0, 0, 255), C(0, 0, 250)}});
  std::string error;
  ASSERT_TRUE(ToPalette(*d, 1, error));
  // A count of 1 is raised to 2; entry 0 is see-through, so reds and blues alike share entry 1.
  EXPECT_EQ(d->layers[0].pixels, std::vector<uint8_t>(4, 1));
}

TEST(ToPalette, SeeThroughPastThePalette) {
  std::vector<uint32_t> pixels;
  // Twenty different colours, more than the 15 that a 16-entry palette leaves for reduced ones, so
  // some have to merge.
  for (int i = 0; i < 20; ++i) pixels.push_back(C(i * 12, 255 - i * 12, i * 7));
  pixels.push_back(0u);
  auto d = TrueColourPicture(21, 1, {pixels}, 200);
  std::string error;
  // See-through 200 lies outside the 16 entries, so no entry is skipped when the reduced colours
  // are handed out.
  ASSERT_TRUE(ToPalette(*d, 16, error));
  ASSERT_EQ(d->palettes[0].colours.size(), 16u);
  EXPECT_EQ(d->palettes[0].colours[15], (Rgb{0, 0, 0}));  // 15 reduced colours fill 0..14
  EXPECT_EQ(d->seeThrough, 200);
  EXPECT_EQ(d->layers[0].pixels[20], 200);
  // Entry 15 got no reduced colour, so no opaque pixel may land on it.
  for (int i = 0; i < 20; ++i) EXPECT_LT(d->layers[0].pixels[i], 15) << i;
}

TEST(KeepToPalette, Refusals) {
  auto d = TrueColourPicture(1, 1, {{C(1, 2, 3)}});
  std::string error;
  EXPECT_FALSE(KeepToPalette(*d, {{0, 0, 0}}, 0, DitherKind::None, error));
  EXPECT_EQ(error, "There's no palette to keep to.");
  // One past the most allowed; the call above had one fewer than the least.
  EXPECT_FALSE(KeepToPalette(*d, std::vector<Rgb>(257), 0, DitherKind::None, error));
  EXPECT_EQ(error, "A palette has 256 colours at most.");
  EXPECT_EQ(d->colourMode, ColourMode::TrueColour);
  EXPECT_FALSE(d->changed);
}

TEST(KeepToPalette, FitsEveryPlaneToTheGivenColours) {
  // The third pixel has alpha 100, so it counts as see-through although its colour is dark grey.
  auto d = TrueColourPicture(4, 1, {{C(250, 10, 10), C(0, 0, 0), C(60, 60, 60, 100), C(1, 250, 2)}});
  d->AddFrame(1, false);
  d->frames[1].rgbaCels[d->layers[0].id] = {C(255, 255, 250), 0u, 0u, 0u};
  // Most entries are black, the see-through one among them, which makes black the pixel most
  // likely to land on the wrong number.
  std::vector<Rgb> palette(16, Rgb{0, 0, 0});
  palette[3] = Rgb{255, 0, 0};
  palette[4] = Rgb{0, 255, 0};
  palette[5] = Rgb{255, 255, 255};
  palette[40 % 16] = Rgb{7, 7, 7};
  std::string error;
  ASSERT_TRUE(KeepToPalette(*d, palette, 40, DitherKind::None, error)) << error;
  EXPECT_EQ(d->seeThrough, 15);  // 40 clamped into a 16-colour palette
  EXPECT_EQ(d->palettes[0].colours, palette);
  // Black is matched by colour 0, never by the see-through 15; the half-transparent pixel is see-through.
  EXPECT_EQ(d->layers[0].pixels, (std::vector<uint8_t>{3, 0, 15, 4}));
  // The stored frame is fitted to the same palette: near-white takes 5, and its transparent pixels
  // take the new see-through 15.
  EXPECT_EQ(d->frames[1].cels[d->layers[0].id], (std::vector<uint8_t>{5, 15, 15, 15}));
  EXPECT_TRUE(d->frames[1].rgbaCels.empty());
  EXPECT_EQ(d->colourMode, ColourMode::Palette);
}

TEST(KeepToPalette, DitheringSpreadsTheError) {
  // Mid grey lies between black and white, so without dithering every pixel would take the same
  // number.
  std::vector<uint32_t> grey(64, C(128, 128, 128));
  for (DitherKind kind : {DitherKind::Ordered, DitherKind::FloydSteinberg, DitherKind::Atkinson}) {
    auto d = TrueColourPicture(8, 8, {grey});
    std::string error;
    ASSERT_TRUE(KeepToPalette(*d, {{1, 2, 3}, {0, 0, 0}, {255, 255, 255}}, 0, kind, error));
    std::set<uint8_t> used(d->layers[0].pixels.begin(), d->layers[0].pixels.end());
    // Both black and white must appear. Entry 0, {1, 2, 3}, is close to black but see-through, so
    // the dithering must not use it.
    EXPECT_EQ(used, (std::set<uint8_t>{1, 2})) << int(kind);
  }
}

TEST(KeepToPalette, OpenedPaletteSurvivesARoundTrip) {
  auto d = PalettePicture(4, 1, kEight, 1, 0);
  d->layers[0].pixels = {0, 1, 5, 7};
  d->RememberOpenedPalette();  // as opening a palette file does
  ToTrueColour(*d);
  // The picture is changed meanwhile, and the palette too.
  d->layers[0].rgba[1] = C(250, 250, 250);
  // Yellow is overwritten in the current palette only; the remembered one still has it, and so
  // does the pixel.
  d->palettes[0].colours[5] = Rgb{1, 1, 1};
  std::string error;
  ASSERT_TRUE(KeepToPalette(*d, d->openedPalette, d->openedSeeThrough, DitherKind::None, error));
  EXPECT_EQ(d->palettes[0].colours, kEight);
  // The edited {250, 250, 250} is still nearest to white, so it returns to 1, and the other pixels
  // get back the numbers they began with.
  EXPECT_EQ(d->layers[0].pixels, (std::vector<uint8_t>{0, 1, 5, 7}));
  EXPECT_EQ(d->openedPalette, kEight);

  // A palette picture goes through true colour first and keeps the opened palette it had.
  std::vector<Rgb> mono = {{0, 0, 0}, {255, 255, 255}};
  ASSERT_TRUE(KeepToPalette(*d, mono, 0, DitherKind::None, error));
  // Dark grey {60, 60, 60} is nearer to black, but black is see-through here and no opaque pixel
  // may take it, so it goes to white. Only the pixel that was see-through stays 0.
  EXPECT_EQ(d->layers[0].pixels, (std::vector<uint8_t>{0, 1, 1, 1}));
  EXPECT_EQ(d->openedPalette, kEight);
}

TEST(SetPaletteSize, Refusals) {
  auto d = PalettePicture(1, 1, kEight, 1, 0);
  std::string error;
  EXPECT_EQ(SetPaletteSize(*d, 1, error), -1);
  EXPECT_EQ(error, "A palette needs 2 colours at least.");
  // The first number cut by a lock of 16, which keeps 0 to 15.
  d->seeThrough = 16;
  std::vector<Rgb> many(32);
  d->palettes[0].colours = many;
  EXPECT_EQ(SetPaletteSize(*d, 16, error), -1);
  EXPECT_EQ(error, "The transparent colour is colour 16, past the first 16.");
  // A refusal must come before the palettes are cut and the lock is set.
  EXPECT_EQ(d->palettes[0].colours.size(), 32u);
  EXPECT_EQ(d->lockedColours, 0);
}

TEST(SetPaletteSize, LockMovesCutColoursToTheNearestKept) {
  auto d = PalettePicture(4, 1, {{0, 0, 0},     {255, 255, 255}, {255, 0, 0},   {0, 255, 0},
                                 {0, 0, 255},   {255, 255, 0},   {128, 128, 128}, {60, 60, 60},
                                 {250, 10, 10}, {5, 5, 5},       {10, 10, 240}, {9, 9, 9},
                                 {250, 250, 5}, {255, 255, 255}},
                          2, 0);
  d->layers[0].pixels = {12, 8, 3, 0};
  d->layers[1].pixels = {9, 0, 200, 13};
  d->AddFrame(1, false);
  d->frames[1].cels[d->layers[0].id] = {10, 10, 1, 1};
  // No layer has this id, so the pixels are reached only if the stored planes themselves are
  // walked, not the layers.
  d->frames[1].cels[999] = {8};  // a deleted layer's stored pixels
  d->frames[1].hasPalette = true;
  // Frame 1 has fourteen colours of its own, so it has to be remapped and cut separately from the
  // main palette.
  d->frames[1].palette = d->palettes[0].colours;
  const uint64_t lv = d->layersVersion, pv = d->paletteVersion;
  std::string error;
  // 12 -> yellow 5, 8 -> red 2, 9 -> dark grey 7 (black is see-through), 13 -> white 1; 200 is past the
  // palette and stays. In frame 1: 10 -> blue 4 twice, and the stored 8 -> 2.
  EXPECT_EQ(SetPaletteSize(*d, 8, error), 4 + 2 + 1);
  // Two pixels of this layer change and two of the next; 3 and 0 are below the limit and aren't
  // counted.
  EXPECT_EQ(d->layers[0].pixels, (std::vector<uint8_t>{5, 2, 3, 0}));
  EXPECT_EQ(d->layers[1].pixels, (std::vector<uint8_t>{7, 0, 200, 1}));
  EXPECT_EQ(d->frames[1].cels[d->layers[0].id], (std::vector<uint8_t>{4, 4, 1, 1}));
  EXPECT_EQ(d->frames[1].cels[999], (std::vector<uint8_t>{2}));
  EXPECT_EQ(d->palettes[0].colours.size(), 8u);
  EXPECT_EQ(d->frames[1].palette.size(), 8u);
  EXPECT_EQ(d->MainPalette().size(), 8u);
  EXPECT_EQ(d->lockedColours, 8);
  EXPECT_EQ(d->layersVersion, lv + 2);
  EXPECT_EQ(d->paletteVersion, pv + 2);
  // The palette is full at its locked eight colours, so another one is refused until the lock is
  // lifted below.
  EXPECT_FALSE(d->AddColour(Rgb{1, 1, 1}));

  EXPECT_EQ(SetPaletteSize(*d, 0, error), 0);
  EXPECT_EQ(d->lockedColours, 0);
  EXPECT_TRUE(d->AddColour(Rgb{1, 1, 1}));
}

TEST(SetPaletteSize, TrueColourPicturesKeepTheirPixels) {
  auto d = TrueColourPicture(1, 1, {{C(1, 2, 3)}});
  d->palettes[0].colours = kEight;
  // Number 7 would be cut by a lock of 4 in a palette picture. Here it is only a leftover under
  // the 32-bit colours, so it isn't moved or counted.
  d->layers[0].pixels = {7};
  std::string error;
  EXPECT_EQ(SetPaletteSize(*d, 4, error), 0);
  EXPECT_EQ(d->layers[0].pixels, (std::vector<uint8_t>{7}));
  // The palette is cut and the lock set all the same, whatever the colour mode.
  EXPECT_EQ(d->palettes[0].colours.size(), 4u);
  EXPECT_EQ(d->lockedColours, 4);
}

}  // namespace
}  // namespace qrl
