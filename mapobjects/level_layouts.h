#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "mapobjects/block_map.h"
#include "mapobjects/level_records.h"

namespace qrl {

// Zelda's overworld: squares (blocks) stacked in columns (chunks 1 square
// wide), 16 columns a screen, alike screens kept once.
struct ZeldaScreens {
  std::vector<std::array<uint8_t, 16>> screens;  // the different screens, in order of first use
  std::vector<uint8_t> numbers;                  // a screen number a screen of the layout, rows top first
  int32_t across = 0;                            // screens across and down
  int32_t down = 0;
};

// The screens of a column grid: a screen's byte j is the low 8 bits of the
// column at 16s + j, 0 past the grid's width or for an empty placement.
ZeldaScreens BuildZeldaScreens(const LayoutGrid& columns);
// The columns as the game keeps them: a byte a square (bits 0-5), bit 7 on a
// column's first byte, bit 6 for a square put twice; and each column's start.
void EncodeZeldaColumns(const BlockMap& chunks, std::vector<uint8_t>& bytes, std::vector<size_t>& offsets);
// ".columns.bin", ".column_dirs.bin", ".screens.bin" and ".layout.bin" of a
// Zelda level, unpacked.
std::vector<MachineFile> ZeldaLevelFiles(const BlockMap& chunks, const LayoutGrid& columns);
// Reads the columns (chunks 1 x max(1, chunkHeight)) from ".columns.bin".
// False with "The columns file holds no columns." when none starts.
bool ReadZeldaColumns(const std::vector<uint8_t>& bytes, int32_t chunkHeight, BlockMap& chunks,
                      std::vector<size_t>& offsets, std::string& error);
// Lays the screens of ".layout.bin" out as a column grid: screens across from
// the hint (or the layout's length, 1 to 16), each screen's 16 columns found
// through the directories (`dirs` may be empty: column numbers as stored).
// Columns past the list stay empty.
LayoutGrid ReadZeldaLayout(const std::vector<uint8_t>& layout, const std::vector<uint8_t>& screens,
                           const std::vector<uint8_t>& dirs, const std::vector<size_t>& offsets,
                           int32_t columnCount, int32_t acrossHint);

// Metroid: rooms of 16 x 15 macros (blocks) made of structures (rows of
// macros) placed by position with a palette; a 32 x 32 world map of rooms.
struct MetroidRooms {
  std::vector<std::vector<std::vector<uint8_t>>> structures;  // each a list of rows of macro numbers
  std::vector<std::vector<uint8_t>> rooms;                    // each room's bytes: 0, objects, FD
  std::vector<uint8_t> worldMap = std::vector<uint8_t>(1024, 0xFF);
  int32_t roomsAcross = 0;
  int32_t roomsDown = 0;
};

// Finds the structures and rooms of a macro grid (runs of up to 15 macros of
// one palette, stacked where they start in the same column).
MetroidRooms BuildMetroidRooms(const LayoutGrid& macros);
// ".structures.bin", ".structure_ptrs.bin", ".rooms.bin", ".room_ptrs.bin"
// and ".layout.bin" (the world map) of a Metroid level, unpacked.
std::vector<MachineFile> MetroidLevelFiles(const MetroidRooms& rooms);
// The macro grid of a Metroid level from its files. False with "The world map
// has no rooms." when the world map names none. Pointers and objects past
// their files are passed over; macros outside their room are dropped.
bool ReadMetroidLayout(const std::vector<uint8_t>& worldMap, const std::vector<uint8_t>& rooms,
                       const std::vector<uint8_t>& roomPointers, const std::vector<uint8_t>& structures,
                       const std::vector<uint8_t>& structurePointers, LayoutGrid& macros, std::string& error);

}  // namespace qrl
