// Palette files loaded and saved through the registry's palette entries give
// the colours, sentences and bytes the palette readers and writer give.
#include "formats/palette_colours.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "document/palette_files.h"
#include "document/palette_use.h"
#include "document/tests/png_test_support.h"
#include "machines/palette_file.h"
#include "platform/clipboard_image.h"

namespace qrl {
namespace {

using testing::TempFolder;

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WritePaletteBytes(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the bytes are written out before a
  // test reads the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(PaletteColours, SavedFilesHoldTheWritersBytes) {
  TempFolder dir("palette_colours_save");
  const std::vector<Rgb> colours = {{1, 2, 3}, {250, 128, 0}, {9, 9, 9}};
  // The library's own name (a GIMP palette), each kind, a name in capitals,
  // and names no entry lists (the writer then goes by the name as before).
  const std::filesystem::path library = FreeLibraryPath(dir.path(), "Sky #2");
  EXPECT_EQ(library.extension(), ".gpl");
  for (const std::string& name : {library.filename().string(), std::string("a.pal"), std::string("a.hex"),
                                 std::string("a.act"), std::string("B.GPL"), std::string("a.txt"),
                                 std::string("plain")}) {
    SCOPED_TRACE(name);
    std::string error;
    ASSERT_TRUE(SavePaletteColours(colours, "Sky #2", dir / name, error)) << error;
    // The same palette goes straight to the writer for comparison. The "direct_" prefix leaves the
    // extension as it was, and the palette name stays the same because a GIMP file holds it in its
    // bytes.
    ASSERT_TRUE(WritePaletteFile(colours, "Sky #2", dir / ("direct_" + name), error)) << error;
    EXPECT_EQ(FileBytes(dir / name), FileBytes(dir / ("direct_" + name)));
  }
  // The loop's first turn wrote this file. Its two opening lines are 13 bytes each with their line
  // ends, hence 26.
  const std::vector<uint8_t> gimp = FileBytes(library);
  EXPECT_EQ(std::string(gimp.begin(), gimp.begin() + 26), "GIMP Palette\nName: Sky #2\n");
  std::string error;
  EXPECT_FALSE(SavePaletteColours({}, "Empty", dir / "e.pal", error));
  EXPECT_EQ(error, "The palette is empty.");
  // A refused save must not leave an empty file behind.
  EXPECT_FALSE(std::filesystem::exists(dir / "e.pal"));
}

TEST(PaletteColours, LoadedFilesReadAsThePaletteReaderReadsThem) {
  TempFolder dir("palette_colours_load");
  WritePaletteBytes(dir / "jasc.pal", "JASC-PAL\r\n0100\r\n2\r\n1 2 3\r\n4 5 6\r\n");
  WritePaletteBytes(dir / "jasc.txt", "JASC-PAL\r\n0100\r\n2\r\n7 8 9\r\n4 5 6\r\n");  // known by its first bytes
  WritePaletteBytes(dir / "gimp.gpl", "GIMP Palette\nName: x\n#\n10 20 30\tA\n");
  WritePaletteBytes(dir / "gimp.dat", "GIMP Palette\nName: x\n#\n10 20 31\tA\n");
  WritePaletteBytes(dir / "list.hex", "ff0000\n00ff00\n");
  WritePaletteBytes(dir / "list.txt", "0000ff\n");
  // No text header here, so only the extension can lead to the entry.
  WritePaletteBytes(dir / "next.pal", std::string(512, '\x5a'));
  WritePaletteBytes(dir / "big.act", std::string(900, '\x11'));  // 300 colours: cut to 256, with a note
  // 256 colours of 3 bytes fill the first 768 bytes, and 4 more follow. The count is stored high
  // byte first: 1 * 256 + 0x2c (44) = 300.
  std::string act(772, '\x11');
  act[768] = 1, act[769] = 0x2c;  // a count past 256
  WritePaletteBytes(dir / "counted.act", act);
  WritePaletteBytes(dir / "empty.gpl", "");
  WritePaletteBytes(dir / "none.pal", "no colours here");
  // Two opaque pixels side by side. Neither .png nor the opening bytes belong to a palette entry,
  // so this takes the fallback to LoadPaletteFile.
  const std::vector<uint8_t> png = EncodeClipboardPng({1, 2, 3, 255, 4, 5, 6, 255}, 2, 1);
  WritePaletteBytes(dir / "colours.png", std::string(png.begin(), png.end()));
  // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
  // instead of failing it.
  ASSERT_EQ(mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
  // The name looks like a palette's, so the refusal has to come from the reading.
  std::filesystem::create_directories(dir / "folder.pal");
  for (const char* name : {"jasc.pal", "jasc.txt", "gimp.gpl", "gimp.dat", "list.hex", "list.txt", "next.pal",
                           "big.act", "counted.act", "empty.gpl", "none.pal", "colours.png", "pipe.txt", "folder.pal",
                           "missing.gpl"}) {
    SCOPED_TRACE(name);
    std::vector<Rgb> colours, expected;
    // Filled beforehand so that a note left untouched by one of the two calls shows up as a
    // difference.
    std::string error = "old", expectedError = "old", note = "old", expectedNote = "old";
    const bool ok = LoadPaletteColours(dir / name, colours, error, &note);
    EXPECT_EQ(ok, LoadPaletteFile(dir / name, expected, expectedError, &expectedNote));
    EXPECT_EQ(colours, expected);
    // Compared on failure only: after a success the registry's route has replaced "old" with the
    // reader's text, which a direct call need not do.
    if (!ok) {
      EXPECT_EQ(error, expectedError);
    }
    EXPECT_EQ(note, expectedNote);
    const std::string n = name;
    // Names the files that must fail, since the comparisons above would also pass if both routes
    // failed alike.
    EXPECT_EQ(ok, n != "empty.gpl" && n != "none.pal" && n != "pipe.txt" &&
                      n != "folder.pal" && n != "missing.gpl");
  }
  std::vector<Rgb> colours;
  std::string error, note;
  ASSERT_TRUE(LoadPaletteColours(dir / "big.act", colours, error, &note));
  EXPECT_EQ(colours.size(), 256u);
  EXPECT_FALSE(note.empty());
  // Called without a note, which covers the null default. The first colour, 7 8 9, tells this file
  // from jasc.pal, which starts with 1 2 3.
  ASSERT_TRUE(LoadPaletteColours(dir / "jasc.txt", colours, error));
  EXPECT_EQ(colours, (std::vector<Rgb>{{7, 8, 9}, {4, 5, 6}}));
}

}  // namespace
}  // namespace qrl
