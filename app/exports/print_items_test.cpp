// The pictures the Print window prints, built from the canvas in front of a
// headless App, and laid out and drawn the way the PDF writer does.
#include <gtest/gtest.h>

#include "app/content_kind.h"
#include "app/exports/print_items.h"
#include "app/maps/maps_module.h"
#include "app/module_host.h"
#include "app/tests/headless_app.h"
#include "document/tests/test_pictures.h"
#include "export/print_page.h"
#include "app/canvases/canvas_module.h"

namespace qrl::print_items_test {

// The pixels of the first layer run 1 to 7 and start again, never 0, so the tests can expect solid
// pixels wherever the picture reaches.
std::unique_ptr<Document> Pattern(int32_t width, int32_t height, int32_t frames) {
  auto d = testing::BlankPicture(width, height, 16);
  for (size_t i = 0; i < d->layers[0].pixels.size(); ++i) d->layers[0].pixels[i] = uint8_t(1 + i % 7);
  while (d->FrameCount() < frames) d->AddFrame(d->FrameCount(), true);
  return d;
}

// Starts without a canvas. Build dereferences `view`, so a test has to open a picture before
// calling it.
struct PrintFixture : testing::HeadlessApp {
  PrintFixture() : HeadlessApp(testing::NoSettingsNoCanvas()) {}
  std::vector<PrintItem> Build(PrintWhat what, std::string& message, bool grid = false) {
    return BuildPrintItems(ModuleHost::Of(app).Context(), *app.maps, *view, what, grid, message);
  }
};

TEST(PrintItems, EachChoiceOfAPictureGivesItsItemsOrItsSentence) {
  PrintFixture f;
  f.Open(Pattern(100, 60, 1));
  f.session->name = "castle.qrx";
  f.session->gridWidth = f.session->gridHeight = 8;
  std::string message;
  const std::vector<PrintItem> picture = f.Build(PrintWhat::Picture, message, true);
  ASSERT_EQ(picture.size(), 1u);
  EXPECT_EQ(picture[0].caption, f.session->DisplayName() + "  (100 x 60)");
  EXPECT_EQ(picture[0].tileWidth, 8);
  EXPECT_EQ(picture[0].rgba.size(), 100u * 60 * 4);

  const std::vector<PrintItem> tiles = f.Build(PrintWhat::Tiles, message);
  // 100 / 8 and 60 / 8 rounded up: 13 columns by 8 rows.
  ASSERT_EQ(tiles.size(), 104u);
  EXPECT_EQ(tiles[103].caption, "103");
  EXPECT_EQ(tiles[103].width, 8);
  // The last tile holds 4 x 4 pixels of the picture; the rest is see-through.
  EXPECT_EQ(tiles[103].rgba[3], 255);
  // Row 4, column 4 of the tile, plus 3 for the alpha byte. The tile starts at pixel 96, 56, so
  // this spot is 100, 60, just outside the picture both ways.
  EXPECT_EQ(tiles[103].rgba[(4 * 8 + 4) * 4 + 3], 0);
  // Row 0, column 4: inside the picture's height but past its right edge, so the two directions
  // are tested apart.
  EXPECT_EQ(tiles[103].rgba[4 * 4 + 3], 0);

  const std::vector<PrintItem> frames = f.Build(PrintWhat::EveryFrame, message);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].caption, "Frame 1");

  struct Refusal { PrintWhat what; const char* message; };
  // The one frame is what refuses the storyboard; the two map choices are refused earlier, because
  // the kind would turn them into Picture.
  for (const Refusal& r : {Refusal{PrintWhat::Storyboard, "A storyboard needs an animation (more than one frame)."},
                           Refusal{PrintWhat::Map, "Map and Map overview are for tile maps."},
                           Refusal{PrintWhat::MapOverview, "Map and Map overview are for tile maps."}}) {
    SCOPED_TRACE(r.message);
    EXPECT_TRUE(f.Build(r.what, message).empty());
    EXPECT_EQ(message, r.message);
  }
  // One-pixel tiles make 100 * 60 = 6,000 of them, above the limit of 4,096.
  f.session->gridWidth = f.session->gridHeight = 1;
  EXPECT_TRUE(f.Build(PrintWhat::Tiles, message).empty());
  EXPECT_EQ(message, "That's more than 4,096 tiles: choose a bigger grid (Tiles > Grid size).");

  const std::vector<PrintItem> palette = f.Build(PrintWhat::Palette, message);
  ASSERT_EQ(palette.size(), f.app.canvases->ShownPalette(f.view).size());
  EXPECT_EQ(palette[0].widthMm, 12);
  // The second entry shows that numbering starts at 0 and that the hex text follows on its own
  // line.
  EXPECT_EQ(palette[1].caption.substr(0, 3), "1\n#");
}

TEST(PrintItems, AStoryboardOfAnAnimationLaysOutOnAPage) {
  PrintFixture f;
  f.Open(Pattern(24, 16, 3));
  std::string message;
  const std::vector<PrintItem> items = f.Build(PrintWhat::Storyboard, message);
  ASSERT_EQ(items.size(), 1u) << message;
  EXPECT_NE(items[0].caption.find(" storyboard"), std::string::npos);
  // The page and settings given here must match those given to WritePdf below, which draws the
  // items by this layout.
  const PrintLayout layout = LayoutPrintPages(items, {210, 297, 10}, PrintSettings{}, 300);
  ASSERT_EQ(layout.pages.size(), 1u);
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(WritePdf(items, layout, PrintSettings{}, {210, 297, 10}, bytes, error)) << error;
}

TEST(PrintItems, ATileMapPrintsOnlyAsAMapOverviewOrPalette) {
  PrintFixture f;
  // The tile picture needs a session of its own, since the map refers to its tiles by that
  // session's handle.
  Session* tiles = f.app.AddSession(Pattern(16, 8, 1));
  f.Open(Pattern(32, 16, 1));
  f.session->SetKind(MapContent());
  f.session->map->liveMap.Reset(4, 2);
  f.session->map->tileSet = tiles->tileSetHandle;
  std::string message;
  // These four must give the map kind's own refusal, not the sentence a picture gives for Map.
  for (const PrintWhat what : {PrintWhat::Picture, PrintWhat::EveryFrame, PrintWhat::Tiles, PrintWhat::Storyboard}) {
    EXPECT_TRUE(f.Build(what, message).empty());
    EXPECT_EQ(message, "A tile map: choose Map, Map overview or Palette.");
  }
  const std::vector<PrintItem> map = f.Build(PrintWhat::Map, message, true);
  ASSERT_EQ(map.size(), 1u) << message;
  EXPECT_EQ(map[0].width, 32);
  // The grid of a printed map comes from the map's tile size, not from the session's grid.
  EXPECT_EQ(map[0].tileWidth, f.session->map->liveMap.tileWidth);
}

}  // namespace qrl::print_items_test
