#include "retro/bbc_disk.h"

#include <algorithm>

#include "retro/bbc_encoders.h"
#include "retro/screen_helpers.h"

namespace qrl::exporter {

namespace dfs_detail {

constexpr size_t kDfsSectorBytes = 256;
constexpr uint32_t kDfsSectors = 800;       // 80 tracks of 10 sectors
constexpr uint32_t kDfsFirstFileSector = 2;  // after the catalogue
constexpr size_t kDfsMostFiles = 31;
constexpr uint8_t kDfsBootRun = 2;  // boot option: *RUN !BOOT

constexpr uint32_t kBootAddress = 0x31900;  // in the I/O processor
constexpr uint16_t kBootVdu = 0x1921;       // where the VDU bytes follow the code

// The 6502 code of !BOOT, loaded and run at &1900, before its VDU bytes and
// the command "LOAD SCREEN". `mode` and `vduBytes` are filled in; the LDX and
// LDY of the command's address too.
std::vector<uint8_t> BbcBootCode(uint8_t mode, uint8_t vduBytes) {
  const uint16_t command = uint16_t(kBootVdu + vduBytes);
  return {
      0xA9, 22,   0x20, 0xEE, 0xFF,                       // LDA #22: JSR OSWRCH
      0xA9, mode, 0x20, 0xEE, 0xFF,                       // LDA #mode: JSR OSWRCH
      0xA2, 0x00,                                         // LDX #0
      0xBD, uint8_t(kBootVdu & 0xFF), uint8_t(kBootVdu >> 8),  // LDA &1921,X
      0x20, 0xEE, 0xFF,                                   // JSR OSWRCH
      0xE8,                                               // INX
      0xE0, vduBytes,                                     // CPX #n
      0xD0, 0xF5,                                         // BNE back to the LDA
      0xA2, uint8_t(command & 0xFF), 0xA0, uint8_t(command >> 8),  // LDX, LDY: the command
      0x20, 0xF7, 0xFF,                                   // JSR OSCLI
      0x4C, 0x1E, 0x19,                                   // JMP to itself
  };
}

// Where mode `mode`'s screen memory starts, in the I/O processor.
uint32_t BbcScreenAddress(int32_t mode) {
  if (mode == 7) return 0x37C00;
  return mode == 4 || mode == 5 ? 0x35800 : 0x33000;
}

int32_t BbcLogicalColours(int32_t mode) {
  switch (mode) {
    case 7:
      return 8;
    case 2:
      return 16;
    case 1:
    case 5:
      return 4;
    default:
      return 2;
  }
}

}  // namespace dfs_detail

bool DfsDisk(const std::string& title, const std::vector<DfsFile>& files, std::vector<uint8_t>& out,
             std::string& error) {
  using namespace dfs_detail;
  out.clear();
  if (files.size() > kDfsMostFiles) {
    error = "A DFS disk holds 31 files at most.";
    return false;
  }
  std::vector<uint32_t> starts;
  uint32_t next = kDfsFirstFileSector;
  for (const DfsFile& file : files) {
    if (file.name.empty() || file.name.size() > 7) {
      error = "\"" + file.name + "\": DFS names are 1 to 7 characters.";
      return false;
    }
    const size_t sectors = (file.data.size() + kDfsSectorBytes - 1) / kDfsSectorBytes;
    if (sectors > kDfsSectors - next) {
      error = "The files don't fit on the disk.";
      return false;
    }
    starts.push_back(next);
    next += uint32_t(sectors);
  }

  out.assign(kDfsSectors * kDfsSectorBytes, 0);
  uint8_t* names = out.data();
  uint8_t* details = out.data() + kDfsSectorBytes;
  for (size_t i = 0; i < 12; ++i) {
    const uint8_t character = i < title.size() ? uint8_t(title[i]) : uint8_t(' ');
    if (i < 8)
      names[i] = character;
    else
      details[i - 8] = character;
  }
  details[4] = 0;  // the catalogue's cycle number
  details[5] = uint8_t(files.size() * 8);
  details[6] = uint8_t(kDfsBootRun << 4 | (kDfsSectors >> 8 & 3));
  details[7] = uint8_t(kDfsSectors & 0xFF);
  for (size_t i = 0; i < files.size(); ++i) {
    const DfsFile& file = files[i];
    std::copy(file.data.begin(), file.data.end(), out.begin() + long(starts[i] * kDfsSectorBytes));
    // The catalogue lists the files from the one at the highest sector.
    const size_t entry = 8 + 8 * (files.size() - 1 - i);
    for (size_t k = 0; k < 7; ++k) names[entry + k] = k < file.name.size() ? uint8_t(file.name[k]) : uint8_t(' ');
    names[entry + 7] = '$';
    const uint32_t length = uint32_t(file.data.size());
    uint8_t* d = details + entry;
    d[0] = uint8_t(file.loadAddress);
    d[1] = uint8_t(file.loadAddress >> 8);
    d[2] = uint8_t(file.runAddress);
    d[3] = uint8_t(file.runAddress >> 8);
    d[4] = uint8_t(length);
    d[5] = uint8_t(length >> 8);
    d[6] = uint8_t((starts[i] >> 8 & 3) | (file.loadAddress >> 16 & 3) << 2 | (length >> 16 & 3) << 4 |
                   (file.runAddress >> 16 & 3) << 6);
    d[7] = uint8_t(starts[i]);
  }
  return true;
}

bool WriteBbcDisk(const Image& image, const std::string& title, std::vector<uint8_t>& out, std::string& error) {
  using namespace dfs_detail;
  out.clear();
  DfsFile screen{"SCREEN", 0, 0, {}};
  if (!WriteBbcScreen(image, screen.data, error)) return false;
  const int32_t mode = BbcModeName(image);
  const int32_t logical = BbcLogicalColours(mode);

  std::vector<uint8_t> vdu;
  ColourMap map{};
  std::string unused;
  if (mode != 7 && MapToModeColours(image, logical, nullptr, map, unused)) {
    const std::vector<Rgb> table = BbcColours();
    const size_t set = std::min(size_t(logical), image.palette.size());
    for (size_t i = 0; i < set; ++i)
      vdu.insert(vdu.end(), {19, uint8_t(i), uint8_t(NearestColour(table, image.palette[i])), 0, 0, 0});
  }
  vdu.insert(vdu.end(), {23, 1, 0, 0, 0, 0, 0, 0, 0, 0});  // the cursor off

  DfsFile boot{"!BOOT", kBootAddress, kBootAddress, BbcBootCode(uint8_t(mode), uint8_t(vdu.size()))};
  boot.data.insert(boot.data.end(), vdu.begin(), vdu.end());
  const std::string command = "LOAD SCREEN\r";
  boot.data.insert(boot.data.end(), command.begin(), command.end());
  screen.loadAddress = screen.runAddress = BbcScreenAddress(mode);

  return DfsDisk(title.empty() ? "PICTURE" : title, {boot, screen}, out, error);
}

}  // namespace qrl::exporter
