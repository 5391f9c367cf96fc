// One entry point reads any engine's sheet data, telling the format from the
// first characters; one save writes any format by its key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sprites/sheet_data.h"

namespace qrl {
namespace {

// The two sprites differ in x (0 and 32) and have a width of 30, so a mixed-up order or a swapped
// field shows in the checks on the second one.
SheetData TwoSprites() {
  SheetData sheet;
  sheet.picture = "hero.png";
  sheet.width = 64;
  sheet.height = 32;
  for (int32_t i = 0; i < 2; ++i) {
    SheetSprite sprite;
    sprite.name = "walk_" + std::to_string(i) + ".png";
    sprite.x = i * 32;
    sprite.w = 30;
    sprite.h = 28;
    sheet.sprites.push_back(sprite);
  }
  return sheet;
}

// Each format is written and read back without naming it, so the reader has to find it from the
// text alone.
TEST(ReadSheetData, TellsTheFormatFromTheFirstCharacters) {
  const SheetData sheet = TwoSprites();
  struct Case {
    std::string key;
    std::string expectedFormat;
    std::string prefix;  // put before the written text
  };
  // The json-hash text gets a byte order mark and a space in front, which must be trimmed before
  // the first character can be judged.
  const std::vector<Case> cases = {
      {"json-hash", "json-hash", "\xEF\xBB\xBF "}, {"json-array", "json-array", ""}, {"phaser", "phaser", ""},
      {"aseprite", "aseprite", ""},                {"gideros", "gideros", ""},       {"libgdx", "libgdx", ""},
      {"unity", "unity", ""},                      {"godot", "godot", ""},
  };
  for (const Case& c : cases) {
    std::string text;
    ASSERT_EQ(WriteSheetData(sheet, c.key, text), "") << c.key;
    SheetData read;
    // Leftovers in the sheet must vanish: the reader resets it first, or the count below would not
    // be 2.
    read.format = "stale";
    read.sprites.resize(5);
    std::string error;
    ASSERT_TRUE(ReadSheetData(c.prefix + text, read, error)) << c.key << ": " << error;
    EXPECT_EQ(read.format, c.expectedFormat) << c.key;
    ASSERT_EQ(read.sprites.size(), 2u) << c.key;
    EXPECT_EQ(read.sprites[1].x, 32) << c.key;
    EXPECT_EQ(read.sprites[1].w, 30) << c.key;
  }
}

// The first text holds only a space, a byte order mark, line ends and a tab, so nothing is left
// after trimming.
TEST(ReadSheetData, EmptyAndXmlTextsAreRefused) {
  SheetData read;
  std::string error;
  EXPECT_FALSE(ReadSheetData(" \xEF\xBB\xBF\r\n\t", read, error));
  EXPECT_EQ(error, "The data file is empty.");
  EXPECT_FALSE(ReadSheetData("<?xml version=\"1.0\"?><data/>", read, error));
  EXPECT_EQ(error, "That's XML: open the .tps project itself, or a JSON or Gideros data file.");
}

// A key that no branch knows falls through to the JSON writer, so it is refused like the two JSON
// keys.
TEST(WriteSheetData, TexturePackerJsonRefusesSpritesTurnedAnticlockwise) {
  SheetData sheet = TwoSprites();
  // Both flags are needed, as the refusal looks at anticlockwise only on a rotated sprite.
  sheet.sprites[1].rotated = sheet.sprites[1].anticlockwise = true;
  for (const char* key : {"json-hash", "json-array", "anything else"}) {
    std::string out = "kept";
    EXPECT_EQ(WriteSheetData(sheet, key, out),
              "\"walk_1.png\" is turned anticlockwise (libGDX's way), and TexturePacker's JSON turns them "
              "clockwise: pack it again.")
        << key;
    // The refusal returns before the output is assigned.
    EXPECT_EQ(out, "kept");
  }
  std::string out;
  EXPECT_EQ(WriteSheetData(sheet, "libgdx", out), "");
  EXPECT_NE(out.find("walk_1.png"), std::string::npos);
}

TEST(WriteSheetData, GodotNamesTheTextureUnderRes) {
  SheetData sheet = TwoSprites();
  std::string out;
  ASSERT_EQ(WriteSheetData(sheet, "godot", out), "");
  EXPECT_NE(out.find("path=\"res://hero.png\""), std::string::npos);
  // With no picture name, only the prefix is left.
  sheet.picture.clear();
  ASSERT_EQ(WriteSheetData(sheet, "godot", out), "");
  EXPECT_NE(out.find("path=\"res://\""), std::string::npos);
  // A picture read from a resource keeps its path in the project.
  sheet.picture = "res://textures/hero.png";
  ASSERT_EQ(WriteSheetData(sheet, "godot", out), "");
  EXPECT_NE(out.find("path=\"res://textures/hero.png\""), std::string::npos);
}

}  // namespace
}  // namespace qrl
