// TexturePacker, Phaser and Aseprite JSON: the writers' exact texts, what the
// reader takes from the files the tools write, its refusals, round trips, and
// an outside reader (tests/sheet_json_judge.py, Python's json module) that
// checks the members each engine needs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "sprites/sheet_data.h"

namespace qrl::sheet_json_test {

// Sets just the name and rectangle and leaves the other members at their SheetSprite defaults, so
// a test changes only the members it is about. For a turned sprite, w and h are still the upright
// size.
SheetSprite Sprite(std::string name, int32_t x, int32_t y, int32_t w, int32_t h) {
  SheetSprite s;
  s.name = std::move(name);
  s.x = x;
  s.y = y;
  s.w = w;
  s.h = h;
  return s;
}

// Leaves format, pages and tags at their defaults. Tests that compare a whole record after reading
// it back have to fill in the format, because the reader sets one.
SheetData Sheet(std::string picture, int32_t width, int32_t height, std::vector<SheetSprite> sprites) {
  SheetData sheet;
  sheet.picture = std::move(picture);
  sheet.width = width;
  sheet.height = height;
  sheet.sprites = std::move(sprites);
  return sheet;
}

// A trimmed sprite with a pivot and a four-point outline.
SheetSprite TrimmedOutlined() {
  // The 10 by 12 rectangle is cut from a 16 by 16 picture: 3 columns go on the left and 3 on the
  // right (16 - 3 - 10), 2 rows at the top and 2 at the bottom (16 - 2 - 12).
  SheetSprite s = Sprite("hero.png", 100, 50, 10, 12);
  s.trimX = 3;
  s.trimY = 2;
  s.sourceW = 16;
  s.sourceH = 16;
  s.hasPivot = true;
  s.pivotX = 0.3f;
  s.pivotY = 0.5f;
  // A flat list of x, y pairs measured from the trimmed rectangle's corner. The writer adds the
  // trim for "vertices" and the sheet position for "verticesUV", so the point 9, 11 is written as
  // 12, 13 and as 109, 61.
  s.outline = {0, 0, 9, 0, 9, 11, 0, 11};
  return s;
}

// The expected texts are the members of one frame without the name or the enclosing braces, since
// the list, object and Aseprite forms wrap the same text in different ways.
TEST(SheetJsonWrite, FrameTexts) {
  // The size is upright here, 32 by 8, and is written unexchanged. Only the "rotated" member tells
  // that the sprite stands 8 wide and 32 high on the sheet.
  SheetSprite rotated = Sprite("r", 10, 20, 32, 8);
  rotated.rotated = true;
  rotated.outline = {0, 0, 4, 0, 4, 4};  // a turned sprite writes no outline
  SheetSprite nine = Sprite("n", 0, 0, 16, 16);
  // Borders become a centre rectangle in the text: it starts at 4, 4 and is 16 - 4 - 4 = 8 on a
  // side. With the switch off the same sprite is written without "scale9Borders".
  nine.nineLeft = nine.nineTop = nine.nineRight = nine.nineBottom = 4;
  SheetSprite sameSize = Sprite("s", 1, 2, 5, 6);  // read with "trimmed": true but nothing cut
  sameSize.sourceW = 5;
  sameSize.sourceH = 6;
  SheetSprite pivotX = Sprite("p", 0, 0, 2, 2);
  pivotX.hasPivot = true;
  // Zero is a real pivot position, so hasPivot decides whether the member is written, not the
  // value. pivotY stays at its default and comes out as 0.5.
  pivotX.pivotX = 0;
  struct Case {
    const char* what;
    SheetSprite sprite;
    bool nineSwitch;
    std::string text;
  };
  // The members are compared byte for byte, tabs and spaces included. The pivot 0.3f is printed as
  // 0.30000001192092896 because the float is widened to double and written with enough digits to
  // read back as the same value. The four outline points give two triangles that share point 0.
  const std::vector<Case> cases = {
      {"upright", Sprite("u", 10, 20, 8, 32), true,
       "\"frame\": {\"x\":10,\"y\":20,\"w\":8,\"h\":32},\n\t\"rotated\": false,\n\t\"trimmed\": false,\n\t"
       "\"spriteSourceSize\": {\"x\":0,\"y\":0,\"w\":8,\"h\":32},\n\t\"sourceSize\": {\"w\":8,\"h\":32}"},
      {"turned", rotated, true,
       "\"frame\": {\"x\":10,\"y\":20,\"w\":32,\"h\":8},\n\t\"rotated\": true,\n\t\"trimmed\": false,\n\t"
       "\"spriteSourceSize\": {\"x\":0,\"y\":0,\"w\":32,\"h\":8},\n\t\"sourceSize\": {\"w\":32,\"h\":8}"},
      {"trimmed, pivot, outline", TrimmedOutlined(), true,
       "\"frame\": {\"x\":100,\"y\":50,\"w\":10,\"h\":12},\n\t\"rotated\": false,\n\t\"trimmed\": true,\n\t"
       "\"spriteSourceSize\": {\"x\":3,\"y\":2,\"w\":10,\"h\":12},\n\t\"sourceSize\": {\"w\":16,\"h\":16},\n\t"
       "\"pivot\": {\"x\":0.30000001192092896,\"y\":0.5},\n\t"
       "\"vertices\": [[3,2],[12,2],[12,13],[3,13]],\n\t"
       "\"verticesUV\": [[100,50],[109,50],[109,61],[100,61]],\n\t"
       "\"triangles\": [[0,1,2],[0,2,3]]"},
      {"nine-patch", nine, true,
       "\"frame\": {\"x\":0,\"y\":0,\"w\":16,\"h\":16},\n\t\"rotated\": false,\n\t\"trimmed\": false,\n\t"
       "\"spriteSourceSize\": {\"x\":0,\"y\":0,\"w\":16,\"h\":16},\n\t\"sourceSize\": {\"w\":16,\"h\":16},\n\t"
       "\"scale9Borders\": {\"x\":4,\"y\":4,\"w\":8,\"h\":8}"},
      {"nine-patch switched off", nine, false,
       "\"frame\": {\"x\":0,\"y\":0,\"w\":16,\"h\":16},\n\t\"rotated\": false,\n\t\"trimmed\": false,\n\t"
       "\"spriteSourceSize\": {\"x\":0,\"y\":0,\"w\":16,\"h\":16},\n\t\"sourceSize\": {\"w\":16,\"h\":16}"},
      {"source size equal to the size", sameSize, true,
       "\"frame\": {\"x\":1,\"y\":2,\"w\":5,\"h\":6},\n\t\"rotated\": false,\n\t\"trimmed\": false,\n\t"
       "\"spriteSourceSize\": {\"x\":0,\"y\":0,\"w\":5,\"h\":6},\n\t\"sourceSize\": {\"w\":5,\"h\":6}"},
      {"pivot at x 0", pivotX, true,
       "\"frame\": {\"x\":0,\"y\":0,\"w\":2,\"h\":2},\n\t\"rotated\": false,\n\t\"trimmed\": false,\n\t"
       "\"spriteSourceSize\": {\"x\":0,\"y\":0,\"w\":2,\"h\":2},\n\t\"sourceSize\": {\"w\":2,\"h\":2},\n\t"
       "\"pivot\": {\"x\":0,\"y\":0.5}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TexturePackerFrameText(c.sprite, c.nineSwitch), c.text);
  }
}

// Ends inside the still open "meta" object, so the plain forms close it with a brace while the
// Aseprite form first appends its tags and slices. It fits only sheets named sheet.png of 64 by 32
// pixels.
const std::string kMetaTail =
    "\"meta\": {\n\t\"app\": \"https://quorel.org/\",\n\t\"version\": \"1.0\",\n\t\"image\": \"sheet.png\",\n\t"
    "\"format\": \"RGBA8888\",\n\t\"size\": {\"w\":64,\"h\":32},\n\t\"scale\": \"1\"";

// The expected members of a frame at y 0 that is neither turned nor trimmed and has no pivot,
// outline or borders. The width and height therefore appear three times: as frame, as trimmed part
// and as source size.
std::string Upright(int32_t x, int32_t w, int32_t h) {
  return "\"frame\": {\"x\":" + std::to_string(x) + ",\"y\":0,\"w\":" + std::to_string(w) + ",\"h\":" +
         std::to_string(h) + "},\n\t\"rotated\": false,\n\t\"trimmed\": false,\n\t\"spriteSourceSize\": {\"x\":0,\"y\":0,\"w\":" +
         std::to_string(w) + ",\"h\":" + std::to_string(h) + "},\n\t\"sourceSize\": {\"w\":" + std::to_string(w) +
         ",\"h\":" + std::to_string(h) + "}";
}

TEST(SheetJsonWrite, ListAndObjectForms) {
  // The quotes in the name must come out escaped in both forms: as the "filename" value in the
  // list and as the member's key in the object.
  const SheetData one = Sheet("sheet.png", 64, 32, {Sprite("a \"b\".png", 0, 0, 8, 8)});
  EXPECT_EQ(WriteJsonSheet(one, true), "{\"frames\": [\n{\n\t\"filename\": \"a \\\"b\\\".png\",\n\t" + Upright(0, 8, 8) +
                                           "\n}\n],\n" + kMetaTail + "\n}\n}\n");
  EXPECT_EQ(WriteJsonSheet(one, false),
            "{\"frames\": {\n\"a \\\"b\\\".png\":\n{\n\t" + Upright(0, 8, 8) + "\n}\n},\n" + kMetaTail + "\n}\n}\n");
  // Two sprites show what one can't: the comma stands between the frames and none follows the
  // last, which strict JSON readers would refuse.
  const SheetData two = Sheet("sheet.png", 64, 32, {Sprite("a", 0, 0, 8, 8), Sprite("b", 8, 0, 4, 2)});
  EXPECT_EQ(WriteJsonSheet(two, true), "{\"frames\": [\n{\n\t\"filename\": \"a\",\n\t" + Upright(0, 8, 8) +
                                           "\n},\n{\n\t\"filename\": \"b\",\n\t" + Upright(8, 4, 2) + "\n}\n],\n" +
                                           kMetaTail + "\n}\n}\n");
  EXPECT_EQ(WriteJsonSheet(two, false), "{\"frames\": {\n\"a\":\n{\n\t" + Upright(0, 8, 8) + "\n},\n\"b\":\n{\n\t" +
                                            Upright(8, 4, 2) + "\n}\n},\n" + kMetaTail + "\n}\n}\n");
}

TEST(SheetJsonWrite, PhaserMultiAtlas) {
  // Both pivot members keep their default, so the frame is expected to carry a pivot of 0.5, 0.5.
  SheetSprite pivoted = Sprite("a.png", 0, 0, 4, 4);
  pivoted.hasPivot = true;
  const std::vector<SheetData> sheets = {Sheet("s0.png", 8, 8, {pivoted}),
                                         Sheet("s1.png", 16, 4, {Sprite("b.png", 1, 0, 2, 3), Sprite("c.png", 4, 0, 2, 3)})};
  // The marker text must be gone after a success, which shows that the writer replaces the output
  // and doesn't append to it.
  std::string out = "kept", error;
  ASSERT_TRUE(WritePhaserMultiAtlas(sheets, out, error)) << error;
  const std::string frame = "\"frame\": {\"x\":0,\"y\":0,\"w\":4,\"h\":4},\n\t\t\"rotated\": false,\n\t\t\"trimmed\": false,\n\t\t"
                            "\"spriteSourceSize\": {\"x\":0,\"y\":0,\"w\":4,\"h\":4},\n\t\t\"sourceSize\": {\"w\":4,\"h\":4},"
                            "\n\t\t\"pivot\": {\"x\":0.5,\"y\":0.5}";
  // Indents a frame text by one more tab, since frames in a multi-atlas lie one level deeper.
  // Every replacement turns two characters into three, and the step of 3 moves past them; without
  // it the search would find the same newline and tab again and never end.
  const auto deeper = [](std::string text) {
    for (size_t at = 0; (at = text.find("\n\t", at)) != std::string::npos; at += 3) text.replace(at, 2, "\n\t\t");
    return text;
  };
  EXPECT_EQ(out, "{\"textures\": [\n"
                 "{\n\t\"image\": \"s0.png\",\n\t\"format\": \"RGBA8888\",\n\t\"size\": {\"w\":8,\"h\":8},\n\t\"scale\": 1,"
                 "\n\t\"frames\": [\n\t{\n\t\t\"filename\": \"a.png\",\n\t\t" + frame + "\n\t}\n\t]\n},\n"
                 "{\n\t\"image\": \"s1.png\",\n\t\"format\": \"RGBA8888\",\n\t\"size\": {\"w\":16,\"h\":4},\n\t\"scale\": 1,"
                 "\n\t\"frames\": [\n\t{\n\t\t\"filename\": \"b.png\",\n\t\t" + deeper(Upright(1, 2, 3)) + "\n\t},\n"
                 "\t{\n\t\t\"filename\": \"c.png\",\n\t\t" + deeper(Upright(4, 2, 3)) + "\n\t}\n\t]\n}\n"
                 "],\n\"meta\": {\n\t\"app\": \"https://quorel.org/\",\n\t\"version\": \"1.0\"\n}\n}\n");

  // The marker goes back in before the two refusals, and the check at the end shows that neither
  // of them touched the output.
  out = "kept";
  EXPECT_FALSE(WritePhaserMultiAtlas({}, out, error));
  EXPECT_EQ(error, "There are no sheets.");
  // Only the second sprite of the second sheet is turned the wrong way, so the refusal has to come
  // from a look through the later sheets too, and it names that sprite.
  std::vector<SheetData> turned = sheets;
  turned[1].sprites[1].rotated = turned[1].sprites[1].anticlockwise = true;
  EXPECT_FALSE(WritePhaserMultiAtlas(turned, out, error));
  EXPECT_EQ(error, "\"c.png\" is turned anticlockwise (libGDX's way), and Phaser turns them clockwise: pack it again.");
  EXPECT_EQ(out, "kept");
}

// Checks the whole text of an animation: durations on the frames, tags, and nine-patch borders
// moved into slices. The three sprites differ so that a full border, no border and a border on one
// side are all covered.
TEST(SheetJsonWrite, Aseprite) {
  SheetSprite first = Sprite("walk_01.png", 0, 0, 16, 16);
  first.duration = 80;
  first.nineLeft = first.nineTop = first.nineRight = first.nineBottom = 4;
  SheetSprite second = Sprite("walk_02.png", 16, 0, 16, 16);  // no duration: 100
  SheetSprite third = Sprite("walk_03", 32, 0, 16, 16);
  third.duration = 120;
  // With only a left border of 2, the slice's centre starts at 2, 0 and takes the rest of the 16
  // by 16 sprite: 14 wide and 16 high.
  third.nineLeft = 2;
  SheetData sheet = Sheet("sheet.png", 64, 32, {first, second, third});
  SheetTag tag;
  tag.name = "walk";
  tag.from = 0;
  tag.to = 2;
  tag.direction = "pingpong";
  sheet.tags = {tag, tag};
  sheet.tags[1].name = "back";
  sheet.tags[1].direction = "reverse";
  std::string out, error;
  ASSERT_TRUE(WriteAsepriteSheet(sheet, out, error)) << error;
  // The nine-patch switch is off because this form holds the borders in "slices"; the frames
  // themselves must not carry "scale9Borders".
  const auto frame = [](const SheetSprite& s) { return TexturePackerFrameText(s, false); };
  // A slice key holds until the next key. The slice for the first sprite therefore gets a second
  // key at frame 1 without a centre, which keeps its borders off the later frames. The slice for
  // the last sprite needs no such key. Slice names drop the ".png", while the frame names keep it.
  EXPECT_EQ(out,
            "{\"frames\": {\n\"walk_01.png\":\n{\n\t" + frame(first) + ",\n\t\"duration\": 80\n},\n\"walk_02.png\":\n{\n\t" +
                frame(second) + ",\n\t\"duration\": 100\n},\n\"walk_03\":\n{\n\t" + frame(third) +
                ",\n\t\"duration\": 120\n}\n},\n" + kMetaTail +
                ",\n\t\"frameTags\": [\n\t\t{ \"name\": \"walk\", \"from\": 0, \"to\": 2, \"direction\": \"pingpong\" },"
                "\n\t\t{ \"name\": \"back\", \"from\": 0, \"to\": 2, \"direction\": \"reverse\" }\n\t],\n\t\"slices\": ["
                "\n\t\t{ \"name\": \"walk_01\", \"color\": \"#0000ffff\", \"keys\": [{ \"frame\": 0, \"bounds\": {\"x\": 0, "
                "\"y\": 0, \"w\": 16, \"h\": 16 }, \"center\": {\"x\": 4, \"y\": 4, \"w\": 8, \"h\": 8 } }, { \"frame\": 1, "
                "\"bounds\": {\"x\": 0, \"y\": 0, \"w\": 16, \"h\": 16 } }] },"
                "\n\t\t{ \"name\": \"walk_03\", \"color\": \"#0000ffff\", \"keys\": [{ \"frame\": 2, \"bounds\": {\"x\": 0, "
                "\"y\": 0, \"w\": 16, \"h\": 16 }, \"center\": {\"x\": 2, \"y\": 0, \"w\": 14, \"h\": 16 } }] }"
                "\n\t]\n}\n}\n");
  // No nine-patch and no tags: both lists close at once.
  ASSERT_TRUE(WriteAsepriteSheet(Sheet("sheet.png", 64, 32, {second}), out, error));
  // Empty lists are still written, and the empty "frameTags" list is one of the signs by which the
  // reader knows the Aseprite form.
  EXPECT_NE(out.find(",\n\t\"frameTags\": [],\n\t\"slices\": []\n}\n}\n"), std::string::npos) << out;

  // The refusals, with the output left alone.
  SheetData overlapping = Sheet("sheet.png", 64, 32, {Sprite("a", 0, 0, 10, 10), Sprite("b", 5, 5, 10, 10)});
  // The two 10 by 10 sprites share the square from 5, 5 to 10, 10. Sprites with exactly the same
  // rectangle are accepted, as the round trip with an alias shows; only a partial overlap is
  // refused here.
  out = "kept";
  EXPECT_FALSE(WriteAsepriteSheet(overlapping, out, error));
  EXPECT_EQ(error, "\"a\" and \"b\" overlap (packed by their outlines): Aseprite's JSON only holds rectangles. Save as "
                   "TexturePacker JSON, or pack again without polygons.");
  SheetData turned = Sheet("sheet.png", 64, 32, {Sprite("a", 0, 0, 10, 10), Sprite("b", 20, 0, 10, 10)});
  turned.sprites[0].rotated = true;  // clockwise is written
  ASSERT_TRUE(WriteAsepriteSheet(turned, out, error));
  EXPECT_NE(out.find("\"rotated\": true"), std::string::npos);
  // The first sprite stays turned clockwise, which was just accepted, so the message has to name
  // "b" and not the first turned sprite.
  turned.sprites[1].rotated = turned.sprites[1].anticlockwise = true;
  // The successful write above filled the output, so the marker must be set again before the
  // refusal can be seen to leave it alone.
  out = "kept";
  EXPECT_FALSE(WriteAsepriteSheet(turned, out, error));
  EXPECT_EQ(error, "\"b\" is turned anticlockwise (libGDX's way): pack it again for Aseprite's JSON.");
  EXPECT_EQ(out, "kept");
}

// Reading.

SheetData Read(const std::string& text) {
  SheetData sheet;
  std::string error;
  // An EXPECT, since googletest's fatal ASSERT macros work only in functions that return void.
  // After a failure the caller goes on with whatever the reader left in the record, and so the
  // tests check the sprite count before they index.
  EXPECT_TRUE(ReadJsonSheet(text, sheet, error)) << error << "\n" << text;
  return sheet;
}

// Returns the message for the caller to compare. If the text is accepted after all, this check
// fails first and prints the text.
std::string ReadError(const std::string& text) {
  SheetData sheet;
  std::string error;
  EXPECT_FALSE(ReadJsonSheet(text, sheet, error)) << text;
  return error;
}

// Reads a single frame without the sheet around it, so a test of one member needs no "frames", and
// the checks that belong to the whole sheet don't come into play.
SheetSprite ReadFrame(const std::string& frameJson) {
  json::Value value;
  EXPECT_TRUE(json::Parse(frameJson, value)) << frameJson;
  SheetSprite sprite;
  EXPECT_TRUE(ReadTexturePackerFrame("f", value, sprite)) << frameJson;
  return sprite;
}

TEST(SheetJsonRead, FrameMembers) {
  // JSON of this kind can only say that a frame is turned, and the reader takes that as clockwise.
  // The size stays 8 by 32, and writing the sprite again gives the same "frame" member.
  SheetSprite s = ReadFrame(R"({"frame": {"x":10,"y":20,"w":8,"h":32}, "rotated": true})");
  EXPECT_TRUE(s.rotated);
  EXPECT_FALSE(s.anticlockwise);
  EXPECT_EQ(s.w, 8);  // upright, as the file gives it
  EXPECT_EQ(s.h, 32);
  EXPECT_NE(TexturePackerFrameText(s, true).find("\"frame\": {\"x\":10,\"y\":20,\"w\":8,\"h\":32}"), std::string::npos);

  // Only the JSON value true counts as turned. The number 1 is no boolean and reads as false.
  EXPECT_FALSE(ReadFrame(R"({"frame": {"x":0,"y":0,"w":8,"h":32}, "rotated": 1})").rotated);

  // The source size equals the frame's own size, so "trimmed" alone decides what is stored: with
  // false the source size stays 0, with true it is kept as 8 by 8. The writer compares the sizes
  // and gives "trimmed": false for the second one too.
  const std::string same =
      R"("frame": {"x":0,"y":0,"w":8,"h":8}, "spriteSourceSize": {"x":0,"y":0,"w":8,"h":8}, "sourceSize": {"w":8,"h":8})";
  EXPECT_EQ(ReadFrame("{" + same + ", \"trimmed\": false}").sourceW, 0);
  s = ReadFrame("{" + same + ", \"trimmed\": true}");
  EXPECT_EQ(s.sourceW, 8);
  EXPECT_EQ(s.sourceH, 8);
  EXPECT_NE(TexturePackerFrameText(s, true).find("\"trimmed\": false"), std::string::npos);

  // An offset means nothing without the size of the source picture. With "sourceSize" absent, the
  // offset 2, 3 is dropped and the sprite counts as untrimmed, whatever "trimmed" says.
  s = ReadFrame(R"({"frame": {"x":0,"y":0,"w":8,"h":8}, "trimmed": true, "spriteSourceSize": {"x":2,"y":3,"w":8,"h":8}})");
  EXPECT_EQ(s.sourceW, 0);
  EXPECT_EQ(s.trimX, 0);

  // Fractions are rounded before they are checked: 1.5 becomes 2, 2.5 becomes 3, 3.49 becomes 3,
  // and -0.4 becomes 0 and so isn't refused as negative. There is no "trimmed" member, yet the
  // offset is read because a source size is given.
  s = ReadFrame(R"({"frame":{"x":1.5,"y":-0.4,"w":2.5,"h":3.49},"sourceSize":{"w":9,"h":9},
                    "spriteSourceSize":{"x":1,"y":2}})");  // halves away from zero
  EXPECT_EQ(s.x, 2);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(s.w, 3);
  EXPECT_EQ(s.h, 3);
  EXPECT_EQ(s.trimX, 1);
  EXPECT_EQ(s.sourceH, 9);

  // The centre rectangle turns back into borders, the far ones being what is left: 16 - 4 - 8 = 4
  // on the right and at the bottom.
  s = ReadFrame(R"({"frame":{"x":0,"y":0,"w":16,"h":16},"scale9Borders":{"x":4,"y":4,"w":8,"h":8}})");
  EXPECT_EQ(std::vector<int32_t>({s.nineLeft, s.nineTop, s.nineRight, s.nineBottom}), std::vector<int32_t>({4, 4, 4, 4}));
  EXPECT_NE(TexturePackerFrameText(s, true).find("\"scale9Borders\": {\"x\":4,\"y\":4,\"w\":8,\"h\":8}"), std::string::npos);

  // A missing coordinate falls back to 0.5 by itself, while the given 0 is kept.
  s = ReadFrame(R"({"frame":{"x":0,"y":0,"w":2,"h":2},"pivot":{"x":0}})");
  EXPECT_TRUE(s.hasPivot);
  EXPECT_EQ(s.pivotX, 0.0f);
  EXPECT_EQ(s.pivotY, 0.5f);
  // 1e300 is beyond what a float can hold, so y falls back to 0.5 and no infinity gets into the
  // record or the text written from it.
  s = ReadFrame(R"({"frame":{"x":0,"y":0,"w":2,"h":2},"pivot":{"x":0.3,"y":1e300}})");
  EXPECT_NE(TexturePackerFrameText(s, true).find("\"pivot\": {\"x\":0.30000001192092896,\"y\":0.5}"), std::string::npos);

  // A negative duration reads as 0, which stands for none given; the Aseprite writer puts 100 for
  // such a frame.
  s = ReadFrame(R"({"frame":{"x":5,"y":5,"w":10,"h":12},"duration":-5})");
  EXPECT_EQ(s.duration, 0);
}

TEST(SheetJsonRead, Outlines) {
  // Points are stored from the trimmed rectangle; entries that are not two
  // numbers are skipped.
  SheetSprite s = ReadFrame(R"({"frame":{"x":100,"y":50,"w":10,"h":12},"trimmed":true,
      "spriteSourceSize":{"x":3,"y":2,"w":10,"h":12},"sourceSize":{"w":16,"h":16},
      "vertices":[[3,2],[12,2],"x",[1],[12,13],[3,"13"],[3,13,99]],"verticesUV":[[0,0]],"triangles":[[9,9,9]]})");
  // The trim 3, 2 is taken off every point: 12, 13 becomes 9, 11. The string, the one-number entry
  // and the pair with "13" as text are passed over, and the third number of the last entry is
  // ignored. The "verticesUV" and "triangles" in the text don't fit these points and have no
  // influence.
  EXPECT_EQ(s.outline, std::vector<int32_t>({0, 0, 9, 0, 9, 11, 0, 11}));
  // Written again, the frame gets fresh "verticesUV" and "triangles" worked out from the outline,
  // the same as a sprite built by hand. The pivot is taken off the model because the text read
  // above has none.
  EXPECT_EQ(TexturePackerFrameText(s, true), TexturePackerFrameText(
                                                 [] {
                                                   SheetSprite t = TrimmedOutlined();
                                                   t.hasPivot = false;
                                                   t.name = "f";
                                                   return t;
                                                 }(),
                                                 true));
  // Two points enclose no area, so they are stored as no outline at all. A turned frame loses its
  // outline as well, in step with the writer, which writes none for it.
  EXPECT_TRUE(ReadFrame(R"({"frame":{"x":0,"y":0,"w":9,"h":9},"vertices":[[0,0],[4,0]]})").outline.empty());
  EXPECT_TRUE(ReadFrame(R"({"frame":{"x":0,"y":0,"w":9,"h":9},"rotated":true,"vertices":[[0,0],[4,0],[4,4]]})")
                  .outline.empty());
}

TEST(SheetJsonRead, UnusableFrames) {
  // Numbers given as strings aren't converted, and 3e10 doesn't fit in 32 bits. A width such as
  // 70000 does fit; it passes this step and is refused later with the message about impossible
  // sizes.
  const std::vector<std::string> frames = {
      R"({"frame":{"x":-1,"y":0,"w":8,"h":8}})", R"({"frame":{"x":0,"y":0,"w":0,"h":8}})",
      R"({"frame":{"x":"1","y":"2","w":"8","h":"8"}})", R"({"frame":{"x":0,"y":0,"w":3e10,"h":8}})",
      R"({"rotated":false})", R"([1,2])", R"({"frame":[0,0,8,8]})"};
  for (const std::string& frame : frames) {
    SCOPED_TRACE(frame);
    json::Value value;
    ASSERT_TRUE(json::Parse(frame, value));
    SheetSprite sprite;
    EXPECT_FALSE(ReadTexturePackerFrame("f", value, sprite));
    // One bad frame refuses the whole sheet, even with a good one before it, and the message names
    // the bad one.
    EXPECT_EQ(ReadError("{\"frames\": {\"ok\": {\"frame\":{\"x\":0,\"y\":0,\"w\":1,\"h\":1}}, \"bad one\": " + frame + "}}"),
              "The frame \"bad one\" has no usable \"frame\" rectangle.");
  }
}

// A turned frame as packers write it and engines read it: "frame" and
// "spriteSourceSize" give its size upright, and on the sheet it stands with
// width and height exchanged. Read as the turned rectangle, each of these
// would reach outside its sheet.
TEST(SheetJsonRead, TurnedFramesGiveTheirUprightSize) {
  // On the sheet the first frame is 60 wide and 16 high, which fits in 64 by 32; taken as it
  // stands, its 60 rows would not. The second is 3 wide and 10 high there and covers rows 17 to
  // 26, just below the first.
  const std::string text = R"({"frames": {
    "tall.png": {"frame": {"x":0,"y":0,"w":16,"h":60}, "rotated": true, "trimmed": true,
                 "spriteSourceSize": {"x":2,"y":1,"w":16,"h":60}, "sourceSize": {"w":20,"h":64}},
    "flat.png": {"frame": {"x":0,"y":17,"w":10,"h":3}, "rotated": true, "trimmed": false,
                 "spriteSourceSize": {"x":0,"y":0,"w":10,"h":3}, "sourceSize": {"w":10,"h":3}}},
  "meta": {"image": "turned.png", "size": {"w":64,"h":32}}})";
  const SheetData sheet = Read(text);
  ASSERT_EQ(sheet.sprites.size(), 2u);
  const SheetSprite& tall = sheet.sprites[0];
  EXPECT_TRUE(tall.rotated);
  EXPECT_EQ(std::vector<int32_t>({tall.w, tall.h, tall.trimX, tall.trimY, tall.sourceW, tall.sourceH}),
            std::vector<int32_t>({16, 60, 2, 1, 20, 64}));
  const SheetSprite& flat = sheet.sprites[1];
  // The source width is 0 because "trimmed" is false and the sizes agree, so nothing needs to be
  // kept.
  EXPECT_EQ(std::vector<int32_t>({flat.w, flat.h, flat.sourceW}), std::vector<int32_t>({10, 3, 0}));
  // Written back in the same form, the same sizes in "frame" and
  // "spriteSourceSize".
  EXPECT_NE(WriteJsonSheet(sheet, false).find("\"frame\": {\"x\":0,\"y\":0,\"w\":16,\"h\":60},\n\t\"rotated\": true"),
            std::string::npos);
  // Reading, writing and reading again must give equal sprites. If one side exchanged width and
  // height for turned frames and the other didn't, this would fail.
  EXPECT_EQ(Read(WriteJsonSheet(sheet, false)).sprites, sheet.sprites);
}

// Data as the tools write it: white space, member order and optional members
// their own way.
TEST(SheetJsonRead, TexturePackerHashAndArray) {
  // "meta" comes before "frames", heights before widths, and "frame" after the members that depend
  // on it, so a reader that relies on order fails here. The text starts with a UTF-8 byte-order
  // mark and has Windows line ends, and the second frame leaves out the optional members.
  const std::string hash = "\xEF\xBB\xBF{\r\n  \"meta\" : { \"scale\":\"0.5\", \"size\" : {\"h\":128,\"w\":256}, "
                           "\"image\":\"atlas.png\", \"smartupdate\":\"$x$\", \"app\":\"http://packer.example.com/\" },\r\n"
                           "  \"frames\" : {\r\n"
                           "    \"hero/idle.png\" : { \"sourceSize\":{\"w\":40,\"h\":50}, \"trimmed\":true, \"rotated\":false,"
                           " \"spriteSourceSize\":{\"x\":4,\"y\":5,\"w\":30,\"h\":40}, \"frame\":{\"x\":2,\"y\":2,\"w\":30,\"h\":40},"
                           " \"pivot\":{\"x\":0.5,\"y\":1} },\r\n"
                           "    \"hero/run.png\" : { \"frame\":{\"x\":34,\"y\":2,\"w\":40,\"h\":20}, \"rotated\":true }\r\n"
                           "  }\r\n}";
  // A reader starts after the byte-order mark, as the detection trims it.
  const SheetData sheet = Read(TrimSheetText(hash));
  EXPECT_EQ(sheet.format, "json-hash");
  EXPECT_EQ(sheet.picture, "atlas.png");
  EXPECT_EQ(sheet.width, 256);
  EXPECT_EQ(sheet.height, 128);
  ASSERT_EQ(sheet.sprites.size(), 2u);
  const SheetSprite& idle = sheet.sprites[0];
  EXPECT_EQ(idle.name, "hero/idle.png");
  EXPECT_EQ(std::vector<int32_t>({idle.x, idle.y, idle.w, idle.h, idle.trimX, idle.trimY, idle.sourceW, idle.sourceH}),
            std::vector<int32_t>({2, 2, 30, 40, 4, 5, 40, 50}));
  EXPECT_TRUE(idle.hasPivot);
  EXPECT_EQ(idle.pivotY, 1.0f);
  const SheetSprite& run = sheet.sprites[1];
  EXPECT_TRUE(run.rotated);
  EXPECT_EQ(run.w, 40);
  EXPECT_EQ(run.h, 20);
  // Tags come only with the Aseprite form and pages only with a multi-atlas, so both stay empty
  // for a plain sheet.
  EXPECT_TRUE(sheet.tags.empty());
  EXPECT_TRUE(sheet.pages.empty());

  // A "filename" that isn't a string reads as an empty name. A single empty name is accepted, but
  // two of them would be refused as duplicates. Without "meta" the sheet's size stays 0, which
  // stands for unknown, and the frames are not checked against it.
  const SheetData list = Read(R"({"frames": [
    {"filename": "b", "frame": {"x":0,"y":0,"w":4,"h":4}, "rotated": false, "trimmed": false,
     "spriteSourceSize": {"x":0,"y":0,"w":4,"h":4}, "sourceSize": {"w":4,"h":4}},
    {"filename": 7, "frame": {"x":4,"y":0,"w":4,"h":4}},
    {"filename": "c", "frame": {"x":8,"y":0,"w":4,"h":4}}]})");
  EXPECT_EQ(list.format, "json-array");
  ASSERT_EQ(list.sprites.size(), 3u);
  EXPECT_EQ(list.sprites[0].name, "b");
  EXPECT_EQ(list.sprites[1].name, "");
  EXPECT_EQ(list.picture, "");
  EXPECT_EQ(list.width, 0);
}

TEST(SheetJsonRead, PhaserMultiAtlas) {
  const SheetData sheet = Read(R"({"textures": [
      {"image": "p0.png", "format": "RGBA8888", "size": {"w": 64, "h": 32}, "scale": 1, "frames": [
        {"filename": "a", "frame": {"x":0,"y":0,"w":8,"h":8}, "duration": 50}]},
      {"image": "p1.png", "size": {"w": 128, "h": 128}, "frames": [
        {"filename": "b", "frame": {"x":100,"y":100,"w":20,"h":20}},
        {"filename": "c", "frame": {"x":0,"y":0,"w":2,"h":2}}]},
      {"image": 5, "frames": {"d": {"frame": {"x":0,"y":0,"w":2,"h":2}}}}],
    "meta": {"app": "aseprite", "frameTags": [{"name": "t", "from": 0, "to": 1}]}})");
  EXPECT_EQ(sheet.format, "phaser");
  // Every texture gets a page, even the third, whose "image" is no string and whose "frames" is no
  // list and gives no sprites. This keeps a sprite's page number equal to the texture's place in
  // the file.
  EXPECT_EQ(sheet.pages, std::vector<std::string>({"p0.png", "p1.png", ""}));
  EXPECT_EQ(sheet.picture, "p0.png");
  EXPECT_EQ(sheet.width, 64);  // the first texture's size
  EXPECT_EQ(sheet.height, 32);
  ASSERT_EQ(sheet.sprites.size(), 3u);
  EXPECT_EQ(sheet.sprites[0].page, 0);
  EXPECT_EQ(sheet.sprites[0].duration, 50);
  // This frame ends at 120, 120: inside its own 128 by 128 texture but far outside the first one.
  // Bounds are checked against the texture a frame belongs to, not against the sheet size stored
  // in the record.
  EXPECT_EQ(sheet.sprites[1].page, 1);
  EXPECT_EQ(sheet.sprites[2].page, 1);
  EXPECT_TRUE(sheet.tags.empty());  // no meta block is read for a multi-atlas

  // A list without textures and a texture without frames give the same refusal, since sprites are
  // what counts.
  EXPECT_EQ(ReadError(R"({"textures": []})"), "The multi-atlas has no sprites in it.");
  EXPECT_EQ(ReadError(R"({"textures": [{"image": "a.png", "frames": []}]})"), "The multi-atlas has no sprites in it.");
  EXPECT_EQ(ReadError(R"({"textures": [{"frames": [{"filename": "x", "frame": {"x":0,"y":0,"w":0,"h":1}}]}]})"),
            "The frame \"x\" has no usable \"frame\" rectangle.");
  // "textures" that is not a list leaves the data to "frames".
  EXPECT_EQ(Read(R"({"textures": {}, "frames": {"a": {"frame": {"x":0,"y":0,"w":1,"h":1}}}})").format, "json-hash");
}

TEST(SheetJsonRead, Aseprite) {
  // As Aseprite writes it: hash frames with durations, tags with a colour,
  // layers, and slices with centres and pivots.
  const SheetData sheet = Read(R"({ "frames": {
   "knight 0.aseprite": {
    "frame": { "x": 0, "y": 0, "w": 16, "h": 16 },
    "rotated": false,
    "trimmed": false,
    "spriteSourceSize": { "x": 0, "y": 0, "w": 16, "h": 16 },
    "sourceSize": { "w": 16, "h": 16 },
    "duration": 80
   },
   "knight 1.aseprite": {
    "frame": { "x": 16, "y": 0, "w": 16, "h": 16 },
    "rotated": false,
    "trimmed": false,
    "spriteSourceSize": { "x": 0, "y": 0, "w": 16, "h": 16 },
    "sourceSize": { "w": 16, "h": 16 },
    "duration": 120
   }
 },
 "meta": {
  "app": "http://www.ASEPRITE.org/",
  "version": "1.3",
  "image": "knight.png",
  "format": "RGBA8888",
  "size": { "w": 32, "h": 16 },
  "scale": "1",
  "frameTags": [
   { "name": "walk", "from": 0, "to": 1, "direction": "pingpong", "color": "#000000ff" },
   { "name": "", "from": 0, "to": 1 },
   { "name": "back", "from": 1, "to": 0, "direction": "PingPong", "repeat": "2" }
  ],
  "layers": [ { "name": "Layer 1", "opacity": 255, "blendMode": "normal" } ],
  "slices": [
   { "name": "box", "color": "#0000ffff", "keys": [
     { "frame": 0, "bounds": {"x": 0, "y": 0, "w": 16, "h": 16 }, "center": {"x": 4, "y": 4, "w": 8, "h": 8 },
       "pivot": {"x": 8, "y": 8 } } ] }
  ]
 }
}
)");
  EXPECT_EQ(sheet.format, "aseprite");
  ASSERT_EQ(sheet.sprites.size(), 2u);
  EXPECT_EQ(sheet.sprites[0].duration, 80);
  EXPECT_EQ(sheet.sprites[1].duration, 120);
  // The pivot belongs to the slice and is not carried over to the sprites, though the slice's
  // borders are.
  EXPECT_FALSE(sheet.sprites[0].hasPivot);
  // The only key starts at frame 0 and no other follows, so it covers both frames. Its centre
  // leaves 4 on every side of 16 by 16.
  for (const SheetSprite& s : sheet.sprites)
    EXPECT_EQ(std::vector<int32_t>({s.nineLeft, s.nineTop, s.nineRight, s.nineBottom}), std::vector<int32_t>({4, 4, 4, 4}));
  // The tag with the empty name is left out, so three entries give two tags.
  ASSERT_EQ(sheet.tags.size(), 2u);
  EXPECT_EQ(sheet.tags[0], (SheetTag{"walk", 0, 1, "pingpong"}));
  // The end 0 lies before the start 1 and is raised to it. Directions are matched with their exact
  // case, so "PingPong" isn't known and becomes "forward".
  EXPECT_EQ(sheet.tags[1], (SheetTag{"back", 1, 1, "forward"}));
}

TEST(SheetJsonRead, AsepriteRecognition) {
  const std::string frames = R"("frames": {"a": {"frame": {"x":0,"y":0,"w":1,"h":1}}})";
  // Any one of three signs is enough: a "frameTags" list inside "meta", an "app" that contains
  // "aseprite" in whatever case, or a frame with a duration above 0. The near misses beside them,
  // such as an object in place of the list or a duration of 0, must stay with the plain forms.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{" + frames + "}", "json-hash"},
      {"{" + frames + R"(, "meta": {"frameTags": []}})", "aseprite"},
      {"{" + frames + R"(, "meta": {"frameTags": {}}})", "json-hash"},
      {"{" + frames + R"(, "meta": {"app": "MyAsePrite tool"}})", "aseprite"},
      {"{" + frames + R"(, "meta": {"app": "asepri"}})", "json-hash"},
      {"{" + frames + R"(, "frameTags": []})", "json-hash"},  // outside meta
      {R"({"frames": [{"frame": {"x":0,"y":0,"w":1,"h":1}, "duration": 1}]})", "aseprite"},
      {R"({"frames": [{"frame": {"x":0,"y":0,"w":1,"h":1}, "duration": 0}]})", "json-array"},
  };
  for (const auto& [text, format] : cases) EXPECT_EQ(Read(text).format, format) << text;
}

// Makes a strip of ten 16 by 16 frames, f0 at x 0 to f9 at x 144, with the given JSON as its
// "meta". The callers give no "size" there, so the frames aren't held to a sheet.
std::string TenFrames(const std::string& meta) {
  std::string text = "{\"frames\": [";
  for (int i = 0; i < 10; ++i)
    text += std::string(i ? "," : "") + "{\"filename\": \"f" + std::to_string(i) + "\", \"frame\": {\"x\":" +
            std::to_string(i * 16) + ",\"y\":0,\"w\":16,\"h\":16}}";
  return text + "], \"meta\": " + meta + "}";
}

TEST(SheetJsonRead, AsepriteTagsAreHeldToTheFrames) {
  const SheetData sheet = Read(TenFrames(R"({"frameTags": [
      {"name": "a", "from": 5, "to": 2}, {"name": "b", "from": 3, "to": 40}, {"name": "c", "from": -3, "to": 1},
      {"name": "d", "from": 12, "to": 1, "direction": "pingpong_reverse"}, {"name": "e"}, {"from": 1}]})"));
  // With ten frames the positions are held to 0 to 9, and then the end to no less than the start.
  // So 3 to 40 becomes 3 to 9, -3 to 1 becomes 0 to 1, and 12 to 1 becomes 9 to 9. Missing
  // positions read as 0, and the tag without a name is left out.
  const std::vector<SheetTag> expected = {{"a", 5, 5, "forward"}, {"b", 3, 9, "forward"}, {"c", 0, 1, "forward"},
                                          {"d", 9, 9, "pingpong_reverse"}, {"e", 0, 0, "forward"}};
  EXPECT_EQ(sheet.tags, expected);
}

TEST(SheetJsonRead, AsepriteSliceKeysCoverFramesUntilTheNextKey) {
  // Collects the left and right borders of the frames next to where the keys begin and end, two
  // numbers a frame in the order f0, f2, f3, f4, f9.
  const auto borders = [](const SheetData& sheet) {
    std::vector<int32_t> all;
    for (const SheetSprite& s : sheet.sprites)
      if (s.name == "f0" || s.name == "f2" || s.name == "f3" || s.name == "f4" || s.name == "f9") {
        all.push_back(s.nineLeft);
        all.push_back(s.nineRight);
      }
    return all;
  };
  // Keys at frames 0 and 3: frames 0-2 take the first, 3-9 the second.
  SheetData sheet = Read(TenFrames(R"({"slices": [{"name": "s", "keys": [
      {"frame": 0, "bounds": {"x": 0, "y": 0, "w": 16, "h": 16}, "center": {"x": 4, "y": 4, "w": 8, "h": 8}},
      {"frame": 3, "bounds": {"x": 2, "y": 0, "w": 14, "h": 16}, "center": {"x": 1, "y": 0, "w": 10, "h": 16}}]}]})"));
  // A centre is measured from its bounds, and the borders from the sprite's edges. For the second
  // key the left border is 2 + 1 = 3 and the right one 16 - 3 - 10 = 3.
  EXPECT_EQ(borders(sheet), std::vector<int32_t>({4, 4, 4, 4, 3, 3, 3, 3, 3, 3}));
  // A key whose next key has no frame covers nothing; keys without a centre
  // object count only as the end of the one before.
  sheet = Read(TenFrames(R"({"slices": [{"name": "s", "keys": [
      {"frame": 2, "bounds": {}, "center": {"x": 4, "w": 8}}, {"bounds": {}, "center": {"x": 1, "w": 1}},
      {"frame": 9, "bounds": {}, "center": 5}]}, {"keys": "no"}, 7]})"));
  // The key without a frame counts as frame 0. The key at 2 therefore ends before it begins, and
  // the second covers frames 0 to 8 with 1 on the left and 16 - 1 - 1 = 14 on the right. The key
  // at 9 has no centre object, so f9 keeps 0. A slice without a key list and one that isn't an
  // object are passed over.
  EXPECT_EQ(borders(sheet), std::vector<int32_t>({1, 14, 1, 14, 1, 14, 1, 14, 0, 0}));
}

TEST(SheetJsonRead, Refusals) {
  const std::string ok = R"({"frame": {"x":0,"y":0,"w":8,"h":8}})";
  // Whole messages are compared, positions included. The cut-off text has 13 characters, so its
  // error lies at column 14. The edges are worked out on the sheet: 60 + 8 = 68 is beyond 64, the
  // turned 8 by 70 frame is 70 wide there, and 65530 + 8 = 65538 is beyond 65536. In the nested
  // text, column 76 is the 65th opening bracket after 11 characters.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"{\"frames\": {}", "The JSON data couldn't be read: ',' or '}' expected at line 1, column 14"},
      {"[1]", "The JSON data couldn't be read: it isn't a JSON object."},
      {R"({"frame": {}})", "The JSON has no \"frames\": it isn't a sprite sheet's data."},
      {R"({"frames": "a.png"})", "The JSON's \"frames\" is neither an object nor a list."},
      {R"({"frames": {}})", "The data file has no sprites in it."},
      {R"({"frames": []})", "The data file has no sprites in it."},
      // Duplicate names, in either form and across the pages of a multi-atlas.
      {R"({"frames": {"a": )" + ok + ", \"a\": " + ok + "}}", "The name \"a\" is given to more than one frame."},
      {R"({"frames": [)" + ok + "," + ok + "]}", "The name \"\" is given to more than one frame."},
      {R"({"textures": [{"frames": [{"filename": "x", "frame": {"x":0,"y":0,"w":1,"h":1}}]},
                        {"frames": [{"filename": "x", "frame": {"x":0,"y":0,"w":1,"h":1}}]}]})",
       "The name \"x\" is given to more than one frame."},
      // Frames outside the sheet the data describes.
      {R"({"frames": {"a": {"frame": {"x":60,"y":0,"w":8,"h":8}}}, "meta": {"size": {"w":64,"h":64}}})",
       "The frame \"a\" reaches outside the sheet (64 by 64 pixels)."},
      {R"({"frames": {"a": {"frame": {"x":0,"y":0,"w":8,"h":70}, "rotated": true}}, "meta": {"size": {"w":64,"h":64}}})",
       "The frame \"a\" reaches outside the sheet (64 by 64 pixels)."},
      {R"({"textures": [{"size": {"w":8,"h":8}, "frames": [{"filename": "x", "frame": {"x":0,"y":0,"w":8,"h":8}}]},
                        {"size": {"w":4,"h":4}, "frames": [{"filename": "y", "frame": {"x":0,"y":0,"w":8,"h":8}}]}]})",
       "The frame \"y\" reaches outside the sheet (4 by 4 pixels)."},
      // Negative and huge sizes.
      {R"({"frames": {"a": )" + ok + R"(}, "meta": {"size": {"w":-64,"h":64}}})",
       "The data gives the sheet a size of -64 by 64 pixels, which can't be (0 to 65536 a side)."},
      {R"({"frames": {"a": )" + ok + R"(}, "meta": {"size": {"w":64,"h":100000}}})",
       "The data gives the sheet a size of 64 by 100000 pixels, which can't be (0 to 65536 a side)."},
      {R"({"frames": {"big": {"frame": {"x":0,"y":0,"w":70000,"h":8}}}})",
       "The frame \"big\" has sizes or positions that can't be (negative, or beyond 65536 pixels)."},
      {R"({"frames": {"far": {"frame": {"x":65530,"y":0,"w":8,"h":8}}}})",
       "The frame \"far\" has sizes or positions that can't be (negative, or beyond 65536 pixels)."},
      {R"({"frames": {"src": {"frame": {"x":0,"y":0,"w":8,"h":8}, "sourceSize": {"w":-8,"h":8}}}})",
       "The frame \"src\" has sizes or positions that can't be (negative, or beyond 65536 pixels)."},
      {R"({"frames": {"v": {"frame": {"x":0,"y":0,"w":8,"h":8}, "vertices": [[0,0],[9,0],[0,2000000000]]}}})",
       "The frame \"v\" has sizes or positions that can't be (negative, or beyond 65536 pixels)."},
      {R"({"frames": {"n": {"frame": {"x":0,"y":0,"w":8,"h":8}, "scale9Borders": {"x":1000000,"y":0,"w":1,"h":1}}}})",
       "The frame \"n\" has sizes or positions that can't be (negative, or beyond 65536 pixels)."},
      // Deep nesting and too many values stop before the tree is built.
      {"{\"frames\": " + std::string(200, '[') + std::string(200, ']') + "}",
       "The JSON data couldn't be read: nesting too deep at line 1, column 76"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(ReadError(text), error) << text;
}

TEST(SheetJsonRead, HugeTextsAreRefusedBeforeParsing) {
  // Builds a little over 100 MB, well beyond the 32 MB limit. The memory is reserved first so that
  // the text doesn't have to be copied again and again while it grows.
  std::string text = "{\"frames\": [";
  text.reserve(size_t(100) << 20);
  while (text.size() < (size_t(100) << 20)) text += "{\"frame\": {\"x\":0,\"y\":0,\"w\":1,\"h\":1}},";
  // A last value after the trailing comma and the closing brackets make this well-formed JSON, so
  // the size is the reason for the refusal and not the syntax.
  text += "1]}";
  EXPECT_EQ(ReadError(text), "The JSON data couldn't be read: it is larger than 32 MB, more than any sprite sheet's data.");
  // Two million zeros and one more make 2000001 values, just over the limit, in only about 4 MB.
  // The size limit doesn't catch this text, so the count must.
  std::string values = "{\"frames\": [";
  for (int i = 0; i < 2'000'000; ++i) values += "0,";
  values += "0]}";
  EXPECT_EQ(ReadError(values),
            "The JSON data couldn't be read: it holds more than 2000000 values, more than any sprite sheet's data.");
  // Commas and brackets inside names are not values.
  std::string name(1'000'000, ',');
  // Adds an escaped quote and two brackets. A count that took the quote for the end of the name
  // would go wrong here. The escape is two characters in the text but one in the name, which gives
  // 1000000 + 3 = 1000003.
  name += "\\\"[[";
  const SheetData sheet = Read("{\"frames\": {\"" + name + "\": {\"frame\": {\"x\":0,\"y\":0,\"w\":1,\"h\":1}}}}");
  EXPECT_EQ(sheet.sprites.at(0).name.size(), 1'000'003u);
}

// Round trips: what a writer writes reads back as the same record.

SheetData RichSheet() {
  // One sheet with the features that could get lost or mixed up on the way: trim, turning, pivots,
  // an outline, borders, a shared rectangle, and names with quotes, a backslash, a slash and
  // letters outside ASCII. The sprites are added at the end, once each is filled in.
  SheetData sheet = Sheet("rich sheet.png", 256, 128, {});
  SheetSprite trimmed = TrimmedOutlined();
  SheetSprite turned = Sprite("turned/\xC3\xA9t\xC3\xA9.png", 0, 0, 40, 10);
  turned.rotated = true;
  turned.trimX = 1;
  turned.sourceW = 42;
  turned.sourceH = 10;
  turned.hasPivot = true;
  // Both pivot values are exact in binary, so they can be compared for equality after the trip.
  // -1.5 also shows that a pivot outside the sprite isn't pulled back into it.
  turned.pivotX = 0.25f;
  turned.pivotY = -1.5f;
  SheetSprite nine = Sprite("button.png", 20, 0, 16, 16);
  // Four different borders, so that two sides exchanged in writing or reading would show.
  nine.nineLeft = 3;
  nine.nineTop = 4;
  nine.nineRight = 5;
  nine.nineBottom = 6;
  SheetSprite alias = Sprite("alias \"quoted\"\\.png", 100, 50, 10, 12);  // the same rectangle as `trimmed`
  alias.trimX = 3;
  alias.trimY = 2;
  alias.sourceW = 16;
  alias.sourceH = 16;
  // The last sprite ends at 200 + 56 = 256 and 100 + 28 = 128, exactly on the sheet's edges, which
  // must still count as inside.
  sheet.sprites = {trimmed, turned, nine, alias, Sprite("plain", 200, 100, 56, 28)};
  // Gives the five sprites durations from 40 to 80, different from one another and from the 100
  // written for a sprite without one.
  for (size_t i = 0; i < sheet.sprites.size(); ++i) sheet.sprites[i].duration = int32_t(40 + 10 * i);
  return sheet;
}

TEST(SheetJsonRoundTrip, EveryForm) {
  const SheetData original = RichSheet();
  for (const bool asList : {false, true}) {
    SCOPED_TRACE(asList ? "list" : "object");
    SheetData back = Read(WriteJsonSheet(original, asList));
    EXPECT_EQ(back.format, asList ? "json-array" : "json-hash");
    SheetData expected = original;
    for (SheetSprite& s : expected.sprites) s.duration = 0;  // TexturePacker's JSON has no durations
    // The format was checked just before; copying it over lets the whole record be compared at
    // once.
    expected.format = back.format;
    EXPECT_EQ(back, expected);
  }
  {
    SCOPED_TRACE("aseprite");
    SheetData withTags = original;
    // The sheet has five sprites, so a tag that ends at 4 reaches the last one and must come back
    // unshortened.
    withTags.tags = {{"all", 0, 4, "pingpong_reverse"}, {"two", 1, 2, "reverse"}};
    std::string text, error;
    ASSERT_TRUE(WriteAsepriteSheet(withTags, text, error)) << error;
    SheetData back = Read(text);
    withTags.format = "aseprite";
    EXPECT_EQ(back, withTags);  // nine-patch borders come back from the slices, on their own sprite only
  }
  {
    SCOPED_TRACE("phaser");
    SheetData first = original, second = Sheet("second.png", 32, 32, {Sprite("last", 0, 0, 32, 32)});
    std::string text, error;
    ASSERT_TRUE(WritePhaserMultiAtlas({first, second}, text, error)) << error;
    SheetData back = Read(text);
    SheetData expected = original;
    expected.format = "phaser";
    // The reader puts the sprites of both sheets in one record: the picture and size come from the
    // first, the page list holds both pictures, and the last sprite points to page 1. Durations
    // are cleared below because this form doesn't carry them.
    expected.pages = {"rich sheet.png", "second.png"};
    expected.sprites.push_back(second.sprites[0]);
    expected.sprites.back().page = 1;
    for (SheetSprite& s : expected.sprites) s.duration = 0;
    EXPECT_EQ(back, expected);
  }
}

// The outside reader.

#ifndef QRL_SOURCE_DIR
#define QRL_SOURCE_DIR "."
#endif

const char* const kSheetJsonPython = "/usr/bin/python3";

// A status of 0 means that the script ran and accepted the text. The default -1 can't be mistaken
// for that.
struct JudgeRun {
  int status = -1;
  std::string out;
};

// Writes the text to a temporary folder, runs the Python script on it through the shell, and
// returns the exit status with what the script printed. The form tells the script which layout to
// expect. The folder is removed before the return.
JudgeRun RunJudge(const std::string& form, const std::string& text) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("qrl_sheet_json_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "_" + std::to_string(reinterpret_cast<uintptr_t>(&text)));
  std::filesystem::create_directories(folder);
  const std::filesystem::path data = folder / "sheet.json", result = folder / "out.txt";
  // The stream is a temporary that closes at the end of this statement, so the file is complete
  // before the script opens it.
  std::ofstream(data, std::ios::binary) << text;
  // Python's output is set to UTF-8 because a sprite name has letters outside ASCII and the output
  // is compared byte for byte, whatever the locale. The paths are quoted for the shell in case
  // they hold spaces.
  const std::string command = "PYTHONIOENCODING=utf-8 " + std::string(kSheetJsonPython) + " '" + QRL_SOURCE_DIR +
                              "/sprites/tests/sheet_json_judge.py' " + form + " '" + data.string() + "' > '" +
                              result.string() + "'";
  JudgeRun run;
  run.status = std::system(command.c_str());
  std::ifstream in(result, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  run.out = buffer.str();
  std::filesystem::remove_all(folder);
  return run;
}

// The lines the script should print for this sheet, with tabs between the fields: the frames in
// order, then the tags. Both sides must agree on this layout, so a change here needs the same
// change in the script.
std::string JudgeLines(const SheetData& sheet) {
  std::string lines;
  for (const SheetSprite& s : sheet.sprites) {
    // The script reports the size as it stands on the sheet, so a turned sprite of 40 by 10 is
    // expected as 10 across and 40 down.
    const int32_t across = s.rotated ? s.h : s.w, down = s.rotated ? s.w : s.h;
    lines += "frame\t" + std::to_string(s.page) + "\t" + s.name + "\t" + std::to_string(s.x) + "\t" + std::to_string(s.y) +
             "\t" + std::to_string(across) + "\t" + std::to_string(down) + "\t" + (s.rotated ? "1" : "0") + "\n";
  }
  for (const SheetTag& t : sheet.tags)
    lines += "tag\t" + t.name + "\t" + std::to_string(t.from) + "\t" + std::to_string(t.to) + "\t" + t.direction + "\n";
  return lines;
}

TEST(SheetJsonJudge, PythonReadsWhatEachEngineNeeds) {
  // The skip also leaves the test function, so nothing below runs on a machine without this
  // interpreter.
  if (!std::filesystem::exists(kSheetJsonPython)) GTEST_SKIP() << "no /usr/bin/python3";
  SheetData sheet = RichSheet();
  sheet.sprites[2].name = "button";  // names without quotes or tabs for the line comparison
  sheet.sprites[3].name = "alias.png";
  {
    SCOPED_TRACE("hash");
    const JudgeRun run = RunJudge("hash", WriteJsonSheet(sheet, false));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, JudgeLines(sheet));
  }
  {
    SCOPED_TRACE("array");
    const JudgeRun run = RunJudge("array", WriteJsonSheet(sheet, true));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, JudgeLines(sheet));
  }
  {
    SCOPED_TRACE("phaser");
    SheetData second = Sheet("second.png", 32, 32, {Sprite("last", 0, 0, 32, 32)});
    std::string text, error;
    ASSERT_TRUE(WritePhaserMultiAtlas({sheet, second}, text, error));
    const JudgeRun run = RunJudge("phaser", text);
    EXPECT_EQ(run.status, 0);
    // The page is set only for the expected lines. The writer has already run and takes the page
    // from a sheet's place in the list.
    second.sprites[0].page = 1;
    EXPECT_EQ(run.out, JudgeLines(sheet) + JudgeLines(second));
  }
  {
    SCOPED_TRACE("aseprite");
    // Tags are added only now, after the other forms were compared, because JudgeLines would
    // otherwise expect tag lines that those forms don't have.
    sheet.tags = {{"all", 0, 4, "pingpong"}, {"one", 2, 2, "forward"}};
    std::string text, error;
    ASSERT_TRUE(WriteAsepriteSheet(sheet, text, error));
    const JudgeRun run = RunJudge("aseprite", text);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, JudgeLines(sheet));
  }
  // The judge itself refuses what an engine couldn't load.
  std::string broken = WriteJsonSheet(sheet, false);
  // The 16 characters replaced are exactly the first "rotated": false. The number 0 in its place
  // is still valid JSON, so a refusal shows that the script checks the member's type and not just
  // the syntax.
  broken.replace(broken.find("\"rotated\": false"), 16, "\"rotated\": 0");
  EXPECT_NE(RunJudge("hash", broken).status, 0);
  EXPECT_NE(RunJudge("aseprite", WriteJsonSheet(sheet, false)).status, 0);  // no durations or tags
}

}  // namespace qrl::sheet_json_test
