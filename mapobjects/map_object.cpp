/*
 * Gives map objects their geometry, their shape names and their tie to templates. MapObjectOutline
 * turns points from an object's own frame into layer pixels, while HitTest brings the tested point
 * the other way, so shapes are tested unrotated. For template copies, NoteOverrides records what
 * an edit changed and ApplyTemplate reads those marks to decide what the template may overwrite.
 * An edit has to be noted before the template is next applied, or the template's values replace
 * it.
 */
#include "mapobjects/map_object.h"

#include <algorithm>
#include <cmath>

namespace qrl {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;

// A point of the object's own frame turned by its rotation and moved to its place.
MapPoint ToLayer(const MapObject& o, double lx, double ly) {
  double r = o.rotation * kPi / 180.0;
  double c = std::cos(r), s = std::sin(r);
  // With y growing downwards a positive angle turns clockwise: at 90 degrees the point (10, 0)
  // lands 10 pixels below the place.
  return {o.x + lx * c - ly * s, o.y + lx * s + ly * c};
}

// Has to compare the same fields that ApplyTemplate copies for the text group; a field left out
// here could change without setting the override bit, and the next template change would overwrite
// it.
bool SameTextSettings(const MapObject& a, const MapObject& b) {
  return a.text == b.text && a.textSize == b.textSize && a.colourR == b.colourR &&
         a.colourG == b.colourG && a.colourB == b.colourB && a.wrap == b.wrap &&
         a.bold == b.bold && a.italic == b.italic && a.alignH == b.alignH && a.alignV == b.alignV;
}

}  // namespace

const char* MapObjectShapeName(uint8_t kind) {
  // Indexed by the kind constants, so the order must follow theirs. ParseMapObjectShape searches
  // through the same table, which keeps reading and writing of names in step.
  static const char* const kNames[] = {"rectangle", "ellipse",  "point", "polygon",
                                       "polyline",  "tile",     "text"};
  return kind <= MapObject::kText ? kNames[kind] : "rectangle";
}

bool ParseMapObjectShape(std::string_view name, uint8_t& kind) {
  for (uint8_t k = 0; k <= MapObject::kText; ++k) {
    if (name == MapObjectShapeName(k)) {
      kind = k;
      return true;
    }
  }
  return false;
}

const char* MapObjectKindLabel(uint8_t kind) {
  static const char* const kLabels[] = {"Rectangle", "Ellipse",  "Point", "Polygon",
                                        "Polyline",  "Tile",     "Text"};
  return kind <= MapObject::kText ? kLabels[kind] : "Text";
}

const char* OverrideBitLabel(uint32_t bit) {
  switch (bit) {
    case MapObject::kOverrideName: return "name";
    case MapObject::kOverrideClass: return "class";
    case MapObject::kOverrideSize: return "size";
    case MapObject::kOverrideRotation: return "turn";
    case MapObject::kOverrideShape: return "shape";
    case MapObject::kOverrideTile: return "tile";
    case MapObject::kOverrideText: return "text";
    case MapObject::kOverrideVisible: return "shown";
    default: return "";
  }
}

std::vector<MapPoint> MapObjectOutline(const MapObject& o, int ellipsePoints) {
  std::vector<MapPoint> out;
  switch (o.kind) {
    case MapObject::kEllipse: {
      int n = std::max(ellipsePoints, 8);
      out.reserve(size_t(n));
      for (int i = 0; i < n; ++i) {
        double a = i * kTwoPi / n;
        // Starts at the right-hand end and doesn't repeat it at the close: an unrotated ellipse 20
        // wide and 10 high begins at (20, 5) from its place.
        out.push_back(ToLayer(o, o.w / 2 + std::cos(a) * o.w / 2, o.h / 2 + std::sin(a) * o.h / 2));
      }
      break;
    }
    case MapObject::kPoint:
      out.push_back({o.x, o.y});
      break;
    case MapObject::kPolygon:
    case MapObject::kPolyline:
      out.reserve(o.points.size());
      for (const MapPoint& p : o.points) out.push_back(ToLayer(o, p.x, p.y));
      break;
    case MapObject::kTile:
      out = {ToLayer(o, 0, -o.h), ToLayer(o, o.w, -o.h), ToLayer(o, o.w, 0), ToLayer(o, 0, 0)};
      break;
    default:
      out = {ToLayer(o, 0, 0), ToLayer(o, o.w, 0), ToLayer(o, o.w, o.h), ToLayer(o, 0, o.h)};
      break;
  }
  return out;
}

double PointSegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double len2 = dx * dx + dy * dy;
  // How far along the segment the nearest point lies, 0 at a and 1 at b. Clamping makes an end the
  // nearest point when the foot falls outside: from (13, 4) to the segment (0, 0)-(10, 0), 1.3
  // becomes 1 and the distance is 5. A segment of no length is measured from a.
  double s = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0.0;
  s = std::clamp(s, 0.0, 1.0);
  return std::hypot(px - (ax + s * dx), py - (ay + s * dy));
}

bool MapObject::HitTest(double px, double py, double t) const {
  double dx = px - x, dy = py - y;
  // The opposite angle undoes the turn ToLayer makes.
  double r = -rotation * kPi / 180.0;
  double lx = dx * std::cos(r) - dy * std::sin(r);
  double ly = dy * std::cos(r) + dx * std::sin(r);
  switch (kind) {
    case kEllipse: {
      double hw = w / 2, hh = h / 2;
      // Each radius grows by the tolerance, so a width of 20 with tolerance 2 reaches 12 pixels
      // from the centre. The half-pixel minimum keeps a flat ellipse from dividing by zero when
      // the tolerance is 0.
      double u = (lx - hw) / (std::max(0.5, hw) + t);
      double v = (ly - hh) / (std::max(0.5, hh) + t);
      return u * u + v * v <= 1;
    }
    case kPoint:
      return std::hypot(dx, dy) <= std::max(1.0, t);
    case kPolygon:
    case kPolyline: {
      size_t n = points.size();
      if (n == 0) return false;
      // The edges both kinds share. A single point has none: a polyline is then tested against
      // that point, a polygon is never hit.
      for (size_t i = 0; i + 1 < n; ++i) {
        if (PointSegmentDistance(lx, ly, points[i].x, points[i].y, points[i + 1].x,
                                 points[i + 1].y) <= t)
          return true;
      }
      if (kind == kPolyline) {
        return n == 1 && std::hypot(lx - points[0].x, ly - points[0].y) <= t;
      }
      if (n < 2) return false;
      if (PointSegmentDistance(lx, ly, points[n - 1].x, points[n - 1].y, points[0].x,
                               points[0].y) <= t)
        return true;
      bool inside = false;
      for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const MapPoint& a = points[i];
        const MapPoint& b = points[j];
        // Counts the edges crossed by a ray going right from the point; an odd count means inside.
        // Comparing both ends with the same strict test skips level edges, so the division below
        // never meets a zero height. In a square from 0 to 10, the point (5, 5) crosses only the
        // right edge.
        if ((a.y > ly) != (b.y > ly)) {
          double cx = a.x + (ly - a.y) * (b.x - a.x) / (b.y - a.y);
          if (cx > lx) inside = !inside;
        }
      }
      return inside;
    }
    case kTile:
      return lx >= -t && lx <= w + t && ly >= -h - t && ly <= t;
    default:
      return lx >= -t && lx <= w + t && ly >= -t && ly <= h + t;
  }
}

uint32_t MapObject::DiffersFromTemplate(const MapObject& b) const {
  uint32_t bits = 0;
  if (name != b.name) bits |= kOverrideName;
  if (className != b.className) bits |= kOverrideClass;
  if (!(w == b.w) || !(h == b.h)) bits |= kOverrideSize;
  if (!(rotation == b.rotation)) bits |= kOverrideRotation;
  if (kind != b.kind || !(points == b.points)) bits |= kOverrideShape;
  if (tile != b.tile || flipX != b.flipX || flipY != b.flipY) bits |= kOverrideTile;
  if (!SameTextSettings(*this, b)) bits |= kOverrideText;
  if (visible != b.visible) bits |= kOverrideVisible;
  return bits;
}

void MapObject::ApplyTemplate(const MapObject& templ) {
  if (&templ == this) {
    MapObject copy = templ;
    ApplyTemplate(copy);
    return;
  }
  const MapObject& t = templ;
  uint32_t m = overrides;
  if (!(m & kOverrideName)) name = t.name;
  if (!(m & kOverrideClass)) className = t.className;
  if (!(m & kOverrideSize)) { w = t.w; h = t.h; }
  if (!(m & kOverrideRotation)) rotation = t.rotation;
  if (!(m & kOverrideShape)) { kind = t.kind; points = t.points; }
  if (!(m & kOverrideTile)) { tile = t.tile; flipX = t.flipX; flipY = t.flipY; }
  if (!(m & kOverrideText)) {
    text = t.text; textSize = t.textSize;
    colourR = t.colourR; colourG = t.colourG; colourB = t.colourB;
    wrap = t.wrap; bold = t.bold; italic = t.italic;
    alignH = t.alignH; alignV = t.alignV;
  }
  if (!(m & kOverrideVisible)) visible = t.visible;

  // Starts from the template's list, which sets the order. With hp 3 and loot in the template and
  // an own hp of 9, the result is hp 9, then loot. Properties of the copy that are neither the
  // template's nor listed in ownProps are dropped.
  std::vector<Property> merged = t.properties;
  for (const std::string& own : ownProps) {
    const Property* mine = FindProperty(properties, own);
    if (!mine) continue;  // the name stays listed; it may come back
    if (Property* slot = FindProperty(merged, own)) *slot = *mine;
    else merged.push_back(*mine);
  }
  properties = std::move(merged);
}

void MapObject::NoteOverrides(const MapObject& before) {
  if (templateId == 0) return;
  // Bits are only added, so a group set back to its earlier value stays the copy's own.
  overrides |= DiffersFromTemplate(before);
  for (const Property& p : properties) {
    const Property* was = FindProperty(before.properties, p.name);
    if (was && *was == p) continue;
    if (std::find(ownProps.begin(), ownProps.end(), p.name) == ownProps.end())
      ownProps.push_back(p.name);
  }
  // Once a name is dropped here, the next ApplyTemplate takes the template's property of that name
  // again, if it has one.
  std::erase_if(ownProps, [&](const std::string& n) { return !FindProperty(properties, n); });
}

std::string TemplateDisplayName(const MapObject& templ) {
  return templ.name.empty() ? "Template " + std::to_string(uint32_t(templ.id)) : templ.name;
}

int32_t NextTemplateId(const std::vector<MapObject>& templates) {
  uint32_t most = 0;  // compared as unsigned, as the files keep them
  for (const MapObject& t : templates) most = std::max(most, uint32_t(t.id));
  return int32_t(most + 1);
}

}  // namespace qrl
