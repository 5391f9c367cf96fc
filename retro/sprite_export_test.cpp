// The hardware sprite export against layouts worked out by hand: the 8 x 8
// tile layouts, each format's cel encoding and size rule, the colour groups,
// the tables of frames and animations in both word orders, and the palette
// blocks; and the cel pixels that the export and the checks read.
#include "retro/sprite_export.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/tests/test_pictures.h"
#include "machines/colour_model.h"
#include "retro/sprite_pixels.h"
#include "retro/sprite_rules.h"
#include "sprites/sprite_set.h"

namespace qrl {
namespace sprite_export_test {

using Bytes = std::vector<uint8_t>;

std::vector<Rgb> Greys(int32_t count) {
  std::vector<Rgb> colours;
  for (int32_t i = 0; i < count; ++i) colours.push_back(Rgb{uint8_t(i), uint8_t(i), uint8_t(i)});
  return colours;
}

// A 64 x 64 palette picture of see-through pixels with 256 colours.
std::unique_ptr<Document> Picture(uint8_t seeThrough = 0) {
  return testing::PalettePicture(64, 64, Greys(256), 1, seeThrough);
}

void Set(Document& doc, int32_t x, int32_t y, uint8_t colour) {
  doc.layers[0].pixels[size_t(y) * size_t(doc.width) + size_t(x)] = colour;
}

void Fill(Document& doc, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t colour) {
  for (int32_t r = y; r < y + h; ++r)
    for (int32_t c = x; c < x + w; ++c) Set(doc, c, r, colour);
}

Cel CelAt(int32_t x, int32_t y, int32_t w, int32_t h) {
  Cel cel;
  cel.x = x;
  cel.y = y;
  cel.w = w;
  cel.h = h;
  return cel;
}

AnimationStep ShowCel(int32_t cel, int32_t frames = 1) {
  AnimationStep step;
  step.cel = cel;
  step.frames = frames;
  return step;
}

// Gives the document one sprite named "Ship" whose one animation shows each
// of the cels in turn.
void OneSprite(Document& doc, std::vector<Cel> cels) {
  Sprite sprite = Sprite::MakeNew("Ship");
  sprite.cels = std::move(cels);
  for (size_t i = 0; i < sprite.cels.size(); ++i) sprite.animations[0].steps.push_back(ShowCel(int32_t(i)));
  doc.sprites.sprites = {sprite};
}

struct Exported {
  bool ok = false;
  SpriteExportData data;
  std::string error;
};

Exported Export(const Document& doc, int32_t kind) {
  Exported e;
  e.ok = ExportSprites(doc, 1, kind, e.data, e.error);
  return e;
}

// The 16-bit words in a byte order.
Bytes Words(bool big, std::initializer_list<int64_t> words) {
  Bytes out;
  for (int64_t w : words) {
    const uint16_t v = uint16_t(w);
    if (big)
      out.insert(out.end(), {uint8_t(v >> 8), uint8_t(v)});
    else
      out.insert(out.end(), {uint8_t(v), uint8_t(v >> 8)});
  }
  return out;
}

// The word that, in this byte order, puts the flags byte before the group byte.
int64_t FlagsThenGroup(bool big, int32_t flags, int32_t group) { return big ? flags << 8 | group : group << 8 | flags; }

// Sets the user's colour rounding for one test and puts the old one back.
struct RoundingScope {
  int32_t saved = ColourRounding();
  explicit RoundingScope(int32_t method) { SetColourRounding(method); }
  ~RoundingScope() { SetColourRounding(saved); }
};

TEST(SpriteFormats, TableRowsAndTheirMachines) {
  struct Row {
    const char* name;
    const char* machine;
    bool bigEndian;
  };
  const Row rows[] = {
      {"Raw (one byte a pixel)", "", false},
      {"NES (2-bit planar tiles)", "NES", false},
      {"Game Boy (2-bit tiles)", "Game Boy", false},
      {"Game Boy Color (2-bit tiles)", "Game Boy Color", false},
      {"Master System (4-bit tiles)", "Master System", false},
      {"Mega Drive (4-bit tiles, column by column)", "Mega Drive (H40)", true},
      {"SNES (4-bit planar tiles)", "SNES", false},
      {"PC Engine (16 x 16 pieces)", "PC Engine", false},
      {"C64 hires (63-byte sprites)", "C64 (hires)", false},
      {"C64 multicolour (63-byte sprites)", "C64 (multicolour)", false},
      {"Amiga (sprite words with control words)", "Amiga OCS", true},
      {"Spectrum Next 8-bit (256-byte patterns)", "Spectrum Next", false},
      {"Spectrum Next 4-bit (128-byte patterns)", "Spectrum Next", false},
  };
  const std::vector<SpriteFormat>& formats = SpriteFormats();
  ASSERT_EQ(formats.size(), std::size(rows));
  EXPECT_EQ(&formats, &SpriteFormats());
  for (size_t i = 0; i < formats.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(formats[i].kind, int32_t(i));
    EXPECT_EQ(formats[i].name, rows[i].name);
    EXPECT_EQ(formats[i].machine, rows[i].machine);
    EXPECT_EQ(formats[i].bigEndian, rows[i].bigEndian);
    // Every machine named has its row of sprite rules.
    EXPECT_EQ(FindSpriteRules(formats[i].machine) != nullptr, i != 0);
  }
}

// Two 8 x 8 tiles of values, drawn in a 16-wide buffer so that the stride
// counts: rows 0, 1 and 7 use values 0-3 only; the 4-bit tile adds row 2.
//   row 0: 0 1 2 3 0 1 2 3   planes 0x55 0x33
//   row 1: 3 3 3 3 0 0 0 0   planes 0xF0 0xF0
//   row 2: 4 4 8 8 12 12 15 0   planes 0x02 0x02 0xCE 0x3E
//   row 7: 1 0 0 0 0 0 0 0   planes 0x80 0x00
Bytes TileBuffer(bool fourBit) {
  Bytes buffer(16 * 8, 9);  // the other tile of the buffer, never read
  const uint8_t rows[4][8] = {
      {0, 1, 2, 3, 0, 1, 2, 3}, {3, 3, 3, 3, 0, 0, 0, 0}, {4, 4, 8, 8, 12, 12, 15, 0}, {1, 0, 0, 0, 0, 0, 0, 0}};
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t x = 0; x < 8; ++x) {
      uint8_t v = 0;
      if (r == 0) v = rows[0][x];
      if (r == 1) v = rows[1][x];
      if (r == 2 && fourBit) v = rows[2][x];
      if (r == 7) v = rows[3][x];
      buffer[size_t(r) * 16 + size_t(x)] = v;
    }
  return buffer;
}

struct TileCase {
  int32_t kind;
  bool fourBit;
  Bytes expected;
};

const std::vector<TileCase>& TileCases() {
  static const std::vector<TileCase> cases = {
      {1, false, {0x55, 0xF0, 0, 0, 0, 0, 0, 0x80, 0x33, 0xF0, 0, 0, 0, 0, 0, 0}},
      {2, false, {0x55, 0x33, 0xF0, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0}},
      {3, false, {0x55, 0x33, 0xF0, 0xF0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0}},
      {4, true, {0x55, 0x33, 0, 0, 0xF0, 0xF0, 0, 0, 0x02, 0x02, 0xCE, 0x3E, 0,    0, 0, 0,
                 0,    0,    0, 0, 0,    0,    0, 0, 0,    0,    0,    0,    0x80, 0, 0, 0}},
      {5, true, {0x01, 0x23, 0x01, 0x23, 0x33, 0x33, 0, 0, 0x44, 0x88, 0xCC, 0xF0, 0,    0, 0, 0,
                 0,    0,    0,    0,    0,    0,    0, 0, 0,    0,    0,    0,    0x10, 0, 0, 0}},
      {6, true, {0x55, 0x33, 0xF0, 0xF0, 0x02, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0,
                 0,    0,    0,    0,    0xCE, 0x3E, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0}},
  };
  return cases;
}

TEST(SpriteExport, TileLayoutsOfThePlanarAndPackedKinds) {
  for (const TileCase& c : TileCases()) {
    SCOPED_TRACE(c.kind);
    const Bytes buffer = TileBuffer(c.fourBit);
    Bytes out = {0xAA};  // appended to, not replaced
    EncodeSpriteTile(c.kind, buffer.data(), 16, out);
    Bytes expected = {0xAA};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(out, expected);
  }
  for (int32_t kind : {-1, 0, 7, 8, 10, 11, 12, 13}) {
    const Bytes buffer = TileBuffer(true);
    Bytes out;
    EncodeSpriteTile(kind, buffer.data(), 16, out);
    EXPECT_TRUE(out.empty()) << kind;
  }
}

// An 8 x 8 cel holding the tile fixture as colour numbers gives the tile's
// bytes, one tile, and the summary names the tiles.
TEST(SpriteExport, OneTileCelOfEachTileKind) {
  for (const TileCase& c : TileCases()) {
    SCOPED_TRACE(c.kind);
    auto doc = Picture();
    const Bytes buffer = TileBuffer(c.fourBit);
    for (int32_t r = 0; r < 8; ++r)
      for (int32_t x = 0; x < 8; ++x) Set(*doc, 8 + x, 16 + r, buffer[size_t(r) * 16 + size_t(x)]);
    OneSprite(*doc, {CelAt(8, 16, 8, 8)});
    const Exported e = Export(*doc, c.kind);
    ASSERT_TRUE(e.ok) << e.error;
    EXPECT_EQ(e.data.patterns, c.expected);
    EXPECT_EQ(e.data.summary, SpriteFormats()[size_t(c.kind)].name +
                                  ". Patterns: 1 8 x 8 tiles. Tables: " + (c.kind == 5 ? "big" : "little") +
                                  "-endian 16-bit words (see SpriteExport for the layout).");
  }
}

// A 16 x 16 cel of four flat tiles (colours 1, 2 across the top, 3 and 1
// below): the NES takes them row by row, the Mega Drive column by column.
TEST(SpriteExport, TileOrderRowByRowAndColumnByColumn) {
  auto doc = Picture();
  Fill(*doc, 0, 0, 8, 8, 1);
  Fill(*doc, 8, 0, 8, 8, 2);
  Fill(*doc, 0, 8, 8, 8, 3);
  Fill(*doc, 8, 8, 8, 8, 1);
  OneSprite(*doc, {CelAt(0, 0, 16, 16)});
  const auto flat = [](int32_t kind, uint8_t value) {
    std::vector<uint8_t> tile(64, value), out;
    EncodeSpriteTile(kind, tile.data(), 8, out);
    return out;
  };
  const auto join = [](std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const Exported nes = Export(*doc, 1);
  ASSERT_TRUE(nes.ok) << nes.error;
  EXPECT_EQ(nes.data.patterns, join({flat(1, 1), flat(1, 2), flat(1, 3), flat(1, 1)}));
  EXPECT_EQ(flat(1, 3), Bytes(16, 0xFF));
  const Exported md = Export(*doc, 5);
  ASSERT_TRUE(md.ok) << md.error;
  // top-left, bottom-left, top-right, bottom-right
  EXPECT_EQ(md.data.patterns, join({Bytes(32, 0x11), Bytes(32, 0x33), Bytes(32, 0x22), Bytes(32, 0x11)}));
  EXPECT_NE(md.data.summary.find("Patterns: 4 8 x 8 tiles."), std::string::npos);
}

// A 16 x 32 cel becomes two pieces of four planes of sixteen words each,
// the leftmost pixel in bit 15, least significant byte first.
TEST(SpriteExport, PcEnginePieces) {
  auto doc = Picture();
  Set(*doc, 0, 0, 1);    // plane 0 of row 0: 0x8000
  Set(*doc, 15, 0, 2);   // plane 1 of row 0: 0x0001
  Set(*doc, 1, 15, 15);  // every plane of row 15: 0x4000
  Set(*doc, 0, 16, 3);   // second piece, planes 0 and 1 of row 0: 0x8000
  OneSprite(*doc, {CelAt(0, 0, 16, 32)});
  const Exported e = Export(*doc, 7);
  ASSERT_TRUE(e.ok) << e.error;
  Bytes expected(256, 0);
  expected[1] = 0x80;
  expected[32] = 0x01;
  for (size_t plane = 0; plane < 4; ++plane) expected[plane * 32 + 31] = 0x40;
  expected[128 + 1] = 0x80;
  expected[128 + 33] = 0x80;
  EXPECT_EQ(e.data.patterns, expected);
  EXPECT_EQ(e.data.summary,
            "PC Engine (16 x 16 pieces). Patterns: 2 16 x 16 pieces. Tables: little-endian 16-bit words (see "
            "SpriteExport for the layout).");
  // Any multiple of 16 passes here; the rules check names the machine's sizes.
  OneSprite(*doc, {CelAt(0, 0, 48, 16)});
  EXPECT_NE(Export(*doc, 7).data.summary.find("Patterns: 3 16 x 16 pieces"), std::string::npos);
}

TEST(SpriteExport, C64SpritesOf63BytesAndAPad) {
  auto hires = Picture();
  Set(*hires, 0, 0, 1);    // byte 0 bit 7
  Set(*hires, 9, 1, 1);    // row 1 byte 1 bit 6
  Set(*hires, 23, 20, 1);  // byte 62 bit 0
  OneSprite(*hires, {CelAt(0, 0, 24, 21)});
  const Exported h = Export(*hires, 8);
  ASSERT_TRUE(h.ok) << h.error;
  Bytes expected(64, 0);
  expected[0] = 0x80;
  expected[4] = 0x40;
  expected[62] = 0x01;
  EXPECT_EQ(h.data.patterns, expected);
  EXPECT_NE(h.data.summary.find("Patterns: 1 sprites."), std::string::npos);

  // Multicolour bytes take the even columns only: 1, 2, 3, 1 at columns 0,
  // 2, 4, 6 give 01 10 11 01; the odd column 1 is ignored.
  auto multi = Picture();
  Set(*multi, 0, 0, 1);
  Set(*multi, 1, 0, 3);
  Set(*multi, 2, 0, 2);
  Set(*multi, 4, 0, 3);
  Set(*multi, 6, 0, 1);
  Set(*multi, 8, 0, 2);
  Set(*multi, 22, 20, 3);
  OneSprite(*multi, {CelAt(0, 0, 24, 21)});
  const Exported m = Export(*multi, 9);
  ASSERT_TRUE(m.ok) << m.error;
  expected.assign(64, 0);
  expected[0] = 0x6D;
  expected[1] = 0x80;
  expected[62] = 0x03;
  EXPECT_EQ(m.data.patterns, expected);
}

TEST(SpriteExport, AmigaWordsBetweenControlWords) {
  auto doc = Picture();
  Set(*doc, 0, 0, 1);
  Set(*doc, 15, 0, 2);
  Set(*doc, 1, 1, 3);
  OneSprite(*doc, {CelAt(0, 0, 16, 2)});
  const Exported e = Export(*doc, 10);
  ASSERT_TRUE(e.ok) << e.error;
  EXPECT_EQ(e.data.patterns, (Bytes{0, 0, 0, 0, 0x80, 0x00, 0x00, 0x01, 0x40, 0x00, 0x40, 0x00, 0, 0, 0, 0}));
  OneSprite(*doc, {CelAt(0, 0, 16, 63)});
  const Exported tall = Export(*doc, 10);
  ASSERT_TRUE(tall.ok) << tall.error;
  EXPECT_EQ(tall.data.patterns.size(), 8u + 63u * 4u);
}

// 8-bit patterns keep the see-through pixels as the see-through number
// (colour 0 is then an ordinary colour); 4-bit ones pack two pixels a byte.
TEST(SpriteExport, NextPatterns) {
  auto doc = Picture(0xE3);
  doc->layers[0].pixels.assign(doc->PixelCount(), 0xE3);
  Set(*doc, 0, 0, 5);
  Set(*doc, 1, 0, 0);
  Set(*doc, 15, 15, 0xF0);
  OneSprite(*doc, {CelAt(0, 0, 16, 16)});
  const Exported eight = Export(*doc, 11);
  ASSERT_TRUE(eight.ok) << eight.error;
  Bytes expected(256, 0xE3);
  expected[0] = 5;
  expected[1] = 0;
  expected[255] = 0xF0;
  EXPECT_EQ(eight.data.patterns, expected);
  EXPECT_EQ(eight.data.notes, std::vector<std::string>{"8-bit Next sprites: transparent pixels are colour 227; set "
                                                       "the sprite transparency index (NextReg $4B) to it."});

  auto four = Picture();
  Set(*four, 0, 0, 0x11);  // group 1: values 1 and 2
  Set(*four, 1, 0, 0x12);
  Set(*four, 15, 15, 0x1F);
  OneSprite(*four, {CelAt(0, 0, 16, 16)});
  const Exported f = Export(*four, 12);
  ASSERT_TRUE(f.ok) << f.error;
  expected.assign(128, 0);
  expected[0] = 0x12;
  expected[127] = 0x0F;
  EXPECT_EQ(f.data.patterns, expected);
  EXPECT_TRUE(f.data.notes.empty());
  // The cel's group reaches the piece in the tables: sprite count, header,
  // the cel frame's one piece, then the animation.
  const Bytes& t = f.data.tables;
  ASSERT_EQ(t.size(), 2u + 8u + 2u + 8u + 4u + 10u);
  EXPECT_EQ(t[2 + 8 + 2 + 6], 0);  // flags
  EXPECT_EQ(t[2 + 8 + 2 + 7], 1);  // group
}

// Raw patterns are the colour numbers themselves (see-through as 0) and the
// first pattern of a piece is its byte offset.
TEST(SpriteExport, RawBytesAndByteOffsets) {
  auto doc = Picture(7);
  doc->layers[0].pixels.assign(doc->PixelCount(), 7);
  Set(*doc, 0, 0, 200);
  Set(*doc, 1, 2, 0);
  Set(*doc, 10, 10, 9);
  OneSprite(*doc, {CelAt(0, 0, 2, 3), CelAt(10, 10, 4, 1)});
  const Exported e = Export(*doc, 0);
  ASSERT_TRUE(e.ok) << e.error;
  EXPECT_EQ(e.data.patterns, (Bytes{200, 0, 0, 0, 0, 0, 9, 0, 0, 0}));
  EXPECT_EQ(e.data.summary,
            "Raw (one byte a pixel). Patterns: 10 bytes. Tables: little-endian 16-bit words (see SpriteExport for the "
            "layout).");
  // Frame 1 (cel 1) holds one piece pointing at byte 6.
  const size_t frame1 = 2 + 8 + (2 + 8);
  EXPECT_EQ(e.data.tables[frame1 + 2 + 4], 6);
  EXPECT_EQ(e.data.tables[frame1 + 2 + 5], 0);
}

// The frames and animations of two sprites, in the word order of the format:
// the NES (4 colours a group) and the Mega Drive (16, big-endian) over the
// same sprites.
TEST(SpriteExport, TablesOfPosesCelFramesAndAnimations) {
  auto doc = Picture();
  Fill(*doc, 0, 0, 8, 8, 5);    // cel 0: NES group 1
  Fill(*doc, 8, 0, 8, 8, 1);    // cel 1: group 0
  Fill(*doc, 16, 0, 8, 8, 4);   // cel 2: never used, so never checked
  Fill(*doc, 24, 0, 8, 8, 10);  // cel 3: NES group 2
  Sprite ship;
  ship.name = "Ship";
  ship.originX = 8;
  ship.originY = -2;
  ship.cels = {CelAt(0, 0, 8, 8), CelAt(8, 0, 8, 8), CelAt(16, 0, 8, 8), CelAt(24, 0, 8, 8)};
  Pose pose;
  pose.pieces = {{1, -8, -8, true, false}, {0, 0, -8, false, true}};
  ship.poses = {pose};
  Animation fly;
  fly.loop = LoopMode::PingPong;
  AnimationStep first = ShowCel(3, 0);  // a length of 0 is written as 1
  first.offsetX = 1;
  first.offsetY = -1;
  AnimationStep posed;
  posed.pose = 0;
  posed.frames = 5;
  posed.moves = {{1, 2, -3}};
  fly.steps = {first, posed, ShowCel(3, 2)};  // cel 3 shown twice: one cel frame
  Animation land;
  land.loop = LoopMode::Once;
  land.steps = {ShowCel(0, 4)};
  ship.animations = {fly, land};
  // A sprite none of whose cels is used: no patterns, but its tables.
  Sprite empty;
  empty.name = "Empty";
  empty.cels = {CelAt(0, 0, 3, 3)};
  empty.poses = {Pose{}};
  Animation still;
  AnimationStep onPose;
  onPose.pose = 0;
  still.steps = {onPose};
  empty.animations = {still};
  doc->sprites.sprites = {ship, empty};

  for (int32_t kind : {1, 5}) {
    SCOPED_TRACE(kind);
    const bool big = kind == 5;
    const int32_t g0 = big ? 0 : 1, g3 = big ? 0 : 2;  // the groups of cels 0 and 3
    const Exported e = Export(*doc, kind);
    ASSERT_TRUE(e.ok) << e.error;
    EXPECT_EQ(e.data.patterns.size(), 3u * (big ? 32u : 16u));  // cels 0, 1, 3: patterns 0, 1, 2
    const Bytes expected =
        Words(big, {2,
                    // Ship: origin, three frames (the pose, cel 3, cel 0), two animations
                    8, -2, 3, 2,
                    // frame 0, the pose: piece of cel 1 (pattern 1, flip x), piece of cel 0 (pattern 0, flip y)
                    2, -8, -8, 1, FlagsThenGroup(big, 1, 0), 0, -8, 0, FlagsThenGroup(big, 2, g0),
                    // frame 1: cel 3 at minus the origin; frame 2: cel 0
                    1, -8, 2, 2, FlagsThenGroup(big, 0, g3), 1, -8, 2, 0, FlagsThenGroup(big, 0, g0),
                    // ping-pong, three steps: frame, length, offset, moves
                    1, 3, 1, 1, 1, -1, 0, 0, 5, 0, 0, 1, 1, 2, -3, 1, 2, 0, 0, 0,
                    // once, one step
                    2, 1, 2, 4, 0, 0, 0,
                    // Empty: origin, one frame (its pose, no pieces), one animation
                    0, 0, 1, 1, 0, 0, 1, 0, 6, 0, 0, 0});
    EXPECT_EQ(e.data.tables, expected);
    EXPECT_EQ(e.data.tables[0], big ? 0 : 2);
  }
}

TEST(SpriteExport, SeeThroughOnlyCelIsGroupZeroAndZeros) {
  auto doc = Picture(3);
  doc->layers[0].pixels.assign(doc->PixelCount(), 3);  // colour 3, see-through
  OneSprite(*doc, {CelAt(0, 0, 8, 8)});
  for (int32_t kind : {1, 4, 6}) {
    const Exported e = Export(*doc, kind);
    ASSERT_TRUE(e.ok) << e.error;
    EXPECT_EQ(e.data.patterns, Bytes(kind == 1 ? 16 : 32, 0)) << kind;
    EXPECT_EQ(e.data.tables[2 + 8 + 2 + 7], 0) << kind;  // group of the cel frame's piece
  }
}

TEST(SpriteExport, Refusals) {
  struct Case {
    const char* what;
    int32_t kind;
    Cel cel;
    std::vector<std::pair<Point, uint8_t>> pixels;
    const char* error;
  };
  const Cel nes = CelAt(0, 0, 8, 8);
  const Case cases[] = {
      {"kind below", -1, nes, {}, "Unknown sprite format."},
      {"kind past", 13, nes, {}, "Unknown sprite format."},
      {"two groups",
       1,
       nes,
       {{{0, 0}, 5}, {{3, 3}, 9}},
       "\"Ship\" cel 0 (8 x 8) uses colours from more than one palette of 4."},
      {"first of group",
       1,
       nes,
       {{{0, 0}, 4}},
       "\"Ship\" cel 0 (8 x 8) uses colour 4, the first of its palette, which is kept for transparency."},
      {"colours before size",
       1,
       CelAt(0, 0, 12, 8),
       {{{0, 0}, 4}},
       "\"Ship\" cel 0 (12 x 8) uses colour 4, the first of its palette, which is kept for transparency."},
      {"hires group",
       8,
       CelAt(0, 0, 24, 21),
       {{{0, 0}, 1}, {{1, 0}, 3}},
       "\"Ship\" cel 0 (24 x 21) uses colours from more than one palette of 2."},
      {"NES size",
       1,
       CelAt(0, 0, 12, 8),
       {},
       "\"Ship\" cel 0 (12 x 8) isn't a NES (2-bit planar tiles) sprite size (multiples of 8): split it into pieces "
       "that are."},
      {"PC Engine size",
       7,
       CelAt(0, 0, 24, 16),
       {},
       "\"Ship\" cel 0 (24 x 16) isn't a PC Engine (16 x 16 pieces) sprite size (16 or 32 wide, 16, 32 or 64 "
       "tall): split it into pieces that are."},
      {"C64 size",
       9,
       CelAt(0, 0, 24, 20),
       {},
       "\"Ship\" cel 0 (24 x 20) isn't a C64 multicolour (63-byte sprites) sprite size (24 x 21): split it into "
       "pieces that are."},
      {"Amiga size",
       10,
       CelAt(0, 0, 32, 16),
       {},
       "\"Ship\" cel 0 (32 x 16) isn't a Amiga (sprite words with control words) sprite size (16 wide): split it "
       "into pieces that are."},
      {"Next size",
       12,
       CelAt(0, 0, 16, 32),
       {},
       "\"Ship\" cel 0 (16 x 32) isn't a Spectrum Next 4-bit (128-byte patterns) sprite size (16 x 16): split it "
       "into pieces that are."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto doc = Picture();
    for (const auto& p : c.pixels) Set(*doc, p.first.x, p.first.y, p.second);
    OneSprite(*doc, {c.cel});
    const Exported e = Export(*doc, c.kind);
    EXPECT_FALSE(e.ok);
    EXPECT_EQ(e.error, c.error);
  }
  auto none = Picture();
  const Exported e = Export(*none, 0);
  EXPECT_FALSE(e.ok);
  EXPECT_EQ(e.error, "There are no sprites in this image.");

  // The first failing cel ends the export.
  auto two = Picture();
  OneSprite(*two, {CelAt(0, 0, 8, 8), CelAt(0, 0, 9, 8), CelAt(0, 0, 10, 8)});
  EXPECT_EQ(Export(*two, 1).error,
            "\"Ship\" cel 1 (9 x 8) isn't a NES (2-bit planar tiles) sprite size (multiples of 8): split it into "
            "pieces that are.");
}

// Palette 0's colours in each machine's format; pure red, green, blue and
// white come out the same under every rounding.
TEST(SpriteExport, PaletteBlocksAndNotes) {
  auto doc = Picture();
  doc->palettes[0].colours = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  OneSprite(*doc, {CelAt(0, 0, 8, 8)});
  const std::string noNote;
  struct Case {
    int32_t kind;
    Bytes palette;
    std::string note;
  };
  const Case cases[] = {
      {0, {0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, noNote},
      {1, {}, "NES colours come from a fixed table, so no palette file: choose the matching NES colour numbers."},
      {2, {}, "The Game Boy's sprite palettes are shades (OBP0/OBP1), so no palette file."},
      {3, {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xFF, 0x7F}, noNote},
      {4, {0x03, 0x0C, 0x30, 0x3F}, noNote},
      {5, {0x00, 0x0E, 0x00, 0xE0, 0x0E, 0x00, 0x0E, 0xEE}, noNote},
      {6, {0x1F, 0x00, 0xE0, 0x03, 0x00, 0x7C, 0xFF, 0x7F}, noNote},
      {7, {0x38, 0x00, 0xC0, 0x01, 0x07, 0x00, 0xFF, 0x01}, noNote},
      {8,
       {},
       "C64 colours are a fixed set, so no palette file. Multicolour: colour 1 is multicolour 1 ($D025), 2 the "
       "sprite's own colour ($D027+), 3 multicolour 2 ($D026)."},
      {10, {0x0F, 0x00, 0x00, 0xF0, 0x00, 0x0F, 0x0F, 0xFF}, noNote},
      {12, {0xE0, 0x00, 0x1C, 0x00, 0x03, 0x01, 0xFF, 0x01}, noNote},
  };
  for (int32_t rounding : {kRoundMask, kRoundNearest, kRoundNearestSeen}) {
    RoundingScope scope(rounding);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " rounding " << rounding);
      const bool c64 = c.kind == 8 || c.kind == 9, sixteen = c.kind == 7 || c.kind >= 10;
      const Cel cel = c64 ? CelAt(0, 0, 24, 21) : sixteen ? CelAt(0, 0, 16, 16) : CelAt(0, 0, 8, 8);
      OneSprite(*doc, {cel});
      const Exported e = Export(*doc, c.kind);
      ASSERT_TRUE(e.ok) << e.error;
      EXPECT_EQ(e.data.palette, c.palette);
      EXPECT_EQ(e.data.notes, c.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.note});
    }
  }
}

// The palette blocks stop at the machine's colour count; the bank colours
// follow palette 0 padded to 256.
TEST(SpriteExport, PaletteLengthsWithBankColours) {
  auto doc = Picture();
  doc->palettes[0].colours = Greys(40);
  OneSprite(*doc, {CelAt(0, 0, 16, 16)});
  struct Case {
    int32_t kind;
    size_t bytes;
  };
  for (const Case& c : {Case{0, 120}, Case{3, 80}, Case{4, 32}, Case{5, 80}, Case{7, 80}, Case{10, 64}, Case{11, 80}}) {
    const Exported e = Export(*doc, c.kind);
    ASSERT_TRUE(e.ok) << e.error;
    EXPECT_EQ(e.data.palette.size(), c.bytes) << c.kind;
  }
  doc->palettes[0].bank.assign(300, Rgb{255, 0, 0});
  for (const Case& c : {Case{0, 556 * 3}, Case{3, 512}, Case{5, 128}, Case{7, 1024}, Case{12, 512}}) {
    const Exported e = Export(*doc, c.kind);
    ASSERT_TRUE(e.ok) << e.error;
    EXPECT_EQ(e.data.palette.size(), c.bytes) << c.kind;
  }
  const Exported pce = Export(*doc, 7);
  EXPECT_EQ(pce.data.palette[2 * 255], 0);     // padding black
  EXPECT_EQ(pce.data.palette[2 * 256], 0x38);  // the first bank colour, red
}

// The layer mask reaches the cel pixels: a layer left out is not exported.
TEST(SpriteExport, LayerMask) {
  auto doc = testing::PalettePicture(16, 16, Greys(256), 2);
  Fill(*doc, 0, 0, 8, 8, 1);
  doc->layers[1].pixels.assign(doc->PixelCount(), 0);
  doc->layers[1].pixels[0] = 2;
  OneSprite(*doc, {CelAt(0, 0, 8, 8)});
  SpriteExportData both, lower;
  std::string error;
  ASSERT_TRUE(ExportSprites(*doc, 3, 0, both, error)) << error;
  ASSERT_TRUE(ExportSprites(*doc, 1, 0, lower, error)) << error;
  EXPECT_EQ(both.patterns[0], 2);
  EXPECT_EQ(lower.patterns[0], 1);
}

TEST(CelPixels, RectangleFrameAndEdges) {
  auto doc = testing::PalettePicture(4, 3, Greys(16), 1, 9);
  for (size_t i = 0; i < doc->PixelCount(); ++i) doc->layers[0].pixels[i] = uint8_t(i);
  ASSERT_EQ(doc->AddFrame(1, true), 1);
  doc->SetCurrentFrame(1);
  doc->layers[0].pixels.assign(doc->PixelCount(), 5);
  doc->SetCurrentFrame(0);

  struct Case {
    const char* what;
    Cel cel;
    Bytes expected;
  };
  Cel onFrame1 = CelAt(2, 1, 2, 1);
  onFrame1.frame = 1;
  Cel pastLast = onFrame1;
  pastLast.frame = 7;
  Cel beforeFirst = CelAt(2, 1, 2, 1);
  beforeFirst.frame = -3;
  Cel turned = CelAt(0, 0, 2, 1);
  turned.rotated = true;  // the stored rectangle, not turned back
  const Case cases[] = {
      {"inside", CelAt(1, 1, 2, 2), {5, 6, 9, 10}},
      {"over the edges", CelAt(-1, 2, 3, 2), {9, 8, 9, 9, 9, 9}},
      {"frame 1", onFrame1, {5, 5}},
      {"past the last frame", pastLast, {5, 5}},
      {"before the first frame", beforeFirst, {6, 7}},
      {"empty size", CelAt(3, 0, 0, -2), {3}},
      {"far away", CelAt(2000000000, -2000000000, 2, 1), {9, 9}},
      {"turned", turned, {0, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(CelPixels(*doc, c.cel, 1), c.expected) << c.what;
  EXPECT_EQ(CelPixels(*doc, CelAt(0, 0, 2, 1), 0), (Bytes{9, 9}));  // no layer in the mask
}

}  // namespace sprite_export_test
}  // namespace qrl
