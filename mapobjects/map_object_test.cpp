/*
 * Checks map objects without any file format: defaults, outlines, hit tests and the link between a
 * template and its copies. Geometry is tested with small shapes whose answers can be worked out by
 * hand. The template tests follow the two halves of that link: NoteOverrides compares a copy with
 * its state before an edit and records what changed, and ApplyTemplate uses such records to decide
 * what the copy keeps.
 */
#include "mapobjects/map_object.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qrl {
namespace {

// Leaves rotation at its default, so hit tests with these shapes need no turning.
MapObject Make(uint8_t kind, double x, double y, double w, double h) {
  MapObject o;
  o.kind = kind;
  o.x = x;
  o.y = y;
  o.w = w;
  o.h = h;
  return o;
}

TEST(MapObject, NewObjectDefaults) {
  MapObject o;
  EXPECT_EQ(o.kind, MapObject::kRectangle);
  EXPECT_TRUE(o.visible);
  EXPECT_EQ(o.tile, -1);
  EXPECT_EQ(o.textSize, 16);
  EXPECT_EQ(o.templateId, 0);
  // The two lookups answer 9 differently, "rectangle" and "Text", so neither can stand in for the
  // other.
  EXPECT_STREQ(MapObjectShapeName(9), "rectangle");
  EXPECT_STREQ(MapObjectKindLabel(9), "Text");
  EXPECT_STREQ(OverrideBitLabel(MapObject::kOverrideVisible), "shown");
}

// A request for 3 points is raised to 8, while 40 is taken as it is. The box 0..10 has its centre
// at (5, 5) and a radius of 5, so the first point is (10, 5).
TEST(MapObject, EllipseOutlineHasAtLeastEightPoints) {
  MapObject e = Make(MapObject::kEllipse, 0, 0, 10, 10);
  EXPECT_EQ(MapObjectOutline(e, 3).size(), 8u);
  std::vector<MapPoint> pts = MapObjectOutline(e, 40);
  ASSERT_EQ(pts.size(), 40u);
  EXPECT_DOUBLE_EQ(pts[0].x, 10);  // the middle of the right side comes first
  EXPECT_DOUBLE_EQ(pts[0].y, 5);
}

// The turn is about (x, y), not the middle of the box. The corner at offset (20, 0) moves to
// offset (0, 20), which is (100, 70) on the layer. The comparison allows a small error because the
// cosine of 90 degrees isn't exactly 0 in floating point.
TEST(MapObject, RotationTurnsAboutThePlace) {
  MapObject r = Make(MapObject::kRectangle, 100, 50, 20, 10);
  r.rotation = 90;
  std::vector<MapPoint> pts = MapObjectOutline(r, 16);
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_NEAR(pts[1].x, 100, 1e-9);  // corner (w, 0) goes to (x, y + w)
  EXPECT_NEAR(pts[1].y, 70, 1e-9);
}

TEST(MapObject, HitTests) {
  // An ellipse without width can still be hit close to its line, even with a tolerance of 0.
  MapObject thin = Make(MapObject::kEllipse, 0, 0, 0, 10);
  EXPECT_TRUE(thin.HitTest(0.2, 5, 0));

  // A point has no area, so it has a small reach of its own: 0.9 away hits and 1.1 away misses at
  // tolerance 0.
  MapObject point = Make(MapObject::kPoint, 5, 5, 0, 0);
  EXPECT_TRUE(point.HitTest(5.9, 5, 0));
  EXPECT_FALSE(point.HitTest(6.1, 5, 0));

  // Two corners enclose nothing, so only the distance to the side counts: 0.5 is within the
  // tolerance of 1, and 3 is not.
  MapObject two = Make(MapObject::kPolygon, 0, 0, 0, 0);
  two.points = {{0, 0}, {10, 0}};
  EXPECT_TRUE(two.HitTest(5, 0.5, 1));
  EXPECT_FALSE(two.HitTest(5, 3, 1));

  // The same single point is judged by kind: a polygon of one point can't be hit even at its
  // place, while a polyline can within the tolerance.
  MapObject one = Make(MapObject::kPolygon, 0, 0, 0, 0);
  one.points = {{0, 0}};
  EXPECT_FALSE(one.HitTest(0, 0, 2));
  one.kind = MapObject::kPolyline;
  EXPECT_TRUE(one.HitTest(1, 0, 2));
  one.points.clear();
  one.kind = MapObject::kPolygon;
  EXPECT_FALSE(one.HitTest(0, 0, 5));

  MapObject tri = Make(MapObject::kPolygon, 0, 0, 0, 0);
  tri.points = {{0, 0}, {10, 0}, {0, 10}};
  EXPECT_TRUE(tri.HitTest(2, 2, 0));   // inside
  // The long side is the line x + y = 10, and 8 + 8 is well past it.
  EXPECT_FALSE(tri.HitTest(8, 8, 0));  // outside the long side

  // A tile stands on its place: y is the bottom edge, so this one covers 84 to 100 and not 100 to
  // 116.
  MapObject tile = Make(MapObject::kTile, 0, 100, 16, 16);
  EXPECT_TRUE(tile.HitTest(8, 84, 0));
  EXPECT_TRUE(tile.HitTest(8, 100, 0));
  EXPECT_FALSE(tile.HitTest(8, 110, 0));
}

// The foot of the perpendicular is held to the segment. (13, 4) lies past the end (10, 0), so the
// distance is that of a 3-4-5 triangle; a segment of no length is measured as a point.
TEST(MapObject, PointSegmentDistance) {
  EXPECT_DOUBLE_EQ(PointSegmentDistance(5, 3, 0, 0, 10, 0), 3);
  EXPECT_DOUBLE_EQ(PointSegmentDistance(13, 4, 0, 0, 10, 0), 5);
  EXPECT_DOUBLE_EQ(PointSegmentDistance(3, 4, 0, 0, 0, 0), 5);
}

MapObject Template() {
  MapObject t = Make(MapObject::kEllipse, 0, 0, 30, 40);
  t.id = 1;
  t.name = "enemy";
  t.className = "foe";
  t.rotation = 15;
  t.tile = 4;
  t.flipX = true;
  t.text = "hi";
  t.visible = false;
  t.properties = {{"hp", PropertyKind::Int, "", "10", {}}, {"speed", PropertyKind::Int, "", "2", {}}};
  return t;
}

// The copy owns its size, "hp" and "mine". "extra" is neither owned nor in the template, so it
// disappears. Owned values take the template's position where the name exists there, and follow at
// the end where it doesn't. "gone" names no property but stays in ownProps, as applying a template
// doesn't tidy that list.
TEST(MapObject, ApplyingATemplateKeepsWhatTheCopyOwns) {
  MapObject copy = Make(MapObject::kRectangle, 7, 8, 5, 6);
  copy.id = 12;
  copy.templateId = 1;
  copy.overrides = MapObject::kOverrideSize;
  copy.properties = {{"hp", PropertyKind::Int, "", "99", {}}, {"extra", PropertyKind::Int, "", "1", {}},
                     {"mine", PropertyKind::Int, "", "3", {}}};
  copy.ownProps = {"hp", "mine", "gone"};
  MapObject t = Template();
  copy.ApplyTemplate(t);

  EXPECT_EQ(copy.id, 12);
  EXPECT_EQ(copy.x, 7);
  EXPECT_EQ(copy.y, 8);
  EXPECT_EQ(copy.w, 5);  // own size
  EXPECT_EQ(copy.h, 6);
  EXPECT_EQ(copy.templateId, 1);
  EXPECT_EQ(copy.name, "enemy");
  EXPECT_EQ(copy.className, "foe");
  EXPECT_EQ(copy.rotation, 15);
  EXPECT_EQ(copy.kind, MapObject::kEllipse);
  EXPECT_EQ(copy.tile, 4);
  EXPECT_TRUE(copy.flipX);
  EXPECT_EQ(copy.text, "hi");
  EXPECT_FALSE(copy.visible);
  ASSERT_EQ(copy.properties.size(), 3u);
  EXPECT_EQ(copy.properties[0].value, "99");     // own hp in the template's place
  EXPECT_EQ(copy.properties[1].name, "speed");
  EXPECT_EQ(copy.properties[2].name, "mine");    // own, not in the template: at the end
  EXPECT_EQ(copy.ownProps, (std::vector<std::string>{"hp", "mine", "gone"}));
}

// The state before the edit has to be copied first, since changes are found by comparing the two
// objects. Without a template id nothing is noted.
TEST(MapObject, NotingOverrides) {
  MapObject plain = Template();
  plain.templateId = 0;
  MapObject before = plain;
  plain.name = "changed";
  plain.NoteOverrides(before);
  EXPECT_EQ(plain.overrides, 0u);
  EXPECT_TRUE(plain.ownProps.empty());

  MapObject copy = Template();
  copy.templateId = 1;
  copy.ownProps = {"old"};
  before = copy;
  copy.x += 10;
  copy.y -= 3;
  copy.NoteOverrides(before);
  EXPECT_EQ(copy.overrides, 0u);  // a move is no override
  EXPECT_TRUE(copy.ownProps.empty());  // "old" names no property

  before = copy;
  copy.name = "boss";
  copy.properties[0].value = "50";
  copy.NoteOverrides(before);
  EXPECT_EQ(copy.overrides, MapObject::kOverrideName);
  EXPECT_EQ(copy.ownProps, (std::vector<std::string>{"hp"}));

  // The name is the same in both states now, yet its bit stays: noting adds to earlier overrides
  // and doesn't rebuild them. NaN against 15 counts as a changed rotation.
  before = copy;
  copy.rotation = NAN;
  copy.NoteOverrides(before);
  EXPECT_EQ(copy.overrides, MapObject::kOverrideName | MapObject::kOverrideRotation);
}

TEST(MapObject, Templates) {
  MapObject t;
  t.id = 4;
  EXPECT_EQ(TemplateDisplayName(t), "Template 4");
  t.name = "door";
  EXPECT_EQ(TemplateDisplayName(t), "door");
  std::vector<MapObject> list(2);
  EXPECT_EQ(NextTemplateId({}), 1);
  list[0].id = 3;
  list[1].id = 2;
  // The next id follows the highest one, 3, and not the count of 2 or the last entry. An empty
  // list starts at 1, since 0 stands for no template.
  EXPECT_EQ(NextTemplateId(list), 4);
}

}  // namespace
}  // namespace qrl
