// The Tiles panel's "Random tiles" and "Animation" sections drawn by Dear
// ImGui into an OpenGL framebuffer for a map opened from a file: real clicks
// open them, take the brush's tile as a random tile and animate it, a real
// drag of a frame's time is one undo step, and the tile's picture shows.
#include <imgui_internal.h>

#include "panels/maps/tiles_panel_window_fixture.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

constexpr int kSectionsWidth = testing::kTilesPanelWidth, kSectionsHeight = testing::kTilesPanelHeight;

class TileSectionsWindow : public testing::TilesPanelWindowFixture {
 protected:
  // The id of a widget of the Tiles panel, inside the id scope of row `row`
  // (-1: none).
  static ImGuiID WidgetId(const char* label, int row = -1) {
    ImGuiWindow* window = ImGui::FindWindowByName("Tiles");
    if (!window) return 0;
    ImGuiID seed = window->ID;
    if (row >= 0) seed = ImHashData(&row, sizeof row, seed);
    return ImHashStr(label, 0, seed);
  }

  // Where the pointer, moved down the panel at x, first lies over the widget.
  std::optional<ImVec2> Find(ImGuiID id, float x) {
    ImGuiIO& io = ImGui::GetIO();
    for (int y = 2; y < kSectionsHeight; y += 3) {
      io.MousePos = ImVec2(x, float(y));
      Frame(false);
      if (ImGui::GetCurrentContext()->HoveredId == id) return io.MousePos;
    }
    return std::nullopt;
  }

  void Click(ImVec2 at) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = at;
    Frame(false);
    io.MouseDown[0] = true;
    Frame(false);
    io.MouseDown[0] = false;
    Frame(false);
  }

  // The pixels of tile t's own colours.
  static int TilePixels(const std::vector<uint8_t>& pixels, int32_t tile) {
    int count = 0;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
      count += pixels[i] == tile * 30 + 1 && pixels[i + 1] % 60 == 0 && pixels[i + 2] % 60 == 0;
    return count;
  }
};

TEST_F(TileSectionsWindow, ClicksOpenTheSectionsAnimateTheTileAndADragIsOneStep) {
  app().maps->PickTileAsBrush(2, 0);
  Frame(false);
  Frame(false);
  const int gridOnly = TilePixels(Frame(true), 2);
  EXPECT_EQ(gridOnly, 16 * 16);

  // "Random tiles": open it, then "From the brush" makes tile 2 the random tile.
  const auto randomHeader = Find(WidgetId("###randomtiles"), 30);
  ASSERT_TRUE(randomHeader);
  Click(*randomHeader);
  const auto fromBrush = Find(WidgetId("From the brush"), 20);
  ASSERT_TRUE(fromBrush);
  Click(*fromBrush);
  EXPECT_EQ(app().strokes->edit.randomTiles.entries, (std::vector<RandomTiles::Entry>{{2, 1.0f}}));
  EXPECT_TRUE(app().strokes->edit.randomTilesOn);
  EXPECT_EQ(app().shell.status.text, "Random tiles: the brush's 1 tiles, each as often as it was in it.");
  app().strokes->edit.randomTilesOn = false;

  // "Animation": open it; the brush's tile 2 isn't animated; the button
  // gives it the default four frames.
  const auto animationHeader = Find(WidgetId("###tileanim"), 30);
  ASSERT_TRUE(animationHeader);
  Click(*animationHeader);
  const auto animate = Find(WidgetId("Animate tile 2 (tiles 2 to 5)"), 20);
  ASSERT_TRUE(animate);
  const size_t steps = tiles->undo.UndoList().size();
  Click(*animate);
  ASSERT_EQ(tiles->document->tileAnimations.count(2), 1u);
  EXPECT_EQ(tiles->document->tileAnimations.at(2).frames,
            (std::vector<TileAnimation::Frame>{{2, 150}, {3, 150}, {4, 150}, {5, 150}}));
  EXPECT_EQ(app().shell.status.text, "Tile 2 is animated: 4 frames. Every cell holding it on a map animates.");
  ASSERT_EQ(tiles->undo.UndoList().size(), steps + 1);
  EXPECT_EQ(tiles->undo.UndoList().back().label, "Animate tile");

  // The section shows the tile now shown (tile 2, the clock at 0) large,
  // and a small picture at each frame's row: more of tile 2's pixels than
  // the grid and the random tile's row hold.
  Frame(false);
  const std::vector<uint8_t> pixels = Frame(true);
  EXPECT_GT(TilePixels(pixels, 2), 3 * gridOnly);
  EXPECT_GT(TilePixels(pixels, 5), 16 * 16);

  // Dragging the first frame's time to the right and letting go: one step.
  const auto ms = Find(WidgetId("##ms", 0), 300);
  ASSERT_TRUE(ms);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = *ms;
  Frame(false);
  io.MouseDown[0] = true;
  Frame(false);
  for (int step = 1; step <= 4; ++step) {
    io.MousePos = ImVec2(ms->x + 25.0f * float(step), ms->y);
    Frame(false);
  }
  EXPECT_EQ(tiles->undo.UndoList().size(), steps + 1);  // nothing recorded while dragging
  const int32_t dragged = tiles->document->tileAnimations.at(2).frames[0].duration;
  EXPECT_GT(dragged, 150);
  io.MouseDown[0] = false;
  Frame(false);
  ASSERT_EQ(tiles->undo.UndoList().size(), steps + 2);
  EXPECT_EQ(tiles->undo.UndoList().back().label, "Animation frame time");
  ASSERT_TRUE(tiles->undo.Undo());
  EXPECT_EQ(tiles->document->tileAnimations.at(2).frames[0].duration, 150);

  // An animation of 10,000 frames, as a file may bring: only the rows in
  // sight are drawn.
  Frame(false);
  const int shortList = ImGui::GetDrawData()->TotalVtxCount;
  TileAnimation& longOne = tiles->document->tileAnimations[2];
  longOne.frames.assign(10000, TileAnimation::Frame{3, 0});
  Frame(false);
  Frame(false);
  EXPECT_LT(ImGui::GetDrawData()->TotalVtxCount, shortList + 20000);
}

}  // namespace
}  // namespace qrl
