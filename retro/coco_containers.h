#pragma once
// How a Dragon or CoCo screen reaches the machine: as a machine-code file
// behind the Disk BASIC LOADM header or the DragonDOS header, on a cassette
// image in the blocks the ROMs read with CLOADM, or as a file on a Disk BASIC
// (RS-DOS) or DragonDOS disk image. The tape and the disks carry the screen
// followed by the 6809 viewer of coco_encoders.h, which the file runs.
//
// Writers return true with the bytes in `out`, or false with one sentence in
// `error` and `out` empty.
#include <cstdint>
#include <string>
#include <vector>

#include "retro/image.h"

namespace qrl::exporter {

// The LOADM file: 0x00, the length and load address (big-endian), the data,
// then 0xFF, 0x00 0x00 and the run address.
std::vector<uint8_t> CocoLoadmBinary(const std::vector<uint8_t>& data, uint16_t loadAddress, uint16_t runAddress);

// The DragonDOS binary: 0x55, 0x02, load address, length and run address
// (big-endian), 0xAA, then the data.
std::vector<uint8_t> DragonDosBinary(const std::vector<uint8_t>& data, uint16_t loadAddress, uint16_t runAddress);

// A cassette image (.cas) of one machine-code file: a leader, the name block,
// a leader, the data in blocks of 255 bytes (the last shorter) and the end
// block. The name is upper-cased and padded with spaces to 8 bytes (longer
// names are cut).
std::vector<uint8_t> CasFileBlocks(const std::string& name, const std::vector<uint8_t>& data, uint16_t loadAddress,
                                   uint16_t runAddress);

// The picture's screen and its viewer as one file on a cassette image, named
// `name` ("PICTURE" when empty): CLOADM, then EXEC shows it. The screen loads
// at 0x0400 for Semigraphics 4 and 0x0E00 otherwise; the viewer follows it.
bool WriteCocoTape(const Image& image, const std::string& name, std::vector<uint8_t>& out, std::string& error);

// A file of a Disk BASIC disk. Names and extensions are written in capitals.
struct RsDosFile {
  std::string name;       // 1 to 8 characters
  std::string extension;  // 0 to 3
  uint8_t fileType = 2;   // 2: machine code
  uint8_t ascii = 0;      // non-zero: an ASCII file
  std::vector<uint8_t> data;
};

// A file of a DragonDOS disk.
struct DragonDosFile {
  std::string name;       // 1 to 8 characters
  std::string extension;  // 0 to 3
  std::vector<uint8_t> data;
};

inline constexpr size_t kRsDosDiskSize = 35 * 18 * 256;
inline constexpr size_t kDragonDosDiskSize = 40 * 18 * 256;

// A single-sided 35-track RS-DOS image (161,280 bytes) holding the files in
// granules of 9 sectors given out from granule 0, its directory and
// allocation table on track 17. At most 72 files.
bool RsDosDisk(const std::vector<RsDosFile>& files, std::vector<uint8_t>& out, std::string& error);

// A single-sided 40-track DragonDOS image (184,320 bytes) holding the files
// in runs of sectors from track 21 on, its directory on track 20 and a copy
// on track 16. At most 160 files, each of at most 1,020 sectors.
bool DragonDosDisk(const std::vector<DragonDosFile>& files, std::vector<uint8_t>& out, std::string& error);

// The picture's screen and its viewer as one machine-code file NAME.BIN on a
// disk, NAME being the letters and digits of `name` in capitals, at most 8
// ("PICTURE" when none): an RS-DOS disk with a LOADM file (LOADM"NAME":EXEC)
// or a DragonDOS disk with a DragonDOS binary (LOAD"NAME.BIN" then EXEC).
bool WriteCocoDisk(const Image& image, const std::string& name, std::vector<uint8_t>& out, std::string& error);
bool WriteDragonDisk(const Image& image, const std::string& name, std::vector<uint8_t>& out, std::string& error);

}  // namespace qrl::exporter
