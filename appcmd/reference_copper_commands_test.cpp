// The reference-image, brush and copper commands on the App without a
// window: their registration, what each does to the picture or the App, the
// undo steps the copper edits make (and the reference edits don't), and every
// refusal with its sentence.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

#include <unistd.h>

#include "app/brush_actions.h"
#include "app/content_kind.h"
#include "app/tests/headless_app.h"
#include "document/png_file.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// A 64 x 32 palette picture in front, and a folder for picture files.
struct RefCopFixture : testing::HeadlessApp {
  fs::path folder;
  RefCopFixture() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    Open(testing::PalettePicture(64, 32, {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}, {0, 0, 200}}));
    folder = fs::temp_directory_path() / ("qrl_refcop_" + std::to_string(getpid()) + "_" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  ~RefCopFixture() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  cmd::Result Run(const std::string& line) { return app.commands.registry.RunLine(line); }
  size_t Steps() const { return session->undo.UndoList().size(); }
  // An opaque w x h PNG file in the folder; its path as a command line gives it.
  std::string Png(const std::string& name, int32_t w, int32_t h) {
    std::vector<uint8_t> png;
    std::string error;
    EXPECT_TRUE(EncodePngRgba8(std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 255), w, h, png, error)) << error;
    const fs::path path = folder / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    return path.string();
  }
  CopperList& Copper() { return head().copper; }
};

// A parameter as one line: name, type, default, required, range, choices.
std::string DescribeParam(const cmd::Param& p) {
  std::string text = p.name + ":" + cmd::ParamTypeName(p.type) + ":" + p.default_value + (p.required ? ":req" : "");
  if (p.min != cmd::kNoMin || p.max != cmd::kNoMax) text += ":" + cmd::FormatG6(p.min) + ".." + cmd::FormatG6(p.max);
  for (const std::string& c : p.choices) text += ":" + c;
  return text;
}

TEST(ReferenceCopperCommands, RegisteredInPlaceWithTheirParametersChecksAndFlags) {
  RefCopFixture f;
  struct Entry {
    const char* name;
    const char* title;
    std::vector<std::string> params;
    cmd::Flags flags;
    const char* noCanvas;  // the refusal with no canvas in front; null: always ready
  };
  const char* kRefuseNoPicture = "there's no picture open.";
  const char* kRefuseNoCanvas = "there's no picture or map open.";
  using F = cmd::Flags;
  const Entry entries[] = {
      {"reference.add", "Add a reference image",
       {"path:file path::req", "place:choice:beside:beside:over", "opacity:whole number:100:5..100"}, F::Recorded,
       kRefuseNoPicture},
      {"reference.set", "Change a reference image",
       {"index:whole number:0:0..255", "x:whole number:", "y:whole number:", "size:number::1..10000",
        "opacity:whole number::5..100", "visible:true or false:", "place:choice::beside:over"},
       F::Recorded, kRefuseNoPicture},
      {"reference.move", "Reorder a reference image",
       {"index:whole number::req:0..255", "to:choice::req:up:down"}, F::Recorded, kRefuseNoPicture},
      {"reference.remove", "Remove a reference image", {"index:whole number::req:0..255"}, F::Recorded,
       kRefuseNoPicture},
      {"brush.set", "Built-in brush", {"shape:choice::round:square", "size:whole number::1..64"}, F::Recorded, nullptr},
      {"copper.info", "The copper's changes", {}, F::ChangesNothing, kRefuseNoCanvas},
      {"copper.colour", "Copper: change a colour",
       {"line:whole number::req:0..65535", "index:whole number::req:0..255", "colour:colour (#RRGGBB)::req"},
       F::Recorded, kRefuseNoCanvas},
      {"copper.add", "Copper: add a change",
       {"line:whole number::req:0..65535", "kind:choice:colour:colour:scroll_across:scroll_down:hide:show",
        "index:whole number:1:0..255", "colour:colour (#RRGGBB):#FFFFFF", "layer:whole number:0:0..255",
        "value:whole number:8:-4096..4096"},
       F::Recorded, kRefuseNoCanvas},
      {"copper.gradient", "Copper: a colour gradient",
       {"from_line:whole number::req:0..65535", "to_line:whole number::req:0..65535",
        "index:whole number::req:0..255", "from:colour (#RRGGBB)::req", "to:colour (#RRGGBB)::req",
        "every:whole number:1:1..256", "snap:true or false:true"},
       F::Recorded, kRefuseNoCanvas},
      {"copper.wave", "Copper: a wave",
       {"from_line:whole number::req:0..65535", "to_line:whole number::req:0..65535", "layer:whole number:0:0..255",
        "across:true or false:true", "amplitude:whole number:4:0..512", "period:whole number:32:2..4096",
        "phase:whole number:0:-360..360"},
       F::Recorded, kRefuseNoCanvas},
      {"copper.clear", "Copper: clear it", {}, F::Recorded, kRefuseNoCanvas},
      {"copper.show", "Copper: on or off", {"on:true or false:true"}, F::Recorded, kRefuseNoCanvas},
  };
  std::vector<std::string> names;
  for (const cmd::Command& c : f.app.commands.registry.commands) names.push_back(c.name);
  const auto at = [&](const std::string& n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  // The reference commands come before paint.wrap, brush.set and the copper right after it.
  EXPECT_LT(at("frame.go"), at("reference.add"));
  EXPECT_EQ(at("reference.remove") + 1, at("paint.wrap"));
  EXPECT_EQ(at("paint.wrap") + 1, at("brush.set"));
  for (size_t i = 0; i < std::size(entries); ++i) {
    const Entry& e = entries[i];
    SCOPED_TRACE(e.name);
    const cmd::Command* c = f.app.commands.registry.Find(e.name);
    ASSERT_NE(c, nullptr);
    if (i > 0 && i != 4) {
      EXPECT_EQ(at(entries[i - 1].name) + 1, at(e.name));
    }
    EXPECT_EQ(c->title, e.title);
    std::vector<std::string> params;
    for (const cmd::Param& p : c->params) params.push_back(DescribeParam(p));
    EXPECT_EQ(params, e.params);
    EXPECT_EQ(c->record, e.flags == F::Recorded);
    EXPECT_EQ(c->changes_nothing, e.flags == F::ChangesNothing);
    EXPECT_EQ(!c->ready, e.noCanvas == nullptr);
  }
  EXPECT_EQ(f.app.commands.registry.Find("copper.wave")->help,
            "A map layer's scroll changed line by line down a run of lines as a sine wave (water, heat haze, a dream "
            "sequence).");

  // A stroke under way holds back the copper but not the reference images.
  f.app.strokes->tools.strokeActive = true;
  EXPECT_EQ(f.Run("copper.clear").message, "Copper: clear it: finish what's being drawn first.");
  EXPECT_EQ(f.Run("reference.set index=0").message, "There are 0 reference images.");
  f.app.strokes->tools.strokeActive = false;

  // A tile map in front has reference images and a copper list too.
  f.session->SetKind(MapContent());
  EXPECT_TRUE(f.Run("copper.colour line=1 index=2 colour=#102030").ok);
  EXPECT_EQ(f.Copper().changes.size(), 1u);
  EXPECT_EQ(f.Run("reference.remove index=0").message, "There are 0 reference images.");

  f.app.workspace.activeView = nullptr;
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    if (e.noCanvas) {
      EXPECT_EQ(f.app.commands.registry.Find(e.name)->ready(), e.noCanvas);
    }
  }
  EXPECT_EQ(f.Run("reference.remove index=0").message, "Remove a reference image: there's no picture open.");
  EXPECT_EQ(f.Run("copper.info").message, "The copper's changes: there's no picture or map open.");
  // MCP clients at the lowest file access: reference.add reads a file.
  EXPECT_TRUE(f.app.commands.registry.Find("reference.add")->TouchesFiles());
  for (const char* name : {"reference.set", "reference.remove", "brush.set", "copper.colour", "copper.info"})
    EXPECT_FALSE(f.app.commands.registry.Find(name)->TouchesFiles()) << name;
}

TEST(ReferenceCopperCommands, ReferenceImagesAreAddedSetAndRemovedWithoutUndoSteps) {
  RefCopFixture f;
  const std::string wide = f.Png("wide.png", 8, 4), square = f.Png("square.png", 4, 4);
  {
    std::ofstream(f.folder / "notes.png") << "not a picture";
  }
  const std::vector<ReferenceImage>& list = f.head().references;
  struct Case {
    std::string line;
    bool ok;
    std::string message;
    size_t count;  // reference images after
  };
  const Case cases[] = {
      {"reference.set", false, "There are 0 reference images.", 0},
      {"reference.remove index=3", false, "There are 0 reference images.", 0},
      {"reference.add path=\"" + (f.folder / "gone.png").string() + "\"", false, "Couldn't open gone.png.", 0},
      {"reference.add path=\"" + (f.folder / "notes.png").string() + "\"", false,
       "Couldn't read notes.png as a picture.", 0},  // the App's picture reader tried it too
      {"reference.add path=\"" + wide + "\" opacity=50", true, "Reference image 0 added.", 1},
      {"reference.set index=1 x=3", false, "There are 1 reference images.", 1},  // the number is not made singular
      {"reference.add path=\"" + square + "\" place=over opacity=5", true, "Reference image 1 added.", 2},
      {"reference.add path=\"" + wide + "\"", true, "Reference image 2 added.", 3},
      {"reference.set index=3", false, "There are 3 reference images.", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const cmd::Result r = f.Run(c.line);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(list.size(), c.count);
  }
  // Opacity from percent, halves away from zero; placed beside (64 + 2 to the
  // right, as tall as the picture) or fitted over and centred.
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].opacity, 128);
  EXPECT_EQ(list[1].opacity, 13);
  EXPECT_EQ(list[2].opacity, 255);
  EXPECT_EQ((std::vector<int32_t>{list[0].x, list[0].y, list[1].x, list[1].y}), (std::vector<int32_t>{66, 0, 16, 0}));
  EXPECT_FLOAT_EQ(list[0].scale, 8.0f);
  EXPECT_FLOAT_EQ(list[1].scale, 8.0f);
  // A refused argument changes nothing.
  EXPECT_FALSE(f.Run("reference.add path=\"" + wide + "\" opacity=4").ok);
  EXPECT_FALSE(f.Run("reference.set index=0 size=0.5").ok);
  EXPECT_EQ(list.size(), 3u);

  // Only what was given changes; the fit comes first whatever the order of the line.
  for (const char* line : {"reference.set index=1 place=over x=0", "reference.set x=0 place=over index=1"}) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(f.Run("reference.set index=1 x=40 y=7 size=250").ok);
    EXPECT_FLOAT_EQ(list[1].scale, 2.5f);
    ASSERT_TRUE(f.Run(line).ok);
    EXPECT_EQ(list[1].x, 0);
    EXPECT_EQ(list[1].y, 0);
    EXPECT_FLOAT_EQ(list[1].scale, 8.0f);
  }
  ASSERT_TRUE(f.Run("reference.set index=0 y=-5 size=12.5 opacity=100 visible=false place=beside").ok);
  EXPECT_EQ((std::vector<int32_t>{list[0].x, list[0].y, list[0].opacity}), (std::vector<int32_t>{66, -5, 255}));
  EXPECT_FLOAT_EQ(list[0].scale, 0.125f);
  EXPECT_FALSE(list[0].shown);
  ASSERT_TRUE(f.Run("reference.set index=0 visible=true").ok);
  EXPECT_TRUE(list[0].shown);

  // Nothing given: nothing changes, yet the document is marked as changed.
  const std::vector<ReferenceImage> before = list;
  f.head().changed = false;
  const cmd::Result r = f.Run("reference.set index=0");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.message, "");
  EXPECT_EQ(list, before);
  EXPECT_TRUE(f.head().changed);

  // Removing the first of three moves the other two down.
  f.head().changed = false;
  ASSERT_TRUE(f.Run("reference.remove index=0").ok);
  EXPECT_TRUE(f.head().changed);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].serial, before[1].serial);
  EXPECT_EQ(list[1].serial, before[2].serial);
  EXPECT_EQ(f.Steps(), 0u);  // none of them is an undo step
}

TEST(ReferenceCopperCommands, BrushSetMakesTheBuiltInBrush) {
  RefCopFixture f;
  PaintSettings& paint = f.app.strokes->tools.paint;
  paint.brushShape = 1;
  paint.brushSize = 5;
  SetCurrentBrush(f.app, Brush::FromPixels(2, 1, {1, 2}));
  ASSERT_TRUE(BrushPickedUp(f.app));
  struct Case {
    const char* line;
    int32_t shape, size;  // the App's built-in settings after
    int32_t across;       // the current brush's width and height
  };
  const Case cases[] = {
      {"brush.set", 1, 5, 5},  // drops the picked-up brush
      {"brush.set shape=square", 0, 5, 5},
      {"brush.set size=48", 0, 48, 32},  // kept as given; the brush stops at 32
      {"brush.set shape=round size=1", 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const uint64_t version = f.app.strokes->tools.brushVersion;
    const cmd::Result r = f.Run(c.line);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, "");
    EXPECT_EQ(paint.brushShape, c.shape);
    EXPECT_EQ(paint.brushSize, c.size);
    EXPECT_EQ(paint.brush, Brush::BuiltIn(c.shape, c.size));
    EXPECT_EQ(paint.brush.width, c.across);
    EXPECT_EQ(paint.brush.height, c.across);
    EXPECT_FALSE(BrushPickedUp(f.app));
    EXPECT_GT(f.app.strokes->tools.brushVersion, version);  // previews see the new brush
  }
  // The square of five is solid: 25 pixels.
  ASSERT_TRUE(f.Run("brush.set shape=square size=5").ok);
  EXPECT_EQ(std::count_if(paint.brush.pixels.begin(), paint.brush.pixels.end(), [](int32_t v) { return v >= 0; }), 25);
  for (const char* refused : {"brush.set size=0", "brush.set size=65", "brush.set shape=triangle"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(f.Run(refused).ok);
    EXPECT_EQ(paint.brushSize, 5);
    EXPECT_EQ(paint.brushShape, 0);
  }
  // Ready with no canvas; never an undo step.
  f.app.workspace.activeView = nullptr;
  EXPECT_TRUE(f.Run("brush.set size=3").ok);
  EXPECT_EQ(paint.brushSize, 3);
  EXPECT_EQ(f.Steps(), 0u);
}

TEST(ReferenceCopperCommands, CopperInfoListsEveryChange) {
  RefCopFixture f;
  using K = CopperKind;
  auto colour = [](int32_t line, int32_t index, Rgb rgb) { return CopperChange::ColourChange(line, index, rgb); };
  auto layer = [](int32_t line, K kind, int32_t l, int32_t v) { return CopperChange::LayerChange(line, kind, l, v); };
  struct Case {
    const char* what;
    bool on;
    std::vector<CopperChange> changes;
    const char* text;
  };
  const Case cases[] = {
      {"empty", true, {}, "The copper has no changes."},
      {"empty and off", false, {}, "The copper has no changes (and is off)."},
      {"one colour", true, {colour(10, 3, {0x20, 0x40, 0xA0})}, "1 changes:\nline 10: colour 3 = #2040A0"},
      {"layers, off",
       false,
       {layer(5, K::ScrollAcross, 1, 7), layer(6, K::ScrollDown, 2, -3), layer(8, K::Hide, 0, 1),
        colour(9, 255, {255, 0, 1})},
       "4 changes (the copper is off):\nline 5: layer 1 scroll across 7\nline 6: layer 2 scroll down -3\nline 8: "
       "layer 0 hidden 1\nline 9: colour 255 = #FF0001"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    f.Copper().on = c.on;
    f.Copper().changes = c.changes;
    const cmd::Result r = f.Run("copper.info");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.message, c.text);
  }
  // 300 changes are listed whole; a 301st ends the listing with "...".
  for (int32_t count : {300, 301}) {
    SCOPED_TRACE(count);
    f.Copper().on = true;
    f.Copper().changes.clear();
    for (int32_t i = 0; i < count; ++i) f.Copper().changes.push_back(colour(i, 1, {1, 2, 3}));
    const std::string text = f.Run("copper.info").message;
    EXPECT_TRUE(text.starts_with(std::to_string(count) + " changes:\nline 0: colour 1 = #010203\n")) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), count == 300 ? 300 : 301);
    EXPECT_EQ(text.ends_with("\nline 299: colour 1 = #010203\n..."), count == 301);
    EXPECT_EQ(text.ends_with("\nline 299: colour 1 = #010203"), count == 300);
  }
  EXPECT_EQ(f.Steps(), 0u);
}

TEST(ReferenceCopperCommands, CopperEditsAreOneUndoStepEach) {
  RefCopFixture f;
  struct Case {
    const char* line;
    const char* label;  // the step on top after; null: no new step
    size_t changes;     // in the list after
    bool on;
  };
  const auto run = [&f](std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.line);
      const size_t before = f.Steps();
      const cmd::Result r = f.Run(c.line);
      EXPECT_TRUE(r.ok) << r.message;
      EXPECT_EQ(r.message, "");
      EXPECT_EQ(f.Copper().changes.size(), c.changes);
      EXPECT_EQ(f.Copper().on, c.on);
      if (c.label) {
        EXPECT_EQ(f.LastLabel(), c.label);
        EXPECT_TRUE(f.head().changed);
      } else {
        EXPECT_EQ(f.Steps(), before);
      }
    }
  };
  run({
      {"copper.show on=false", nullptr, 0, false},  // a new picture's copper is off
      {"copper.clear", nullptr, 0, false},          // and empty
      {"copper.show", "Copper on", 0, true},
      {"copper.show on=true", nullptr, 0, true},  // already on
      {"copper.colour line=20 index=3 colour=#2040A0", "Copper colour", 1, true},
      {"copper.colour line=10 index=3 colour=#102030", nullptr, 2, true},  // joins the step before
  });
  EXPECT_EQ(f.UndoLabels(), (std::vector<std::string>{"Copper on", "Copper colour"}));
  // Kept in line order.
  EXPECT_EQ(f.Copper().changes[0], CopperChange::ColourChange(10, 3, {0x10, 0x20, 0x30}));
  EXPECT_EQ(f.Copper().changes[1], CopperChange::ColourChange(20, 3, {0x20, 0x40, 0xA0}));
  ASSERT_TRUE(f.Run("edit.undo").ok);
  EXPECT_TRUE(f.Copper().changes.empty());  // both went with the one step
  ASSERT_TRUE(f.Run("edit.redo").ok);
  EXPECT_EQ(f.Copper().changes.size(), 2u);

  run({
      // A later colour for the same line and colour number takes the earlier one's place.
      {"copper.colour line=10 index=3 colour=#FFFFFF", "Copper colour", 2, true},
      {"copper.show on=false", "Copper off", 2, false},
      {"copper.clear", "Clear the copper", 0, false},  // stays off
      {"copper.show on=true", "Copper on", 0, true},
      {"copper.wave from_line=0 to_line=63 amplitude=0", "Copper wave", 2, true},
  });
  EXPECT_EQ(f.Copper().changes[0], CopperChange::LayerChange(0, CopperKind::ScrollAcross, 0, 0));
  EXPECT_EQ(f.Copper().changes[1], CopperChange::LayerChange(64, CopperKind::ScrollAcross, 0, 0));
  run({{"copper.wave from_line=4 to_line=5 layer=2 across=false amplitude=8 period=4", "Copper wave", 5, true}});
  EXPECT_EQ(f.Copper().changes[1], CopperChange::LayerChange(4, CopperKind::ScrollDown, 2, 0));
  EXPECT_EQ(f.Copper().changes[2], CopperChange::LayerChange(5, CopperKind::ScrollDown, 2, 8));
  EXPECT_EQ(f.Copper().changes[3], CopperChange::LayerChange(6, CopperKind::ScrollDown, 2, 0));

  // Missing or out-of-range arguments are refused before anything changes.
  const CopperList kept = f.Copper();
  const size_t steps = f.Steps();
  for (const char* refused : {"copper.colour line=1 index=256 colour=#000000", "copper.colour line=1 index=2",
                              "copper.colour line=-1 index=2 colour=#000000", "copper.colour line=1 index=2 colour=red",
                              "copper.wave from_line=0 to_line=9 period=1", "copper.gradient from_line=0 to_line=9 "
                              "index=1 from=#000000 to=#FFFFFF every=0"}) {
    SCOPED_TRACE(refused);
    EXPECT_FALSE(f.Run(refused).ok);
  }
  EXPECT_EQ(f.Copper(), kept);
  EXPECT_EQ(f.Steps(), steps);
}

TEST(ReferenceCopperCommands, CopperGradientsRampDownTheLines) {
  RefCopFixture f;
  // Lines and colours of the list's colour changes.
  const auto colours = [&f] {
    std::vector<std::pair<int32_t, Rgb>> out;
    for (const CopperChange& c : f.Copper().changes) out.emplace_back(c.line, c.colour);
    return out;
  };
  using Ramp = std::vector<std::pair<int32_t, Rgb>>;

  // Every four lines: 10, 14 and 18, not 20.
  ASSERT_TRUE(f.Run("copper.gradient from_line=10 to_line=20 index=2 from=#000000 to=#FF0000 every=4 snap=false").ok);
  EXPECT_EQ(f.LastLabel(), "Copper gradient");
  EXPECT_EQ(colours(), (Ramp{{10, {0, 0, 0}}, {14, {102, 0, 0}}, {18, {204, 0, 0}}}));
  // The same colour at both ends: one change.
  f.Copper().changes.clear();
  ASSERT_TRUE(f.Run("copper.gradient from_line=10 to_line=20 index=2 from=#123456 to=#123456 every=4").ok);
  EXPECT_EQ(colours(), (Ramp{{10, {0x12, 0x34, 0x56}}}));

  // Upwards: the from colour stays with line 100.
  f.Copper().changes.clear();
  ASSERT_TRUE(f.Run("copper.gradient from_line=100 to_line=50 index=1 from=#FF0000 to=#0000FF snap=false").ok);
  const Ramp up = colours();
  ASSERT_EQ(up.size(), 51u);
  EXPECT_EQ(up.front(), (std::pair<int32_t, Rgb>{50, {0, 0, 255}}));
  EXPECT_EQ(up.back(), (std::pair<int32_t, Rgb>{100, {255, 0, 0}}));

  // On a machine of one bit a gun the ramp snaps to black and white; without
  // the snap it keeps its exact steps.
  f.head().system.model = ColourModel::Bits;
  f.head().system.bits = 1;
  f.head().system.redBits = f.head().system.greenBits = f.head().system.blueBits = 0;
  f.Copper().changes.clear();
  ASSERT_TRUE(f.Run("copper.gradient from_line=0 to_line=9 index=1 from=#000000 to=#FFFFFF snap=false").ok);
  const Ramp exact = colours();
  ASSERT_EQ(exact.size(), 10u);
  EXPECT_EQ(exact[4].second, (Rgb{113, 113, 113}));
  EXPECT_EQ(exact[5].second, (Rgb{142, 142, 142}));
  f.Copper().changes.clear();
  ASSERT_TRUE(f.Run("copper.gradient from_line=0 to_line=9 index=1 from=#000000 to=#FFFFFF").ok);
  EXPECT_EQ(colours(), (Ramp{{0, {0, 0, 0}}, {5, {255, 255, 255}}}));
}

}  // namespace
}  // namespace qrl
