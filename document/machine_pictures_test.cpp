/*
 * Converts a photo and small hand-made pictures for different machines, and checks the palettes,
 * pixel numbers, sizes, messages and progress texts that come out. A source picture and a machine
 * go through ConvertToSystem, mostly by way of the Convert wrapper, and the returned document is
 * examined; the last two tests do the same for ConvertForExport. Colour cells are judged twice: by
 * FindClashes on the document, and by a Python tool that reads the picture back from a PNG, so the
 * program's own rules are not their only witness. Each test builds its own sources, while the
 * built-in machine list is only read.
 */
#include "document/machine_pictures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "document/jobs.h"
#include "document/png_file.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "machines/builtin_systems.h"
#include "machines/colour_model.h"

namespace qrl {
namespace {

using testing::BlankPicture;

// The photo fixture as a true-colour picture.
std::unique_ptr<Document> Photo() {
  // Binary mode keeps the bytes as they are, since text mode on Windows would alter line-end bytes
  // inside the PNG. The extra brackets around the first iterator in the next statement stop the
  // compiler from reading it as a function declaration.
  std::ifstream in(std::string(QRL_SOURCE_DIR) + "/document/tests/photo_fixture.png", std::ios::binary);
  const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint32_t> colours;
  uint32_t w = 0, h = 0;
  // An EXPECT rather than an ASSERT, because the ASSERT macros return without a value and cannot
  // be used in a function that returns a picture.
  EXPECT_EQ(DecodePngColours(png, colours, w, h), 0u);
  auto d = BlankPicture(int32_t(w), int32_t(h));
  d->colourMode = ColourMode::TrueColour;
  d->layers[0].rgba = colours;
  return d;
}

// Hands out a reference into the built-in list, so a test that wants to alter a machine has to
// copy it first. The name comparison makes a lookup that lands on another machine fail here, and
// not as a puzzling palette further on.
const SystemProfile& Machine(const std::string& fullName) {
  const auto& list = BuiltInSystems();
  const int32_t i = FindSystemIndex(list, fullName);
  EXPECT_EQ(list[size_t(i)].FullName(), fullName);
  return list[size_t(i)];
}

// A machine whose colours are any 24-bit colour, with one mode.
SystemProfile FullColourMachine(int32_t colours) {
  SystemProfile s;
  s.model = ColourModel::Bits;
  s.bits = 8;
  // Group and name together give the full name "Test Full", which the refusal messages below spell
  // out, so a change here must be made there too.
  s.group = "Test";
  s.name = "Full";
  s.modes = {testing::TestMode(16, 16, colours, "Full")};
  return s;
}

// Converts all visible layers with palette set 0. The result starts out null, so a null return
// means a refusal or a cancel, and `message` then holds the reason. Tests that need another
// palette set or layer mask call ConvertToSystem directly.
std::unique_ptr<Document> Convert(const Document& source, const SystemProfile& machine, const ScreenMode& mode,
                                  const ConvertOptions& options, std::string& message, Progress* progress = nullptr) {
  std::unique_ptr<Document> out;
  ConvertToSystem(out, source, source.VisibleLayerMask(), 0, machine, mode, options, message, progress);
  return out;
}

TEST(ConvertToSystem, PhotoToSeveralMachines) {
  const auto photo = Photo();
  // A copy of the whole document taken before any conversion, so that the comparison after the
  // loop has something the conversions could not have touched.
  const Document before = *photo;
  struct Case {
    const char* machine;
    int32_t mode;
    // Written out by hand and not taken from the mode, so that the outside check does not inherit
    // a mistake in the machine tables. For instance, mode 1 of the Commodore 64 must keep to 4
    // colours in each cell of 4 x 8 pixels.
    int32_t cellW, cellH, cellColours;  // what the outside check allows; 0 for no cells
    bool bright;
  } cases[] = {
      {"Sinclair ZX Spectrum", 0, 8, 8, 2, true},
      {"Commodore 64", 0, 8, 8, 2, false},
      {"Commodore 64", 1, 4, 8, 4, false},
      {"Commodore Amiga (OCS)", 0, 0, 0, 0, false},
      {"Amstrad CPC", 0, 0, 0, 0, false},
  };
  testing::TempFolder folder("convert");
  for (const Case& c : cases) {
    const SystemProfile& machine = Machine(c.machine);
    const ScreenMode& mode = machine.modes[size_t(c.mode)];
    SCOPED_TRACE(machine.FullName() + " / " + mode.name);
    for (int32_t dither : {0, 1, 2, 3}) {
      SCOPED_TRACE(dither);
      ConvertOptions options;
      options.dither = dither;
      std::string message;
      const auto out = Convert(*photo, machine, mode, options, message);
      ASSERT_TRUE(out) << message;
      const Document& d = *out;
      EXPECT_EQ(d.width, photo->width);
      EXPECT_EQ(d.height, photo->height);
      // FindClashes judges by the document's own screen mode, so the count of 0 expected below
      // would mean nothing if the cell size had been lost on the way.
      EXPECT_EQ(d.mode.cellWidth, mode.cellWidth);
      ASSERT_EQ(d.palettes.size(), 1u);
      ASSERT_EQ(d.layers.size(), 1u);
      EXPECT_EQ(d.layers[0].name, "Converted");
      EXPECT_TRUE(d.changed);
      const std::vector<Rgb>& palette = d.palettes[0].colours;
      EXPECT_LE(int32_t(palette.size()), machine.ColoursForMode(mode));
      // Snapping leaves a colour alone only when the machine can show it, so comparing a colour
      // with its snapped self tests that it belongs to the machine.
      for (Rgb colour : palette) EXPECT_EQ(SnapToSystemColour(machine, colour), colour) << "a colour the machine has";
      for (uint8_t n : d.layers[0].pixels) ASSERT_LT(n, palette.size());
      if (mode.HasCells()) {
        EXPECT_EQ(FindClashes(d).count, 0);
      }
      // The outside check runs only for dither 2, the default, and only where there are cells:
      // three runs in all, one for the Spectrum and two for the Commodore 64.
      if (dither == 2 && c.cellW > 0) {
        std::string error;
        // The mode number keeps the two Commodore 64 cases from writing to the same file.
        const auto png = folder / (std::to_string(c.mode) + machine.name + ".png");
        ASSERT_TRUE(d.EncodePng(png, false, 0, 1, error)) << error;
        const std::string args = " " + std::to_string(c.cellW) + " " + std::to_string(c.cellH) + " " +
                                 std::to_string(c.cellColours) + (c.bright ? " --bright" : "");
        EXPECT_EQ(testing::RunCommand(testing::PythonTool("cell_colours_check.py") + " " + testing::Quoted(png) + args),
                  "0\n")
            << "cells that break the rule, by Pillow";
      }
    }
  }
  EXPECT_EQ(photo->layers[0].rgba, before.layers[0].rgba) << "the source never changes";

  // The judge sees clashes when the cells are left unfixed.
  const SystemProfile& spectrum = Machine("Sinclair ZX Spectrum");
  // The counter-test for the loop above: a check that answered 0 for everything would pass there.
  // With the cells left unfixed, FindClashes must find some clashes and the Python tool must
  // arrive at the same number.
  ConvertOptions unfixed;
  unfixed.fixCells = false;
  std::string message;
  const auto out = Convert(*photo, spectrum, spectrum.modes[0], unfixed, message);
  ASSERT_TRUE(out) << message;
  const auto png = folder / "unfixed.png";
  ASSERT_TRUE(out->EncodePng(png, false, 0, 1, message)) << message;
  const int32_t clashes = FindClashes(*out).count;
  EXPECT_GT(clashes, 0);
  EXPECT_EQ(testing::RunCommand(testing::PythonTool("cell_colours_check.py") + " " + testing::Quoted(png) +
                                " 8 8 2 --bright"),
            std::to_string(clashes) + "\n");
}

// Colours that snap to one machine colour are made up from the picture, so a
// free palette holds as many colours as the mode shows (or as the picture has
// in the machine's colours, when that is fewer) and the picture uses them all.
TEST(ConvertToSystem, FreePalettesKeepEveryColourTheModeShows) {
  const auto photo = Photo();
  for (const char* name : {"Atari ST", "Tandy Color Computer 3", "IBM PC EGA", "Commodore Amiga (OCS)"}) {
    const SystemProfile& machine = Machine(name);
    std::vector<Rgb> machineColours;
    // Collects the different colours the photo has once each pixel is snapped to the machine,
    // which is the most a palette for this photo can usefully hold.
    for (uint32_t p : photo->layers[0].rgba) {
      const Rgb c = SnapToSystemColour(machine, Rgb{RedOf(p), GreenOf(p), BlueOf(p)});
      if (std::find(machineColours.begin(), machineColours.end(), c) == machineColours.end()) machineColours.push_back(c);
    }
    for (const ScreenMode& mode : machine.modes) {
      if (mode.HasCells() || !mode.colours.empty()) continue;  // a mode's own colours are a fixed table
      SCOPED_TRACE(machine.FullName() + " / " + mode.name);
      // The smaller of two limits. If a mode shows 16 colours and the snapped photo has 40, 16 are
      // expected; if the photo has only 9, then 9.
      const int32_t expected = std::min(machine.ColoursForMode(mode), int32_t(machineColours.size()));
      std::string message;
      const auto out = Convert(*photo, machine, mode, ConvertOptions{}, message);
      ASSERT_TRUE(out) << message;
      const std::vector<Rgb>& palette = out->palettes[0].colours;
      // Repeated entries are counted once, so a palette filled up with copies of the same colour
      // falls short of the expected number.
      std::vector<Rgb> distinct;
      for (Rgb c : palette)
        if (std::find(distinct.begin(), distinct.end(), c) == distinct.end()) distinct.push_back(c);
      EXPECT_EQ(int32_t(distinct.size()), expected);
      // Marks the palette numbers that pixels really hold. The palette check alone would accept a
      // colour that was chosen but given to no pixel.
      std::vector<bool> used(palette.size(), false);
      for (uint8_t n : out->layers[0].pixels) used[n] = true;
      EXPECT_EQ(std::count(used.begin(), used.end(), true), expected);
    }
  }
}

TEST(ConvertToSystem, PaletteChoices) {
  std::string message;
  ConvertOptions plain;
  plain.dither = 0;
  {  // see-through pixels get black as colour 0, and only they use it
    auto d = testing::PalettePicture(4, 1, {{0, 0, 0}, {200, 10, 10}, {10, 200, 10}});
    d->layers[0].pixels = {0, 1, 2, 0};
    // Eight colours are more than this picture needs, so black gets its place without pushing out
    // either of the other two.
    const SystemProfile m = FullColourMachine(8);
    const auto out = Convert(*d, m, m.modes[0], plain, message);
    ASSERT_TRUE(out) << message;
    EXPECT_EQ(out->seeThrough, 0);
    EXPECT_EQ(out->palettes[0].colours[0], (Rgb{0, 0, 0}));
    const std::vector<uint8_t>& px = out->layers[0].pixels;
    EXPECT_EQ(px[0], 0);
    EXPECT_EQ(px[3], 0);
    EXPECT_NE(px[1], 0);
    EXPECT_NE(px[2], 0);
  }
  {  // a fixed table with cells always starts from the machine's palette
    auto d = testing::PalettePicture(8, 8, {{9, 9, 9}, {250, 250, 250}});
    // Every pixel has the same near-white colour, yet all 16 entries of the machine's palette are
    // expected, in the machine's order.
    d->layers[0].pixels.assign(64, 1);
    const SystemProfile& spectrum = Machine("Sinclair ZX Spectrum");
    const auto out = Convert(*d, spectrum, spectrum.modes[0], plain, message);
    ASSERT_TRUE(out) << message;
    EXPECT_EQ(out->palettes[0].colours, spectrum.StartPalette(16));
  }
  {  // one colour that snaps to one machine colour gets a second: near white
    auto d = testing::PalettePicture(2, 2, {{0, 0, 0}, {40, 40, 40}}, 1, 0);
    d->layers[0].pixels.assign(4, 1);
    SystemProfile m = FullColourMachine(16);
    // With one bit a channel is either 0 or 255. The only colour in use, 40, 40, 40, is nearer to
    // 0 and becomes black, which would leave a palette of one entry; white is the second.
    m.bits = 1;
    const auto out = Convert(*d, m, m.modes[0], plain, message);
    ASSERT_TRUE(out) << message;
    EXPECT_EQ(out->palettes[0].colours, (std::vector<Rgb>{{0, 0, 0}, {255, 255, 255}}));
  }
  {  // all 256 colours of a full palette can be chosen, the last included
    auto d = BlankPicture(16, 16);
    d->colourMode = ColourMode::TrueColour;
    d->layers[0].rgba.resize(256);
    // Red counts from 0 to 255, so all 256 colours differ even though blue wraps round: pixel 37
    // gives 259, stored as 3. All are opaque, so no entry has to be set aside for see-through
    // pixels.
    for (uint32_t i = 0; i < 256; ++i) d->layers[0].rgba[i] = PackRgba(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7), 255);
    const SystemProfile m = FullColourMachine(256);
    const auto out = Convert(*d, m, m.modes[0], plain, message);
    ASSERT_TRUE(out) << message;
    ASSERT_EQ(out->palettes[0].colours.size(), 256u);
    for (size_t i = 0; i < 256; ++i) {
      // Looks the colour up through the pixel's number, because the order of the palette is left
      // open; only the colour shown has to match.
      const Rgb got = out->palettes[0].colours[out->layers[0].pixels[i]];
      EXPECT_EQ(PackRgba(got), d->layers[0].rgba[i]) << "pixel " << i;
    }
  }
  {  // the palette set the caller names gives the colours
    auto d = testing::PalettePicture(2, 1, {{0, 0, 0}, {255, 0, 0}});
    d->layers[0].pixels = {1, 1};
    d->palettes.push_back(d->palettes[0]);
    d->palettes[1].colours[1] = {0, 0, 255};
    const SystemProfile m = FullColourMachine(4);
    std::unique_ptr<Document> out;
    // Called directly because the Convert wrapper always passes palette set 0. The two sets differ
    // only in entry 1, so reading the wrong one would give red where blue is expected.
    ConvertToSystem(out, *d, 1, 1, m, m.modes[0], plain, message);
    ASSERT_TRUE(out) << message;
    EXPECT_EQ(out->palettes[0].colours[out->layers[0].pixels[0]], (Rgb{0, 0, 255}));
  }
}

TEST(ConvertToSystem, PunchChangesTheColoursOnlyWhenAsked) {
  const auto photo = Photo();
  const SystemProfile m = FullColourMachine(8);
  std::string message;
  ConvertOptions plain, punched;
  punched.contrast = 30;
  punched.saturation = 30;
  punched.deMud = 50;
  const auto a = Convert(*photo, m, m.modes[0], plain, message);
  // The same conversion a second time. Only because two plain runs agree exactly can the different
  // palette of the third be put down to the punch settings.
  const auto b = Convert(*photo, m, m.modes[0], plain, message);
  const auto c = Convert(*photo, m, m.modes[0], punched, message);
  ASSERT_TRUE(a && b && c) << message;
  EXPECT_EQ(a->palettes[0].colours, b->palettes[0].colours);
  EXPECT_EQ(a->layers[0].pixels, b->layers[0].pixels);
  EXPECT_NE(a->palettes[0].colours, c->palettes[0].colours);
}

TEST(ConvertToSystem, RefusalsChangeNothing) {
  const SystemProfile full = FullColourMachine(16);
  ScreenMode noColours = full.modes[0];
  noColours.maxColours = 0;
  noColours.name = "Dark";
  SystemProfile emptyTable = full;
  // The model is switched to a colour table but no table colours are filled in, while the modes
  // copied from `full` still show colours. The refusal must therefore come from the table and not
  // from the mode.
  emptyTable.model = ColourModel::Table;
  emptyTable.group = "Test";
  emptyTable.name = "Blank";
  Document huge = *BlankPicture(1, 1);
  // 4,097 x 4,096 is 16,781,312 pixels, 4,096 more than the limit, so one extra column is enough
  // to be refused.
  huge.width = 4097;  // only the size is read before the refusal
  huge.height = 4096;
  Document largest = *BlankPicture(1, 1);
  largest.width = 4096;
  largest.height = 4096;
  const auto photo = Photo();
  struct Case {
    const char* what;
    const Document* source;
    const SystemProfile* machine;
    const ScreenMode* mode;
    std::string message;
  } cases[] = {
      {"too large", &huge, &full, &full.modes[0],
       "Converting works on up to 4,096 x 4,096 pixels (16 megapixels) at a time. Resize the picture, or export it "
       "with \"Convert and export\", which fits it to the machine's screen first."},
      {"no colours", photo.get(), &full, &noColours,
       "The screen mode \"Dark\" of Test Full shows no colours, so nothing can be converted to it."},
      {"empty table", photo.get(), &emptyTable, &emptyTable.modes[0],
       "Test Blank has an empty colour table, so nothing can be converted to it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string message;
    // Starts with a picture in it, so the check below proves that a refusal empties `out` and does
    // not merely leave it as it was.
    std::unique_ptr<Document> out = BlankPicture(1, 1);
    ConvertToSystem(out, *c.source, 1, 0, *c.machine, *c.mode, ConvertOptions{}, message);
    EXPECT_FALSE(out);
    EXPECT_EQ(message, c.message);
  }
  EXPECT_EQ(int64_t(largest.width) * largest.height, kMaxConvertPixels) << "4,096 x 4,096 is inside the limit";

  // Cancelled: nothing comes out, and the stage says where it stopped: a stop
  // asked before the start is seen before any colour is chosen.
  Progress progress;
  progress.AskStop();
  std::string message;
  EXPECT_FALSE(Convert(*photo, full, full.modes[0], ConvertOptions{}, message, &progress));
  EXPECT_EQ(message, "Cancelled.");
  EXPECT_EQ(progress.Text(), "Choosing the colours...");
  EXPECT_EQ(progress.progress, 0.0f);
}

// A progress object keeps the text of the last stage reported, so the text read after a run names
// the stage it ended with.
TEST(ConvertToSystem, ReportsItsStages) {
  const auto photo = Photo();
  const SystemProfile& spectrum = Machine("Sinclair ZX Spectrum");
  Progress progress;
  std::string message;
  EXPECT_TRUE(Convert(*photo, spectrum, spectrum.modes[0], ConvertOptions{}, message, &progress));
  EXPECT_EQ(progress.Text(), "Fixing colour cells...");
  ConvertOptions noFix;
  noFix.fixCells = false;
  // The same progress object is used again and still holds the cell-fixing text, so this run must
  // replace it. With the fix turned off the last stage is a different one.
  EXPECT_TRUE(Convert(*photo, spectrum, spectrum.modes[0], noFix, message, &progress));
  EXPECT_EQ(progress.Text(), "Finishing...");
}

TEST(ConvertForExport, FitsCentredWithASeeThroughBorder) {
  auto d = testing::PalettePicture(100, 50, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}, 1, 0);
  for (int32_t y = 0; y < 50; ++y)
    for (int32_t x = 0; x < 100; ++x) d->layers[0].pixels[size_t(y) * 100 + x] = uint8_t(x < 50 ? 1 : 2);
  // The source is given cells on purpose; otherwise finding none in the result would not show that
  // the export removes them.
  d->mode.cellWidth = d->mode.cellHeight = 8;
  std::unique_ptr<Document> out;
  // The width decides the scale: 256 / 100 is 2.56, while 192 / 50 would be 3.84. The picture
  // becomes 256 x 128, leaving 64 rows, 32 above and 32 below, so it fills rows 32 to 159. The
  // colour edge at source column 50 lands on column 128.
  ConvertForExport(out, *d, 1, 0, 256, 192);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->width, 256);
  EXPECT_EQ(out->height, 192);
  EXPECT_FALSE(out->mode.HasCells());
  const auto at = [&](int32_t x, int32_t y) { return out->layers[0].pixels[size_t(y) * 256 + x]; };
  // The columns at both outer sides and on either side of the colour edge, each read at the last
  // border row, the first and last picture rows and the first border row after them. A shift of
  // one pixel would show.
  for (int32_t x : {0, 127, 128, 255}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(at(x, 31), 0);
    EXPECT_EQ(at(x, 32), x < 128 ? 1 : 2);
    EXPECT_EQ(at(x, 159), x < 128 ? 1 : 2);
    EXPECT_EQ(at(x, 160), 0);
  }
}

// A true-colour picture's colour numbers aren't its picture: it is fitted in
// its own colours, so that converting the fitted copy keeps what it shows.
TEST(ConvertForExport, TrueColourPicturesKeepTheirColours) {
  auto d = testing::PhotoPicture(64, 32);
  for (size_t i = 0; i < d->layers[0].rgba.size(); ++i)
    d->layers[0].rgba[i] = i % 64 < 32 ? PackRgba(0, 0, 0, 255) : PackRgba(0, 255, 0, 255);
  std::unique_ptr<Document> out;
  // Twice the size fills the width: 64 x 32 becomes 128 x 64, placed on rows 32 to 95. So row 10
  // is border and row 40 is picture, with column 10 coming from source column 5 (black) and column
  // 100 from column 50 (green).
  ConvertForExport(out, *d, 1, 0, 128, 128);
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->IsTrueColour());
  const std::vector<uint32_t> rgba = out->FlattenFrameRgba(0, 1);
  const auto at = [&](int32_t x, int32_t y) { return rgba[size_t(y) * 128 + size_t(x)]; };
  EXPECT_EQ(AlphaOf(at(10, 10)), 0);  // the border above the fitted picture
  EXPECT_EQ(at(10, 40), PackRgba(0, 0, 0, 255));
  EXPECT_EQ(at(100, 40), PackRgba(0, 255, 0, 255));

  // Converted to a two-colour mode, the green half stays green.
  const SystemProfile* dragon = nullptr;
  // Searches by group instead of full name. The pointer stays null when no machine belongs to the
  // group, which is why it is asserted before it is used.
  for (const SystemProfile& s : BuiltInSystems())
    if (s.group == "Dragon") dragon = &s;
  ASSERT_NE(dragon, nullptr);
  std::unique_ptr<Document> converted;
  std::string message;
  ConvertToSystem(converted, *out, 1, 0, *dragon, dragon->modes[0], ConvertOptions{}, message);
  ASSERT_TRUE(converted) << message;
  const std::vector<uint8_t> numbers = converted->FlattenFrame(0, 1);
  // Converting keeps the size, so the same points as above can be read, now as colour numbers:
  // green must be 1 and black 0. Had the colours been lost in fitting, both halves could end up
  // with the same number.
  EXPECT_EQ(numbers[size_t(40) * 128 + 100], 1);
  EXPECT_EQ(numbers[size_t(40) * 128 + 10], 0);
}

}  // namespace
}  // namespace qrl
