// Every encoder run on pictures of every awkward size (nothing, one pixel,
// odd sizes, the machine's own sizes and one pixel either side) with
// palettes that are empty, one colour, the machine's own or 256 colours, and
// pixels that use colours past the palette's end. Each call must give either
// bytes and no error, or one sentence and no bytes; the sanitizer build
// catches any read outside the picture or its palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/tests/test_pictures.h"
#include "retro/gif_writer.h"
#include "retro/ham_ilbm.h"
#include "retro/image.h"
#include "retro/picture_encoders.h"
#include "retro/spectrum_encoders.h"

namespace qrl::exporter::bounds_test {

using Bytes = std::vector<uint8_t>;

struct Size {
  int32_t width, height;
};

// The machines' own sizes, one pixel either side of each, and the small and
// odd ones.
std::vector<Size> Sizes() {
  // 0 by 0, 0 by 8 and 8 by 0 hold no pixels, so one side can be zero while the other is not. 255
  // by 191 is short on both sides at once, a case the loop below leaves out.
  std::vector<Size> sizes = {{0, 0}, {1, 1}, {0, 8}, {8, 0}, {1, 8}, {7, 5}, {15, 17}, {16, 16}, {17, 15}, {255, 191}};
  const Size machine[] = {{256, 192}, {320, 256}, {640, 256}, {320, 200}, {160, 200}, {640, 200}, {640, 400}};
  // Each machine size gives five: itself, and one pixel more or less on one side at a time. The
  // test on `dw` and `dh` drops the four corners.
  for (const Size& s : machine)
    for (int32_t dw = -1; dw <= 1; ++dw)
      for (int32_t dh = -1; dh <= 1; ++dh)
        if (dw == 0 || dh == 0) sizes.push_back({s.width + dw, s.height + dh});
  return sizes;
}

std::vector<Rgb> Palette(int32_t count) {
  std::vector<Rgb> colours;
  // Red and green wrap at 256 (red of entry 60 is 300 - 256 = 44), but blue falls by 1 per entry,
  // so up to 256 entries all differ.
  for (int32_t i = 0; i < count; ++i) colours.push_back(Rgb{uint8_t(i * 5), uint8_t(i * 3), uint8_t(255 - i)});
  return colours;
}

// Pixels of every colour number (`spread`), or only colour 0.
Bytes Pixels(Size s, bool spread) {
  Bytes pixels(size_t(s.width) * size_t(s.height), 0);
  // Adding `i / 13` breaks the repeat that `i * 7` alone would make every 256 pixels: pixel 13
  // gets 91 + 1 = 92. Pixel 0 is colour 0, so a one-pixel picture is the same with or without
  // `spread`.
  if (spread)
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i * 7 + i / 13) & 255);
  return pixels;
}

// A sentence: a capital or a digit first, a full stop last.
bool IsSentence(const std::string& s) {
  // The length test comes first because `front` and `back` need a non-empty string. The casts keep
  // a negative `char` out of `isupper` and `isdigit`, where it would be undefined.
  return s.size() > 2 && (std::isupper(uint8_t(s.front())) || std::isdigit(uint8_t(s.front()))) && s.back() == '.';
}

// An empty picture may give empty bytes (no rows, no sprite patterns).
void ExpectBytesOrSentence(bool ok, const Bytes& out, const std::string& error, bool emptyPicture = false) {
  if (ok) {
    if (!emptyPicture) {
      EXPECT_FALSE(out.empty());
    }
    EXPECT_EQ(error, "");
  } else {
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(IsSentence(error)) << "'" << error << "'";
  }
}

struct Named {
  const char* name;
  bool (*encode)(const Image&, Bytes&, std::string&);
};

bool UlaNext(const Image& i, Bytes& o, std::string& e) {
  // -1 passes neither check below, so an encoder that leaves `mask` unset is caught either way:
  // success needs a mask above 0, failure exactly 0.
  int32_t mask = -1;
  const bool ok = WriteUlaNextScreen(i, o, mask, e);
  EXPECT_TRUE(ok ? mask > 0 : mask == 0) << mask;
  return ok;
}

TEST(EncoderBounds, EveryImageEncoderGivesBytesOrASentenceForAnySizeAndPalette) {
  const Named encoders[] = {
      {"Spectrum", WriteSpectrumScreen},
      {"ULAplus", WriteUlaPlusScreen},
      {"ULANext", UlaNext},
      {"Layer 2", WriteNextLayer2},
      {"sprites 8-bit", [](const Image& i, Bytes& o, std::string& e) { return WriteNextSprites(i, false, o, e); }},
      {"sprites 4-bit", [](const Image& i, Bytes& o, std::string& e) { return WriteNextSprites(i, true, o, e); }},
      {"Degas", [](const Image& i, Bytes& o, std::string& e) { return WriteDegas(i, false, o, e); }},
      {"Degas Elite", [](const Image& i, Bytes& o, std::string& e) { return WriteDegas(i, true, o, e); }},
      {"ILBM", WriteIlbm},
      {"Koala", WriteKoala},
      {"Art Studio", WriteArtStudio},
      {"raw 1", [](const Image& i, Bytes& o, std::string& e) { return WriteRawPixels(i, 1, o, e); }},
      {"raw 8", [](const Image& i, Bytes& o, std::string& e) { return WriteRawPixels(i, 8, o, e); }},
      {"raw 3", [](const Image& i, Bytes& o, std::string& e) { return WriteRawPixels(i, 3, o, e); }},
  };
  for (const Size& s : Sizes())
    for (int32_t colours : {0, 1, 16, 64, 256})
      for (bool spread : {false, true}) {
        Image image;
        image.width = s.width;
        image.height = s.height;
        image.pixels = Pixels(s, spread);
        image.palette = Palette(colours);
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + ", " + std::to_string(colours) +
                     " colours" + (spread ? ", every number" : ", colour 0"));
        for (const Named& encoder : encoders) {
          SCOPED_TRACE(encoder.name);
          Bytes out = {1, 2, 3};  // left over from an earlier call
          std::string error;
          // The encoder runs while the arguments are evaluated, but `out` and `error` are passed
          // by reference, so the check sees what the call left in them whatever the order of
          // evaluation.
          ExpectBytesOrSentence(encoder.encode(image, out, error), out, error, image.pixels.empty());
        }
        if (s.width > 0 && s.height > 0) {
          EXPECT_GE(image.BitsNeeded(), 1);
        }
        // The length must not depend on the palette: an empty one still gives the full 256 or 512
        // bytes.
        for (bool nine : {false, true})
          EXPECT_EQ(NextPaletteBytes(image, nine).size(), nine ? 512u : 256u);
        Bytes tiles;
        std::string error;
        // `emptyPicture` is left false, so success without bytes fails the test here even for a
        // picture with no pixels.
        ExpectBytesOrSentence(WriteNextTiles(image.pixels, s.width, s.height, tiles, error), tiles, error);
      }
}

TEST(EncoderBounds, CellCensusCountsOnlyThePartOfACellInsideThePicture) {
  Image image;
  image.width = 13;
  image.height = 11;
  image.pixels = Pixels({13, 11}, true);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(image.pixels[i] % 5);
  for (int32_t y : {0, 8, 10})
    for (int32_t x : {0, 8, 12})
      for (int32_t cellWidth : {4, 8})
        for (int32_t excluded : {-1, 2}) {
          SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y) + " width " + std::to_string(cellWidth));
          int32_t counts[5] = {};
          // The bounds clip the cell to the 13 by 11 picture: at x 8, y 8 and width 8 it keeps
          // columns 8 to 12 and rows 8 to 10, 15 pixels.
          for (int32_t py = y; py < std::min(y + 8, 11); ++py)
            for (int32_t px = x; px < std::min(x + cellWidth, 13); ++px) ++counts[image.pixels[size_t(py) * 13 + size_t(px)]];
          std::vector<int32_t> want;
          // Builds the expected order without a sort: counts from a full 64 downwards, and within
          // one count the lower colour first. Stopping above 0 leaves out absent colours, and an
          // `excluded` of -1 matches none.
          for (int32_t n = 8 * 8; n > 0; --n)
            for (int32_t c = 0; c < 5; ++c)
              if (counts[c] == n && c != excluded) want.push_back(c);
          EXPECT_EQ(CellColours(image, x, y, cellWidth, excluded), want);
        }
}

TEST(EncoderBounds, DocumentEncodersTakeAnySizeAndPalette) {
  for (const Size& s : Sizes()) {
    if (s.width < 1 || s.height < 1) continue;  // a document is never empty
    for (int32_t colours : {0, 1, 256}) {
      SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + ", " + std::to_string(colours) +
                   " colours");
      auto picture = qrl::testing::PalettePicture(s.width, s.height, Palette(colours));
      ASSERT_NE(picture, nullptr);
      picture->layers[0].pixels = Pixels(s, true);
      for (bool four : {false, true}) {
        Bytes out;
        std::string error;
        ExpectBytesOrSentence(WriteNextSpritesAllFrames(*picture, ~0u, four, out, error), out, error);
      }
      // 255 is the last entry of the 256-colour palette and past the end of the other two.
      for (int32_t transparent : {-1, 0, 255}) {
        Bytes out;
        std::string error;
        ExpectBytesOrSentence(WriteAnimatedGif(*picture, ~0u, 0, transparent, out, error), out, error);
        out.clear();
        ExpectBytesOrSentence(WriteCyclingGif(*picture, ~0u, 0, transparent, out, error), out, error);
      }
      int32_t columns = 0;
      const auto sheet = WriteFrameSheet(*picture, ~0u, columns);
      ASSERT_NE(sheet, nullptr);
      EXPECT_GE(columns, 1);
    }
  }
}

TEST(EncoderBounds, GifWriterTakesAnySizeAndPalette) {
  for (const Size& s : Sizes())
    for (int32_t colours : {0, 1, 2, 256}) {
      SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + ", " + std::to_string(colours) +
                   " colours");
      const Bytes pixels = Pixels(s, colours > 1);
      Bytes out;
      std::string error;
      const bool ok = WriteGif(s.width, s.height, {pixels, pixels}, {100, 0}, {Palette(colours)}, 3, out, error);
      ExpectBytesOrSentence(ok, out, error);
      // Only a zero side may be refused. An empty palette must still encode, and so must two
      // colours with pixels numbered up to 255.
      EXPECT_EQ(ok, s.width > 0 && s.height > 0);
    }
  // An empty run of pixels at each code size. The length is asserted, not just expected, because
  // `front` and `back` need a non-empty vector.
  for (int32_t code = 2; code <= 8; ++code) {
    Bytes out;
    GifLzw(Bytes{}, code, out);
    ASSERT_GE(out.size(), 3u) << code;  // code size, clear and end codes, terminator
    EXPECT_EQ(out.front(), code);
    EXPECT_EQ(out.back(), 0);
  }
}

TEST(EncoderBounds, HamIlbmTakesAnySizeAndBase) {
  std::vector<Size> sizes = Sizes();
  // One past the 4096 limit on each side in turn. At 4097 pixels both stay under the 5000-pixel
  // cut below, so the refusal does get tested.
  sizes.push_back({4097, 1});
  sizes.push_back({1, 4097});
  for (const Size& s : sizes) {
    if (size_t(s.width) * size_t(s.height) > 5000) continue;  // the large screens: the benchmark's
    for (int32_t colours : {0, 1, 16, 64, 256})
      for (bool ham8 : {false, true}) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height) + ", base of " +
                     std::to_string(colours) + (ham8 ? ", HAM8" : ", HAM6"));
        Bytes rgba(size_t(s.width) * size_t(s.height) * 4);
        for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 29 + i / 7);
        // Made afresh for each call because the encoder may change it: the last check wants at
        // most 16 or 64 colours left, even when 256 went in.
        std::vector<Rgb> base = Palette(colours);
        Bytes out;
        std::string error;
        const bool ok = WriteHamIlbm(rgba, s.width, s.height, ham8, 1, 1, out, error, base, HamOptions{});
        ExpectBytesOrSentence(ok, out, error);
        EXPECT_EQ(ok, s.width >= 1 && s.height >= 1 && s.width <= 4096 && s.height <= 4096);
        if (ok) {
          EXPECT_LE(base.size(), ham8 ? 64u : 16u);
        }
      }
  }
}

}  // namespace qrl::exporter::bounds_test
