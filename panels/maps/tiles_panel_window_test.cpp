// The Tiles panel drawn by Dear ImGui into an OpenGL framebuffer for a map
// opened from a file: the grid shows the tile set's own pixels, and clicks in
// it change the brush.
#include "panels/maps/tiles_panel_window_fixture.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

constexpr int kWidth = testing::kTilesPanelWidth, kHeight = testing::kTilesPanelHeight;
const auto SheetPixel = testing::TilesPanelSheetPixel;

class TilesPanelWindow : public testing::TilesPanelWindowFixture {
 protected:
  // The screen box of tile t: the pixels whose colour is exactly one of that
  // tile's, outside its marks.
  struct Box {
    int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
    int count = 0;
  };
  static Box TileBox(const std::vector<uint8_t>& pixels, int32_t tile) {
    Box box;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = &pixels[(size_t(y) * kWidth + size_t(x)) * 4];
        if (p[0] != tile * 30 + 1 || p[1] % 60 != 0 || p[2] % 60 != 0) continue;
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
        ++box.count;
      }
    return box;
  }

  void Click(float x, float y, int button) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    Frame();
    io.MouseDown[button] = true;
    Frame();
    io.MouseDown[button] = false;
    Frame();
  }
};

TEST_F(TilesPanelWindow, ShowsTheTileSetsPixelsAndClicksPickTheBrush) {
  Frame();
  const std::vector<uint8_t> pixels = Frame();
  ASSERT_NE(app().maps->tilesPanel.texture, 0u);
  // Every tile at the automatic zoom of 16 x 16 tiles (x1): a 16 x 16 block
  // of its own pixels, pixel for pixel as in the sheet.
  std::array<Box, 8> boxes;
  for (int32_t t = 0; t < 8; ++t) {
    SCOPED_TRACE("tile " + std::to_string(t));
    boxes[size_t(t)] = TileBox(pixels, t);
    const Box& b = boxes[size_t(t)];
    ASSERT_GT(b.count, 0);
    EXPECT_EQ(b.x1 - b.x0 + 1, 16);
    EXPECT_EQ(b.y1 - b.y0 + 1, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const uint8_t* p = &pixels[(size_t(b.y0 + y) * kWidth + size_t(b.x0 + x)) * 4];
        const auto want = SheetPixel((t % 4) * 16 + x, (t / 4) * 16 + y);
        if (t == 1 && x >= 11 && y <= 4) continue;  // tile 1 is animated: its corner mark
        ASSERT_EQ((std::array<uint8_t, 3>{p[0], p[1], p[2]}), want) << x << ", " << y;
      }
  }
  // Grid order: tile t at position t + 1, the empty slot first.
  EXPECT_LT(boxes[0].x0, boxes[1].x0);
  EXPECT_EQ(boxes[0].y0, boxes[1].y0);

  Click(float(boxes[5].x0 + 8), float(boxes[5].y0 + 8), 0);
  EXPECT_EQ(app().strokes->edit.tileBrush.cells, (std::vector<TileCell>{TileCell{5}}));
  Click(float(boxes[2].x0 + 8), float(boxes[2].y0 + 8), 0);
  EXPECT_EQ(app().strokes->edit.tileBrush.cells, (std::vector<TileCell>{TileCell{2}}));

  // A right-drag from tile 2 to tile 5 picks the rectangle between them as
  // the grid lies (the columns are whatever the width gives).
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(float(boxes[2].x0 + 8), float(boxes[2].y0 + 8));
  Frame();
  io.MouseDown[1] = true;
  Frame();
  io.MousePos = ImVec2(float(boxes[5].x0 + 8), float(boxes[5].y0 + 8));
  Frame();
  EXPECT_EQ(app().maps->tilesPanel.pickRangeStart, 2);
  EXPECT_EQ(app().maps->tilesPanel.pickRangeEnd, 5);
  io.MouseDown[1] = false;
  Frame();
  EXPECT_EQ(app().maps->tilesPanel.pickRangeStart, -1);
  const TileBrush& b = app().strokes->edit.tileBrush;
  EXPECT_GE(b.width * b.height, 2);
  EXPECT_EQ(app().shell.status.text, "Picked up " + std::to_string(b.width) + " x " + std::to_string(b.height) +
                                  " tiles as a brush, as they lie in the Tiles panel.");
}

TEST_F(TilesPanelWindow, CtrlWheelZoomsTheTiles) {
  Frame();
  const Box before = TileBox(Frame(), 0);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(float(before.x0 + 8), float(before.y0 + 8));
  io.KeyCtrl = true;
  io.MouseWheel = 1;
  Frame();
  io.MouseWheel = 0;
  io.KeyCtrl = false;
  EXPECT_EQ(app().maps->tilesPanel.tilesPanelZoom[tiles->id], 2);
  Frame();
  const Box after = TileBox(Frame(), 0);
  EXPECT_EQ(after.x1 - after.x0 + 1, 32);  // 16 x 16 tiles at x2
}

TEST_F(TilesPanelWindow, DraggingATileOntoAnotherMovesOrSwapsIt) {
  Frame();
  const std::vector<uint8_t> pixels = Frame();
  const Box from = TileBox(pixels, 0), onto = TileBox(pixels, 3);
  ASSERT_GT(from.count, 0);
  ASSERT_GT(onto.count, 0);
  ImGuiIO& io = ImGui::GetIO();
  auto drag = [&](bool shift) {
    io.KeyShift = shift;
    io.MousePos = ImVec2(float(from.x0 + 8), float(from.y0 + 8));
    Frame();
    io.MouseDown[0] = true;
    Frame();
    for (int step = 1; step <= 4; ++step) {
      io.MousePos = ImVec2(float(from.x0 + 8 + (onto.x0 - from.x0) * step / 4),
                           float(from.y0 + 8 + (onto.y0 - from.y0) * step / 4));
      Frame();
    }
    io.MouseDown[0] = false;
    Frame();
    Frame();
    io.KeyShift = false;
  };
  app().maps->PickTileAsBrush(6, 0);
  drag(false);
  EXPECT_EQ(app().strokes->edit.tileBrush.cells, (std::vector<TileCell>{TileCell{6}}));  // a drag picks nothing
  EXPECT_EQ(app().shell.status.text.rfind("Moved tile 0 to 3", 0), 0u) << app().shell.status.text;
  EXPECT_EQ(tiles->undo.UndoList().size(), 1u);
  EXPECT_EQ(app().maps->tilesPanel.pendingTileMove.tileSetId, 0);
  // The tile that was first now stands fourth in the grid.
  EXPECT_GT(TileBox(Frame(), 0).x0, TileBox(Frame(), 1).x0);
  drag(true);
  EXPECT_EQ(tiles->undo.UndoList().size(), 2u);
  EXPECT_NE(app().shell.status.text.find("wapped"), std::string::npos) << app().shell.status.text;
}

}  // namespace
}  // namespace qrl
