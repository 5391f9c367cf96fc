// Unity's .tpsheet: the writer's exact text, the reader on what the
// TexturePacker exporter writes (comments, pivots, borders, polygons), read
// after write, hostile texts, and an outside reader of the format in
// sprites/tests/tpsheet_judge.py.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/tests/thread_seconds.h"
#include "sprites/sheet_data.h"

namespace qrl {
namespace unity_sheet_test {

// Checks the writer and reader against complete expected strings and then against each other.
// Small helpers build sprites and sheets in memory, and the table-driven tests run one case at a
// time under a trace label. The round trip feeds written text back to the reader, while the judge
// tests hand it to a Python script through temporary files and compare the JSON it returns. The
// expected error sentences are matched word for word, so rewording a message means changing it
// here too.
const std::string kHeader =
    "#\n"
    "# Sprite sheet data for Unity.\n"
    "#\n"
    "# To import these sprites into your Unity project, use TexturePacker's free \"TexturePackerImporter\":\n"
    "# https://www.codeandweb.com/texturepacker/unity\n"
    "#\n"
    "# Written by Quorel.\n"
    "#\n";

SheetSprite Sprite(const std::string& name, int32_t x, int32_t y, int32_t w, int32_t h) {
  SheetSprite s;
  s.name = name;
  s.x = x;
  s.y = y;
  s.w = w;
  s.h = h;
  return s;
}

// Checks nothing, so the refusal tests can build sheets with a zero or negative size, overlaps or
// sprites that stick out.
SheetData Sheet(int32_t width, int32_t height, std::vector<SheetSprite> sprites) {
  SheetData sheet;
  sheet.format = "unity";
  sheet.width = width;
  sheet.height = height;
  sheet.sprites = std::move(sprites);
  return sheet;
}

// The sprite lines of a written sheet (everything after the empty line).
std::string SpriteLines(const std::string& text) {
  // The comment lines above the settings all hold at least a #, so the first doubled line break is
  // the one that ends the settings.
  const size_t blank = text.find("\n\n");
  return blank == std::string::npos ? std::string() : text.substr(blank + 2);
}

TEST(UnitySheetWrite, OneUntrimmedSpriteIsTheWholeText) {
  // The sprite touches the top of the sheet, so its bottom edge is 64 - 0 - 32 = 32 up in the
  // file.
  const SheetData sheet = Sheet(64, 64, {Sprite("hero.png", 0, 0, 32, 32)});
  std::string out, error;
  ASSERT_TRUE(WriteUnitySheet(sheet, out, error)) << error;
  EXPECT_EQ(out, kHeader +
                     ":format=40300\n"
                     ":texture=sheet.png\n"
                     ":size=64x64\n"
                     ":pivotpoints=enabled\n"
                     ":borders=disabled\n"
                     ":alphahandling=ClearTransparentPixels\n"
                     "\n"
                     "hero;0;32;32;32; 0.5;0.5; 0;0;0;0\n");
}

TEST(UnitySheetWrite, SpriteLines) {
  struct Case {
    std::string what;
    SheetSprite sprite;
    std::string line;
  };
  std::vector<Case> cases;
  {
    // A 16 x 16 source cut to 10 x 6 loses 2 on the left, 7 on top, 4 on the right and 3 at the
    // bottom. The line's y is 64 - 10 - 6 = 48, and the centre pivot becomes (8 - 2) / 10 = 0.6
    // and (8 - 3) / 6 = 0.833333.
    SheetSprite s = Sprite("cut.png", 4, 10, 10, 6);
    s.sourceW = 16, s.sourceH = 16, s.trimX = 2, s.trimY = 7;
    cases.push_back({"trimmed, default pivot", s, "cut;4;48;10;6; 0.6;0.833333; 0;0;0;0\n"});
    // Each inset loses the trim on its side, in the file's order of left, bottom, right, top: 5 -
    // 2, 4 - 3, 6 - 4 and 8 - 7 give 3;1;2;1.
    s.nineLeft = 5, s.nineBottom = 4, s.nineRight = 6, s.nineTop = 8;
    cases.push_back({"trimmed with borders", s, "cut;4;48;10;6; 0.6;0.833333; 3;1;2;1\n"});
    // Every inset is smaller than the strip trimmed from its side, so all four stop at 0 instead
    // of going negative.
    s.nineLeft = 1, s.nineBottom = 1, s.nineRight = 1, s.nineTop = 1;
    cases.push_back({"borders inside the trimmed-away edge", s, "cut;4;48;10;6; 0.6;0.833333; 0;0;0;0\n"});
  }
  {
    SheetSprite s = Sprite("hero", 0, 0, 32, 32);
    s.hasPivot = true, s.pivotX = 0.5f, s.pivotY = 0.75f;
    cases.push_back({"a pivot counted from the top", s, "hero;0;32;32;32; 0.5;0.25; 0;0;0;0\n"});
    // A pivot of 0 is the top edge here and 1 in the file, while a third shows where the digits
    // are cut.
    s.pivotX = 1.0f / 3.0f, s.pivotY = 0.0f;
    cases.push_back({"six significant digits", s, "hero;0;32;32;32; 0.333333;1; 0;0;0;0\n"});
    s.hasPivot = false;
    // A lone top inset must land in the last place of the line and is enough to turn the borders
    // setting on.
    s.nineTop = 4;
    cases.push_back({"only a top inset", s, "hero;0;32;32;32; 0.5;0.5; 0;0;0;4\n"});
  }
  // ".001" is kept as part of the name, whereas the next case loses ".PNG" but keeps its folder.
  cases.push_back({"no extension: the whole name", Sprite("walk.001", 8, 60, 3, 4), "walk.001;8;0;3;4; 0.5;0.5; 0;0;0;0\n"});
  cases.push_back({"a folder and an extension", Sprite("run/left.PNG", 0, 0, 1, 1), "run/left;0;63;1;1; 0.5;0.5; 0;0;0;0\n"});
  // With no height the bottom edge is 64 - 0 - 0 = 64, and the pivot falls back to 0.5 where the
  // formula would divide by zero.
  cases.push_back({"no width: a centred pivot", Sprite("empty", 0, 0, 0, 0), "empty;0;64;0;0; 0.5;0.5; 0;0;0;0\n"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out, error;
    ASSERT_TRUE(WriteUnitySheet(Sheet(64, 64, {c.sprite}), out, error)) << error;
    EXPECT_EQ(SpriteLines(out), c.line);
    // Judged by the insets given, not those written: the case whose borders all end up 0 must
    // still say "enabled".
    const bool inset = c.sprite.nineLeft > 0 || c.sprite.nineTop > 0 || c.sprite.nineRight > 0 || c.sprite.nineBottom > 0;
    EXPECT_NE(out.find(inset ? ":borders=enabled\n" : ":borders=disabled\n"), std::string::npos);
  }
}

TEST(UnitySheetWrite, PictureNameAndSizeInTheSettings) {
  // Unequal sides show up a swapped width and height, and y must come from the height: 20 - 0 - 4
  // = 16.
  SheetData sheet = Sheet(300, 20, {Sprite("a", 0, 0, 4, 4)});
  sheet.picture = "heroes 2.png";
  std::string out, error;
  ASSERT_TRUE(WriteUnitySheet(sheet, out, error));
  EXPECT_NE(out.find("\n:texture=heroes 2.png\n:size=300x20\n"), std::string::npos);
  EXPECT_EQ(SpriteLines(out), "a;0;16;4;4; 0.5;0.5; 0;0;0;0\n");
}

TEST(UnitySheetWrite, Refusals) {
  struct Case {
    std::string what;
    SheetData sheet;
    std::string error;
  };
  SheetSprite turned = Sprite("turned.png", 40, 0, 8, 4);
  turned.rotated = true;
  // This sheet also has no size and a rotated sprite, so getting the overlap sentence proves that
  // check runs first. The "no size" case holds the rotated sprite too, which puts the size check
  // before the rotation one.
  const SheetData overlapping = Sheet(0, 0, {Sprite("a.png", 0, 0, 10, 10), Sprite("b.png", 5, 5, 10, 10), turned});
  const std::vector<Case> cases = {
      {"overlap before the size", overlapping,
       "\"a.png\" and \"b.png\" overlap (packed by their outlines): Unity's .tpsheet only holds rectangles. Save as "
       "TexturePacker JSON, or pack again without polygons."},
      {"no size", Sheet(0, 64, {turned}), "The sheet's size isn't known."},
      {"negative height", Sheet(64, -1, {}), "The sheet's size isn't known."},
      {"a rotated sprite", Sheet(64, 64, {Sprite("a", 0, 0, 2, 2), turned}),
       "Unity's sheet data can't hold rotated sprites (\"turned.png\"): pack without rotation."},
      {"two names cut to one", Sheet(64, 64, {Sprite("hero.png", 0, 0, 2, 2), Sprite("hero.gif", 2, 0, 2, 2)}),
       "Two sprites would both be called \"hero\" in Unity's sheet data, which tells sprites apart by name: rename "
       "one of them."},
      {"a semicolon in a name", Sheet(64, 64, {Sprite("a;b", 0, 0, 2, 2)}),
       "Unity's sheet data can't hold the name \"a;b\" (semicolons, line breaks, blanks at either end and a leading "
       "# or : are read as its own syntax): rename the sprite."},
      {"a name read as a comment", Sheet(64, 64, {Sprite("#1", 0, 0, 2, 2)}),
       "Unity's sheet data can't hold the name \"#1\" (semicolons, line breaks, blanks at either end and a leading "
       "# or : are read as its own syntax): rename the sprite."},
      {"outside the sheet", Sheet(64, 64, {Sprite("wide.png", 60, 0, 8, 2)}),
       "\"wide.png\" doesn't lie inside the 64 x 64 sheet, and Unity only slices sprites inside it."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A marker the writer must leave alone: on a refusal only the error may change.
    std::string out = "kept", error;
    EXPECT_FALSE(WriteUnitySheet(c.sheet, out, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(out, "kept");
  }
}

// What the TexturePacker exporter writes for Unity: its own comment lines,
// settings we don't use, pivots, borders and polygon meshes after them.
const std::string kExporterText =
    "#\r\n"
    "# Sprite sheet data for Unity.\r\n"
    "#\r\n"
    "# $TexturePacker:SmartUpdate:0123456789abcdef$\r\n"
    "#\r\n"
    "\r\n"
    ":format=40300\r\n"
    ":texture=characters.png\r\n"
    ":size=128x64\r\n"
    ":pivotpoints=enabled\r\n"
    ":borders=enabled\r\n"
    ":alphahandling=ClearTransparentPixels\r\n"
    ":normalmap=\r\n"
    "\r\n"
    "hero_idle;2;30;32;32; 0.5;0;  0;0;0;0 \r\n"
    "button;36;0;40;20; 0.25;0.75; 4;2;-3;6\r\n"
    "gem;80;10;16;16; 0.5;0.5; 0;0;0;0; 4;0;0;16;0;16;16;0;16; 2;0;1;2;0;2;3\r\n";

TEST(UnitySheetRead, WhatTheExporterWrites) {
  SheetData sheet;
  std::string error;
  // Trimming takes the last line break off the text; the carriage returns inside it are left for
  // the reader to strip.
  ASSERT_TRUE(ReadUnitySheet(TrimSheetText(kExporterText), sheet, error)) << error;
  EXPECT_EQ(sheet.format, "unity");
  EXPECT_EQ(sheet.picture, "characters.png");
  EXPECT_EQ(sheet.width, 128);
  EXPECT_EQ(sheet.height, 64);
  ASSERT_EQ(sheet.sprites.size(), 3u);
  const SheetSprite& hero = sheet.sprites[0];
  EXPECT_EQ(hero.name, "hero_idle");
  EXPECT_EQ(hero.x, 2);
  // The file counts 30 up to the sprite's bottom edge, so its top is 2 down from the sheet's top.
  EXPECT_EQ(hero.y, 64 - 30 - 32);
  EXPECT_EQ(hero.w, 32);
  EXPECT_EQ(hero.h, 32);
  EXPECT_TRUE(hero.hasPivot);
  EXPECT_FLOAT_EQ(hero.pivotX, 0.5f);
  EXPECT_FLOAT_EQ(hero.pivotY, 1.0f);  // the feet: the bottom edge
  const SheetSprite& button = sheet.sprites[1];
  // The bottom edge is at 0 and the sprite 20 high, which gives 64 - 0 - 20.
  EXPECT_EQ(button.y, 44);
  EXPECT_FLOAT_EQ(button.pivotX, 0.25f);
  // 0.75 up from the bottom is 0.25 down from the top.
  EXPECT_FLOAT_EQ(button.pivotY, 0.25f);
  EXPECT_EQ(button.nineLeft, 4);
  EXPECT_EQ(button.nineBottom, 2);
  EXPECT_EQ(button.nineRight, 0);  // raised from -3
  EXPECT_EQ(button.nineTop, 6);
  const SheetSprite& gem = sheet.sprites[2];
  EXPECT_EQ(gem.name, "gem");
  EXPECT_EQ(gem.y, 38);
  // The polygon numbers after the eleventh field must neither become an outline nor spill into the
  // borders, which the next check covers.
  EXPECT_TRUE(gem.outline.empty());
  EXPECT_EQ(gem.nineLeft + gem.nineTop + gem.nineRight + gem.nineBottom, 0);
  EXPECT_EQ(gem.trimX + gem.trimY + gem.sourceW + gem.sourceH + gem.duration + gem.page, 0);
}

TEST(UnitySheetRead, Variants) {
  struct Case {
    std::string what;
    std::string text;
    std::vector<SheetSprite> sprites;  // names, rectangles, pivots and borders
  };
  // The rectangle nearly all cases share: "a;1;4;3;4" in a sheet 10 high has its top at 10 - 4 - 4
  // = 2.
  SheetSprite plain = Sprite("a", 1, 2, 3, 4);
  SheetSprite pivoted = plain;
  pivoted.hasPivot = true, pivoted.pivotX = 0.5f, pivoted.pivotY = 0.75f;
  SheetSprite bordered = pivoted;
  // Four different values, so that a reader mixing up the sides can't pass.
  bordered.nineLeft = 1, bordered.nineBottom = 2, bordered.nineRight = 3, bordered.nineTop = 4;
  // The cases add one oddity each to a minimal text. Numbers end at the first character that
  // doesn't fit, so "1px" reads as 1 and "4.9" as 4. Six fields are still too few for a pivot, and
  // a blank before # makes the line a sprite whose trimmed name starts with #.
  const std::vector<Case> cases = {
      {"five fields: no pivot, no borders", ":size=10x10\na;1;4;3;4", {plain}},
      {"seven fields: a pivot", ":size=10x10\na;1;4;3;4;0.5;0.25", {pivoted}},
      {"eleven fields: borders", ":size=10x10\na;1;4;3;4; 0.5;0.25; 1;2;3;4", {bordered}},
      {"size after the first number's blanks", ":size= 10x 10\na;1;4;3;4", {plain}},
      {"a stray word and a short line are skipped", ":size=10x10\nhello\nx;1;2;3\na;1;4;3;4", {plain}},
      {"zero and negative sizes are dropped", ":size=10x10\nz;0;0;0;4\nn;0;0;3;-4\na;1;4;3;4", {plain}},
      {"a setting without a value, unknown settings", ":size=10x10\n:pivotpoints\n:smartupdate=1\na;1;4;3;4", {plain}},
      {"a trailing semicolon gives an empty field", ":size=10x10\na;1;4;3;4;", {plain}},
      {"numbers that stop early", ":size=10x10\na;1px;4.9;3;4", {plain}},
      {"blanks and a byte-order mark around fields", ":size=10x10\n\xEF\xBB\xBF a\t; 1 ;4;3;4  ", {plain}},
      {"a blank first character is not a comment", ":size=10x10\n #a;1;4;3;4", {Sprite("#a", 1, 2, 3, 4)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetData sheet;
    std::string error;
    ASSERT_TRUE(ReadUnitySheet(c.text, sheet, error)) << error;
    ASSERT_EQ(sheet.sprites.size(), c.sprites.size());
    // Compares whole sprites, so a pivot or border that a short line should not set fails the case
    // as well.
    for (size_t i = 0; i < c.sprites.size(); ++i) EXPECT_EQ(sheet.sprites[i], c.sprites[i]) << i;
  }
}

TEST(UnitySheetRead, Refusals) {
  // Also expected when the size comes after the sprite, and when a blank before the x or a missing
  // first number keeps the height from being read.
  const std::string noSize = "The .tpsheet doesn't say the sheet's size (:size=).";
  const std::string none = "The .tpsheet has no sprites in it.";
  // Several cases need 64-bit arithmetic. A height of 2147483647 with its bottom at -2147483648
  // gives y = 64 + 2147483648 - 2147483647 = 65, below the sheet. In "far", x + w passes the
  // clamped width by 8. "low" sits 1 under the bottom edge: y is 57, and 57 + 8 = 65 is over 64.
  // The pivot of -3e7 turns into about 3e7, beyond the limit of 1e6.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a;0;0;4;4\n:size=64x64", noSize},
      {":size=256 x 256\na;0;0;4;4", noSize},
      {":size=x64\na;0;0;4;4", noSize},
      {"# only comments\n:texture=a.png\n:size=64x64\n", none},
      {":size=64x64\nz;0;0;0;0\nword", none},
      {"", none},
      {":size=64x64\nwide;60;0;8;8", "The .tpsheet puts \"wide\" outside its 64 x 64 sheet."},
      {":size=64x64\nlow;0;-1;8;8", "The .tpsheet puts \"low\" outside its 64 x 64 sheet."},
      {":size=64x64\nleft;-1;0;8;8", "The .tpsheet puts \"left\" outside its 64 x 64 sheet."},
      {":size=64x64\nhuge;0;0;99999999999999999999;8", "The .tpsheet puts \"huge\" outside its 64 x 64 sheet."},
      {":size=64x64\nhuge;0;-2147483648;8;2147483647", "The .tpsheet puts \"huge\" outside its 64 x 64 sheet."},
      {":size=99999999999x99999999999\nfar;2147483647;0;8;8",
       "The .tpsheet puts \"far\" outside its 2147483647 x 2147483647 sheet."},
      {":size=64x64\nhero;0;0;8;8\nhero;8;0;8;8", "The .tpsheet names two sprites \"hero\"."},
      {":size=64x64\nhero;40;0;8;8\n:size=32x64", "The .tpsheet puts \"hero\" outside its 32 x 64 sheet."},
      {":size=64x64\nhero;0;0;8;8;1e999;0.5", "The .tpsheet gives \"hero\" a pivot that isn't a usable number."},
      {":size=64x64\nhero;0;0;8;8;0.5;-3e7", "The .tpsheet gives \"hero\" a pivot that isn't a usable number."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    SheetData sheet;
    std::string error;
    EXPECT_FALSE(ReadUnitySheet(c.first, sheet, error));
    EXPECT_EQ(error, c.second);
  }
  // Odd numbers that still read: "nan" and hex are no numbers, so 0.
  SheetData sheet;
  std::string error;
  ASSERT_TRUE(ReadUnitySheet(":size=64x64\nq;0;0;8;8;nan;0x1p3", sheet, error)) << error;
  EXPECT_FLOAT_EQ(sheet.sprites[0].pivotX, 0.0f);
  // The file's 0 is the bottom edge, which is 1 when counted from the top.
  EXPECT_FLOAT_EQ(sheet.sprites[0].pivotY, 1.0f);
}

TEST(UnitySheetRead, HundredMegabytesOfTextEndInASentenceQuickly) {
  const double started = ThreadSeconds();
  // One line of 104857600 semicolons: splitting stops after eleven fields, so no huge list is
  // built, and the missing size ends the read.
  std::string text(100u << 20, ';');
  SheetData sheet;
  std::string error;
  EXPECT_FALSE(ReadUnitySheet(text, sheet, error));
  EXPECT_EQ(error, "The .tpsheet doesn't say the sheet's size (:size=).");
  text.assign(100u << 20, 'x');
  // The replacement is exactly as long as the 12 characters it covers, so the text keeps its size.
  // What remains is one endless word with a single field, which is skipped.
  text.replace(0, 12, ":size=64x64\n");
  EXPECT_FALSE(ReadUnitySheet(text, sheet, error));
  EXPECT_EQ(error, "The .tpsheet has no sprites in it.");
  text.assign(100u << 20, '9');
  // The last line is a name and one enormous number. That is fewer than five fields, so it is
  // skipped before its digits are converted.
  text.replace(0, 15, ":size=64x64\na;0");
  EXPECT_FALSE(ReadUnitySheet(text, sheet, error));
  EXPECT_EQ(error, "The .tpsheet has no sprites in it.");  // four fields
  // The limit covers all three reads together with building their texts.
  EXPECT_LT(ThreadSeconds() - started, 20.0);
}

TEST(UnitySheetRoundTrip, ReadAfterWriteKeepsEveryNumber) {
  SheetData sheet = Sheet(256, 128, {});
  sheet.picture = "atlas.png";
  for (int32_t i = 0; i < 40; ++i) {
    // Eight columns of 32 and five rows of 24 fill 256 x 120 of the sheet. No sprite is larger
    // than 30 x 23, so none overlap and the writer accepts them all.
    SheetSprite s = Sprite("s" + std::to_string(i) + ".png", (i % 8) * 32, (i / 8) * 24, 30 - i % 5, 20 + i % 4);
    if (i % 3 == 0) {
      s.hasPivot = true;
      // Sevenths have no short decimal form, so these pivots do get rounded in the text. The
      // vertical ones step from 1 down to 0 in quarters and so take in both edges.
      s.pivotX = float(i % 7) / 7.0f;
      s.pivotY = 1.0f - float(i % 5) / 4.0f;
    }
    // These sprites are untrimmed, so the insets are written unchanged and can be compared exactly
    // after reading.
    if (i % 4 == 1) s.nineLeft = 1, s.nineTop = 2, s.nineRight = 3, s.nineBottom = 4;
    sheet.sprites.push_back(s);
  }
  std::string text, error;
  ASSERT_TRUE(WriteUnitySheet(sheet, text, error)) << error;
  SheetData back;
  ASSERT_TRUE(ReadUnitySheet(TrimSheetText(text), back, error)) << error;
  EXPECT_EQ(back.picture, "atlas.png");
  EXPECT_EQ(back.width, 256);
  EXPECT_EQ(back.height, 128);
  ASSERT_EQ(back.sprites.size(), sheet.sprites.size());
  for (size_t i = 0; i < sheet.sprites.size(); ++i) {
    const SheetSprite& a = sheet.sprites[i];
    const SheetSprite& b = back.sprites[i];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(b.name, NameWithoutExtension(a));
    EXPECT_EQ(std::vector<int32_t>({b.x, b.y, b.w, b.h}), std::vector<int32_t>({a.x, a.y, a.w, a.h}));
    // True even for sprites that had no pivot of their own, because the writer puts the default
    // centre on every line.
    EXPECT_TRUE(b.hasPivot);
    // The text holds six significant digits, which for values up to 1 leaves an error below this
    // tolerance.
    EXPECT_NEAR(b.pivotX, a.hasPivot ? a.pivotX : 0.5f, 1e-6);
    EXPECT_NEAR(b.pivotY, a.hasPivot ? a.pivotY : 0.5f, 1e-6);
    EXPECT_EQ(std::vector<int32_t>({b.nineLeft, b.nineTop, b.nineRight, b.nineBottom}),
              std::vector<int32_t>({a.nineLeft, a.nineTop, a.nineRight, a.nineBottom}));
  }
  std::string again;
  ASSERT_TRUE(WriteUnitySheet(back, again, error)) << error;
  EXPECT_EQ(again, text);  // a read sheet writes back with the same numbers
}

// The outside reader: sprites/tests/tpsheet_judge.py reads the file from the
// format's description and gives back every field as JSON.
constexpr const char* kUnityPython = "/usr/bin/python3";

// Returns false both when the script ends with an error and when its output isn't JSON, so a
// caller can't tell a refused sheet from a script that failed to run.
bool JudgeTpsheet(const std::string& text, json::Value& result) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's files.
  const fs::path folder = fs::temp_directory_path() / ("qrl_tpsheet_judge_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path in = folder / "sheet.tpsheet", out = folder / "sheet.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script opens it.
  std::ofstream(in, std::ios::binary) << text;
  const std::string command = std::string(kUnityPython) + " " + QRL_SOURCE_DIR + "/sprites/tests/tpsheet_judge.py '" +
                              in.string() + "' '" + out.string() + "'";
  const int status = std::system(command.c_str());
  std::stringstream json;
  json << std::ifstream(out).rdbuf();
  // Comes after the output has been read into memory and before the status is looked at, so the
  // folder is removed on a failed run too.
  fs::remove_all(folder);
  if (status != 0) return false;
  // A name in front of :: is looked up without regard to variables, so json:: still means the
  // namespace although a local stream is called json.
  return json::Parse(json.str(), result);
}

TEST(UnitySheetJudge, AnOutsideReaderReadsWhatWeWrote) {
  if (!std::filesystem::exists(kUnityPython)) GTEST_SKIP() << "no Python";
  SheetData sheet = Sheet(200, 100, {});
  sheet.picture = "my sheet.png";
  for (int32_t i = 0; i < 12; ++i) {
    // The sprites are 14 wide in steps of 16, so they can't overlap, and the last one ends at 190
    // x 56, inside the sheet.
    SheetSprite s = Sprite("walk_" + std::to_string(i) + ".png", i * 16, i * 3, 14, 12 + i);
    if (i % 2) {
      // Odd sprites are trimmed on all four sides: for i = 1 the bottom loses 30 - 5 - 13 = 12,
      // for i = 11 it still loses 2.
      s.sourceW = 20, s.sourceH = 30, s.trimX = 3, s.trimY = 5;
    }
    // Every third sprite has its own pivot, which gives trimmed and untrimmed sprites both with
    // and without one.
    if (i % 3 == 0) s.hasPivot = true, s.pivotX = 0.25f, s.pivotY = 0.9f;
    // One sprite with insets is enough for the whole sheet's borders setting to read "enabled".
    if (i == 4) s.nineLeft = 2, s.nineTop = 3, s.nineRight = 4, s.nineBottom = 5;
    sheet.sprites.push_back(s);
  }
  std::string text, error;
  ASSERT_TRUE(WriteUnitySheet(sheet, text, error)) << error;
  json::Value judged;
  ASSERT_TRUE(JudgeTpsheet(text, judged)) << text;
  const json::Value* settings = judged.Find("settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->GetString("format", ""), "40300");
  EXPECT_EQ(settings->GetString("texture", ""), "my sheet.png");
  EXPECT_EQ(settings->GetString("size", ""), "200x100");
  EXPECT_EQ(settings->GetString("borders", ""), "enabled");
  const json::Value* sprites = judged.Find("sprites");
  ASSERT_NE(sprites, nullptr);
  ASSERT_EQ(sprites->items.size(), sheet.sprites.size());
  for (size_t i = 0; i < sheet.sprites.size(); ++i) {
    const SheetSprite& s = sheet.sprites[i];
    const json::Value& j = sprites->items[i];
    SCOPED_TRACE(s.name);
    EXPECT_EQ(j.GetString("name", ""), NameWithoutExtension(s));
    // The fallback of -1 can't equal an expected value, so a missing number fails instead of
    // passing as 0.
    EXPECT_EQ(j.GetNumber("x", -1), s.x);
    EXPECT_EQ(j.GetNumber("y", -1), sheet.height - s.y - s.h);  // from the bottom
    EXPECT_EQ(j.GetNumber("w", -1), s.w);
    EXPECT_EQ(j.GetNumber("h", -1), s.h);
    // The pivot, worked out here on its own: the untrimmed picture's point,
    // taken into the stored rectangle and counted from its bottom-left.
    const double sw = s.sourceW ? s.sourceW : s.w, sh = s.sourceH ? s.sourceH : s.h;
    const double px = s.hasPivot ? s.pivotX : 0.5, py = s.hasPivot ? s.pivotY : 0.5;
    const double left = s.sourceW ? s.trimX : 0, top = s.sourceH ? s.trimY : 0;
    const double wantX = (px * sw - left) / s.w;
    // This measures from the top where the writer uses the strip trimmed below, and both must
    // agree. For sprite 1 it is ((5 + 13) - 15) / 13 = 3 / 13, and the writer gets (15 - 12) / 13.
    const double wantY = ((top + s.h) - py * sh) / s.h;
    ASSERT_EQ(j.Find("pivot")->items.size(), 2u);
    EXPECT_NEAR(j.Find("pivot")->items[0].number, wantX, 1e-5);
    EXPECT_NEAR(j.Find("pivot")->items[1].number, wantY, 1e-5);
    const std::vector<json::Value>& border = j.Find("border")->items;
    ASSERT_EQ(border.size(), 4u);
    // Sprite 4 is untrimmed: its insets as they are, left bottom right top.
    const std::vector<double> want = i == 4 ? std::vector<double>({2, 5, 4, 3}) : std::vector<double>(4, 0.0);
    EXPECT_EQ(std::vector<double>({border[0].number, border[1].number, border[2].number, border[3].number}), want);
  }
}

TEST(UnitySheetJudge, TheJudgeRefusesBrokenSheets) {
  if (!std::filesystem::exists(kUnityPython)) GTEST_SKIP() << "no Python";
  json::Value judged;
  const std::string settings = ":format=40300\n:texture=a.png\n:size=64x64\n:borders=enabled\n";
  // A good sheet has to be accepted first; otherwise a script that can't run would make the
  // refusals below pass for the wrong reason.
  EXPECT_TRUE(JudgeTpsheet(settings + "a;0;0;4;4; 0.5;0.5; 1;1;1;1\n", judged));
  EXPECT_FALSE(JudgeTpsheet(settings + "a;0;0;4;4; 0.5;0.5; 0;0;0\n", judged));  // ten fields
  // 62 + 4 = 66 reaches past the right edge at 64; the line after it repeats a name on rectangles
  // that don't overlap.
  EXPECT_FALSE(JudgeTpsheet(settings + "a;62;0;4;4; 0.5;0.5; 0;0;0;0\n", judged));
  EXPECT_FALSE(JudgeTpsheet(settings + "a;0;0;4;4; 0.5;0.5; 0;0;0;0\na;4;0;4;4; 0.5;0.5; 0;0;0;0\n", judged));
}

}  // namespace unity_sheet_test
}  // namespace qrl
