/*
 * Checks how outside colours are fitted to a document, how the palette library names and lists its
 * files, and how machine changes, ramps and single entries alter a palette. Tables of cases drive
 * the fitting and library tests, with SCOPED_TRACE naming the case that failed. The library tests
 * work on real files in a temporary folder, the others on small pictures in memory. Edits are
 * called directly here, without EditPaletteStep, so undo is checked only for
 * SetDocumentSystemStep, which pushes its own step.
 */
#include "document/palette_use.h"

#include <gtest/gtest.h>

#include <fstream>

#include "base/utf8.h"
#include "document/palette_edit.h"
#include "document/tests/test_pictures.h"
#include "document/undo_stack.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;
using testing::PalettePicture;

// Steps of 8 keep the greys distinct and within a byte for the sizes used here; 20 greys end at
// 152.
std::vector<Rgb> Greys(int n) {
  std::vector<Rgb> list;
  for (int i = 0; i < n; ++i) list.push_back({uint8_t(i * 8), uint8_t(i * 8), uint8_t(i * 8)});
  return list;
}

TEST(FitColoursToDocument, KeepsToTheModeTheLockAndTheMachine) {
  const std::vector<Rgb> odd = {{1, 2, 3}, {255, 255, 255}, {17, 17, 17}, {200, 100, 50}, {9, 9, 9}};
  // Every case starts from a palette of 8 greys. A `given` of 5 picks the `odd` list, other values
  // that many greys. With 20 given and a limit of 8, 12 are dropped; in the 3-bit case only white
  // is already a colour of the machine, so 4 of 5 change.
  const struct {
    const char* what;
    int32_t modeColours, locked, bits, given;
    size_t size;
    int32_t changed, dropped;
  } cases[] = {
      {"all fit on a 24-bit machine", 256, 0, 8, 5, 8, 0, 0},
      {"a 4-colour mode keeps the palette's 8", 4, 0, 8, 5, 8, 0, 0},
      {"more than the mode: the rest left out", 4, 0, 8, 20, 8, 0, 12},
      {"a 16-colour mode grows the palette to 16", 16, 0, 8, 20, 16, 0, 4},
      {"a lock at 10 stops at 10", 256, 10, 8, 20, 10, 0, 10},
      {"a 3-bit machine snaps", 256, 0, 3, 5, 8, 4, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = PalettePicture(4, 4, Greys(8));
    d->mode.maxColours = c.modeColours;
    d->lockedColours = c.locked;
    d->system.bits = c.bits;
    const std::vector<Rgb> given = c.given == 5 ? odd : Greys(c.given);
    // Starting at -1 shows that both counts are written even when they are 0.
    int32_t changed = -1, dropped = -1;
    // The picture has one palette, so number 7 also tests the clamping.
    const std::vector<Rgb> fitted = FitColoursToDocument(*d, 7, given, &changed, &dropped);
    EXPECT_EQ(fitted.size(), c.size);
    EXPECT_EQ(changed, c.changed);
    EXPECT_EQ(dropped, c.dropped);
    if (c.bits == 8) {
      EXPECT_EQ(fitted[0], given[0]);
    }
  }
}

TEST(UsePaletteReport, NamesSnappedAndLeftOutColoursOnlyWhenThereAreAny) {
  EXPECT_EQ(UsePaletteReport("Use PICO-8", 16, 16, 0, 0, "M"), "Use PICO-8: 16 colours.");
  // 300 colours given and 16 held leave 284 out, and the first number is the smaller of the two.
  EXPECT_EQ(UsePaletteReport("Load palette", 300, 16, 3, 284, "Acme Box"),
            "Load palette: 16 colours. 3 snapped to what Acme Box can show. 284 left out: this screen mode has 16.");
  // Here the given count is the smaller, so the report says 4 although the palette holds 16.
  EXPECT_EQ(UsePaletteReport("Use X", 4, 16, 0, 0, "M"), "Use X: 4 colours.");
}

// Gives each test an empty folder of its own, cleared before use in case an earlier run left files
// under the same process number.
class PaletteLibraryFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() / ("qrl_library_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }
  // Creates the parent folders as needed, and writes in binary so that line ends reach the reader
  // unchanged.
  void Write(const fs::path& relative, const std::string& text) {
    fs::create_directories((folder / relative).parent_path());
    std::ofstream(folder / relative, std::ios::binary) << text;
  }
  fs::path folder;
};

TEST_F(PaletteLibraryFolder, FileNamesCountUpAndKeepToSafeBytes) {
  const struct {
    const char* name;
    const char* first;
  } cases[] = {{"Sky/Sea #2", "Sky_Sea _2"}, {"", "Palette"}, {"../../etc", "______etc"}, {"Main-1 ok", "Main-1 ok"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LibraryFileStem(c.name), c.first);
    // No name may lead out of the library folder, not even one made of "../" parts.
    EXPECT_EQ(FreeLibraryPath(folder, c.name).parent_path(), folder);
  }
  EXPECT_EQ(FreeLibraryPath(folder, "Sky/Sea #2").filename(), "Sky_Sea _2.gpl");
  // The content is no palette, which does not matter: a name is taken as soon as the file exists.
  Write("Sky_Sea _2.gpl", "x");
  EXPECT_EQ(FreeLibraryPath(folder, "Sky/Sea #2").filename(), "Sky_Sea _2 2.gpl");
  Write("Sky_Sea _2 2.gpl", "x");
  EXPECT_EQ(FreeLibraryPath(folder, "Sky/Sea #2").filename(), "Sky_Sea _2 3.gpl");
}

TEST_F(PaletteLibraryFolder, ListsReadableFilesOfTheFolderAndItsSubFolders) {
  EXPECT_TRUE(ReadPaletteLibrary(folder / "missing").empty());
  Write("b.gpl", "GIMP Palette\nName: b\n0 0 0\n255 255 255\n");
  Write("a.hex", "ff0000\n00ff00\n0000ff\n");
  // Too short to be a palette, so it must be skipped without spoiling the rest of the list.
  Write("broken.act", "short");
  Write("Retro/c.pal", "JASC-PAL\n0100\n1\n1 2 3\n");
  Write("Retro/Deep/d.hex", "123456\n");
  fs::create_directories(folder / "Empty");
  const std::vector<PalettePreset> list = ReadPaletteLibrary(folder);
  // Stops the test on a wrong count, since the loop below uses the same index for `expected`. Five
  // files were written and one is unreadable.
  ASSERT_EQ(list.size(), 4u);
  const struct {
    const char* group;
    const char* name;
    const char* description;
    size_t colours;
  } expected[] = {
      {"Yours", "a", "a.hex", 3},
      {"Yours", "b", "b.gpl", 2},
      {"Yours / Retro", "c", "c.pal", 1},
      {"Yours / Retro/Deep", "d", "d.hex", 1},
  };
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(list[i].group, expected[i].group);
    EXPECT_EQ(list[i].name, expected[i].name);
    EXPECT_EQ(list[i].description, expected[i].description);
    EXPECT_EQ(list[i].colours.size(), expected[i].colours);
  }
}

TEST(SetDocumentSystemStep, OneMergedStepPutsMachineAndColoursBack) {
  auto d = PalettePicture(4, 4, {{0, 0, 0}, {200, 100, 37}, {255, 255, 255}});
  UndoStack undo;
  const SystemProfile original = d->system;
  const std::vector<Palette> colours = d->palettes;
  SystemProfile three = original;
  three.bits = 3;
  // With snapping off only the machine differs, and that alone is enough for a step.
  ASSERT_TRUE(SetDocumentSystemStep(*d, undo, three, false, "Colour depth"));
  EXPECT_EQ(d->palettes, colours);  // snapping off: the colours stay
  // The machine stays the same this time and only the colours move; the shared key merges this
  // into the step before.
  EXPECT_TRUE(SetDocumentSystemStep(*d, undo, d->system, true, "Snap the palette"));
  EXPECT_EQ(d->palettes[0].colours[1], SnapToSystemColour(three, {200, 100, 37}));
  EXPECT_FALSE(SetDocumentSystemStep(*d, undo, d->system, true, "Snap the palette"));  // nothing left to do
  ASSERT_EQ(undo.UndoList().size(), 1u);
  // The merged step keeps the first label.
  EXPECT_EQ(undo.UndoList()[0].label, "Colour depth");
  const uint64_t version = d->paletteVersion;
  // A single undo goes back past both calls, to the original machine and the unsnapped colours.
  ASSERT_TRUE(undo.Undo());
  EXPECT_EQ(d->system, original);
  EXPECT_EQ(d->palettes, colours);
  EXPECT_GT(d->paletteVersion, version);
}

TEST(RampPaletteColours, FillsStrictlyBetweenSnappedAndRefusesNeighbours) {
  auto d = PalettePicture(4, 4, {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {255, 255, 255}});
  const auto before = d->palettes;
  EXPECT_FALSE(RampPaletteColours(*d, 0, 1, 2, false));
  // The five colours are numbered 0 to 4, so 5 is past the end.
  EXPECT_FALSE(RampPaletteColours(*d, 0, 2, 5, false));
  EXPECT_EQ(d->palettes, before);
  // At 2 bits a channel has the levels 0, 85, 170 and 255, so the points at one, two and three
  // quarters land on 85, 170 and 170.
  d->system.bits = 2;
  ASSERT_TRUE(RampPaletteColours(*d, 9, 0, 4, false));  // the palette number is clamped
  const std::vector<Rgb> expected = {{0, 0, 0}, {85, 85, 85}, {170, 170, 170}, {170, 170, 170}, {255, 255, 255}};
  EXPECT_EQ(d->palettes[0].colours, expected);
}

TEST(SetPaletteEntry, ReachesBankColoursAndRefusesPastTheEnd) {
  auto d = PalettePicture(4, 4, {{0, 0, 0}, {1, 1, 1}});
  d->palettes[0].bank = {{5, 5, 5}};
  EXPECT_TRUE(SetPaletteEntry(*d, 0, 256, {7, 7, 7}));
  EXPECT_EQ(d->palettes[0].bank[0], (Rgb{7, 7, 7}));
  // The bank holds one colour, reached as 256, so 257 is the first number past it. The next two
  // checks pass the end of the colours and of the palette list.
  EXPECT_FALSE(SetPaletteEntry(*d, 0, 257, {7, 7, 7}));
  EXPECT_FALSE(SetPaletteEntry(*d, 0, 2, {7, 7, 7}));
  EXPECT_FALSE(SetPaletteEntry(*d, 1, 0, {7, 7, 7}));
}

}  // namespace
}  // namespace qrl
