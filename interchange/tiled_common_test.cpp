/*
 * Checks the reading of numbers, colours, paths, objects and template ids against small literal
 * inputs, along with the map record's defaults, shape reading and tile set lookup. The object
 * tests turn a short XML literal into an element and pass it to ReadTmxObject, so they also
 * exercise the attribute, point, colour and property readers beneath it. Tests that run over a
 * table name the current case with SCOPED_TRACE. Each test builds its own data, so their order
 * makes no difference.
 */
#include "interchange/tiled_common.h"

#include <gtest/gtest.h>

#include "interchange/tests/tiled_test_support.h"

#include <cmath>

#include "interchange/tiled_map.h"
#include "interchange/tiled_properties.h"

namespace qrl {
namespace {

using namespace tiled_test;

TEST(TiledMapRecord, StartsAtTheDefaults) {
  TiledMap map;
  EXPECT_EQ(map.orientation, "orthogonal");
  EXPECT_EQ(map.shape, MapShape());
  EXPECT_TRUE(map.tilesets.empty() && map.layers.empty() && map.notes.empty() && map.properties.empty() &&
              map.templates.empty() && map.propertyTypes.Empty());
  TiledTileset set;
  EXPECT_EQ(set.firstGid, 1);
  EXPECT_EQ(set.marginY, -1);
  EXPECT_EQ(set.spacingY, -1);
  TiledLayer layer;
  EXPECT_TRUE(layer.visible);
  EXPECT_FALSE(layer.isObjectLayer || layer.isImageLayer);
  EXPECT_TRUE(layer.cells.empty());
  EXPECT_EQ(layer.opacity, 1.0f);
  EXPECT_EQ(layer.parallaxX, 1.0f);
  EXPECT_EQ(layer.color, (Rgb{160, 160, 164}));
}

TEST(TiledMapRecord, GlobalIdsFindTheirTileSetIgnoringFlagBits) {
  TiledMap map;
  map.tilesets.resize(2);
  // The first set covers ids 1 to 10 and the second 11 to 15, with no gap between them, so 16 is
  // the first id that belongs to neither.
  map.tilesets[0].firstGid = 1;
  map.tilesets[0].tileCount = 10;
  map.tilesets[1].firstGid = 11;
  map.tilesets[1].tileCount = 5;
  // No lookup below expects 99, so one that finds a set but leaves `local` unwritten is caught.
  uint32_t local = 99;
  EXPECT_EQ(FindTiledTileset(map, 5u | kTiledFlipX, local), &map.tilesets[0]);
  EXPECT_EQ(local, 4u);
  EXPECT_EQ(FindTiledTileset(map, 5u | 0x10000000u, local), &map.tilesets[0]);
  EXPECT_EQ(local, 4u);
  // Local ids count from the set's own first gid: 12 - 11 = 1.
  EXPECT_EQ(FindTiledTileset(map, 12, local), &map.tilesets[1]);
  EXPECT_EQ(local, 1u);
  EXPECT_EQ(FindTiledTileset(map, 16, local), nullptr);  // past every tile set
  // Without its flag this id is 0, which lies before the first set's gid of 1.
  EXPECT_EQ(FindTiledTileset(map, kTiledFlipX, local), nullptr);
}

TEST(TiledMapRecord, SetShapeReadsOrientationAndStagger) {
  struct Case {
    const char* orientation;
    const char* axis;
    const char* index;
    int32_t side;
    uint8_t kind, staggerAxis, staggerIndex;
    int32_t hexSide;
    bool note;
  };
  // Axis and index are matched in exact case, so "X" and "EVEN" leave both at 0. The side length
  // is kept only for the hexagonal kind, where a negative one becomes 0.
  const Case cases[] = {
      {"orthogonal", "y", "odd", 0, MapShape::kSquare, 0, 0, 0, false},
      {"isometric", "x", "even", 6, MapShape::kIsometric, 1, 1, 0, false},
      {"staggered", "x", "odd", 6, MapShape::kStaggered, 1, 0, 0, false},
      {"hexagonal", "X", "EVEN", 6, MapShape::kHexagonal, 0, 0, 6, false},
      {"hexagonal", "y", "odd", -3, MapShape::kHexagonal, 0, 0, 0, false},
      {"hex", "y", "odd", 4, MapShape::kHexagonal, 0, 0, 4, false},
      {"diamond", "y", "odd", 4, MapShape::kSquare, 0, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    TiledMap map;
    map.orientation = c.orientation;
    map.SetShape(c.axis, c.index, c.side);
    EXPECT_EQ(map.shape.kind, c.kind);
    EXPECT_EQ(map.shape.staggerAxis, c.staggerAxis);
    EXPECT_EQ(map.shape.staggerIndex, c.staggerIndex);
    EXPECT_EQ(map.shape.hexSide, c.hexSide);
    // The orientation text stays as it was read, even when the shape falls back to a square grid.
    EXPECT_EQ(map.orientation, c.orientation);
    if (c.note) {
      // ASSERT rather than EXPECT, because the next check reads notes[0] and an empty list must
      // end the test first.
      ASSERT_EQ(map.notes.size(), 1u);
      EXPECT_EQ(map.notes[0], std::string("Its orientation (") + c.orientation +
                                  ") isn't known: it's opened as a square grid.");
    } else {
      EXPECT_TRUE(map.notes.empty());
    }
  }
}

TEST(TiledObjects, ObjectElementsReadEveryField) {
  MapObject o = ReadTmxObject(XmlText(
      R"(<object id="-3" name="n" class="" type="door" x="1.5" y="-2" width="16" height="8" rotation="90" )"
      R"(visible="0" gid="2147483653"><ellipse/><properties><property name="hp" type="int" value="3"/></properties></object>)"));
  // Negative ids are raised to 0.
  EXPECT_EQ(o.id, 0);
  EXPECT_EQ(o.name, "n");
  EXPECT_EQ(o.className, "");  // an empty class wins over type
  EXPECT_EQ(o.x, 1.5);
  EXPECT_EQ(o.y, -2.0);
  EXPECT_EQ(o.w, 16.0);
  EXPECT_EQ(o.rotation, 90.0);
  EXPECT_FALSE(o.visible);
  // The gid first makes this a tile object; the ellipse child is read afterwards and replaces the
  // kind.
  EXPECT_EQ(o.kind, MapObject::kEllipse);
  EXPECT_EQ(uint32_t(o.tile), 2147483653u);  // the tile stays with a later shape
  ASSERT_EQ(o.properties.size(), 1u);
  EXPECT_EQ(o.properties[0].value, "3");

  MapObject plain = ReadTmxObject(XmlText(R"(<object type="door"/>)"));
  EXPECT_EQ(plain.className, "door");
  EXPECT_EQ(plain.kind, MapObject::kRectangle);
  // With no gid attribute the tile keeps its default, which is how it differs from a stored id of
  // 0.
  EXPECT_EQ(plain.tile, -1);
}

TEST(TiledObjects, PointsStopAtTheFirstBadPair) {
  // Reading ends at "3,x", so the good pair "7,7" after it is not reached and two points remain.
  MapObject o = ReadTmxObject(XmlText(R"(<object><polygon points="0,0 4.5,-2 3,x 7,7"/></object>)"));
  EXPECT_EQ(o.kind, MapObject::kPolygon);
  ASSERT_EQ(o.points.size(), 2u);
  EXPECT_EQ(o.points[1], (MapPoint{4.5, -2}));
  // The space before the second comma ends the list after the first pair.
  MapObject line = ReadTmxObject(XmlText(R"(<object><polyline points="1,2 3 ,4"/></object>)"));
  EXPECT_EQ(line.kind, MapObject::kPolyline);
  EXPECT_EQ(line.points.size(), 1u);
}

TEST(TiledObjects, TextSettingsAndTemplateBookkeeping) {
  // The property names have one separator in front and two between them, so empty pieces must be
  // dropped to leave just "hp" and "speed".
  MapObject o = ReadTmxObject(XmlText(
      "<object qrl-own=\"5\" qrl-ownprops=\"\x1fhp\x1f\x1fspeed\"><text pixelsize=\"12\" wrap=\"1\" bold=\"0\" "
      "color=\"#80ff0000\" halign=\"justify\" valign=\"bottom\">Hi there</text></object>"));
  EXPECT_EQ(o.kind, MapObject::kText);
  EXPECT_EQ(o.text, "Hi there");
  EXPECT_EQ(o.textSize, 12);
  EXPECT_TRUE(o.wrap);
  EXPECT_FALSE(o.bold);
  EXPECT_EQ(o.colourR, 255);
  EXPECT_EQ(o.colourG, 0);
  // "justify" is neither "center" nor "right", so it falls to 0.
  EXPECT_EQ(o.alignH, 0);
  EXPECT_EQ(o.alignV, 2);
  EXPECT_EQ(o.overrides, 5u);
  EXPECT_EQ(o.ownProps, (std::vector<std::string>{"hp", "speed"}));
}

TEST(TiledColours, ReadAsTiledWritesThem) {
  struct Case {
    const char* text;
    Rgb colour;
  };
  const Case cases[] = {{"#80ff0000", {255, 0, 0}}, {"ff0000", {255, 0, 0}}, {"#00ff00", {0, 255, 0}},
                        {"#fff", {0, 15, 255}},     {"zz", {0, 0, 0}},      {"", {0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseTiledColour(c.text), c.colour);
  }
}

TEST(TiledPaths, JoinFolderAndNormalise) {
  EXPECT_EQ(JoinTiledPath("tiles", "C:/art/a.png"), "C:/art/a.png");
  EXPECT_EQ(JoinTiledPath("tiles", "../a.png"), "tiles/../a.png");
  EXPECT_EQ(JoinTiledPath("tiles", "/a.png"), "/a.png");
  // A leading backslash doesn't count as absolute when joining, although the two functions below
  // do treat a backslash as a separator.
  EXPECT_EQ(JoinTiledPath("tiles", "\\a.png"), "tiles/\\a.png");
  EXPECT_EQ(JoinTiledPath("", "a.png"), "a.png");
  EXPECT_EQ(TiledPathFolder("a/b\\c.tsx"), "a/b");
  EXPECT_EQ(TiledPathFolder("/c.tsx"), "");
  EXPECT_EQ(TiledPathFolder("c.tsx"), "");
  EXPECT_EQ(NormaliseTiledPath("a/./b/../c.tsx"), "a/c.tsx");
  EXPECT_EQ(NormaliseTiledPath("a\\c.tsx"), "a/c.tsx");
  EXPECT_EQ(NormaliseTiledPath("../x.tsx"), "../x.tsx");
  EXPECT_EQ(NormaliseTiledPath("../../x/../y"), "../../y");
  EXPECT_EQ(NormaliseTiledPath("/abs/x"), "abs/x");
}

TEST(TiledTemplates, GidsMoveIntoTheMapsNumberingWithTheirFlags) {
  const TiledTemplateTilesets sets = {{"other.tsx", 1}, {"forest.tsx", 33}};
  bool matched = false;
  // The "templates/.." part cancels out before the comparison, and 2 - 1 + 33 gives 34 with the
  // flip flag still set.
  EXPECT_EQ(MapTemplateGid(2u | kTiledFlipX, 1, "templates/../forest.tsx", sets, matched), 34u | kTiledFlipX);
  EXPECT_TRUE(matched);
  // Paths are compared in exact case, so "Forest.tsx" doesn't match "forest.tsx".
  EXPECT_EQ(MapTemplateGid(2, 1, "Forest.tsx", sets, matched), 0u);
  EXPECT_FALSE(matched);
  // The literals are split because "a" and "b" are hexadecimal digits and would otherwise be read
  // as part of the \x1f escape.
  EXPECT_EQ(SplitOwnPropertyNames("\x1f" "a\x1f\x1f" "b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(SplitOwnPropertyNames("").empty());
}

TEST(TiledNumbers, AttributeTextsReadFromTheirStart) {
  EXPECT_EQ(TiledInt(" -12px"), -12);
  EXPECT_EQ(TiledInt("x"), 0);
  EXPECT_EQ(TiledInt("99999999999"), 2147483647);
  EXPECT_EQ(TiledReal("1.5e2x"), 150.0);
  EXPECT_EQ(TiledReal(".5"), 0.5);
  EXPECT_EQ(TiledReal("inf"), 0.0);
  // Only finiteness is checked here, not the exact value that an overflowing number is given.
  EXPECT_TRUE(std::isfinite(TiledReal("1e999")));
  EXPECT_EQ(TiledUnsigned("4294967296"), 4294967295u);
  EXPECT_EQ(RoundTiledInt(10.5), 11);
  EXPECT_EQ(RoundTiledInt(-2.5), -3);
  EXPECT_EQ(RoundTiledInt(3e9), 0);
}

}  // namespace
}  // namespace qrl
