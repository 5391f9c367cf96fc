/*
 * Checks the cycling exports from the bytes of single colours up to finished files. Expected
 * bytes, frame counts and definition lines are worked out by hand, and the ranges come from a
 * small helper, with further fields set in the tests. The file test exports the same steps as
 * binary and as a C header, compiles the header with g++, and compares the bytes. It then makes
 * writes fail and checks that the earlier file is unchanged, so the order of its exports matters.
 * g++ must be on the path.
 */
#include "machines/cycle_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/tests/file_size_limit.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Named by process id, so two test runs at once do not share a folder; removed with its contents
// at the end of the test.
struct CycleTempFolder {
  fs::path path = fs::temp_directory_path() / ("qrl-cycle-data-" + std::to_string(getpid()));
  CycleTempFolder() { fs::create_directories(path); }
  ~CycleTempFolder() { fs::remove_all(path); }
};

std::string ReadCycleText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

CycleRange Range(int32_t first, int32_t last, float stepsPerSecond) {
  CycleRange r;
  r.firstSlot = first;
  r.lastSlot = last;
  r.stepsPerSecond = stepsPerSecond;
  return r;
}

// The greys all differ for n up to 256, so moving slots gives a new palette that MakeCycleSteps
// cannot merge with the one before.
Palette CycleGreys(int32_t n) {
  Palette p;
  for (int32_t i = 0; i < n; ++i) p.colours.push_back(Rgb{uint8_t(i), uint8_t(i), uint8_t(i)});
  return p;
}

TEST(EncodePaletteEntries, MachineFormats) {
  // Blue alone shows the gun order: it is in bits 0-3 for the Amiga and Atari ST, in bits 8-11 for
  // the Mega Drive, and split over two bytes for the Spectrum Next.
  struct Case {
    int32_t format;
    std::vector<uint8_t> white, blue;
  } cases[] = {
      {0, {0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0xFF}}, {1, {0xFF, 0x01}, {0x03, 0x01}}, {2, {0x0F, 0xFF}, {0x00, 0x0F}},
      {3, {0x07, 0x77}, {0x00, 0x07}},            {4, {0x0E, 0xEE}, {0x0E, 0x00}}, {5, {0xFF, 0x7F}, {0x00, 0x7C}},
  };
  const std::vector<Rgb> colours{{255, 255, 255}, {0, 0, 255}, {0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(EncodePaletteEntries(colours, 0, 1, c.format), c.white);
    EXPECT_EQ(EncodePaletteEntries(colours, 1, 1, c.format), c.blue);
    // Black, and entries outside the list, are zeros.
    std::vector<uint8_t> black = EncodePaletteEntries(colours, 2, 3, c.format);
    // Entries 2 to 4 are one black and two past the end. The size of white is the bytes a colour.
    EXPECT_EQ(black, std::vector<uint8_t>(c.white.size() * 3, 0));
    EXPECT_EQ(EncodePaletteEntries(colours, -1, 1, c.format), std::vector<uint8_t>(c.white.size(), 0));
  }
  EXPECT_TRUE(EncodePaletteEntries(colours, 0, 0, 2).empty());
  EXPECT_TRUE(EncodePaletteEntries(colours, 0, 3, 6).empty());
}

TEST(MakeCycleSteps, LoopsAndSteps) {
  Palette four = CycleGreys(8);
  four.cycles = {Range(0, 3, 4)};  // 4 slots at 4 steps a second: one second
  CycleSteps s = MakeCycleSteps(four, 50);
  EXPECT_EQ(s.totalFrames, 50);
  EXPECT_TRUE(s.complete);
  // A step lasts 12.5 frames, so the changes at 12.5, 25 and 37.5 first show on frames 13, 25 and
  // 38.
  EXPECT_EQ(s.stepFrames, (std::vector<int32_t>{13, 12, 13, 12}));
  EXPECT_EQ(s.stepPalettes.size(), 4u);

  Palette two = CycleGreys(16);
  two.cycles = {Range(0, 5, 4), Range(8, 9, 5)};  // loops of 75 and 20 frames at 50 Hz
  // 75 and 20 share the factor 5, so they first meet after 75 x 20 / 5 = 300 frames.
  EXPECT_EQ(MakeCycleSteps(two, 50).totalFrames, 300);

  Palette long_ = CycleGreys(16);
  CycleRange slow = Range(0, 6, 1);
  // framesPerStep takes the place of the 1 step a second given above.
  slow.framesPerStep = 585;  // 7 x 585 = 4,095 frames at 50 Hz
  CycleRange fast = Range(8, 9, 1);
  fast.framesPerStep = 1;
  long_.cycles = {slow, fast};
  s = MakeCycleSteps(long_, 50);
  // The fast range loops in 2 frames and 4,095 is odd, so the two meet only after 8,190 frames,
  // and the loop is cut.
  EXPECT_EQ(s.totalFrames, 4096);
  EXPECT_FALSE(s.complete);

  Palette still = CycleGreys(4);
  still.cycles = {Range(0, 3, 4)};
  // A disabled range adds no loop, which leaves one still palette for one frame.
  still.cycles[0].enabled = false;
  s = MakeCycleSteps(still, 0);  // the rate clamps to 1
  EXPECT_EQ(s.sampleRate, 1);
  EXPECT_EQ(s.totalFrames, 1);
  EXPECT_EQ(s.stepPalettes.size(), 1u);
}

TEST(CyclePaletteTables, FrameCountsAndWarnings) {
  CycleSteps steps;
  steps.stepPalettes = {{{255, 255, 255}}, {{0, 0, 0}}};
  // 300 overflows a byte but fits a word, and 70000 overflows both, hence two warnings for formats
  // 0 and 1 and one for the rest.
  steps.stepFrames = {300, 70000};
  struct Case {
    int32_t format;
    std::vector<uint8_t> lead0, lead1;
    size_t warnings;
  } cases[] = {
      {0, {255}, {255}, 2}, {1, {255}, {255}, 2}, {2, {0x01, 0x2C}, {0xFF, 0xFF}, 1},
      {3, {0x01, 0x2C}, {0xFF, 0xFF}, 1}, {4, {0x01, 0x2C}, {0xFF, 0xFF}, 1}, {5, {0x2C, 0x01}, {0xFF, 0xFF}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    std::vector<std::string> warnings;
    std::vector<uint8_t> bytes = CyclePaletteTables(steps, 0, 1, c.format, true, warnings);
    std::vector<uint8_t> want = c.lead0;
    for (uint8_t b : EncodePaletteEntries(steps.stepPalettes[0], 0, 1, c.format)) want.push_back(b);
    want.insert(want.end(), c.lead1.begin(), c.lead1.end());
    for (uint8_t b : EncodePaletteEntries(steps.stepPalettes[1], 0, 1, c.format)) want.push_back(b);
    EXPECT_EQ(bytes, want);
    ASSERT_EQ(warnings.size(), c.warnings);
    EXPECT_NE(warnings[0].find(CycleFormatName(c.format)), std::string::npos) << warnings[0];
  }
  std::vector<std::string> warnings;
  CyclePaletteTables(steps, 0, 1, 0, true, warnings);
  EXPECT_EQ(warnings[0],
            "Step 1 lasts 300 frames, but 24-bit RGB (3 bytes a colour) keeps at most 255 frames a step, so it is "
            "written as 255.");
  warnings.clear();
  // Two steps of one 3-byte colour; with no frame count written, nothing needs capping.
  EXPECT_EQ(CyclePaletteTables(steps, 0, 1, 0, false, warnings).size(), 6u);
  EXPECT_TRUE(warnings.empty());
}

TEST(WriteCycleDefinitions, LinesAndWarnings) {
  const std::string head =
      "; Quorel colour cycles at 50 Hz\n"
      "; each line: kind (0 range, 1 chosen slots, 2 colour list), frames per step, flags (1 reverse, 2 bounce), "
      "slot count, slots...\n"
      "; colour lists: the slot, then the colours as 24-bit RGB\n";
  Palette p = CycleGreys(16);
  CycleRange bounce = Range(7, 4, 10);
  bounce.bounce = true;
  bounce.reverse = true;
  // Left out without a warning, but it keeps its number, so the next range is cycle 3.
  CycleRange off = Range(0, 1, 4);
  off.enabled = false;
  CycleRange chosen = Range(0, 0, 4);
  chosen.kind = 1;
  chosen.slots = {9, 3, 5};
  chosen.framesPerStep = 6;
  chosen.rateHz = 60;  // 10 steps a second: 5 frames at 50 Hz
  // 25 steps a second at 50 Hz is 2 frames a step; {18, 52, 86} is $123456.
  CycleRange list = Range(12, 12, 25);
  list.kind = 2;
  list.name = "Lava";
  list.colours = {{0, 0, 255}, {18, 52, 86}, {0, 0, 0}};
  CycleRange glow = Range(0, 3, 4);
  glow.kind = 3;
  glow.name = "Glow";
  CycleRange blend = Range(0, 3, 4);
  blend.smooth = true;
  p.cycles = {bounce, off, chosen, list, glow, blend};
  std::vector<std::string> warnings;
  EXPECT_EQ(WriteCycleDefinitions(p, 50, warnings),
            head +
                "0, 5, 3, 4, 4, 5, 6, 7   ; cycle 1\n"
                "1, 5, 0, 3, 9, 3, 5   ; cycle 3\n"
                "2, 2, 0, 3, 12, $ff, $123456, $0   ; \"Lava\"\n");
  EXPECT_EQ(warnings, (std::vector<std::string>{"\"Glow\" is a hue shift: export it as palette tables.",
                                                "cycle 6 blends smoothly: export it as palette tables."}));
}

TEST(CycleDataFiles, FormsSymbolsAndTheSafeWriter) {
  EXPECT_EQ(DataFormFromPath("a/Lava Level.H"), DataForm::C);
  EXPECT_EQ(DataSymbolFromPath("a/Lava Level.H", "cycling"), "Lava_Level");
  EXPECT_EQ(DataFormFromPath("x.INC"), DataForm::Assembler);
  EXPECT_EQ(DataFormFromPath("x.bin"), DataForm::Binary);
  EXPECT_EQ(DataSymbolFromPath(".bin", "cycling"), "_bin");  // a dot file's stem is its whole name
  EXPECT_EQ(DataSymbolFromPath("", "cycling"), "cycling");
  EXPECT_EQ(DataFileText({1, 255}, DataForm::Assembler, "sym", "note"), "; note\nsym:\n    db $01,$FF\n");

  CycleTempFolder dir;
  Palette p = CycleGreys(40);
  // 20 slots at 7 steps a second loop in 142.9 frames, rounded to 143, and give the 20 steps named
  // in the header's comment.
  p.cycles = {Range(0, 19, 7)};
  const CycleSteps steps = MakeCycleSteps(p, 50);
  std::vector<std::string> warnings;
  std::string error;
  for (int32_t format = 0; format < kCycleFormatCount; ++format) {
    SCOPED_TRACE(format);
    ASSERT_TRUE(ExportCyclePaletteTables(dir.path / "t.bin", steps, 0, 20, format, true, warnings, error)) << error;
    ASSERT_TRUE(ExportCyclePaletteTables(dir.path / "Lava Level.H", steps, 0, 20, format, true, warnings, error));
    // The C header, compiled by g++, holds the binary export's bytes.
    std::ofstream(dir.path / "dump.cpp") << "#include <cstdio>\n#include \"Lava Level.H\"\n"
                                            "int main() { fwrite(Lava_Level, 1, sizeof Lava_Level, stdout); }\n";
    const std::string build = "cd '" + dir.path.string() + "' && g++ -o dump dump.cpp 2>&1 && ./dump > dumped.bin";
    ASSERT_EQ(std::system(build.c_str()), 0);
    EXPECT_EQ(ReadCycleText(dir.path / "dumped.bin"), ReadCycleText(dir.path / "t.bin"));
    EXPECT_EQ(ReadCycleText(dir.path / "Lava Level.H").rfind("// Colour cycling: 20 steps, colours 0-19, ", 0), 0u);
  }
  // A failed export leaves the old file whole.
  const std::string old = ReadCycleText(dir.path / "t.bin");
  ASSERT_NO_FATAL_FAILURE(test::WithFileSizeLimit(8, [&] {
    // These tables take 20 x 61 = 1,220 bytes, far past the limit of 8.
    EXPECT_FALSE(ExportCyclePaletteTables(dir.path / "t.bin", steps, 0, 20, 0, true, warnings, error));
    EXPECT_FALSE(ExportCycleDefinitions(dir.path / "t.bin", p, 50, warnings, error));
  }));
  EXPECT_EQ(error, "Could not write the file. The disk may be full.");
  EXPECT_EQ(ReadCycleText(dir.path / "t.bin"), old);
  ASSERT_TRUE(ExportCycleDefinitions(dir.path / "c.asm", p, 50, warnings, error));
  // The definitions stay plain text whatever the extension; no db lines are made from them.
  EXPECT_EQ(ReadCycleText(dir.path / "c.asm"), WriteCycleDefinitions(p, 50, warnings));
}

}  // namespace
}  // namespace qrl
