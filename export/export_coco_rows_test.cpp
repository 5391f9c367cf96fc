// The Dragon and CoCo rows: the screen alone or as C or assembler, behind the
// DragonDOS and LOADM headers, and the tape and disks named after the file,
// the disks and the tape read back by the outside readers of retro/tests.
#include "export/export_coco_rows.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/tests/png_test_support.h"
#include "export/export_formats.h"
#include "machines/builtin_systems.h"
#include "retro/coco_containers.h"
#include "retro/coco_encoders.h"

namespace qrl::export_coco_rows_test {

using Bytes = std::vector<uint8_t>;

// Finds a row by name within the one group these tests cover. An unknown name fails the test but
// still returns the first row, as the reference needs something to refer to.
const ExportFormat& CocoRow(const char* name) {
  for (const ExportFormat& row : ExportFormats())
    if (std::string(row.group) == "Dragon and Tandy CoCo" && std::string(row.name) == name) return row;
  ADD_FAILURE() << "no row " << name;
  return ExportFormats()[0];
}

// What one call of a writer left behind: its result, the bytes, whether it wrote files itself, and
// the error text.
struct CocoWritten {
  bool ok = false;
  Bytes bytes;
  bool wroteFiles = false;
  std::string error;
};

// Starts from a fresh result each time, so bytes or an error from an earlier row can't leak into
// the next check.
CocoWritten RunCocoRow(const char* name, const ExportSource& source, const std::filesystem::path& path) {
  CocoWritten w;
  w.ok = CocoRow(name).writer(source, path, w.bytes, w.wroteFiles, w.error);
  return w;
}

// A Dragon picture in the mode the rows convert to, a few pixels lit.
std::unique_ptr<Document> CocoRowPicture(int32_t width = 256, int32_t height = 192) {
  const SystemProfile* dragon = FindSystemByName(BuiltInSystems(), "Dragon", "32 / 64");
  EXPECT_NE(dragon, nullptr);
  // A copy, so the width and height can be changed without touching the built-in system's own
  // mode.
  ScreenMode mode = dragon->modes[0];
  mode.width = width;
  mode.height = height;
  auto picture = MakeDocument(*dragon, mode);
  picture->layers[0].pixels.assign(picture->PixelCount(), 0);
  // A step of 29 doesn't divide the width of 256, so the lit pixels shift from row to row: 232 is
  // the last in row 0, and 261 is column 5 of row 1. A writer that mixed up rows or bit order
  // would give other bytes.
  for (size_t i = 0; i < picture->PixelCount(); i += 29) picture->layers[0].pixels[i] = 1;
  return picture;
}

// Borrows the picture, which must outlive the source. The mask 1 is the same one that Screen and
// the expected images use, so both sides are built from the same layers.
ExportSource CocoSource(Document& picture) {
  ExportSource source;
  source.document = &picture;
  source.layerMask = 1;
  return source;
}

// The bare screen straight from the encoder, which the rows' output is measured against.
Bytes Screen(const Document& picture) {
  Bytes screen;
  std::string error;
  EXPECT_TRUE(exporter::WriteCocoScreen(exporter::Image(&picture, 1, 0), screen, error)) << error;
  return screen;
}

TEST(ExportCocoRows, ScreensAndHeadersCarryTheEncodersBytes) {
  auto picture = CocoRowPicture();
  const ExportSource source = CocoSource(*picture);
  const Bytes screen = Screen(*picture);
  // One bit a pixel: 256 x 192 / 8 = 6144 bytes.
  ASSERT_EQ(screen.size(), 6144u);

  const CocoWritten dragonBin = RunCocoRow("Dragon screen (.bin, .h, .asm)", source, "/tmp/my picture.bin");
  ASSERT_TRUE(dragonBin.ok) << dragonBin.error;
  EXPECT_EQ(dragonBin.bytes, screen);
  const CocoWritten dragonH = RunCocoRow("Dragon screen (.bin, .h, .asm)", source, "/tmp/my picture.h");
  ASSERT_TRUE(dragonH.ok) << dragonH.error;
  // 57 is the length of the expected text, 17 characters for the comment line and 40 for the
  // declaration. The space in the file name becomes an underscore in the symbol.
  EXPECT_EQ(std::string(dragonH.bytes.begin(), dragonH.bytes.begin() + 57),
            "// Dragon screen\nconst unsigned char my_picture[6144] = {");
  const CocoWritten cocoAsm = RunCocoRow("CoCo screen (.bin, .h, .asm)", source, "title.asm");
  ASSERT_TRUE(cocoAsm.ok) << cocoAsm.error;
  EXPECT_EQ(std::string(cocoAsm.bytes.begin(), cocoAsm.bytes.begin() + 20), "; CoCo screen\ntitle:");

  const CocoWritten dragonDos = RunCocoRow("DragonDOS binary (.bin)", source, "p.bin");
  ASSERT_TRUE(dragonDos.ok) << dragonDos.error;
  EXPECT_EQ(dragonDos.bytes, exporter::DragonDosBinary(screen, 0x0C00, 0x0C00));
  // The header's numbers are big-endian: load address 0x0C00, length 0x1800 (6144) and start
  // address 0x0C00, between the marks 0x55 and 0xAA.
  EXPECT_EQ(Bytes(dragonDos.bytes.begin(), dragonDos.bytes.begin() + 9),
            (Bytes{0x55, 0x02, 0x0C, 0x00, 0x18, 0x00, 0x0C, 0x00, 0xAA}));
  const CocoWritten loadm = RunCocoRow("CoCo LOADM binary (.bin)", source, "p.bin");
  ASSERT_TRUE(loadm.ok) << loadm.error;
  EXPECT_EQ(loadm.bytes, exporter::CocoLoadmBinary(screen, 0x0E00, 0x0E00));
  // LOADM data ends in a 5-byte trailer: 0xFF, a zero length and the start address, here 0x0E00.
  EXPECT_EQ(Bytes(loadm.bytes.end() - 5, loadm.bytes.end()), (Bytes{0xFF, 0x00, 0x00, 0x0E, 0x00}));
}

TEST(ExportCocoRows, TapeAndDisksAreNamedAfterTheFile) {
  const struct {
    const char* stem;
    const char* tape;
  } names[] = {{"my picture", "MY PICTU"}, {"level1", "LEVEL1"}, {"caf\xc3\xa9 bar", "CAF\xc3\xa9 BA"},
               {"a.b", "A.B"}, {"x", "X"}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.stem);
    // The extension is added so that the stem drops ".cas" and nothing else. Without it "a.b"
    // would lose its own ".b" and give "A".
    EXPECT_EQ(exporter::CocoTapeName(std::string(n.stem) + ".cas"), n.tape);
  }

  auto picture = CocoRowPicture();
  const ExportSource source = CocoSource(*picture);
  const exporter::Image image(picture.get(), 1, 0);
  Bytes expected;
  std::string error;

  const CocoWritten tape = RunCocoRow("Dragon / CoCo tape that shows it (.cas)", source, "/tmp/my picture.cas");
  ASSERT_TRUE(tape.ok) << tape.error;
  EXPECT_FALSE(tape.wroteFiles);
  ASSERT_TRUE(exporter::WriteCocoTape(image, "MY PICTU", expected, error));
  EXPECT_EQ(tape.bytes, expected);

  // The CoCo disk gets the stem as it is; the disk keeps letters and digits.
  const CocoWritten coco = RunCocoRow("CoCo disk that shows it (.dsk)", source, "/tmp/my pic-2.dsk");
  ASSERT_TRUE(coco.ok) << coco.error;
  ASSERT_TRUE(exporter::WriteCocoDisk(image, "my pic-2", expected, error));
  EXPECT_EQ(coco.bytes, expected);
  // The directory is on track 17, with 18 sectors of 256 bytes a track, and its entries start 512
  // bytes in, at the third sector: byte 78848.
  const size_t entry = 17 * 18 * 256 + 512;
  // An entry opens with 8 characters of name, filled up with spaces, and 3 of extension. The space
  // and the hyphen of "my pic-2" are gone, which leaves "MYPIC2".
  EXPECT_EQ(std::string(coco.bytes.begin() + long(entry), coco.bytes.begin() + long(entry + 11)), "MYPIC2  BIN");

  // The Dragon disk: bare for .dsk, behind the VDK header for .vdk in any case.
  const CocoWritten bare = RunCocoRow("Dragon disk that shows it (.vdk, .dsk)", source, "/tmp/my pic-2.dsk");
  ASSERT_TRUE(bare.ok) << bare.error;
  ASSERT_TRUE(exporter::WriteDragonDisk(image, "my pic-2", expected, error));
  EXPECT_EQ(bare.bytes, expected);
  // 40 tracks of 18 sectors of 256 bytes.
  ASSERT_EQ(bare.bytes.size(), 184320u);
  for (const char* file : {"/tmp/my pic-2.vdk", "/tmp/my pic-2.VDK"}) {
    SCOPED_TRACE(file);
    const CocoWritten vdk = RunCocoRow("Dragon disk that shows it (.vdk, .dsk)", source, file);
    ASSERT_TRUE(vdk.ok) << vdk.error;
    ASSERT_EQ(vdk.bytes.size(), bare.bytes.size() + 12);
    EXPECT_EQ(Bytes(vdk.bytes.begin(), vdk.bytes.begin() + 12),
              (Bytes{'d', 'k', 0x0C, 0x00, 0x10, 0x10, 'X', 0x00, 0x28, 0x01, 0x00, 0x00}));
    EXPECT_EQ(Bytes(vdk.bytes.begin() + 12, vdk.bytes.end()), bare.bytes);
  }
}

TEST(ExportCocoRows, RefusalsLeaveNoBytes) {
  const char* const rows[] = {"Dragon screen (.bin, .h, .asm)",
                              "DragonDOS binary (.bin)",
                              "CoCo screen (.bin, .h, .asm)",
                              "CoCo LOADM binary (.bin)",
                              "Dragon / CoCo tape that shows it (.cas)",
                              "Dragon disk that shows it (.vdk, .dsk)",
                              "CoCo disk that shows it (.dsk)"};
  auto odd = CocoRowPicture(200, 150);
  for (const char* row : rows) {
    SCOPED_TRACE(row);
    // The .vdk path matters to the Dragon disk row: its header must not stay behind in the output
    // when the picture is refused.
    const CocoWritten refused = RunCocoRow(row, CocoSource(*odd), "x.vdk");
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.bytes.empty());
    EXPECT_EQ(refused.error,
              "A Dragon or CoCo screen needs an image of 256 x 192, 128 x 192, 128 x 96, or 64 x 32 big pixels "
              "(Semigraphics 4); this one is 200 x 150.");
    const CocoWritten none = RunCocoRow(row, ExportSource{}, "x.vdk");
    EXPECT_FALSE(none.ok);
    EXPECT_TRUE(none.bytes.empty());
    EXPECT_EQ(none.error, "No image open.");
  }
}

// The outside readers of retro/tests list what the rows' tape and disks hold.
std::string CocoRowJudge(const std::string& arguments) {
  // Folding the error stream into the output puts a Python error into the compared text, so a
  // failed check shows why.
  return qrl::testing::RunCommand(std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/retro/tests/" + arguments +
                                  " 2>&1");
}

std::string CocoHex(const Bytes& bytes) {
  std::string text;
  // Two digits and the closing zero of snprintf. The format keeps leading zeros, so 0x0C gives
  // "0c" and each byte takes two characters.
  char two[3];
  for (const uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    text += two;
  }
  return text;
}

TEST(ExportCocoRows, OutsideReadersFindThePictureFile) {
  if (!std::filesystem::exists("/usr/bin/python3")) GTEST_SKIP() << "Python is not installed";
  qrl::testing::TempFolder dir("export_coco_rows");
  auto picture = CocoRowPicture();
  const ExportSource source = CocoSource(*picture);
  // Builds the file the disks and the tape should hold: the screen with the viewer's code right
  // behind it. Loaded at 0x0E00, the 0x1800 bytes of screen end where the viewer begins, so the
  // start address is 0x2600.
  Bytes file = Screen(*picture);
  const auto viewer = exporter::CocoViewerCode(4, 0, 0x0E00);
  file.insert(file.end(), viewer.begin(), viewer.end());
  std::string error;

  const CocoWritten coco = RunCocoRow("CoCo disk that shows it (.dsk)", source, dir / "Title 1.dsk");
  ASSERT_TRUE(coco.ok) << coco.error;
  qrl::testing::WriteBytes(dir / "coco.dsk", coco.bytes);
  // The disk drops the space of "Title 1", while the tape further down keeps it and fills the name
  // up to 8 characters.
  EXPECT_EQ(CocoRowJudge("coco_disk_judge.py rsdos '" + (dir / "coco.dsk").string() + "'"),
            "ok\nTITLE1.BIN 2 0 " + CocoHex(exporter::CocoLoadmBinary(file, 0x0E00, 0x2600)) + "\n");

  const CocoWritten dragon = RunCocoRow("Dragon disk that shows it (.vdk, .dsk)", source, dir / "Title 1.dsk");
  ASSERT_TRUE(dragon.ok) << dragon.error;
  qrl::testing::WriteBytes(dir / "dragon.dsk", dragon.bytes);
  // On the disk the file loads at 0x0E00, not at the 0x0C00 that the bare DragonDOS binary row
  // uses.
  EXPECT_EQ(CocoRowJudge("coco_disk_judge.py dragondos '" + (dir / "dragon.dsk").string() + "'"),
            "ok\nTITLE1.BIN " + CocoHex(exporter::DragonDosBinary(file, 0x0E00, 0x2600)) + "\n");

  const CocoWritten tape = RunCocoRow("Dragon / CoCo tape that shows it (.cas)", source, dir / "Title 1.cas");
  ASSERT_TRUE(tape.ok) << tape.error;
  qrl::testing::WriteBytes(dir / "t.cas", tape.bytes);
  // A tape block holds at most 255 bytes: 24 full ones carry 6120, and the last 24 bytes of the
  // screen share the 25th with the viewer.
  EXPECT_EQ(CocoRowJudge("coco_tape_judge.py '" + (dir / "t.cas").string() + "'"),
            "ok\nname TITLE 1 \ntype 2 ascii 0 gap 0\nexec 2600 load 0e00\nblocks 25 leader 129\ndata " +
                CocoHex(file) + "\n");
}

}  // namespace qrl::export_coco_rows_test
