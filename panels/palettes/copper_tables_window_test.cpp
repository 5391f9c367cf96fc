// The copper tables' keys decide when the canvas builds its per-line palettes
// and layer tables again: each edit must change the key of the table it
// alters and leave the other's alone. No window is opened here.
#include <gtest/gtest.h>

#include "document/colour_modes.h"
#include "render/composite_tables.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

TEST(CopperKeys, EachEditRebuildsOnlyTheTableItAlters) {
  auto d = testing::BlankPicture(8, 40, 16);
  d->AddLayer("Top");
  d->AddLayer("Sky");
  d->copper.on = true;
  const std::vector<Rgb> colours = d->palettes[0].colours;
  auto palette = [&](int32_t vision = 0) { return CopperPaletteKey(*d, colours, d->height, vision); };
  auto layers = [&] { return CopperLayerKey(*d); };

  EXPECT_EQ(palette(), 0u);  // on but empty
  EXPECT_EQ(layers(), 0u);
  d->copper.changes = {CopperChange::LayerChange(40, CopperKind::Hide, 40, 1)};  // no such layer
  EXPECT_NE(palette(), 0u);  // layer changes alone still give copper palettes
  EXPECT_EQ(layers(), 0u);
  d->copper.changes = {CopperChange::ColourChange(3, 2, {9, 9, 9}),
                       CopperChange::LayerChange(5, CopperKind::ScrollAcross, 1, 4)};
  const uint64_t p0 = palette(), l0 = layers();
  ASSERT_NE(p0, 0u);
  ASSERT_NE(l0, 0u);
  EXPECT_NE(palette(2), p0);  // another colour-vision mode

  d->copper.changes[1].value = 5;
  EXPECT_EQ(palette(), p0);
  EXPECT_NE(layers(), l0);
  const uint64_t l1 = layers();
  d->copper.changes[0].colour = {9, 9, 10};
  EXPECT_NE(palette(), p0);
  EXPECT_EQ(layers(), l1);

  d->copper.on = false;
  EXPECT_EQ(palette(), 0u);
  EXPECT_EQ(layers(), 0u);
  d->copper.on = true;
  ToTrueColour(*d);
  EXPECT_EQ(palette(), 0u);  // a true-colour picture never gets copper palettes
  EXPECT_NE(layers(), 0u);   // but its layers still scroll
}

TEST(CopperKeys, ATileMapLayerTableIs256LinesARow) {
  CopperList list;
  list.changes = {CopperChange::ColourChange(0, 1, {1, 2, 3}),
                  CopperChange::LayerChange(300, CopperKind::ScrollDown, 3, -2),
                  CopperChange::LayerChange(999, CopperKind::Hide, 3, 1)};
  EXPECT_EQ(CopperMapLayerKey(list, 0, 1000), 0u);  // only a colour change
  EXPECT_EQ(CopperMapLayerKey(list, -1, 1000), 0u);
  const uint64_t key = CopperMapLayerKey(list, 3, 1000);
  EXPECT_NE(key, 0u);
  EXPECT_NE(CopperMapLayerKey(list, 3, 1001), key);
  int32_t rows = 0;
  const std::vector<int32_t> table = CopperMapLayerTable(list, 3, 1000, rows);
  EXPECT_EQ(rows, 4);
  ASSERT_EQ(table.size(), size_t(256 * 4 * 4));
  auto texel = [&](size_t line) { return std::vector<int32_t>(table.begin() + line * 4, table.begin() + line * 4 + 4); };
  EXPECT_EQ(texel(299), (std::vector<int32_t>{0, 0, 0, 0}));
  EXPECT_EQ(texel(300), (std::vector<int32_t>{0, -2, 0, 0}));
  EXPECT_EQ(texel(999), (std::vector<int32_t>{0, -2, 1, 0}));
  EXPECT_EQ(texel(1000), (std::vector<int32_t>{0, 0, 0, 0}));  // past the last line
  list.on = false;
  EXPECT_EQ(CopperMapLayerKey(list, 3, 1000), 0u);
}

}  // namespace
}  // namespace qrl
