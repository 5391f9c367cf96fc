/*
 * Checks the preset table, the rules for a format's id, and the saved text that stores a format
 * under a name. Several cases load a preset into a BlockFormat and then compare single fields or,
 * through the defaulted operator==, the whole struct. That comparison includes the id, so a test
 * that expects equal values under different ids must level the ids first. The last cases cover the
 * small helpers for number lists, counted nouns and pack kinds.
 */
#include "mapobjects/block_format.h"

#include <gtest/gtest.h>

namespace qrl {
namespace {

TEST(BlockFormat, PresetTableInMenuOrder) {
  const auto& presets = BlockFormatPresets();
  ASSERT_EQ(presets.size(), 10u);
  const char* ids[] = {"", "sonic1", "sonic2", "sonic3k", "nes", "nes32", "smw", "zelda", "metroid", "custom"};
  for (size_t i = 0; i < presets.size(); ++i) {
    SCOPED_TRACE(ids[i]);
    EXPECT_EQ(presets[i].id, ids[i]);
    EXPECT_FALSE(presets[i].title.empty());
    EXPECT_FALSE(presets[i].description.empty());
    BlockFormat f;
    // The title must follow from the id alone: "custom" keeps this 77, yet its title still has to
    // match the table row.
    f.banks = 77;
    ASSERT_TRUE(BlockFormatPreset(ids[i], f));
    EXPECT_EQ(f.id, ids[i]);
    EXPECT_EQ(BlockFormatTitle(f), presets[i].title);
  }
  EXPECT_EQ(presets[0].title, "Free (no machine)");
}

TEST(BlockFormat, PresetValues) {
  // One format is reused for all four presets, so a preset that failed to reset a field would show
  // the previous preset's value here.
  BlockFormat f;
  ASSERT_TRUE(BlockFormatPreset("sonic1", f));
  EXPECT_EQ(f.chunkWidth, 16);
  EXPECT_EQ(f.mostChunks, 128);
  EXPECT_EQ(f.layoutMostAcross, 64);
  EXPECT_EQ(f.blocksPack, 3);
  EXPECT_EQ(f.artPack, 4);
  EXPECT_EQ(f.chunkZeroWritten, 0);
  EXPECT_EQ(f.tileFlips, 1);
  ASSERT_TRUE(BlockFormatPreset("smw", f));
  EXPECT_EQ(f.bigEndian, 0);
  EXPECT_EQ(f.banks, 8);
  EXPECT_EQ(f.cellWord, 1);
  EXPECT_EQ(f.chunkZeroEmpty, 0);  // nothing kept from sonic1
  ASSERT_TRUE(BlockFormatPreset("zelda", f));
  EXPECT_EQ(f.chunkHeight, 11);
  EXPECT_EQ(f.layoutKind, 5);
  EXPECT_EQ(f.tileFlips, 0);
  ASSERT_TRUE(BlockFormatPreset("", f));
  EXPECT_EQ(f.spotChanges, 1);
  EXPECT_EQ(f.chunkFlips, 1);
  EXPECT_EQ(f.tileFlips, 1);
  EXPECT_EQ(f.bigEndian, 1);

  BlockFormat kept;
  ASSERT_TRUE(BlockFormatPreset("metroid", kept));
  BlockFormat custom = kept;
  ASSERT_TRUE(BlockFormatPreset("custom", custom));
  // After levelling the id, equality proves that "custom" changed nothing else in the metroid
  // values.
  kept.id = "custom";
  EXPECT_EQ(custom, kept);
  EXPECT_FALSE(BlockFormatPreset("amiga", custom));
  EXPECT_EQ(custom, kept);
}

TEST(BlockFormat, AnEditedPresetBecomesCustom) {
  for (const char* id : {"sonic1", "user:Mine", "custom"}) {
    BlockFormat f;
    f.id = id;
    f.banks = 7;  // the field the editor changed
    NoteBlockFormatEdited(f);
    EXPECT_EQ(f.id, "custom");
    EXPECT_EQ(f.banks, 7);
  }
  // The empty id means Free, which has no preset to drift away from, so an edit must not turn it
  // into "custom".
  BlockFormat free;
  NoteBlockFormatEdited(free);
  EXPECT_EQ(free.id, "");
}

TEST(BlockFormat, Titles) {
  BlockFormat f;
  f.id = "user:Level";
  EXPECT_EQ(BlockFormatTitle(f), "Level");
  f.id = "zelda";
  EXPECT_EQ(BlockFormatTitle(f), "The Legend of Zelda (NES overworld)");
  f.id = "custom";
  EXPECT_EQ(BlockFormatTitle(f), "Custom");
  f.id = "atari";
  EXPECT_EQ(BlockFormatTitle(f), "Custom");
  f.id = "";
  EXPECT_EQ(BlockFormatTitle(f), "Free (no machine)");
}

TEST(BlockFormat, SavedTextRoundTrip) {
  BlockFormat s2;
  ASSERT_TRUE(BlockFormatPreset("sonic2", s2));
  const std::string text = BlockFormat::ToText(s2, "S2");
  EXPECT_EQ(text,
            "name=S2;tile=8x8;block=2x2;chunk=8x8;most=2048,1024,256;layout_most=128x16;banks=4;flags=3847;"
            "words=0,1,1;pack=1,1,1;art=1,1,1");
  BlockFormat back;
  std::string name;
  ASSERT_TRUE(BlockFormat::FromText(text, back, name));
  EXPECT_EQ(name, "S2");
  EXPECT_EQ(back.id, "user:S2");
  // The text holds the name but not the preset id, so reading gives "user:S2"; the id is put back
  // to compare the other fields.
  back.id = s2.id;
  EXPECT_EQ(back, s2);

  // Every preset comes back whole.
  for (const auto& p : BlockFormatPresets()) {
    SCOPED_TRACE(p.id);
    BlockFormat f, g;
    ASSERT_TRUE(BlockFormatPreset(p.id, f));
    ASSERT_TRUE(BlockFormat::FromText(BlockFormat::ToText(f, "x"), g, name));
    g.id = f.id;
    EXPECT_EQ(g, f);
  }
  // Four characters of the name become blanks, one for one: "name=" is 5 characters, the cleaned
  // name 7 and the closing ";" 1, which makes the 13 compared.
  EXPECT_EQ(BlockFormat::ToText(s2, "a;b=c\r\n").substr(0, 13), "name=a b c  ;");
}

TEST(BlockFormat, ReadingOddTexts) {
  struct Case {
    const char* text;
    bool named;
  };
  BlockFormat sentinel;
  sentinel.banks = 99;
  // In the last case the later, empty name replaces "x", so the text names nothing and the format
  // must stay as it was.
  for (const Case& c : {Case{"tile=8x8;banks=4", false}, Case{"name=;banks=4", false}, Case{"", false},
                        Case{"name=x;name=", false}}) {
    SCOPED_TRACE(c.text);
    BlockFormat f = sentinel;
    std::string name = "old";
    EXPECT_EQ(BlockFormat::FromText(c.text, f, name), c.named);
    EXPECT_EQ(f, sentinel);
  }
  BlockFormat f;
  std::string name;
  // Out-of-range values are pulled to the nearest limit rather than refused: block width 0 becomes
  // 1, chunk width -3 becomes 0, and pack 7 becomes 4. Pieces without a known key are skipped.
  ASSERT_TRUE(BlockFormat::FromText("name=N;block=0x5;words=9,9,9;most=5;junk;chunk=-3x4;pack=7,-1,2;art=9,9,9;"
                                    "banks= -2;flags=1024;weird=1",
                                    f, name));
  EXPECT_EQ(f.blockWidth, 1);
  EXPECT_EQ(f.blockHeight, 5);
  EXPECT_EQ(f.cellWord, 3);
  EXPECT_EQ(f.blockWord, 3);
  EXPECT_EQ(f.layoutKind, 6);
  EXPECT_EQ(f.mostTiles, 0);  // three numbers needed
  EXPECT_EQ(f.chunkWidth, 0);
  EXPECT_EQ(f.chunkHeight, 4);
  EXPECT_EQ(f.blocksPack, 4);
  EXPECT_EQ(f.chunksPack, 0);
  EXPECT_EQ(f.layoutPack, 2);
  EXPECT_EQ(f.artKind, 3);
  EXPECT_EQ(f.artPack, 4);
  EXPECT_EQ(f.paletteKind, 2);
  EXPECT_EQ(f.banks, -2);
  // 1024 is the single bit for chunkZeroWritten. The flags number replaces all the flags, so
  // tileFlips and bigEndian lose their default 1.
  EXPECT_EQ(f.chunkZeroWritten, 1);
  EXPECT_EQ(f.tileFlips, 0);
  EXPECT_EQ(f.bigEndian, 0);
  EXPECT_TRUE(IsSavedFormatNamed("name=N;banks=1", "N"));
  EXPECT_FALSE(IsSavedFormatNamed("name=n;banks=1", "N"));
  EXPECT_FALSE(IsSavedFormatNamed("banks=1", ""));
}

TEST(BlockFormat, NumberListsAndNouns) {
  std::vector<int64_t> v;
  // The empty piece after "x" counts as a number, 0, so two are found.
  EXPECT_TRUE(ParseNumberList("8x", 2, v));
  EXPECT_EQ(v, (std::vector<int64_t>{8, 0}));
  // Reading stops at the requested three, so the 10 is left out.
  EXPECT_TRUE(ParseNumberList(" -3,+4x9,10", 3, v));
  EXPECT_EQ(v, (std::vector<int64_t>{-3, 4, 9}));
  EXPECT_FALSE(ParseNumberList("5", 3, v));
  EXPECT_TRUE(ParseNumberList("abc", 1, v));
  EXPECT_EQ(v, (std::vector<int64_t>{0}));
  EXPECT_EQ(CountWithNoun(1, "block", "blocks"), "1 block");
  EXPECT_EQ(CountWithNoun(0, "block", "blocks"), "0 blocks");
  EXPECT_EQ(CountWithNoun(2, "cell in the blocks is", "cells in the blocks are"), "2 cells in the blocks are");
}

TEST(BlockFormat, PackKindBySuffix) {
  // Four different kinds, so that returning the wrong field cannot pass.
  BlockFormat f;
  f.blocksPack = 1;
  f.chunksPack = 2;
  f.layoutPack = 3;
  f.artPack = 4;
  EXPECT_EQ(f.PackFor(".blocks.bin"), 1);
  EXPECT_EQ(f.PackFor(".chunks.bin"), 2);
  EXPECT_EQ(f.PackFor(".layout.bin"), 3);
  EXPECT_EQ(f.PackFor(".bg.layout.bin"), 3);
  EXPECT_EQ(f.PackFor(".art.bin"), 4);
  EXPECT_EQ(f.PackFor(".palettes.bin"), 0);
  EXPECT_EQ(f.PackFor(".palette.bin"), 0);
  EXPECT_EQ(f.PackFor(".columns.bin"), 0);
}

}  // namespace
}  // namespace qrl
