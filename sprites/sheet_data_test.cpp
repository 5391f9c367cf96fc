// The sheet-data record's shared rules: trimming, extensions, trailing
// numbers, XML entities, numbered sets and the overlap check.
#include "sprites/sheet_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qrl {
namespace {

// Pins the exact results of the text and geometry helpers that the sheet readers and writers
// share. The text tests pass literal strings and compare the returned value or the out-parameters,
// while the last test builds small sheets with At and asks FindOverlap for a colliding pair. No
// test depends on another's state. Several preset their out-parameters, so that a refusal can be
// seen to leave them alone.
TEST(SheetDataText, TrimKeepsLeadingLineBreaksAndDropsTheByteOrderMark) {
  EXPECT_EQ(TrimSheetText("\xEF\xBB\xBF  {\"a\":1}\r\n\t "), "{\"a\":1}");
  // At the front the tab goes but the line break stays; at the end the line break goes too.
  EXPECT_EQ(TrimSheetText("\t\nsheet.png\n"), "\nsheet.png");
  EXPECT_EQ(TrimSheetText("\xBB\xEF x"), "x");  // the mark's bytes in any order
  EXPECT_EQ(TrimSheetText(" \xEF\xBB\xBF \r\n"), "");
}

TEST(SheetDataText, ExtensionDot) {
  // The value is the dot's index, so "a.b.c2" gives 3, its last dot. Nine characters after the dot
  // still make an extension and ten don't; nor do digits alone, a leading dot, or a dot in a
  // directory part.
  const std::vector<std::pair<std::string, std::optional<size_t>>> cases = {
      {"walk.png", 4},        {".png", std::nullopt},        {"dir.old/walk", std::nullopt},
      {"walk.0001", std::nullopt}, {"walk.abcdefghij", std::nullopt}, {"walk.abcdefghi", 4},
      {"a.b.c2", 3},          {"walk.", std::nullopt},       {"walk.p-g", std::nullopt},
      {"dir\\walk.png", 8},   {"dir.x\\walk", std::nullopt}, {"hero", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ExtensionDot(c.first), c.second) << c.first;
  SheetSprite sprite;
  // Digits after the dot are a frame number: dropping them would turn "walk.001" and "walk.002"
  // into the same name.
  sprite.name = "walk.001";
  EXPECT_EQ(NameWithoutExtension(sprite), "walk.001");
  sprite.name = "run/left.PNG";
  EXPECT_EQ(NameWithoutExtension(sprite), "run/left");
}

TEST(SheetDataText, TrailingNumbers) {
  struct Case {
    std::string name;
    bool numbered;
    std::string base;
    int32_t number;
  };
  const std::vector<Case> cases = {
      {"hero-walk_12.png", true, "hero-walk", 12}, {"run_03.png", true, "run", 3},
      {"07.png", false, "", 0},                    {"hero", false, "", 0},
      {"hero1234567890", false, "", 0},            {"hero123456789", true, "hero", 123456789},
      {"walk.001", true, "walk", 1},                {"a/b\\ -_.5", true, "a/b", 5},
      {"_-3", false, "", 0},
  };
  for (const Case& c : cases) {
    std::string base = "kept";
    int32_t number = -7;
    EXPECT_EQ(SplitTrailingNumber(c.name, base, number), c.numbered) << c.name;
    if (c.numbered) {
      EXPECT_EQ(base, c.base) << c.name;
      EXPECT_EQ(number, c.number) << c.name;
    } else {
      EXPECT_EQ(base, "kept");
      EXPECT_EQ(number, -7);
    }
  }
}

TEST(SheetDataText, XmlEntities) {
  // Decoding is a single pass: the "&" it produces doesn't join the following "amp;" into another
  // entity.
  EXPECT_EQ(DecodeXmlEntities("&amp;amp;"), "&amp;");
  EXPECT_EQ(DecodeXmlEntities("&lt;b&gt;"), "<b>");
  EXPECT_EQ(DecodeXmlEntities("&amp;lt;"), "&lt;");
  EXPECT_EQ(DecodeXmlEntities("&quot;a&apos; &#65;"), "\"a' &#65;");
  EXPECT_EQ(DecodeXmlEntities("&&lt;lt;"), "&<lt;");
}

TEST(SheetDataText, NumberedSets) {
  std::string prefix, extension;
  int32_t number = 0;
  ASSERT_TRUE(SplitNumberedName("sheet2.json", prefix, extension, number));
  EXPECT_EQ(prefix, "sheet");
  EXPECT_EQ(extension, ".json");
  EXPECT_EQ(number, 2);
  ASSERT_TRUE(SplitNumberedName("my.sheet2.json", prefix, extension, number) == false);
  ASSERT_TRUE(SplitNumberedName("12", prefix, extension, number));
  EXPECT_EQ(prefix, "");
  EXPECT_EQ(extension, "");
  EXPECT_FALSE(SplitNumberedName("s1234567.json", prefix, extension, number));

  const std::vector<std::string> candidates = {"sheet0.json", "sheet1.json", "Sheet2.JSON", "sheet2.png",
                                               "other0.json"};
  // Prefix and extension match without regard to case, so "Sheet2.JSON" belongs while "sheet2.png"
  // doesn't.
  EXPECT_EQ(FindMultipackSet("sheet1.json", candidates),
            (std::vector<std::string>{"sheet0.json", "sheet1.json", "Sheet2.JSON"}));
  EXPECT_TRUE(FindMultipackSet("single0.json", {"single0.json"}).empty());
  EXPECT_TRUE(FindMultipackSet("sheet.json", candidates).empty());
  // One file a number, in number order, the first met kept.
  EXPECT_EQ(FindMultipackSet("s1.json", {"s10.json", "s01.json", "s1.json", "s2.json"}),
            (std::vector<std::string>{"s01.json", "s2.json", "s10.json"}));
}

SheetSprite At(std::string name, int32_t x, int32_t y, int32_t w, int32_t h, bool rotated = false, int32_t page = 0) {
  SheetSprite sprite;
  sprite.name = std::move(name);
  sprite.x = x;
  sprite.y = y;
  sprite.w = w;
  sprite.h = h;
  sprite.rotated = rotated;
  sprite.page = page;
  return sprite;
}

TEST(SheetDataRules, OverlapSkipsAliasesOtherPagesAndTouchingEdges) {
  SheetData sheet;
  // "right" starts at x = 10, exactly where "a" ends, so they share no pixel.
  sheet.sprites = {At("a", 0, 0, 10, 10), At("alias", 0, 0, 10, 10), At("right", 10, 0, 5, 5),
                   At("other page", 5, 5, 10, 10, false, 1)};
  std::string first = "x", second = "y";
  EXPECT_FALSE(sheet.FindOverlap(first, second));
  EXPECT_EQ(first, "x");
  EXPECT_EQ(second, "y");
  // A rotated sprite occupies h across: 4 x 12 at (10, 0) reaches down into "below".
  sheet.sprites.push_back(At("turned", 10, 0, 12, 4, true));
  sheet.sprites.push_back(At("below", 10, 11, 4, 4));
  EXPECT_TRUE(sheet.FindOverlap(first, second));
  // "turned" also meets "below" in row 11, but the pair that starts earlier in the list is
  // reported.
  EXPECT_EQ(first, "right");
  EXPECT_EQ(second, "turned");
  // The same rectangle reached by turning is still one picture.
  SheetData same;
  same.sprites = {At("p", 0, 0, 4, 8), At("q", 0, 0, 8, 4, true)};
  EXPECT_FALSE(same.FindOverlap(first, second));
}

}  // namespace
}  // namespace qrl
