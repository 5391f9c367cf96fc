#pragma once
// Acorn DFS disk images: a single-sided 80-track disk of 800 sectors with its
// two-sector catalogue, and the boot disk that shows a BBC Micro screen.
#include <cstdint>
#include <string>
#include <vector>

#include "retro/image.h"

namespace qrl::exporter {

// One file of a DFS disk. Addresses are 18 bits: bits 16-17 set mean the I/O
// processor's memory.
struct DfsFile {
  std::string name;  // 1 to 7 characters, in directory $
  uint32_t loadAddress = 0;
  uint32_t runAddress = 0;
  std::vector<uint8_t> data;
};

// The 204,800-byte image holding `files` on whole sectors from sector 2 in
// the given order, the catalogue listing them from the last, its title (up
// to 12 characters) padded with spaces, and boot option 2 (*RUN !BOOT).
// False with a sentence for 32 files or more, a name that isn't 1 to 7
// characters, or files past the disk's end.
bool DfsDisk(const std::string& title, const std::vector<DfsFile>& files, std::vector<uint8_t>& out,
             std::string& error);

// A boot disk of two files: "!BOOT", 6502 code at &1900 that selects the
// picture's mode, sets its palette, hides the cursor and loads "SCREEN", the
// screen memory of WriteBbcScreen. An empty title gives "PICTURE".
bool WriteBbcDisk(const Image& image, const std::string& title, std::vector<uint8_t>& out, std::string& error);

}  // namespace qrl::exporter
