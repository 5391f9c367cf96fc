/*
 * Checks the template pictures mainly by turning their pixels into rows of text and comparing
 * those with drawn art. A shared helper builds a source picture with colour cells, two palettes
 * and a see-through number, and another makes a template from it in a fixed ink. The tests cover
 * the outline of each shape, the grid and its cut at the size limit, what is taken from the
 * source, very large sizes, and refused input.
 */
#include "document/shape_template.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// The see-through number and the ink differ from each other and from 0, so a pixel left at 0 by
// mistake shows as "?" in Art.
constexpr uint8_t kSeeThrough = 3;
constexpr int32_t kInk = 7;

// A 16-colour source picture in a mode with colour cells, see-through 3.
std::unique_ptr<Document> TemplateSource() {
  std::vector<Rgb> colours;
  // Sixteen entries make 15 the last valid colour number; BadInputGetsASentence relies on 16 being
  // refused.
  for (int i = 0; i < 16; ++i) colours.push_back(Rgb{uint8_t(i * 16), uint8_t(255 - i * 16), 40});
  auto source = testing::PalettePicture(64, 64, colours, 1, kSeeThrough);
  source->mode.name = "Source mode";
  // The cell fields get values unlike those a mode without cell rules has, so a rule that was
  // copied by mistake is noticed. pixelWidth is not a cell rule and is expected to survive.
  source->mode.cellWidth = 8;
  source->mode.cellHeight = 8;
  source->mode.cellColours = 4;
  source->mode.sharedColour = 0;
  source->mode.groupSize = 4;
  source->mode.freeColour = 1;
  source->mode.halves = true;
  source->mode.pixelWidth = 2;
  // A second palette shows that the whole list is taken over, not just the first entry.
  Palette second;
  second.name = "Second";
  second.colours = colours;
  source->palettes.push_back(second);
  return source;
}

MapShape Shape(uint8_t kind, uint8_t axis = 0, int32_t side = 0) {
  MapShape shape;
  shape.kind = kind;
  shape.staggerAxis = axis;
  shape.hexSide = side;
  return shape;
}

// The picture as rows of "#" (the ink) and "." (see-through); "?" for any
// other number.
std::vector<std::string> Art(const Document& d) {
  std::vector<std::string> rows;
  for (int32_t y = 0; y < d.height; ++y) {
    std::string row;
    for (int32_t x = 0; x < d.width; ++x) {
      const uint8_t n = d.layers[0].pixels[size_t(y) * size_t(d.width) + size_t(x)];
      row += n == kInk ? '#' : n == kSeeThrough ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

// The source is destroyed on return, so these tests use the picture after its source is gone. A
// failure is recorded here but still returns null, which is why callers assert before they look
// inside.
std::unique_ptr<Document> Template(const MapShape& shape, int32_t w, int32_t h, int32_t count = 1,
                                   int32_t columns = 1) {
  std::string error;
  auto source = TemplateSource();
  auto picture = MakeShapeTemplatePicture(*source, shape, w, h, count, columns, kInk, error);
  EXPECT_TRUE(picture) << error;
  return picture;
}

// The art follows the neighbour rule. In the 8 x 4 diamond, pixel (1, 1) is ink because (1, 0)
// above it lies outside the cell, while (2, 1) has all four neighbours inside and stays clear.
TEST(ShapeTemplate, EveryShapeDrawsItsCellOutline) {
  struct Case {
    const char* name;
    MapShape shape;
    int32_t w, h;
    std::vector<std::string> art;
  } cases[] = {
      {"square: a frame", Shape(MapShape::kSquare), 5, 4, {"#####", "#...#", "#...#", "#####"}},
      {"isometric: a diamond", Shape(MapShape::kIsometric), 8, 4, {"..####..", "##....##", "##....##", "..####.."}},
      {"staggered measures as a diamond",
       Shape(MapShape::kStaggered, 1),
       8,
       4,
       {"..####..", "##....##", "##....##", "..####.."}},
      {"hexagonal, pointed top",
       Shape(MapShape::kHexagonal, 0, 4),
       8,
       8,
       {"..####..", "##....##", "#......#", "#......#", "#......#", "#......#", "##....##", "..####.."}},
      {"hexagonal, flat top",
       Shape(MapShape::kHexagonal, 1, 4),
       8,
       8,
       {".######.", ".#....#.", "#......#", "#......#", "#......#", "#......#", ".#....#.", ".######."}},
      {"tile 1 x 1 is raised to 2 x 2", Shape(MapShape::kIsometric), 1, 1, {"##", "##"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture = Template(c.shape, c.w, c.h);
    ASSERT_TRUE(picture);
    EXPECT_EQ(Art(*picture), c.art);
  }
}

TEST(ShapeTemplate, IsometricDiamondTouchesTheMiddleOfEachEdge) {
  auto picture = Template(Shape(MapShape::kIsometric), 32, 16);
  ASSERT_TRUE(picture);
  const std::vector<std::string> art = Art(*picture);
  ASSERT_EQ(art.size(), 16u);
  // With even sides the middle of an edge is a pair of pixels: 15 and 16 of 32 across, 7 and 8 of
  // 16 down.
  const std::pair<int, int> edges[] = {{15, 0}, {16, 0}, {15, 15}, {16, 15}, {0, 7}, {0, 8}, {31, 7}, {31, 8}};
  for (const auto& [x, y] : edges) EXPECT_EQ(art[size_t(y)][size_t(x)], '#') << x << ", " << y;
  // Clear for two different reasons: (16, 8) is enclosed by the cell, while the corners, (8, 2)
  // and (24, 13) lie outside the diamond.
  const std::pair<int, int> clear[] = {{0, 0}, {31, 0}, {0, 15}, {31, 15}, {16, 8}, {8, 2}, {24, 13}};
  for (const auto& [x, y] : clear) EXPECT_EQ(art[size_t(y)][size_t(x)], '.') << x << ", " << y;
  // Catches an outline shifted by a pixel or rounded differently on one side, which the few points
  // above could miss.
  for (size_t y = 0; y < 16; ++y) {
    EXPECT_EQ(art[y], std::string(art[y].rbegin(), art[y].rend())) << "mirrored across, row " << y;
    EXPECT_EQ(art[y], art[15 - y]) << "mirrored down, row " << y;
  }
}

// Sizes follow from the grid: 10 tiles of 4 x 3 at 4 a row need 3 rows, so 16 x 9. Asking for 20
// columns is held to the 10 tiles, giving 40 x 3, and 500 tiles of 10 pixels would need 5000, so
// the side stops at 4096.
TEST(ShapeTemplate, TilesAreLaidOutInRowsAndCutAtTheEdge) {
  struct Case {
    const char* name;
    int32_t w, h, count, columns, width, height;
  } cases[] = {
      {"10 tiles, 4 a row", 4, 3, 10, 4, 16, 9},        {"columns 0: one column", 4, 3, 10, 0, 4, 30},
      {"more columns than tiles", 4, 3, 10, 20, 40, 3}, {"count 0 is one tile", 4, 3, 0, 5, 4, 3},
      {"cut at 4096 across", 10, 4, 500, 500, 4096, 4}, {"cut at 4096 down", 4, 10, 500, 1, 4, 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture = Template(Shape(MapShape::kSquare), c.w, c.h, c.count, c.columns);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, c.width);
    EXPECT_EQ(picture->height, c.height);
    // The mode carries its own copy of the size, which has to agree with the document's.
    EXPECT_EQ(picture->mode.width, c.width);
    EXPECT_EQ(picture->mode.height, c.height);
  }

  // 10 tiles of 4 x 3 in rows of 4: the last two places of the third row
  // stay see-through.
  auto picture = Template(Shape(MapShape::kSquare), 4, 3, 10, 4);
  ASSERT_TRUE(picture);
  const std::vector<std::string> art = Art(*picture);
  EXPECT_EQ(art[6], "########........");
  EXPECT_EQ(art[7], "#..##..#........");
  EXPECT_EQ(art[4], "#..##..##..##..#");

  // Tile 409 starts at x 4090 and shows 6 of its 10 pixels: its left edge,
  // top and bottom, but no right edge.
  auto cut = Template(Shape(MapShape::kSquare), 10, 4, 500, 500);
  ASSERT_TRUE(cut);
  const std::vector<std::string> edge = Art(*cut);
  // The last 16 pixels hold all of tile 408, from 4080 to 4089, and then the 6 visible pixels of
  // tile 409.
  EXPECT_EQ(edge[0].substr(4080), "################");
  EXPECT_EQ(edge[1].substr(4080), "#........##.....");
}

TEST(ShapeTemplate, ThePictureTakesTheSourcesMachineColoursAndAPlainMode) {
  auto source = TemplateSource();
  std::string error;
  // Three tiles at 2 a row need two rows, so the picture is 64 x 32 with the last place empty.
  auto picture = MakeShapeTemplatePicture(*source, Shape(MapShape::kIsometric), 32, 16, 3, 2, kInk, error);
  ASSERT_TRUE(picture) << error;
  EXPECT_EQ(picture->mode.name, "isometric tiles 32 x 16");
  EXPECT_EQ(picture->mode.width, 64);
  EXPECT_EQ(picture->mode.height, 32);
  EXPECT_FALSE(picture->mode.HasCells());
  EXPECT_EQ(picture->mode.cellColours, 2);
  EXPECT_EQ(picture->mode.sharedColour, -1);
  EXPECT_EQ(picture->mode.groupSize, 0);
  EXPECT_EQ(picture->mode.freeColour, -1);
  EXPECT_FALSE(picture->mode.halves);
  EXPECT_EQ(picture->mode.pixelWidth, 2);
  EXPECT_EQ(picture->system, source->system);
  EXPECT_EQ(picture->palettes.size(), 2u);
  EXPECT_EQ(picture->palettes[1].colours, source->palettes[1].colours);
  EXPECT_EQ(picture->seeThrough, kSeeThrough);
  ASSERT_EQ(picture->layers.size(), 1u);
  EXPECT_EQ(picture->layers[0].name, "Tiles");
  EXPECT_TRUE(picture->changed);
  // The new picture has a serial of its own, although much else is taken from the source.
  EXPECT_NE(picture->serial, source->serial);

  struct Name {
    MapShape shape;
    const char* name;
  } names[] = {{Shape(MapShape::kSquare), "square tiles 4 x 2"},
               {Shape(MapShape::kStaggered), "staggered tiles 4 x 2"},
               {Shape(MapShape::kHexagonal, 1, 2), "hexagonal tiles 4 x 2"}};
  for (const Name& n : names) {
    // The height of 1 is raised to 2, and the expected names say 4 x 2: the name gives the sides
    // used, not those asked for.
    auto named = MakeShapeTemplatePicture(*source, n.shape, 4, 1, 1, 1, kInk, error);
    ASSERT_TRUE(named) << error;
    EXPECT_EQ(named->mode.name, n.name);
  }
}

TEST(ShapeTemplate, HugeTilesAndCountsDrawOnlyWhatShows) {
  auto wide = Template(Shape(MapShape::kSquare), std::numeric_limits<int32_t>::max(), 4);
  ASSERT_TRUE(wide);
  const std::vector<std::string> art = Art(*wide);
  EXPECT_EQ(wide->width, 4096);
  EXPECT_EQ(art[0], std::string(4096, '#'));
  EXPECT_EQ(art[1], "#" + std::string(4095, '.'));  // the right edge lies far past the picture

  auto many = Template(Shape(MapShape::kIsometric), 8, 4, std::numeric_limits<int32_t>::max(), 1);
  ASSERT_TRUE(many);
  EXPECT_EQ(many->width, 8);
  EXPECT_EQ(many->height, 4096);
  EXPECT_EQ(Art(*many)[4095], "..####..");
}

TEST(ShapeTemplate, BadInputGetsASentence) {
  auto source = TemplateSource();
  struct Case {
    const char* name;
    // The smallest int32 must be refused before sides are raised to 2, or it would pass as a 2
    // pixel tile. Colour 256 would turn into 0 if it were narrowed to a byte before the check.
    int32_t w, h, colour;
  } cases[] = {{"no width", 0, 8, kInk},
               {"negative height", 8, -1, kInk},
               {"width -2^31", std::numeric_limits<int32_t>::min(), 8, kInk},
               {"colour past the palette", 8, 8, 16},
               {"negative colour", 8, 8, -1},
               {"colour past a byte", 8, 8, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that a sentence from an earlier case cannot satisfy the checks
    // of a later one.
    std::string error;
    EXPECT_FALSE(MakeShapeTemplatePicture(*source, Shape(MapShape::kSquare), c.w, c.h, 4, 2, c.colour, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.back(), '.');
  }
}

}  // namespace
}  // namespace qrl
