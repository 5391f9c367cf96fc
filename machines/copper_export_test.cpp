/*
 * Exports one three-change copper list as a table, a C header, an Amiga list and assembler text,
 * then checks the files from outside the exporter. Python unpacks the binary table, and g++
 * compiles the header so that its array can be compared with the binary file. The last test turns
 * to a refused list and a failed write, and compares the target file with its contents before
 * them. The tests need python3 and g++ on the path, and share nothing but a folder name, which
 * TempFolder makes and removes around each test.
 */
#include "machines/copper_export.h"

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

struct TempFolder {
  // The process id keeps test processes that run at the same time out of each other's folders.
  fs::path path = fs::temp_directory_path() / ("qrl-copper-export-" + std::to_string(getpid()));
  TempFolder() { fs::create_directories(path); }
  ~TempFolder() { fs::remove_all(path); }
};

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The Python script and the expected header comment hold these numbers, so change them together.
// The -3 shows that the value field is signed.
CopperList Sample() {
  CopperList list;
  list.changes = {CopperChange::ColourChange(300, 7, {10, 20, 30}),
                  CopperChange::LayerChange(301, CopperKind::ScrollAcross, 2, -3),
                  CopperChange::LayerChange(302, CopperKind::Hide, 1, 1)};
  return list;
}

TEST(CopperExport, TableBytesReadBackByPython) {
  TempFolder dir;
  std::string error;
  ASSERT_TRUE(ExportCopper(dir.path / "t.bin", Sample(), false, 0x2C, error)) << error;
  // Python's struct module reads the 8-byte records as the table describes them.
  const std::string script =
      "import struct,sys\n"
      "d=open(sys.argv[1],'rb').read()\n"
      "assert len(d)==24\n"
      "l,k,i,r,g,b,z=struct.unpack('<HBBBBBB',d[0:8]); assert (l,k,i,r,g,b,z)==(300,0,7,10,20,30,0)\n"
      "l,k,p,v=struct.unpack('<HBBi',d[8:16]); assert (l,k,p,v)==(301,1,2,-3)\n"
      "l,k,p,v=struct.unpack('<HBBi',d[16:24]); assert (l,k,p,v)==(302,3,1,1)\n";
  // The temporary stream closes at the end of this statement, so the script is on disk before
  // Python opens it.
  std::ofstream(dir.path / "check.py") << script;
  const std::string run = "python3 '" + (dir.path / "check.py").string() + "' '" + (dir.path / "t.bin").string() + "'";
  // A failed Python assert ends with a non-zero exit status, which std::system passes back.
  EXPECT_EQ(std::system(run.c_str()), 0);

  // The C header, compiled by g++, holds the binary export's bytes; its
  // comment describes the table.
  ASSERT_TRUE(ExportCopper(dir.path / "Sky Bars.h", Sample(), false, 0x2C, error)) << error;
  // The space in the file name becomes an underscore in the array's name.
  std::ofstream(dir.path / "dump.cpp") << "#include <cstdio>\n#include \"Sky Bars.h\"\n"
                                          "int main() { fwrite(Sky_Bars, 1, sizeof Sky_Bars, stdout); }\n";
  const std::string build = "cd '" + dir.path.string() + "' && g++ -o dump dump.cpp 2>&1 && ./dump > dumped.bin";
  ASSERT_EQ(std::system(build.c_str()), 0);
  EXPECT_EQ(ReadAll(dir.path / "dumped.bin"), ReadAll(dir.path / "t.bin"));
  EXPECT_EQ(ReadAll(dir.path / "Sky Bars.h").rfind("// Copper table: 3 changes of 8 bytes: line (16-bit", 0), 0u);
}

TEST(CopperExport, AmigaListDescriptionAndAssembler) {
  TempFolder dir;
  std::string error;
  CopperList list = Sample();
  // 0x2C is 44, and 220 + 44 = 264, so this colour change is kept; the two layer changes are the 2
  // left out below.
  list.changes[0].line = 220;  // display line 264: inside the PAL display
  ASSERT_TRUE(ExportCopper(dir.path / "a.bin", list, true, 0x2C, error)) << error;
  int32_t leftOut = 0;
  const std::vector<uint8_t> words = AmigaCopperWords(list, 0x2C, leftOut);
  EXPECT_EQ(ReadAll(dir.path / "a.bin"), std::string(words.begin(), words.end()));
  EXPECT_EQ(CopperExportDescription(list, true, 0x2C),
            "Amiga copper list: 16-bit big-endian words, WAIT / MOVE COLORxx pairs from display line $2C, ending "
            "$FFFF,$FFFE. Point COP1LC at it. 2 changes left out (layer changes, colours past 31, or below the PAL "
            "display).");
  ASSERT_TRUE(ExportCopper(dir.path / "a.ASM", list, true, 0x2C, error)) << error;
  EXPECT_EQ(ReadAll(dir.path / "a.ASM").rfind("; Amiga copper list: ", 0), 0u);
}

TEST(CopperExport, FailuresLeaveTheOldFileWhole) {
  TempFolder dir;
  std::string error;
  ASSERT_TRUE(ExportCopper(dir.path / "t.bin", Sample(), false, 0x2C, error)) << error;
  const std::string old = ReadAll(dir.path / "t.bin");
  // A line past what 16 bits hold is refused with a sentence, never merged.
  CopperList tall = Sample();
  // Lines count from 0 here and from 1 in the message, hence 70001; the last line that fits is
  // 65535.
  tall.changes.push_back(CopperChange::ColourChange(70000, 1, {1, 1, 1}));
  EXPECT_FALSE(ExportCopper(dir.path / "t.bin", tall, false, 0x2C, error));
  EXPECT_EQ(error,
            "The copper list changes something on line 70001, but a copper table keeps lines in 16 bits (the first "
            "65536 lines), so nothing was exported. Move or remove the changes below that line first.");
  EXPECT_EQ(ReadAll(dir.path / "t.bin"), old);
  // A write that fails part way leaves the old file as it was.
  ASSERT_NO_FATAL_FAILURE(test::WithFileSizeLimit(8, [&] {
    // The table takes 24 bytes, so a limit of 8 stops the write.
    EXPECT_FALSE(ExportCopper(dir.path / "t.bin", Sample(), false, 0x2C, error));
  }));
  EXPECT_EQ(error, "Could not write the file. The disk may be full.");
  EXPECT_EQ(ReadAll(dir.path / "t.bin"), old);
}

}  // namespace
}  // namespace qrl
