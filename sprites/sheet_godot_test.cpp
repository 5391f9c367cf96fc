// Godot 4's SpriteFrames resource: the writer's exact text and how it makes
// animations of tags and numbered names, the reader on what Godot's editor
// saves, read after write, hostile texts, and an outside parser of Godot's
// text resource format in sprites/tests/tres_judge.py.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"
#include "sprites/sheet_data.h"
#include "base/tests/thread_seconds.h"

namespace qrl {
namespace godot_sheet_test {

// Builds sheets of named rectangles in memory, has WriteGodotSpriteFrames turn them into text, and
// compares that text with strings put together by small helpers that copy its layout. Hand-written
// texts go the other way through ReadGodotSpriteFrames, where the sprites' names, places, trims
// and milliseconds are compared, or the exact message of a refusal. The round trip joins the two
// directions, and JudgeTres hands text to a Python script so that one check doesn't rest on the
// project's own reader. Each test makes its own sheets, so the tests can run in any order. A
// sprite with duration 0 is written as 100 ms.
SheetSprite Frame(const std::string& name, int32_t x, int32_t y, int32_t w, int32_t h, int32_t duration = 0) {
  SheetSprite s;
  s.name = name;
  s.x = x;
  s.y = y;
  s.w = w;
  s.h = h;
  s.duration = duration;
  return s;
}

// Sprites named by `names`, 8 x 8 each in one row.
SheetData Row(const std::vector<std::string>& names) {
  // The sprites start at x = 0, 8, 16 and so on: neighbours touch but don't overlap, which the
  // writer would refuse. No tag and no duration is set, so until a test adds some, the names alone
  // decide the animations.
  SheetData sheet;
  for (size_t i = 0; i < names.size(); ++i) sheet.sprites.push_back(Frame(names[i], int32_t(i) * 8, 0, 8, 8));
  return sheet;
}

// One animation as the writer prints it: (relative duration, sprite index)
// a frame.
std::string Animation(const std::string& name, const std::string& speed,
                      const std::vector<std::pair<std::string, int>>& frames) {
  // Durations and speed come in as text, not as numbers, so a case also pins how the writer prints
  // them: "1" and not "1.0", "62.5" in full. The name goes in as it is, so callers give it with
  // quotes and backslashes already replaced.
  std::string text = "{\n\"frames\": [";
  for (size_t i = 0; i < frames.size(); ++i) {
    if (i > 0) text += ", ";
    text += "{\n\"duration\": " + frames[i].first + ",\n\"texture\": SubResource(\"AtlasTexture_" +
            std::to_string(frames[i].second) + "\")\n}";
  }
  return text + "],\n\"loop\": true,\n\"name\": &\"" + name + "\",\n\"speed\": " + speed + "\n}";
}

// Cuts off the headings and sub-resources, so that a case compares the animations alone. Without a
// [resource] heading the result is empty, which can't equal anything Animations builds: the case
// fails instead of substr throwing.
std::string ResourcePart(const std::string& text) {
  const size_t at = text.find("[resource]\n");
  return at == std::string::npos ? std::string() : text.substr(at);
}

// The joined text is compared as a whole, so callers list the animations in the order they must be
// printed. One too many, one missing or two swapped all fail.
std::string Animations(const std::vector<std::string>& animations) {
  std::string text = "[resource]\nanimations = [";
  for (size_t i = 0; i < animations.size(); ++i) text += (i > 0 ? ", " : "") + animations[i];
  return text + "]\n";
}

TEST(GodotSpriteFramesWrite, TwoFramesOfAWalkAreTheWholeText) {
  SheetData sheet;
  // 100 and 200 ms are equally common here, and the first one met sets the speed: 1000 / 100 = 10
  // frames a second. The second frame then lasts 200 / 100 = 2 units. The load_steps of 4 are two
  // atlas textures, the picture and the resource itself.
  sheet.sprites = {Frame("walk_0001", 0, 0, 16, 16, 100), Frame("walk_0002", 16, 0, 16, 16, 200)};
  std::string out, error;
  ASSERT_TRUE(WriteGodotSpriteFrames(sheet, "res://sheet.png", out, error)) << error;
  EXPECT_EQ(out,
            "[gd_resource type=\"SpriteFrames\" load_steps=4 format=3]\n"
            "\n"
            "[ext_resource type=\"Texture2D\" path=\"res://sheet.png\" id=\"1_sheet\"]\n"
            "\n"
            "[sub_resource type=\"AtlasTexture\" id=\"AtlasTexture_0\"]\n"
            "atlas = ExtResource(\"1_sheet\")\n"
            "region = Rect2(0, 0, 16, 16)\n"
            "\n"
            "[sub_resource type=\"AtlasTexture\" id=\"AtlasTexture_1\"]\n"
            "atlas = ExtResource(\"1_sheet\")\n"
            "region = Rect2(16, 0, 16, 16)\n"
            "\n"
            "[resource]\n"
            "animations = [{\n"
            "\"frames\": [{\n"
            "\"duration\": 1,\n"
            "\"texture\": SubResource(\"AtlasTexture_0\")\n"
            "}, {\n"
            "\"duration\": 2,\n"
            "\"texture\": SubResource(\"AtlasTexture_1\")\n"
            "}],\n"
            "\"loop\": true,\n"
            "\"name\": &\"walk\",\n"
            "\"speed\": 10\n"
            "}]\n");
}

TEST(GodotSpriteFramesWrite, TrimmedSpriteGetsAMarginAndThePathGoesInUnchanged) {
  SheetData sheet;
  SheetSprite s = Frame("cut.png", 4, 5, 10, 6);
  // The margin holds the left and top trim, then what the trim takes off the size: 16 - 10 = 6
  // across and 16 - 6 = 10 down, so Rect2(2, 7, 6, 10).
  s.sourceW = 16, s.sourceH = 16, s.trimX = 2, s.trimY = 7;
  sheet.sprites = {s};
  std::string out, error;
  ASSERT_TRUE(WriteGodotSpriteFrames(sheet, "res://my \"odd\" sheet.png", out, error)) << error;
  EXPECT_NE(out.find("[ext_resource type=\"Texture2D\" path=\"res://my \"odd\" sheet.png\" id=\"1_sheet\"]\n\n"),
            std::string::npos);
  EXPECT_NE(out.find("region = Rect2(4, 5, 10, 6)\nmargin = Rect2(2, 7, 6, 10)\n\n[resource]"), std::string::npos);
  SheetData back;
  // The reader turns the sum round, 10 + 6 and 6 + 10, and gets back the source size of 16 x 16.
  ASSERT_TRUE(ReadGodotSpriteFrames(out, back, error)) << error;
  ASSERT_EQ(back.sprites.size(), 1u);
  EXPECT_EQ(std::vector<int32_t>({back.sprites[0].trimX, back.sprites[0].trimY, back.sprites[0].sourceW,
                                  back.sprites[0].sourceH}),
            std::vector<int32_t>({2, 7, 16, 16}));
  EXPECT_EQ(back.picture, "res://my ");  // the path is written as it is, quotes and all
  // Only the height trimmed: the width's margin is empty.
  sheet.sprites[0].sourceW = 0;
  // trimX is still 2, but with a source width of 0 both the left margin and the added width are
  // written as 0. The height keeps its 7 and 16 - 6 = 10.
  ASSERT_TRUE(WriteGodotSpriteFrames(sheet, "res://", out, error)) << error;
  EXPECT_NE(out.find("margin = Rect2(0, 7, 0, 10)\n"), std::string::npos);
  EXPECT_NE(out.find("path=\"res://\""), std::string::npos);
}

TEST(GodotSpriteFramesWrite, AnimationsFromTagsAndNumberedNames) {
  // The sheet to write and the animations expected from it, in printed order. Each case holds its
  // own copy of the sheet, so the blocks below can change one sheet and push it again.
  struct Case {
    std::string what;
    SheetData sheet;
    std::vector<std::string> animations;
  };
  std::vector<Case> cases;
  const std::vector<std::string> six = {"a", "b", "c", "d", "e", "f"};
  {
    SheetData sheet = Row(six);
    // Tags come first, with both ends included: sprites 2 to 4, then back over 3 alone, since
    // repeating 4 or 2 would make the loop pause there. Sprites outside the tag become animations
    // of their own afterwards.
    sheet.tags = {{"walk", 2, 4, "pingpong"}};
    cases.push_back({"pingpong comes back without repeating the ends", sheet,
                     {Animation("walk", "10", {{"1", 2}, {"1", 3}, {"1", 4}, {"1", 3}}),
                      Animation("a", "10", {{"1", 0}}), Animation("b", "10", {{"1", 1}}),
                      Animation("f", "10", {{"1", 5}})}});
    sheet.tags = {{"walk", 2, 4, "reverse"}};
    cases.push_back({"reverse", sheet,
                     {Animation("walk", "10", {{"1", 4}, {"1", 3}, {"1", 2}}), Animation("a", "10", {{"1", 0}}),
                      Animation("b", "10", {{"1", 1}}), Animation("f", "10", {{"1", 5}})}});
    // The ends are clamped to the six sprites: 3 to 99 becomes 3 to 5, and -5 to 0 becomes sprite
    // 0 alone. A tag that ends before it starts, 4 to 1, gives no animation and claims no sprites.
    // The direction "pingpong_reverse" plays as forward.
    sheet.tags = {{"tail", 3, 99, "pingpong_reverse"}, {"none", 4, 1, "forward"}, {"first", -5, 0, "forward"}};
    cases.push_back({"clamped, backwards and other directions", sheet,
                     {Animation("tail", "10", {{"1", 3}, {"1", 4}, {"1", 5}}), Animation("first", "10", {{"1", 0}}),
                      Animation("b", "10", {{"1", 1}}), Animation("c", "10", {{"1", 2}})}});
  }
  // The numbers are compared by value and the sprites keep their own indexes: run_0001 is sprite
  // 1, run_0002 is sprite 0 and run_0010 is sprite 3, hence the order 1, 0, 3.
  cases.push_back({"singles first, then numbered groups by number", Row({"run_0002", "run_0001", "jump", "run_0010"}),
                   {Animation("jump", "10", {{"1", 2}}), Animation("run", "10", {{"1", 1}, {"1", 0}, {"1", 3}})}});
  // "idle 3" counts as a numbered name although it is alone: it loses its number and the space,
  // and stands after "walk", in the order the groups first appear. "hero.png" has no number once
  // the extension is cut, so it goes first as a single.
  cases.push_back({"extensions cut before the number", Row({"hero.png", "walk_0002.png", "walk_0001.png", "idle 3"}),
                   {Animation("hero", "10", {{"1", 0}}), Animation("walk", "10", {{"1", 2}, {"1", 1}}),
                    Animation("idle", "10", {{"1", 3}})}});
  // All three names have the number 1 once leading zeros are ignored, so only the order of the
  // sprites can decide, and it must be kept.
  cases.push_back({"equal numbers keep the sprite order", Row({"x_1", "x_01", "x_001"}),
                   {Animation("x", "10", {{"1", 0}, {"1", 1}, {"1", 2}})}});
  {
    SheetData sheet = Row({"a_1", "a_2", "a_3", "b_1", "b_2", "c_1", "c_2", "c_3"});
    // Three for "a", two for "b", three for "c". In "b" the 200 and the 100 tie and the first
    // wins: speed 1000 / 200 = 5, and the second frame lasts 0.5. In "c" the two zeros count as
    // 100 ms and outnumber the 16: speed 10, and 16 / 100 = 0.16.
    const int32_t durations[] = {100, 100, 200, 200, 100, 0, 16, 0};
    for (size_t i = 0; i < 8; ++i) sheet.sprites[i].duration = durations[i];
    cases.push_back({"the commonest duration sets the speed", sheet,
                     {Animation("a", "10", {{"1", 0}, {"1", 1}, {"2", 2}}),
                      Animation("b", "5", {{"1", 3}, {"0.5", 4}}),
                      Animation("c", "10", {{"1", 5}, {"0.16", 6}, {"1", 7}})}});
    // Now "c" has 16, 16 and 0, so 16 ms is the commonest: 1000 / 16 = 62.5 frames a second, and
    // the frame without a duration lasts 100 / 16 = 6.25 units.
    sheet.sprites[6].duration = 16;
    sheet.sprites[5].duration = 16;
    cases.push_back({"a speed that isn't whole", sheet,
                     {Animation("a", "10", {{"1", 0}, {"1", 1}, {"2", 2}}),
                      Animation("b", "5", {{"1", 3}, {"0.5", 4}}),
                      Animation("c", "62.5", {{"1", 5}, {"1", 6}, {"6.25", 7}})}});
  }
  {
    SheetData sheet = Row({"a", "b"});
    sheet.tags = {{"say \"hi\"\\", 0, 1, "forward"}};
    cases.push_back({"quotes and backslashes in a name", sheet, {Animation("say _hi__", "10", {{"1", 0}, {"1", 1}})}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out, error;
    ASSERT_TRUE(WriteGodotSpriteFrames(c.sheet, "res://a.png", out, error)) << error;
    EXPECT_EQ(ResourcePart(out), Animations(c.animations));
    // One atlas texture is written for each sprite, however often the animations use it, plus the
    // picture and the resource. The pingpong case plays sprite 3 twice and still has 6 + 2 = 8
    // steps. The space after the number keeps 8 from matching 80.
    const std::string steps = "load_steps=" + std::to_string(c.sheet.sprites.size() + 2) + " ";
    EXPECT_NE(out.find(steps), std::string::npos);
  }
}

TEST(GodotSpriteFramesWrite, Refusals) {
  struct Case {
    std::string what;
    SheetData sheet;
    std::string error;
  };
  // Lies at x = 40, clear of the two sprites of Row, so it adds no overlap of its own to the sheet
  // it joins below.
  SheetSprite turned = Frame("turned.png", 40, 0, 8, 4);
  turned.rotated = true;
  SheetData overlapping = Row({"a.png", "b.png"});
  // Sprite 1 now covers x from 4 to 12 and sprite 0 from 0 to 8, so they share four pixels. The
  // rotated sprite added next is a second reason to refuse, which shows that the overlap is
  // reported before the rotation.
  overlapping.sprites[1].x = 4;
  overlapping.sprites.push_back(turned);
  SheetData tagged = Row({"walk_0001", "walk_0002", "stand"});
  // The tag covers only "stand", index 2. The two walk sprites stay untagged and form a group
  // called "walk" by their numbers, the same name as the tag's.
  tagged.tags = {{"walk", 2, 2, "forward"}};
  SheetData emptyWithTags;
  // Clamping a tag needs at least one sprite to clamp to, so an empty sheet must be refused
  // whether it has tags or not.
  emptyWithTags.tags = {{"walk", 0, 3, "forward"}};
  const std::vector<Case> cases = {
      {"overlap first", overlapping,
       "\"a.png\" and \"b.png\" overlap (packed by their outlines): Godot's SpriteFrames only holds rectangles. Save "
       "as TexturePacker JSON, or pack again without polygons."},
      {"a rotated sprite", SheetData{"godot", "", 0, 0, {Frame("a", 0, 0, 2, 2), turned}, {}, {}},
       "Godot's atlas regions can't be rotated (\"turned.png\"): pack without rotation."},
      {"no sprites", SheetData{}, "There are no frames to write."},
      {"no sprites but a tag", emptyWithTags, "There are no frames to write."},
      {"a tag named like a numbered group", tagged,
       "Two animations would be called \"walk\", and Godot keeps only one animation of a name: rename a tag or the "
       "sprites."},
      {"two singles cut to one name", Row({"hero.png", "hero.gif"}),
       "Two animations would be called \"hero\", and Godot keeps only one animation of a name: rename a tag or the "
       "sprites."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled beforehand to prove that a refused write leaves the caller's text as it was, without
    // half a file in it.
    std::string out = "kept", error;
    EXPECT_FALSE(WriteGodotSpriteFrames(c.sheet, "res://a.png", out, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(out, "kept");
  }
}

TEST(GodotSpriteFramesText, TresAttribute) {
  const std::string ext = "[ext_resource type=\"Texture2D\" uid=\"uid://c7x1\" path=\"res://a b/s.png\" id=\"1_k3m\"]";
  // The search is for the key directly followed by an equals sign and a quote, and the value runs
  // to the next quote. Spaces around the equals sign, a missing quote or an unclosed value
  // therefore give an empty string, the same as a key that isn't there or has an empty value.
  const std::vector<std::pair<std::pair<std::string, std::string>, std::string>> cases = {
      {{ext, "type"}, "Texture2D"},
      {{ext, "path"}, "res://a b/s.png"},
      {{ext, "id"}, "uid://c7x1"},  // found inside uid first
      {{ext, "uid"}, "uid://c7x1"},
      {{ext, "name"}, ""},
      {{"[sub_resource type=\"AtlasTexture\" id=\"AtlasTexture_0\"]", "id"}, "AtlasTexture_0"},
      {{"[sub_resource id=\"open", "id"}, ""},
      {{"[sub_resource id=\"", "id"}, ""},
      {{"[sub_resource id=", "id"}, ""},
      {{"[sub_resource id = \"x\"]", "id"}, ""},
      {{"[sub_resource id=\"\"]", "id"}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TresAttribute(c.first.first, c.first.second), c.second) << c.first.first;
}

// What Godot's editor saves: uids, generated ids in no order, sub-resources
// the frames don't use, float numbers, and the animations over many lines.
const std::string kEditorText =
    "[gd_resource type=\"SpriteFrames\" load_steps=8 format=3 uid=\"uid://b3k2x8qv0yq1a\"]\r\n"
    "\r\n"
    "[ext_resource type=\"Script\" path=\"res://hero.gd\" id=\"2_script\"]\r\n"
    "[ext_resource type=\"CompressedTexture2D\" uid=\"uid://c7x1v0e2y8s5d\" path=\"res://art/hero_sheet.png\" "
    "id=\"1_k3m2p\"]\r\n"
    "[ext_resource type=\"Texture2D\" path=\"res://other.png\" id=\"3_other\"]\r\n"
    "\r\n"
    "[sub_resource type=\"AtlasTexture\" id=\"AtlasTexture_x9f2a\"]\r\n"
    "atlas = ExtResource(\"1_k3m2p\")\r\n"
    "region = Rect2(32, 0, 32, 32)\r\n"
    "\r\n"
    "[sub_resource type=\"Gradient\" id=\"Gradient_zz\"]\r\n"
    "region = Rect2(1, 1, 1, 1)\r\n"
    "\r\n"
    "[sub_resource type=\"AtlasTexture\" id=\"AtlasTexture_a1b2c\"]\r\n"
    "atlas = ExtResource(\"1_k3m2p\")\r\n"
    "margin = Rect2(2, 3, 4, 6)\r\n"
    "region = Rect2(0,0 ,32,  32)\r\n"
    "filter_clip = true\r\n"
    "\r\n"
    "[sub_resource type=\"AtlasTexture\" id=\"AtlasTexture_q7w8e\"]\r\n"
    "atlas = ExtResource(\"1_k3m2p\")\r\n"
    "region = Rect2(64, 0, 16, 16)\r\n"
    "\r\n"
    "[resource]\r\n"
    "animations = [{\r\n"
    "\"frames\": [{\r\n"
    "\"duration\": 1.0,\r\n"
    "\"texture\": SubResource(\"AtlasTexture_a1b2c\")\r\n"
    "}, {\r\n"
    "\"duration\": 2.0,\r\n"
    "\"texture\": SubResource(\"AtlasTexture_x9f2a\")\r\n"
    "}, {\r\n"
    "\"duration\": 1.5,\r\n"
    "\"texture\": SubResource(\"Gradient_zz\")\r\n"
    "}, {\r\n"
    "\"duration\": 0.333,\r\n"
    "\"texture\": SubResource(\"AtlasTexture_q7w8e\")\r\n"
    "}],\r\n"
    "\"loop\": true,\r\n"
    "\"name\": &\"walk\",\r\n"
    "\"speed\": 10.0\r\n"
    "}, {\r\n"
    "\"frames\": [{\r\n"
    "\"duration\": 1.0,\r\n"
    "\"texture\": SubResource(\"AtlasTexture_q7w8e\")\r\n"
    "}],\r\n"
    "\"loop\": false,\r\n"
    "\"name\": &\"idle\",\r\n"
    "\"speed\": 5.0\r\n"
    "}, {\r\n"
    "\"frames\": [],\r\n"
    "\"loop\": true,\r\n"
    "\"name\": &\"default\",\r\n"
    "\"speed\": 5.0\r\n"
    "}]\r\n";

TEST(GodotSpriteFramesRead, WhatTheEditorSaves) {
  SheetData sheet;
  std::string error;
  ASSERT_TRUE(ReadGodotSpriteFrames(TrimSheetText(kEditorText), sheet, error)) << error;
  EXPECT_EQ(sheet.format, "godot");
  // The script listed before it must be passed over, and the plain Texture2D listed after it must
  // not replace it. The type CompressedTexture2D counts as a picture too.
  EXPECT_EQ(sheet.picture, "res://art/hero_sheet.png");  // the opener resolves it in the project
  EXPECT_EQ(sheet.width, 0);
  EXPECT_TRUE(sheet.tags.empty());
  SheetSprite walk1 = Frame("walk_0001", 0, 0, 32, 32, 100);
  // The source size is the region plus the margin's last two numbers: 32 + 4 = 36 and 32 + 6 = 38.
  // In the text the margin stands before the region, so the two lines must be accepted in either
  // order.
  walk1.trimX = 2, walk1.trimY = 3, walk1.sourceW = 36, walk1.sourceH = 38;
  // Milliseconds are duration * 1000 / speed: 2.0 at speed 10 gives 200, and 0.333 gives 33.3,
  // rounded to 33. "idle" has one frame and so gets no number, and its 1.0 at speed 5 gives 200.
  // The "default" animation has no frames and leaves no sprite behind.
  const std::vector<SheetSprite> want = {
      walk1,
      Frame("walk_0002", 32, 0, 32, 32, 200),
      Frame("walk_0004", 64, 0, 16, 16, 33),  // the Gradient frame counts in the numbering
      Frame("idle", 64, 0, 16, 16, 200),
  };
  ASSERT_EQ(sheet.sprites.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(sheet.sprites[i], want[i]) << i;
}

TEST(GodotSpriteFramesRead, Variants) {
  // Defines one usable atlas texture, "A", so a case only has to add its animations. Cases about
  // the headings themselves write their own text instead.
  const std::string head =
      "[gd_resource type=\"SpriteFrames\" format=3]\n[ext_resource type=\"Texture2D\" path=\"res://s.png\" id=\"1\"]\n"
      "[sub_resource type=\"AtlasTexture\" id=\"A\"]\nregion = Rect2(1, 2, 3, 4)\n";
  struct Case {
    std::string what;
    std::string text;
    std::vector<SheetSprite> sprites;
  };
  // The first three cases work out as 1 * 1000 / 5 = 200 with the duration left out, 0.001 * 1000
  // / 0.01 = 100 once the speed of -3 is raised, and 0.25 * 1000 / 100 = 2.5, rounded to 3. In the
  // last case the 3.0 stands after the first texture, so the first frame keeps the default of 1
  // and the second one gets 3000 ms.
  const std::vector<Case> cases = {
      {"one line, no duration, no name: anim at 5 a second",
       head + "[resource]\nanimations = [{\"frames\": [{\"texture\": SubResource(\"A\")}], \"speed\": 5}]",
       {Frame("anim", 1, 2, 3, 4, 200)}},
      {"the speed is raised to 0.01",
       head + "[resource]\nanimations = [{\"frames\": [{\"duration\": 0.001, \"texture\": SubResource(\"A\")}], "
              "\"name\": &\"s\", \"speed\": -3}]",
       {Frame("s", 1, 2, 3, 4, 100)}},
      {"halves round away from zero",
       head + "[resource]\nanimations = [{\"frames\": [{\"duration\": 0.25, \"texture\": SubResource(\"A\")}], "
              "\"name\": &\"h\", \"speed\": 100}]",
       {Frame("h", 1, 2, 3, 4, 3)}},
      {"a fraction in the fourth number is cut",
       "[sub_resource type=\"AtlasTexture\" id=\"A\"]\nregion = Rect2(1, 2, 3, 4.75)\nanimations = [{\"frames\": "
       "[{\"texture\": SubResource(\"A\")}], \"name\": &\"f\", \"speed\": 1}]",
       {Frame("f", 1, 2, 3, 4, 1000)}},
      {"a later region line overwrites; a region under another heading is not the AtlasTexture's",
       head + "region = Rect2(5, 6, 7, 8)\n[resource]\nregion = Rect2(9, 9, 9, 9)\nanimations = [{\"frames\": "
              "[{\"texture\": SubResource(\"A\")}], \"name\": &\"o\", \"speed\": 1}]",
       {Frame("o", 5, 6, 7, 8, 1000)}},
      {"an ext_resource that doesn't count ends the AtlasTexture",
       "[sub_resource type=\"AtlasTexture\" id=\"A\"]\n[ext_resource type=\"Script\" path=\"res://x.gd\"]\n"
       "region = Rect2(5, 6, 7, 8)\n[sub_resource type=\"AtlasTexture\" id=\"B\"]\n"
       "[ext_resource type=\"Texture2D\" path=\"C:\\\\art\\\\s.png\" id=\"1\"]\nregion = Rect2(1, 2, 3, 4)\n"
       "animations = [{\"frames\": [{\"texture\": SubResource(\"A\")}, {\"texture\": SubResource(\"B\")}], "
       "\"name\": &\"e\", \"speed\": 1}]",
       {Frame("e_0002", 1, 2, 3, 4, 1000)}},
      {"a duration belongs to the frame it comes before",
       head + "[resource]\nanimations = [{\"frames\": [{\"texture\": SubResource(\"A\"), \"duration\": 3.0}, "
              "{\"texture\": SubResource(\"A\")}], \"name\": &\"d\", \"speed\": 1}]",
       {Frame("d_0001", 1, 2, 3, 4, 1000), Frame("d_0002", 1, 2, 3, 4, 3000)}},
  };
  // In the case with two ext_resources, the script's heading closes "A" before its region line, so
  // "A" stays unknown and its frame is dropped, though it is still counted: "B" comes out as
  // e_0002. The picture's heading doesn't close "B", so the region after it still belongs to "B".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SheetData sheet;
    std::string error;
    ASSERT_TRUE(ReadGodotSpriteFrames(c.text, sheet, error)) << error;
    ASSERT_EQ(sheet.sprites.size(), c.sprites.size());
    for (size_t i = 0; i < c.sprites.size(); ++i) EXPECT_EQ(sheet.sprites[i], c.sprites[i]) << i;
  }
  SheetData sheet;
  std::string error;
  // Index 5 is the case with the Windows path, so a case put in before it means changing this
  // number. The text holds doubled backslashes, and they must come back doubled: the reader
  // doesn't undo escapes.
  ASSERT_TRUE(ReadGodotSpriteFrames(cases[5].text, sheet, error));
  EXPECT_EQ(sheet.picture, "C:\\\\art\\\\s.png");  // as written: the opener looks for it
}

TEST(GodotSpriteFramesRead, Refusals) {
  // The one answer for every text that yields no usable frame, be it empty, without animations or
  // with frames whose texture isn't known. Frames that are found but have bad numbers get messages
  // of their own.
  const std::string none = "The .tres has no SpriteFrames animations with atlas frames in it.";
  // A single frame in "w", so the messages name it "w" without a number. It refers to "A": a case
  // that defines no "A", or no valid region for it, ends with no frames.
  const std::string anim = "animations = [{\"frames\": [{\"texture\": SubResource(\"A\")}], \"name\": &\"w\", \"speed\": 1}]";
  // Takes the four numbers as text so that cases can pass fractions, signs and numbers too long
  // for any integer type.
  const auto region = [](const std::string& r) {
    return "[sub_resource type=\"AtlasTexture\" id=\"A\"]\nregion = Rect2(" + r + ")\n";
  };
  // A fraction in the first number makes the region line unreadable, so the frame is unknown,
  // while negative or huge numbers are read and then refused. 2147483647 + 4 would go past the
  // largest int32_t. The margin of 3 with 2 added fails because 3 + 4 = 7 is wider than the
  // source, 4 + 2 = 6. The second "w" counts as a double though it has no frames. In the last case
  // the unknown "B" takes number 1, so "A" becomes w_0002, the name the first animation already
  // has.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", none},
      {"[gd_resource type=\"SpriteFrames\" format=3]\n[resource]\nanimations = []\n", none},
      {"[sub_resource type=\"AtlasTexture\"]\nregion = Rect2(0, 0, 4, 4)\n" + anim, none},  // no id
      {"[sub_resource type=\"AtlasTexture\" id=1]\nregion = Rect2(0, 0, 4, 4)\nanimations = [{\"frames\": "
       "[{\"texture\": SubResource( 1 )}], \"speed\": 1}]",
       none},  // the older format
      {region("0.5, 0, 4, 4") + anim, none},
      {"[sub_resource type=\"AtlasTexture\" id=\"A\"]\nmargin = Rect2(0, 0, 4, 4)\n" + anim, none},
      {"[sub_resource type=\"Gradient\" id=\"A\"]\nregion = Rect2(0, 0, 4, 4)\n" + anim, none},
      {region("0, 0, 4, 4") + "animations = [{\"frames\": [{\"texture\": SubResource(\"A\")}]}]", none},  // no speed
      {region("-1, 0, 4, 4") + anim,
       "The .tres gives the frame \"w\" a region that can't lie on a picture (negative or too large)."},
      {region("0, 0, 0, 4") + anim,
       "The .tres gives the frame \"w\" a region that can't lie on a picture (negative or too large)."},
      {region("2147483647, 0, 4, 4") + anim,
       "The .tres gives the frame \"w\" a region that can't lie on a picture (negative or too large)."},
      {region("0, 0, 99999999999999999999999, 4") + anim,
       "The .tres gives the frame \"w\" a region that can't lie on a picture (negative or too large)."},
      {region("0, 0, 4, 4") + "margin = Rect2(3, 0, 2, 0)\n" + anim,
       "The .tres gives the frame \"w\" a region that can't lie on a picture (negative or too large)."},
      {region("0, 0, 4, 4") + "margin = Rect2(0, -1, 0, 0)\n" + anim,
       "The .tres gives the frame \"w\" a region that can't lie on a picture (negative or too large)."},
      {region("0, 0, 4, 4") + "animations = [{\"frames\": [{\"duration\": 1e300, \"texture\": SubResource(\"A\")}], "
                              "\"name\": &\"w\", \"speed\": 1}]",
       "The .tres gives the frame \"w\" a duration that can't be right."},
      {region("0, 0, 4, 4") + "animations = [{\"frames\": [{\"duration\": -1, \"texture\": SubResource(\"A\")}], "
                              "\"name\": &\"w\", \"speed\": 1}]",
       "The .tres gives the frame \"w\" a duration that can't be right."},
      {region("0, 0, 4, 4") + "animations = [{\"frames\": [{\"texture\": SubResource(\"A\")}], \"name\": &\"w\", "
                              "\"speed\": 1}, {\"frames\": [], \"name\": &\"w\", \"speed\": 2}]",
       "The .tres has two animations called \"w\", and Godot keeps only one of them."},
      {region("0, 0, 4, 4") + "animations = [{\"frames\": [{\"texture\": SubResource(\"A\")}], \"name\": &\"w_0002\", "
                              "\"speed\": 1}, {\"frames\": [{\"texture\": SubResource(\"B\")}, {\"texture\": "
                              "SubResource(\"A\")}], \"name\": &\"w\", \"speed\": 2}]",
       "The .tres has two frames that come out as \"w_0002\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    SheetData sheet;
    std::string error;
    // The whole sheet is refused for one bad frame; the message is compared in full because it has
    // to name that frame.
    EXPECT_FALSE(ReadGodotSpriteFrames(c.first, sheet, error));
    EXPECT_EQ(error, c.second);
  }
}

TEST(GodotSpriteFramesRead, LargeAndUnclosedTextsStayQuick) {
  const double started = ThreadSeconds();
  SheetData sheet;
  std::string error;
  // 100 MB of nesting, then of animation keys with no closing brace and
  // frames that aren't known: each animation is scanned once.
  std::string text = "animations = " + std::string(100u << 20, '[');
  EXPECT_FALSE(ReadGodotSpriteFrames(text, sheet, error));
  // The text's own length goes into each name, so no two are alike and a text of this size can't
  // end early on two animations of the same name.
  text = "animations = ";
  while (text.size() < (100u << 20)) text += "\"frames\"\"speed\"SubResource(\"x\")\"name\":\"n" + std::to_string(text.size()) + "\"";
  sheet = SheetData();
  EXPECT_FALSE(ReadGodotSpriteFrames(text, sheet, error));
  EXPECT_EQ(error, "The .tres has no SpriteFrames animations with atlas frames in it.");
  // Many sub-resources, each with a region, and one long animation.
  text.clear();
  std::string frames;
  // The x places repeat after 1000, so many regions cover the same pixel. The reader takes that:
  // unlike the writer, it doesn't refuse overlaps.
  for (int i = 0; i < 200000; ++i) {
    text += "[sub_resource type=\"AtlasTexture\" id=\"A" + std::to_string(i) + "\"]\nregion = Rect2(" +
            std::to_string(i % 1000) + ", 0, 1, 1)\n";
    frames += "{\"duration\": 1.0, \"texture\": SubResource(\"A" + std::to_string(i) + "\")}, ";
  }
  // The list of frames ends with a comma and a space before the bracket, which the reader must let
  // pass.
  text += "animations = [{\"frames\": [" + frames + "], \"name\": &\"long\", \"speed\": 20}]";
  sheet = SheetData();
  ASSERT_TRUE(ReadGodotSpriteFrames(text, sheet, error)) << error;
  ASSERT_EQ(sheet.sprites.size(), 200000u);
  // Numbers are padded to four digits but not cut to four, so frame 200000 keeps all six of its
  // digits.
  EXPECT_EQ(sheet.sprites.back().name, "long_200000");
  // One unit at speed 20 is 1000 / 20 = 50 ms.
  EXPECT_EQ(sheet.sprites.back().duration, 50);
  const double seconds = ThreadSeconds() - started;
  // The limit is wide on purpose: it tells work that grows with the text from work that grows with
  // its square, and shouldn't fail on a slow machine.
  EXPECT_LT(seconds, 60.0);  // scanning each animation to the end would take hours
}

TEST(GodotSpriteFramesRoundTrip, ReadAfterWrite) {
  SheetData sheet;
  sheet.picture = "hero.png";
  // Four columns and three rows at steps of 20, with sprites of 18 x 17, so none overlap. The
  // numbers run to 12 without padding, so sorting the names as text would put walk_10 before
  // walk_2 and fail below.
  for (int32_t i = 0; i < 12; ++i) {
    // Eight frames last 75 ms and four last 150, so the speed is 1000 / 75, which has no exact
    // decimal form. The whole milliseconds must come back all the same, through the reader's
    // rounding.
    SheetSprite s = Frame("walk_" + std::to_string(i + 1) + ".png", (i % 4) * 20, (i / 4) * 20, 18, 17,
                          i % 3 == 0 ? 150 : 75);
    // The trimmed sprite must fit its source or the reader refuses it: 5 + 18 = 23 within 24, and
    // 1 + 17 = 18 within 20. The even sprites have no source size and must come back without one.
    if (i % 2) s.sourceW = 24, s.sourceH = 20, s.trimX = 5, s.trimY = 1;
    sheet.sprites.push_back(s);
  }
  sheet.sprites.push_back(Frame("shield", 100, 100, 30, 30));
  std::string text, error;
  ASSERT_TRUE(WriteGodotSpriteFrames(sheet, "res://hero.png", text, error)) << error;
  SheetData back;
  ASSERT_TRUE(ReadGodotSpriteFrames(TrimSheetText(text), back, error)) << error;
  EXPECT_EQ(back.picture, "res://hero.png");
  ASSERT_EQ(back.sprites.size(), sheet.sprites.size());
  // The single sprite's animation comes first, then the walk by number.
  std::vector<SheetSprite> want;
  want.push_back(sheet.sprites.back());
  // The shield was written without a duration, which the text can't express: it comes back as the
  // 100 ms it was written with.
  want.back().duration = 100;
  for (int32_t i = 0; i < 12; ++i) {
    want.push_back(sheet.sprites[size_t(i)]);
    char name[16];
    // The reader makes its names from the animation and the place in it, so walk_1.png comes back
    // as walk_0001, without the extension.
    std::snprintf(name, sizeof name, "walk_%04d", i + 1);
    want.back().name = name;
  }
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(back.sprites[i], want[i]) << i;
  std::string again;
  ASSERT_TRUE(WriteGodotSpriteFrames(back, "res://hero.png", again, error)) << error;
  SheetData third;
  ASSERT_TRUE(ReadGodotSpriteFrames(again, third, error)) << error;
  // The first pass may change names, order and missing durations, but the second must change
  // nothing. The whole sheets are compared, so the picture and the tags count too.
  EXPECT_EQ(third, back);
}

// The outside parser: sprites/tests/tres_judge.py reads Godot's text
// resource grammar, checks the SpriteFrames resource and gives back its
// animations as JSON.
constexpr const char* kGodotPython = "/usr/bin/python3";

// Returns false when the script ends with a failure or when its output isn't valid JSON, so a
// caller can't tell a refused text from a script that didn't run. Tests that expect false
// therefore first have a good text accepted.
bool JudgeTres(const std::string& text, json::Value& result) {
  namespace fs = std::filesystem;
  // The process id keeps test programs that run at the same time out of each other's files. Within
  // one process the folder is used again and again, so calls must not overlap.
  const fs::path folder = fs::temp_directory_path() / ("qrl_tres_judge_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path in = folder / "frames.tres", out = folder / "frames.json";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the script opens it. Binary mode keeps the line ends as they are in the text.
  std::ofstream(in, std::ios::binary) << text;
  const std::string command = std::string(kGodotPython) + " " + QRL_SOURCE_DIR + "/sprites/tests/tres_judge.py '" +
                              in.string() + "' '" + out.string() + "'";
  const int status = std::system(command.c_str());
  // This variable doesn't get in the way of json::Parse below, because a name before :: is looked
  // up only among namespaces and types.
  std::stringstream json;
  json << std::ifstream(out).rdbuf();
  // Runs before the status is looked at, so the folder goes away on failure too and the next call
  // can't read an old result.
  fs::remove_all(folder);
  if (status != 0) return false;
  return json::Parse(json.str(), result);
}

TEST(GodotSpriteFramesJudge, AnOutsideParserReadsWhatWeWrote) {
  // Without an interpreter JudgeTres could only return false, which would look like bad text, so
  // the test is skipped instead.
  if (!std::filesystem::exists(kGodotPython)) GTEST_SKIP() << "no Python";
  SheetData sheet;
  // Each tag gets a commonest duration of its own: 100 for the first four sprites, with the 0
  // counted as 100, then 40 and then 120. The last sprite's 16 ms gives a speed of 62.5.
  const int32_t durations[] = {100, 100, 250, 0, 40, 40, 90, 120, 120, 16};
  for (int32_t i = 0; i < 10; ++i) {
    SheetSprite s = Frame("f" + std::to_string(i), i * 10, 0, 9, 9, durations[i]);
    // Sprites 1, 4 and 7, one in each tag. The size grows by 12 - 9 = 3 and 11 - 9 = 2, the last
    // two numbers of the margin expected below.
    if (i % 3 == 1) s.sourceW = 12, s.sourceH = 11, s.trimX = 1, s.trimY = 2;
    sheet.sprites.push_back(s);
  }
  // The only sprite outside the tags, so it must become an animation of its own, after theirs and
  // without the extension.
  sheet.sprites[9].name = "blink.png";
  sheet.tags = {{"run", 0, 3, "forward"}, {"jump", 4, 6, "pingpong"}, {"fall \"down\"", 7, 8, "reverse"}};
  std::string text, error;
  ASSERT_TRUE(WriteGodotSpriteFrames(sheet, "res://art/sheet.png", text, error)) << error;
  json::Value judged;
  ASSERT_TRUE(JudgeTres(text, judged)) << text;
  EXPECT_EQ(judged.GetString("texture", ""), "res://art/sheet.png");
  const json::Value* animations = judged.Find("animations");
  ASSERT_NE(animations, nullptr);
  // What each animation should play: its name and the sprites in order.
  const std::vector<std::pair<std::string, std::vector<size_t>>> want = {
      {"run", {0, 1, 2, 3}}, {"jump", {4, 5, 6, 5}}, {"fall _down_", {8, 7}}, {"blink", {9}}};
  ASSERT_EQ(animations->items.size(), want.size());
  for (size_t a = 0; a < want.size(); ++a) {
    const json::Value& animation = animations->items[a];
    SCOPED_TRACE(want[a].first);
    EXPECT_EQ(animation.GetString("name", ""), want[a].first);
    // The fallback is the opposite of what is expected, so a missing key fails the test as a wrong
    // value would.
    EXPECT_TRUE(animation.GetBool("loop", false));
    const double speed = animation.GetNumber("speed", 0);
    const std::vector<json::Value>& frames = animation.Find("frames")->items;
    ASSERT_EQ(frames.size(), want[a].second.size());
    for (size_t f = 0; f < frames.size(); ++f) {
      const SheetSprite& s = sheet.sprites[want[a].second[f]];
      // Turns the relative duration back into milliseconds, so the check holds whatever speed the
      // writer chose. For "jump" the speed is 1000 / 40 = 25 and sprite 6 has 90 / 40 = 2.25
      // units: 2.25 * 1000 / 25 = 90.
      const double ms = frames[f].GetNumber("duration", 0) * 1000.0 / speed;
      EXPECT_NEAR(ms, s.duration > 0 ? s.duration : 100, 0.01) << f;
      const std::vector<json::Value>& region = frames[f].Find("region")->items;
      ASSERT_EQ(region.size(), 4u);
      EXPECT_EQ(std::vector<double>({region[0].number, region[1].number, region[2].number, region[3].number}),
                std::vector<double>({double(s.x), double(s.y), double(s.w), double(s.h)}));
      const json::Value* margin = frames[f].Find("margin");
      // An untrimmed sprite must have no margin line at all, which the script reports as null and
      // not as four zeros.
      if (s.sourceW > 0) {
        ASSERT_EQ(margin->type, json::Type::Array);
        // Godot's margin: the left and top trim, then the width and height
        // the trim adds.
        EXPECT_EQ(std::vector<double>({margin->items[0].number, margin->items[1].number, margin->items[2].number,
                                       margin->items[3].number}),
                  std::vector<double>({1, 2, 3, 2}));
      } else {
        EXPECT_EQ(margin->type, json::Type::Null);
      }
    }
  }
}

TEST(GodotSpriteFramesJudge, TheParserReadsTheEditorsTextAndRefusesBrokenOnes) {
  if (!std::filesystem::exists(kGodotPython)) GTEST_SKIP() << "no Python";
  std::string editor = kEditorText;
  // The judge wants every frame to be an atlas texture and every animation
  // sound; take the Gradient frame out.
  const size_t gradient = editor.find("}, {\r\n\"duration\": 1.5,");
  ASSERT_NE(gradient, std::string::npos);
  // Erases from this frame's opening separator up to the next one. The search starts 4 characters
  // on, past the separator just found, or it would find the same one and erase nothing. The
  // Gradient itself stays in the text, so load_steps=8 is still right: three external resources,
  // four sub-resources and the resource.
  editor.erase(gradient, editor.find("}, {", gradient + 4) - gradient);
  json::Value judged;
  ASSERT_TRUE(JudgeTres(editor, judged));
  EXPECT_EQ(judged.Find("animations")->items.size(), 3u);
  // The middle animation is "idle", the one that doesn't loop. The fallback is true, so a missing
  // key can't pass for false.
  EXPECT_FALSE(judged.Find("animations")->items[1].GetBool("loop", true));
  // Dangling references, a wrong load_steps and an unclosed array.
  SheetData sheet = Row({"a", "b"});
  std::string text, error;
  ASSERT_TRUE(WriteGodotSpriteFrames(sheet, "res://a.png", text, error));
  // The unbroken text has to pass first: only then do the failures below come from the damage done
  // to it.
  ASSERT_TRUE(JudgeTres(text, judged));
  std::string broken = text;
  // The quote, bracket and brace after the name pick the frame's reference and not the
  // sub-resource's heading, which comes earlier in the text. Two sprites give only the numbers 0
  // and 1, so 7 refers to nothing.
  broken.replace(broken.find("AtlasTexture_1\")\n}"), 14, "AtlasTexture_7");
  EXPECT_FALSE(JudgeTres(broken, judged));
  broken = text;
  // Two sprites make 2 + 2 = 4 steps, so 5 claims one resource more than the text has.
  broken.replace(broken.find("load_steps=4"), 12, "load_steps=5");
  EXPECT_FALSE(JudgeTres(broken, judged));
  // The text ends in a closing bracket and a line end. Dropping those two characters leaves the
  // last animation whole but the array around it open.
  EXPECT_FALSE(JudgeTres(text.substr(0, text.size() - 2), judged));
}

}  // namespace godot_sheet_test
}  // namespace qrl
