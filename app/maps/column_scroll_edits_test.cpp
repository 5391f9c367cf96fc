// Column-scroll edits of the active map layer as layer-list steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/command_invoke.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/file_type.h"
#include "app/tests/headless_app.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A 100-pixel-wide map of two tile layers, "Water" active, and the commands.
struct ColumnApp : testing::HeadlessApp {
  Session* map = nullptr;
  ColumnApp() : HeadlessApp(testing::NoSettingsNoCanvas()) {
    map = app.AddSession(testing::PalettePicture(100, 16, {{0, 0, 0}}));
    map->SetKind(MapContent());
    map->map->liveMap.Reset(13, 2);
    map->map->layers.resize(2);
    map->map->layers[0].name = "Ground";
    map->map->layers[1].name = "Water";
    map->map->layers[0].map = map->map->liveMap;
    // EditColumnScroll works on the active layer, so this has to be the index that Water() reads.
    map->map->SetActiveLayer(1);
  }
  MapLayerInfo& Water() { return map->map->layers[1]; }
};

// Three edits are made in a row, then undone one by one and the first redone, with the table's
// size and values checked along the way.
TEST(ColumnScrollEdits, EachEditIsOneStepThatUndoGivesBack) {
  ColumnApp t;
  ASSERT_TRUE(t.app.maps->EditColumnScroll(*t.map, "Column scroll on", [](MapLayerInfo& l, std::string& e) {
    return SetColumnScrollOn(l, true, 100, e);
  }));
  // The width is still 16 here: 100 / 16 = 6.25, rounded up to 7 columns.
  EXPECT_EQ(t.Water().columnScrolls, std::vector<int16_t>(7, 0));
  ASSERT_TRUE(t.app.maps->EditColumnScroll(*t.map, "Column width", [](MapLayerInfo& l, std::string& e) {
    return SetColumnWidth(l, 8, 100, e);
  }));
  // At width 8 the same 100 pixels need 12.5 columns, so 13.
  EXPECT_EQ(t.Water().columnScrolls.size(), 13u);
  ASSERT_TRUE(t.app.maps->EditColumnScroll(*t.map, "Column slope", [](MapLayerInfo& l, std::string& e) {
    return MakeColumnSlope(l, 0, 12, e);
  }));
  EXPECT_EQ(t.Water().columnScrolls.back(), 12);
  const auto& steps = t.map->undo.UndoList();
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].label, "Column scroll on");
  EXPECT_EQ(steps[2].label, "Column slope");
  EXPECT_TRUE(t.map->Head().changed);

  ASSERT_TRUE(t.map->undo.Undo());
  // The first undo takes back the slope alone: the 13 columns of the width step stay, all at 0.
  EXPECT_EQ(t.Water().columnScrolls, std::vector<int16_t>(13, 0));
  ASSERT_TRUE(t.map->undo.Undo());
  ASSERT_TRUE(t.map->undo.Undo());
  EXPECT_TRUE(t.Water().columnScrolls.empty());
  EXPECT_EQ(t.Water().columnWidth, 16);
  // "Ground" was never active, so the edits must not have reached it.
  EXPECT_TRUE(t.map->map->layers[0].columnScrolls.empty());
  ASSERT_TRUE(t.map->undo.Redo());
  EXPECT_EQ(t.Water().columnScrolls, std::vector<int16_t>(7, 0));
}

// Two ways to end without a step: an edit that is refused, and one that leaves the layer as it
// was.
TEST(ColumnScrollEdits, RefusalsAndEditsThatChangeNothingMakeNoStep) {
  ColumnApp t;
  // Object layers have no column scroll: the refusal goes to the status line.
  t.Water().content = ObjectLayerPart{};
  EXPECT_FALSE(t.app.maps->EditColumnScroll(*t.map, "Column scroll on", [](MapLayerInfo& l, std::string& e) {
    return SetColumnScrollOn(l, true, 100, e);
  }));
  EXPECT_FALSE(t.app.shell.status.text.empty());
  EXPECT_TRUE(t.Water().columnScrolls.empty());
  t.Water().content = TileLayerPart{};
  // Column scroll is already off on this layer, so switching it off changes nothing.
  EXPECT_FALSE(t.app.maps->EditColumnScroll(*t.map, "Column scroll off", [](MapLayerInfo& l, std::string& e) {
    return SetColumnScrollOn(l, false, 100, e);
  }));
  EXPECT_TRUE(t.map->undo.UndoList().empty());
}

TEST(ColumnScrollEdits, ExportAsksForAFileAndWritesTheTable) {
  ColumnApp t;
  testing::TempFolder folder("colscroll");
  // The table is set directly, without undo; the negative entry shows how the export writes a
  // sign.
  t.Water().columnScrolls = {1, -2};
  std::string asked;
  // Stands in for the save dialog: it notes what was asked and answers with an ".inc" path,
  // although "bin" was offered.
  t.app.shell.hooks.saveFileDialog = [&](const std::string& title, const std::vector<FileType>&, const std::string& extension,
                             std::string& path) {
    asked = title + "|" + extension + "|" + std::filesystem::path(path).filename().string();
    path = (folder / "Level 1 water.inc").string();
    return true;
  };
  // The command line names no session, so the map is put in the active view first.
  t.app.workspace.activeView = t.app.NewView(t.map);
  InvokeCommandLine(t.app, "map.column_export big_endian=true");
  EXPECT_EQ(asked, "Export column scroll|bin|Water columns.bin");
  EXPECT_EQ(t.app.shell.status.text, "Exported the column scroll table.");
  std::ifstream in(folder / "Level 1 water.inc");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The label is the file's stem with its spaces turned into underscores.
  EXPECT_NE(text.find("Level_1_water:"), std::string::npos) << text;
  // High byte first: 1 is $00,$01 and -2, which is $FFFE in 16 bits, is $FF,$FE.
  EXPECT_NE(text.find("$00,$01,$FF,$FE"), std::string::npos) << text;
}

// Follows a strip drag through start, two drag points and end: the table changes during the drag,
// the undo list only at its end.
TEST(ColumnScrollEdits, AStripDragShowsAtOnceAndIsOneStep) {
  ColumnApp t;
  t.Water().columnScrolls.assign(12, 0);
  t.app.maps->StartColumnStrip(*t.map);
  t.app.maps->DragColumnStrip(*t.map, 2, 10);
  t.app.maps->DragColumnStrip(*t.map, 9, 3);  // one frame from column 2 to 9
  // The columns between the two points are filled in: from 10 at column 2 to 3 at column 9 the
  // value falls by 7 over 7 columns, so by 1 a column.
  EXPECT_EQ(t.Water().columnScrolls, (std::vector<int16_t>{0, 0, 10, 9, 8, 7, 6, 5, 4, 3, 0, 0}));
  EXPECT_TRUE(t.map->undo.UndoList().empty());  // shown at once, no step yet
  t.app.maps->EndColumnStrip(*t.map);
  ASSERT_EQ(t.map->undo.UndoList().size(), 1u);
  EXPECT_EQ(t.map->undo.UndoList().back().label, "Column scroll");
  ASSERT_TRUE(t.map->undo.Undo());
  EXPECT_EQ(t.Water().columnScrolls, std::vector<int16_t>(12, 0));
  ASSERT_TRUE(t.map->undo.Redo());
  EXPECT_EQ(t.Water().columnScrolls[5], 7);
  // A drag that ends where it started makes no step.
  t.app.maps->StartColumnStrip(*t.map);
  // After the redo column 5 already holds 7, so drawing 7 there leaves the table equal to the copy
  // kept at the start.
  t.app.maps->DragColumnStrip(*t.map, 5, 7);
  t.app.maps->EndColumnStrip(*t.map);
  EXPECT_EQ(t.map->undo.UndoList().size(), 1u);
}

// Time passed while stopped is dropped, and the seconds played then give the phase of a table.
TEST(ColumnScrollEdits, TheClockTurnsOnlyWhilePlaying) {
  ColumnApp t;
  t.app.maps->AdvanceColumnScroll(0.5);
  EXPECT_EQ(t.app.maps->columnScroll.clock.seconds, 0.0);
  t.app.maps->columnScroll.clock.playing = true;
  t.app.maps->AdvanceColumnScroll(0.5);
  t.app.maps->AdvanceColumnScroll(1.2);
  // 0.5 + 1.2; the first 0.5 came before `playing` was set and isn't in the sum.
  EXPECT_DOUBLE_EQ(t.app.maps->columnScroll.clock.seconds, 1.7);
  t.Water().columnScrolls.assign(10, 0);
  t.Water().columnSpeed = -2.0f;
  // 1.7 seconds at -2 columns a second is -3.4; rounded down that is -4, which wraps to 6 in a
  // table of 10.
  EXPECT_EQ(ColumnScrollPhase(t.Water(), t.app.maps->columnScroll.clock), 6);
}

}  // namespace
}  // namespace qrl
