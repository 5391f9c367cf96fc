// The X11 clipboard's pictures, in the registry's forms, against xclip, with
// pngcheck, Pillow and ImageMagick as judges. These need a display: CTest runs
// them under Xvfb (formats.clipboard_x11); elsewhere they are skipped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "formats/clipboard_pictures.h"
#include "platform/clipboard_image.h"
#include "platform/tests/huge_png.h"

// Last: Xlib defines names such as None that other headers use.
#include <X11/Xlib.h>

namespace qrl {
namespace {

std::filesystem::path TempPath(const std::string& name) { return std::filesystem::temp_directory_path() / ("qrl_x11_" + name); }

bool RunShell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

std::vector<uint8_t> ReadAllBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteAllBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> Noise(uint32_t w, uint32_t h, uint32_t seed) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  uint32_t x = seed;
  for (uint8_t& b : p) {
    x = x * 1664525u + 1013904223u;
    b = uint8_t(x >> 24);
  }
  return p;
}

class ClipboardX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clipboard is one per display: these run only on a display of their
    // own (formats.clipboard_x11), never beside other tests on a shared one.
    if (!std::getenv("DISPLAY") || !std::getenv("QRL_OWN_DISPLAY")) GTEST_SKIP() << "no display of their own";
    if (!RunShell("command -v xclip >/dev/null")) GTEST_SKIP() << "xclip is not installed";
  }
  // Another program takes the clipboard with the file's bytes as `target`;
  // returns once it owns it (xclip takes it from a child process).
  static void Offer(const std::vector<uint8_t>& bytes, const char* target) {
    const auto file = TempPath(std::string("offer") + std::to_string(++offers));
    WriteAllBytes(file, bytes);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Window before = XGetSelectionOwner(display, clipboard);
    ASSERT_TRUE(RunShell(std::string("xclip -selection clipboard -t ") + target + " -i " + file.string()));
    for (int i = 0; i < 300 && XGetSelectionOwner(display, clipboard) == before; ++i) usleep(10000);
    EXPECT_NE(XGetSelectionOwner(display, clipboard), before);
    XCloseDisplay(display);
  }
  static inline int offers = 0;
};

TEST_F(ClipboardX11, CopiedPicturesReachOtherProgramsAsPngAndBmp) {
  // 600 x 600 of noise is larger than one request, so it goes in pieces (INCR).
  for (uint32_t side : {5u, 600u}) {
    SCOPED_TRACE(side);
    const auto rgba = Noise(side, side, side);
    ASSERT_TRUE(PutClipboardImage(rgba, side, side));
    const auto targets = TempPath("targets"), png = TempPath("out.png"), bmp = TempPath("out.bmp"), raw = TempPath("out.rgba");
    ASSERT_TRUE(RunShell("xclip -selection clipboard -t TARGETS -o > " + targets.string()));
    const std::vector<uint8_t> listedBytes = ReadAllBytes(targets);
    const std::string listed(listedBytes.begin(), listedBytes.end());
    EXPECT_NE(listed.find("image/png"), std::string::npos);
    EXPECT_NE(listed.find("image/bmp"), std::string::npos);
    ASSERT_TRUE(RunShell("xclip -selection clipboard -t image/png -o > " + png.string()));
    EXPECT_TRUE(RunShell("pngcheck -q " + png.string() + " >/dev/null"));
    ASSERT_TRUE(RunShell("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + png.string() +
                    "'); assert im.mode=='RGBA'; open('" + raw.string() + "','wb').write(im.tobytes())\""));
    EXPECT_EQ(ReadAllBytes(raw), rgba);
    ASSERT_TRUE(RunShell("xclip -selection clipboard -t image/bmp -o > " + bmp.string()));
    ASSERT_TRUE(RunShell("convert " + bmp.string() + " -depth 8 rgb:" + raw.string()));
    const auto rgb = ReadAllBytes(raw);
    ASSERT_EQ(rgb.size(), size_t(side) * side * 3);
    for (size_t i = 0; i < size_t(side) * side; i += 97)
      for (int k = 0; k < 3; ++k) ASSERT_EQ(rgb[3 * i + k], rgba[4 * i + k]) << i;
    // And back: our own picture reads as it went.
    std::vector<uint8_t> back;
    uint32_t w = 0, h = 0;
    std::string error;
    ASSERT_TRUE(GetClipboardImage(back, w, h, error)) << error;
    EXPECT_EQ(back, rgba);
  }
}

TEST_F(ClipboardX11, PicturesFromOtherProgramsPasteAsTheSamePixels) {
  const uint32_t w = 9, h = 4;
  auto rgba = Noise(w, h, 3);
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;  // BMP3 carries no alpha
  const auto raw = TempPath("src.rgba");
  WriteAllBytes(raw, rgba);
  struct Case {
    const char* name;
    const char* convert;  // ImageMagick output, empty: our PNG writer's file
    const char* target;
  } cases[] = {{"PNG", "PNG32", "image/png"}, {"BMP3", "BMP3", "image/bmp"}, {"BMP V5", "BMP", "image/bmp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto file = TempPath(std::string("in_") + c.convert);
    ASSERT_TRUE(RunShell("convert -size 9x4 -depth 8 rgba:" + raw.string() + " " + c.convert + ":" + file.string()));
    Offer(ReadAllBytes(file), c.target);
    std::vector<uint8_t> out;
    uint32_t ow = 0, oh = 0;
    std::string error;
    ASSERT_TRUE(GetClipboardImage(out, ow, oh, error)) << error;
    EXPECT_EQ(ow, w);
    EXPECT_EQ(oh, h);
    EXPECT_EQ(out, rgba);
  }
  // A large PNG offered by another program comes in pieces.
  const auto big = Noise(700, 700, 9);
  Offer(EncodeClipboardPng(big, 700, 700), "image/png");
  std::vector<uint8_t> out;
  uint32_t ow = 0, oh = 0;
  std::string error;
  ASSERT_TRUE(GetClipboardImage(out, ow, oh, error)) << error;
  EXPECT_EQ(out, big);
}

TEST_F(ClipboardX11, RefusedPicturesGetASentence) {
  // A PNG header claiming 100000 x 100000 and a cut-off BMP.
  const std::vector<uint8_t> huge = test::PngClaiming(100000, 100000);
  const auto bmp = EncodeClipboardBmp(Noise(8, 8, 1), 8, 8);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* target;
    const char* error;
  } cases[] = {
      {"huge PNG", huge, "image/png",
       "The picture is 100000 x 100000 pixels, too large to take: Quorel takes pictures of up to 8192 x 8192."},
      {"truncated BMP", std::vector<uint8_t>(bmp.begin(), bmp.end() - 9), "image/bmp",
       "The bitmap is damaged or of a kind Quorel can't read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Offer(c.bytes, c.target);
    std::vector<uint8_t> out;
    uint32_t w = 0, h = 0;
    std::string error;
    EXPECT_FALSE(GetClipboardImage(out, w, h, error));
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(out.empty());
  }
  EXPECT_TRUE(ClipboardHasImage());
  // Text only: no picture, and no sentence.
  Offer({'h', 'i'}, "UTF8_STRING");
  EXPECT_FALSE(ClipboardHasImage());
  std::vector<uint8_t> out;
  uint32_t w = 0, h = 0;
  std::string error;
  EXPECT_FALSE(GetClipboardImage(out, w, h, error));
  EXPECT_TRUE(error.empty());
}

}  // namespace
}  // namespace qrl
