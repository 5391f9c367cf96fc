// Tile animations on a headless App: the four commands with their answers
// and undo steps on the tile set, and the section's edits of one animation.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "app/tilesets/tile_animation_edits.h"
#include "document/tests/test_pictures.h"
#include "app/tilesets/tilesets_module.h"

namespace qrl {
namespace {

using Frames = std::vector<TileAnimation::Frame>;

// A 4 x 2 map of 8 x 8 cells on an 80 x 8 tile set: tiles 0 to 9.
struct AnimationApp : testing::HeadlessApp {
  Session* tiles = nullptr;
  Session* map = nullptr;

  AnimationApp() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    tiles = app.AddSession(testing::PalettePicture(80, 8, {{0, 0, 0}, {255, 255, 255}}));
    map = app.AddSession(testing::PalettePicture(32, 16, {{0, 0, 0}, {255, 255, 255}}));
    map->SetKind(MapContent());
    map->map->tileSet = tiles->tileSetHandle;
    map->map->liveMap.Reset(4, 2);
    app.workspace.activeView = app.NewView(map);
  }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  TileAnimationTable& table() { return tiles->document->tileAnimations; }
  std::vector<std::string> Labels() const {
    std::vector<std::string> labels;
    for (const auto& r : tiles->undo.UndoList()) labels.push_back(r.label);
    return labels;
  }
};

TEST(TileAnimationCommands, AnswersAndStepsOnTheTileSet) {
  AnimationApp t;
  struct Case {
    const char* line;
    bool ok;
    const char* message;  // nullptr: not checked
    size_t steps;         // the tile set's undo steps afterwards
  };
  const Case cases[] = {
      {"tiles.animations", true, "No animated tiles.", 0},
      {"tiles.animate tile=8 count=5", true, "Tile 8: 8:150, 9:150", 1},  // not past the set's last tile
      {"tiles.animate tile=3 frames=\"3:100,40:100\"", false, "Frame tile 40 isn't in the set (10 tiles).", 1},
      {"tiles.animate tile=10 count=2", false, "The tile set has 10 tiles.", 1},
      {"tiles.animate tile=3", false, "Give frames (\"tile:ms, ...\") or count.", 1},
      {"tiles.animate tile=3 frames=\"3:100x\"", false, "Those frames couldn't be read: give \"tile:ms, tile:ms\".", 1},
      {"tiles.animate tile=3 frames=\"-3\"", false, "Those frames couldn't be read: give \"tile:ms, tile:ms\".", 1},
      // Frames win over count; a frame without a time takes ms; 0 ms lasts 1 ms.
      {"tiles.animate tile=3 frames=\"3, 4:0;5\" count=4 ms=70", true, "Tile 3: 3:70, 4:1, 5:70", 2},
      {"tiles.animate tile=3 count=10000", false, nullptr, 2},  // outside count's range
      {"tiles.animate tile=3 count=2 ms=0", false, nullptr, 2},  // outside ms's range
      {"tiles.animations", true, "3: 3:70, 4:1, 5:70\n8: 8:150, 9:150", 2},
      {"tiles.animation_remove tile=5", false, "Tile 5 isn't animated.", 2},
      {"tiles.animation_remove tile=8", true, "", 3},
      {"tiles.animations", true, "3: 3:70, 4:1, 5:70", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = t.Run(c.line);
    EXPECT_EQ(r.ok, c.ok) << r.message;
    if (c.message) { EXPECT_EQ(r.message, c.message); }
    EXPECT_EQ(t.tiles->undo.UndoList().size(), c.steps);
  }
  EXPECT_EQ(t.Labels(), (std::vector<std::string>{"Animate tile", "Animate tile", "Stop animating tile"}));
  EXPECT_EQ(t.app.shell.status.text, "Tile 8 isn't animated any more.");  // as the Tiles window's button says
  EXPECT_TRUE(t.map->undo.UndoList().empty());  // the map's own history is left alone
  EXPECT_TRUE(t.tiles->Head().changed);
}

TEST(TileAnimationCommands, TenThousandFramesAreRefusedWithASentence) {
  AnimationApp t;
  std::string frames;
  for (int i = 0; i < 10000; ++i) frames += (i ? "," : "") + std::to_string(i % 10) + ":0";
  const cmd::Result r = t.Run("tiles.animate tile=1 frames=\"" + frames + "\"");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "An animation has at most 4096 frames; these are 10000.");
  EXPECT_TRUE(t.table().empty());
}

TEST(TileAnimationCommands, AnimatingAgainIsOneStepThatUndoBringsBack) {
  AnimationApp t;
  ASSERT_TRUE(t.Run("tiles.animate tile=2 frames=\"2:100, 3:100\"").ok);
  ASSERT_TRUE(t.Run("tiles.animate tile=2 frames=\"7:50\"").ok);
  EXPECT_EQ(t.table().at(2).frames, (Frames{{7, 50}}));
  ASSERT_EQ(t.tiles->undo.UndoList().size(), 2u);
  t.tiles->Head().changed = false;
  ASSERT_TRUE(t.tiles->undo.Undo());
  EXPECT_EQ(t.table().at(2).frames, (Frames{{2, 100}, {3, 100}}));
  EXPECT_TRUE(t.tiles->Head().changed);
  ASSERT_TRUE(t.tiles->undo.Undo());
  EXPECT_TRUE(t.table().empty());
  ASSERT_TRUE(t.tiles->undo.Redo());
  EXPECT_EQ(t.table().at(2).frames, (Frames{{2, 100}, {3, 100}}));
}

TEST(TileAnimationCommands, ReadyOnlyWithAMapWhoseTileSetIsOpen) {
  AnimationApp t;
  // Playing needs no map.
  t.app.workspace.activeView = nullptr;
  cmd::Result r = t.Run("tiles.animation_play on=false restart=true");
  t.app.maps->render.animationSeconds = 12;
  EXPECT_TRUE(r.ok);
  EXPECT_FALSE(t.app.maps->render.playOnMaps);
  ASSERT_TRUE(t.Run("tiles.animation_play restart=true").ok);
  EXPECT_TRUE(t.app.maps->render.playOnMaps);
  EXPECT_EQ(t.app.maps->render.animationSeconds, 0);

  r = t.Run("tiles.animate tile=1 count=2");
  EXPECT_EQ(r.message, "Animate a tile: put a tile map in front (its active layer's tile set is the one changed).");
  t.app.workspace.activeView = t.app.NewView(t.tiles);  // a picture in front
  EXPECT_FALSE(t.Run("tiles.animations").ok);
  t.app.workspace.activeView = t.app.NewView(t.map);
  t.map->map->tileSet = TileSetHandle(9999);  // its tile set isn't open
  r = t.Run("tiles.animation_remove tile=1");
  EXPECT_EQ(r.message, "Stop animating a tile: the active layer's tile set isn't open.");
}

TEST(TileAnimations, SettingTheSameTableMarksChangedWithoutAStep) {
  AnimationApp t;
  t.table()[4] = TileAnimation{{{4, 100}}};
  const TileAnimationTable same = t.table();
  t.tiles->Head().changed = false;
  t.app.tilesets->SetTileAnimations(*t.tiles, "Animate tile", same, same);
  EXPECT_TRUE(t.tiles->Head().changed);
  EXPECT_TRUE(t.tiles->undo.UndoList().empty());

  // A drag edits the document's table in place frame by frame; letting go
  // records the whole drag as one step from the table at its start.
  const TileAnimationTable atStart = t.table();
  for (int32_t ms = 101; ms <= 300; ++ms) t.table()[4].frames[0].duration = ms;
  t.app.tilesets->SetTileAnimations(*t.tiles, "Animation frame time", atStart, t.table());
  EXPECT_EQ(t.Labels(), (std::vector<std::string>{"Animation frame time"}));
  ASSERT_TRUE(t.tiles->undo.Undo());
  EXPECT_EQ(t.table()[4].frames[0].duration, 100);
}

TEST(TileAnimationSection, TheEditsOfOneAnimation) {
  // The tile the brush holds: one cell, not empty, within the set.
  TileBrush brush;
  brush.cells[0] = TileCell{9};
  EXPECT_EQ(BrushTileOfSet(brush, 10), 9);
  EXPECT_EQ(BrushTileOfSet(brush, 9), -1);
  brush.cells[0] = EmptyTileCell();
  EXPECT_EQ(BrushTileOfSet(brush, 10), -1);
  TileBrush two;
  two.width = 2;
  two.cells = {TileCell{1}, TileCell{2}};
  EXPECT_EQ(BrushTileOfSet(two, 10), -1);

  // "Animate tile" on tile 9 of 10 with 4 frames names tiles 9 to 9: too few.
  EXPECT_EQ(NewAnimationFrameCount(9, 10, 4), 1);
  EXPECT_EQ(NewAnimationFrameCount(2, 10, 4), 4);
  EXPECT_EQ(AnimationOfTiles(2, 3, 150).frames, (Frames{{2, 150}, {3, 150}, {4, 150}}));

  TileAnimation a{{{8, 100}, {9, 40}}};
  AddAnimationFrame(a, 10);  // the last frame shows the set's last tile: repeated
  EXPECT_EQ(a.frames, (Frames{{8, 100}, {9, 40}, {9, 40}}));
  a.frames[2].tile = 3;
  AddAnimationFrame(a, 10);
  EXPECT_EQ(a.frames.back(), (TileAnimation::Frame{4, 40}));
  EXPECT_EQ(AnimationRoundMs(TileAnimation{{{1, 0}, {2, -5}, {3, 250}}}), 252);
  SameAnimationFrameTimes(a);
  EXPECT_EQ(a.frames, (Frames{{8, 100}, {9, 100}, {3, 100}, {4, 100}}));
  EXPECT_FALSE(MoveAnimationFrameEarlier(a, 0));
  EXPECT_TRUE(MoveAnimationFrameEarlier(a, 2));
  EXPECT_EQ(a.frames, (Frames{{8, 100}, {3, 100}, {9, 100}, {4, 100}}));
  TileAnimation one{{{5, 10}}};
  EXPECT_FALSE(RemoveAnimationFrame(one, 0));  // the last frame stays
  EXPECT_TRUE(RemoveAnimationFrame(a, 0));
  EXPECT_EQ(a.frames, (Frames{{3, 100}, {9, 100}, {4, 100}}));

  TileAnimationTable table;
  table[3] = a;
  EXPECT_EQ(TileAnimationHeader(table, 3), "Animation: tile 3, 3 frames###tileanim");
  EXPECT_EQ(TileAnimationHeader(table, 4), "Animation (1 animated tiles)###tileanim");
  EXPECT_EQ(TileAnimationHeader(table, -1), "Animation (1 animated tiles)###tileanim");
}

TEST(TileAnimationSection, AnimateAndStopSayWhatTheyDid) {
  AnimationApp t;
  t.app.tilesets->AnimateTile(*t.tiles, 6, 4, 150);
  EXPECT_EQ(t.table().at(6).frames, (Frames{{6, 150}, {7, 150}, {8, 150}, {9, 150}}));
  EXPECT_EQ(t.app.shell.status.text, "Tile 6 is animated: 4 frames. Every cell holding it on a map animates.");
  t.app.tilesets->StopAnimatingTile(*t.tiles, 6);
  EXPECT_TRUE(t.table().empty());
  EXPECT_EQ(t.app.shell.status.text, "Tile 6 isn't animated any more.");
  EXPECT_EQ(t.Labels(), (std::vector<std::string>{"Animate tile", "Stop animating tile"}));
}

// The section's frame buttons as tiles.animation_edit: each the edit the
// button made, one step under its label; refusals change nothing; a macro
// of them plays back to the same table.
TEST(TileAnimationCommands, FrameEditsAreTheSectionsButtons) {
  AnimationApp t;
  ASSERT_TRUE(t.Run("tiles.animate tile=2 frames=\"2:100, 3:200, 4:300\"").ok);
  const auto frames = [&t] { return t.table().at(2).frames; };
  const struct {
    const char* line;
    const char* refusal;  // empty: it runs
    Frames after;
    const char* label;
  } cases[] = {
      {"tiles.animation_edit tile=2 edit=earlier frame=2", "", {{2, 100}, {4, 300}, {3, 200}}, "Move animation frame"},
      {"tiles.animation_edit tile=2 edit=earlier frame=0", "Frame 0 is the first already.", {}, ""},
      {"tiles.animation_edit tile=2 edit=remove frame=0", "", {{4, 300}, {3, 200}}, "Remove animation frame"},
      {"tiles.animation_edit tile=2 edit=add", "", {{4, 300}, {3, 200}, {4, 200}}, "Add animation frame"},
      {"tiles.animation_edit tile=2 edit=same_times", "", {{4, 300}, {3, 300}, {4, 300}}, "Animation frame times"},
      {"tiles.animation_edit tile=2 edit=remove frame=3", "Tile 2's animation has 3 frames.", {}, ""},
      {"tiles.animation_edit tile=2 edit=remove", "Say which frame (from 0).", {}, ""},
      {"tiles.animation_edit tile=7 edit=add", "Tile 7 isn't animated.", {}, ""},
      {"tiles.animation_edit tile=2 edit=spin", nullptr, {}, ""},
  };
  std::vector<std::string> recorded;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const Frames before = frames();
    const size_t steps = t.Labels().size();
    const cmd::Result r = t.Run(c.line);
    const bool runs = c.refusal && !*c.refusal;
    EXPECT_EQ(r.ok, runs) << r.message;
    if (runs) {
      EXPECT_EQ(frames(), c.after);
      EXPECT_EQ(t.Labels().back(), c.label);
      EXPECT_EQ(t.Labels().size(), steps + 1);
      recorded.push_back(c.line);
    } else {
      if (c.refusal) EXPECT_EQ(r.message, c.refusal);
      EXPECT_EQ(frames(), before);
      EXPECT_EQ(t.Labels().size(), steps);
    }
  }
  // The one frame left stays.
  AnimationApp one;
  ASSERT_TRUE(one.Run("tiles.animate tile=1 frames=\"1:100\"").ok);
  EXPECT_EQ(one.Run("tiles.animation_edit tile=1 edit=remove frame=0").message,
            "The only frame stays (tiles.animation_remove stops the animation).");
  // Played back from a macro's lines.
  AnimationApp played;
  std::string text = "tiles.animate tile=2 frames=\"2:100, 3:200, 4:300\"\n";
  for (const std::string& line : recorded) text += line + "\n";
  const cmd::Result r = played.app.commands.registry.RunText(text);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(played.table(), t.table());
}

}  // namespace
}  // namespace qrl
