// The sprite hardware rules: the machines' rows, and the checks of what an
// animation step draws against them (sizes, colours, palettes, sprites in
// all, sprites, pixels and slices on one line), with the merging of the
// messages of a whole sprite's animations.
#include "retro/sprite_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/tests/test_pictures.h"
#include "sprites/sprite_set.h"

namespace qrl {
namespace sprite_rules_test {

using Texts = std::vector<std::string>;

// A 128 x 64 picture of see-through colour 0 with 256 colours.
std::unique_ptr<Document> Picture() {
  std::vector<Rgb> colours(256);
  return testing::PalettePicture(128, 64, colours);
}

void Set(Document& doc, int32_t x, int32_t y, uint8_t colour) {
  doc.layers[0].pixels[size_t(y) * size_t(doc.width) + size_t(x)] = colour;
}

const SpriteRules& Rules(const char* name) {
  const SpriteRules* rules = FindSpriteRules(name);
  EXPECT_NE(rules, nullptr) << name;
  static const SpriteRules none;
  return rules ? *rules : none;
}

Cel CelAt(int32_t x, int32_t y, int32_t w, int32_t h) {
  Cel cel;
  cel.x = x;
  cel.y = y;
  cel.w = w;
  cel.h = h;
  return cel;
}

// A sprite of one pose whose pieces are the given cels at the given places,
// and the step that shows the pose.
struct Posed {
  Sprite sprite;
  AnimationStep step;
};

Posed PoseOf(std::vector<Cel> cels, std::vector<Point> places) {
  Posed p;
  p.sprite.cels = std::move(cels);
  Pose pose;
  for (size_t i = 0; i < places.size(); ++i)
    pose.pieces.push_back({int32_t(i % p.sprite.cels.size()), places[i].x, places[i].y, false, false});
  p.sprite.poses = {pose};
  p.step.pose = 0;
  return p;
}

// A sprite showing one cel, and the step that shows it.
Posed OneCel(Cel cel) {
  Posed p;
  p.sprite.cels = {cel};
  p.step.cel = 0;
  return p;
}

TEST(SpriteRules, TheMachinesRows) {
  using Sizes = std::vector<std::pair<int32_t, int32_t>>;
  struct Row {
    const char* name;
    Sizes sizes;
    int32_t fixedWidth, colours, paletteSize, perLine, pixelsPerLine, slicesPerLine, total;
    const char* note;
  };
  Sizes megaDrive;
  for (int32_t w : {8, 16, 24, 32})
    for (int32_t h : {8, 16, 24, 32}) megaDrive.emplace_back(w, h);
  const Row rows[] = {
      {"NES", {{8, 8}, {8, 16}}, 0, 3, 4, 8, 0, 0, 64, "8 x 16 mode is chosen for all sprites at once."},
      {"Master System", {{8, 8}, {8, 16}}, 0, 15, 16, 8, 0, 0, 64, "Sprites use the second 16-colour palette."},
      {"Game Boy", {{8, 8}, {8, 16}}, 0, 3, 4, 10, 0, 0, 40, ""},
      {"Game Boy Color", {{8, 8}, {8, 16}}, 0, 3, 4, 10, 0, 0, 40, "8 sprite palettes of 3 colours."},
      {"Mega Drive (H40)", megaDrive, 0, 15, 16, 20, 320, 0, 80, "Sizes of 1 to 4 cells each way; 4 palette lines."},
      {"SNES",
       {{8, 8}, {16, 16}, {32, 32}, {64, 64}},
       0,
       15,
       16,
       32,
       0,
       34,
       128,
       "Two of these sizes per screen (chosen together); 8 palettes."},
      {"PC Engine",
       {{16, 16}, {16, 32}, {16, 64}, {32, 16}, {32, 32}, {32, 64}},
       0,
       15,
       16,
       16,
       0,
       0,
       64,
       "16 sprite palettes."},
      {"C64 (multicolour)",
       {{24, 21}},
       0,
       3,
       0,
       8,
       0,
       0,
       8,
       "Pixels are double width (12 x 21 cells); 2 colours are shared by all sprites. Multiplexing reuses them lower "
       "down."},
      {"C64 (hires)", {{24, 21}}, 0, 1, 0, 8, 0, 0, 8, "Multiplexing reuses sprites lower down."},
      {"Amiga OCS", {}, 16, 3, 4, 8, 0, 0, 8, "8 channels, each reusable lower down; attach pairs for 15 colours."},
      {"Spectrum Next",
       {{16, 16}},
       0,
       255,
       0,
       0,
       0,
       0,
       128,
       "Sprites per line aren't checked. 4-bit sprites use 15 colours of a palette offset."},
  };
  const std::vector<SpriteRules>& table = SpriteHardwareRules();
  ASSERT_EQ(table.size(), std::size(rows));
  for (size_t i = 0; i < table.size(); ++i) {
    const Row& r = rows[i];
    const SpriteRules& t = table[i];
    SCOPED_TRACE(r.name);
    EXPECT_EQ(t.name, r.name);
    EXPECT_EQ(t.sizes, r.sizes);
    EXPECT_EQ(t.fixedWidth, r.fixedWidth);
    EXPECT_EQ(t.colours, r.colours);
    EXPECT_EQ(t.paletteSize, r.paletteSize);
    EXPECT_EQ(t.perLine, r.perLine);
    EXPECT_EQ(t.pixelsPerLine, r.pixelsPerLine);
    EXPECT_EQ(t.slicesPerLine, r.slicesPerLine);
    EXPECT_EQ(t.total, r.total);
    EXPECT_EQ(t.note, r.note);
    EXPECT_EQ(FindSpriteRules(r.name), &t);
  }
  for (const char* name : {"", "nes", "NES ", "Mega Drive", "Amiga"}) EXPECT_EQ(FindSpriteRules(name), nullptr) << name;
}

TEST(SpriteRules, SizeOfOneCel) {
  struct Case {
    const char* machine;
    int32_t w, h;
    bool legal;
  };
  const Case cases[] = {
      {"NES", 8, 8, true},
      {"NES", 8, 16, true},
      {"NES", 16, 8, false},
      {"Mega Drive (H40)", 24, 16, true},
      {"Mega Drive (H40)", 32, 8, true},
      {"Mega Drive (H40)", 40, 8, false},
      {"SNES", 64, 64, true},
      {"SNES", 16, 32, false},
      {"PC Engine", 32, 64, true},
      {"PC Engine", 64, 32, false},
      {"PC Engine", 24, 16, false},
      {"C64 (hires)", 24, 21, true},
      {"C64 (multicolour)", 12, 21, false},
      {"Amiga OCS", 16, 200, true},
      {"Amiga OCS", 16, 1, true},
      {"Amiga OCS", 32, 16, false},
      {"Spectrum Next", 16, 16, true},
      {"Spectrum Next", 8, 8, false},
  };
  auto doc = Picture();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.machine << " " << c.w << " x " << c.h);
    const Posed p = OneCel(CelAt(0, 0, c.w, c.h));
    const Texts messages = CheckSpriteCel(*doc, p.sprite, p.step, Rules(c.machine), 1);
    if (c.legal)
      EXPECT_EQ(messages, Texts{});
    else
      EXPECT_EQ(messages, Texts{"The cel is " + std::to_string(c.w) + " x " + std::to_string(c.h) + ": not a " +
                                c.machine + " sprite size (split it into pieces that are)."});
  }
}

// The colours of a piece other than see-through: too many for the machine,
// or from more than one palette group of it.
TEST(SpriteRules, ColoursAndPalettes) {
  struct Case {
    const char* machine;
    std::vector<uint8_t> colours;
    Texts expected;
  };
  const Case cases[] = {
      {"NES", {1, 2, 3}, {}},
      {"NES", {1, 2, 3, 5}, {"The cel uses 4 colours: NES sprites have 3 (plus transparent)."}},
      {"NES", {1, 2, 5}, {"The cel's colours come from 2 palettes of 4: a NES sprite uses one."}},
      {"NES", {4, 5, 7}, {}},  // the check counts groups, not the first colour of a group
      {"Master System", {17, 31}, {}},
      {"Master System", {15, 16}, {"The cel's colours come from 2 palettes of 16: a Master System sprite uses one."}},
      {"C64 (multicolour)", {1, 5, 9}, {}},
      {"C64 (multicolour)",
       {1, 2, 3, 4},
       {"The cel uses 4 colours: C64 (multicolour) sprites have 3 (plus transparent)."}},
      {"C64 (hires)", {1, 2}, {"The cel uses 2 colours: C64 (hires) sprites have 1 (plus transparent)."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine + ::testing::PrintToString(c.colours));
    auto doc = Picture();
    for (size_t i = 0; i < c.colours.size(); ++i) Set(*doc, int32_t(i), 1, c.colours[i]);
    const SpriteRules& rules = Rules(c.machine);
    const int32_t w = rules.sizes[0].first, h = rules.sizes[0].second;
    Posed p = OneCel(CelAt(0, 0, w, h));
    EXPECT_EQ(CheckSpriteCel(*doc, p.sprite, p.step, rules, 1), c.expected);
    // Flips change nothing: the same cel as the one piece of a flipped pose.
    p = PoseOf({CelAt(0, 0, w, h)}, {{-4, -4}});
    p.sprite.poses[0].pieces[0].flipX = p.sprite.poses[0].pieces[0].flipY = true;
    EXPECT_EQ(CheckSpriteCel(*doc, p.sprite, p.step, rules, 1), c.expected);
  }

  // The Next allows 255 colours; the see-through colour never counts.
  auto doc = testing::PalettePicture(16, 16, std::vector<Rgb>(256), 1, 200);
  for (int32_t i = 0; i < 256; ++i) doc->layers[0].pixels[size_t(i)] = uint8_t(i);
  const Posed next = OneCel(CelAt(0, 0, 16, 16));
  EXPECT_EQ(CheckSpriteCel(*doc, next.sprite, next.step, Rules("Spectrum Next"), 1), Texts{});
  doc->seeThrough = 0;
  EXPECT_EQ(CheckSpriteCel(*doc, next.sprite, next.step, Rules("Spectrum Next"), 1), Texts{});
  doc->layers[0].pixels[0] = 1;  // 0 is see-through and no longer drawn: 255 colours
  doc->layers[0].pixels[1] = 0;
  EXPECT_EQ(CheckSpriteCel(*doc, next.sprite, next.step, Rules("Spectrum Next"), 1), Texts{});
  doc->seeThrough = 77;  // 0 drawn again and 77 not: still 255
  EXPECT_EQ(CheckSpriteCel(*doc, next.sprite, next.step, Rules("Spectrum Next"), 1), Texts{});
}

// Pieces are labelled by number when there are several; each piece's size
// and colours come first, then the count in all, then the lines.
TEST(SpriteRules, PieceLabelsAndMessageOrder) {
  auto doc = Picture();
  Set(*doc, 16, 0, 1);
  Set(*doc, 17, 0, 2);
  Set(*doc, 18, 0, 3);
  Set(*doc, 19, 0, 5);
  std::vector<Cel> cels = {CelAt(0, 0, 8, 8), CelAt(16, 0, 16, 8)};
  std::vector<Point> places;
  for (int32_t i = 0; i < 65; ++i) places.push_back({(i % 8) * 8, (i / 8) * 8});
  places[1] = {200, 0};  // piece 2 (cel 1) away from the others' lines
  Posed p = PoseOf({cels[0]}, places);
  p.sprite.cels = cels;
  p.sprite.poses[0].pieces[1].cel = 1;
  EXPECT_EQ(CheckSpriteCel(*doc, p.sprite, p.step, Rules("NES"), 1),
            (Texts{"Piece 2 is 16 x 8: not a NES sprite size (split it into pieces that are).",
                   "Piece 2 uses 4 colours: NES sprites have 3 (plus transparent).", "65 sprites: NES has 64."}));
}

// Lines are counted from the sprite's origin; a piece counts only on the
// rows it covers.
TEST(SpriteRules, SpritesPixelsAndSlicesOnOneLine) {
  auto doc = Picture();
  {
    // Eight pieces on rows 0-7 and a ninth on rows 4-11: rows 4-7 hold nine.
    std::vector<Point> places;
    for (int32_t i = 0; i < 8; ++i) places.push_back({i * 8, 0});
    places.push_back({100, 4});
    const Posed p = PoseOf({CelAt(0, 0, 8, 8)}, places);
    std::vector<int32_t> lines = {-99};  // appended to
    EXPECT_EQ(CheckSpriteCel(*doc, p.sprite, p.step, Rules("NES"), 1, &lines),
              Texts{"9 sprites on one line: NES shows 8 (the rest vanish or flicker)."});
    EXPECT_EQ(lines, (std::vector<int32_t>{-99, 4, 5, 6, 7}));
  }
  {
    // Eleven 32-wide pieces on one line: 352 pixels, only 11 sprites.
    std::vector<Point> places;
    for (int32_t i = 0; i < 11; ++i) places.push_back({i * 32, -3});
    const Posed p = PoseOf({CelAt(0, 0, 32, 8)}, places);
    std::vector<int32_t> lines;
    EXPECT_EQ(CheckSpriteCel(*doc, p.sprite, p.step, Rules("Mega Drive (H40)"), 1, &lines),
              Texts{"352 sprite pixels on one line: Mega Drive (H40) draws 320."});
    EXPECT_EQ(lines, (std::vector<int32_t>{-3, -2, -1, 0, 1, 2, 3, 4}));
  }
  {
    // Nine 32-wide SNES pieces side by side: 36 slices of 8.
    std::vector<Point> places;
    for (int32_t i = 0; i < 9; ++i) places.push_back({i * 32, 0});
    const Posed p = PoseOf({CelAt(0, 0, 32, 32)}, places);
    EXPECT_EQ(CheckSpriteCel(*doc, p.sprite, p.step, Rules("SNES"), 1),
              Texts{"36 eight-pixel slices on one line: SNES draws 34."});
  }
  {
    // Two 16-wide pieces overlapping on rows 8-15 give 4 slices there only;
    // a 12-wide one counts two slices.
    SpriteRules three;
    three.name = "Three";
    three.slicesPerLine = 3;
    const Posed p = PoseOf({CelAt(0, 0, 16, 16)}, {{0, 0}, {16, 8}});
    std::vector<int32_t> lines;
    EXPECT_EQ(CheckSpriteCel(*doc, p.sprite, p.step, three, 1, &lines),
              Texts{"4 eight-pixel slices on one line: Three draws 3."});
    EXPECT_EQ(lines, (std::vector<int32_t>{8, 9, 10, 11, 12, 13, 14, 15}));
    const Posed narrow = PoseOf({CelAt(0, 0, 12, 4)}, {{0, 0}});
    three.slicesPerLine = 1;
    EXPECT_EQ(CheckSpriteCel(*doc, narrow.sprite, narrow.step, three, 1),
              Texts{"2 eight-pixel slices on one line: Three draws 1."});
  }
  {
    // A cel step stands at minus the origin plus the step's offset.
    SpriteRules one;
    one.name = "One";
    one.pixelsPerLine = 4;
    Posed p = OneCel(CelAt(0, 0, 8, 2));
    p.sprite.originY = 5;
    p.step.offsetY = 1;
    std::vector<int32_t> lines;
    EXPECT_EQ(CheckSpriteCel(*doc, p.sprite, p.step, one, 1, &lines),
              Texts{"8 sprite pixels on one line: One draws 4."});
    EXPECT_EQ(lines, (std::vector<int32_t>{-4, -3}));
  }
  {
    // Every limit at once, reported in the order sprites, pixels, slices.
    SpriteRules all;
    all.name = "All";
    all.perLine = 1;
    all.pixelsPerLine = 8;
    all.slicesPerLine = 1;
    const Posed p = PoseOf({CelAt(0, 0, 8, 8)}, {{0, 0}, {8, 0}});
    EXPECT_EQ(CheckSpriteCel(*doc, p.sprite, p.step, all, 1),
              (Texts{"2 sprites on one line: All shows 1 (the rest vanish or flicker).",
                     "16 sprite pixels on one line: All draws 8.", "2 eight-pixel slices on one line: All draws 1."}));
  }
  {
    // The Next checks no line.
    std::vector<Point> places(40, Point{0, 0});
    const Posed p = PoseOf({CelAt(0, 0, 16, 16)}, places);
    std::vector<int32_t> lines;
    EXPECT_EQ(CheckSpriteCel(*doc, p.sprite, p.step, Rules("Spectrum Next"), 1, &lines), Texts{});
    EXPECT_TRUE(lines.empty());
  }
}

TEST(SpriteRules, StepsThatDrawNothing) {
  auto doc = Picture();
  Posed p = OneCel(CelAt(0, 0, 40, 40));
  p.step.cel = 3;
  EXPECT_EQ(CheckSpriteCel(*doc, p.sprite, p.step, Rules("NES"), 1), Texts{});
  Posed emptyPose = PoseOf({CelAt(0, 0, 40, 40)}, {});
  EXPECT_EQ(CheckSpriteCel(*doc, emptyPose.sprite, emptyPose.step, Rules("NES"), 1), Texts{});
}

// The messages of every step, merged when they differ only in numbers.
TEST(SpriteRules, AnimationMessagesMerged) {
  auto doc = Picture();
  Sprite sprite;
  sprite.cels = {CelAt(0, 0, 8, 8), CelAt(0, 0, 8, 24), CelAt(0, 0, 16, 24)};
  Pose fine, tallSecond, wideFirst;
  fine.pieces = {{0, 0, 0, false, false}, {0, 8, 0, false, false}};
  tallSecond.pieces = {{0, 0, 0, false, false}, {1, 8, 0, false, false}};
  wideFirst.pieces = {{2, 0, 0, false, false}, {0, 16, 0, false, false}};
  sprite.poses = {fine, tallSecond, wideFirst};
  const auto onPose = [](int32_t pose) {
    AnimationStep s;
    s.pose = pose;
    return s;
  };
  Animation walk, jump, idle;
  walk.steps = {onPose(0), onPose(1)};
  jump.steps = {onPose(2), onPose(0)};
  sprite.animations = {idle, walk, jump};
  EXPECT_EQ(CheckSpriteAnimations(*doc, sprite, Rules("NES"), 1),
            (std::vector<SpriteIssue>{
                {"Piece 2 is 8 x 24: not a NES sprite size (split it into pieces that are). (2 steps)", 1, 1}}));

  // Ten steps of the same oversize cel: one item at the first of them.
  Sprite big;
  big.cels = {CelAt(0, 0, 40, 8)};
  Animation fine2, tenSteps;
  AnimationStep ok;
  ok.cel = 0;
  ok.pose = -1;
  tenSteps.steps.assign(10, ok);
  big.animations = {tenSteps};
  EXPECT_EQ(CheckSpriteAnimations(*doc, big, Rules("Mega Drive (H40)"), 1),
            (std::vector<SpriteIssue>{
                {"The cel is 40 x 8: not a Mega Drive (H40) sprite size (split it into pieces that are). (10 steps)", 0,
                 0}}));
  // A message met once keeps its text.
  big.cels.push_back(CelAt(0, 0, 8, 8));
  tenSteps.steps.resize(1);
  AnimationStep second = ok;
  second.cel = 1;
  tenSteps.steps.push_back(second);
  big.animations = {fine2, tenSteps};
  EXPECT_EQ(CheckSpriteAnimations(*doc, big, Rules("Mega Drive (H40)"), 1),
            (std::vector<SpriteIssue>{
                {"The cel is 40 x 8: not a Mega Drive (H40) sprite size (split it into pieces that are).", 1, 0}}));
  // Different messages keep their order; both steps give the palette message.
  Set(*doc, 0, 0, 1);
  Set(*doc, 1, 0, 17);
  EXPECT_EQ(CheckSpriteAnimations(*doc, big, Rules("NES"), 1),
            (std::vector<SpriteIssue>{
                {"The cel is 40 x 8: not a NES sprite size (split it into pieces that are).", 1, 0},
                {"The cel's colours come from 2 palettes of 4: a NES sprite uses one. (2 steps)", 1, 0}}));
  EXPECT_TRUE(CheckSpriteAnimations(*doc, Sprite{}, Rules("NES"), 1).empty());
}

TEST(SpriteRules, WithoutDigits) {
  EXPECT_EQ(WithoutDigits("Piece 12 is 8 x 24: 0-9."), "Piece  is  x : -.");
  EXPECT_EQ(WithoutDigits("0123456789"), "");
  EXPECT_EQ(WithoutDigits("Mega Drive (H40)"), "Mega Drive (H)");
}

}  // namespace sprite_rules_test
}  // namespace qrl
