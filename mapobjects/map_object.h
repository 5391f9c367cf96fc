#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mapobjects/property.h"

namespace qrl {

// A point of a polygon or polyline, or of an outline.
struct MapPoint {
  double x = 0;
  double y = 0;
  bool operator==(const MapPoint&) const = default;
};

// One object of an object layer, one object template or one collision shape
// of a tile. A plain value: copies carry every field and list.
struct MapObject {
  // Kinds. A kind above 6 is treated as a rectangle (and labelled "Text").
  static constexpr uint8_t kRectangle = 0;
  static constexpr uint8_t kEllipse = 1;
  static constexpr uint8_t kPoint = 2;
  static constexpr uint8_t kPolygon = 3;
  static constexpr uint8_t kPolyline = 4;
  static constexpr uint8_t kTile = 5;
  static constexpr uint8_t kText = 6;

  // Override bits of a template copy: a set bit keeps the copy's own value of
  // that field group. The id, the place and the template link have no bit.
  static constexpr uint32_t kOverrideName = 1;
  static constexpr uint32_t kOverrideClass = 2;
  static constexpr uint32_t kOverrideSize = 4;      // w and h
  static constexpr uint32_t kOverrideRotation = 8;
  static constexpr uint32_t kOverrideShape = 16;    // kind and points
  static constexpr uint32_t kOverrideTile = 32;     // tile, flipX, flipY
  static constexpr uint32_t kOverrideText = 64;     // every text setting
  static constexpr uint32_t kOverrideVisible = 128;

  int32_t id = 0;           // unique on one map; 1 and up for real objects
  std::string name;
  std::string className;    // what it is to the game
  uint8_t kind = kRectangle;
  double x = 0, y = 0;      // its place in its layer's pixels
  double w = 0, h = 0;
  double rotation = 0;      // degrees, clockwise, about its place
  bool visible = true;
  std::vector<MapPoint> points;  // relative to its place
  int32_t tile = -1;        // tile objects; -1 none
  bool flipX = false, flipY = false;
  std::string text;
  int32_t textSize = 16;    // letter height in pixels
  uint8_t colourR = 0, colourG = 0, colourB = 0;
  bool wrap = false, bold = false, italic = false;
  int32_t alignH = 0;       // 0 left, 1 centre, 2 right
  int32_t alignV = 0;       // 0 top, 1 middle, 2 bottom
  std::vector<Property> properties;
  int32_t templateId = 0;   // the template this is a copy of; 0 none
  uint32_t overrides = 0;   // the field groups this copy changed itself
  std::vector<std::string> ownProps;  // properties whose value this copy changed itself

  // True when (px, py), in layer pixels, lies on the object within
  // `tolerance` pixels (a point is hit within at least 1 pixel).
  bool HitTest(double px, double py, double tolerance) const;
  // The same test under the name the map tools use.
  bool Contains(double px, double py, double tolerance) const { return HitTest(px, py, tolerance); }

  // The override bits of every field group in which this object and `other`
  // differ; the template link of `other` is not looked at. NaN never equals.
  uint32_t DiffersFromTemplate(const MapObject& other) const;

  // Makes this copy follow `templ`: every field group whose override bit is
  // clear is copied from it, and the properties become the template's with
  // the copy's own properties (those in ownProps) in place of or after them.
  // The id, the place and the template link never change.
  void ApplyTemplate(const MapObject& templ);

  // After an edit of a template copy, adds to its override bits and own
  // property names what changed against `before`, and drops own names whose
  // property is gone. Does nothing for an object that is no copy.
  void NoteOverrides(const MapObject& before);

  bool operator==(const MapObject&) const = default;
};

// "rectangle", "ellipse", "point", "polygon", "polyline", "tile", "text";
// "rectangle" for a kind above 6. The names files and commands use.
const char* MapObjectShapeName(uint8_t kind);
// Sets `kind` from a shape name (exact) and returns true; false, leaving
// `kind` alone, for any other text.
bool ParseMapObjectShape(std::string_view name, uint8_t& kind);
// "Rectangle", "Ellipse", "Point", "Polygon", "Polyline", "Tile", "Text";
// "Text" for a kind above 6. The names lists and status texts show.
const char* MapObjectKindLabel(uint8_t kind);
// "name", "class", "size", "turn", "shape", "tile", "text" or "shown" for one
// override bit; empty for any other value.
const char* OverrideBitLabel(uint32_t bit);

// The outline in layer pixels, rotation applied: an ellipse as `ellipsePoints`
// points (at least 8), a point as its place, a polygon or polyline as its
// points (not closed), every other kind as the four corners of its box (a
// tile's box reaches from -h to 0).
std::vector<MapPoint> MapObjectOutline(const MapObject& object, int ellipsePoints);

// The distance from (px, py) to the nearest point of the segment a-b.
double PointSegmentDistance(double px, double py, double ax, double ay, double bx, double by);

// Its name, or "Template " and its template number when it has none.
std::string TemplateDisplayName(const MapObject& templ);
// One more than the largest template number in the list, at least 1.
int32_t NextTemplateId(const std::vector<MapObject>& templates);

}  // namespace qrl
