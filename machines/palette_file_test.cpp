/*
 * Feeds the palette readers files built in memory, files in a temporary folder and, where
 * installed, GIMP's own palettes, then compares the colours and their order. Error sentences are
 * compared word for word, so a new wording in the reader needs the same change here. The in-memory
 * tests go mainly through ReadAs, which also requires a refused file to leave no colours behind.
 * The last test runs a Python script and takes Pillow's reading as its reference.
 */
#include "machines/palette_file.h"

#include <gtest/gtest.h>
#include <lodepng.h>
#include <unistd.h>

#include <filesystem>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace qrl {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Each value is 0xRRGGBBAA: the shifts push red first and alpha last, the byte order lodepng's
// default RGBA input expects. The height is the pixel count divided by the width, so the count
// must be a multiple of the width.
std::vector<uint8_t> Png(const std::vector<uint32_t>& rgba, unsigned width) {
  std::vector<uint8_t> pixels;
  for (uint32_t c : rgba)
    for (int s : {24, 16, 8, 0}) pixels.push_back(uint8_t(c >> s));
  std::vector<uint8_t> png;
  EXPECT_EQ(lodepng::encode(png, pixels, width, unsigned(rgba.size() / width)), 0u);
  return png;
}

struct Read {
  bool ok;
  std::vector<Rgb> colours;
  std::string error;
};

Read ReadAs(const std::vector<uint8_t>& bytes, const std::string& extension) {
  Read r;
  r.colours.push_back({1, 2, 3});  // emptied by every read
  r.ok = ReadPaletteBytes(bytes, extension, r.colours, r.error);
  if (!r.ok) {
    EXPECT_TRUE(r.colours.empty());
  }
  return r;
}

const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0};

TEST(PaletteFile, TextKinds) {
  struct Case {
    std::string text, extension;
    std::vector<Rgb> colours;
  };
  // An empty colour list marks a text that must be refused. In the third case 300 -4 +7 9 gives
  // 255, 0, 7: numbers are held to 0..255 and the fourth is ignored, while the line with an x and
  // the two comment lines are skipped, whatever count the header claims. In the GIMP case 1 2 3x
  // still counts, but 1 2x 3 does not.
  const Case cases[] = {
      {"JASC-PAL\n0100\n2\n255 0 0\n0 255 0\n", ".pal", {kRed, kGreen}},
      {"JASC-PAL\r\n0100\r\n2\r\n255 0 0\r\n0 255 0\r\n", ".pal", {kRed, kGreen}},
      {"JASC-PAL\n0100\n3\n255 0 0\n1 2 x\n# 1 2 3\n; 4 5 6\n300 -4 +7 9\n", ".pal",
       {kRed, {255, 0, 7}}},
      {"JASC-PAL\n255 255 255\n255 255 255\n1 2\n", ".txt", {}},
      {"GIMP Palette\nName: Test\nColumns: 4\n#\n  0 128\t255\tSky blue\n12 13\n1 2 x3\n1 2 3x\n1 2x 3\n", ".gpl",
       {{0, 128, 255}, {1, 2, 3}}},
      {"ff8800\n#00FF00\n12345\n\n; comment\nGG0000\n", ".hex", {{0xFF, 0x88, 0}, kGreen}},
      {"ff8800\r\n#00FF00\r\n", ".txt", {{0xFF, 0x88, 0}, kGreen}},
      {"ff8800", "", {{0xFF, 0x88, 0}}},
      {std::string(600, 'x'), ".pal", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    Read r = ReadAs(Bytes(c.text), c.extension);
    if (c.colours.empty()) {
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, "No colours were found in that file.");
    } else {
      EXPECT_TRUE(r.ok) << r.error;
      EXPECT_EQ(r.colours, c.colours);
    }
  }
}

TEST(PaletteFile, TextStopsAt256Colours) {
  std::string text;
  // One colour repeated 256 times still fills the palette: text entries are counted without
  // merging duplicates, and one more line is refused, not cut off.
  for (int i = 0; i < 256; ++i) text += "102030\n";
  EXPECT_EQ(ReadAs(Bytes(text), ".hex").colours.size(), 256u);
  Read r = ReadAs(Bytes(text + "405060\n"), ".hex");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "That palette has more than 256 colours.");
}

TEST(PaletteFile, AdobeColourTables) {
  std::vector<uint8_t> act(768);
  for (size_t i = 0; i < act.size(); ++i) act[i] = uint8_t(i);
  Read r = ReadAs(act, ".act");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.colours.size(), 256u);
  EXPECT_EQ(r.colours[1], (Rgb{3, 4, 5}));
  // Two count bytes, high byte first, with the number of colours they must give: 0, 16 is 16 and
  // 1, 0 is 256. A count of 0 gives one colour and 65535 gives 256, so the result stays in 1..256.
  const std::pair<std::pair<uint8_t, uint8_t>, size_t> counts[] = {
      {{0, 16}, 16}, {{0, 0}, 1}, {{1, 0}, 256}, {{0, 255}, 255}, {{255, 255}, 256}};
  for (auto [word, count] : counts) {
    std::vector<uint8_t> big = act;
    big.insert(big.end(), {word.first, word.second, 0xFF, 0xFF});
    SCOPED_TRACE(count);
    EXPECT_EQ(ReadAs(big, ".ACT").colours.size(), count);
  }
  act.pop_back();
  r = ReadAs(act, ".act");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "An .act file holds 768 bytes of colours.");
}

// Only a table of exactly 772 bytes has a count field: in a longer one bytes
// 768 and 769 are colour 256's red and green, not a count.
TEST(PaletteFile, AdobeTablesByLengthWithTheirNote) {
  struct Case {
    size_t bytes;
    size_t colours;
    std::string note;
  };
  // Whole colours are the length over three: 771 / 3 is 257 and 900 / 3 is 300, both cut with a
  // note.
  const Case cases[] = {
      {768, 256, ""},
      {772, 1, ""},  // the count field holds 0, 1: one colour
      {770, 256, ""},  // two bytes over: no whole colour more
      {771, 256, "The colour table holds 257 colours; only the first 256 were kept."},
      {900, 256, "The colour table holds 300 colours; only the first 256 were kept."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::vector<uint8_t> act(c.bytes);
    for (size_t i = 0; i < act.size(); ++i) act[i] = uint8_t(i / 3);  // colour k is k, k, k
    act[768] = 0;
    act[769] = 1;
    std::vector<Rgb> colours;
    // Starts filled, so a read with nothing to report has to empty it.
    std::string error, note = "old";
    ASSERT_TRUE(ReadPaletteBytes(act, ".act", colours, error, &note)) << error;
    EXPECT_EQ(colours.size(), c.colours);
    EXPECT_EQ(colours.back(), (Rgb{uint8_t(c.colours - 1), uint8_t(c.colours - 1), uint8_t(c.colours - 1)}));
    EXPECT_EQ(note, c.note);
  }
}

TEST(PaletteFile, NextPalettes) {
  std::vector<uint8_t> nine(512, 0);
  // Colour n sits in bytes 2n and 2n + 1, the second giving the lowest blue bit. Colour 2 is 0x03
  // then 0x01: blue 11 and 1 make 111, which is 7 of 7 and so 255.
  nine[2] = 0xE0;  // colour 1: red 7
  nine[4] = 0x03;  // colour 2: blue 110, low bit from the next byte
  nine[5] = 0x01;
  nine[6] = 0x1C;  // colour 3: green 7
  Read r = ReadAs(nine, ".pal");
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.colours.size(), 256u);
  EXPECT_EQ(r.colours[0], (Rgb{0, 0, 0}));
  EXPECT_EQ(r.colours[1], (Rgb{255, 0, 0}));
  EXPECT_EQ(r.colours[2], (Rgb{0, 0, 255}));
  EXPECT_EQ(r.colours[3], (Rgb{0, 255, 0}));
  std::vector<uint8_t> eight(256);
  for (int i = 0; i < 256; ++i) eight[i] = uint8_t(i);
  r = ReadAs(eight, ".PAL");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.colours[1], (Rgb{0, 0, 109}));  // blue 01 becomes 011
  EXPECT_EQ(r.colours[2], (Rgb{0, 0, 182}));  // 10 becomes 101
  EXPECT_EQ(r.colours[3], (Rgb{0, 0, 255}));
  // 0x49 is 010 010 01: red and green are 2 of 7, so 73, and blue 01 becomes 011, 3 of 7, so 109.
  EXPECT_EQ(r.colours[0x49], (Rgb{73, 73, 109}));
  EXPECT_TRUE(ReadNextPalette(std::vector<uint8_t>(300)).empty());
  // JASC text that happens to be 256 bytes long is still text.
  std::string jasc = "JASC-PAL\n0100\n1\n255 0 0\n";
  jasc.resize(256, ' ');
  EXPECT_EQ(ReadAs(Bytes(jasc), ".pal").colours, std::vector<Rgb>{kRed});
}

TEST(PaletteFile, PngColoursInRowOrder) {
  // Two rows of three, read left to right: the second red adds nothing, and each colour keeps the
  // place where it was first seen.
  Read r = ReadAs(Png({0xFF0000FF, 0x00FF00FF, 0xFF0000FF, 0x0000FF7F, 0x0000FF80, 0x123456FF}, 3),
                  ".png");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.colours, (std::vector<Rgb>{kRed, kGreen, {0, 0, 255}, {0x12, 0x34, 0x56}}));

  // Alpha 0 and 16 are both too see-through to count, so a picture with pixels can still yield no
  // colours.
  r = ReadAs(Png({0xFF000000, 0x00FF0010}, 2), ".png");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "No colours were found in that file.");

  std::vector<uint32_t> many;
  for (uint32_t i = 0; i < 256; ++i) many.push_back(i << 8 | 0xFF);
  EXPECT_EQ(ReadAs(Png(many, 16), ".png").colours.size(), 256u);
  many.push_back(0xFFFFFFFF);
  // Fills the 17th row with white, so the pixel count divides by 16 and the picture holds 257
  // different colours, just one too many.
  many.resize(272, 0xFFFFFFFF);
  r = ReadAs(Png(many, 16), ".png");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "That image has more than 256 colours.");

  r = ReadAs(Bytes("not a png"), ".png");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "That PNG couldn't be read.");
}

TEST(PaletteFile, FilesOnDisk) {
  const fs::path folder = fs::path(::testing::TempDir()) / ("qrl_palettes_" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::vector<uint8_t> png = Png({0xFF0000FF}, 1);
  std::ofstream(folder / "one.PNG", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  std::vector<Rgb> colours;
  std::string error;
  EXPECT_TRUE(LoadPaletteFile(folder / "one.PNG", colours, error)) << error;
  EXPECT_EQ(colours, std::vector<Rgb>{kRed});
  EXPECT_FALSE(LoadPaletteFile(folder / "none.gpl", colours, error));
  EXPECT_EQ(error, "Could not open the file.");
  EXPECT_TRUE(colours.empty());
  {
    std::ofstream big(folder / "big.hex");
    big << "ff0000\n";
  }
  // Grows the file with zero bytes to one past the limit. Its first line is a valid colour, so the
  // size alone must cause the refusal.
  fs::resize_file(folder / "big.hex", kMaxImportedPaletteBytes + 1);
  EXPECT_FALSE(LoadPaletteFile(folder / "big.hex", colours, error));
  EXPECT_EQ(error, "That file is too big to be a palette.");
  fs::remove_all(folder);
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// Every GIMP palette Debian ships reads to the colours Pillow reads from it
// (Pillow sees only the first 256 lines after the header, so a longer file is
// compared on those), and one of more than 256 colours is refused.
TEST(PaletteFile, GimpPalettesAsPillowReadsThem) {
  const fs::path folder = "/usr/share/gimp/2.0/palettes";
  std::vector<fs::path> files;
  std::error_code ec;
  // The error code keeps a missing folder from throwing: the list stays empty and the test is
  // skipped.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".gpl") files.push_back(it->path());
  if (files.empty()) GTEST_SKIP() << "gimp-data is not installed";
  std::string command = std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR +
                        "/machines/tests/gimp_palettes.py";
  for (const fs::path& f : files) command += " '" + f.string() + "'";
  std::string text;
  // Error output joins the text, so a failing script shows up as a line without tabs or in the
  // final message.
  if (FILE* pipe = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  std::istringstream lines(text);
  std::string line;
  size_t compared = 0;
  while (std::getline(lines, line)) {
    // Each line is path, total and colours, split by tabs. With no tab at all, tab1 + 1 wraps to 0
    // and the second search fails too, so testing tab2 covers both.
    const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
    ASSERT_NE(tab2, std::string::npos) << line;
    const fs::path path = line.substr(0, tab1);
    const std::string total = line.substr(tab1 + 1, tab2 - tab1 - 1);
    SCOPED_TRACE(path.string());
    ASSERT_NE(total, "unreadable");
    std::vector<std::string> pillow;
    std::istringstream words(line.substr(tab2 + 1));
    for (std::string word; words >> word;) pillow.push_back(word);
    std::vector<Rgb> colours;
    std::string error;
    const bool ok = LoadPaletteFile(path, colours, error);
    if (std::stoul(total) > 256) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, "That palette has more than 256 colours.");
    } else {
      ASSERT_TRUE(ok) << error;
      ASSERT_GE(colours.size(), pillow.size());
      for (size_t i = 0; i < pillow.size(); ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X%02X%02X", colours[i].r, colours[i].g, colours[i].b);
        ASSERT_EQ(hex, pillow[i]) << "colour " << i;
      }
    }
    ++compared;
  }
  // Without this, a script that printed nothing would pass, since the loop above would not run.
  EXPECT_EQ(compared, files.size()) << text;
}

}  // namespace
}  // namespace qrl
