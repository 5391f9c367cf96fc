/*
 * Turns grids of block placements into the byte tables of two level formats and back again.
 * Building works by sharing: a grid is cut into 16-column screens or 16 x 15 rooms, each distinct
 * piece is stored once, and the layout refers to it by index. The file writers then lay those
 * pieces end to end, with tables of 16-bit offsets beside them. When reading Zelda data,
 * ReadZeldaColumns comes before ReadZeldaLayout, which uses its offsets to turn directory entries
 * into column numbers. ReadMetroidLayout follows world map, room and structure pointers in one
 * call.
 */
#include "mapobjects/level_layouts.h"

#include <algorithm>

namespace qrl {
namespace {

// Low byte first, the order Little16At reads: 0x1234 becomes 34 12.
void PutLittle16(std::vector<uint8_t>& out, size_t v) {
  out.push_back(uint8_t(v & 0xFF));
  out.push_back(uint8_t((v >> 8) & 0xFF));
}

// Little-endian 16-bit number i of a table; false when the table is too short.
bool Little16At(const std::vector<uint8_t>& table, size_t i, size_t& v) {
  // Tests the entry's second byte, so half an entry at the end doesn't count; v keeps its old
  // value on failure.
  if (i * 2 + 1 >= table.size()) return false;
  v = size_t(table[i * 2]) | (size_t(table[i * 2 + 1]) << 8);
  return true;
}

// One run of a Metroid room: where it starts in the room, its macros and palette.
struct MetroidRun {
  // Both are relative to the room, 0 to 15 and 0 to 14, so they later fit in one position byte.
  int32_t x = 0;
  int32_t y = 0;
  uint8_t palette = 0;
  std::vector<uint8_t> macros;
};

}  // namespace

ZeldaScreens BuildZeldaScreens(const LayoutGrid& columns) {
  ZeldaScreens z;
  z.across = std::max(1, (std::max(columns.across, 0) + 15) / 16);
  z.down = std::max(1, columns.down);
  for (int32_t r = 0; r < z.down; ++r)
    for (int32_t s = 0; s < z.across; ++s) {
      std::array<uint8_t, 16> screen{};
      for (int32_t j = 0; j < 16; ++j) {
        const BlockPlacement p = columns.At(16 * s + j, r);
        screen[size_t(j)] = p.IsNone() ? 0 : uint8_t(p.block & 0xFF);
      }
      auto found = std::find(z.screens.begin(), z.screens.end(), screen);
      // Taken before push_back can invalidate the iterator. With no match it equals the old size,
      // which is where the new screen lands.
      const size_t index = size_t(found - z.screens.begin());
      if (found == z.screens.end()) z.screens.push_back(screen);
      z.numbers.push_back(uint8_t(index & 0xFF));
    }
  return z;
}

void EncodeZeldaColumns(const BlockMap& chunks, std::vector<uint8_t>& bytes, std::vector<size_t>& offsets) {
  bytes.clear();
  offsets.clear();
  // Every column is encoded to this length, whatever its own cell list holds; square supplies 0
  // for the missing cells.
  const size_t cellCount = size_t(std::max(chunks.width, 0)) * size_t(std::max(chunks.height, 0));
  for (const Block& column : chunks.blocks) {
    offsets.push_back(bytes.size());
    // Masking comes before the comparison below, so tiles 3 and 67 count as alike.
    auto square = [&](size_t i) -> uint8_t {
      if (i >= column.cells.size() || column.cells[i].tile < 0) return 0;
      return uint8_t(column.cells[i].tile & 0x3F);
    };
    for (size_t i = 0; i < cellCount; ++i) {
      uint8_t b = square(i);
      // Bit 6 stands for one repeat only, so four alike squares take two bytes. The bound keeps a
      // pair from crossing the column's end.
      if (i + 1 < cellCount && square(i + 1) == b) {
        b |= 0x40;
        ++i;
      }
      // The last offset is this column's start, so equal sizes mean that nothing has been written
      // for it yet.
      if (bytes.size() == offsets.back()) b |= 0x80;
      bytes.push_back(b);
    }
  }
}

std::vector<MachineFile> ZeldaLevelFiles(const BlockMap& chunks, const LayoutGrid& columns) {
  std::vector<MachineFile> files;
  MachineFile columnFile{".columns.bin", {}};
  std::vector<size_t> offsets;
  EncodeZeldaColumns(chunks, columnFile.bytes, offsets);
  MachineFile dirs{".column_dirs.bin", {}};
  // Directory d points at column 16d. With 20 columns, entries 0 and 1 hold the starts of columns
  // 0 and 16, and the other 14 hold the file's size.
  for (size_t d = 0; d < 16; ++d)
    PutLittle16(dirs.bytes, 16 * d < offsets.size() ? offsets[16 * d] : columnFile.bytes.size());
  const ZeldaScreens z = BuildZeldaScreens(columns);
  MachineFile screens{".screens.bin", {}};
  for (const auto& s : z.screens) screens.bytes.insert(screens.bytes.end(), s.begin(), s.end());
  files.push_back(std::move(columnFile));
  files.push_back(std::move(dirs));
  files.push_back(std::move(screens));
  files.push_back({".layout.bin", z.numbers});
  return files;
}

bool ReadZeldaColumns(const std::vector<uint8_t>& bytes, int32_t chunkHeight, BlockMap& chunks,
                      std::vector<size_t>& offsets, std::string& error) {
  const int32_t h = std::max(1, chunkHeight);
  chunks = BlockMap{1, h, {}};
  offsets.clear();
  size_t i = 0;
  while (i < bytes.size()) {
    // Also passes over bytes left behind once a column has all its h squares.
    if (!(bytes[i] & 0x80)) {
      ++i;
      continue;
    }
    Block column;
    column.name = "Column " + std::to_string(chunks.blocks.size());
    offsets.push_back(i);
    size_t j = i;
    // The j == i test lets the column's own flagged byte in; a later flagged byte belongs to the
    // next column and ends this one.
    while (int32_t(column.cells.size()) < h && j < bytes.size() && (j == i || !(bytes[j] & 0x80))) {
      TileCell c = EmptyTileCell();
      c.tile = bytes[j] & 0x3F;
      column.cells.push_back(c);
      if ((bytes[j] & 0x40) && int32_t(column.cells.size()) < h) column.cells.push_back(c);
      ++j;
    }
    TileCell zero = EmptyTileCell();
    zero.tile = 0;
    column.cells.resize(size_t(h), zero);
    chunks.blocks.push_back(std::move(column));
    // At least one byte was used, since h is 1 or more, so the outer loop moves on.
    i = j;
  }
  if (chunks.blocks.empty()) {
    error = "The columns file holds no columns.";
    return false;
  }
  return true;
}

LayoutGrid ReadZeldaLayout(const std::vector<uint8_t>& layout, const std::vector<uint8_t>& screens,
                           const std::vector<uint8_t>& dirs, const std::vector<size_t>& offsets,
                           int32_t columnCount, int32_t acrossHint) {
  // The index of each directory's first column, or -1 when it has none. All stay -1 unless the
  // table has its full 32 bytes.
  int32_t first[16];
  std::fill(std::begin(first), std::end(first), -1);
  if (dirs.size() >= 32)
    for (size_t d = 0; d < 16; ++d) {
      const size_t at = size_t(dirs[d * 2]) | (size_t(dirs[d * 2 + 1]) << 8);
      // An entry needn't hit a column start exactly: with columns at 0, 3 and 6, an entry of 4
      // gives column 2. This counts on offsets rising, as ReadZeldaColumns leaves them.
      auto it = std::find_if(offsets.begin(), offsets.end(), [&](size_t o) { return o >= at; });
      if (it != offsets.end()) first[d] = int32_t(it - offsets.begin());
    }
  const int32_t screensAcross =
      acrossHint >= 1 ? std::min(acrossHint, 65535) : std::clamp(int32_t(std::min<size_t>(layout.size(), 16)), 1, 16);
  LayoutGrid grid;
  grid.across = screensAcross * 16;
  // Rounds up, so a last row with too few screens still gets a row; its missing screens stay
  // empty.
  grid.down = int32_t((layout.size() + size_t(screensAcross) - 1) / size_t(screensAcross));
  grid.placements.assign(size_t(grid.across) * size_t(grid.down), BlockPlacement{});
  for (size_t i = 0; i < layout.size(); ++i) {
    const size_t k = i / size_t(screensAcross), l = i % size_t(screensAcross);
    const size_t n = layout[i];
    for (size_t m = 0; m < 16; ++m) {
      if (16 * n + m >= screens.size()) break;
      const int32_t v = screens[16 * n + m];
      const int32_t dir = v / 16;
      // The high four bits pick the directory and the low four count on from its first column:
      // 0x25 with directory 2 at column 30 gives 35.
      const int32_t column = first[dir] >= 0 ? first[dir] + v % 16 : v;
      if (column < columnCount) grid.placements[k * size_t(grid.across) + 16 * l + m].block = column;
    }
  }
  return grid;
}

MetroidRooms BuildMetroidRooms(const LayoutGrid& macros) {
  MetroidRooms result;
  // Rounds up to whole rooms: 20 x 16 macros need 2 across and 2 down.
  result.roomsAcross = std::max(1, (std::max(macros.across, 0) + 15) / 16);
  result.roomsDown = std::max(1, (std::max(macros.down, 0) + 14) / 15);
  for (int32_t ry = 0; ry < result.roomsDown; ++ry)
    for (int32_t rx = 0; rx < result.roomsAcross; ++rx) {
      std::vector<MetroidRun> runs;
      for (int32_t i = 0; i < 15; ++i) {
        int32_t x = 0;
        while (x < 16) {
          const BlockPlacement p = macros.At(rx * 16 + x, ry * 15 + i);
          if (p.IsNone()) {
            ++x;
            continue;
          }
          MetroidRun run{x, i, uint8_t(p.paletteAdd & 3), {}};
          // The length must fit in four bits, where 0 is read as 16, hence the limit of 15. The
          // first pass sees the same placement as p, so a run is never empty.
          while (x < 16 && run.macros.size() < 15) {
            const BlockPlacement q = macros.At(rx * 16 + x, ry * 15 + i);
            if (q.IsNone() || (q.paletteAdd & 3) != run.palette) break;
            run.macros.push_back(uint8_t(q.block & 0xFF));
            ++x;
          }
          runs.push_back(std::move(run));
        }
      }
      // The world map keeps its 0xFF here, which marks a place without a room.
      if (runs.empty()) continue;
      std::vector<bool> taken(runs.size(), false);
      std::vector<uint8_t> room{0};
      for (size_t r = 0; r < runs.size(); ++r) {
        if (taken[r]) continue;
        taken[r] = true;
        std::vector<std::vector<uint8_t>> structure{runs[r].macros};
        int32_t lastRow = runs[r].y;
        // Grows the structure downwards. A run joins only if it is exactly one row lower with the
        // same x and palette, because the room stores one position and palette for the whole
        // structure. Runs at x 4 in rows 3, 4 and 6 give two structures, as row 5 breaks the
        // stack; widths may differ.
        for (;;) {
          size_t next = runs.size();
          for (size_t s = 0; s < runs.size() && next == runs.size(); ++s)
            if (!taken[s] && runs[s].y == lastRow + 1 && runs[s].x == runs[r].x && runs[s].palette == runs[r].palette)
              next = s;
          if (next == runs.size()) break;
          taken[next] = true;
          structure.push_back(runs[next].macros);
          lastRow = runs[next].y;
        }
        // Only macros are compared, so one shape in two palettes is stored once.
        auto found = std::find(result.structures.begin(), result.structures.end(), structure);
        const size_t index = size_t(found - result.structures.begin());
        if (found == result.structures.end()) result.structures.push_back(std::move(structure));
        // Row 14, column 2 gives 0xE2. The highest value is 0xEF, so a position can't be mistaken
        // for the 0xFD or 0xFF end marks.
        room.push_back(uint8_t(runs[r].y * 16 + runs[r].x));
        room.push_back(uint8_t(index & 0xFF));
        room.push_back(runs[r].palette);
      }
      room.push_back(0xFD);
      auto found = std::find(result.rooms.begin(), result.rooms.end(), room);
      const size_t index = size_t(found - result.rooms.begin());
      if (found == result.rooms.end()) result.rooms.push_back(std::move(room));
      // Room numbers stop at 254 because 0xFF means no room. Rooms outside the 32 x 32 map stay in
      // the list but get no entry.
      if (rx < 32 && ry < 32) result.worldMap[size_t(ry * 32 + rx)] = index >= 255 ? 254 : uint8_t(index);
    }
  return result;
}

std::vector<MachineFile> MetroidLevelFiles(const MetroidRooms& rooms) {
  MachineFile structures{".structures.bin", {}}, structurePointers{".structure_ptrs.bin", {}};
  for (const auto& structure : rooms.structures) {
    // Recorded before the structure's bytes are added, so it is the structure's start.
    PutLittle16(structurePointers.bytes, structures.bytes.size());
    for (const auto& row : structure) {
      // The high four bits, which the reader takes as a shift to the right, stay 0; a row byte
      // therefore never equals the 0xFF end mark.
      structures.bytes.push_back(uint8_t(row.size() & 15));
      structures.bytes.insert(structures.bytes.end(), row.begin(), row.end());
    }
    structures.bytes.push_back(0xFF);
  }
  MachineFile roomFile{".rooms.bin", {}}, roomPointers{".room_ptrs.bin", {}};
  for (const auto& room : rooms.rooms) {
    PutLittle16(roomPointers.bytes, roomFile.bytes.size());
    roomFile.bytes.insert(roomFile.bytes.end(), room.begin(), room.end());
    roomFile.bytes.push_back(0xFF);
  }
  std::vector<MachineFile> files;
  files.push_back(std::move(structures));
  files.push_back(std::move(structurePointers));
  files.push_back(std::move(roomFile));
  files.push_back(std::move(roomPointers));
  files.push_back({".layout.bin", rooms.worldMap});
  return files;
}

bool ReadMetroidLayout(const std::vector<uint8_t>& worldMap, const std::vector<uint8_t>& rooms,
                       const std::vector<uint8_t>& roomPointers, const std::vector<uint8_t>& structures,
                       const std::vector<uint8_t>& structurePointers, LayoutGrid& macros, std::string& error) {
  const size_t mapSize = std::min<size_t>(worldMap.size(), 1024);
  int32_t usedAcross = 0, usedDown = 0;
  // Measures from the map's top left corner to the furthest room used: one room at entry 69
  // (column 5, row 2) gives 6 x 3 rooms, so 96 x 45 macros.
  for (size_t i = 0; i < mapSize; ++i)
    if (worldMap[i] != 0xFF) {
      usedAcross = std::max(usedAcross, int32_t(i % 32) + 1);
      usedDown = std::max(usedDown, int32_t(i / 32) + 1);
    }
  if (usedAcross == 0) {
    error = "The world map has no rooms.";
    return false;
  }
  // Replaced only now, so a map without rooms leaves the caller's grid untouched.
  macros = LayoutGrid{};
  macros.across = usedAcross * 16;
  macros.down = usedDown * 15;
  macros.placements.assign(size_t(macros.across) * size_t(macros.down), BlockPlacement{});
  for (int32_t ry = 0; ry < usedDown; ++ry)
    for (int32_t rx = 0; rx < usedAcross; ++rx) {
      const size_t at = size_t(ry * 32 + rx);
      if (at >= mapSize || worldMap[at] == 0xFF) continue;
      size_t offset = 0;
      if (!Little16At(roomPointers, worldMap[at], offset) || offset + 3 >= rooms.size()) continue;
      // Skips the room's leading 0, then takes three bytes an object: position, structure,
      // palette. Later objects overwrite earlier ones where they overlap.
      for (size_t o = offset + 1; o + 2 < rooms.size() && rooms[o] != 0xFD && rooms[o] != 0xFF; o += 3) {
        const int32_t py = rooms[o] >> 4, px = rooms[o] & 15;
        const uint8_t palette = rooms[o + 2] & 3;
        size_t s = 0;
        if (!Little16At(structurePointers, rooms[o + 1], s)) continue;
        for (int32_t r = 0; s < structures.size() && structures[s] != 0xFF; ++r) {
          // 0x30 means 16 macros, starting 3 to the right of the object.
          const int32_t count = (structures[s] & 15) == 0 ? 16 : structures[s] & 15;
          const int32_t shift = structures[s] >> 4;
          ++s;
          // s advances for clipped macros too; otherwise the next row byte would be read from the
          // wrong place.
          for (int32_t m = 0; m < count && s < structures.size(); ++m, ++s) {
            const int32_t x = px + shift + m, y = py + r;
            if (x >= 16 || y >= 15) continue;
            BlockPlacement& p =
                macros.placements[size_t(ry * 15 + y) * size_t(macros.across) + size_t(rx * 16 + x)];
            p.block = structures[s];
            p.paletteAdd = palette;
          }
        }
      }
    }
  return true;
}

}  // namespace qrl
