// The DFS disk writer and the BBC boot disk: the catalogue's bytes, where the
// files go, the !BOOT program and its VDU bytes for each mode, the refusals,
// and an outside reader of the catalogue that also runs !BOOT's 6502 code.
#include "retro/bbc_disk.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "document/document.h"
#include "machines/builtin_systems.h"
#include "retro/bbc_encoders.h"
#include "retro/tests/judge_support.h"

namespace qrl::exporter {
namespace dfs_test {

using Bytes = std::vector<uint8_t>;

// A BBC picture of one colour number, made for the named screen mode.
struct DfsPicture {
  // Owns what image.document points to. The Document lives on the heap, so that pointer stays good
  // when BootPicture returns the picture by value.
  std::unique_ptr<Document> document;
  Image image;

  // Every pixel starts as colour 0. Without a mode name image.document isn't set here, and
  // BbcModeName has to choose by size and number of colours.
  DfsPicture(int32_t width, int32_t height, std::vector<Rgb> palette, const char* modeName = nullptr) {
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height), 0);
    image.palette = std::move(palette);
    if (modeName != nullptr) {
      for (const SystemProfile& s : BuiltInSystems())
        if (s.group == "Acorn") document = MakeDocument(s, s.modes[0]);
      // BbcModeName takes a named mode only if its width is the picture's, so "Mode 1" here goes
      // with 320 pixels.
      document->mode.name = modeName;
      image.document = document.get();
    }
  }
};

// The range must lie within `bytes`; nothing here checks it, which is why the tests assert the
// disk's size before slicing.
Bytes Slice(const Bytes& bytes, size_t at, size_t n) { return Bytes(bytes.begin() + long(at), bytes.begin() + long(at + n)); }
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }
Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// VDU 23 takes nine bytes after it, so all ten must be sent, or the VDU driver would swallow
// whatever is printed next as the rest.
const Bytes kCursorOff = {23, 1, 0, 0, 0, 0, 0, 0, 0, 0};

// !BOOT as it should be for mode `mode` and these VDU bytes.
Bytes BootFile(uint8_t mode, const Bytes& vdu) {
  // The count is the operand of CPX #n, so it must fit in a byte. The longest case has sixteen
  // palette entries of 6 bytes and the cursor's 10, which makes 106.
  const uint8_t n = uint8_t(vdu.size());
  // The code is 33 bytes (&21), so the VDU bytes start at &1921 and the command follows them. With
  // 34 VDU bytes it is at &1943: LDX #&43, LDY #&19.
  const uint16_t text = uint16_t(0x1921 + n);
  // Written out as bytes rather than taken from BbcBootCode, so a slip there shows. BNE's &F5 is
  // -11: from offset 23, after the branch, back to the LDA at offset 12. The JMP sits at offset
  // 30, &191E, and jumps to itself.
  const Bytes code = {0xA9, 0x16, 0x20, 0xEE, 0xFF, 0xA9, mode, 0x20, 0xEE, 0xFF, 0xA2, 0x00,
                      0xBD, 0x21, 0x19, 0x20, 0xEE, 0xFF, 0xE8, 0xE0, n,    0xD0, 0xF5, 0xA2,
                      uint8_t(text & 0xFF), 0xA0, uint8_t(text >> 8), 0x20, 0xF7, 0xFF, 0x4C, 0x1E, 0x19};
  // OSCLI reads its command up to the carriage return, so the \r is part of the file.
  return Joined({code, vdu, Text("LOAD SCREEN\r")});
}

// What a BBC picture's disk should hold.
struct BootCase {
  const char* what;
  int32_t width;
  std::vector<Rgb> palette;
  // Null leaves the mode to the picture's size and colours.
  const char* modeName;
  // Put at pixel 1 while the others stay 0, so the picture uses just these two colour numbers
  // however long its palette is.
  uint8_t highColour;  // one pixel of it
  uint8_t mode;
  // What follows the mode change; 22 and the mode are sent by the code itself and aren't counted
  // here.
  Bytes vdu;
  uint32_t screenAddress;
  size_t screenSize;
};

// TheWorkedSizes picks cases 0 and 2 by their index, so new cases belong at the end.
std::vector<BootCase> BootCases() {
  // None of these is a pure machine colour, so the physical numbers expected below (red 1, yellow
  // 3, blue 4, white 7) come from the nearest match.
  const Rgb black{0, 0, 0}, red{220, 30, 20}, yellow{240, 230, 40}, white{250, 250, 250}, blue{10, 20, 200};
  // Colour 17 is past mode 2's sixteen. WriteBbcScreen then maps to the nearest physical colours,
  // and the disk must leave the palette alone: only the cursor bytes are expected.
  std::vector<Rgb> many(20, black);
  many[17] = white;
  std::vector<Rgb> sixteen(16, blue);
  sixteen[0] = black;
  Bytes sixteenVdu;
  // Each palette entry is set, used or not: the picture has only colours 0 and 15, yet sixteen VDU
  // 19 sequences are due.
  for (uint8_t i = 0; i < 16; ++i) sixteenVdu.insert(sixteenVdu.end(), {19, i, uint8_t(i == 0 ? 0 : 4), 0, 0, 0});
  // The number of VDU 19 sequences is the smaller of the mode's colours and the palette's size:
  // two for mode 1 with a palette of two, three for mode 5, and two for mode 0, whose third colour
  // is left out. The palette of two needs its mode name, as two colours at 320 would otherwise
  // give mode 4.
  return {
      {"mode 1, four colours", 320, {black, red, yellow, white}, "Mode 1 320 x 256 (4 colours)", 3, 1,
       Joined({{19, 0, 0, 0, 0, 0, 19, 1, 1, 0, 0, 0, 19, 2, 3, 0, 0, 0, 19, 3, 7, 0, 0, 0}, kCursorOff}), 0x33000,
       20480},
      {"mode 1, a palette of two", 320, {blue, yellow}, "Mode 1 320 x 256 (4 colours)", 1, 1,
       Joined({{19, 0, 4, 0, 0, 0, 19, 1, 3, 0, 0, 0}, kCursorOff}), 0x33000, 20480},
      {"mode 7", 80, {black, red}, nullptr, 1, 7, kCursorOff, 0x37C00, 1000},
      {"mode 2 beyond colour 15", 160, many, nullptr, 17, 2, kCursorOff, 0x33000, 20480},
      {"mode 2, sixteen colours", 160, sixteen, nullptr, 15, 2, Joined({sixteenVdu, kCursorOff}), 0x33000, 20480},
      {"mode 5", 160, {black, red, white}, nullptr, 2, 5,
       Joined({{19, 0, 0, 0, 0, 0, 19, 1, 1, 0, 0, 0, 19, 2, 7, 0, 0, 0}, kCursorOff}), 0x35800, 10240},
      {"mode 4", 320, {white, blue}, nullptr, 1, 4, Joined({{19, 0, 7, 0, 0, 0, 19, 1, 4, 0, 0, 0}, kCursorOff}),
       0x35800, 10240},
      {"mode 0", 640, {red, white, blue}, nullptr, 1, 0,
       Joined({{19, 0, 1, 0, 0, 0, 19, 1, 7, 0, 0, 0}, kCursorOff}), 0x33000, 20480},
  };
}

DfsPicture BootPicture(const BootCase& c) {
  // Only the teletext case is 80 wide, and mode 7 is recognised by exactly 80 x 75; the bitmap
  // modes all need 256 lines.
  DfsPicture picture(c.width, c.width == 80 ? 75 : 256, c.palette, c.modeName);
  picture.image.pixels[1] = c.highColour;
  return picture;
}

// Checks the whole disk byte by byte against values worked out here, with WriteBbcScreen's own
// output as the contents expected of SCREEN.
TEST(BbcBootDisk, TwoFilesTheCatalogueAndTheBootProgram) {
  for (const BootCase& c : BootCases()) {
    SCOPED_TRACE(c.what);
    const DfsPicture picture = BootPicture(c);
    // The addresses and sizes of the case hold for this mode only, so a wrong choice ends the test
    // here.
    ASSERT_EQ(BbcModeName(picture.image), c.mode);
    Bytes screen, disk;
    std::string error;
    ASSERT_TRUE(WriteBbcScreen(picture.image, screen, error)) << error;
    ASSERT_EQ(screen.size(), c.screenSize);
    ASSERT_TRUE(WriteBbcDisk(picture.image, "MY PICTURE", disk, error)) << error;
    ASSERT_EQ(disk.size(), 204800u);
    const Bytes boot = BootFile(c.mode, c.vdu);
    const size_t bootLength = boot.size();
    // The title, two files, boot option 2 and 800 sectors.
    EXPECT_EQ(Slice(disk, 0, 8), Text("MY PICTU"));
    // The title's last four characters, cycle number 0, then 16 for two entries of 8 bytes. 800 is
    // &320: its high bits, 3, share a byte with the boot option, 2 << 4, giving &23, and &20 is
    // the low byte.
    EXPECT_EQ(Slice(disk, 256, 8), Joined({Text("RE  "), {0, 16, 0x23, 0x20}}));
    // The screen comes second, so it is listed first.
    EXPECT_EQ(Slice(disk, 8, 16), Text("SCREEN $!BOOT  $"));
    const uint32_t a = c.screenAddress;
    const size_t length = screen.size();
    // &CC holds the bits above 16 of both addresses: 3 << 2 for loading and 3 << 6 for running.
    // The length and the start sector add nothing to it, as the screen is under 64K and starts at
    // sector 3.
    EXPECT_EQ(Slice(disk, 264, 8), (Bytes{uint8_t(a), uint8_t(a >> 8), uint8_t(a), uint8_t(a >> 8), uint8_t(length),
                                          uint8_t(length >> 8), 0xCC, 3}));
    // The longest !BOOT is 33 + 106 + 12 = 151 bytes, so its length's high byte is 0 and it fills
    // no more than sector 2. That is why SCREEN is at sector 3, byte 768, in every case.
    EXPECT_EQ(Slice(disk, 272, 8), (Bytes{0x00, 0x19, 0x00, 0x19, uint8_t(bootLength), 0, 0xCC, 2}));
    EXPECT_EQ(Slice(disk, 512, bootLength), boot);
    EXPECT_EQ(Slice(disk, 768, length), screen);
    // Nothing else is written.
    size_t stray = 0;
    for (size_t i = 0; i < disk.size(); ++i) {
      // Each catalogue sector uses 8 bytes and 8 more for each of the two files, 24 in all.
      const bool catalogue = i < 24 || (i >= 256 && i < 280);
      const bool file = (i >= 512 && i < 512 + bootLength) || (i >= 768 && i < 768 + length);
      // The rest of !BOOT's sector and everything past the screen must be zero. Counting the
      // strays gives one failure rather than thousands.
      stray += !catalogue && !file && disk[i] != 0;
    }
    EXPECT_EQ(stray, 0u);
  }
}

// Pins a few numbers as literals, where the test above computes its lengths, and tries the empty
// and the full-length title.
TEST(BbcBootDisk, TheWorkedSizes) {
  const std::vector<BootCase> cases = BootCases();
  Bytes disk;
  std::string error;
  // Mode 1 with four colours: a 79-byte !BOOT in one sector, the screen in 80
  // from sector 3.
  ASSERT_TRUE(WriteBbcDisk(BootPicture(cases[0]).image, "", disk, error));
  // !BOOT is the second entry, at offset 16, and its byte 4 is the length's low byte: 33 of code,
  // 34 of VDU bytes and 12 of command.
  EXPECT_EQ(disk[256 + 16 + 4], 79);
  // 20,480 is &5000, so the high byte is &50.
  EXPECT_EQ(disk[256 + 8 + 5], 0x50);
  EXPECT_EQ(disk[256 + 8 + 7], 3);
  EXPECT_EQ(Slice(disk, 0, 8), Text("PICTURE "));
  EXPECT_EQ(Slice(disk, 256, 4), Text("    "));
  // Mode 7: 55 bytes of !BOOT and 1,000 of screen at &7C00.
  ASSERT_TRUE(WriteBbcDisk(BootPicture(cases[2]).image, "ABCDEFGHIJKL", disk, error));
  EXPECT_EQ(disk[256 + 16 + 4], 55);
  // &7C00 twice, for loading and running, then 1,000 as &03E8, low byte first.
  EXPECT_EQ(Slice(disk, 256 + 8, 6), (Bytes{0x00, 0x7C, 0x00, 0x7C, 0xE8, 0x03}));
  EXPECT_EQ(Slice(disk, 0, 8), Text("ABCDEFGH"));
  EXPECT_EQ(Slice(disk, 256, 4), Text("IJKL"));
}

TEST(BbcBootDisk, RefusedScreensWriteNothing) {
  DfsPicture wrong(320, 200, {{0, 0, 0}});
  // Old contents, so that the check for an empty disk below proves it was cleared.
  Bytes disk = {1, 2};
  std::string error;
  EXPECT_FALSE(WriteBbcDisk(wrong.image, "X", disk, error));
  EXPECT_EQ(error, "A BBC Micro screen needs an image of 640, 320 or 160 x 256 (modes 0, 1, 4, 2 and 5); this one is "
                   "320 x 200.");
  EXPECT_TRUE(disk.empty());
  DfsPicture tooMany(640, 256, {{0, 0, 0}, {9, 9, 9}, {90, 90, 90}});
  // A third palette colour alone is accepted, as the mode 0 boot case shows; a pixel that uses it
  // is what gets refused. Only mode 2 falls back to the nearest colours.
  tooMany.image.pixels[7] = 2;
  disk = {1};
  EXPECT_FALSE(WriteBbcDisk(tooMany.image, "X", disk, error));
  EXPECT_EQ(error, "This mode has 2 colours (palette colours 0-1), and the picture uses colour 2.");
  EXPECT_TRUE(disk.empty());
}

// Files F0, F1 and so on, each filled with its index plus 1, so no file's bytes are zero or match
// another's. The addresses differ by file too; a count of 0 gives an empty file.
std::vector<DfsFile> FilesOfSectors(const std::vector<size_t>& sectors) {
  std::vector<DfsFile> files;
  for (size_t i = 0; i < sectors.size(); ++i)
    files.push_back({"F" + std::to_string(i), uint32_t(0x1000 + i), uint32_t(0x2000 + i),
                     Bytes(sectors[i] * 256, uint8_t(i + 1))});
  return files;
}

TEST(DfsDisk, NamesCountAndRoom) {
  struct Case {
    const char* what;
    std::vector<DfsFile> files;
    const char* error;  // null: written
  };
  // 30 files of one sector and one of 768 make 798, all that the catalogue's two sectors leave of
  // 800.
  std::vector<size_t> full(30, 1);
  full.push_back(768);  // 798 sectors from sector 2
  std::vector<DfsFile> fits = FilesOfSectors(full);
  std::vector<DfsFile> over = fits;
  // One byte more rounds the last file up to 769 sectors.
  over.back().data.push_back(0);
  // These take no sectors at all, so only the count can refuse them.
  std::vector<DfsFile> thirtyTwo = FilesOfSectors(std::vector<size_t>(32, 0));
  std::vector<DfsFile> zeroLength = FilesOfSectors({0, 0, 1});
  const std::vector<Case> cases = {
      {"31 files on every sector", fits, nullptr},
      {"a byte too many", over, "The files don't fit on the disk."},
      {"32 files", thirtyTwo, "A DFS disk holds 31 files at most."},
      {"an empty name", {{"", 0, 0, {1}}}, "\"\": DFS names are 1 to 7 characters."},
      {"eight characters", {{"A", 0, 0, {}}, {"ABCDEFGH", 0, 0, {1}}}, "\"ABCDEFGH\": DFS names are 1 to 7 characters."},
      {"seven characters", {{"ABCDEFG", 0, 0, {1}}}, nullptr},
      {"files of no bytes", zeroLength, nullptr},
      {"no files", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes disk = {7};
    std::string error;
    const bool ok = DfsDisk("T", c.files, disk, error);
    if (c.error != nullptr) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error, c.error);
      EXPECT_TRUE(disk.empty());
      continue;
    }
    ASSERT_TRUE(ok) << error;
    ASSERT_EQ(disk.size(), 204800u);
    EXPECT_EQ(disk[256 + 5], c.files.size() * 8);
  }
  // The full disk: the last file ends on the last byte, and sits first in the
  // catalogue with its start sector's high bits.
  Bytes disk;
  std::string error;
  ASSERT_TRUE(DfsDisk("", fits, disk, error));
  // The last file has index 30 and so the fill byte 31; the first, at sector 2, has 1.
  EXPECT_EQ(disk.back(), 31);
  EXPECT_EQ(disk[512], 1);
  EXPECT_EQ(Slice(disk, 8, 8), Text("F30    $"));
  // &30000 has its low 16 bits clear, so the length shows only as 3 << 4 in byte 6.
  EXPECT_EQ(Slice(disk, 264, 8), (Bytes{0x1E, 0x10, 0x1E, 0x20, 0x00, 0x00, 0x30, 0x20}));  // &30000 bytes from sector 32
  // The first file takes the 31st entry, at offset 248, which ends exactly at the sector's end.
  EXPECT_EQ(Slice(disk, 8 + 8 * 30, 8), Text("F0     $"));
  EXPECT_EQ(Slice(disk, 264 + 8 * 30, 8), (Bytes{0x00, 0x10, 0x00, 0x20, 0x00, 0x01, 0x00, 0x02}));
  // No bytes: a file of no sectors shares its start with the next.
  ASSERT_TRUE(DfsDisk("", zeroLength, disk, error));
  // The two empty files leave the next free sector at 2, so all three entries say 2.
  EXPECT_EQ(disk[256 + 8 + 7], 2);
  EXPECT_EQ(disk[256 + 16 + 7], 2);
  EXPECT_EQ(disk[256 + 24 + 7], 2);
}

// ---- The outside judge ----

constexpr const char* kDfsPython = "/usr/bin/python3";

// An ASCII name's JSON text has no escapes; the catalogue reader's hex data
// back to bytes.
Bytes DfsHex(const std::string& hex) {
  // Two digits make a byte; std::stoi throws if a pair doesn't start with a hex digit.
  Bytes bytes(hex.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return bytes;
}

// Has a separate Python reader find the files from the disk image alone, so a misreading of the
// format shared by DfsDisk and the byte tests above would show.
TEST(DfsJudge, AReaderOfTheCatalogueFindsEveryFileAndRunsBoot) {
  if (judge::FindTool("python3").empty()) GTEST_SKIP() << "python3 is not installed";
  judge::ScratchFolder folder("dfs_judge");
  const std::string script = std::string(QRL_SOURCE_DIR) + "/retro/tests/dfs_catalogue.py";
  for (const BootCase& c : BootCases()) {
    SCOPED_TRACE(c.what);
    const DfsPicture picture = BootPicture(c);
    Bytes screen, disk;
    std::string error;
    ASSERT_TRUE(WriteBbcScreen(picture.image, screen, error));
    ASSERT_TRUE(WriteBbcDisk(picture.image, "JUDGE", disk, error)) << error;
    const std::filesystem::path file = folder.path / "boot.ssd";
    judge::WriteFile(file, disk);
    const std::string output = file.string() + ".json";
    ASSERT_EQ(std::system((std::string(kDfsPython) + " '" + script + "' '" + file.string() + "' > '" + output +
                           "' 2>&1").c_str()),
              0);
    const Bytes text = judge::ReadFile(output);
    json::Value v;
    ASSERT_TRUE(json::Parse(std::string(text.begin(), text.end()), v)) << std::string(text.begin(), text.end());
    // The reader keeps the padding: 5 letters and 7 spaces.
    EXPECT_EQ(v.GetString("title", ""), "JUDGE       ");
    EXPECT_EQ(v.GetNumber("option", -1), 2);
    EXPECT_EQ(v.GetNumber("sectors", -1), 800);
    EXPECT_EQ(v.GetNumber("size", -1), 204800);
    const json::Value* entries = v.Find("entries");
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->items.size(), 2u);
    const json::Value& first = entries->items[0];
    const json::Value& second = entries->items[1];
    EXPECT_EQ(first.GetString("name", ""), "SCREEN");
    EXPECT_EQ(first.GetString("directory", ""), "$");
    EXPECT_EQ(first.GetNumber("load", -1), c.screenAddress);
    EXPECT_EQ(first.GetNumber("exec", -1), c.screenAddress);
    EXPECT_EQ(DfsHex(first.GetString("data", "")), screen);
    EXPECT_EQ(second.GetString("name", ""), "!BOOT");
    EXPECT_EQ(second.GetNumber("load", -1), 0x31900);
    EXPECT_EQ(second.GetNumber("exec", -1), 0x31900);
    EXPECT_EQ(DfsHex(second.GetString("data", "")), BootFile(c.mode, c.vdu));
    // Run, !BOOT selects the mode, sends its VDU bytes, loads the screen and
    // stays in its loop.
    const json::Value* run = second.Find("run");
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(run->GetBool("halted", false));
    const json::Value* written = run->Find("oswrch");
    ASSERT_NE(written, nullptr);
    Bytes sent;
    for (const json::Value& item : written->items) sent.push_back(uint8_t(item.number));
    // The loop must send each VDU byte once and in order, after the 22 and mode that the code
    // loads directly.
    EXPECT_EQ(sent, Joined({{22, c.mode}, c.vdu}));
    const json::Value* commands = run->Find("oscli");
    ASSERT_NE(commands, nullptr);
    ASSERT_EQ(commands->items.size(), 1u);
    EXPECT_EQ(commands->items[0].text, "LOAD SCREEN");
  }
  // A disk of 31 files: each where the catalogue says, with its own bytes.
  std::vector<size_t> sectors;
  // A third of the files are empty and the others have 1 to 7 sectors, so shared start sectors are
  // read back as well.
  for (size_t i = 0; i < 31; ++i) sectors.push_back(i % 3 == 0 ? 0 : i % 7 + 1);
  std::vector<DfsFile> files = FilesOfSectors(sectors);
  for (size_t i = 0; i < files.size(); ++i) {
    // Cuts up to 4 bytes, so most lengths aren't whole sectors while the sectors taken stay the
    // same: file 4 has 5 * 256 - 4 = 1,276 bytes. Empty files are passed over, as the subtraction
    // would wrap round.
    if (!files[i].data.empty()) files[i].data.resize(files[i].data.size() - i % 5);
    // Bits 16-17 go through all four values, and the run address is one step ahead, so the two
    // fields differ in every file and a mix-up between them would show.
    files[i].loadAddress |= uint32_t(i % 4) << 16;
    files[i].runAddress |= uint32_t((i + 1) % 4) << 16;
  }
  Bytes disk;
  std::string error;
  ASSERT_TRUE(DfsDisk("MANY", files, disk, error));
  const std::filesystem::path file = folder.path / "many.ssd";
  judge::WriteFile(file, disk);
  const std::string output = file.string() + ".json";
  ASSERT_EQ(std::system((std::string(kDfsPython) + " '" + script + "' '" + file.string() + "' > '" + output + "'")
                            .c_str()),
            0);
  const Bytes text = judge::ReadFile(output);
  json::Value v;
  ASSERT_TRUE(json::Parse(std::string(text.begin(), text.end()), v));
  EXPECT_EQ(v.GetNumber("files", -1), 31);
  const json::Value* entries = v.Find("entries");
  ASSERT_NE(entries, nullptr);
  ASSERT_EQ(entries->items.size(), 31u);
  for (size_t j = 0; j < 31; ++j) {
    // The catalogue runs from the highest sector down, so entry 0 is F30 and entry 30 is F0.
    const DfsFile& f = files[30 - j];
    const json::Value& e = entries->items[j];
    SCOPED_TRACE(f.name);
    EXPECT_EQ(e.GetString("name", ""), f.name);
    EXPECT_EQ(e.GetNumber("load", -1), f.loadAddress);
    EXPECT_EQ(e.GetNumber("exec", -1), f.runAddress);
    EXPECT_EQ(e.GetNumber("length", -1), f.data.size());
    EXPECT_EQ(DfsHex(e.GetString("data", "")), f.data);
  }
}

}  // namespace dfs_test
}  // namespace qrl::exporter
