// Copy and paste in the App through the real X11 clipboard, with xclip as the
// other program and pngcheck, Pillow and ImageMagick as judges. CTest runs
// these under Xvfb (app.clipboard_x11); elsewhere they are skipped.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <unistd.h>

#include "app/app.h"
#include "document/tests/test_pictures.h"
#include "formats/clipboard_pictures.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/selection/selection_module.h"

namespace qrl {
namespace {

bool ClipShell(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()) == 0; }

std::filesystem::path ClipTemp(const std::string& name) {
  // One name a process, so that two runs side by side keep to their own files.
  return std::filesystem::temp_directory_path() / ("qrl_appclip_" + std::to_string(getpid()) + "_" + name);
}

std::vector<uint8_t> ClipReadAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void ClipWriteAll(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// xclip takes the clipboard from a child process: waits until the clipboard
// answers with exactly these pixels (not an earlier xclip's, still handing
// over), for as long as a loaded machine may take to start it.
void WaitForClipboardPixels(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> probe;
  uint32_t w = 0, h = 0;
  std::string error;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(GetClipboardImage(probe, w, h, error) && probe == rgba) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

class AppClipboardX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clipboard is one per display: these run only on a display of their
    // own (app.clipboard_x11), never beside other tests on a shared one.
    if (!std::getenv("DISPLAY") || !std::getenv("QRL_OWN_DISPLAY")) GTEST_SKIP() << "no display of their own";
    if (!ClipShell("command -v xclip >/dev/null")) GTEST_SKIP() << "xclip is not installed";
    App::HeadlessOptions o;
    o.loadSettings = o.firstCanvas = o.registerCommands = false;
    app.InitHeadless(o);
  }
  void TearDown() override { app.Shutdown(); }
  Session* Picture(int w, int h) {
    auto d = testing::PalettePicture(w, h, {{0, 0, 0}, {255, 0, 0}}, 1);
    d->colourMode = ColourMode::TrueColour;
    d->layers[0].rgba.assign(d->PixelCount(), 0);
    Session* s = app.AddSession(std::move(d));
    app.NewView(s);
    return s;
  }
  App app;
};

TEST_F(AppClipboardX11, CopyGivesOtherProgramsAPngOfWhatTheCanvasShows) {
  Session* s = Picture(16, 9);
  std::vector<uint32_t>& rgba = s->document->layers[0].rgba;
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint32_t(i * 2654435761u) | (i % 3 ? 0xFF000000u : 0x80000000u);
  app.selection->CopyToClipboard();
  EXPECT_EQ(app.shell.status.text, "Copied the image, as this canvas shows it, to the clipboard.");
  const auto png = ClipTemp("copy.png"), raw = ClipTemp("copy.rgba");
  ASSERT_TRUE(ClipShell("xclip -selection clipboard -t image/png -o > " + png.string()));
  EXPECT_TRUE(ClipShell("pngcheck -q " + png.string() + " >/dev/null"));
  ASSERT_TRUE(ClipShell("/usr/bin/python3 -c \"from PIL import Image; im=Image.open('" + png.string() +
                    "'); assert im.mode=='RGBA' and im.size==(16,9); open('" + raw.string() +
                    "','wb').write(im.tobytes())\""));
  const auto bytes = ClipReadAll(raw);
  ASSERT_EQ(bytes.size(), rgba.size() * 4);
  for (size_t i = 0; i < rgba.size(); ++i)
    for (int k = 0; k < 4; ++k) ASSERT_EQ(bytes[4 * i + k], uint8_t(rgba[i] >> (8 * k))) << i;
}

TEST_F(AppClipboardX11, OtherProgramsPicturesPasteAsTheSamePixelsCentredOnTheCanvas) {
  // 100 x 50 into 64 x 64: centred, so its corner is at (-18, 7).
  const auto src = ClipTemp("src.rgba");
  struct Case {
    const char* format;
    const char* target;
  } cases[] = {{"PNG32", "image/png"}, {"BMP3", "image/bmp"}, {"BMP", "image/bmp"}};
  uint8_t seed = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Each case its own pixels, so that the wait below knows its picture.
    std::vector<uint8_t> pixels(100 * 50 * 4);
    seed = uint8_t(seed + 31);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 400 + seed);
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    ClipWriteAll(src, pixels);
    Session* s = Picture(64, 64);
    const auto file = ClipTemp(std::string("in.") + c.format);
    ASSERT_TRUE(ClipShell("convert -size 100x50 -depth 8 rgba:" + src.string() + " " + c.format + ":" + file.string()));
    ASSERT_TRUE(ClipShell(std::string("xclip -selection clipboard -t ") + c.target + " -i " + file.string()));
    WaitForClipboardPixels(pixels);
    app.selection->PasteAsNewLayer();
    EXPECT_EQ(app.shell.status.text, "Pasted as a new layer.");
    const Document& d = *s->document;
    ASSERT_EQ(d.layers.size(), 2u);
    const std::vector<uint32_t>& placed = d.layers[1].rgba;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) {
        const int sx = x + 18, sy = y - 7;
        uint32_t want = 0;
        if (sx >= 0 && sx < 100 && sy >= 0 && sy < 50) {
          const uint8_t* p = &pixels[(size_t(sy) * 100 + sx) * 4];
          want = PackRgba(p[0], p[1], p[2], p[3]);
        }
        ASSERT_EQ(placed[size_t(y) * 64 + x], want) << x << ", " << y;
      }
  }
}

TEST_F(AppClipboardX11, AnotherProgramsPngBecomesAReferenceImageBesideThePicture) {
  const auto src = ClipTemp("ref.rgba"), file = ClipTemp("ref.png");
  std::vector<uint8_t> pixels(64 * 32 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 13 + i / 256);
  for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = uint8_t(i % 7 ? 255 : 90);
  ClipWriteAll(src, pixels);
  ASSERT_TRUE(ClipShell("convert -size 64x32 -depth 8 rgba:" + src.string() + " PNG32:" + file.string()));
  ASSERT_TRUE(ClipShell("xclip -selection clipboard -t image/png -i " + file.string()));
  WaitForClipboardPixels(pixels);
  Session* s = Picture(320, 200);
  app.pictureExtras->PasteReferenceImage();
  ASSERT_EQ(s->Head().references.size(), 1u);
  const ReferenceImage& r = s->Head().references[0];
  EXPECT_EQ(r.name, "Pasted");
  EXPECT_EQ(r.width, 64);
  EXPECT_EQ(r.height, 32);
  EXPECT_FLOAT_EQ(r.scale, 6.25f);
  EXPECT_EQ(r.x, 330);
  EXPECT_EQ(r.y, 0);
  EXPECT_EQ(r.pixels, pixels);
}

}  // namespace
}  // namespace qrl
