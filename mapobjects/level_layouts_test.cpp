#include "mapobjects/level_layouts.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

LayoutGrid Columns(int32_t across, int32_t down, int32_t (*column)(int32_t x, int32_t y)) {
  LayoutGrid g{{}, across, down};
  for (int32_t y = 0; y < down; ++y)
    for (int32_t x = 0; x < across; ++x) g.placements.push_back(BlockPlacement{column(x, y)});
  return g;
}

TEST(ZeldaLayout, ScreensOfSixteenColumns) {
  // 40 columns: 3 screens a row, the third's last 8 columns are column 0.
  const ZeldaScreens z = BuildZeldaScreens(Columns(40, 2, [](int32_t x, int32_t y) { return x % 16 + 1 + y * 0; }));
  EXPECT_EQ(z.across, 3);
  EXPECT_EQ(z.down, 2);
  ASSERT_EQ(z.screens.size(), 2u);  // alike screens kept once
  EXPECT_EQ(z.numbers, (std::vector<uint8_t>{0, 0, 1, 0, 0, 1}));
  EXPECT_EQ(z.screens[1][7], 8);
  EXPECT_EQ(z.screens[1][8], 0);
}

TEST(ZeldaLayout, ColumnBytes) {
  BlockMap chunks{1, 5, {}};
  auto column = [](std::vector<int32_t> squares) {
    Block b;
    for (int32_t s : squares) b.cells.push_back(CellFromBlockCell(BlockPlacement{s}));
    return b;
  };
  chunks.blocks.push_back(column({3, 3, 3, 70, -1}));  // three alike: a bit-6 byte and a plain one
  chunks.blocks.push_back(column({1, 2, 2, 4, 4}));
  std::vector<uint8_t> bytes;
  std::vector<size_t> offsets;
  EncodeZeldaColumns(chunks, bytes, offsets);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x80 | 0x40 | 3, 3, 6, 0, 0x81, 0x40 | 2, 0x40 | 4}));
  EXPECT_EQ(offsets, (std::vector<size_t>{0, 4}));

  BlockMap back;
  std::string error;
  std::vector<size_t> readOffsets;
  // Junk before the first column is skipped; a bit-6 byte that would overfill
  // a column puts its square once; a short column is filled with square 0.
  std::vector<uint8_t> file = {0x05, 0x80 | 0x40 | 3, 0x40 | 9, 0x40 | 9, 0x81, 0x02};
  ASSERT_TRUE(ReadZeldaColumns(file, 5, back, readOffsets, error));
  ASSERT_EQ(back.blocks.size(), 2u);
  EXPECT_EQ(back.blocks[0].name, "Column 0");
  auto squares = [](const Block& b) {
    std::vector<int32_t> out;
    for (const TileCell& c : b.cells) out.push_back(c.tile);
    return out;
  };
  EXPECT_EQ(squares(back.blocks[0]), (std::vector<int32_t>{3, 3, 9, 9, 9}));
  EXPECT_EQ(squares(back.blocks[1]), (std::vector<int32_t>{1, 2, 0, 0, 0}));
  EXPECT_EQ(readOffsets, (std::vector<size_t>{1, 4}));
  EXPECT_FALSE(ReadZeldaColumns({1, 2, 3}, 11, back, readOffsets, error));
  EXPECT_EQ(error, "The columns file holds no columns.");
}

TEST(ZeldaLayout, ScreensReadThroughDirectories) {
  std::vector<size_t> offsets;
  for (size_t i = 0; i < 20; ++i) offsets.push_back(i * 3);
  std::vector<uint8_t> dirs(32, 0xFF);
  dirs[0] = 0, dirs[1] = 0;  // directory 0 starts at column 0
  dirs[2] = 6, dirs[3] = 0;  // directory 1 at the column at offset 6 (column 2)
  std::vector<uint8_t> screens(32, 0);
  screens[0] = 0x11;   // directory 1, place 1: column 3
  screens[1] = 0x05;   // directory 0: column 5
  screens[2] = 0x25;   // directory 2 unset: the number itself, 37, past the columns: empty
  screens[16] = 0x13;  // screen 1: column 5
  const LayoutGrid g = ReadZeldaLayout({0, 1, 7}, screens, dirs, offsets, 20, 2);
  EXPECT_EQ(g.across, 32);
  EXPECT_EQ(g.down, 2);
  EXPECT_EQ(g.At(0, 0).block, 3);
  EXPECT_EQ(g.At(1, 0).block, 5);
  EXPECT_TRUE(g.At(2, 0).IsNone());
  EXPECT_EQ(g.At(16, 0).block, 5);
  EXPECT_TRUE(g.At(0, 1).IsNone());  // screen 7 is past the screens file
}

TEST(MetroidLayout, RunsStructuresAndRooms) {
  // Room 0: a run of 16 alike macros splits 15 + 1; a run below in the same
  // column and palette stacks onto the first structure. Room 1 is room 0 again.
  LayoutGrid g{std::vector<BlockPlacement>(32 * 15), 32, 15};
  for (int32_t room = 0; room < 2; ++room) {
    for (int32_t x = 0; x < 16; ++x) g.placements[size_t(room * 16 + x)] = BlockPlacement{7};
    g.placements[size_t(32 + room * 16)] = BlockPlacement{8};
    BlockPlacement red{9};
    red.paletteAdd = 2;
    g.placements[size_t(32 * 3 + room * 16 + 4)] = red;
  }
  const MetroidRooms r = BuildMetroidRooms(g);
  EXPECT_EQ(r.roomsAcross, 2);
  EXPECT_EQ(r.roomsDown, 1);
  ASSERT_EQ(r.structures.size(), 3u);
  EXPECT_EQ(r.structures[0], (std::vector<std::vector<uint8_t>>{std::vector<uint8_t>(15, 7), {8}}));
  EXPECT_EQ(r.structures[1], (std::vector<std::vector<uint8_t>>{{7}}));
  ASSERT_EQ(r.rooms.size(), 1u);
  EXPECT_EQ(r.rooms[0], (std::vector<uint8_t>{0, 0x00, 0, 0, 0x0F, 1, 0, 0x34, 2, 2, 0xFD}));
  EXPECT_EQ(r.worldMap[0], 0);
  EXPECT_EQ(r.worldMap[1], 0);
  EXPECT_EQ(r.worldMap[2], 0xFF);

  const auto files = MetroidLevelFiles(r);
  ASSERT_EQ(files.size(), 5u);
  EXPECT_EQ(files[0].bytes[0], 15);  // a row byte: count 15, column 0
  LayoutGrid back;
  std::string error;
  ASSERT_TRUE(ReadMetroidLayout(files[4].bytes, files[2].bytes, files[3].bytes, files[0].bytes, files[1].bytes, back,
                                error));
  EXPECT_EQ(back.across, 32);
  EXPECT_EQ(back.down, 15);
  EXPECT_EQ(back.placements, g.placements);
}

TEST(MetroidLayout, ManyRoomsAndClippedRows) {
  // 300 different rooms: the 256th and later show as 254.
  LayoutGrid g{std::vector<BlockPlacement>(size_t(16 * 300 * 15)), 16 * 300, 15};
  for (int32_t room = 0; room < 300; ++room) g.placements[size_t(room * 16 + room % 16)] = BlockPlacement{room % 200};
  const MetroidRooms r = BuildMetroidRooms(g);
  EXPECT_EQ(r.rooms.size(), 300u);
  EXPECT_EQ(r.worldMap[31], 31);
  // Only the first 32 rooms of the row reach the world map.
  LayoutGrid tall{std::vector<BlockPlacement>(size_t(16 * 15 * 300)), 16, 15 * 300};
  for (int32_t room = 0; room < 300; ++room) tall.placements[size_t(room * 15 * 16 + room % 16)] = BlockPlacement{room};
  const MetroidRooms t = BuildMetroidRooms(tall);
  EXPECT_EQ(t.worldMap[31 * 32], 31);
  LayoutGrid many{std::vector<BlockPlacement>(size_t(16 * 32 * 15 * 9)), 16 * 32, 15 * 9};
  for (int32_t room = 0; room < 32 * 9; ++room)
    many.placements[size_t((room / 32) * 15 * 16 * 32 + (room % 32) * 16 + room % 16) + size_t(room / 16 % 15) * 512] =
        BlockPlacement{room % 256};
  const MetroidRooms m = BuildMetroidRooms(many);
  ASSERT_GE(m.rooms.size(), 256u);
  EXPECT_EQ(m.worldMap[255], 254);
  EXPECT_EQ(m.worldMap[8 * 32 + 31], 254);

  // A row byte 0x2F places 15 macros from column offset 2, clipped at the room's edge.
  std::vector<uint8_t> world(1024, 0xFF);
  world[0] = 0;
  const std::vector<uint8_t> rooms = {0, 0x00, 0, 1, 0xFD, 0xFF};
  const std::vector<uint8_t> structures = {0x2F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xFF};
  LayoutGrid back;
  std::string error;
  ASSERT_TRUE(ReadMetroidLayout(world, rooms, {0, 0}, structures, {0, 0}, back, error));
  EXPECT_TRUE(back.At(1, 0).IsNone());
  EXPECT_EQ(back.At(2, 0).block, 1);
  EXPECT_EQ(back.At(15, 0).block, 14);
  EXPECT_EQ(back.At(15, 0).paletteAdd, 1);
  EXPECT_TRUE(back.At(0, 1).IsNone());
  // Pointers past their tables are passed over; a world map without rooms fails.
  EXPECT_TRUE(ReadMetroidLayout(world, rooms, {9, 9}, structures, {}, back, error));
  EXPECT_FALSE(ReadMetroidLayout(std::vector<uint8_t>(10, 0xFF), rooms, {}, structures, {}, back, error));
  EXPECT_EQ(error, "The world map has no rooms.");
}

}  // namespace
}  // namespace qrl
