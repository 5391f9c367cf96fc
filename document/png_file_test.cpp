// Writing PNG files, checked by outside tools: pngcheck for the file's
// structure and Pillow for the colour numbers, palette and transparency.
#include "document/png_file.h"

#include <gtest/gtest.h>

#include "document/document.h"
#include "document/project_file.h"
#include "document/tests/png_test_support.h"

namespace qrl {
namespace {

using testing::DescribePngs;
using testing::TempFolder;

std::unique_ptr<Document> PalettePicture(int32_t w, int32_t h, int32_t colours) {
  auto doc = DocumentFromImage(w, h);
  doc->palettes[0].colours.clear();
  for (int32_t i = 0; i < colours; ++i)
    doc->palettes[0].colours.push_back(Rgb{uint8_t(i * 11), uint8_t(255 - i * 3), uint8_t(i * 7 % 256)});
  if (colours > 6) doc->palettes[0].colours[6] = doc->palettes[0].colours[2];  // one colour twice
  for (size_t i = 0; i < doc->layers[0].pixels.size(); ++i)
    doc->layers[0].pixels[i] = uint8_t((i * 7 + i / size_t(w)) % size_t(colours));
  return doc;
}

bool PngcheckPasses(const std::filesystem::path& file, std::string& output) {
  int status = -1;
  output = testing::RunCommand("pngcheck -v " + testing::Quoted(file) + " 2>&1", &status);
  return status == 0 && output.find("No errors detected") != std::string::npos;
}

std::vector<int> Numbers(const json::Value& array) {
  std::vector<int> out;
  for (const json::Value& v : array.items) out.push_back(int(v.number));
  return out;
}

TEST(PngWriter, PalettePictureIsAnEightBitPaletteFileOfItsOwnNumbers) {
  TempFolder dir("png_writer");
  auto doc = PalettePicture(17, 9, 20);
  doc->seeThrough = 3;
  const std::vector<std::filesystem::path> files = {dir / "clear.png", dir / "opaque.png"};
  for (size_t k = 0; k < files.size(); ++k) {
    std::string error;
    ASSERT_TRUE(doc->EncodePng(files[k], k == 0, 0, doc->VisibleLayerMask(), error)) << error;
    std::string check;
    EXPECT_TRUE(PngcheckPasses(files[k], check)) << check;
  }
  const std::vector<json::Value> described = DescribePngs(files);
  for (size_t k = 0; k < files.size(); ++k) {
    const bool clear = k == 0;
    SCOPED_TRACE(clear ? "see-through clear" : "all opaque");
    const json::Value& v = described[k];
    EXPECT_EQ(v.GetNumber("colourType", -1), 3);
    EXPECT_EQ(v.GetNumber("bitDepth", -1), 8);
    EXPECT_EQ(v.GetString("mode", ""), "P");
    ASSERT_TRUE(v.Find("indices"));
    const std::vector<int> indices = Numbers(*v.Find("indices"));
    EXPECT_EQ(indices, std::vector<int>(doc->layers[0].pixels.begin(), doc->layers[0].pixels.end()));
    const auto& palette = v.Find("palette")->items;
    ASSERT_GE(palette.size(), 20u);
    for (size_t i = 0; i < 20; ++i) {
      const Rgb c = doc->palettes[0].colours[i];
      EXPECT_EQ(Numbers(palette[i]), (std::vector<int>{c.r, c.g, c.b})) << "entry " << i;
    }
    const json::Value* alpha = v.Find("alpha");
    if (clear) {
      ASSERT_TRUE(alpha);
      const std::vector<int> a = Numbers(*alpha);
      for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i], i == 3 ? 0 : 255) << "entry " << i;
    } else {
      EXPECT_FALSE(alpha) << "no tRNS chunk when nothing is see-through";
    }
  }
}

TEST(PngWriter, PaletteSetIsClampedAndOnlyMaskedLayersAreComposited) {
  TempFolder dir("png_sets");
  auto doc = PalettePicture(5, 4, 8);
  doc->seeThrough = 0;
  Palette second = doc->palettes[0];
  for (Rgb& c : second.colours) c = Rgb{1, 2, 3};
  Palette third = doc->palettes[0];
  for (Rgb& c : third.colours) c = Rgb{9, 8, 7};
  doc->palettes.push_back(second);
  doc->palettes.push_back(third);
  const std::vector<std::pair<int, int>> sets = {{9, 2}, {-1, 0}, {1, 1}};
  std::vector<std::filesystem::path> files;
  std::string error;
  for (auto [asked, used] : sets) {
    files.push_back(dir / ("set" + std::to_string(asked) + ".png"));
    ASSERT_TRUE(doc->EncodePng(files.back(), false, asked, 1, error)) << error;
  }
  const int32_t top = doc->AddLayer("Top");
  doc->layers[size_t(top)].pixels.assign(doc->PixelCount(), 5);
  files.push_back(dir / "bottom.png");
  ASSERT_TRUE(doc->EncodePng(files.back(), false, 0, 1, error));
  files.push_back(dir / "both.png");
  ASSERT_TRUE(doc->EncodePng(files.back(), false, 0, 3, error));

  const std::vector<json::Value> v = DescribePngs(files);
  for (size_t k = 0; k < sets.size(); ++k) {
    const Rgb c = doc->palettes[size_t(sets[k].second)].colours[1];
    ASSERT_TRUE(v[k].Find("palette"));
    EXPECT_EQ(Numbers(v[k].Find("palette")->items[1]), (std::vector<int>{c.r, c.g, c.b})) << sets[k].first;
  }
  ASSERT_TRUE(v[3].Find("indices") && v[4].Find("indices"));
  EXPECT_EQ(Numbers(*v[3].Find("indices")),
            std::vector<int>(doc->layers[0].pixels.begin(), doc->layers[0].pixels.end()));
  EXPECT_EQ(Numbers(*v[4].Find("indices")), std::vector<int>(20, 5));
}

TEST(PngWriter, TrueColourIsRgbWhenOpaqueAndRgbaOtherwise) {
  TempFolder dir("png_true");
  auto doc = DocumentFromImage(20, 20);
  doc->colourMode = 1;
  std::vector<uint32_t>& rgba = doc->layers[0].rgba;
  rgba.resize(doc->PixelCount());
  for (size_t i = 0; i < rgba.size(); ++i)  // 400 colours: too many for a palette file
    rgba[i] = uint32_t(i * 37 % 256) | uint32_t(i % 256) << 8 | uint32_t(i / 2 % 256) << 16 | 0xFF000000u;
  const std::vector<std::filesystem::path> files = {dir / "rgb.png", dir / "rgba.png", dir / "red.png"};
  std::vector<std::vector<uint32_t>> written;
  std::string error;
  ASSERT_TRUE(doc->EncodePng(files[0], true, 0, doc->VisibleLayerMask(), error)) << error;
  written.push_back(rgba);
  rgba[57] = (rgba[57] & 0x00FFFFFFu) | 254u << 24;
  ASSERT_TRUE(doc->EncodePng(files[1], true, 0, doc->VisibleLayerMask(), error)) << error;
  written.push_back(rgba);
  // With few colours LodePNG may choose a smaller type, but never one with
  // an alpha channel for an opaque picture.
  for (uint32_t& c : rgba) c = 0xFF0000FFu;
  ASSERT_TRUE(doc->EncodePng(files[2], true, 0, 1, error));
  written.push_back(rgba);

  const std::vector<json::Value> described = DescribePngs(files);
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k].filename().string());
    std::string check;
    EXPECT_TRUE(PngcheckPasses(files[k], check)) << check;
    const json::Value& v = described[k];
    if (k < 2) {
      EXPECT_EQ(v.GetNumber("colourType", -1), k == 1 ? 6 : 2);
      EXPECT_EQ(v.GetNumber("bitDepth", -1), 8);
    } else {
      EXPECT_NE(v.GetNumber("colourType", -1), 6);
      EXPECT_NE(v.GetNumber("colourType", -1), 4);
    }
    ASSERT_TRUE(v.Find("rgba"));
    const auto& pixels = v.Find("rgba")->items;
    ASSERT_EQ(pixels.size(), written[k].size());
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint32_t c = written[k][i];
      ASSERT_EQ(Numbers(pixels[i]),
                (std::vector<int>{int(c & 255), int(c >> 8 & 255), int(c >> 16 & 255), int(c >> 24)}))
          << "pixel " << i;
    }
  }
}

TEST(PngWriter, FailuresAreSentencesAndLeaveNoFile) {
  TempFolder dir("png_fail");
  auto doc = PalettePicture(4, 4, 4);
  doc->palettes[0].colours.clear();
  std::string error;
  EXPECT_FALSE(doc->EncodePng(dir / "empty.png", false, 0, 1, error));
  EXPECT_EQ(error, "PNG encoding failed: " + PngErrorText(68));
  EXPECT_FALSE(std::filesystem::exists(dir / "empty.png"));

  auto good = PalettePicture(4, 4, 4);
  error.clear();
  EXPECT_FALSE(good->EncodePng(dir / "no such folder" / "x.png", false, 0, 1, error));
  EXPECT_FALSE(error.empty());

  std::vector<uint8_t> png;
  EXPECT_FALSE(EncodePngIndexed(std::vector<uint8_t>(15), 4, 4, {Rgb{}}, -1, png, error));
  EXPECT_EQ(error, "PNG encoding failed: " + PngErrorText(84));
  EXPECT_FALSE(EncodePngTrueColour(std::vector<uint32_t>(15), 4, 4, png, error));
  EXPECT_EQ(error, "given image too small to contain all pixels to be encoded");
  EXPECT_FALSE(EncodePngRgba8(std::vector<uint8_t>(63), 4, 4, png, error));
  EXPECT_TRUE(png.empty());
}

// What ImageMagick decodes, as "#RRGGBBAA" a pixel in reading order; empty
// when it refuses the file or says anything on its error output.
std::vector<std::string> ImageMagickPixels(const std::filesystem::path& file, std::string& said) {
  int status = -1;
  const std::string text =
      testing::RunCommand("convert " + testing::Quoted(file) + " -depth 8 txt:- 2>&1", &status);
  std::vector<std::string> pixels;
  size_t at = 0;
  while ((at = text.find('\n', at)) != std::string::npos) {
    const size_t hash = text.find('#', ++at);
    const size_t end = text.find_first_of(" \n", hash);
    if (hash == std::string::npos || end == std::string::npos || text.compare(at, 1, "#") == 0) continue;
    std::string hex = text.substr(hash, end - hash);
    if (hex.size() == 7) hex += "FF";
    pixels.push_back(hex);
  }
  said = text.substr(0, text.find('\n'));
  if (status != 0 || text.rfind("# ImageMagick pixel enumeration", 0) != 0) pixels.clear();
  return pixels;
}

TEST(PngWriter, ShortPaletteSetIsPaddedUpToTheHighestNumberUsed) {
  TempFolder dir("png_short");
  auto doc = PalettePicture(6, 5, 12);  // numbers 0 to 11
  Palette shortSet = doc->palettes[0];
  shortSet.colours.resize(4);
  doc->palettes.push_back(shortSet);
  doc->seeThrough = 9;  // beyond the short set: its padded entry is the clear one
  for (const bool clear : {true, false}) {
    SCOPED_TRACE(clear ? "see-through clear" : "all opaque");
    const std::filesystem::path file = dir / (clear ? "clear.png" : "opaque.png");
    std::string error;
    ASSERT_TRUE(doc->EncodePng(file, clear, 1, doc->VisibleLayerMask(), error)) << error;
    std::string said;
    const std::vector<std::string> pixels = ImageMagickPixels(file, said);
    ASSERT_EQ(pixels.size(), doc->PixelCount()) << said;
    for (size_t i = 0; i < pixels.size(); ++i) {
      const uint8_t n = doc->layers[0].pixels[i];
      const Rgb c = n < 4 ? shortSet.colours[n] : Rgb{};
      char want[10];
      std::snprintf(want, sizeof want, "#%02X%02X%02X%02X", c.r, c.g, c.b, clear && n == 9 ? 0 : 255);
      EXPECT_EQ(pixels[i], want) << "pixel " << i << ", colour number " << int(n);
    }
  }
}

TEST(PngWriter, PngErrorTextsAreLodePngs) {
  EXPECT_EQ(PngErrorText(27), "PNG file is smaller than a PNG header");
  EXPECT_EQ(PngErrorText(99999), "unknown error code");
}

}  // namespace
}  // namespace qrl
