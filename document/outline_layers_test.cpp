/*
 * Checks the lifting of outlines on one small palette picture: first the refusals and their
 * messages, then what taking the outlines off leaves in the source. The tests read colour numbers
 * straight from the layers' pixels.
 */
#include "document/outline_layers.h"

#include <gtest/gtest.h>

#include "document/document.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// A 6 x 5 palette picture: colour 2 everywhere but a dark line of colour 1
// across row 2, and see-through column 5.
std::unique_ptr<Document> Lined() {
  auto d = testing::PalettePicture(6, 5, {{0, 0, 0}, {10, 10, 10}, {220, 220, 220}, {200, 0, 0}});
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x) d->layers[0].pixels[size_t(y * 6 + x)] = x == 5 ? 0 : y == 2 ? 1 : 2;
  return d;
}

TEST(OutlineLayers, RefusalsLeaveTheDocumentAlone) {
  auto d = Lined();
  std::string error;
  // The steps share one document, so their order counts: index 3 must be tried before the layers
  // are filled up, and the change of kind comes last because it makes layer 0 refuse every later
  // call.
  EXPECT_EQ(MakeOutlineLayers(*d, 3, 0, 50, true, 0, 0, false, error), -1);
  EXPECT_EQ(error, "There's no such layer.");
  EXPECT_EQ(MakeOutlineLayers(*d, 0, 0, 250, true, 0, 0, false, error), -1);
  EXPECT_EQ(error, "No outlines found with these settings: try a lower threshold, or another kind.");
  while (d->AddLayer("x") >= 0) {
  }
  d->currentLayer = 0;
  const size_t layers = d->layers.size();
  EXPECT_EQ(MakeOutlineLayers(*d, 0, 0, 50, true, 0, 0, false, error), -1);
  EXPECT_EQ(error, "This image has as many layers as it can have.");
  EXPECT_EQ(d->layers.size(), layers);
  d->layers[0].kind = LayerKind::Adjustment;
  EXPECT_EQ(MakeOutlineLayers(*d, 0, 0, 50, true, 0, 0, false, error), -1);
  EXPECT_EQ(error, "Outlines come from a pixel layer (not an object or adjustment layer).");
}

TEST(OutlineLayers, TakingOffRefillsDarkLinesAndShrinksShapes) {
  auto d = Lined();
  std::string error;
  ASSERT_EQ(MakeOutlineLayers(*d, 0, 0, 50, false, 3, 0, true, error), 1) << error;
  EXPECT_EQ(d->layers[1].name, "Outlines");
  EXPECT_EQ(d->currentLayer, 0);
  for (int32_t x = 0; x < 6; ++x) {
    // Row 2 starts at 2 * 6 = 12. The pen is colour 3, and the line is refilled with 2, the only
    // painted colour next to it.
    EXPECT_EQ(d->layers[1].pixels[size_t(12 + x)], x == 5 ? 0 : 3) << x;
    EXPECT_EQ(d->layers[0].pixels[size_t(12 + x)], x == 5 ? 0 : 2) << x;
  }
  auto e = Lined();
  ASSERT_EQ(MakeOutlineLayers(*e, 0, 2, 0, true, 0, 0, true, error), 1) << error;
  // Cleared pixels become 0, so the non-zero ones are what is left: 25 less a border of 16 is 9.
  int left = 0;
  for (uint8_t p : e->layers[0].pixels) left += p != 0;
  EXPECT_EQ(left, 3 * 3) << "a 5 x 5 shape shrinks by one pixel on every side";
}

}  // namespace
}  // namespace qrl
