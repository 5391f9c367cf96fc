/*
 * Builds the byte images that carry a picture to a Dragon or CoCo, each writer going through the
 * same first step: MakeCocoViewerFile puts the screen and its viewer in one buffer and works out
 * where it loads and starts. The tape writer passes that buffer to CasFileBlocks; the disk writers
 * put a LOADM or DragonDOS header round it and hand it to RsDosDisk or DragonDosDisk as a single
 * file. The disk builders fill a local image and move it into `out` only once every file is
 * placed, so a failure halfway leaves `out` as empty as it was cleared.
 */
#include "retro/coco_containers.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "retro/coco_encoders.h"

namespace qrl::exporter {

namespace coco_detail {

// High byte first, with bits above the low 16 dropped: 6144 goes out as 0x18 0x00.
void PutBe16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(uint8_t(value >> 8));
  out.push_back(uint8_t(value));
}

// One cassette block: its type, length and data, summed into the checksum,
// between the block's 0x55 0x3C and a closing 0x55.
void PutCasBlock(std::vector<uint8_t>& out, uint8_t type, const uint8_t* data, size_t length) {
  // The sum covers type, length and data but not the 0x55 0x3C in front, and only its low byte is
  // stored. The length has one byte too, so callers pass at most 255 bytes; with length 0 `data`
  // isn't read and may be null.
  uint32_t sum = uint32_t(type) + uint32_t(length);
  out.push_back(0x55);
  out.push_back(0x3C);
  out.push_back(type);
  out.push_back(uint8_t(length));
  for (size_t i = 0; i < length; ++i) {
    out.push_back(data[i]);
    sum += data[i];
  }
  out.push_back(uint8_t(sum));
  out.push_back(0x55);
}

void PutCasLeader(std::vector<uint8_t>& out) { out.insert(out.end(), 128, 0x55); }

// The screen followed by its viewer, the address it loads at and the address
// the viewer starts at (just past the screen).
struct CocoViewerFile {
  std::vector<uint8_t> data;
  uint16_t load = 0;
  uint16_t run = 0;
};

// Order matters here: the run address comes from the buffer's size while it holds the screen
// alone, so it must be taken before the viewer is appended. A 6144-byte screen at 0x0E00 gives
// 0x2600; the 512 bytes of Semigraphics 4 at 0x0400 give 0x0600.
bool MakeCocoViewerFile(const Image& image, CocoViewerFile& file, std::string& error) {
  if (!WriteCocoScreen(image, file.data, error)) return false;
  int32_t colourSet = 0;
  const int32_t pmode = PmodeForLoader(image, colourSet);
  // Semigraphics 4 shows the text screen at 0x0400; the PMODE screens load
  // at the first graphics page a disk system leaves free.
  file.load = pmode < 0 ? 0x0400 : 0x0E00;
  file.run = uint16_t(file.load + file.data.size());
  // The viewer is generated for the address the screen will load at, so both must use the same
  // file.load.
  const auto viewer = CocoViewerCode(pmode, colourSet, file.load);
  file.data.insert(file.data.end(), viewer.begin(), viewer.end());
  return true;
}

// The file name on a picture disk: the letters and digits of `name` in
// capitals, at most eight; "PICTURE" when none are left.
std::string CocoDiskFileName(const std::string& name) {
  std::string kept;
  for (const char c : name) {
    // Counts the characters kept, not those read, so skipped punctuation uses up none of the eight
    // places.
    if (kept.size() == 8) break;
    // isalnum and toupper are undefined for negative values, which a plain char above 0x7F can be.
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u)) kept.push_back(char(std::toupper(u)));
  }
  return kept.empty() ? "PICTURE" : kept;
}

// Checks lengths only; an empty extension is allowed. Both disk builders call it before
// PutDiskName, which would otherwise cut a long name without an error.
bool DiskNameFits(const std::string& name, const std::string& extension) {
  return !name.empty() && name.size() <= 8 && extension.size() <= 3;
}

// Copies `text` in capitals into `length` bytes at `at`, padded with `pad`.
void PutDiskName(uint8_t* at, const std::string& text, size_t length, uint8_t pad) {
  for (size_t i = 0; i < length; ++i)
    at[i] = i < text.size() ? uint8_t(std::toupper(static_cast<unsigned char>(text[i]))) : pad;
}

constexpr size_t kCocoSector = 256;
constexpr size_t kCocoTrackSectors = 18;
constexpr int32_t kRsDosGranules = 68;
constexpr size_t kRsDosGranuleBytes = 9 * kCocoSector;
constexpr size_t kRsDosDirectoryTrack = 17;

// Granules run two a track, skipping the directory's track 17.
size_t RsDosGranuleOffset(int32_t granule) {
  // Granule 33 is the second half of track 16; granule 34 would come out as track 17, so from
  // there on one track is added and it starts track 18.
  const size_t track = size_t(granule / 2) + (granule >= 34 ? 1 : 0);
  const size_t firstSector = granule % 2 == 0 ? 0 : 9;  // sectors 1-9 or 10-18
  return (track * kCocoTrackSectors + firstSector) * kCocoSector;
}

constexpr int32_t kDragonDosSectors = 720;
constexpr int32_t kDragonDosDirectory = 20 * 18;  // track 20
constexpr int32_t kDragonDosCopy = 16 * 18;       // track 16
constexpr int32_t kDragonDosFirstData = 21 * 18;  // track 21
// A directory entry has room for four extents, each with a one-byte sector count.
constexpr int32_t kDragonDosMaxSectors = 4 * 255;

}  // namespace coco_detail

std::vector<uint8_t> CocoLoadmBinary(const std::vector<uint8_t>& data, uint16_t loadAddress, uint16_t runAddress) {
  using namespace coco_detail;
  std::vector<uint8_t> out;
  // Five bytes of header and five of trailer.
  out.reserve(data.size() + 10);
  out.push_back(0x00);
  PutBe16(out, uint32_t(data.size()));
  PutBe16(out, loadAddress);
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), {0xFF, 0x00, 0x00});
  PutBe16(out, runAddress);
  return out;
}

std::vector<uint8_t> DragonDosBinary(const std::vector<uint8_t>& data, uint16_t loadAddress, uint16_t runAddress) {
  using namespace coco_detail;
  std::vector<uint8_t> out;
  out.reserve(data.size() + 9);
  out.insert(out.end(), {0x55, 0x02});
  PutBe16(out, loadAddress);
  PutBe16(out, uint32_t(data.size()));
  PutBe16(out, runAddress);
  out.push_back(0xAA);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> CasFileBlocks(const std::string& name, const std::vector<uint8_t>& data, uint16_t loadAddress,
                                   uint16_t runAddress) {
  using namespace coco_detail;
  std::vector<uint8_t> out;
  // An upper bound: two leaders, the 21-byte name block (15 bytes and 6 of framing), 6 bytes of
  // framing for each data block and the 6-byte end block.
  out.reserve(128 * 2 + 21 + data.size() + (data.size() / 255 + 1) * 6 + 6);
  // Name, machine code, binary, no gaps between blocks, then the addresses.
  std::vector<uint8_t> header(8);
  for (size_t i = 0; i < 8; ++i)
    header[i] = i < name.size() ? uint8_t(std::toupper(static_cast<unsigned char>(name[i]))) : uint8_t(' ');
  header.insert(header.end(), {0x02, 0x00, 0x00});
  // The name block holds the run address before the load address, the reverse of the order in both
  // disk headers.
  PutBe16(header, runAddress);
  PutBe16(header, loadAddress);
  PutCasLeader(out);
  PutCasBlock(out, 0x00, header.data(), header.size());
  PutCasLeader(out);
  // Empty data makes no block here, so the end block then follows the second leader directly.
  for (size_t at = 0; at < data.size(); at += 255)
    PutCasBlock(out, 0x01, data.data() + at, std::min<size_t>(255, data.size() - at));
  PutCasBlock(out, 0xFF, nullptr, 0);
  return out;
}

bool WriteCocoTape(const Image& image, const std::string& name, std::vector<uint8_t>& out, std::string& error) {
  using namespace coco_detail;
  out.clear();
  CocoViewerFile file;
  if (!MakeCocoViewerFile(image, file, error)) return false;
  // The name keeps its punctuation on tape, unlike on the disks; CasFileBlocks only capitalises,
  // cuts and pads it.
  out = CasFileBlocks(name.empty() ? "PICTURE" : name, file.data, file.load, file.run);
  return true;
}

bool RsDosDisk(const std::vector<RsDosFile>& files, std::vector<uint8_t>& out, std::string& error) {
  using namespace coco_detail;
  out.clear();
  // Nine directory sectors of eight 32-byte entries make 72. Since each file takes at least one of
  // the 68 granules, 69 to 72 files pass this check but fail the space check below.
  if (files.size() > 72) {
    error = "An RS-DOS disk holds 72 files at most.";
    return false;
  }
  // 0xFF marks a free granule in the allocation table and an unused directory entry, so whatever
  // isn't written below already reads as free.
  std::vector<uint8_t> disk(kRsDosDiskSize, 0xFF);
  const size_t directoryTrack = kRsDosDirectoryTrack * kCocoTrackSectors * kCocoSector;
  uint8_t* table = disk.data() + directoryTrack + kCocoSector;  // sector 2
  std::memset(table + kRsDosGranules, 0, kCocoSector - size_t(kRsDosGranules));
  uint8_t* directory = disk.data() + directoryTrack + 2 * kCocoSector;  // sectors 3-11
  int32_t next = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    const RsDosFile& file = files[f];
    if (!DiskNameFits(file.name, file.extension)) {
      error = "\"" + file.name + "\": RS-DOS names are 1 to 8 characters, with up to 3 after the dot.";
      return false;
    }
    const size_t size = file.data.size();
    // An empty file still takes one sector, and so one granule, which gives it a table entry to
    // start from.
    const size_t sectors = std::max<size_t>(1, (size + kCocoSector - 1) / kCocoSector);
    const size_t granules = (sectors + 8) / 9;
    if (size_t(next) + granules > size_t(kRsDosGranules)) {
      error = "The files don't fit on the disk.";
      return false;
    }
    for (size_t g = 0; g < granules; ++g) {
      const int32_t granule = next + int32_t(g);
      uint8_t* at = disk.data() + RsDosGranuleOffset(granule);
      std::memset(at, 0, kRsDosGranuleBytes);
      const size_t from = g * kRsDosGranuleBytes;
      // The test is false only for an empty file, whose data pointer may be null.
      if (from < size) std::memcpy(at, file.data.data() + from, std::min(kRsDosGranuleBytes, size - from));
      const bool last = g + 1 == granules;
      // Each table entry names the file's next granule; the last holds 0xC0 plus the sectors used
      // in it, 1 to 9. A file of 6198 bytes needs 25 sectors, so from granule 0 its entries are 1,
      // 2 and 0xC7.
      table[granule] = last ? uint8_t(0xC0 + (sectors - 9 * g)) : uint8_t(granule + 1);
    }
    uint8_t* entry = directory + f * 32;
    PutDiskName(entry, file.name, 8, ' ');
    PutDiskName(entry + 8, file.extension, 3, ' ');
    entry[11] = file.fileType;
    entry[12] = file.ascii != 0 ? 0xFF : 0x00;
    entry[13] = uint8_t(next);
    // Bytes used in the last sector, from 1 to 256: a full sector is stored as 256, not 0, and 0
    // is left for the empty file.
    const uint32_t lastBytes = size == 0 ? 0 : uint32_t((size - 1) % kCocoSector) + 1;
    entry[14] = uint8_t(lastBytes >> 8);
    entry[15] = uint8_t(lastBytes);
    std::memset(entry + 16, 0, 16);
    next += int32_t(granules);
  }
  out = std::move(disk);
  return true;
}

bool DragonDosDisk(const std::vector<DragonDosFile>& files, std::vector<uint8_t>& out, std::string& error) {
  using namespace coco_detail;
  out.clear();
  if (files.size() > 160) {
    error = "A DragonDOS disk holds 160 files at most.";
    return false;
  }
  std::vector<uint8_t> disk(kDragonDosDiskSize, 0xE5);
  uint8_t* directory = disk.data() + size_t(kDragonDosDirectory) * kCocoSector;
  // The sector bitmap (a set bit is a free sector), then the geometry: 40
  // tracks of 18 sectors and the two values' complements. Sectors past the
  // disk's end are never free.
  std::memset(directory, 0, 252);
  // Sector s is bit s % 8 of byte s / 8, lowest bit first: sector 378 is bit 2 of byte 47.
  const auto markUsed = [directory](int32_t sector) { directory[sector / 8] &= uint8_t(~(1 << (sector % 8))); };
  for (int32_t s = 0; s < kDragonDosSectors; ++s) directory[s / 8] |= uint8_t(1 << (s % 8));
  for (int32_t s = 0; s < 18; ++s) {
    markUsed(kDragonDosCopy + s);
    markUsed(kDragonDosDirectory + s);
  }
  directory[252] = 0x28;
  directory[253] = 0x12;
  directory[254] = 0xD7;
  directory[255] = 0xED;
  // 160 entries, ten in each of sectors 2-17; an unused entry is flagged 0x88.
  const auto entryAt = [directory](size_t e) { return directory + (2 + e / 10) * kCocoSector + (e % 10) * 25; };
  for (size_t e = 0; e < 160; ++e) {
    uint8_t* entry = entryAt(e);
    std::memset(entry, 0, 25);
    entry[0] = 0x88;
  }
  int32_t next = kDragonDosFirstData;
  for (size_t f = 0; f < files.size(); ++f) {
    const DragonDosFile& file = files[f];
    if (!DiskNameFits(file.name, file.extension)) {
      error = "\"" + file.name + "\": DragonDOS names are 1 to 8 characters, with up to 3 after the dot.";
      return false;
    }
    const size_t size = file.data.size();
    // No minimum here, unlike RS-DOS: an empty file takes no sectors and its extents stay zero.
    const size_t sectors = (size + kCocoSector - 1) / kCocoSector;
    if (sectors > size_t(kDragonDosMaxSectors)) {
      error = "\"" + file.name + "\" is too big for one directory entry.";
      return false;
    }
    if (size_t(next) + sectors > size_t(kDragonDosSectors)) {
      error = "The files don't fit on the disk.";
      return false;
    }
    uint8_t* at = disk.data() + size_t(next) * kCocoSector;
    if (size > 0) std::memcpy(at, file.data.data(), size);
    std::memset(at + size, 0, sectors * kCocoSector - size);
    uint8_t* entry = entryAt(f);
    entry[0] = 0;
    PutDiskName(entry + 1, file.name, 8, 0);
    PutDiskName(entry + 9, file.extension, 3, 0);
    // Up to four extents of at most 255 sectors each.
    size_t placed = 0;
    // A run of 300 sectors from 379 becomes 255 from 379 and 45 from 634. The size check above
    // keeps x below 4, so the extents stop short of byte 24.
    for (size_t x = 0; placed < sectors; ++x) {
      const size_t count = std::min<size_t>(255, sectors - placed);
      const size_t first = size_t(next) + placed;
      entry[12 + x * 3] = uint8_t(first >> 8);
      entry[13 + x * 3] = uint8_t(first);
      entry[14 + x * 3] = uint8_t(count);
      placed += count;
    }
    // A full last sector is stored as 0 here, where RS-DOS would store 256.
    entry[24] = uint8_t(size % kCocoSector);
    for (size_t s = 0; s < sectors; ++s) markUsed(next + int32_t(s));
    next += int32_t(sectors);
  }
  // Copied last, once the bitmap and entries are final; any earlier and the copy on track 16 would
  // differ from track 20.
  std::memcpy(disk.data() + size_t(kDragonDosCopy) * kCocoSector, directory, kCocoTrackSectors * kCocoSector);
  out = std::move(disk);
  return true;
}

bool WriteCocoDisk(const Image& image, const std::string& name, std::vector<uint8_t>& out, std::string& error) {
  using namespace coco_detail;
  out.clear();
  CocoViewerFile picture;
  if (!MakeCocoViewerFile(image, picture, error)) return false;
  RsDosFile file;
  file.name = CocoDiskFileName(name);
  file.extension = "BIN";
  // Type 2 with the ASCII flag clear marks machine code; DragonDosFile has no such fields.
  file.fileType = 2;
  file.ascii = 0;
  file.data = CocoLoadmBinary(picture.data, picture.load, picture.run);
  return RsDosDisk({file}, out, error);
}

bool WriteDragonDisk(const Image& image, const std::string& name, std::vector<uint8_t>& out, std::string& error) {
  using namespace coco_detail;
  out.clear();
  CocoViewerFile picture;
  if (!MakeCocoViewerFile(image, picture, error)) return false;
  DragonDosFile file;
  file.name = CocoDiskFileName(name);
  file.extension = "BIN";
  file.data = DragonDosBinary(picture.data, picture.load, picture.run);
  return DragonDosDisk({file}, out, error);
}

}  // namespace qrl::exporter
