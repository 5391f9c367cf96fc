// The Dragon and CoCo files: the LOADM and DragonDOS headers, the cassette
// image's blocks and the two disk images, checked byte by byte on the worked
// figures and read back by outside readers written from the published
// layouts (retro/tests/coco_*_judge.py).
#include "retro/coco_containers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "document/tests/test_pictures.h"
#include "retro/coco_encoders.h"
#include "retro/tests/judge_support.h"

namespace qrl::exporter {
namespace {

using Bytes = std::vector<uint8_t>;

// A PMODE 4 picture (black and green) with a few lit pixels.
struct CocoPmode4 {
  // Owns the document that image.document points at, so the image is usable only while this struct
  // is alive.
  std::unique_ptr<Document> document;
  Image image;
  CocoPmode4() {
    document = qrl::testing::BlankPicture(256, 192, 2, "PMODE 4 256 x 192 (black and green)");
    image.width = 256;
    image.height = 192;
    image.pixels.assign(256 * 192, 0);
    // The step of 37 isn't a multiple of 8, so the lit pixels move through the bit positions of
    // the screen bytes instead of repeating in one column.
    for (size_t i = 0; i < image.pixels.size(); i += 37) image.pixels[i] = 1;
    image.palette = {{0, 0, 0}, {7, 255, 0}};
    image.document = document.get();
  }
};

// A linear congruential generator: the same size and seed give the same bytes on each run, which
// lets a test rebuild its expected data. Bits 16 to 23 are used because the low bits of such a
// generator repeat after short periods.
Bytes CocoPattern(size_t size, uint32_t seed) {
  Bytes bytes(size);
  for (uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = uint8_t(seed >> 16);
  }
  return bytes;
}

// A copy of `length` bytes from `at`. The range isn't checked, so the tests assert the total size
// before slicing.
Bytes CocoSlice(const Bytes& bytes, size_t at, size_t length) {
  return Bytes(bytes.begin() + long(at), bytes.begin() + long(at + length));
}

TEST(CocoFiles, LoadmAndDragonDosHeadersFrameTheData) {
  const Bytes screen(6144, 0x11);
  const Bytes loadm = CocoLoadmBinary(screen, 0x0E00, 0x0E00);
  // 5 bytes of header, 6144 of data and 5 of trailer; the trailer therefore starts at 6149. The
  // length 6144 shows up as 0x18 0x00 in the header.
  ASSERT_EQ(loadm.size(), 6154u);
  EXPECT_EQ(CocoSlice(loadm, 0, 5), (Bytes{0x00, 0x18, 0x00, 0x0E, 0x00}));
  EXPECT_EQ(CocoSlice(loadm, 6149, 5), (Bytes{0xFF, 0x00, 0x00, 0x0E, 0x00}));
  EXPECT_EQ(CocoSlice(loadm, 5, 6144), screen);

  // The DragonDOS header puts the load address before the length and ends in 0xAA, 9 bytes in all,
  // so the data starts at offset 9.
  const Bytes dragon = DragonDosBinary(screen, 0x0C00, 0x0C00);
  ASSERT_EQ(dragon.size(), 6153u);
  EXPECT_EQ(CocoSlice(dragon, 0, 9), (Bytes{0x55, 0x02, 0x0C, 0x00, 0x18, 0x00, 0x0C, 0x00, 0xAA}));
  EXPECT_EQ(CocoSlice(dragon, 9, 6144), screen);

  // Load and run addresses apart, and no data.
  EXPECT_EQ(CocoLoadmBinary({}, 0x1234, 0xABCD), (Bytes{0x00, 0x00, 0x00, 0x12, 0x34, 0xFF, 0x00, 0x00, 0xAB, 0xCD}));
  // Three different values for load, length and run, so two fields written in the wrong order
  // would show.
  EXPECT_EQ(DragonDosBinary({0x42}, 0x1234, 0xABCD),
            (Bytes{0x55, 0x02, 0x12, 0x34, 0x00, 0x01, 0xAB, 0xCD, 0xAA, 0x42}));
}

TEST(CocoTape, BlocksOfAPmode4PictureAndItsViewer) {
  CocoPmode4 picture;
  Bytes tape;
  std::string error;
  ASSERT_TRUE(WriteCocoTape(picture.image, "pic", tape, error)) << error;
  // 128 of leader, 21 of name block, 128 of leader, 6188 of data with 6 bytes of framing for each
  // of 25 blocks, and 6 for the end block.
  ASSERT_EQ(tape.size(), 6621u);
  // Leader, then the name block.
  EXPECT_EQ(CocoSlice(tape, 0, 128), Bytes(128, 0x55));
  // The name block is 0x55 0x3C, type, length, 15 bytes of content, checksum and closing 0x55. The
  // name fills bytes 4 to 11.
  const Bytes name = CocoSlice(tape, 128, 21);
  EXPECT_EQ(CocoSlice(name, 0, 4), (Bytes{0x55, 0x3C, 0x00, 0x0F}));
  EXPECT_EQ(std::string(name.begin() + 4, name.begin() + 12), "PIC     ");
  // Machine code, binary, no gaps; runs at 0x0E00 + 6144, loads at 0x0E00.
  EXPECT_EQ(CocoSlice(name, 12, 7), (Bytes{0x02, 0x00, 0x00, 0x26, 0x00, 0x0E, 0x00}));
  uint32_t sum = 0;
  // Starts at the type byte, past the 0x55 0x3C that the checksum leaves out, and stops before the
  // checksum at index 19.
  for (size_t i = 2; i < 19; ++i) sum += name[i];
  EXPECT_EQ(name[19], uint8_t(sum));
  EXPECT_EQ(name[20], 0x55);
  EXPECT_EQ(CocoSlice(tape, 149, 128), Bytes(128, 0x55));

  // 6,188 bytes of data: 24 blocks of 255 and one of 68.
  Bytes expected;
  ASSERT_TRUE(WriteCocoScreen(picture.image, expected, error));
  // Mode 4, colour set 0 and load address 0x0E00 are written out here, so the test also pins what
  // MakeCocoViewerFile chooses for this picture.
  const auto viewer = CocoViewerCode(4, 0, 0x0E00);
  expected.insert(expected.end(), viewer.begin(), viewer.end());
  ASSERT_EQ(expected.size(), 6188u);
  // The first data block follows the two leaders and the name block: 128 + 21 + 128.
  size_t at = 277;
  Bytes data;
  for (int32_t block = 0; block < 25; ++block) {
    SCOPED_TRACE(block);
    const size_t length = block < 24 ? 255 : 68;
    EXPECT_EQ(CocoSlice(tape, at, 4), (Bytes{0x55, 0x3C, 0x01, uint8_t(length)}));
    // The 1 is the block's type, which counts towards the checksum along with the length.
    uint32_t blockSum = 1 + uint32_t(length);
    for (size_t i = 0; i < length; ++i) blockSum += tape[at + 4 + i];
    EXPECT_EQ(tape[at + 4 + length], uint8_t(blockSum));
    EXPECT_EQ(tape[at + 5 + length], 0x55);
    const Bytes body = CocoSlice(tape, at + 4, length);
    data.insert(data.end(), body.begin(), body.end());
    // Steps over the data and the block's six other bytes: two of lead-in, type, length, checksum
    // and closing 0x55.
    at += length + 6;
  }
  EXPECT_EQ(data, expected);
  // The end block has type 0xFF and no data, so its checksum is 0xFF as well.
  EXPECT_EQ(CocoSlice(tape, at, 6), (Bytes{0x55, 0x3C, 0xFF, 0x00, 0xFF, 0x55}));
  // Nothing may follow the end block.
  EXPECT_EQ(at + 6, tape.size());
}

TEST(CocoTape, NamesAndChecksums) {
  const struct {
    const char* given;
    const char* stored;
  } names[] = {{"pic", "PIC     "}, {"", "PICTURE "}, {"abcdefghij", "ABCDEFGH"}, {"my pictu", "MY PICTU"},
               {"a1-b", "A1-B    "}};
  for (const auto& n : names) {
    SCOPED_TRACE(n.given);
    // WriteCocoTape gives the empty name its "PICTURE"; the blocks write any.
    CocoPmode4 picture;
    Bytes tape;
    std::string error;
    ASSERT_TRUE(WriteCocoTape(picture.image, n.given, tape, error)) << error;
    // The name starts at 132: 128 bytes of leader and 4 of block framing. Longer names are cut at
    // eight characters, shorter ones padded with spaces, and the hyphen and space inside a name
    // stay.
    EXPECT_EQ(std::string(tape.begin() + 132, tape.begin() + 140), n.stored);
  }
  // CasFileBlocks has no fallback name of its own, so an empty one becomes eight spaces.
  const Bytes unnamed = CasFileBlocks("", {}, 0, 0);
  EXPECT_EQ(std::string(unnamed.begin() + 132, unnamed.begin() + 140), "        ");

  // 255 zero bytes: 1 + 255 makes 256, a checksum of 0. No data: no block.
  const Bytes zeros = CasFileBlocks("Z", Bytes(255, 0), 0x0400, 0x0600);
  // One full block takes 255 + 6 = 261 bytes. Its checksum sits after 4 bytes of framing and the
  // 255 of data, at offset 259.
  ASSERT_EQ(zeros.size(), 277u + 261 + 6);
  EXPECT_EQ(zeros[277 + 259], 0x00);
  EXPECT_EQ(CasFileBlocks("Z", {}, 0, 0).size(), 277u + 6);
  // A Semigraphics 4 picture loads at 0x0400 and runs after its 512 bytes.
  Image blocks;
  // No document is attached, so this picture is taken as Semigraphics 4 without a mode name to say
  // so.
  blocks.width = 64;
  blocks.height = 32;
  blocks.pixels.assign(64 * 32, 0);
  blocks.palette = {{0, 0, 0}};
  Bytes tape;
  std::string error;
  ASSERT_TRUE(WriteCocoTape(blocks, "s", tape, error)) << error;
  // Offset 143 is just past the name and the three type bytes; the run address 0x0600 comes first,
  // then the load address 0x0400.
  EXPECT_EQ(CocoSlice(tape, 143, 4), (Bytes{0x06, 0x00, 0x04, 0x00}));
  // The 512-byte screen and 44-byte viewer make 556 bytes, split into blocks of 255, 255 and 46.
  EXPECT_EQ(tape.size(), 277u + (512 + 44) + 3 * 6 + 6);
}

TEST(CocoTape, RefusedScreensLeaveNothing) {
  Image odd;
  odd.width = 100;
  odd.height = 100;
  odd.pixels.assign(100 * 100, 0);
  for (auto* write : {&WriteCocoTape, &WriteCocoDisk, &WriteDragonDisk}) {
    // Starts out filled, so finding it empty shows that the writer cleared it and not merely that
    // it added nothing.
    Bytes out = {1, 2};
    std::string error;
    EXPECT_FALSE((*write)(odd, "x", out, error));
    EXPECT_TRUE(out.empty());
    // The sentence comes from WriteCocoScreen and has to reach the caller unchanged through each
    // of the three writers.
    EXPECT_EQ(error,
              "A Dragon or CoCo screen needs an image of 256 x 192, 128 x 192, 128 x 96, or 64 x 32 big pixels "
              "(Semigraphics 4); this one is 100 x 100.");
  }
}

// Every size near the machines' screens, palettes from none to 256 colours,
// pixels of every colour number, with and without the mode names that
// choose a screen: bytes and no error, or a sentence and no bytes.
TEST(CocoBounds, EveryWriterGivesBytesOrASentence) {
  std::vector<std::pair<int32_t, int32_t>> sizes = {{0, 0}, {1, 1}, {2, 2}, {63, 31}, {255, 191}};
  for (const auto& [w, h] : {std::pair{64, 32}, std::pair{128, 96}, std::pair{128, 192}, std::pair{256, 192}})
    for (int32_t d = -1; d <= 1; ++d) {
      // Each screen size is tried one pixel short, exact and one pixel over, in width and height
      // separately. The exact size goes in twice, which only repeats a case.
      sizes.push_back({w + d, h});
      sizes.push_back({w, h + d});
    }
  using Writer = bool (*)(const Image&, const std::string&, Bytes&, std::string&);
  // The lambda drops the name, which WriteCocoScreen doesn't take, so that all four share one
  // signature.
  const Writer writers[] = {
      [](const Image& i, const std::string&, Bytes& o, std::string& e) { return WriteCocoScreen(i, o, e); },
      WriteCocoTape, WriteCocoDisk, WriteDragonDisk};
  for (const auto& size : sizes)
    for (const char* mode : {"", "PMODE 0 x", "PMODE 3 x", "PMODE 4 artifact colours", "Semigraphics 4"})
      for (const int32_t colours : {0, 1, 4, 256}) {
        SCOPED_TRACE(::testing::Message() << size.first << " x " << size.second << " '" << mode << "' " << colours);
        std::unique_ptr<Document> document;
        Image image;
        image.width = size.first;
        image.height = size.second;
        image.pixels.resize(size_t(size.first) * size_t(size.second));
        // The values run through the whole byte range whatever the palette holds, so with 0, 1 or
        // 4 colours many pixels point past its end.
        for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i * 7 + i / 13);
        for (int32_t c = 0; c < colours; ++c) image.palette.push_back({uint8_t(c * 5), uint8_t(c * 3), uint8_t(255 - c)});
        // Without a mode name, or with a width of 0, no document is made and image.document keeps
        // its default.
        if (*mode != 0 && size.first > 0) {
          document = qrl::testing::BlankPicture(size.first, size.second, 256, mode);
          image.document = document.get();
        }
        int32_t colourSet = 0;
        const int32_t pmode = PmodeForLoader(image, colourSet);
        // PmodeForLoader is also called for images the writers refuse, so its range is checked
        // over every case; the negative results are the ones that aren't a PMODE number.
        EXPECT_TRUE(pmode >= -2 && pmode <= 4);
        EXPECT_TRUE(colourSet == 0 || colourSet == 1);
        for (const Writer write : writers) {
          // Filled beforehand for the same reason as in RefusedScreensLeaveNothing: the failure
          // branch below needs proof of clearing.
          Bytes out = {1, 2, 3};
          std::string error;
          if (write(image, "name", out, error)) {
            EXPECT_FALSE(out.empty());
            EXPECT_EQ(error, "");
          } else {
            EXPECT_TRUE(out.empty());
            ASSERT_FALSE(error.empty());
            EXPECT_EQ(error.back(), '.');
          }
        }
      }
}

// Worked out again from the geometry, since the constants of coco_detail aren't in the header. The
// allocation table is one sector into this track and the directory two.
constexpr size_t kCocoRsDosTrack17 = 17 * 18 * 256;
constexpr size_t kCocoDragonDirectory = 360 * 256;

TEST(CocoDisk, Pmode4PictureOnAnRsDosDisk) {
  CocoPmode4 picture;
  Bytes disk;
  std::string error;
  ASSERT_TRUE(WriteCocoDisk(picture.image, "pic", disk, error)) << error;
  ASSERT_EQ(disk.size(), 161280u);
  const Bytes table = CocoSlice(disk, kCocoRsDosTrack17 + 256, 256);
  // The LOADM file's 6198 bytes need 25 sectors: 9 in granule 0, 9 in granule 1 and 7 in granule
  // 2, so the chain reads 1, 2, 0xC0 + 7. Granule 3 is still free.
  EXPECT_EQ(CocoSlice(table, 0, 4), (Bytes{0x01, 0x02, 0xC7, 0xFF}));
  EXPECT_EQ(CocoSlice(table, 3, 65), Bytes(65, 0xFF));
  // A sector has 256 bytes but the disk only 68 granules; the 188 bytes after the last table entry
  // are zero, not 0xFF.
  EXPECT_EQ(CocoSlice(table, 68, 188), Bytes(188, 0x00));
  const Bytes entry = CocoSlice(disk, kCocoRsDosTrack17 + 512, 32);
  EXPECT_EQ(std::string(entry.begin(), entry.begin() + 11), "PIC     BIN");
  // Type 2, not ASCII, first granule 0, and 0x0036 = 54 bytes in the last sector: 6198 less 24
  // full sectors of 256.
  EXPECT_EQ(CocoSlice(entry, 11, 5), (Bytes{0x02, 0x00, 0x00, 0x00, 0x36}));
  EXPECT_EQ(CocoSlice(entry, 16, 16), Bytes(16, 0x00));
  EXPECT_EQ(disk[kCocoRsDosTrack17 + 512 + 32], 0xFF);  // the next entry never used

  // The LOADM file: 6,198 bytes in granules 0-2 (track 0 sectors 1-18, track
  // 1 sectors 1-9), the rest of the last granule zero.
  Bytes file;
  ASSERT_TRUE(WriteCocoScreen(picture.image, file, error));
  const auto viewer = CocoViewerCode(4, 0, 0x0E00);
  file.insert(file.end(), viewer.begin(), viewer.end());
  // Rebuilds the stored file independently of WriteCocoDisk; the viewer starts right behind the
  // 6144-byte screen, at 0x2600.
  file = CocoLoadmBinary(file, 0x0E00, 0x0E00 + 6144);
  ASSERT_EQ(file.size(), 6198u);
  EXPECT_EQ(CocoSlice(disk, 0, 6198), file);
  EXPECT_EQ(CocoSlice(disk, 6198, 3 * 2304 - 6198), Bytes(3 * 2304 - 6198, 0x00));
  // The first byte of granule 3 still has the fill value, so the file wrote nothing past its own
  // granules.
  EXPECT_EQ(disk[3 * 2304], 0xFF);
}

TEST(CocoDisk, Pmode4PictureOnADragonDosDisk) {
  CocoPmode4 picture;
  Bytes disk;
  std::string error;
  ASSERT_TRUE(WriteDragonDisk(picture.image, "pic", disk, error)) << error;
  ASSERT_EQ(disk.size(), 184320u);
  const Bytes directory = CocoSlice(disk, kCocoDragonDirectory, 18 * 256);
  EXPECT_EQ(CocoSlice(disk, 288 * 256, 18 * 256), directory);  // the copy on track 16
  EXPECT_EQ(CocoSlice(directory, 252, 4), (Bytes{0x28, 0x12, 0xD7, 0xED}));
  // Free: tracks 0-15, 17-19 and from sector 403 on.
  const auto free = [&directory](int32_t s) { return (directory[size_t(s / 8)] >> (s % 8) & 1) != 0; };
  for (int32_t s = 0; s < 720; ++s) {
    // Sectors 288 to 305 are the copy on track 16, 360 to 377 the directory on track 20, and 378
    // to 402 the file's 25 sectors.
    const bool used = (s >= 288 && s < 306) || (s >= 360 && s < 403);
    ASSERT_EQ(free(s), !used) << s;
  }
  // The 720 sectors take 90 bytes of bitmap; the bytes from there up to the geometry at 252 must
  // not offer sectors that don't exist.
  EXPECT_EQ(CocoSlice(directory, 90, 162), Bytes(162, 0x00));
  const Bytes entry = CocoSlice(directory, 512, 25);
  // The flag byte is 0, name and extension are padded with zeros, and the one extent is 25 sectors
  // from 0x017A = 378. The last byte, 0x35 = 53, is what 6197 bytes leave after 24 full sectors.
  EXPECT_EQ(entry, (Bytes{0x00, 'P', 'I', 'C', 0, 0, 0, 0, 0, 'B', 'I', 'N', 0x01, 0x7A, 25, 0, 0, 0, 0, 0, 0, 0,
                          0, 0, 0x35}));
  // The other 159 entries are unused.
  for (size_t e = 1; e < 160; ++e) {
    // The first entry is skipped because it holds the picture; the offsets repeat the
    // ten-to-a-sector layout of the directory.
    const Bytes unused = CocoSlice(directory, (2 + e / 10) * 256 + (e % 10) * 25, 25);
    Bytes expected(25, 0);
    expected[0] = 0x88;
    ASSERT_EQ(unused, expected) << e;
  }

  Bytes file;
  ASSERT_TRUE(WriteCocoScreen(picture.image, file, error));
  const auto viewer = CocoViewerCode(4, 0, 0x0E00);
  file.insert(file.end(), viewer.begin(), viewer.end());
  file = DragonDosBinary(file, 0x0E00, 0x0E00 + 6144);
  ASSERT_EQ(file.size(), 6197u);
  EXPECT_EQ(CocoSlice(disk, 378 * 256, 6197), file);
  // The rest of the file's last sector is zeroed, while sector 403 and sector 0, which no file
  // uses, keep the 0xE5 fill.
  EXPECT_EQ(CocoSlice(disk, 378 * 256 + 6197, 25 * 256 - 6197), Bytes(25 * 256 - 6197, 0x00));
  EXPECT_EQ(disk[403 * 256], 0xE5);
  EXPECT_EQ(disk[0], 0xE5);
}

TEST(CocoDisk, PictureFileNamesKeepLettersAndDigits) {
  const struct {
    const char* given;
    const char* rsdos;  // eight bytes, as the directory holds them
  } names[] = {
      {"my pic-2", "MYPIC2  "}, {"--- !", "PICTURE "}, {"", "PICTURE "},
      {"abcdefghijk", "ABCDEFGH"}, {"Level 10 (final)", "LEVEL10F"}, {"caf\xc3\xa9", "CAF     "},
  };
  CocoPmode4 picture;
  for (const auto& n : names) {
    SCOPED_TRACE(n.given);
    Bytes disk;
    std::string error;
    ASSERT_TRUE(WriteCocoDisk(picture.image, n.given, disk, error)) << error;
    EXPECT_EQ(std::string(disk.begin() + long(kCocoRsDosTrack17 + 512), disk.begin() + long(kCocoRsDosTrack17 + 520)),
              n.rsdos);
    ASSERT_TRUE(WriteDragonDisk(picture.image, n.given, disk, error)) << error;
    // Entries start 512 bytes into the directory, and the flag byte comes before the name, hence
    // 513.
    std::string dragon(disk.begin() + long(kCocoDragonDirectory + 513), disk.begin() + long(kCocoDragonDirectory + 521));
    // DragonDOS pads names with zeros and RS-DOS with spaces; swapping them lets one expected
    // string serve both disks.
    for (char& c : dragon) c = c == 0 ? ' ' : c;
    EXPECT_EQ(dragon, n.rsdos);
  }
}

TEST(CocoDisk, RsDosLayoutOfSizesAndGranules) {
  // Sizes around the sector and granule edges; the last one crosses track 17.
  const std::vector<size_t> sizes = {0, 1, 256, 257, 2304, 2305, 34 * 2304 + 5};
  // Extensions, types and ASCII flags vary with the index, so a field copied from the wrong file
  // would show in the directory.
  std::vector<RsDosFile> files;
  for (size_t i = 0; i < sizes.size(); ++i)
    files.push_back({"f" + std::to_string(i), i % 2 ? "dat" : "", uint8_t(i), uint8_t(i % 2), CocoPattern(sizes[i], 7)});
  Bytes disk;
  std::string error;
  ASSERT_TRUE(RsDosDisk(files, disk, error)) << error;
  const Bytes table = CocoSlice(disk, kCocoRsDosTrack17 + 256, 68);
  // lastBytes is the entry's big-endian count, high byte first: {1, 0} is a full sector of 256.
  // The 2305-byte file is the only one of the first six with two granules, so its chain is 6, then
  // 0xC1.
  const struct {
    uint8_t first;
    uint8_t lastBytes[2];
    std::vector<uint8_t> links;  // the table entries from the first granule on
  } expected[] = {
      {0, {0, 0}, {0xC1}},          {1, {0, 1}, {0xC1}},          {2, {1, 0}, {0xC1}},
      {3, {0, 1}, {0xC2}},          {4, {1, 0}, {0xC9}},          {5, {0, 1}, {6, 0xC1}},
  };
  // The first six files take granules 0 to 6; the seventh is too long to list and is checked
  // separately below.
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const Bytes entry = CocoSlice(disk, kCocoRsDosTrack17 + 512 + i * 32, 32);
    EXPECT_EQ(entry[0], 'F');
    EXPECT_EQ(entry[1], '0' + i);
    EXPECT_EQ(std::string(entry.begin() + 8, entry.begin() + 11), i % 2 ? "DAT" : "   ");
    EXPECT_EQ(entry[11], i);
    EXPECT_EQ(entry[12], i % 2 ? 0xFF : 0x00);
    EXPECT_EQ(entry[13], expected[i].first);
    EXPECT_EQ(entry[14], expected[i].lastBytes[0]);
    EXPECT_EQ(entry[15], expected[i].lastBytes[1]);
    EXPECT_EQ(CocoSlice(table, expected[i].first, expected[i].links.size()), expected[i].links);
  }
  // The big file: granules 7 to 41, on tracks 3 to 21; granule 34 starts track 18.
  EXPECT_EQ(table[33], 34);
  // 34 full granules and 5 bytes: the last granule uses one sector, so its entry is 0xC1.
  EXPECT_EQ(table[41], 0xC1);
  EXPECT_EQ(table[42], 0xFF);
  const Bytes& big = files[6].data;
  // Granule 33 is sectors 10-18 of track 16 and granule 34 sectors 1-9 of track 18, both worked
  // out by hand here. The file starts at granule 7, so granule 33 holds its 27th stretch of 2304
  // bytes, counted from one.
  const size_t granule33 = (16 * 18 + 9) * 256, granule34 = 18 * 18 * 256;
  EXPECT_EQ(CocoSlice(disk, granule33, 2304), CocoSlice(big, (33 - 7) * 2304, 2304));
  EXPECT_EQ(CocoSlice(disk, granule34, 2304), CocoSlice(big, (34 - 7) * 2304, 2304));
  EXPECT_EQ(CocoSlice(disk, (21 * 18 + 9) * 256, 5), CocoSlice(big, 34 * 2304, 5));  // granule 41
  // Granule 0 of the empty file: zeroed, like the rest of any granule in use.
  EXPECT_EQ(CocoSlice(disk, 0, 2304), Bytes(2304, 0x00));
}

TEST(CocoDisk, DiskWritersRefuseWhatTheyCantHold) {
  // Returns "ok" or the error, and checks on the way that the result is true exactly when `out`
  // has bytes. `out` starts with one byte so that a refusal has something to clear.
  const auto rsdos = [](std::vector<RsDosFile> files) {
    Bytes out = {1};
    std::string error;
    const bool ok = RsDosDisk(files, out, error);
    EXPECT_EQ(ok, !out.empty());
    return ok ? std::string("ok") : error;
  };
  const auto dragon = [](std::vector<DragonDosFile> files) {
    Bytes out = {1};
    std::string error;
    const bool ok = DragonDosDisk(files, out, error);
    EXPECT_EQ(ok, !out.empty());
    return ok ? std::string("ok") : error;
  };
  const RsDosFile small{"A", "", 2, 0, {1}};
  // One-byte files take a granule each: 68 fill the disk, the 69th runs out of room, and 73 are
  // refused by the count before any name or size is looked at.
  EXPECT_EQ(rsdos(std::vector<RsDosFile>(68, small)), "ok");
  EXPECT_EQ(rsdos(std::vector<RsDosFile>(69, small)), "The files don't fit on the disk.");
  EXPECT_EQ(rsdos(std::vector<RsDosFile>(73, small)), "An RS-DOS disk holds 72 files at most.");
  EXPECT_EQ(rsdos({{"ABCDEFGHI", "", 2, 0, {}}}),
            "\"ABCDEFGHI\": RS-DOS names are 1 to 8 characters, with up to 3 after the dot.");
  EXPECT_EQ(rsdos({{"", "BIN", 2, 0, {}}}), "\"\": RS-DOS names are 1 to 8 characters, with up to 3 after the dot.");
  EXPECT_EQ(rsdos({{"ABCDEFGH", "BINS", 2, 0, {}}}),
            "\"ABCDEFGH\": RS-DOS names are 1 to 8 characters, with up to 3 after the dot.");
  // Exactly 68 granules of 2304 bytes fit; one more byte needs a 69th.
  EXPECT_EQ(rsdos({{"BIG", "", 2, 0, Bytes(68 * 2304, 0)}}), "ok");
  EXPECT_EQ(rsdos({{"BIG", "", 2, 0, Bytes(68 * 2304 + 1, 0)}}), "The files don't fit on the disk.");
  // No files is not an error; the result is an empty disk with its table and directory in place.
  EXPECT_EQ(rsdos({}), "ok");

  const DragonDosFile one{"A", "", {1}};
  // 160 files of one sector each fit in the space from track 21 on, so here the directory is the
  // limit and not the sectors.
  EXPECT_EQ(dragon(std::vector<DragonDosFile>(160, one)), "ok");
  EXPECT_EQ(dragon(std::vector<DragonDosFile>(161, one)), "A DragonDOS disk holds 160 files at most.");
  EXPECT_EQ(dragon({{"PIC", "BINS", {}}}),
            "\"PIC\": DragonDOS names are 1 to 8 characters, with up to 3 after the dot.");
  EXPECT_EQ(dragon({{"NINECHARS", "", {}}}),
            "\"NINECHARS\": DragonDOS names are 1 to 8 characters, with up to 3 after the dot.");
  // 1021 sectors is one more than four extents of 255 can describe, and that check comes before
  // the one for free space, hence this sentence.
  EXPECT_EQ(dragon({{"HUGE", "", Bytes(1021 * 256, 0)}}), "\"HUGE\" is too big for one directory entry.");
  // Files start at sector 378 and the disk ends at 720, which leaves 342 sectors.
  EXPECT_EQ(dragon({{"FULL", "", Bytes(342 * 256, 0)}}), "ok");
  EXPECT_EQ(dragon({{"FULL", "", Bytes(342 * 256 + 1, 0)}}), "The files don't fit on the disk.");
  EXPECT_EQ(dragon({}), "ok");
}

TEST(CocoDisk, DragonDosExtentsAndLastSectorCounts) {
  const std::vector<DragonDosFile> files = {
      {"ONE", "BIN", CocoPattern(256, 3)}, {"TWO", "", CocoPattern(300 * 256 - 10, 4)}, {"EMPTY", "", {}}};
  Bytes disk;
  std::string error;
  ASSERT_TRUE(DragonDosDisk(files, disk, error)) << error;
  const Bytes directory = CocoSlice(disk, kCocoDragonDirectory, 18 * 256);
  // The entries follow each other every 25 bytes from the directory's third sector.
  const Bytes one = CocoSlice(directory, 512, 25), two = CocoSlice(directory, 512 + 25, 25),
              empty = CocoSlice(directory, 512 + 50, 25);
  // One sector at 0x017A = 378, with the other three extents left zero.
  EXPECT_EQ(CocoSlice(one, 12, 13), (Bytes{0x01, 0x7A, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));  // 256 bytes: 0 left
  // 300 sectors from 379: 255 and 45.
  EXPECT_EQ(CocoSlice(two, 12, 13), (Bytes{0x01, 0x7B, 255, 0x02, 0x7A, 45, 0, 0, 0, 0, 0, 0, 246}));
  // The empty file still has an entry with flag 0, which tells it from an unused one flagged 0x88;
  // it just has no extents.
  EXPECT_EQ(CocoSlice(empty, 0, 6), (Bytes{0x00, 'E', 'M', 'P', 'T', 'Y'}));
  EXPECT_EQ(CocoSlice(empty, 12, 13), Bytes(13, 0));
  EXPECT_EQ(CocoSlice(disk, 379 * 256, 300 * 256 - 10), files[1].data);
  // Sector 679 is the first after the file, so these are the ten bytes its last sector has left
  // over.
  EXPECT_EQ(CocoSlice(disk, 679 * 256 - 10, 10), Bytes(10, 0));
}

// ---------------------------------------------------------------------------
// Outside readers.

const char* const kCocoPython = "/usr/bin/python3";

// The judge's output, or empty when it couldn't run.
std::string CocoJudge(const std::string& script, const std::string& arguments) {
  // Error output is merged in, so a Python failure appears in the text the test compares instead
  // of being lost. The caller quotes the paths inside `arguments`.
  const std::string command =
      std::string(kCocoPython) + " " + QRL_SOURCE_DIR + "/retro/tests/" + script + " " + arguments + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // The exit status isn't used; tests decide by the text alone, which starts with "ok" or "bad:".
  pclose(pipe);
  return text;
}

// Two lower-case digits a byte, the form in which the judges' output is expected to give file
// contents.
std::string CocoHex(const Bytes& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t b : bytes) {
    text.push_back(digits[b >> 4]);
    text.push_back(digits[b & 15]);
  }
  return text;
}

TEST(CocoJudges, DiskCataloguesReadBackWhatWasWritten) {
  // Without the interpreter the test is skipped rather than failed.
  if (!std::filesystem::exists(kCocoPython)) GTEST_SKIP() << "Python is not installed";
  judge::ScratchFolder dir("coco_disks");

  std::vector<RsDosFile> rsFiles;
  std::ostringstream rsExpected;
  rsExpected << "ok\n";
  // These take 52 of the 68 granules: one each for the first six, then 2, 9 and 35. The last file
  // crosses the directory's track.
  const size_t rsSizes[] = {0, 1, 255, 256, 257, 2304, 2305, 20000, 34 * 2304 + 5};
  for (size_t i = 0; i < std::size(rsSizes); ++i) {
    RsDosFile f{"file" + std::to_string(i), i % 3 ? "bin" : "", uint8_t(i % 4), uint8_t(i % 2),
                CocoPattern(rsSizes[i], uint32_t(i))};
    // The expected line has to be written before the file is moved into the list, since the move
    // may leave its data empty. An ASCII flag of 1 is expected back as 255, the 0xFF that the
    // directory stores.
    rsExpected << "FILE" << i << "." << (i % 3 ? "BIN" : "") << " " << int(f.fileType) << " "
               << (f.ascii ? 255 : 0) << " " << CocoHex(f.data) << "\n";
    rsFiles.push_back(std::move(f));
  }
  Bytes disk;
  std::string error;
  ASSERT_TRUE(RsDosDisk(rsFiles, disk, error)) << error;
  judge::WriteFile(dir.path / "files.dsk", disk);
  EXPECT_EQ(CocoJudge("coco_disk_judge.py", "rsdos '" + (dir.path / "files.dsk").string() + "'"), rsExpected.str());

  std::vector<DragonDosFile> dragonFiles;
  std::ostringstream dragonExpected;
  dragonExpected << "ok\n";
  // 325 of the 342 free sectors. The 300-sector file needs two extents, and the empty file in the
  // middle checks that the one after it still starts at the right sector.
  const size_t dragonSizes[] = {1, 255, 256, 257, 300 * 256 - 3, 0, 5000};
  for (size_t i = 0; i < std::size(dragonSizes); ++i) {
    DragonDosFile f{"d" + std::to_string(i), i % 2 ? "dat" : "", CocoPattern(dragonSizes[i], uint32_t(i + 50))};
    dragonExpected << "D" << i << "." << (i % 2 ? "DAT" : "") << " " << CocoHex(f.data) << "\n";
    dragonFiles.push_back(std::move(f));
  }
  ASSERT_TRUE(DragonDosDisk(dragonFiles, disk, error)) << error;
  judge::WriteFile(dir.path / "files.vdk", disk);
  EXPECT_EQ(CocoJudge("coco_disk_judge.py", "dragondos '" + (dir.path / "files.vdk").string() + "'"),
            dragonExpected.str());

  // The picture disks: one file, PIC.BIN, holding the header, screen and viewer.
  CocoPmode4 picture;
  Bytes screen;
  ASSERT_TRUE(WriteCocoScreen(picture.image, screen, error));
  const auto viewer = CocoViewerCode(4, 0, 0x0E00);
  screen.insert(screen.end(), viewer.begin(), viewer.end());
  // The exclamation mark is dropped from the disk's file name, so the catalogue should show
  // PIC.BIN.
  ASSERT_TRUE(WriteCocoDisk(picture.image, "pic!", disk, error)) << error;
  judge::WriteFile(dir.path / "coco.dsk", disk);
  EXPECT_EQ(CocoJudge("coco_disk_judge.py", "rsdos '" + (dir.path / "coco.dsk").string() + "'"),
            "ok\nPIC.BIN 2 0 " + CocoHex(CocoLoadmBinary(screen, 0x0E00, 0x2600)) + "\n");
  ASSERT_TRUE(WriteDragonDisk(picture.image, "pic!", disk, error)) << error;
  judge::WriteFile(dir.path / "dragon.dsk", disk);
  // The DragonDOS line has no type or ASCII flag, because DragonDosFile carries neither.
  EXPECT_EQ(CocoJudge("coco_disk_judge.py", "dragondos '" + (dir.path / "dragon.dsk").string() + "'"),
            "ok\nPIC.BIN " + CocoHex(DragonDosBinary(screen, 0x0E00, 0x2600)) + "\n");

  // The judge isn't a yes-man: a broken granule chain is caught.
  ASSERT_TRUE(RsDosDisk(rsFiles, disk, error));
  // Granule 1 is the whole of the second file, whose entry was 0xC1. 0xC0 would mean a last
  // granule with no sectors used.
  disk[kCocoRsDosTrack17 + 256 + 1] = 0xC0;
  judge::WriteFile(dir.path / "broken.dsk", disk);
  EXPECT_EQ(CocoJudge("coco_disk_judge.py", "rsdos '" + (dir.path / "broken.dsk").string() + "'").substr(0, 4),
            "bad:");
}

TEST(CocoJudges, CassetteBlocksReadBackWhatWasWritten) {
  if (!std::filesystem::exists(kCocoPython)) GTEST_SKIP() << "Python is not installed";
  judge::ScratchFolder dir("coco_tapes");
  // The sizes give 25 blocks, one full block, a full block with one byte over, and no data block
  // at all.
  const struct {
    const char* name;
    size_t size;
    const char* stored;
  } cases[] = {{"pic", 6188, "PIC     "}, {"longer name", 255, "LONGER N"}, {"x", 256, "X       "},
               {"e", 0, "E       "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes data = CocoPattern(c.size, 99);
    const Bytes tape = CasFileBlocks(c.name, data, 0x0E00, 0x2600);
    // The four stored names start with different letters, so one letter is enough to keep the
    // files apart.
    const std::filesystem::path path = dir.path / (std::string(c.stored).substr(0, 1) + ".cas");
    judge::WriteFile(path, tape);
    std::ostringstream expected;
    // Blocks are the size divided by 255, rounded up. The leader is 129 because the 128 bytes of
    // 0x55 run straight into the 0x55 that opens the first block.
    expected << "ok\nname " << c.stored << "\ntype 2 ascii 0 gap 0\nexec 2600 load 0e00\nblocks "
             << (c.size + 254) / 255 << " leader 129\ndata " << CocoHex(data) << "\n";
    EXPECT_EQ(CocoJudge("coco_tape_judge.py", "'" + path.string() + "'"), expected.str());
  }
  // A picture's tape, and the judge catching a wrong checksum.
  CocoPmode4 picture;
  Bytes tape;
  std::string error;
  ASSERT_TRUE(WriteCocoTape(picture.image, "", tape, error)) << error;
  judge::WriteFile(dir.path / "picture.cas", tape);
  const std::string read = CocoJudge("coco_tape_judge.py", "'" + (dir.path / "picture.cas").string() + "'");
  // rfind with position 0 tests only whether the text starts this way; the data that follows is
  // left out of the comparison.
  EXPECT_EQ(read.rfind("ok\nname PICTURE \ntype 2 ascii 0 gap 0\nexec 2600 load 0e00\nblocks 25 leader 129\n", 0), 0u)
      << read.substr(0, 200);
  // Byte 300 lies in the first data block, whose contents start at 281. Flipping its lowest bit
  // changes the sum by one while the stored checksum stays as it was.
  tape[300] ^= 1;
  judge::WriteFile(dir.path / "broken.cas", tape);
  EXPECT_EQ(CocoJudge("coco_tape_judge.py", "'" + (dir.path / "broken.cas").string() + "'").substr(0, 4), "bad:");
}

}  // namespace
}  // namespace qrl::exporter
