// 9-patch cels on an App without a window: the checkbox's default border, the
// borders kept inside the whole size, the copy to every cel, and the Android
// picture a cel is saved as, read back by Pillow (or by our own PNG reader
// where Pillow is missing).
#include "app/sprites/nine_patch_cels.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "app/tests/headless_app.h"
#include "base/rgb.h"
#include "base/utf8.h"
#include "document/png_file.h"
#include "document/tests/test_pictures.h"
#include "app/file_type.h"
#include "platform/safe_file.h"
#include "document/tests/png_test_support.h"
#include "app/sprites/sprite_module.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// HavePillow and ReadWithPillow both start this one path, not whatever python3 the shell would
// find, so the interpreter that was probed is the one that reads the picture.
constexpr const char* kPython = "/usr/bin/python3";

Cel SizedCel(int32_t w, int32_t h) {
  Cel cel;
  cel.w = w;
  cel.h = h;
  return cel;
}

// Pixels lie row by row without padding, so in a picture 34 wide At(7, 8) reads index 8 * 34 + 7 =
// 279. At checks no bounds: compare the size of the vector with width times height before using
// it.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // red in the low byte
  uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// The existence check comes first, so without Python no shell is started. The import is judged by
// its exit status alone, and its output is thrown away to keep the test log readable.
bool HavePillow() {
  return fs::exists(kPython) && std::system((std::string(kPython) + " -c 'import PIL' >/dev/null 2>&1").c_str()) == 0;
}

// The PNG as Pillow reads it, converted to RGBA.
Picture ReadWithPillow(const fs::path& path) {
  // The script prints the width and height, then each pixel as one decimal number with red in the
  // low byte, the layout Picture uses. Opaque red comes out as 4278190335, which is 255 plus 255
  // shifted up by 24.
  const std::string command = std::string(kPython) +
                              " -c 'import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert(\"RGBA\"); "
                              "print(im.size[0], im.size[1]); "
                              "print(\" \".join(\"%d\" % (r | g << 8 | b << 16 | a << 24) for r, g, b, a in im.getdata()))' '" +
                              PathToUtf8(path) + "'";
  const std::string text = testing::RunCommand(command);
  Picture picture;
  std::istringstream in(text);
  in >> picture.width >> picture.height;
  // Read wide and then narrowed, because an opaque pixel doesn't fit a signed 32-bit number. Empty
  // output leaves the picture 0 x 0 with no pixels, which the caller's size checks catch.
  uint64_t value;
  while (in >> value) picture.pixels.push_back(uint32_t(value));
  return picture;
}

// The checks here are EXPECT because ASSERT can't be used in a function that returns a value.
// After a failure a picture still comes back, so the caller has to check its size before reading
// pixels.
Picture ReadOurselves(const fs::path& path) {
  std::vector<uint8_t> png;
  std::string error;
  EXPECT_TRUE(ReadFileBytes(path, png, error)) << error;
  Picture picture;
  uint32_t w = 0, h = 0;
  EXPECT_EQ(DecodePngColours(png, picture.pixels, w, h), 0u);
  picture.width = int32_t(w);
  picture.height = int32_t(h);
  return picture;
}

class NinePatchCels : public ::testing::Test, public testing::HeadlessApp {
 protected:
  fs::path dir;
  std::vector<std::string> warnings;
  std::vector<std::string> asked;  // title | default extension | starting name
  std::string answer;              // the dialog's answer; empty: cancelled

  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on an app that
    // didn't start.
    ASSERT_TRUE(started);
    // The process id and the clock keep test processes running side by side out of each other's
    // folder. Tests here check that the folder is empty, so a shared one would break them.
    dir = fs::temp_directory_path() /
          ("quorel_nine_patch_" + std::to_string(getpid()) + "_" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    app.shell.hooks.showMessage = [this](App::MessageKind, const std::string& caption, const std::string& text) {
      warnings.push_back(caption + ": " + text);
    };
    // Stands in for the save dialog. `path` comes in holding the suggested name and goes out
    // holding the answer; the question is noted before the answer is looked at, so a cancelled
    // dialog leaves its entry in `asked` too.
    app.shell.hooks.saveFileDialog = [this](const std::string& title, const std::vector<FileType>& types,
                                const std::string& extension, std::string& path) {
      EXPECT_EQ(types.size(), 1u);
      if (!types.empty()) {
        EXPECT_EQ(types[0].label, "Android 9-patch (*.9.png)");
        EXPECT_EQ(types[0].patterns, "*.9.png");
      }
      asked.push_back(title + " | " + extension + " | " + path);
      if (answer.empty()) return false;
      path = answer;
      return true;
    };
  }
  void TearDown() override {
    // With an error code remove_all reports a failed removal instead of throwing out of TearDown.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // A 48 x 40 palette picture (0 see-through, 1 red, 2 green) with one sprite
  // holding `cels`.
  Sprite& OpenWithSprite(const std::vector<Cel>& cels) {
    Open(testing::PalettePicture(48, 40, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}));
    Sprite& sprite = doc().sprites.AddSprite();
    sprite.cels = cels;
    return sprite;
  }
  Sprite& sprite() { return doc().sprites.sprites[0]; }
};

TEST_F(NinePatchCels, TheCheckboxGivesAThirdOfTheSmallerSideAndTakesItAway) {
  // Stored at 6 x 6 but 30 x 60 before trimming: the border must be 30 / 3 = 10, where the stored
  // size would give 2.
  Cel trimmed = SizedCel(6, 6);
  trimmed.sourceW = 30;
  trimmed.sourceH = 60;
  Cel turned = SizedCel(48, 24);
  turned.rotated = true;
  struct Case {
    const char* what;
    Cel cel;
    int16_t border;
  } cases[] = {
      {"24 x 48", SizedCel(24, 48), 8},
      {"2 x 2: at least 1", SizedCel(2, 2), 1},
      {"trimmed: its whole size", trimmed, 10},
      {"turned", turned, 8},
  };
  OpenWithSprite({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The neighbour at index 0 is there to show that only the cel named by the call changes.
    sprite().cels = {SizedCel(4, 4), c.cel};
    // Steps pile up over the loop, so each case counts from where it began. Of the three calls
    // below only two change anything, hence steps + 2.
    const size_t steps = UndoLabels().size();
    SetChosenSpriteNinePatch(*app.sprites, 1, true);
    const Cel& cel = sprite().cels[1];
    EXPECT_EQ((std::vector<int16_t>{cel.nineLeft, cel.nineTop, cel.nineRight, cel.nineBottom}),
              std::vector<int16_t>(4, c.border));
    EXPECT_FALSE(sprite().cels[0].IsNinePatch());
    SetChosenSpriteNinePatch(*app.sprites, 1, true);  // already on: no step
    SetChosenSpriteNinePatch(*app.sprites, 1, false);
    EXPECT_FALSE(sprite().cels[1].IsNinePatch());
    EXPECT_EQ(UndoLabels().size(), steps + 2);
    EXPECT_EQ(LastLabel(), "9-patch off");
  }
  EXPECT_EQ(UndoLabels()[0], "9-patch on");
}

TEST_F(NinePatchCels, BordersStayInsideTheWholeSize) {
  // Left is settled before right and top before bottom, and the second of a pair gets what
  // remains. With a width of 24, left 20 and right 9 become 20 and 4; with a height of 48, top 40
  // and bottom 20 become 40 and 8.
  struct Case {
    const char* what;
    int32_t left, top, right, bottom;
    std::vector<int16_t> stored;  // left, top, right, bottom
  } cases[] = {
      {"inside", 3, 4, 5, 6, {3, 4, 5, 6}},
      {"left past the width takes it all", 30, 0, 5, 0, {24, 0, 0, 0}},
      {"right only what left leaves", 20, 0, 9, 0, {20, 0, 4, 0}},
      {"bottom only what top leaves", 0, 40, 0, 20, {0, 40, 0, 8}},
      {"negative is 0", -3, -1, -7, -2, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Cel cel = SizedCel(24, 48);
    SetNineBorders(cel, c.left, c.top, c.right, c.bottom);
    EXPECT_EQ((std::vector<int16_t>{cel.nineLeft, cel.nineTop, cel.nineRight, cel.nineBottom}), c.stored);
  }
}

TEST_F(NinePatchCels, TheSameBordersForEveryCelIsOneStep) {
  // The borders set below take 4 pixels across and 6 down, so they fit even the 8 x 8 cel and
  // arrive unclamped everywhere.
  OpenWithSprite({SizedCel(16, 16), SizedCel(24, 48), SizedCel(8, 8)});
  // Set straight on the cel, which adds no undo step; the one label expected at the end belongs to
  // the copy.
  SetNineBorders(sprite().cels[1], 1, 2, 3, 4);
  SameNineBordersForEveryCel(*app.sprites, 1);
  for (const Cel& cel : sprite().cels)
    EXPECT_EQ((std::vector<int16_t>{cel.nineLeft, cel.nineTop, cel.nineRight, cel.nineBottom}),
              (std::vector<int16_t>{1, 2, 3, 4}));
  EXPECT_EQ(UndoLabels(), std::vector<std::string>{"9-patch borders"});
}

TEST_F(NinePatchCels, ATrimmedCelIsSavedAtItsWholeSizeWithItsFrame) {
  // The stored image: 20 x 18 at 10, 5, red, green at its top-left and one
  // see-through pixel at 5, 5 of it.
  Cel cel = SizedCel(20, 18);
  // Three positions meet here: 10, 5 is the place in the picture, 6, 7 the place in the untrimmed
  // 32 x 32 image. The file adds a frame of 1 pixel, so the top-left pixel lands at 7, 8.
  cel.x = 10;
  cel.y = 5;
  cel.trimX = 6;
  cel.trimY = 7;
  cel.sourceW = 32;
  cel.sourceH = 32;
  cel.name = "panel.png";
  cel.nineLeft = 4;
  cel.nineRight = 4;
  cel.nineTop = 5;
  cel.nineBottom = 3;
  OpenWithSprite({cel});
  for (int32_t y = 5; y < 23; ++y)
    for (int32_t x = 10; x < 30; ++x) doc().layers[0].pixels[size_t(y) * 48 + size_t(x)] = 1;
  doc().layers[0].pixels[5 * 48 + 10] = 2;
  // Column 15 and row 10 of the picture are 5, 5 of the cel, and so 12, 13 in the file.
  doc().layers[0].pixels[10 * 48 + 15] = 0;

  // Differs from the suggested panel.9.png, so the checks also show that the dialog's answer
  // decides the file name.
  answer = PathToUtf8(dir / "saved.9.png");
  ASSERT_TRUE(SaveChosenCelAsNinePatch(*app.sprites, 0));
  EXPECT_EQ(asked, std::vector<std::string>{"Save as an Android 9-patch | png | panel.9.png"});
  EXPECT_EQ(app.shell.status.text, "Saved saved.9.png: the cel with a 1-pixel border marking where it stretches.");
  EXPECT_TRUE(warnings.empty());

  const bool pillow = HavePillow();
  const Picture saved = pillow ? ReadWithPillow(dir / "saved.9.png") : ReadOurselves(dir / "saved.9.png");
  SCOPED_TRACE(pillow ? "read by Pillow" : "read by our PNG reader");
  // These stop the test on a wrong size, since At would otherwise read outside the vector. 34 is
  // the whole 32 plus a frame pixel on both sides.
  ASSERT_EQ(saved.width, 34);
  ASSERT_EQ(saved.height, 34);
  ASSERT_EQ(saved.pixels.size(), 34u * 34u);
  const uint32_t red = PackRgba(255, 0, 0, 255), green = PackRgba(0, 255, 0, 255), black = PackRgba(0, 0, 0, 255);
  // The image at 7, 8 to 26, 25, with transparent pixels about it.
  EXPECT_EQ(saved.At(7, 8), green);
  EXPECT_EQ(saved.At(8, 8), red);
  EXPECT_EQ(saved.At(26, 25), red);
  EXPECT_EQ(saved.At(12, 13) >> 24, 0u);  // the see-through pixel
  // The first four points touch the image's left, right, top and bottom edges from outside; the
  // last two are opposite corners just inside the frame. Only alpha is compared, as the colour
  // under a see-through pixel doesn't matter.
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{6, 8}, {27, 8}, {7, 7}, {7, 26}, {1, 1}, {32, 32}})
    EXPECT_EQ(saved.At(x, y) >> 24, 0u) << x << ", " << y;
  // The marks: top row columns 5 to 28, left column rows 6 to 29, the whole
  // bottom row and right column; the corners transparent.
  for (int32_t i = 0; i < 34; ++i) {
    // The image fills 1 to 32 of the file. Borders of 4 and 4 leave columns 1 + 4 = 5 to 32 - 4 =
    // 28 to stretch; 5 and 3 leave rows 6 to 29.
    EXPECT_EQ(saved.At(i, 0), i >= 5 && i <= 28 ? black : 0u) << "top " << i;
    EXPECT_EQ(saved.At(0, i), i >= 6 && i <= 29 ? black : 0u) << "left " << i;
    EXPECT_EQ(saved.At(i, 33), i >= 1 && i <= 32 ? black : 0u) << "bottom " << i;
    EXPECT_EQ(saved.At(33, i), i >= 1 && i <= 32 ? black : 0u) << "right " << i;
  }
}

TEST_F(NinePatchCels, TheStartingNameIsTheCelsOrTheSpritesAsNinePatch) {
  // This cel has no name, so the first suggestion falls back to the sprite's. The second keeps the
  // cel's folder part and swaps .png for .9.png.
  OpenWithSprite({SizedCel(8, 8)});
  sprite().name = "Hero";
  EXPECT_FALSE(SaveChosenCelAsNinePatch(*app.sprites, 0));  // cancelled: nothing written, no message
  sprite().cels[0].name = "walk/step_01.png";
  EXPECT_FALSE(SaveChosenCelAsNinePatch(*app.sprites, 0));
  EXPECT_EQ(asked, (std::vector<std::string>{"Save as an Android 9-patch | png | Hero.9.png",
                                             "Save as an Android 9-patch | png | walk/step_01.9.png"}));
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(NinePatchCels, UnusableCelsAndFailedWritesAreRefusedWithAWarning) {
  Cel wide = SizedCel(9000, 10);
  // Its stored size is fine and only the whole size is too wide, so the check has to look at the
  // size before trimming.
  Cel wideTrim = SizedCel(10, 10);
  wideTrim.sourceW = 9000;
  wideTrim.sourceH = 10;
  OpenWithSprite({wide, wideTrim, SizedCel(8, 8)});
  answer = PathToUtf8(dir / "wide.9.png");
  EXPECT_FALSE(SaveChosenCelAsNinePatch(*app.sprites, 0));
  EXPECT_FALSE(SaveChosenCelAsNinePatch(*app.sprites, 1));
  answer = PathToUtf8(dir / "no such folder" / "small.9.png");
  EXPECT_FALSE(SaveChosenCelAsNinePatch(*app.sprites, 2));
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0], "Couldn't save the 9-patch: the cel's size isn't usable.");
  EXPECT_EQ(warnings[1], warnings[0]);
  // The reason after the prefix comes from the failed write and can differ between systems, so
  // only its presence is checked.
  EXPECT_EQ(warnings[2].rfind("Couldn't save the 9-patch: ", 0), 0u);
  EXPECT_GT(warnings[2].size(), std::string("Couldn't save the 9-patch: ").size());
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST(NinePatchCelsWithoutPicture, SavingSaysThereIsNoPicture) {
  // Nothing is opened in this app. The method returns its reason as a bare lower-case sentence,
  // which the caller fits into its own message.
  testing::HeadlessApp bare;
  ASSERT_TRUE(bare.started);
  EXPECT_EQ(bare.app.sprites->SaveCelAsNinePatch(SizedCel(8, 8), fs::temp_directory_path() / "never.9.png"),
            "there's no picture open.");
}

}  // namespace
}  // namespace qrl
