// How the level-file target packs a level into one input: a byte choosing the
// format (a machine preset, and whether its files are packed), a byte of the
// layout's width hint, then files, each a byte choosing its name, two bytes of
// length (high first) and its bytes. make_seeds.cpp writes levels this way.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "mapobjects/block_format.h"

namespace qrl::fuzz {

inline const std::vector<std::string>& LevelFileSuffixes() {
  static const std::vector<std::string> suffixes = {
      ".blocks.bin",  ".palettes.bin",      ".chunks.bin", ".layout.bin",    ".bg.layout.bin",
      ".columns.bin", ".column_dirs.bin",   ".screens.bin", ".structures.bin", ".structure_ptrs.bin",
      ".rooms.bin",   ".room_ptrs.bin",     ".art.bin",    ".palette.bin"};
  return suffixes;
}

inline const std::vector<std::string>& LevelFormatIds() {
  static const std::vector<std::string> ids = {"sonic1", "sonic2", "sonic3k", "nes", "nes32", "smw", "zelda", "metroid"};
  return ids;
}

// The format the first byte chooses: bits 0-2 the preset, bit 3 no packing,
// bit 4 words in the other byte order, bit 5 cells in columns.
inline BlockFormat LevelFormatFor(uint8_t choice) {
  BlockFormat f;
  BlockFormatPreset(LevelFormatIds()[choice % LevelFormatIds().size()], f);
  if (choice & 8) f.blocksPack = f.chunksPack = f.layoutPack = f.artPack = 0;
  if (choice & 16) f.bigEndian = !f.bigEndian;
  if (choice & 32) f.inColumns = !f.inColumns;
  return f;
}

inline void PutLevelFile(std::vector<uint8_t>& input, size_t suffix, const std::vector<uint8_t>& bytes) {
  const size_t n = std::min<size_t>(bytes.size(), 65535);
  input.push_back(uint8_t(suffix));
  input.push_back(uint8_t(n >> 8));
  input.push_back(uint8_t(n & 0xFF));
  input.insert(input.end(), bytes.begin(), bytes.begin() + std::ptrdiff_t(n));
}

// The files of an input (the later of two of one name wins; a length past the
// end takes what is there).
inline std::map<std::string, std::vector<uint8_t>> LevelFilesOf(const uint8_t* data, size_t size) {
  std::map<std::string, std::vector<uint8_t>> files;
  size_t at = 2;
  while (at + 3 <= size) {
    const std::string& suffix = LevelFileSuffixes()[data[at] % LevelFileSuffixes().size()];
    const size_t n = std::min(size - at - 3, size_t(data[at + 1]) << 8 | data[at + 2]);
    files[suffix].assign(data + at + 3, data + at + 3 + n);
    at += 3 + n;
  }
  return files;
}

}  // namespace qrl::fuzz
