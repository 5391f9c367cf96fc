// The clipboard's picture forms, judged by outside tools where they exist:
// ImageMagick writes the BMP files we read and reads the ones we write,
// pngcheck and Pillow check our PNG.
#include "platform/clipboard_image.h"
#include "platform/tests/huge_png.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qrl {
namespace {

// Makes a repeatable pattern in which neighbouring bytes differ, so swapped channels or shifted
// rows show up: bytes 0, 1 and 5 are 0, 37 and 196. The second loop steps 16 bytes, making pixels
// 0, 4, 8 and so on opaque, while the others keep the alpha of the pattern (pixel 1 has 14).
std::vector<uint8_t> Sample(uint32_t w, uint32_t h) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  for (size_t i = 0; i < p.size(); ++i) p[i] = uint8_t(i * 37 + i / 4 * 11);
  for (size_t i = 3; i < p.size(); i += 16) p[i] = 255;
  return p;
}

std::filesystem::path Temp(const std::string& name) { return std::filesystem::temp_directory_path() / ("qrl_clip_" + name); }

// A file that can't be opened reads as an empty vector, so a tool that wrote nothing shows up as a
// failed size or content check.
std::vector<uint8_t> ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary and closes at the end of the statement, so the bytes are written out
// before an outside tool opens the file.
void WriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// True only for exit status 0. A missing program therefore gives false, which is how the tests
// find out what is installed.
bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

TEST(ClipboardImage, ImageMagickBmpFilesReadAsTheSamePixels) {
  if (!Shell("command -v convert")) GTEST_SKIP() << "ImageMagick is not installed";
  // A 3 x 2 picture with see-through and half-transparent pixels, written by
  // ImageMagick as RGBA from raw bytes.
  const uint32_t w = 3, h = 2;
  // Alpha values of 255, 128, 0 and 200 tell kept alpha apart from alpha that was set to opaque.
  std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0,
                               10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 200};
  const auto raw = Temp("src.rgba");
  WriteAll(raw, rgba);
  // The format goes in front of the output name, because both files end in .bmp and the ending
  // alone would not tell the two kinds apart.
  struct Case {
    const char* format;
    bool keepsAlpha;
  } cases[] = {{"BMP3", false}, {"BMP", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const auto file = Temp(std::string(c.format) + ".bmp");
    const std::string alpha = c.keepsAlpha ? "" : " -alpha off";
    ASSERT_TRUE(Shell("convert -size 3x2 -depth 8 rgba:" + raw.string() + alpha + " " + c.format + ":" + file.string()));
    const auto bytes = ReadAll(file);
    std::vector<uint8_t> out;
    uint32_t ow = 0, oh = 0;
    std::string error;
    ASSERT_TRUE(DecodeClipboardBmp(bytes.data(), bytes.size(), out, ow, oh, error)) << error;
    ASSERT_EQ(ow, w);
    ASSERT_EQ(oh, h);
    for (size_t i = 0; i < rgba.size(); ++i) {
      // Without kept alpha the reader must give 255 throughout: the last pixel's alpha is 200 in
      // the BMP case and 255 in the BMP3 case.
      if (i % 4 == 3) EXPECT_EQ(out[i], c.keepsAlpha ? rgba[i] : 255) << i;
      else EXPECT_EQ(out[i], rgba[i]) << i;
    }
  }
}

TEST(ClipboardImage, OurBmpAndPngPassTheOutsideReaders) {
  // The sides differ and are odd, so a swap of width and height can't pass unnoticed.
  const uint32_t w = 7, h = 5;
  const auto rgba = Sample(w, h);
  const auto png = Temp("ours.png");
  WriteAll(png, EncodeClipboardPng(rgba, w, h));
  // Each outside tool is looked for on its own, and a missing one skips just its block.
  if (Shell("command -v pngcheck")) {
    EXPECT_TRUE(Shell("pngcheck -q " + png.string()));
  }
  if (Shell("/usr/bin/python3 -c 'import PIL'")) {
    const auto raw = Temp("pil.rgba");
    ASSERT_TRUE(Shell("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + png.string() + "'); assert im.mode=='RGBA' and im.size==(7,5); open('" +
                    raw.string() + "','wb').write(im.tobytes())\""));
    // Pillow writes its decoded pixels back as raw RGBA, so the whole picture, alpha included, is
    // compared byte for byte.
    EXPECT_EQ(ReadAll(raw), rgba);
  }
  if (Shell("command -v convert")) {
    for (bool v5 : {false, true}) {
      SCOPED_TRACE(v5);
      const auto bmp = Temp(v5 ? "ours5.bmp" : "ours3.bmp");
      const auto raw = Temp("im.rgba");
      WriteAll(bmp, EncodeClipboardBmp(rgba, w, h, v5));
      ASSERT_TRUE(Shell("convert " + bmp.string() + " -depth 8 rgba:" + raw.string()));
      const auto back = ReadAll(raw);
      ASSERT_EQ(back.size(), rgba.size());
      for (size_t i = 0; i < rgba.size(); ++i)
        if (v5 || i % 4 != 3) {  // a 40-byte header's alpha is not read by every program
          EXPECT_EQ(back[i], rgba[i]) << i;
        }
    }
  }
}

// A little-endian DIB block of w x h at `bits`, rows as given.
std::vector<uint8_t> Dib(int32_t w, int32_t h, uint16_t bits, const std::vector<uint8_t>& rows) {
  // The fields not set here stay 0, so there is no compression and no colour table, and ReadDib
  // finds the rows right after the 40 bytes.
  std::vector<uint8_t> b(40, 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
  };
  put(0, 40, 4);
  put(4, uint32_t(w), 4);
  // A negative height goes in as its two's complement, as the reader expects: -2 is stored as FE
  // FF FF FF.
  put(8, uint32_t(h), 4);
  put(12, 1, 2);
  put(14, bits, 2);
  b.insert(b.end(), rows.begin(), rows.end());
  return b;
}

TEST(ClipboardImage, DibRowsOrderPaddingAndAlpha) {
  // 3 pixels of 24 bits: 9 bytes a row padded to 12.
  const std::vector<uint8_t> rows24 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0, 11, 12, 13, 14, 15, 16, 17, 18, 19, 0, 0, 0};
  std::vector<uint8_t> up, down;
  uint32_t w = 0, h = 0;
  std::string error;
  ASSERT_TRUE(DecodeClipboardDib(Dib(3, 2, 24, rows24).data(), 40 + rows24.size(), up, w, h, error));
  // The top row of a bottom-up block is the one stored last. Its first pixel, 11, 12, 13 in blue,
  // green, red order, comes out as 13, 12, 11 with alpha 255.
  EXPECT_EQ(std::vector<uint8_t>(up.begin(), up.begin() + 4), (std::vector<uint8_t>{13, 12, 11, 255}));
  // Swapping the two 12-byte rows and negating the height describes the same picture, so both
  // reads must agree.
  std::vector<uint8_t> flipped(rows24.begin() + 12, rows24.end());
  flipped.insert(flipped.end(), rows24.begin(), rows24.begin() + 12);
  ASSERT_TRUE(DecodeClipboardDib(Dib(3, -2, 24, flipped).data(), 40 + flipped.size(), down, w, h, error));
  EXPECT_EQ(up, down);
  // 32 bits with every alpha 0 is opaque; any other alpha is kept.
  std::vector<uint8_t> rows32 = {1, 2, 3, 0, 4, 5, 6, 0};
  std::vector<uint8_t> out;
  // The block is 40 bytes of header and two 4-byte pixels, 48 in all.
  ASSERT_TRUE(DecodeClipboardDib(Dib(2, 1, 32, rows32).data(), 48, out, w, h, error));
  EXPECT_EQ(out, (std::vector<uint8_t>{3, 2, 1, 255, 6, 5, 4, 255}));
  // One alpha byte of 9 turns off the opaque rule for the whole picture, so the second pixel now
  // keeps its 0.
  rows32[3] = 9;
  ASSERT_TRUE(DecodeClipboardDib(Dib(2, 1, 32, rows32).data(), 48, out, w, h, error));
  EXPECT_EQ(out, (std::vector<uint8_t>{3, 2, 1, 9, 6, 5, 4, 0}));
}

TEST(ClipboardImage, BadInputGetsASentenceAndNoPixels) {
  // The whole file is 14 + 40 + 64 = 118 bytes. With 5 cut off, 59 bytes are left for rows that
  // need 64, so the range check in ReadDib refuses it. The 20-byte case fails sooner, at the least
  // length of 54.
  const auto good = EncodeClipboardBmp(Sample(4, 4), 4, 4);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool png;
    // Null where the sentence ends in lodepng's own words; the test then asks only that there is
    // one.
    const char* error;
  } cases[] = {
      {"huge PNG", test::PngClaiming(100000, 100000), true,
       "The picture is 100000 x 100000 pixels, too large to take: Quorel takes pictures of up to 8192 x 8192."},
      {"truncated BMP", std::vector<uint8_t>(good.begin(), good.end() - 5), false,
       "The bitmap is damaged or of a kind Quorel can't read."},
      {"BMP header only", std::vector<uint8_t>(good.begin(), good.begin() + 20), false,
       "The bitmap is damaged or of a kind Quorel can't read."},
      {"not a PNG", std::vector<uint8_t>(30, 7), true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out;
    uint32_t w = 0, h = 0;
    std::string error;
    const bool ok = c.png ? DecodeClipboardPng(c.bytes.data(), c.bytes.size(), out, w, h, error)
                          : DecodeClipboardBmp(c.bytes.data(), c.bytes.size(), out, w, h, error);
    EXPECT_FALSE(ok);
    // The readers leave the output alone when they refuse, so a vector that starts empty must
    // still be empty.
    EXPECT_TRUE(out.empty());
    if (c.error) EXPECT_EQ(error, c.error);
    else EXPECT_FALSE(error.empty());
  }
  std::vector<uint8_t> big(40, 0);
  // The first call fails for its width of 0, the second because 40 bytes are fewer than the 64
  // needed.
  EXPECT_TRUE(EncodeClipboardPng(big, 0, 10).empty());
  EXPECT_TRUE(EncodeClipboardBmp(big, 4, 4).empty());  // fewer bytes than 4 x 4 x 4
}

}  // namespace
}  // namespace qrl
