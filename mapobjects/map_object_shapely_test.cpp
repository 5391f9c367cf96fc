// Object outlines and hit tests judged by Shapely: for polygons (simple and
// self-crossing), ellipses drawn as polygons, and turned rectangles and
// tiles, the program's hit test of 10,000 random points must agree with
// Shapely's containment in the program's outline. The hit test works in the
// object's unturned frame and the outline in the layer's, so both are judged.
// Bad coordinates (NaN, 1e300) must give answers, not crashes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "mapobjects/map_object.h"

namespace qrl {
namespace {

constexpr double kPi = 3.141592653589793;

std::string Num(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

struct ShapelyCase {
  std::string name;
  MapObject object;
};

// A star-shaped polygon of n corners at random radii round its place.
std::vector<MapPoint> RandomStar(std::mt19937& rng, int n, double radius) {
  std::uniform_real_distribution<double> r(0.3 * radius, radius);
  std::vector<MapPoint> points;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * kPi * i / n;
    const double d = r(rng);
    points.push_back({d * std::cos(a), d * std::sin(a)});
  }
  return points;
}

MapObject Shape(uint8_t kind, double x, double y, double w, double h, double rotation,
                std::vector<MapPoint> points = {}) {
  MapObject o;
  o.kind = kind;
  o.x = x;
  o.y = y;
  o.w = w;
  o.h = h;
  o.rotation = rotation;
  o.points = std::move(points);
  return o;
}

TEST(MapObjectShapely, OutlinesAndHitTestsAgreeWithShapely) {
  std::mt19937 rng(45);
  std::vector<ShapelyCase> cases = {
      {"turned rectangle", Shape(MapObject::kRectangle, 100, 50, 40, 15, 30)},
      {"rectangle turned back", Shape(MapObject::kRectangle, -20, 7, 12, 33, -117.5)},
      {"turned tile", Shape(MapObject::kTile, 64, 128, 32, 48, 200)},
      {"turned text box", Shape(MapObject::kText, 3, 4, 90, 20, 359)},
      {"ellipse", Shape(MapObject::kEllipse, 10, 20, 80, 30, 0)},
      {"turned ellipse", Shape(MapObject::kEllipse, -40, 15, 25, 60, 47)},
      {"round ellipse", Shape(MapObject::kEllipse, 0, 0, 50, 50, 10)},
      {"triangle", Shape(MapObject::kPolygon, 5, 5, 0, 0, 0, {{0, 0}, {40, 10}, {12, 35}})},
      {"turned concave polygon",
       Shape(MapObject::kPolygon, 30, -10, 0, 0, 75, {{0, 0}, {50, 0}, {50, 40}, {25, 10}, {0, 40}})},
      {"bow tie", Shape(MapObject::kPolygon, 0, 0, 0, 0, 15, {{0, 0}, {30, 30}, {30, 0}, {0, 30}})},
      {"pentagram", Shape(MapObject::kPolygon, 50, 50, 0, 0, 0, {})},
      {"random star", Shape(MapObject::kPolygon, -5, 12, 0, 0, 33, RandomStar(rng, 40, 60))},
      {"star of 5000 corners", Shape(MapObject::kPolygon, 200, -100, 0, 0, -80, RandomStar(rng, 5000, 120))},
  };
  for (int i = 0; i < 5; ++i) {
    const double a = 2 * kPi * (i * 2 % 5) / 5;
    cases[10].object.points.push_back({40 * std::cos(a), 40 * std::sin(a)});
  }
  // A polygon of random corners in random order: its sides cross many times.
  std::uniform_real_distribution<double> anywhere(-50, 50);
  std::vector<MapPoint> tangle;
  for (int i = 0; i < 12; ++i) tangle.push_back({anywhere(rng), anywhere(rng)});
  cases.push_back({"tangle", Shape(MapObject::kPolygon, 7, 3, 0, 0, 21, tangle)});

  constexpr int kOutlinePoints = 720;  // an ellipse's polygon, close to its curve
  std::string json = "{\"cases\":[";
  for (size_t c = 0; c < cases.size(); ++c) {
    const MapObject& o = cases[c].object;
    const std::vector<MapPoint> outline = MapObjectOutline(o, kOutlinePoints);
    double x0 = outline[0].x, x1 = x0, y0 = outline[0].y, y1 = y0;
    for (const MapPoint& p : outline) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
    const double mx = (x1 - x0) * 0.1, my = (y1 - y0) * 0.1;
    std::uniform_real_distribution<double> px(x0 - mx, x1 + mx), py(y0 - my, y1 + my);
    const bool curve = o.kind == MapObject::kEllipse;
    const double band =
        curve ? std::max(o.w, o.h) / 2 * (1 - std::cos(kPi / kOutlinePoints)) * 1.5 + 1e-7 : 1e-7;
    std::string outlineText, pointsText, hitsText;
    for (const MapPoint& p : outline) outlineText += (outlineText.empty() ? "[" : ",[") + Num(p.x) + "," + Num(p.y) + "]";
    for (int i = 0; i < 10000; ++i) {
      const double x = px(rng), y = py(rng);
      pointsText += (i ? ",[" : "[") + Num(x) + "," + Num(y) + "]";
      const bool hit = o.HitTest(x, y, 0);
      EXPECT_EQ(o.Contains(x, y, 0), hit);
      hitsText += std::string(i ? "," : "") + (hit ? "true" : "false");
    }
    json += std::string(c ? "," : "") + "{\"name\":\"" + cases[c].name + "\",\"kind\":\"" +
            (curve ? "curve" : "exact") + "\",\"band\":" + Num(band) + ",\"outline\":[" + outlineText +
            "],\"points\":[" + pointsText + "],\"hits\":[" + hitsText + "]}";
  }
  json += "]}";
  const std::filesystem::path file = std::filesystem::temp_directory_path() / ("quorel_object_hits_" + std::to_string(::getpid()) + ".json");
  std::ofstream(file, std::ios::binary) << json;
  const std::string script = std::string(QRL_SOURCE_DIR) + "/mapobjects/tests/object_hits_check.py";
  const int status = std::system(("/usr/bin/python3 '" + script + "' '" + file.string() + "'").c_str());
  EXPECT_EQ(status, 0) << "Shapely disagrees: see the lines above";
  std::filesystem::remove(file);
}

// Polygons with no points, one point or many, and coordinates that are not
// numbers or are huge: the outline and the hit test answer without failing.
TEST(MapObjectShapely, BadGeometryGivesAnswersNotFaults) {
  const double nan = std::nan("");
  MapObject empty = Shape(MapObject::kPolygon, 0, 0, 0, 0, 0);
  EXPECT_TRUE(MapObjectOutline(empty, 16).empty());
  EXPECT_FALSE(empty.HitTest(0, 0, 5));
  MapObject one = Shape(MapObject::kPolygon, 0, 0, 0, 0, 0, {{1, 1}});
  EXPECT_FALSE(one.HitTest(1, 1, 5));
  MapObject many = Shape(MapObject::kPolygon, 0, 0, 0, 0, 0);
  for (int i = 0; i < 100000; ++i) {
    const double a = 2 * kPi * i / 100000;
    many.points.push_back({10 * std::cos(a), 10 * std::sin(a)});
  }
  EXPECT_TRUE(many.HitTest(0, 0, 0));
  EXPECT_FALSE(many.HitTest(11, 0, 0));
  EXPECT_EQ(MapObjectOutline(many, 16).size(), 100000u);

  MapObject notNumbers = Shape(MapObject::kPolygon, nan, 0, 0, 0, nan, {{0, 0}, {nan, 5}, {5, 5}});
  EXPECT_FALSE(notNumbers.HitTest(1, 1, 1));
  MapObject huge = Shape(MapObject::kPolygon, 0, 0, 0, 0, 0, {{0, 0}, {1e300, 0}, {0, 1e300}});
  EXPECT_TRUE(huge.HitTest(1, 1, 0));
  EXPECT_FALSE(huge.HitTest(-1, 1, 0));
  for (uint8_t kind = 0; kind <= MapObject::kText; ++kind) {
    MapObject o = Shape(kind, 1e300, nan, 1e300, nan, 1e300, {{nan, 1e300}, {1e300, nan}});
    EXPECT_FALSE(o.HitTest(0, 0, 1)) << int(kind);
    EXPECT_FALSE(MapObjectOutline(o, 16).empty()) << int(kind);
  }
}

}  // namespace
}  // namespace qrl
