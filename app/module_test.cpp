// The modules' registration: a module added after the start, as a plugin
// comes, adds a command, a menu item and a frame part that are there and run
// at once; the modules' command groups keep their places in the registry.
#include "app/module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/canvases/canvas_module.h"
#include "app/menu_items.h"
#include "app/module_host.h"
#include "app/tests/headless_app.h"
#include "commands/registry.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// What a plugin's main file would add: one command, one menu item at the
// end of the Tiles menu and another at the Edit menu's script entries, and a
// window drawn each frame.
struct StarModule : Module {
  int32_t scattered = 0, drawn = 0;
  double seconds = 0;
  Session* session = nullptr;  // the canvas in front when the command ran
  ModuleContext* given = nullptr;
  void Register(ModuleContext& context) override {
    given = &context;
    cmd::Registry& registry = context.Registry();
    context.AddCommands("plugin", [this, &registry] {
      cmd::Command command;
      command.name = "plugin.star_tools_scatter_stars";
      command.title = "Scatter stars";
      command.handler = [this](const cmd::Args&) {
        ++scattered;
        return cmd::Result::Ok();
      };
      registry.Add(std::move(command));
    });
    session = context.ActiveSession();
    context.AddMenuItem({"Tiles", "Scatter stars", "plugin.star_tools_scatter_stars", ""});
    context.AddMenuItem({"edit.scripts", "Stars console", "plugin.star_tools_scatter_stars", ""});
    context.AddFramePart(FrameSlot::Windows, [this](double s) {
      ++drawn;
      seconds = s;
    });
  }
};

TEST(Modules, OneAddedAfterTheStartRegistersACommandAMenuItemAndAFramePart) {
  testing::HeadlessApp h(testing::NoSettingsNoCanvas());
  h.Open(testing::PalettePicture(8, 6, {{0, 0, 0}, {255, 255, 255}}, 2));
  const size_t before = h.app.commands.registry.commands.size();
  const size_t tilesBefore = MainMenu(h.app, 2).entries.size();

  auto owned = std::make_unique<StarModule>();
  StarModule& stars = *owned;
  ModuleHost::Of(h.app).Add(h.app, std::move(owned));
  EXPECT_EQ(stars.session, h.session);  // the context reaches the canvas in front

  // The command is there at once, after every command of the start.
  ASSERT_EQ(h.app.commands.registry.commands.size(), before + 1);
  EXPECT_EQ(h.app.commands.registry.commands.back().name, "plugin.star_tools_scatter_stars");

  // The menu item ends the Tiles menu and runs its command line.
  const Menu tiles = MainMenu(h.app, 2);
  ASSERT_EQ(tiles.entries.size(), tilesBefore + 1);
  EXPECT_EQ(tiles.entries.back().label, "Scatter stars");
  EXPECT_EQ(tiles.entries.back().command, "plugin.star_tools_scatter_stars");
  EXPECT_TRUE(tiles.entries.back().Enabled());
  ASSERT_TRUE(RunMenuEntry(h.app, "Tiles", "Scatter stars"));
  EXPECT_EQ(stars.scattered, 1);

  // At a named place: after the script entries, before the Edit menu's AI items.
  const Menu edit = MainMenu(h.app, 1);
  const auto at = [&](const std::string& label) {
    return std::find_if(edit.entries.begin(), edit.entries.end(),
                        [&](const MenuEntry& e) { return e.label == label; }) -
           edit.entries.begin();
  };
  EXPECT_EQ(at("Stars console"), at("Scripts") + 1);
  EXPECT_LT(at("Stars console"), at("AI access..."));
  ASSERT_TRUE(RunMenuEntry(h.app, "Edit", "Stars console"));
  EXPECT_EQ(stars.scattered, 2);

  // The frame runs its slot's parts with the frame's time; other slots don't run it.
  ModuleHost::Of(h.app).RunFrameParts(FrameSlot::Dialogs, 0.5);
  EXPECT_EQ(stars.drawn, 0);
  ModuleHost::Of(h.app).RunFrameParts(FrameSlot::Windows, 0.25);
  EXPECT_EQ(stars.drawn, 1);
  EXPECT_EQ(stars.seconds, 0.25);

  // The context is the App's one, kept for its life: a module that holds it
  // sees the canvases as they are later.
  ModuleContext& kept = ModuleHost::Of(h.app).Context();
  EXPECT_EQ(stars.given, &kept);
  h.Open(testing::PalettePicture(4, 4, {{0, 0, 0}, {255, 255, 255}}, 2));
  EXPECT_EQ(kept.ActiveSession(), h.app.ActiveSession());
  EXPECT_EQ(kept.Sessions().size(), 2u);
  EXPECT_EQ(kept.Views().size(), 2u);
}

// The modules' groups come in the order of their places whichever module
// adds them: the map module's first group, the tile sets', the objects',
// the map module's last ones, then the groups the App asked for afterwards.
TEST(Modules, CommandGroupsKeepTheirPlacesAcrossModules) {
  testing::HeadlessApp h(testing::NoSettingsNoCanvas());
  std::vector<std::string> names;
  for (const cmd::Command& c : h.app.commands.registry.commands) names.push_back(c.name);
  const auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
  const char* order[] = {"copper.show",   "map.info",         "tiles.shape_template", "terrain.list",
                         "tiles.make_set", "block.make",      "map.shape",            "script.run",
                         "model.open",     "voxel.open_layers", "sheet.open",         "map.object_layer",
                         "tiles.animate",  "tiles.stamp_save", "picture.convert",     "print.window"};
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    SCOPED_TRACE(order[i]);
    EXPECT_LT(at(order[i]), at(order[i + 1]));
  }
  EXPECT_LT(at("print.window"), std::ptrdiff_t(names.size()));
  // A bare App has no commands, but the modules' menu entries and frame
  // parts are there all the same.
  testing::HeadlessApp bare(App::HeadlessOptions::Bare());
  EXPECT_TRUE(bare.app.commands.registry.commands.empty());
  EXPECT_NE(FindMenuEntry(MainMenus(bare.app), "Edit", "Script console..."), nullptr);
}

// A command flagged as changing the whole picture gets one undo step from the
// App's hook: named as the flag says, undone to the picture before it; none
// when the body refused, when it changed nothing, or when the canvas closed
// under it; a flagged command run inside another makes the outer one's step
// alone.
TEST(Modules, AFlaggedCommandsUndoStepComesFromTheRegistry) {
  testing::HeadlessApp h(testing::NoSettingsNoCanvas());
  h.Open(testing::PalettePicture(4, 4, {{0, 0, 0}, {255, 255, 255}}, 2));
  cmd::Registry& registry = h.app.commands.registry;
  Session& canvas = *h.session;
  const auto flagged = [&](const char* name, std::function<cmd::Result(const cmd::Args&)> body) {
    cmd::Command command = cmd::MakeCommand(name, "Paint it", "Test.", {}, std::move(body));
    command.changes = cmd::UndoScope::Document;
    command.undo_label = [](const cmd::Args&) { return std::string("Paint the corner"); };
    registry.Add(std::move(command));
  };
  const auto paint = [&canvas](uint8_t colour) {
    canvas.document->layers[0].pixels[0] = colour;
    ++canvas.editCounter;
  };
  flagged("test.paint", [&](const cmd::Args&) { return paint(1), cmd::Result::Ok(); });
  flagged("test.refuse", [&](const cmd::Args&) { return cmd::Result::Fail("Not today."); });
  flagged("test.nothing", [](const cmd::Args&) { return cmd::Result::Ok(); });
  flagged("test.twice", [&](const cmd::Args&) {
    registry.RunLine("test.paint");
    paint(0);
    registry.RunLine("test.paint");
    return cmd::Result::Ok();
  });
  flagged("test.close", [&](const cmd::Args&) {
    paint(1);
    h.app.canvases->CloseViewWithoutAsking(h.view);
    return cmd::Result::Ok();
  });

  ASSERT_TRUE(registry.RunLine("test.paint").ok);
  ASSERT_EQ(canvas.undo.UndoList().size(), 1u);
  EXPECT_EQ(canvas.undo.UndoList().back().label, "Paint the corner");
  ASSERT_TRUE(canvas.undo.Undo());
  EXPECT_EQ(canvas.document->layers[0].pixels[0], 0);
  ASSERT_TRUE(canvas.undo.Redo());
  EXPECT_EQ(canvas.document->layers[0].pixels[0], 1);

  for (const char* line : {"test.refuse", "test.nothing"}) {
    SCOPED_TRACE(line);
    registry.RunLine(line);
    EXPECT_EQ(canvas.undo.UndoList().size(), 1u);
  }
  paint(0);
  ASSERT_TRUE(registry.RunLine("test.twice").ok);
  ASSERT_EQ(canvas.undo.UndoList().size(), 2u);
  ASSERT_TRUE(canvas.undo.Undo());
  EXPECT_EQ(canvas.document->layers[0].pixels[0], 0);  // the picture as it was before test.twice
  EXPECT_TRUE(registry.RunLine("test.close").ok);  // no step on a canvas gone, and nothing breaks
  EXPECT_EQ(h.app.workspace.sessions.size(), 0u);
}

}  // namespace
}  // namespace qrl
