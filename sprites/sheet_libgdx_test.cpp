// libGDX atlases: both layouts read into the sheet record (pages, indices,
// turns, trims from the bottom-up offsets, nine-patch splits), the older
// layout written byte for byte, sets of sheets as the pages of one atlas, the
// refusals, and what we write read by an outside parser
// (tests/libgdx_atlas_read.py).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sprites/sheet_data.h"
#include "sprites/tests/sheet_judge.h"

namespace qrl {
namespace libgdx_test {

// Fields not set here keep the record's defaults, so a comparison with a sprite that was read
// expects no turn, trim or nine-patch unless one of the wrappers below adds it.
SheetSprite AtlasSprite(std::string name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t page = 0) {
  SheetSprite s;
  s.name = std::move(name);
  s.x = x;
  s.y = y;
  s.w = w;
  s.h = h;
  s.page = page;
  return s;
}

// Takes the sprite by value and returns the changed copy, so these wrappers can be nested in any
// order. trimY counts down from the top of the untrimmed picture, while the atlas offset counts up
// from its bottom: a 6-high region in a 16-high picture with offset 3 has trimY 16 - 3 - 6 = 7.
SheetSprite Trimmed(SheetSprite s, int32_t trimX, int32_t trimY, int32_t sourceW, int32_t sourceH) {
  s.trimX = trimX;
  s.trimY = trimY;
  s.sourceW = sourceW;
  s.sourceH = sourceH;
  return s;
}

// Both flags go together, as the reader sets them for "rotate: true" and "rotate: 90". With
// rotated alone a sprite counts as turned clockwise, which the writer refuses.
SheetSprite Turned(SheetSprite s) {
  s.rotated = s.anticlockwise = true;
  return s;
}

// The order here is left, top, right, bottom, but a split line goes left, right, top, bottom. So
// "split: 4, 4, 2, -1" on an untrimmed region is written as Nine(s, 4, 2, 4, 0).
SheetSprite Nine(SheetSprite s, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  s.nineLeft = left;
  s.nineTop = top;
  s.nineRight = right;
  s.nineBottom = bottom;
  return s;
}

// The check isn't fatal, because gtest's fatal assertions can't be used in a function that returns
// a value. After a failed read the caller goes on with a partly filled sheet, so tests that index
// its sprites should check their count first.
SheetData ReadAtlas(const std::string& text) {
  SheetData sheet;
  std::string error;
  EXPECT_TRUE(ReadLibgdxAtlas(text, sheet, error)) << error;
  return sheet;
}

// Two pages in the older layout as libGDX's packer writes it: a leading
// blank line, indented region lines, every optional line present.
const char* const kOldAtlas =
    "\n"
    "pack.png\n"
    "size: 64, 32\n"
    "format: RGBA8888\n"
    "filter: Nearest, Nearest\n"
    "repeat: none\n"
    "walk\n"
    "  rotate: false\n"
    "  xy: 0, 0\n"
    "  size: 10, 6\n"
    "  orig: 16, 16\n"
    "  offset: 2, 3\n"
    "  index: 3\n"
    "button\n"
    "  rotate: true\n"
    "  xy: 10, 0\n"
    "  size: 8, 12\n"
    "  split: 4, 4, 2, -1\n"
    "  pad: 1, 1, 1, 1\n"
    "  orig: 8, 12\n"
    "  offset: 0, 0\n"
    "  index: -1\n"
    "\n"
    "pack2.png\n"
    "size: 128, 128\n"
    "format: RGBA8888\n"
    "filter: Linear,Linear\n"
    "repeat: none\n"
    "walk\n"
    "  rotate: false\n"
    "  xy: 0, 0\n"
    "  size: 20, 20\n"
    "  orig: 20, 20\n"
    "  offset: 0, 0\n"
    "  index: 4\n";

// The same atlas in the newer layout: no indentation needed, "bounds" and
// "offsets", "rotate: 90", the index before the bounds, a "pma" header line.
const char* const kNewAtlas =
    "pack.png\n"
    "size:64,32\n"
    "format:RGBA8888\n"
    "filter:Nearest,Nearest\n"
    "repeat:none\n"
    "pma:true\n"
    "walk\n"
    "index:3\n"
    "bounds:0,0,10,6\n"
    "offsets:2,3,16,16\n"
    "button\n"
    "   bounds: 10, 0, 8, 12\n"
    "   rotate: 90\n"
    "   split: 4, 4, 2, -1\n"
    "   pad: 1, 1, 1, 1\n"
    "\n"
    "pack2.png\n"
    "size: 128, 128\n"
    "walk\n"
    "   index: 4\n"
    "   bounds: 0, 0, 20, 20\n";

// The record both constants above must give. Width and height come from the first page alone, and
// the 128 x 128 of pack2.png appears nowhere in it.
SheetData ExpectedPackSheet() {
  SheetData sheet;
  sheet.format = "libgdx";
  sheet.picture = "pack.png";
  sheet.width = 64;
  sheet.height = 32;
  sheet.pages = {"pack.png", "pack2.png"};
  // The index becomes part of the name, padded to four digits, which also keeps the two walk
  // regions apart in the check for repeated names. Their other difference is the page number,
  // counted from 0. The button's orig equals its size with no offset, so it has no trim, and its
  // split of -1 at the bottom becomes 0.
  sheet.sprites = {Trimmed(AtlasSprite("walk_0003", 0, 0, 10, 6), 2, 7, 16, 16),
                   Nine(Turned(AtlasSprite("button", 10, 0, 8, 12)), 4, 2, 4, 0),
                   AtlasSprite("walk_0004", 0, 0, 20, 20, 1)};
  return sheet;
}

// The reader cuts lines at the line feed alone, so the carriage return stays at the end of each
// line until trimming takes it off.
std::string WithCrlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(LibgdxAtlas, ReadsBothLayoutsWithSeveralPages) {
  // The byte-order mark case passes only if the mark stays out of the first page's name. The last
  // text leaves out the second page's size and some orig, offset and index lines without changing
  // the record: none of them says more than the defaults do. Its run of blank lines makes no empty
  // page, since a blank line just marks the next filled line as a page name.
  const std::pair<const char*, std::string> cases[] = {
      {"older layout", kOldAtlas},
      {"newer layout", kNewAtlas},
      {"older layout, CRLF", WithCrlf(kOldAtlas)},
      {"newer layout after a byte-order mark", "\xEF\xBB\xBF" + std::string(kNewAtlas)},
      {"newer layout, CRLF", WithCrlf(kNewAtlas)},
      {"older layout, tabs and trailing blanks", "\n\tpack.png \t\nsize:64 x 32\nwalk\t\n\trotate: false\n\txy:0,0\n"
                                                 "\tsize:10,6\n\torig:16,16\n\toffset:2,3\n\tindex:3\n"
                                                 "button\n  rotate: true\n  xy: 10, 0\n  size: 8, 12\n"
                                                 "  split: 4,4,2,-1\n\n\n\npack2.png\nwalk\n  size: 20, 20\n"
                                                 "  xy: 0,0\n  index: 4 \n"},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    EXPECT_EQ(ReadAtlas(text), ExpectedPackSheet());
  }
}

// Each case is the body of a single region named r, compared as a whole sprite, so a line that
// should be ignored must leave the other fields alone too.
TEST(LibgdxAtlas, RegionLines) {
  struct Case {
    const char* lines;  // after "p.png\nsize: 64, 64\nr\n"
    SheetSprite sprite;
  };
  // An index that isn't a number counts as 0, one that is too long is held at 2147483647, and "7b"
  // gives its leading 7. In "x1,, -x2 x" the minus has no digit right after it, so the numbers are
  // 1 and 2. With the 10 x 6 region at 2, 7 in a 16 x 16 picture, a split of 1, 1, 1, 1 grows by
  // what was trimmed on each side: left 1 + 2 = 3, right 1 + 4 = 5, top 1 + 7 = 8, bottom 1 + 3 =
  // 4.
  const Case cases[] = {
      {"  xy: 1, 2\n  size: 3, 4\n", AtlasSprite("r", 1, 2, 3, 4)},
      {"  xy: 1, 2\n  size: 3, 4\n  index: -1\n", AtlasSprite("r", 1, 2, 3, 4)},
      {"  xy: 1, 2\n  size: 3, 4\n  index: 12345\n", AtlasSprite("r_12345", 1, 2, 3, 4)},
      {"  xy: 1, 2\n  size: 3, 4\n  index: 0\n", AtlasSprite("r_0000", 1, 2, 3, 4)},
      {"  xy: 1, 2\n  size: 3, 4\n  index: first\n", AtlasSprite("r_0000", 1, 2, 3, 4)},
      {"  xy: 1, 2\n  size: 3, 4\n  index: 99999999999\n", AtlasSprite("r_2147483647", 1, 2, 3, 4)},
      {"  xy: 1, 2\n  size: 3, 4\n  index: 7b\n", AtlasSprite("r_0007", 1, 2, 3, 4)},
      {"  rotate: 90\n  xy: 1, 2\n  size: 3, 4\n", Turned(AtlasSprite("r", 1, 2, 3, 4))},
      {"  rotate: 270\n  xy: 1, 2\n  size: 3, 4\n", AtlasSprite("r", 1, 2, 3, 4)},
      {"  rotate: false\n  xy: 1, 2\n  size: 3, 4\n", AtlasSprite("r", 1, 2, 3, 4)},
      {"  rotate: True\n  xy: 1, 2\n  size: 3, 4\n", AtlasSprite("r", 1, 2, 3, 4)},
      {"  rotate: true\n  rotate: false\n  xy: 1, 2\n  size: 3, 4\n", AtlasSprite("r", 1, 2, 3, 4)},
      // An orig equal to the size with no offset is no trim.
      {"  xy: 1, 2\n  size: 3, 4\n  orig: 3, 4\n  offset: 0, 0\n", AtlasSprite("r", 1, 2, 3, 4)},
      {"  xy: 0, 0\n  size: 10, 6\n  orig: 16, 16\n  offset: 2, 3\n", Trimmed(AtlasSprite("r", 0, 0, 10, 6), 2, 7, 16, 16)},
      {"  xy: 0, 0\n  size: 3, 4\n  orig: 3, 4\n  offset: 1, 0\n", Trimmed(AtlasSprite("r", 0, 0, 3, 4), 1, 0, 3, 4)},
      {"  xy: 0, 0\n  size: 3, 4\n  orig: 0, 4\n  offset: 1, 0\n", AtlasSprite("r", 0, 0, 3, 4)},
      {"  bounds: 0, 0, 10, 6\n  offsets: 2, 3, 16, 16\n", Trimmed(AtlasSprite("r", 0, 0, 10, 6), 2, 7, 16, 16)},
      // The split measured in the untrimmed picture; negative parts count as 0.
      {"  xy: 0, 0\n  size: 8, 8\n  split: 4, 4, 2, -1\n", Nine(AtlasSprite("r", 0, 0, 8, 8), 4, 2, 4, 0)},
      {"  xy: 0, 0\n  size: 10, 6\n  orig: 16, 16\n  offset: 2, 3\n  split: 1, 1, 1, 1\n",
       Nine(Trimmed(AtlasSprite("r", 0, 0, 10, 6), 2, 7, 16, 16), 3, 8, 5, 4)},
      {"  xy: 0, 0\n  size: 8, 8\n  split: 1, 2, 3\n", AtlasSprite("r", 0, 0, 8, 8)},
      // Values that don't give the stated count of numbers change nothing;
      // unknown keys and "pad" are passed over.
      {"  xy: 5\n  size: 3, 4\n", AtlasSprite("r", 0, 0, 3, 4)},
      {"  xy: 1, 2\n  size: 3, 4\n  bounds: 9, 9, 9\n  pad: 1, 1, 1, 1\n  colour: 1, 2\n  Size: 9, 9\n",
       AtlasSprite("r", 1, 2, 3, 4)},
      {"  xy: x1,, -x2 x\n  size: 3 by 4\n", AtlasSprite("r", 1, 2, 3, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    // The region's name has to come before the case's lines: until a page's first region starts,
    // its lines are read as header lines, and all but "size" are passed over.
    const SheetData sheet = ReadAtlas(std::string("p.png\nsize: 64, 64\nr\n") + c.lines);
    // Fatal, because the next line indexes the vector; a failure here also ends the cases that
    // follow.
    ASSERT_EQ(sheet.sprites.size(), 1u);
    EXPECT_EQ(sheet.sprites[0], c.sprite);
  }
}

// Three readable texts and then a list of refused ones, all about what belongs to a page and what
// to a region.
TEST(LibgdxAtlas, PagesHeadersAndDroppedRegions) {
  // The second page's size stays its own; its regions are on page 1.
  SheetData sheet = ReadAtlas("a.png\nsize: 10, 20\nr\n  xy: 0, 0\n  size: 2, 2\n\nb.png\nsize: 99, 99\ns\n"
                              "  xy: 1, 1\n  size: 2, 2\n\nc.png\n");
  EXPECT_EQ(sheet.picture, "a.png");
  // A page without regions stays in the list, so the page numbers of sprites keep matching
  // positions in it.
  EXPECT_EQ(sheet.pages, (std::vector<std::string>{"a.png", "b.png", "c.png"}));
  EXPECT_EQ(sheet.width, 10);
  EXPECT_EQ(sheet.height, 20);
  ASSERT_EQ(sheet.sprites.size(), 2u);
  EXPECT_EQ(sheet.sprites[1], AtlasSprite("s", 1, 1, 2, 2, 1));

  // After a blank line the next line is a page name, colon or not; header
  // lines before the first region are ignored, and so is an unreadable size.
  sheet = ReadAtlas("a.png\nsize: 7\nfilter: Linear\nxy: 4, 4\nr\n  xy: 0, 0\n  size: 2, 2\n\nkey: value.png\n"
                    "xy: 3, 3\ns\n  xy: 1, 1\n  size: 2, 2\n");
  EXPECT_EQ(sheet.pages, (std::vector<std::string>{"a.png", "key: value.png"}));
  // "size: 7" holds one number where two are needed, so the size stays 0. The reader takes a page
  // size of 0 as unknown and then limits regions by the 32-bit range alone.
  EXPECT_EQ(sheet.width, 0);
  EXPECT_EQ(sheet.height, 0);
  ASSERT_EQ(sheet.sprites.size(), 2u);
  // The "xy: 4, 4" in the header came before any region, so it must not move the first one.
  EXPECT_EQ(sheet.sprites[0], AtlasSprite("r", 0, 0, 2, 2));
  EXPECT_EQ(sheet.sprites[1], AtlasSprite("s", 1, 1, 2, 2, 1));

  // Regions without a size, or with an empty or negative one, are dropped.
  sheet = ReadAtlas("a.png\nnone\n  xy: 1, 1\nflat\n  xy: 1, 1\n  size: 0, 4\nback\n  bounds: 0, 0, -3, 4\n"
                    "kept\n  xy: 2, 2\n  size: 1, 1\n");
  // Such regions are taken out before the checks for page bounds and repeated names, so they can't
  // cause a refusal either. Here one has no size line, one is 0 wide and one is -3 wide.
  ASSERT_EQ(sheet.sprites.size(), 1u);
  EXPECT_EQ(sheet.sprites[0].name, "kept");

  // Both ways to end up with nothing: no page name at all, or pages whose regions are missing or
  // all dropped for their size.
  const char* const empty[] = {"", "\n\n", "a.png\nsize: 4, 4\nformat: RGBA8888\n", "a.png\nnone\n  xy: 1, 1\n",
                               "a.png\nr\n  bounds: 0, 0, 0, 0\n\nb.png\ns\n  size: 4, -4\n"};
  for (const char* text : empty) {
    SCOPED_TRACE(text);
    // A new record for each text, because the reader appends to the pages and sprites it is given
    // and doesn't clear them.
    SheetData refused;
    std::string error;
    EXPECT_FALSE(ReadLibgdxAtlas(text, refused, error));
    EXPECT_EQ(error, "The libGDX atlas has no regions in it.");
  }
}

TEST(LibgdxAtlas, RefusesRegionsOffTheirPageAndRepeatedNames) {
  // The far edge is compared in 64 bits: 8 + 9 = 17 is over 16, and 2147483000 plus a width held
  // at 2147483647 is over the limit where a 32-bit sum would wrap round. Names are compared over
  // the whole atlas, not page by page, and after the index is added, so r with index 1 collides
  // with a plain r_0001. The message also uses that final name, as r_0002 shows.
  const std::pair<const char*, const char*> cases[] = {
      {"a.png\nsize: 16, 16\nr\n  xy: 8, 0\n  size: 9, 4\n", "The libGDX atlas puts the region \"r\" outside its page."},
      {"a.png\nsize: 16, 16\nr\n  xy: 0, 13\n  size: 4, 4\n", "The libGDX atlas puts the region \"r\" outside its page."},
      // Turned, a region takes its height across and its width down.
      {"a.png\nsize: 16, 16\nr\n  rotate: true\n  xy: 0, 0\n  size: 4, 17\n",
       "The libGDX atlas puts the region \"r\" outside its page."},
      {"a.png\nr\n  xy: -1, 0\n  size: 4, 4\n", "The libGDX atlas puts the region \"r\" outside its page."},
      {"a.png\nr\n  xy: 0, -5\n  size: 4, 4\n", "The libGDX atlas puts the region \"r\" outside its page."},
      {"a.png\nr\n  xy: 2147483000, 0\n  size: 99999999999, 4\n",
       "The libGDX atlas puts the region \"r\" outside its page."},
      // Each page is checked against its own size.
      {"a.png\nsize: 64, 64\n\nb.png\nsize: 8, 8\nr\n  index: 2\n  xy: 8, 0\n  size: 4, 4\n",
       "The libGDX atlas puts the region \"r_0002\" outside its page."},
      {"a.png\nr\n  xy: 0, 0\n  size: 4, 4\n\nb.png\nr\n  xy: 0, 0\n  size: 4, 4\n",
       "The libGDX atlas has two regions named \"r\"."},
      {"a.png\nr\n  xy: 0, 0\n  size: 4, 4\n  index: 1\nr_0001\n  xy: 4, 0\n  size: 4, 4\n",
       "The libGDX atlas has two regions named \"r_0001\"."},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    SheetData sheet;
    std::string error;
    EXPECT_FALSE(ReadLibgdxAtlas(text, sheet, error));
    EXPECT_EQ(error, message);
  }
  // A region that exactly fills its page, and one on a page of no size.
  SheetData sheet = ReadAtlas("a.png\nsize: 16, 8\nr\n  rotate: 90\n  xy: 8, 0\n  size: 8, 8\n\nb.png\ns\n"
                              "  xy: 5000, 5000\n  size: 4, 4\n");
  // An edge that lands exactly on the page's edge is allowed: 8 + 8 = 16 across and 0 + 8 = 8
  // down. The second page has no size line, so 5000, 5000 is accepted on it.
  EXPECT_EQ(sheet.sprites.size(), 2u);
}

// The whole text is compared, so a change in spacing, line order or an optional line shows up
// here.
TEST(LibgdxAtlas, WritesTheOlderLayout) {
  SheetData sheet;
  sheet.picture = "hero.png";
  sheet.width = 64;
  sheet.height = 32;
  // The writer names its page from picture alone. The second name isn't written, and the button,
  // though on page 1, comes out under hero.png like the rest.
  sheet.pages = {"hero.png", "other.png"};
  SheetSprite stand = AtlasSprite("stand.png", 0, 0, 16, 16);
  // Pivot, duration and outline have no line in the atlas text, so setting them must leave the
  // output as it is.
  stand.hasPivot = true;
  stand.duration = 100;
  stand.outline = {0, 0, 16, 0, 16, 16};
  // For walk_0003 the writer turns trimY back into an offset from the bottom, 16 - 7 - 6 = 3, and
  // takes the index off the name. The four zero insets of flat give no split line, just like a
  // sprite that has no nine-patch.
  sheet.sprites = {stand,
                   Trimmed(AtlasSprite("walk_0003", 16, 0, 10, 6), 2, 7, 16, 16),
                   Nine(Turned(AtlasSprite("button", 26, 0, 8, 12, 1)), 4, 2, 4, 0),
                   Nine(AtlasSprite("flat", 40, 0, 4, 4), 0, 0, 0, 0)};
  // The output starts filled to show that the text replaces what was there and isn't added to it.
  std::string out = "old", error;
  ASSERT_TRUE(sheet.WriteLibgdx(out, error)) << error;
  EXPECT_EQ(out,
            "\n"
            "hero.png\n"
            "size: 64, 32\n"
            "format: RGBA8888\n"
            "filter: Nearest, Nearest\n"
            "repeat: none\n"
            "stand.png\n"
            "  rotate: false\n"
            "  xy: 0, 0\n"
            "  size: 16, 16\n"
            "  orig: 16, 16\n"
            "  offset: 0, 0\n"
            "  index: -1\n"
            "walk\n"
            "  rotate: false\n"
            "  xy: 16, 0\n"
            "  size: 10, 6\n"
            "  orig: 16, 16\n"
            "  offset: 2, 3\n"
            "  index: 3\n"
            "button\n"
            "  rotate: true\n"
            "  xy: 26, 0\n"
            "  size: 8, 12\n"
            "  orig: 8, 12\n"
            "  offset: 0, 0\n"
            "  index: -1\n"
            "  split: 4, 4, 2, 0\n"
            "flat\n"
            "  rotate: false\n"
            "  xy: 40, 0\n"
            "  size: 4, 4\n"
            "  orig: 4, 4\n"
            "  offset: 0, 0\n"
            "  index: -1\n");

  // Without a picture name the page is called sheet.png, and no sprites is no failure for the
  // writer. The reader would refuse this text, as it has no regions.
  SheetData unnamed;
  ASSERT_TRUE(unnamed.WriteLibgdx(out, error));
  EXPECT_EQ(out, "\nsheet.png\nsize: 0, 0\nformat: RGBA8888\nfilter: Nearest, Nearest\nrepeat: none\n");
}

TEST(LibgdxAtlas, WrittenRegionNamesAndIndices) {
  // Only an underscore and digits at the end make an index, as libGDX's own
  // packer splits names; a game finds every other region by its whole name.
  const std::pair<const char*, const char*> cases[] = {
      {"walk_0003", "walk\n  index: 3"},      {"walk10", "walk10\n  index: -1"},
      {"loading-bar1", "loading-bar1\n  index: -1"}, {"dir/walk_12", "dir/walk\n  index: 12"},
      {"walk__3", "walk_\n  index: 3"},       {"_5", "_5\n  index: -1"},
      {"0001", "0001\n  index: -1"},          {"walk_0003.png", "walk_0003.png\n  index: -1"},
      {"walk.001", "walk.001\n  index: -1"},  {"run - 7", "run - 7\n  index: -1"},
      {"dir/walk 12", "dir/walk 12\n  index: -1"}, {"hero", "hero\n  index: -1"},
      {"w1234567890", "w1234567890\n  index: -1"}, {"walk_123456789", "walk\n  index: 123456789"},
      {"walk_1234567890", "walk_1234567890\n  index: -1"},
      // Only blanks would be left of the base, or the base would lose its end.
      {"\r\r_0", "\r\r_0\n  index: -1"}, {"a\t_1", "a\t_1\n  index: -1"}, {"a\r2", "a\r2\n  index: -1"},
  };
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name);
    SheetData sheet;
    sheet.sprites = {AtlasSprite(name, 0, 0, 1, 1)};
    std::string out, error;
    ASSERT_TRUE(sheet.WriteLibgdx(out, error)) << error;
    // 13 is the length of "repeat: none" with its line feed. That is the last header line, so the
    // region's name starts right after it.
    const size_t region = out.find("repeat: none\n") + 13;
    const std::string regionName = out.substr(region, out.find('\n', region) - region);
    // There is one sprite in the sheet, so the first index line found is the one that belongs to
    // it.
    const size_t index = out.find("  index: ");
    EXPECT_EQ(regionName + "\n" + out.substr(index, out.find('\n', index) - index), expected);
  }
}

// The writer's half of the split rule: the record holds the insets from the edges of the untrimmed
// picture, and the line needs them from the edges of the stored pixels.
TEST(LibgdxAtlas, SplitLinesInTheTrimmedRegion) {
  struct Case {
    SheetSprite sprite;
    const char* split;  // "" for no split line
  };
  // In the first trimmed case each inset loses its own side's trim: left 3 - 2, right 5 - 4, top 8
  // - 7 and bottom 4 - 3 all give 1. In the last case the insets are smaller than the trims and
  // stop at 0, yet the line is still written, because the record's own insets decide whether there
  // is one.
  const Case cases[] = {
      {Nine(AtlasSprite("a", 0, 0, 8, 8), 4, 2, 4, 0), "  split: 4, 4, 2, 0\n"},
      {Nine(AtlasSprite("a", 0, 0, 8, 8), 0, 0, 0, 1), "  split: 0, 0, 0, 1\n"},
      {Nine(AtlasSprite("a", 0, 0, 8, 8), 0, 0, 0, 0), ""},
      // Trimmed 16 x 16 to 10 x 6 at 2, 7: the insets lose what was trimmed.
      {Nine(Trimmed(AtlasSprite("a", 0, 0, 10, 6), 2, 7, 16, 16), 3, 8, 5, 4), "  split: 1, 1, 1, 1\n"},
      {Nine(Trimmed(AtlasSprite("a", 0, 0, 10, 6), 2, 7, 16, 16), 1, 1, 1, 1), "  split: 0, 0, 0, 0\n"},
  };
  for (const Case& c : cases) {
    SheetData sheet;
    sheet.sprites = {c.sprite};
    std::string out, error;
    ASSERT_TRUE(sheet.WriteLibgdx(out, error)) << error;
    // 12 is the length of the index line with its line feed. The split comes last in a region, so
    // what follows is that line alone or nothing. This relies on the sprite's name having no
    // index, which keeps the value at -1.
    const size_t at = out.find("  index: -1\n") + 12;
    EXPECT_EQ(out.substr(at), c.split);
  }
}

TEST(LibgdxAtlas, WriteRefusesClockwiseTurnsAndOverlapsLeavingTheOutput) {
  SheetData sheet;
  sheet.sprites = {AtlasSprite("a", 0, 0, 4, 4), AtlasSprite("b.png", 4, 0, 4, 8)};
  // anticlockwise stays false, which makes this a clockwise turn.
  sheet.sprites[1].rotated = true;
  std::string out = "kept", error;
  EXPECT_FALSE(sheet.WriteLibgdx(out, error));
  EXPECT_EQ(error,
            "\"b.png\" is turned clockwise (TexturePacker's way), and libGDX turns them anticlockwise: pack without "
            "rotation for libGDX.");
  // The writer builds its text apart and moves it into the output as its last step, so a refusal
  // leaves the caller's text as it was.
  EXPECT_EQ(out, "kept");

  // A new sprite also clears the turn set above. At 3, 3 it shares one pixel with the 4 x 4 sprite
  // at 0, 0, and that is enough for a refusal.
  sheet.sprites[1] = AtlasSprite("b", 3, 3, 4, 4);
  EXPECT_FALSE(sheet.WriteLibgdx(out, error));
  EXPECT_EQ(error,
            "\"a\" and \"b\" overlap (packed by their outlines): a libGDX atlas only holds rectangles. Save as "
            "TexturePacker JSON, or pack again without polygons.");
  EXPECT_EQ(out, "kept");

  // A name that can't stand on a line of its own as a region name.
  for (const char* name : {"", " \t", "a:b", "two\nlines"}) {
    SCOPED_TRACE(name);
    // Placed beside the first sprite, since the overlap check runs before the names are looked at
    // and would otherwise give its own message.
    sheet.sprites[1] = AtlasSprite(name, 4, 0, 4, 4);
    EXPECT_FALSE(sheet.WriteLibgdx(out, error));
    EXPECT_EQ(error, "\"" + std::string(name) +
                         "\" can't name a region of a libGDX atlas (it's empty or holds a colon or a line break): "
                         "rename it.");
    EXPECT_EQ(out, "kept");
  }

  // The same rectangle under two names is one picture, not an overlap; on
  // different pages nothing overlaps.
  sheet.sprites[1] = AtlasSprite("b", 0, 0, 4, 4);
  EXPECT_TRUE(sheet.WriteLibgdx(out, error));
  sheet.sprites[1] = AtlasSprite("b", 3, 3, 4, 4, 1);
  EXPECT_TRUE(sheet.WriteLibgdx(out, error));
}

TEST(LibgdxAtlas, SetsArePagesOfOneAtlas) {
  SheetData first, second;
  first.picture = "set0.png";
  first.width = first.height = 8;
  first.sprites = {AtlasSprite("a_1", 0, 0, 8, 8)};
  second.picture = "set1.png";
  second.width = second.height = 4;
  second.sprites = {AtlasSprite("a_2", 0, 0, 4, 4)};
  std::string out = "old", error, one, two;
  ASSERT_TRUE(WriteLibgdxSet({first, second}, out, error)) << error;
  ASSERT_TRUE(first.WriteLibgdx(one, error));
  ASSERT_TRUE(second.WriteLibgdx(two, error));
  // Joining the texts is enough because each one starts with a blank line, which ends the region
  // before it and makes the reader take the next line as a page name.
  EXPECT_EQ(out, one + two);

  SheetData read = ReadAtlas(out);
  EXPECT_EQ(read.pages, (std::vector<std::string>{"set0.png", "set1.png"}));
  ASSERT_EQ(read.sprites.size(), 2u);
  // The name comes back as a_0001 and not a_1, because the file holds the index as a number and
  // the reader pads it to four digits.
  EXPECT_EQ(read.sprites[0], AtlasSprite("a_0001", 0, 0, 8, 8, 0));
  EXPECT_EQ(read.sprites[1], AtlasSprite("a_0002", 0, 0, 4, 4, 1));

  error.clear();
  // An empty set fails without a message, so a caller can't count on one after a false result. The
  // output is emptied first here, unlike in the writer for a single sheet.
  EXPECT_FALSE(WriteLibgdxSet({}, out, error));
  EXPECT_EQ(error, "");
  EXPECT_EQ(out, "");

  // Only the second sheet is made unwritable, so the set must stop at a later sheet too and pass
  // that sheet's message on unchanged.
  second.sprites[0].rotated = true;
  second.sprites[0].name = "turned";
  EXPECT_FALSE(WriteLibgdxSet({first, second}, out, error));
  EXPECT_EQ(error,
            "\"turned\" is turned clockwise (TexturePacker's way), and libGDX turns them anticlockwise: pack without "
            "rotation for libGDX.");
}

TEST(LibgdxAtlas, ReadAfterWriteKeepsTheSheet) {
  // Read from either layout, written, read again: the same record (the
  // writer puts every sprite on its one page, so a one-page sheet).
  for (const char* text : {kOldAtlas, kNewAtlas}) {
    SheetData sheet = ReadAtlas(text);
    // The second page's sprites have to go, as the writer would put them on the first page, where
    // walk_0004 would lie over the other walk at 0, 0.
    std::erase_if(sheet.sprites, [](const SheetSprite& s) { return s.page != 0; });
    // The extra page name goes as well: the writer doesn't put it in the text, so the record read
    // back would differ by it.
    sheet.pages.resize(1);
    std::string out, error;
    ASSERT_TRUE(sheet.WriteLibgdx(out, error)) << error;
    SheetData again = ReadAtlas(out);
    EXPECT_EQ(again, sheet);
    std::string rewritten;
    ASSERT_TRUE(again.WriteLibgdx(rewritten, error));
    // Writing the record that was read back gives the same bytes, so repeated loading and saving
    // doesn't change a file.
    EXPECT_EQ(rewritten, out);
  }
  // Sprites made here: trims on either axis, a turned trimmed nine-patch.
  SheetData sheet;
  // The reader sets this format name and a page list that holds the picture's name, so both are
  // filled in here for the comparison of whole sheets to hold.
  sheet.format = "libgdx";
  sheet.picture = "made.png";
  sheet.pages = {"made.png"};
  sheet.width = 100;
  sheet.height = 50;
  // The names have an extension or a four-digit index, so reading back doesn't change them.
  // low.png is trimmed only at the top: its offset is 9 - 4 - 5 = 0, and the taller orig alone
  // tells the reader there is a trim. The insets of the panel are at least as large as its trims,
  // giving a split of 4, 4, 4, 6; smaller ones would be held at 0 and come back changed.
  sheet.sprites = {Trimmed(AtlasSprite("left.png", 0, 0, 5, 5), 3, 0, 8, 5),
                   Trimmed(AtlasSprite("low.png", 5, 0, 5, 5), 0, 4, 5, 9),
                   Nine(Trimmed(Turned(AtlasSprite("panel.png", 10, 0, 20, 10)), 1, 2, 24, 14), 5, 6, 7, 8),
                   AtlasSprite("run_0012", 30, 0, 4, 4)};
  std::string out, error;
  ASSERT_TRUE(sheet.WriteLibgdx(out, error)) << error;
  EXPECT_EQ(ReadAtlas(out), sheet);
}

TEST(LibgdxAtlas, HugeTextsEndInASentenceOrASheet) {
  std::string error;
  {
    // About 105 million empty lines, each of which goes once round the reader's loop.
    std::string text(100u << 20, '\n');
    SheetData sheet;
    EXPECT_FALSE(ReadLibgdxAtlas(text, sheet, error));
    EXPECT_EQ(error, "The libGDX atlas has no regions in it.");
  }
  {
    // A 100 MB page name with a 100 MB value after it.
    std::string text(100u << 20, 'p');
    text += "\nr\n  xy: ";
    // Not one number is in this value, so the search moves on one character at a time to the end,
    // and the position stays at its default of 0, 0.
    text += std::string(100u << 20, ',');
    text += "\n  size: 1, 1\n";
    SheetData sheet;
    ASSERT_TRUE(ReadLibgdxAtlas(text, sheet, error)) << error;
    EXPECT_EQ(sheet.picture.size(), size_t(100u << 20));
    EXPECT_EQ(sheet.sprites.at(0), AtlasSprite("r", 0, 0, 1, 1));
  }
  {
    // 100,000 regions, then one repeating the first name.
    std::string text = "big.png\nsize: 8000, 8000\n";
    // A grid of 1000 columns and 100 rows, 8 pixels apart. The last column starts at 7992 and ends
    // exactly at the page's 8000, so no region is off the page.
    for (int i = 0; i < 100000; ++i)
      text += "r" + std::to_string(i) + "\n  xy: " + std::to_string(i % 1000 * 8) + ", " + std::to_string(i / 1000 * 8) +
              "\n  size: 8, 8\n";
    SheetData sheet;
    ASSERT_TRUE(ReadLibgdxAtlas(text, sheet, error)) << error;
    EXPECT_EQ(sheet.sprites.size(), 100000u);
    text += "r0\n  xy: 0, 0\n  size: 8, 8\n";
    // Reading into the sheet used above would append to its regions and find repeated names even
    // without the added one.
    SheetData again;
    EXPECT_FALSE(ReadLibgdxAtlas(text, again, error));
    EXPECT_EQ(error, "The libGDX atlas has two regions named \"r0\".");
  }
}

// One line a region from the outside parser's reading.
std::vector<std::string> JudgedRegions(const json::Value& atlas) {
  std::vector<std::string> lines;
  const json::Value* pages = atlas.Find("pages");
  if (!pages) return lines;
  for (const json::Value& page : pages->items) {
    lines.push_back("page " + page.GetString("name", "?") + " size " + sheet_judge::JoinedList(page.Find("size")) +
                    " format " + page.GetString("format", "-") + " filter " +
                    sheet_judge::JoinedList(page.Find("filter")) + " repeat " + page.GetString("repeat", "-"));
    if (const json::Value* regions = page.Find("regions"))
      for (const json::Value& r : regions->items)
        lines.push_back(r.GetString("name", "?") + " index " + std::to_string(int64_t(r.GetNumber("index", -99))) +
                        " bounds " + sheet_judge::JoinedList(r.Find("bounds")) + " offsets " +
                        sheet_judge::JoinedList(r.Find("offsets")) + " rotate " +
                        std::to_string(int64_t(r.GetNumber("rotate", -1))) + " split " +
                        sheet_judge::JoinedList(r.Find("split")));
  }
  return lines;
}

// The same lines from the sheets we wrote, by the format's own rules: the
// offset counts from the bottom-left of the untrimmed picture, and the split
// from the edges of the stored (trimmed) pixels.
std::vector<std::string> ExpectedRegions(const std::vector<SheetData>& sheets,
                                         const std::vector<std::pair<std::string, int32_t>>& names) {
  std::vector<std::string> lines;
  // Runs on over all the sheets, so names must hold one entry for each sprite, in sheet order.
  // They are passed in because the atlas holds walk and 1 where the sprite is called walk_01.
  size_t n = 0;
  for (const SheetData& sheet : sheets) {
    lines.push_back("page " + sheet.picture + " size " + std::to_string(sheet.width) + ", " +
                    std::to_string(sheet.height) + " format RGBA8888 filter Nearest, Nearest repeat none");
    for (const SheetSprite& s : sheet.sprites) {
      const bool trimmed = s.sourceW > 0;
      const int32_t origW = trimmed ? s.sourceW : s.w, origH = trimmed ? s.sourceH : s.h;
      // For walk_02 below, the bottom offset is 32 - 0 - 28 = 4.
      const int32_t left = trimmed ? s.trimX : 0, bottom = trimmed ? s.sourceH - s.trimY - s.h : 0;
      std::string split = "-";
      // These differences aren't held at 0 as the writer's are, so a nine-patch used with this
      // function needs insets no smaller than its trims.
      if (s.nineLeft > 0 || s.nineRight > 0 || s.nineTop > 0 || s.nineBottom > 0)
        split = std::to_string(s.nineLeft - left) + ", " + std::to_string(s.nineRight - (origW - left - s.w)) + ", " +
                std::to_string(s.nineTop - (trimmed ? s.trimY : 0)) + ", " + std::to_string(s.nineBottom - bottom);
      lines.push_back(names[n].first + " index " + std::to_string(names[n].second) + " bounds " +
                      std::to_string(s.x) + ", " + std::to_string(s.y) + ", " + std::to_string(s.w) + ", " +
                      std::to_string(s.h) + " offsets " + std::to_string(left) + ", " + std::to_string(bottom) + ", " +
                      std::to_string(origW) + ", " + std::to_string(origH) + " rotate " + (s.rotated ? "90" : "0") +
                      " split " + split);
      ++n;
    }
  }
  return lines;
}

TEST(LibgdxAtlas, OutsideParserReadsWhatWeWrote) {
  // Without Python the test counts as skipped, not failed.
  if (!sheet_judge::HavePython()) GTEST_SKIP() << "no " << sheet_judge::kPython;
  SheetData first, second;
  first.picture = "heroes0.png";
  first.width = 128;
  first.height = 64;
  // The sword is stored turned, so it takes 8 pixels across and 40 down, from 74 to 82 on a page
  // 64 high. The panel's insets of 5, 5, 6, 6 less a trim of 2 on each side give the split 3, 4,
  // 3, 4 in the newer text.
  first.sprites = {AtlasSprite("idle.png", 0, 0, 32, 32),
                   Trimmed(AtlasSprite("walk_01", 32, 0, 20, 30), 6, 1, 32, 32),
                   Trimmed(AtlasSprite("walk_02", 52, 0, 22, 28), 4, 0, 32, 32),
                   Turned(Trimmed(AtlasSprite("sword", 74, 0, 40, 8), 0, 12, 40, 32)),
                   Nine(Trimmed(AtlasSprite("panel.9.png", 0, 32, 12, 12), 2, 2, 16, 16), 5, 5, 6, 6)};
  second.picture = "heroes1.png";
  second.width = 32;
  second.height = 32;
  second.sprites = {Nine(AtlasSprite("button", 0, 0, 16, 8), 3, 2, 3, 2), AtlasSprite("shield_3", 16, 0, 16, 16)};
  std::string out, error;
  ASSERT_TRUE(WriteLibgdxSet({first, second}, out, error)) << error;

  // The old layout we write and the new layout of the same sheets, read by
  // the outside parser and by ours.
  const std::string newLayout =
      "heroes0.png\nsize: 128,64\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\npma: false\n"
      "idle.png\n  bounds: 0, 0, 32, 32\n"
      "walk\n  index: 1\n  bounds: 32, 0, 20, 30\n  offsets: 6, 1, 32, 32\n"
      "walk\n  index: 2\n  bounds: 52, 0, 22, 28\n  offsets: 4, 4, 32, 32\n"
      "sword\n  bounds: 74, 0, 40, 8\n  offsets: 0, 12, 40, 32\n  rotate: 90\n"
      "panel.9.png\n  bounds: 0, 32, 12, 12\n  offsets: 2, 2, 16, 16\n  split: 3, 4, 3, 4\n"
      "\nheroes1.png\nsize: 32,32\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
      "button\n  bounds: 0, 0, 16, 8\n  split: 3, 3, 2, 2\n"
      "shield\n  index: 3\n  bounds: 16, 0, 16, 16\n";
  json::Value judged;
  std::string failure;
  // Fatal, since the checks below index the parser's answer, which has one item for each text in
  // the order given.
  ASSERT_TRUE(sheet_judge::RunJudge("libgdx_atlas_read.py", {out, newLayout}, judged, failure)) << failure;
  const std::vector<std::string> expected = ExpectedRegions(
      {first, second},
      {{"idle.png", -1}, {"walk", 1}, {"walk", 2}, {"sword", -1}, {"panel.9.png", -1}, {"button", -1}, {"shield", 3}});
  EXPECT_EQ(JudgedRegions(judged.items[0]), expected);
  // The newer text leaves out what is at its default, such as the offsets of idle.png, so the
  // parser has to fill those in to give the same lines as for the older one.
  EXPECT_EQ(JudgedRegions(judged.items[1]), expected);

  // Our reader makes the same sheets of both texts.
  SheetData fromOld = ReadAtlas(out), fromNew = ReadAtlas(newLayout);
  EXPECT_EQ(fromOld, fromNew);
  ASSERT_EQ(fromOld.sprites.size(), 7u);
  EXPECT_EQ(fromOld.pages, (std::vector<std::string>{"heroes0.png", "heroes1.png"}));
  const std::vector<std::string> names = {"idle.png", "walk_0001", "walk_0002", "sword",
                                          "panel.9.png", "button", "shield_0003"};
  for (size_t i = 0; i < names.size(); ++i) {
    // The first five regions come from the first sheet and the other two from the second. Only the
    // name and page are adjusted before comparing, so position, size, turn, trim and insets must
    // all come through as they were set.
    SheetSprite mine = i < 5 ? first.sprites[i] : second.sprites[i - 5];
    mine.name = names[i];
    mine.page = i < 5 ? 0 : 1;
    EXPECT_EQ(fromOld.sprites[i], mine) << names[i];
  }
}

}  // namespace libgdx_test
}  // namespace qrl
