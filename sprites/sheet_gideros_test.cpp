// Gideros texture-pack text: lines read into sprites and written back, the
// refusals with the line that caused them, and the text read by an outside
// parser (tests/gideros_read.py).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "sprites/sheet_data.h"
#include "sprites/tests/sheet_judge.h"

namespace qrl {
namespace gideros_test {

// Runs Gideros text through ReadGiderosSheet and SheetData::WriteGideros and compares the sprites,
// the written text and the exact error sentences. Two builders make the sprites: one sets the name
// and rectangle, the other adds the trims, and the remaining fields keep their defaults. Each read
// gets a fresh SheetData, because the reader appends to the sprites it is given. The later tests
// feed both directions into each other, try very large texts and have a Python script read the
// written lines.
SheetSprite GiderosSprite(std::string name, int32_t x, int32_t y, int32_t w, int32_t h) {
  SheetSprite s;
  s.name = std::move(name);
  s.x = x;
  s.y = y;
  s.w = w;
  s.h = h;
  return s;
}

// Takes the full untrimmed size, not the right and bottom trims of the text: a width of 10 with 2
// trimmed on the left and 4 on the right needs sourceW 16. A source size of 0 means that axis
// isn't trimmed.
SheetSprite GiderosTrimmed(SheetSprite s, int32_t trimX, int32_t trimY, int32_t sourceW, int32_t sourceH) {
  s.trimX = trimX;
  s.trimY = trimY;
  s.sourceW = sourceW;
  s.sourceH = sourceH;
  return s;
}

TEST(GiderosSheet, ReadsLines) {
  struct Case {
    const char* text;
    SheetSprite sprite;
  };
  // In the second case the source size is 10 + 2 + 4 = 16 by 12 + 3 + 5 = 20. The width
  // 99999999999 is read as 2147483647, which passes only because x is 0 and nothing is trimmed. In
  // the last case a single top trim is enough to set both source sizes, 5 and 6 + 1 = 7.
  const Case cases[] = {
      {"hero, walk.png, 0, 0, 16, 16, 0, 0, 0, 0", GiderosSprite("hero, walk.png", 0, 0, 16, 16)},
      {"s, 0, 0, 10, 12, 2, 3, 4, 5", GiderosTrimmed(GiderosSprite("s", 0, 0, 10, 12), 2, 3, 16, 20)},
      // A negative trim counts as none, but the sprite is still trimmed.
      {"s, 0, 0, 10, 10, -2, 0, 0, 0", GiderosTrimmed(GiderosSprite("s", 0, 0, 10, 10), 0, 0, 10, 10)},
      {"s,+7,8,9,10,0,0,0,0", GiderosSprite("s", 7, 8, 9, 10)},
      {"  s , 1 ,\t2, 3, 4 , 0, 0, 0, 0  \r", GiderosSprite("s", 1, 2, 3, 4)},
      {"a,b,,c, 1, 2, 3, 4, 0, 0, 0, 0", GiderosSprite("a,b,,c", 1, 2, 3, 4)},
      {", 1, 2, 3, 4, 0, 0, 0, 0", GiderosSprite("", 1, 2, 3, 4)},  // an empty name is a name
      {"big, 0, 0, 99999999999, 5, 0, 0, 0, 0", GiderosSprite("big", 0, 0, std::numeric_limits<int32_t>::max(), 5)},
      {"t, 3, 4, 5, 6, 0, 1, 0, 0", GiderosTrimmed(GiderosSprite("t", 3, 4, 5, 6), 0, 1, 5, 7)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    SheetData sheet;
    std::string error;
    ASSERT_TRUE(ReadGiderosSheet(c.text, sheet, error)) << error;
    EXPECT_EQ(sheet.format, "gideros");
    // The text carries no picture, pages, tags or sheet size, and the reader doesn't work a size
    // out from the rectangles.
    EXPECT_TRUE(sheet.picture.empty() && sheet.pages.empty() && sheet.tags.empty());
    EXPECT_EQ(sheet.width, 0);
    EXPECT_EQ(sheet.height, 0);
    // Has to stop the test on a wrong count, since the next line indexes the first sprite.
    ASSERT_EQ(sheet.sprites.size(), 1u);
    EXPECT_EQ(sheet.sprites[0], c.sprite);
  }
}

TEST(GiderosSheet, ReadsSeveralLinesWithBlankLinesAndLineEndingsOfEitherKind) {
  SheetData sheet;
  std::string error;
  ASSERT_TRUE(ReadGiderosSheet("a, 0, 0, 4, 4, 0, 0, 0, 0\r\n\r\n\n  \t\nb, 4, 0, 4, 4, 1, 1, 1, 1\nc, 8, 0, 2, 2, 0, 0, 0, 0",
                               sheet, error))
      << error;
  // The lines holding only blanks or a carriage return trim to nothing and are skipped, and the
  // last line counts although no line break ends it.
  ASSERT_EQ(sheet.sprites.size(), 3u);
  EXPECT_EQ(sheet.sprites[0], GiderosSprite("a", 0, 0, 4, 4));
  EXPECT_EQ(sheet.sprites[1], GiderosTrimmed(GiderosSprite("b", 4, 0, 4, 4), 1, 1, 6, 6));
  EXPECT_EQ(sheet.sprites[2], GiderosSprite("c", 8, 0, 2, 2));
}

TEST(GiderosSheet, RefusesWithTheLineAndTheField) {
  const std::pair<std::string, std::string> cases[] = {
      {"\n\nx, 1, 2, 3, 4, 5, 6, 7",
       "Line 3 of the Gideros data isn't \"name, x, y, width, height, dx1, dy1, dx2, dy2\"."},
      {"a, 0, 0, 1, 1, 0, 0, 0, 0\r\nb c d", "Line 2 of the Gideros data isn't \"name, x, y, width, height, dx1, dy1, dx2, dy2\"."},
      {"s, 7px, 0, 1, 1, 0, 0, 0, 0", "Line 1 of the Gideros data has \"7px\" where a number should be."},
      {"s, 0, 0x10, 1, 1, 0, 0, 0, 0", "Line 1 of the Gideros data has \"0x10\" where a number should be."},
      {"s, 0, 0, 1,, 0, 0, 0, 0", "Line 1 of the Gideros data has \"\" where a number should be."},
      {"s, 0, 0, 1, 1, 0, 0, 0, -", "Line 1 of the Gideros data has \"-\" where a number should be."},
      {"s, 0, 0, 1, 1, 0, 0, 0, 1.5", "Line 1 of the Gideros data has \"1.5\" where a number should be."},
      {"s, 0, 0, 1, 1, 0, 0, 0, + 1", "Line 1 of the Gideros data has \"+ 1\" where a number should be."},
      {"s, 0, 0, 0, 1, 0, 0, 0, 0", "Line 1 of the Gideros data has an empty or misplaced region."},
      {"s, 0, 0, 1, -3, 0, 0, 0, 0", "Line 1 of the Gideros data has an empty or misplaced region."},
      {"s, -1, 0, 1, 1, 0, 0, 0, 0", "Line 1 of the Gideros data has an empty or misplaced region."},
      {"s, 0, -1, 1, 1, 0, 0, 0, 0", "Line 1 of the Gideros data has an empty or misplaced region."},
      // Past the 32-bit range, in place or in the untrimmed size.
      {"s, 2147483647, 0, 1, 1, 0, 0, 0, 0", "Line 1 of the Gideros data has an empty or misplaced region."},
      {"s, 0, 0, 5, 1, 0, 0, 99999999999, 0", "Line 1 of the Gideros data has an empty or misplaced region."},
      {"s, 0, 0, 1, 2147483647, 0, 1, 0, 0", "Line 1 of the Gideros data has an empty or misplaced region."},
      {"a, 0, 0, 1, 1, 0, 0, 0, 0\n\na, 4, 0, 1, 1, 0, 0, 0, 0", "Line 3 of the Gideros data repeats the name \"a\"."},
      {"", "The data file has no sprites in it."},
      {"\n \r\n\t\n", "The data file has no sprites in it."},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    SheetData sheet;
    std::string error;
    // Only the result and the sentence are checked: a refusal on a later line leaves the sprites
    // of the earlier lines in the sheet.
    EXPECT_FALSE(ReadGiderosSheet(text, sheet, error));
    EXPECT_EQ(error, message);
  }
}

TEST(GiderosSheet, WritesLinesWithCarriageReturns) {
  SheetData sheet;
  sheet.sprites = {GiderosTrimmed(GiderosSprite("s", 0, 0, 10, 12), 2, 3, 16, 20),
                   GiderosSprite("hero, walk.png", 16, 0, 16, 16), GiderosSprite("neg", -3, 4, 1, 2)};
  // The old content shows that a successful write replaces the string and doesn't append to it.
  std::string out = "old", error;
  ASSERT_TRUE(sheet.WriteGideros(out, error)) << error;
  // Right and bottom trims are what remains of the source size: 16 - 2 - 10 = 4 and 20 - 3 - 12 =
  // 5.
  EXPECT_EQ(out,
            "s, 0, 0, 10, 12, 2, 3, 4, 5\r\n"
            "hero, walk.png, 16, 0, 16, 16, 0, 0, 0, 0\r\n"
            "neg, -3, 4, 1, 2, 0, 0, 0, 0\r\n");

  // Only the rectangle and the trims go out: pivots, nine-patches, outlines,
  // durations and pages have no place in a line.
  SheetSprite rich = GiderosTrimmed(GiderosSprite("rich.png", 2, 3, 4, 5), 1, 1, 8, 8);
  rich.hasPivot = true;
  rich.pivotX = 0.25f;
  rich.nineLeft = rich.nineTop = 2;
  rich.outline = {0, 0, 4, 0, 4, 5};
  rich.duration = 100;
  SheetData one;
  one.sprites = {rich};
  ASSERT_TRUE(one.WriteGideros(out, error));
  // Here the remainders are 8 - 1 - 4 = 3 across and 8 - 1 - 5 = 2 down.
  EXPECT_EQ(out, "rich.png, 2, 3, 4, 5, 1, 1, 3, 2\r\n");

  // A trim only on one axis, and a sprite larger than its untrimmed size
  // (no negative right or bottom trim).
  one.sprites = {GiderosTrimmed(GiderosSprite("x", 0, 0, 4, 4), 1, 0, 10, 0),
                 GiderosTrimmed(GiderosSprite("y", 4, 0, 4, 4), 3, 3, 5, 5)};
  ASSERT_TRUE(one.WriteGideros(out, error));
  // For "x" the right trim is 10 - 1 - 4 = 5, and its source height of 0 writes both vertical
  // trims as 0. For "y" the remainder is 5 - 3 - 4 = -2, which is raised to 0.
  EXPECT_EQ(out, "x, 0, 0, 4, 4, 1, 0, 5, 0\r\ny, 4, 0, 4, 4, 3, 3, 0, 0\r\n");
}

TEST(GiderosSheet, ReadThenWriteGivesTheLinesBack) {
  // The text comes back in the writer's own form, not byte for byte: ", " between fields, a
  // carriage return and line feed after each line, no blanks around names, and a negative trim
  // turned into 0.
  const std::pair<std::string, std::string> cases[] = {
      {"s, 0, 0, 10, 12, 2, 3, 4, 5", "s, 0, 0, 10, 12, 2, 3, 4, 5\r\n"},
      {"s, 0, 0, 10, 10, -2, 0, 0, 0", "s, 0, 0, 10, 10, 0, 0, 0, 0\r\n"},
      {"a,1,2,3,4,0,0,0,0\nb , 5,6,7,8, 0,0,1,0\n", "a, 1, 2, 3, 4, 0, 0, 0, 0\r\nb, 5, 6, 7, 8, 0, 0, 1, 0\r\n"},
  };
  for (const auto& [text, written] : cases) {
    SCOPED_TRACE(text);
    SheetData sheet;
    std::string out, error;
    ASSERT_TRUE(ReadGiderosSheet(text, sheet, error)) << error;
    ASSERT_TRUE(sheet.WriteGideros(out, error)) << error;
    EXPECT_EQ(out, written);
    // A second round trip must change nothing, so what the writer produces is already in its final
    // form.
    SheetData again;
    std::string rewritten;
    ASSERT_TRUE(ReadGiderosSheet(out, again, error)) << error;
    ASSERT_TRUE(again.WriteGideros(rewritten, error)) << error;
    EXPECT_EQ(rewritten, out);
  }
}

TEST(GiderosSheet, WriteRefusesTurnedAndOverlappingSprites) {
  // Shared by all the refusals below and checked once after the last, so none of them may touch
  // it.
  std::string out = "kept", error;
  for (bool anticlockwise : {false, true}) {
    SheetData sheet;
    // Overlap is tested before rotation, so the sprites have to stay apart once "b.png" is turned:
    // it then covers 8 x 4 from x = 4 and only touches "a".
    sheet.sprites = {GiderosSprite("a", 0, 0, 4, 4), GiderosSprite("b.png", 4, 0, 4, 8)};
    sheet.sprites[1].rotated = true;
    // The writer refuses on the rotated flag alone, so the direction of the turn makes no
    // difference to the message.
    sheet.sprites[1].anticlockwise = anticlockwise;
    EXPECT_FALSE(sheet.WriteGideros(out, error));
    EXPECT_EQ(error, "Gideros' format can't hold rotated sprites (\"b.png\"): pack without rotation.");
  }
  SheetData named;
  named.sprites = {GiderosSprite("a", 0, 0, 4, 4), GiderosSprite("two\nlines", 4, 0, 4, 4)};
  EXPECT_FALSE(named.WriteGideros(out, error));
  EXPECT_EQ(error, "\"two\nlines\" can't name a sprite in Gideros' format (it holds a line break): rename it.");
  SheetData sheet;
  // The two share the 2 x 2 square from (2, 2) to (4, 4).
  sheet.sprites = {GiderosSprite("a", 0, 0, 4, 4), GiderosSprite("b", 2, 2, 4, 4)};
  EXPECT_FALSE(sheet.WriteGideros(out, error));
  EXPECT_EQ(error,
            "\"a\" and \"b\" overlap (packed by their outlines): Gideros' format only holds rectangles. Save as "
            "TexturePacker JSON, or pack again without polygons.");
  EXPECT_EQ(out, "kept");
  // Two names for one picture are not an overlap.
  sheet.sprites[1] = GiderosSprite("b", 0, 0, 4, 4);
  EXPECT_TRUE(sheet.WriteGideros(out, error));
}

TEST(GiderosSheet, HugeTextsEndInASentence) {
  // Each block below frees its text and sheet before the next one builds another 100 MB.
  std::string error;
  {
    // 100 MB of blank lines.
    std::string text(100u << 20, '\n');
    SheetData sheet;
    EXPECT_FALSE(ReadGiderosSheet(text, sheet, error));
    EXPECT_EQ(error, "The data file has no sprites in it.");
  }
  {
    // One 100 MB line without commas.
    std::string text(100u << 20, 'x');
    SheetData sheet;
    // The search for commas walks back over the whole line before it can give up.
    EXPECT_FALSE(ReadGiderosSheet(text, sheet, error));
    EXPECT_EQ(error, "Line 1 of the Gideros data isn't \"name, x, y, width, height, dx1, dy1, dx2, dy2\".");
  }
  {
    // 100 MB of commas.
    std::string text(100u << 20, ',');
    SheetData sheet;
    // The search stops at the eighth comma from the end, and the field after that comma is already
    // empty, so the first number is what gets refused.
    EXPECT_FALSE(ReadGiderosSheet(text, sheet, error));
    EXPECT_EQ(error, "Line 1 of the Gideros data has \"\" where a number should be.");
  }
  {
    // A 100 MB name is read whole.
    std::string text(100u << 20, 'n');
    text += ", 0, 0, 1, 1, 0, 0, 0, 0";
    SheetData sheet;
    ASSERT_TRUE(ReadGiderosSheet(text, sheet, error)) << error;
    // The size is compared, not the text, so a failure doesn't print 100 MB.
    EXPECT_EQ(sheet.sprites.at(0).name.size(), size_t(100u << 20));
  }
  {
    // 200,000 sprites, the last line repeating the first one's name.
    std::string text;
    // Lays the sprites out in rows of 1000, 8 pixels apart: sprite 1234 lies at x = 234 * 8 = 1872
    // and y = 1 * 8 = 8.
    for (int i = 0; i < 200000; ++i)
      text += "s" + std::to_string(i) + ", " + std::to_string(i % 1000 * 8) + ", " + std::to_string(i / 1000 * 8) +
              ", 8, 8, 0, 0, 0, 0\n";
    SheetData sheet;
    ASSERT_TRUE(ReadGiderosSheet(text, sheet, error)) << error;
    EXPECT_EQ(sheet.sprites.size(), 200000u);
    // The name alone causes the refusal; the reader doesn't compare rectangles.
    text += "s0, 0, 0, 8, 8, 0, 0, 0, 0\n";
    SheetData again;
    EXPECT_FALSE(ReadGiderosSheet(text, again, error));
    EXPECT_EQ(error, "Line 200001 of the Gideros data repeats the name \"s0\".");
  }
}

// The outside parser reads what we wrote as the same rectangles and trims.
TEST(GiderosSheet, OutsideParserReadsWhatWeWrote) {
  if (!sheet_judge::HavePython()) GTEST_SKIP() << "no " << sheet_judge::kPython;
  SheetData sheet;
  // The names put a comma, a space and a letter outside ASCII before the parser, and the last two
  // sprites are trimmed on one axis only, with a source size of 0 on the other.
  sheet.sprites = {GiderosSprite("plain.png", 0, 0, 16, 16),
                   GiderosTrimmed(GiderosSprite("hero, walk_01.png", 16, 0, 10, 12), 2, 3, 16, 20),
                   GiderosTrimmed(GiderosSprite("only left", 32, 0, 5, 5), 4, 0, 9, 0),
                   GiderosTrimmed(GiderosSprite("ü spaced name", 0, 20, 30, 2), 0, 7, 0, 11)};
  std::string out, error;
  ASSERT_TRUE(sheet.WriteGideros(out, error)) << error;
  json::Value judged;
  std::string failure;
  ASSERT_TRUE(sheet_judge::RunJudge("gideros_read.py", {out}, judged, failure)) << failure;
  // One text was handed over, so its lines are the first item of the result.
  const json::Value& lines = judged.items[0];
  // Must hold before the loop, which uses the same index for the lines and for the four expected
  // strings.
  ASSERT_EQ(lines.items.size(), sheet.sprites.size());
  const char* const expected[] = {
      "plain.png | 0, 0, 16, 16 | 0, 0, 0, 0 | crlf",
      "hero, walk_01.png | 16, 0, 10, 12 | 2, 3, 4, 5 | crlf",
      "only left | 32, 0, 5, 5 | 4, 0, 0, 0 | crlf",
      "ü spaced name | 0, 20, 30, 2 | 0, 7, 0, 2 | crlf",
  };
  for (size_t i = 0; i < lines.items.size(); ++i) {
    // A missing name or line ending reads as "?", which shows up as a mismatch in the joined text.
    const json::Value& line = lines.items[i];
    EXPECT_EQ(line.GetString("name", "?") + " | " + sheet_judge::JoinedList(line.Find("rect")) + " | " +
                  sheet_judge::JoinedList(line.Find("trim")) + " | " + line.GetString("line_ending", "?"),
              expected[i]);
  }
}

}  // namespace gideros_test
}  // namespace qrl
