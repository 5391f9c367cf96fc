#include "export/amiga_maps.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "base/json.h"
#include "document/tests/png_test_support.h"
#include "export/amiga_map_files.h"
#include "export/export_formats.h"
#include "machines/builtin_systems.h"
#include "retro/tests/powerpacker_crunch.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string AmigaTool(const std::string& arguments) {
  return qrl::testing::RunCommand(std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR +
                                  "/export/tests/amiga_map_files.py " + arguments + " 2>&1");
}

json::Value ParseOrFail(const std::string& text) {
  json::Value value;
  EXPECT_TRUE(json::Parse(text, value)) << text.substr(0, 400);
  return value;
}

// A folder of its own for one test, gone afterwards.
class AmigaFolder {
 public:
  explicit AmigaFolder(const std::string& name)
      : path_(fs::temp_directory_path() / ("qrl_amiga_" + name + "_" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~AmigaFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Files held in memory, named in lower case as the loader asks for them.
struct MemoryFiles {
  std::map<std::string, Bytes> files;
  AmigaFileReader Reader() const {
    return [this](const std::string& name, Bytes& bytes) {
      const auto found = files.find(name);
      if (found == files.end()) return false;
      bytes = found->second;
      return true;
    };
  }
};

Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes out;
  for (const uint32_t w : words) {
    out.push_back(uint8_t(w >> 8));
    out.push_back(uint8_t(w));
  }
  return out;
}

Bytes PlanarRecords(int32_t count, int32_t zeroFrom) {
  Bytes out;
  for (int32_t t = 0; t < count; ++t) {
    AmigaTile tile(256, 0);
    if (t < zeroFrom)
      for (size_t i = 0; i < 256; ++i) tile[i] = uint8_t((i + size_t(t)) % 16 | 1);
    const auto record = EncodePlanarTile(tile);
    out.insert(out.end(), record.begin(), record.end());
  }
  return out;
}

Bytes TameDat(int32_t width, int32_t height) {
  Bytes dat = Words({uint32_t(width), uint32_t(height)});
  dat.resize(68, 0);
  return dat;
}

void ExpectRecordIs(const AmigaMap& map, const json::Value& want, const std::string& label) {
  SCOPED_TRACE(label);
  EXPECT_EQ(map.format, int(want.GetNumber("format", -1)));
  ASSERT_EQ(map.map.width, int(want.GetNumber("width", -1)));
  ASSERT_EQ(map.map.height, int(want.GetNumber("height", -1)));
  EXPECT_EQ(map.map.tileWidth, 16);
  EXPECT_EQ(map.map.tileHeight, 16);
  const json::Value* cells = want.Find("cells");
  ASSERT_TRUE(cells);
  ASSERT_EQ(cells->items.size(), map.map.cells.size());
  for (size_t i = 0; i < map.map.cells.size(); ++i) {
    const TileCell& c = map.map.cells[i];
    const auto& w = cells->items[i].items;
    ASSERT_EQ((std::vector<int>{c.tile, c.bank, c.attributes}),
              (std::vector<int>{int(w[0].number), int(w[1].number), int(w[2].number)}))
        << "cell " << i;
  }
  const json::Value* palette = want.Find("palette");
  ASSERT_TRUE(palette);
  ASSERT_EQ(map.palette.size(), palette->items.size());
  for (size_t i = 0; i < map.palette.size(); ++i)
    EXPECT_EQ(map.palette[i], (Rgb{uint8_t(palette->items[i].items[0].number), uint8_t(palette->items[i].items[1].number),
                                   uint8_t(palette->items[i].items[2].number)}))
        << "colour " << i;
  EXPECT_EQ(map.tiles.size(), size_t(want.GetNumber("tiles", -1)));
  if (const json::Value* tiles = want.Find("tile_hex"))
    for (const auto& [number, hex] : tiles->members) {
      const size_t t = std::stoul(number);
      ASSERT_LT(t, map.tiles.size());
      std::string ours;
      char two[3];
      for (const uint8_t v : map.tiles[t]) {
        std::snprintf(two, sizeof two, "%02x", v);
        ours += two;
      }
      EXPECT_EQ(ours, hex.text) << "tile " << t;
    }
}

bool LoadFromFolder(const fs::path& folder, const std::string& name, AmigaMap& map, std::string& error,
                    int32_t mode = 0) {
  const FolderListing listing = ListFolderFiles(folder);
  return LoadAmigaMap(name, [&](const std::string& file, Bytes& bytes) { return ReadListedFile(listing, file, bytes); },
                      map, error, mode);
}

// Four maps written by hand from the file layouts (Python) open to the cells,
// colours and tiles they were written with, from folders whose names differ
// in case; PowerPacked, they open the same and say which files were packed.
TEST(AmigaMaps, HandWrittenMapsOpenToWhatTheyHoldAlsoPowerPacked) {
  AmigaFolder plain("plain"), packed("packed");
  const json::Value want = ParseOrFail(AmigaTool("make " + plain.path().string()));
  ASSERT_EQ(want.members.size(), 4u);
  for (const fs::directory_entry& entry : fs::directory_iterator(plain.path()))
    qrl::testing::WriteBytes(packed.path() / entry.path().filename(),
                             qrl::testing::CrunchForTest(qrl::testing::ReadBytes(entry.path()), {9, 10, 11, 12}));
  const std::map<std::string, std::string> packedNote = {
      {"Level12.MAP", "Unpacked from PowerPacker: level12.map, level00.dat, level12.blk."},
      {"Ame1.map", "Unpacked from PowerPacker: ame1.inf, ame1.map, ame1.blk."},
      {"MapA.chr", "Unpacked from PowerPacker: mapa.chr, chra1.raw."},
      {"big.map", "Unpacked from PowerPacker: big.map, big.dat, big.blk."},
  };
  for (const auto& [name, expected] : want.members) {
    AmigaMap map;
    std::string error;
    ASSERT_TRUE(LoadFromFolder(plain.path(), name, map, error)) << name << ": " << error;
    ExpectRecordIs(map, expected, name);
    AmigaMap unpacked;
    ASSERT_TRUE(LoadFromFolder(packed.path(), name, unpacked, error)) << name << ": " << error;
    ExpectRecordIs(unpacked, expected, name + " packed");
    ASSERT_FALSE(unpacked.notes.empty());
    EXPECT_EQ(unpacked.notes.front(), packedNote.at(name));
    EXPECT_EQ(std::vector<std::string>(unpacked.notes.begin() + 1, unpacked.notes.end()), map.notes);
  }
  AmigaMap chr;
  std::string error;
  ASSERT_TRUE(LoadFromFolder(plain.path(), "mapa.CHR", chr, error));
  EXPECT_EQ(chr.notes, std::vector<std::string>{"The map file is shorter than its size says: 7 of 10 rows read."});
  EXPECT_EQ(chr.attributeBits, 6);
  EXPECT_EQ(chr.chrSet, uint32_t('A' - '1'));
  AmigaMap tame;
  ASSERT_TRUE(LoadFromFolder(plain.path(), "level12.map", tame, error));
  EXPECT_EQ(tame.notes, std::vector<std::string>{"It has no level12.dat of its own: the size and colours are level00.dat's."});
  AmigaMap forced;
  ASSERT_TRUE(LoadFromFolder(plain.path(), "big.map", forced, error, 2048));
  EXPECT_EQ(forced.format, 2);
  EXPECT_EQ(forced.palette.size(), 32u);
}

TEST(AmigaMaps, FileNamesAndSharedStems) {
  struct Case {
    const char* name;
    bool map;
    int32_t family;
    const char* base;
  };
  const Case cases[] = {
      {"map1.chr", true, 0, "1"},    {"mapa.chr", true, 0, "a"},   {"map12.chr", false, -1, ""},
      {"ame1.dat", true, 2, "ame1"}, {"ame1.inf", true, 1, "1"},   {"ame1.blk", true, 1, "1"},
      {"ame12.inf", false, -1, ""},  {"level.map.bak", false, -1, ""}, {"level3.blk", true, 2, "level3"},
      {"readme", false, -1, ""},     {"pic.iff", false, -1, ""},   {"x.chr", false, -1, ""},
  };
  for (const Case& c : cases) {
    int32_t family = -1;
    std::string base;
    EXPECT_EQ(DetectAmigaMapName(c.name, family, base), c.map) << c.name;
    if (!c.map) continue;
    EXPECT_EQ(family, c.family) << c.name;
    EXPECT_EQ(base, c.base) << c.name;
  }
  // Any case names the same map: MAP1.CHR, map1.chr and Map1.Chr.
  MemoryFiles files;
  files.files["map1.chr"] = Words({0x0123});
  for (const char* name : {"MAP1.CHR", "map1.chr", "Map1.Chr"}) {
    AmigaMap map;
    std::string error;
    EXPECT_FALSE(LoadAmigaMap(name, files.Reader(), map, error, 0));
    EXPECT_EQ(error, "That map file is too short.") << name;
  }
  EXPECT_EQ(TameSharedNames("level12"), (std::vector<std::string>{"level00", "level0", "level01", "level1", "level"}));
  EXPECT_EQ(TameSharedNames("map7"), (std::vector<std::string>{"map0", "map00", "map01", "map1", "map"}));
  EXPECT_TRUE(TameSharedNames("1234").empty());
  EXPECT_TRUE(TameSharedNames("level").empty());
}

// Every refusal, with its sentence.
TEST(AmigaMaps, RefusalsSaySo) {
  struct Case {
    const char* label;
    std::map<std::string, Bytes> files;
    const char* name;
    const char* error;
  };
  Bytes header = Words({0x1234});
  header.insert(header.end(), {4, 2, 2, 0});
  Bytes infBig(40, 0);
  infBig[2] = 0xFF;
  infBig[3] = 0xFF;
  infBig[4] = 0xFF;
  infBig[5] = 0xFF;
  const Case cases[] = {
      {"no family", {}, "picture.png", "That isn't one of Ame's or Tame's map files."},
      {"chr unreadable", {}, "map1.chr", "The map (map1.chr) couldn't be read."},
      {"chr short", {{"map1.chr", {0x12, 0x34, 1}}}, "map1.chr", "That map file is too short."},
      {"8 x 8", {{"map1.chr", {0x01, 0x23, 1, 1, 1, 0}}}, "map1.chr",
       "That's an 8 x 8 tile map; only Ame's 16 x 16 tile maps are read."},
      {"magic", {{"map1.chr", {0x12, 0x35, 1, 1, 1, 0}}}, "map1.chr", "That isn't an Ame map (it should start with $1234)."},
      {"no cells", {{"map1.chr", header}}, "map1.chr", "That map file has no cells."},
      {"inf missing", {{"ame1.map", {}}}, "ame1.map", "Ame1.inf (the map's size and colours) couldn't be read."},
      {"inf short", {{"ame1.inf", Bytes(39)}, {"ame1.map", {}}}, "ame1.inf",
       "Ame1.inf (the map's size and colours) couldn't be read."},
      {"ame map missing", {{"ame1.inf", Bytes(40)}}, "ame1.inf", "Ame1.map couldn't be read."},
      {"inf size 0", {{"ame1.inf", Bytes(40)}, {"ame1.map", {}}}, "ame1.blk", "Ame1.inf has a size the map can't be."},
      {"inf too big", {{"ame1.inf", infBig}, {"ame1.map", {}}}, "ame1.inf", "Ame1.inf has a size the map can't be."},
      {"tame map missing", {{"lvl2.dat", TameDat(2, 2)}}, "lvl2.dat", "lvl2.map couldn't be read."},
      {"no dat", {{"lvl2.map", Bytes(8)}, {"lvl2.dat", Bytes(67)}}, "lvl2.map",
       "lvl2.dat (the map's size and colours) couldn't be read, nor a shared one (such as lvl0.dat)."},
      {"no dat, no shared names", {{"lvl.map", Bytes(8)}}, "lvl.map",
       "lvl.dat (the map's size and colours) couldn't be read, nor a shared one (such as lvl.dat)."},
      {"dat size 0", {{"lvl.map", Bytes(8)}, {"lvl.dat", TameDat(0, 5)}}, "lvl.map", "lvl.dat has a size the map can't be."},
      {"dat too big", {{"lvl.map", Bytes(8)}, {"lvl.dat", TameDat(65535, 65535)}}, "lvl.map",
       "lvl.dat has a size the map can't be."},
      {"packed badly", {{"lvl.map", {'P', 'P', '2', '0', 17, 9, 9, 9, 0, 0, 0, 0, 0, 0, 1, 0}}}, "lvl.map",
       "lvl.map couldn't be read. (lvl.map: the PowerPacked file is damaged (its offset sizes).)"},
      {"password", {{"lvl.map", {'P', 'X', '2', '0', 9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 1}}}, "lvl.map",
       "lvl.map couldn't be read. (lvl.map: it's PowerPacked with a password (encrypted), which can't be read.)"},
  };
  for (const Case& c : cases) {
    MemoryFiles files;
    files.files = c.files;
    AmigaMap map;
    std::string error;
    EXPECT_FALSE(LoadAmigaMap(c.name, files.Reader(), map, error, 0)) << c.label;
    EXPECT_EQ(error, c.error) << c.label;
  }
}

// The readers' edge cases that keep reading and leave a note.
TEST(AmigaMaps, PartlyReadMapsKeepReadingWithNotes) {
  // A Chr header's 10-bit sizes: 0 is 256, 1 is 257.
  for (const auto& [low, width] : {std::pair{0, 256}, std::pair{1, 257}, std::pair{5, 5}}) {
    MemoryFiles files;
    Bytes chr = {0x12, 0x34, uint8_t(low), 2, 1, 0};
    chr.resize(6 + size_t(width) * 2, 0);
    files.files["map1.chr"] = chr;
    files.files["chr1.chr"] = PlanarRecords(1, 1);
    AmigaMap map;
    std::string error;
    ASSERT_TRUE(LoadAmigaMap("map1.chr", files.Reader(), map, error, 0)) << error;
    EXPECT_EQ(map.map.width, width);
    EXPECT_EQ(map.map.height, 2);
    EXPECT_EQ(map.palette.size(), 16u);
  }
  // Trailing all-zero .blk records are dropped, never the largest tile used.
  for (const auto& [largest, count] : {std::pair{3u, 6u}, std::pair{8u, 9u}}) {
    MemoryFiles files;
    files.files["lvl.map"] = Words({largest << 5, 0});
    files.files["lvl.dat"] = TameDat(2, 1);
    files.files["lvl.blk"] = PlanarRecords(10, 6);
    AmigaMap map;
    std::string error;
    ASSERT_TRUE(LoadAmigaMap("lvl.map", files.Reader(), map, error, 2048)) << error;
    EXPECT_EQ(map.tiles.size(), count) << largest;
  }
  // Cells past the tiles, a missing .blk, a short .map, a shared .dat of another size.
  {
    MemoryFiles files;
    files.files["lvl1.map"] = Words({40u << 5, 40u << 5, 1u << 5});
    files.files["lvl0.dat"] = TameDat(2, 2);
    files.files["lvl0.blk"] = PlanarRecords(30, 30);
    AmigaMap map;
    std::string error;
    ASSERT_TRUE(LoadAmigaMap("lvl1.map", files.Reader(), map, error, 2048)) << error;
    EXPECT_EQ(map.notes, (std::vector<std::string>{
                             "It has no lvl1.dat of its own: the size and colours are lvl0.dat's.",
                             "The tiles are lvl0.blk's (it has no lvl1.blk).",
                             "lvl0.dat's size (2 x 2) doesn't match this map's length; check it.",
                             "The map file is shorter than its size says (the rest is left empty).",
                             "2 cells use tiles beyond the 30 there are (they show as empty).",
                         }));
    EXPECT_EQ(map.map.cells[3].tile, 0);
  }
  {
    MemoryFiles files;
    files.files["lvl.map"] = Words({0, 0});
    files.files["lvl.dat"] = TameDat(2, 1);
    AmigaMap map;
    std::string error;
    ASSERT_TRUE(LoadAmigaMap("lvl.map", files.Reader(), map, error, 0)) << error;
    EXPECT_TRUE(map.tiles.empty());
    EXPECT_EQ(map.notes, (std::vector<std::string>{"lvl.blk (the tiles) wasn't found.",
                                                   "2 cells use tiles beyond the 0 there are (they show as empty)."}));
  }
  // Chr pictures: chr11.iff, chr12.iff, no chr13.iff gives 480 tiles; an .iff
  // that can't be decoded leaves a note and the .pc1 pictures are read.
  const AmigaPictureDecoder decoder = [](const Bytes& bytes, const std::string& extension, int32_t& w, int32_t& h,
                                         Bytes& pixels, std::vector<Rgb>& palette, std::string& error) {
    if (bytes.empty()) {
      error = "it is empty.";
      return false;
    }
    w = 320;
    h = 200;
    pixels.assign(320 * 200, bytes[0]);
    palette.assign(extension == ".pc1" ? 16 : 4, Rgb{17, 34, 51});
    return true;
  };
  {
    MemoryFiles files;
    Bytes chr = {0x12, 0x34, 4, 4, 2, 0};
    chr.resize(6 + 32, 0);
    files.files["map1.chr"] = chr;
    files.files["chr11.iff"] = {3};
    files.files["chr12.iff"] = {5};
    AmigaMap map;
    std::string error;
    ASSERT_TRUE(LoadAmigaMap("map1.chr", files.Reader(), map, error, 0, decoder)) << error;
    EXPECT_EQ(map.tiles.size(), 480u);
    EXPECT_EQ(map.tiles[479][0], 5);
    EXPECT_TRUE(map.notes.empty());
    files.files["chr11.iff"] = {};
    files.files["chr11.pc1"] = {7};
    ASSERT_TRUE(LoadAmigaMap("map1.chr", files.Reader(), map, error, 0, decoder)) << error;
    EXPECT_EQ(map.tiles.size(), 240u);
    EXPECT_EQ(map.tiles[0][0], 7);
    EXPECT_EQ(map.notes, std::vector<std::string>{"Chr11.iff couldn't be read: it is empty."});
    // Five pictures: 1,200 tiles, the wide cells and palette B a copy of A.
    files.files.erase("chr11.iff");
    for (int n = 1; n <= 5; ++n) files.files["chr1" + std::to_string(n) + ".pc1"] = {uint8_t(n)};
    ASSERT_TRUE(LoadAmigaMap("map1.chr", files.Reader(), map, error, 0, decoder)) << error;
    EXPECT_EQ(map.tiles.size(), 1200u);
    EXPECT_TRUE(map.wideCells);
    EXPECT_EQ(map.attributeBits, 4);
    ASSERT_EQ(map.palette.size(), 32u);
    EXPECT_EQ(map.palette[16], map.palette[0]);
    files.files.clear();
    files.files["map1.chr"] = chr;
    ASSERT_TRUE(LoadAmigaMap("map1.chr", files.Reader(), map, error, 0, decoder)) << error;
    EXPECT_EQ(map.notes, (std::vector<std::string>{"The tile pictures (Chr11.iff ...) weren't found beside the map.",
                                                   "16 cells use tiles beyond the 0 there are (they show as empty)."}));
  }
}

AmigaMap RecordOf(int32_t tiles, int32_t width = 4, int32_t height = 2) {
  AmigaMap record;
  record.SetSize(width, height);
  record.tiles.assign(size_t(tiles), AmigaTile(256, 1));
  return record;
}

// The writers' checks, each with its sentence, and what passes.
TEST(AmigaMaps, WritersRefuseWhatTheFilesCantHold) {
  std::vector<AmigaMapFile> files;
  std::string error;
  AmigaMap record;
  TileMap small;
  small.width = small.height = 2;
  small.cells.assign(4, TileCell{});
  EXPECT_FALSE(EncodeAmeChrMap(small, Bytes(64), 8, 8, {}, record, error));
  EXPECT_EQ(error, "These maps have 16 x 16 tiles; this map's tiles are 8 x 8.");
  AmigaMap eight = RecordOf(1);
  eight.map.tileWidth = eight.map.tileHeight = 8;
  EXPECT_FALSE(EncodeTameMap(eight, 0, "x", files, error));
  EXPECT_EQ(error, "These maps have 16 x 16 tiles; this map's tiles are 8 x 8.");
  EXPECT_FALSE(EncodeAmeMap(eight, '1', files, error));

  TileMap map;
  map.tileWidth = map.tileHeight = 16;
  map.width = 2;
  map.height = 2;
  map.cells.assign(4, TileCell{});
  map.cells[3].tile = 12;
  EXPECT_FALSE(EncodeAmeChrMap(map, Bytes(100 * 40, 1), 100, 40, {}, record, error));
  EXPECT_EQ(error, "The map uses tile 12 but its tile set has 12.");
  map.cells[3].tile = 11;
  ASSERT_TRUE(EncodeAmeChrMap(map, Bytes(100 * 40, 1), 100, 40, {}, record, error)) << error;
  EXPECT_EQ(record.tiles.size(), 12u);
  EXPECT_EQ(record.palette.size(), 32u);

  // Tiles up to 4 used, tiles 10-19 all colour 0: 10 tiles go out.
  Bytes picture(320 * 16, 0);
  for (int32_t t = 0; t < 10; ++t) picture[size_t(t) * 16] = 2;
  map.cells[3].tile = 4;
  ASSERT_TRUE(EncodeAmeChrMap(map, picture, 320, 16, {}, record, error));
  EXPECT_EQ(record.tiles.size(), 10u);
  EXPECT_EQ(record.attributeBits, 4);
  EXPECT_FALSE(record.wideCells);

  AmigaMap colour16 = RecordOf(3);
  colour16.tiles[2][17] = 16;
  EXPECT_FALSE(EncodeTameMap(colour16, 0, "x", files, error));
  EXPECT_EQ(error, "Tile 2 uses colour 16; these maps' tiles have 16 colours (0-15).");
  EXPECT_FALSE(EncodeAmeMap(colour16, '1', files, error));
  EXPECT_EQ(error, "Tile 2 uses colour 16; these maps' tiles have 16 colours (0-15).");

  AmigaMap many = RecordOf(2049);
  EXPECT_FALSE(EncodeTameMap(many, 0, "x", files, error));
  EXPECT_EQ(error, "Tame's 2048 mode holds 2048 tiles; this map has 2049.");
  EXPECT_TRUE(EncodeTameMap(many, 1, "x", files, error)) << error;
  AmigaMap bankB = RecordOf(4);
  bankB.map.cells[1].bank = 1;
  EXPECT_FALSE(EncodeTameMap(bankB, 1, "x", files, error));
  EXPECT_EQ(error, "Tame's 4096 mode has one palette; some cells use another.");
  EXPECT_TRUE(EncodeTameMap(bankB, 0, "x", files, error)) << error;
  bankB.map.cells[1].bank = 2;
  EXPECT_FALSE(EncodeTameMap(bankB, 0, "x", files, error));
  EXPECT_EQ(error, "Tame has palettes A and B; some cells use a third.");

  struct CellCase {
    const char* label;
    TileCell cell;
    bool wide;
    const char* tame;
    const char* ame;
  };
  const CellCase cells[] = {
      {"flip", TileCell{0, 1}, false, "Tame's maps can't mirror or turn tiles; make the turned tiles tiles of their own first.",
       "Ame's maps can't mirror or turn tiles; make the turned tiles tiles of their own first."},
      {"attribute 20", TileCell{0, 0, 0, 0, 0, 0, 20}, false, "Tame keeps 4 attribute bits a cell (0-15); a cell has 20.",
       nullptr},
      {"attribute 20 wide", TileCell{0, 0, 0, 1, 0, 0, 20}, true, "Tame keeps 4 attribute bits a cell (0-15); a cell has 20.",
       "With more than 1,024 tiles a cell keeps 4 attribute bits (0-15); a cell has 20."},
      {"attribute 64", TileCell{0, 0, 0, 0, 0, 0, 64}, false, "Tame keeps 4 attribute bits a cell (0-15); a cell has 64.",
       "Ame keeps 6 attribute bits a cell (0-63); a cell has 64."},
      {"bank without wide cells", TileCell{0, 0, 0, 1}, false, nullptr,
       "Ame's maps have one palette; some cells use palette B."},
  };
  for (const CellCase& c : cells) {
    AmigaMap one = RecordOf(1000);
    one.wideCells = c.wide;
    one.map.cells[5] = c.cell;
    const bool tame = EncodeTameMap(one, 0, "x", files, error);
    EXPECT_EQ(tame, c.tame == nullptr) << c.label;
    if (c.tame) {
      EXPECT_EQ(error, c.tame) << c.label;
    }
    const bool ame = EncodeAmeMap(one, '1', files, error);
    EXPECT_EQ(ame, c.ame == nullptr) << c.label;
    if (c.ame) {
      EXPECT_EQ(error, c.ame) << c.label;
    }
  }

  EXPECT_FALSE(EncodeAmeMap(RecordOf(1, 1024, 2), '1', files, error));
  EXPECT_EQ(error, "Ame's maps are at most 1,023 cells each way.");
  EXPECT_FALSE(EncodeAmeMap(RecordOf(2161), '1', files, error));
  EXPECT_EQ(error, "Ame's tile pictures hold 2,160 tiles (9 screens); this map has 2161.");
  // A side of 1 reads back as 257: refused rather than written wrong.
  EXPECT_FALSE(EncodeAmeMap(RecordOf(1, 1, 5), '1', files, error));
  EXPECT_EQ(error, "Ame's maps are at least 2 cells each way.");

  // 241 tiles give two pictures, none one.
  ASSERT_TRUE(EncodeAmeMap(RecordOf(241), '3', files, error)) << error;
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "Map3.chr");
  EXPECT_EQ(files[1].name, "Chr31.iff");
  EXPECT_EQ(files[2].name, "Chr32.iff");
  ASSERT_TRUE(EncodeAmeMap(RecordOf(0), 'B', files, error)) << error;
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].name, "ChrB1.iff");
}

// Our Tame and Ame files read by an independent reader (Python, and Pillow
// for the tile pictures) give the map and tiles written; our reader gives
// them back too.
TEST(AmigaMaps, WrittenFilesReadBackOutsideAndIn) {
  AmigaFolder folder("written");
  TileMap map;
  map.tileWidth = map.tileHeight = 16;
  map.width = 7;
  map.height = 3;
  map.cells.assign(21, TileCell{});
  for (size_t i = 0; i < 21; ++i) {
    map.cells[i].tile = int32_t(i % 9);
    map.cells[i].attributes = uint8_t(i % 16);
    map.cells[i].bank = uint8_t(i % 4 == 1);
  }
  Bytes picture(48 * 48);
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t((i * 5 + i / 48) % 16);
  const std::vector<Rgb> palette = {{255, 128, 0}, {0, 0, 0}, {17, 34, 51}};
  AmigaMap record;
  std::string error;
  ASSERT_TRUE(EncodeAmeChrMap(map, picture, 48, 48, palette, record, error)) << error;
  ASSERT_TRUE(record.wideCells);

  std::vector<AmigaMapFile> files;
  ASSERT_TRUE(EncodeTameMap(record, 0, "lvl", files, error)) << error;
  ASSERT_EQ(files.size(), 3u);
  EXPECT_EQ(files[0].name, "lvl.dat");
  EXPECT_EQ(files[0].bytes.size(), 70u);
  EXPECT_EQ(files[0].bytes[4] * 256 + files[0].bytes[5], 0x0F80);  // (255, 128, 0)
  for (const AmigaMapFile& f : files) qrl::testing::WriteBytes(folder.path() / f.name, f.bytes);
  const json::Value outside = ParseOrFail(AmigaTool("tame " + folder.path().string() + " lvl"));
  const json::Value* cells = outside.Find("cells");
  ASSERT_TRUE(cells);
  ASSERT_EQ(cells->items.size(), 21u);
  for (size_t i = 0; i < 21; ++i)
    EXPECT_EQ((std::vector<int>{int(cells->items[i].items[0].number), int(cells->items[i].items[1].number),
                                int(cells->items[i].items[2].number)}),
              (std::vector<int>{map.cells[i].tile, map.cells[i].bank, map.cells[i].attributes}))
        << i;
  EXPECT_EQ(outside.GetNumber("tiles", 0), 9);
  AmigaMap back;
  ASSERT_TRUE(LoadFromFolder(folder.path(), "lvl.map", back, error, 2048)) << error;
  EXPECT_EQ(back.map.cells, map.cells);
  EXPECT_EQ(back.tiles, record.tiles);
  EXPECT_EQ(back.palette[0], (Rgb{255, 136, 0}));

  AmigaMap ame = record;
  for (TileCell& c : ame.map.cells) c.bank = 0;
  ame.wideCells = false;
  ASSERT_TRUE(EncodeAmeMap(ame, '5', files, error)) << error;
  for (const AmigaMapFile& f : files) qrl::testing::WriteBytes(folder.path() / f.name, f.bytes);
  const json::Value chr = ParseOrFail(AmigaTool("ame " + folder.path().string() + " 5"));
  EXPECT_EQ(chr.GetNumber("magic", 0), 0x1234);
  EXPECT_EQ(chr.GetNumber("set", 0), 4);
  EXPECT_EQ(chr.GetNumber("cell_size", 0), 2);
  EXPECT_EQ(chr.GetNumber("pictures", 0), 1);
  const json::Value* words = chr.Find("words");
  ASSERT_TRUE(words);
  for (size_t i = 0; i < 21; ++i)
    EXPECT_EQ(int(words->items[i].number), ame.map.cells[i].attributes * 1024 + ame.map.cells[i].tile) << i;
  const json::Value* size = chr.Find("size");
  ASSERT_TRUE(size && size->items.size() == 2);
  EXPECT_EQ(size->items[0].number, 320);
  EXPECT_EQ(size->items[1].number, 200);
  const json::Value* tiles = chr.Find("tile_rgb");
  ASSERT_TRUE(tiles);
  for (size_t t = 0; t < record.tiles.size(); ++t) {
    std::string ours;
    char six[7];
    for (const uint8_t v : record.tiles[t]) {
      const Rgb c = record.palette[v];
      std::snprintf(six, sizeof six, "%02x%02x%02x", c.r, c.g, c.b);
      ours += six;
    }
    EXPECT_EQ(tiles->GetString(std::to_string(t), ""), ours) << "tile " << t;
  }
  AmigaMap chrBack;
  ASSERT_TRUE(LoadAmigaMap("map5.chr",
                           [&](const std::string& name, Bytes& bytes) {
                             return ReadListedFile(ListFolderFiles(folder.path()), name, bytes);
                           },
                           chrBack, error, 0, NativeAmigaPictures()))
      << error;
  EXPECT_EQ(chrBack.map.cells, ame.map.cells);
  ASSERT_GE(chrBack.tiles.size(), record.tiles.size());
  EXPECT_EQ(AmigaTile(chrBack.tiles[8]), record.tiles[8]);
}

// The export rows write the active layer's files beside the chosen file.
TEST(AmigaMaps, ExportRowsWriteTheFilesBesideTheChosenOne) {
  AmigaFolder folder("rows");
  const std::vector<ExportFormat>& rows = ExportFormats();
  const auto row = [&](const char* name) -> const ExportFormat* {
    for (const ExportFormat& r : rows)
      if (std::string(r.name) == name) return &r;
    return nullptr;
  };
  const ExportFormat* tame = row("Tame map, 2048 tiles (.map .blk .dat)");
  const ExportFormat* ame = row("Ame / Tiertex ST map (Map?.chr, Chr?1.iff ...)");
  ASSERT_TRUE(tame && ame);
  EXPECT_EQ(tame->notYet, nullptr);
  ExportSource none;
  Bytes bytes;
  bool wrote = false;
  std::string error;
  EXPECT_FALSE(tame->writer(none, folder.path() / "a.map", bytes, wrote, error));
  EXPECT_EQ(error, "This needs a tile map.");

  ScreenMode mode;
  mode.width = 32;
  mode.height = 16;
  const std::unique_ptr<Document> tiles = MakeDocument(BuiltInSystems()[0], mode, Bytes(32 * 16, 1));
  ExportSource source;
  source.tileSetDocument = tiles.get();
  MapLayerInfo layer;
  layer.map.tileWidth = layer.map.tileHeight = 16;
  layer.map.width = 3;
  layer.map.height = 2;
  layer.map.cells.assign(6, TileCell{1});
  source.mapLayers = {layer};
  ASSERT_TRUE(tame->writer(source, folder.path() / "world.map", bytes, wrote, error)) << error;
  EXPECT_TRUE(wrote);
  for (const char* name : {"world.map", "world.dat", "world.blk"}) EXPECT_TRUE(fs::exists(folder.path() / name)) << name;
  ASSERT_TRUE(ame->writer(source, folder.path() / "level3.chr", bytes, wrote, error)) << error;
  EXPECT_TRUE(fs::exists(folder.path() / "Map3.chr"));
  EXPECT_TRUE(fs::exists(folder.path() / "Chr31.iff"));
  EXPECT_FALSE(ame->writer(source, folder.path() / "level_.chr", bytes, wrote, error));
  EXPECT_EQ(error, "Name the file Map0.chr to Map9.chr or MapA.chr to MapZ.chr: the last letter names its tile pictures.");
}

}  // namespace
}  // namespace qrl
