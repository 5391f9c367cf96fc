// The commands the windows' own buttons and menus run, on the App without a
// window: each makes the button's change as one undo step under the button's
// label, refuses bad calls with a sentence and changes nothing then, and a
// macro recorded around them plays back to the same picture.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/machines/machine_dialogs.h"
#include "app/machines/machine_module.h"
#include "app/maps/maps_module.h"
#include "app/menu_items.h"
#include "app/paint_tools.h"
#include "app/picture_extras/animation_lines.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/plugins/plugin_module.h"
#include "app/selection/text_draw_line.h"
#include "app/sprites/sprite_module.h"
#include "app/strokes/strokes_module.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "filters/filter_settings.h"
#include "paint/animation_helpers.h"

namespace qrl {
namespace {

// A 16 x 8 picture of 16 greys, black with a white 8 x 4 box in the middle
// (colour 15), two frames, one sprite "Ship" of two 8 x 4 cels and an "Idle"
// animation of one step, and no undo steps.
struct WindowFixture : testing::HeadlessApp {
  WindowFixture() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    auto d = testing::PalettePicture(16, 8, testing::SixteenGreys());
    for (int y = 2; y < 6; ++y)
      for (int x = 4; x < 12; ++x) d->layers[0].pixels[size_t(y) * 16 + x] = 15;
    Sprite ship = Sprite::MakeNew("Ship");
    for (int32_t i = 0; i < 2; ++i) {
      Cel cel;
      cel.x = 4 * i;
      cel.y = 2;
      cel.w = 8;
      cel.h = 4;
      ship.cels.push_back(cel);
    }
    ship.animations[0].steps.push_back(AnimationStep{});
    d->sprites.sprites.push_back(ship);
    Open(std::move(d));
    Run("frame.add");
    Run("frame.go index=0");
    session->undo.Clear();
  }
  cmd::Result Run(const std::string& line) { return app.RunCommandLine(line); }
  const Sprite& Ship() { return doc().sprites.sprites[0]; }
  size_t Sessions() const { return app.workspace.sessions.size(); }
};

TEST(WindowActionCommands, EachMakesItsChangeAsOneStepUnderTheButtonsLabel) {
  struct Case {
    const char* line;
    std::function<void(WindowFixture&)> before;  // what the button needs first (may be empty)
    const char* label;
    std::function<void(WindowFixture&)> check;  // the change made
  };
  const Case cases[] = {
      {"layer.adjustment kind=1", {}, "New adjustment layer",
       [](WindowFixture& f) {
         ASSERT_EQ(f.doc().layers.size(), 2u);
         EXPECT_EQ(f.doc().ActiveLayer()->kind, LayerKind::Adjustment);
         EXPECT_EQ(f.doc().ActiveLayer()->adjustment.kind, 1);
         EXPECT_EQ(f.doc().ActiveLayer()->name, FilterName(1));
         EXPECT_EQ(f.app.shell.status.text,
                   std::string(FilterName(1)) +
                       " adjustment layer: it changes how the layers beneath look, never their pixels. Change it "
                       "here any time; Layer > Merge down bakes it in.");
       }},
      {"palette.mixed_add colour=#102030", {}, "Add mixed colour",
       [](WindowFixture& f) {
         ASSERT_EQ(f.head().PaletteSize(), 17);
         EXPECT_EQ(f.head().palettes[0].colours[16], (Rgb{0x10, 0x20, 0x30}));
       }},
      {"palette.mixed_put colour=#FF0000 index=3", {}, "Mixed colour",
       [](WindowFixture& f) { EXPECT_EQ(f.head().palettes[0].colours[3], (Rgb{255, 0, 0})); }},
      {"palette.swap left=1 right=2", {}, "Swap colours",
       [](WindowFixture& f) { EXPECT_EQ(f.head().palettes[0].colours[1], (Rgb{32, 32, 32})); }},
      {"palette.sort by=brightness left=0 right=15", [](WindowFixture& f) { f.Run("palette.swap left=1 right=2"); },
       "Sort colours", [](WindowFixture& f) { EXPECT_EQ(f.head().palettes[0].colours[1], (Rgb{16, 16, 16})); }},
      {"palette.gather", {}, "Gather used colours",
       [](WindowFixture& f) {
         EXPECT_EQ(f.head().palettes[0].colours[1], (Rgb{240, 240, 240}));
         EXPECT_EQ(f.doc().layers[0].pixels[2 * 16 + 4], 1);  // the pixels follow
       }},
      {"palette.remove_unused", {}, "Remove unused colours",
       [](WindowFixture& f) { EXPECT_EQ(f.head().PaletteSize(), 2); }},
      {"picture.outlines kind=shape_edges take_off=true", {}, "Extract outlines",
       [](WindowFixture& f) {
         ASSERT_EQ(f.doc().layers.size(), 2u);
         EXPECT_EQ(f.doc().currentLayer, 1);
         // The box's rim: 8 + 8 + 2 + 2 pixels, taken off the original.
         EXPECT_EQ(f.app.shell.status.text,
                   "20 outline pixels on the new layer \"Outlines\", taken off the original.");
         EXPECT_EQ(f.doc().layers[0].pixels[2 * 16 + 4], 0);
         EXPECT_EQ(f.doc().layers[0].pixels[3 * 16 + 5], 15);
       }},
      {"picture.ham depth=8 base=palette", {}, "Make Amiga HAM picture",
       [](WindowFixture& f) {
         EXPECT_EQ(f.doc().hamDepth, 8);
         EXPECT_FALSE(f.doc().hamDither);
         EXPECT_EQ(f.head().palettes[0].colours.size(), 16u);  // the palette's own colours, kept as they are
       }},
      {"text.draw as=place text=Hi x=1 y=1", {}, "Text",
       [](WindowFixture& f) {
         const std::vector<uint8_t>& p = f.doc().layers[0].pixels;
         EXPECT_NE(std::count(p.begin(), p.end(), uint8_t(f.app.strokes->tools.leftColour)), 0);
         EXPECT_EQ(f.app.strokes->tools.textSettings.text, "Hi");
       }},
      {"text.draw as=object text=Hello x=2 y=3", {}, "Add text",
       [](WindowFixture& f) {
         ASSERT_EQ(f.doc().ActiveLayer()->kind, LayerKind::Objects);
         ASSERT_EQ(f.doc().ActiveLayer()->objects.size(), 1u);
         EXPECT_EQ(f.doc().ActiveLayer()->objects[0].text, "Hello");
         EXPECT_EQ(f.doc().ActiveLayer()->objects[0].x, 2);
         EXPECT_EQ(f.doc().ActiveLayer()->objects[0].y, 3);
       }},
      {"anim.move frames=2 start_x=5 start_y=3 move_x=4 keys=\"\"",
       [](WindowFixture& f) {
         f.Run("select.rect x=4 y=2 w=2 h=2");
         f.Run("select.to_brush");
       },
       "Animated move",
       [](WindowFixture& f) {
         EXPECT_EQ(f.app.shell.status.text, "Moved the brush across 2 frames. Undo puts it all back.");
         EXPECT_EQ(f.app.pictureExtras->animation.move.moveX, 4);
       }},
      {"sprite.pose_new", {}, "New pose",
       [](WindowFixture& f) {
         ASSERT_EQ(f.Ship().poses.size(), 1u);
         EXPECT_TRUE(f.Ship().poses[0].pieces.empty());
       }},
      {"sprite.pose_split cel=1 piece_w=4 piece_h=4 skip_empty=false reuse=false", {}, "Split into pieces",
       [](WindowFixture& f) {
         ASSERT_EQ(f.Ship().poses.size(), 1u);
         EXPECT_EQ(f.Ship().poses[0].pieces.size(), 2u);  // 8 x 4 in 4 x 4 pieces
         EXPECT_EQ(f.app.sprites->edits.pieceWidth, 4);
       }},
      {"sprite.pose_add_piece pose=0 cel=1", [](WindowFixture& f) { f.Run("sprite.pose_new"); }, "Add piece",
       [](WindowFixture& f) {
         ASSERT_EQ(f.Ship().poses[0].pieces.size(), 1u);
         EXPECT_EQ(f.Ship().poses[0].pieces[0].cel, 1);
       }},
      {"sprite.pose_remove_piece pose=0 piece=0",
       [](WindowFixture& f) {
         f.Run("sprite.pose_new");
         f.Run("sprite.pose_add_piece cel=0");
         f.Run("sprite.pose_add_piece cel=1");
       },
       "Remove piece",
       [](WindowFixture& f) {
         ASSERT_EQ(f.Ship().poses[0].pieces.size(), 1u);
         EXPECT_EQ(f.Ship().poses[0].pieces[0].cel, 1);
       }},
      {"sprite.pose_flip_piece pose=0 piece=0 axis=y",
       [](WindowFixture& f) {
         f.Run("sprite.pose_new");
         f.Run("sprite.pose_add_piece cel=0");
       },
       "Flip piece",
       [](WindowFixture& f) {
         EXPECT_TRUE(f.Ship().poses[0].pieces[0].flipY);
         EXPECT_FALSE(f.Ship().poses[0].pieces[0].flipX);
       }},
      {"sprite.pose_show pose=1 animation=0 step=0",
       [](WindowFixture& f) {
         f.Run("sprite.pose_new");
         f.Run("sprite.pose_new");
       },
       "Show pose", [](WindowFixture& f) { EXPECT_EQ(f.Ship().animations[0].steps[0].pose, 1); }},
      {"sprite.pose_delete pose=0",
       [](WindowFixture& f) {
         f.Run("sprite.pose_new");
         f.Run("sprite.pose_new");
       },
       "Delete pose", [](WindowFixture& f) { EXPECT_EQ(f.Ship().poses.size(), 1u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WindowFixture f;
    if (c.before) c.before(f);
    const size_t steps = f.UndoLabels().size();
    const Document before = f.doc();
    const cmd::Result r = f.Run(c.line);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(f.UndoLabels().size(), steps + 1);
    EXPECT_EQ(f.LastLabel(), c.label);
    c.check(f);
    ASSERT_TRUE(f.Run("edit.undo").ok);
    EXPECT_EQ(f.doc().layers.size(), before.layers.size());
    EXPECT_EQ(f.doc().layers[0].pixels, before.layers[0].pixels);
    EXPECT_EQ(f.head().palettes[0].colours, before.palettes[0].colours);
    EXPECT_EQ(f.doc().hamDepth, before.hamDepth);
    EXPECT_EQ(f.doc().sprites, before.sprites);
  }
}

// The two animation windows' Make: a new canvas from the picture in front,
// which itself keeps no step; the window's settings become the call's.
TEST(WindowActionCommands, TheAnimationWindowsMakeANewCanvas) {
  struct Case {
    const char* line;
    int32_t width, height, frames;
  };
  const Case cases[] = {
      {"anim.camera_move frame_w=6 frame_h=4 frames=3 start_x=3 start_y=2 end_x=13 end_y=6", 6, 4, 3},
      {"anim.storyboard across=2 scale=1 gap=0 numbers=false", 32, 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WindowFixture f;
    Session* source = f.session;
    const size_t sessions = f.Sessions();
    const cmd::Result r = f.Run(c.line);
    ASSERT_TRUE(r.ok) << r.message;
    ASSERT_EQ(f.Sessions(), sessions + 1);
    const Document& made = *f.app.workspace.sessions.back()->document;
    EXPECT_EQ(made.width, c.width);
    EXPECT_EQ(made.height, c.height);
    EXPECT_EQ(made.FrameCount(), c.frames);
    EXPECT_TRUE(source->undo.UndoList().empty());
  }
  // The windows' lines carry every setting they show.
  CameraMove m;
  m.frameWidth = 7;
  m.start.zoom = 1.5;
  m.wrap = true;
  EXPECT_EQ(CameraMoveLine(m),
            "anim.camera_move ease_in=false ease_out=false end_x=0 end_y=0 end_zoom=1 frame_h=100 frame_w=7 "
            "frames=16 ms=50 start_x=0 start_y=0 start_zoom=1.5 wrap=true");
  StoryboardSheet b;
  b.times = true;
  EXPECT_EQ(StoryboardLine(b), "anim.storyboard across=4 gap=4 numbers=true scale=1 times=true");
}

// The Map overview window's "Make a picture of it": the dot size and layer
// given become the window's, the picture is a new canvas, and a size the
// tiles don't split into is refused.
TEST(WindowActionCommands, TheMapOverviewsPictureTakesTheWindowsChoices) {
  testing::HeadlessApp t(testing::NoSettingsNoCanvas());
  auto sheet = testing::PalettePicture(16, 8, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}});
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) sheet->layers[0].pixels[size_t(y) * 16 + x] = uint8_t(x / 8 + 1);
  Session* tiles = t.app.AddSession(std::move(sheet));
  Session* map = t.Open(testing::PalettePicture(24, 16, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}}));
  map->SetKind(MapContent());
  map->map->tileSet = tiles->tileSetHandle;
  map->map->liveMap.tileWidth = map->map->liveMap.tileHeight = 6;
  map->map->liveMap.Reset(3, 2);
  for (int32_t i = 0; i < 6; ++i) map->map->liveMap.cells[size_t(i)] = TileCell{i % 2};

  EXPECT_EQ(t.app.RunCommandLine("map.overview_picture dots=0").message,
            "The map's tiles don't split into dots of a quarter tile.");
  EXPECT_EQ(t.app.RunCommandLine("map.overview_picture layer=3").message, "The map has 1 layer.");
  const size_t sessions = t.app.workspace.sessions.size();
  const cmd::Result r = t.app.RunCommandLine("map.overview_picture dots=1 layer=-1");
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(t.app.workspace.sessions.size(), sessions + 1);
  EXPECT_EQ(t.app.workspace.sessions.back()->Head().width, 6);  // half a tile a dot
  EXPECT_EQ(t.app.maps->overview.dotChoice, 1);
  EXPECT_TRUE(map->undo.UndoList().empty());
}

TEST(WindowActionCommands, RefusalsSaySoAndChangeNothing) {
  struct Case {
    const char* line;
    std::function<void(WindowFixture&)> before;  // may be empty
    const char* message;
  };
  const Case cases[] = {
      {"layer.adjustment kind=29", {}, "A colour look-up layer needs its table: give lut=, the .cube file."},
      {"layer.adjustment kind=29 lut=/etc/passwd", {}, ""},
      {"palette.mixed_put colour=#FF0000 index=20", {}, "The palette has 16 colours."},
      {"palette.mixed_put colour=#FF0000 index=0 set=1", {}, "The picture has 1 palette."},
      {"palette.swap left=3 right=3", {},
       "Choose two different colours of the palette as the left and right colours."},
      {"palette.gather",
       [](WindowFixture& f) {
         for (size_t i = 0; i < f.doc().layers[0].pixels.size(); ++i) f.doc().layers[0].pixels[i] = uint8_t(i % 16);
       },
       "Every colour of the palette is used."},
      {"palette.sort by=colour", {}, ""},
      {"picture.outlines kind=dark_lines threshold=150", [](WindowFixture& f) {
         std::fill(f.doc().layers[0].pixels.begin(), f.doc().layers[0].pixels.end(), uint8_t(3));
       },
       "No outline pixels were found: a lower threshold finds more."},
      {"picture.outlines", [](WindowFixture& f) { f.Run("layer.object_layer"); }, ""},
      {"picture.ham depth=7", {}, ""},
      {"text.draw text=\"\"", {}, "There's no text to draw."},
      {"text.draw font=Nowhere", {}, "There's no font called \"Nowhere\"."},
      {"sprite.pose_delete", {}, "Ship has no poses yet."},
      {"sprite.pose_new sprite=1", {}, "The picture has 1 sprite."},
      {"sprite.pose_add_piece cel=2", [](WindowFixture& f) { f.Run("sprite.pose_new"); }, "Ship has 2 cels."},
      {"sprite.pose_remove_piece piece=0", [](WindowFixture& f) { f.Run("sprite.pose_new"); },
       "The pose has 0 pieces."},
      {"sprite.pose_show step=1", [](WindowFixture& f) { f.Run("sprite.pose_new"); }, "The animation has 1 step."},
      {"sprite.pose_split cel=5", {}, "Ship has 2 cels."},
      {"anim.move", {}, "An animated move carries a brush picked up from the picture: pick one up first."},
      {"anim.move keys=1,2", {}, "keys takes \"frame,x,y,turn,size\" for each key, joined by \";\"."},
      {"anim.camera_move frame_w=4096 frame_h=4096 frames=999", {}, ""},
      {"map.overview_picture", {}, ""},
      {"plugins.filter plugin=nowhere", {}, "There's no plugin \"nowhere\"."},
      {"plugins.panel plugin=nowhere", {}, "There's no plugin \"nowhere\"."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    WindowFixture f;
    if (c.before) c.before(f);
    const size_t steps = f.UndoLabels().size();
    const size_t sessions = f.Sessions();
    const Document before = f.doc();
    const cmd::Result r = f.Run(c.line);
    EXPECT_FALSE(r.ok);
    // An empty message here: the registry's or the ready check's own sentence.
    if (*c.message) {
      EXPECT_EQ(r.message, c.message);
    } else {
      EXPECT_FALSE(r.message.empty());
    }
    EXPECT_EQ(f.UndoLabels().size(), steps);
    EXPECT_EQ(f.Sessions(), sessions);
    EXPECT_EQ(f.doc().layers.size(), before.layers.size());
    EXPECT_EQ(f.head().palettes[0].colours, before.palettes[0].colours);
    EXPECT_EQ(f.doc().sprites, before.sprites);
  }
}

// The Plugins menu runs command lines: its own three entries, and with no
// plugin loaded the filter and panel commands refuse by the plugin's name.
TEST(WindowActionCommands, ThePluginsMenusEntriesRunTheirCommands) {
  WindowFixture f;
  const std::vector<MenuEntry> entries = f.app.plugins->MenuEntries();
  std::vector<std::string> lines;
  for (const MenuEntry& e : entries)
    if (e.kind == MenuEntry::Kind::Item) lines.push_back(e.command);
  EXPECT_EQ(lines, (std::vector<std::string>{"plugins.manage", "plugins.reload", "plugins.open_folder"}));
  ASSERT_TRUE(f.Run("plugins.manage").ok);
  EXPECT_TRUE(f.app.plugins->showWindow);
  EXPECT_EQ(PluginFilterLine("retro", 1), "plugins.filter index=1 plugin=retro");
  EXPECT_EQ(PluginPanelLine("stars", 0), "plugins.panel index=0 plugin=stars");
}

// A macro recorded around the windows' buttons writes each down and plays
// them back on another copy of the picture to the same result.
TEST(WindowActionCommands, AMacroRecordsTheButtonsAndPlaysThemBack) {
  WindowFixture recorded;
  recorded.app.machines->dialogs.outline.kind = 2;  // the box's rim
  ASSERT_TRUE(recorded.Run("macro.record").ok);
  // The outlines come from the pixel layer, before the other layers arrive.
  const std::vector<std::string> lines = {
      OutlinesLine(recorded.app.machines->dialogs.outline), "palette.mixed_add colour=\"#102030\"",
      "sprite.pose_new sprite=0", "layer.adjustment kind=2",
      TextDrawLine(recorded.app.strokes->tools, "object")};
  for (const std::string& line : lines) ASSERT_TRUE(recorded.Run(line).ok) << line;
  EXPECT_EQ(recorded.app.commands.registry.recorded.size(), lines.size());
  std::string text;
  for (const std::string& line : recorded.app.commands.registry.recorded) text += line + "\n";
  ASSERT_TRUE(recorded.Run("macro.stop").ok);

  WindowFixture played;
  const cmd::Result r = played.app.commands.registry.RunText(text);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(played.UndoLabels(), recorded.UndoLabels());
  EXPECT_EQ(played.doc().layers.size(), recorded.doc().layers.size());
  EXPECT_EQ(played.head().palettes[0].colours, recorded.head().palettes[0].colours);
  EXPECT_EQ(played.doc().sprites, recorded.doc().sprites);
  for (size_t i = 0; i < played.doc().layers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(played.doc().layers[i].pixels, recorded.doc().layers[i].pixels);
  }
}

}  // namespace
}  // namespace qrl
