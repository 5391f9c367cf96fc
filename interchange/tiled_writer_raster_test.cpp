// Maps written for Tiled, rendered by Tiled's own command-line renderer
// (tmxrasterizer, from Debian's "tiled" package), against the picture their
// cells describe, pixel for pixel. The expected picture is built here from
// the cells and objects, with each tile turned and flipped the program's way.
#include <gtest/gtest.h>
#include <lodepng.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/xml.h"
#include "interchange/tiled_loader.h"
#include "interchange/tiled_map.h"
#include "interchange/tiled_writer.h"

namespace qrl {
namespace tiled_writer_raster_test {
namespace {

namespace fs = std::filesystem;

// An RGBA picture, four bytes a pixel, rows top first.
struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<unsigned char> rgba;
  Picture() = default;
  Picture(int32_t w, int32_t h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
  unsigned char* At(int32_t x, int32_t y) { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
  const unsigned char* At(int32_t x, int32_t y) const {
    return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
  }
};

std::string FindRasterizer() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path candidate = fs::path(dir) / "tmxrasterizer";
    if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("qrl_tiled_raster_" + std::to_string(getpid()) + "_" + (info ? info->name() : "x"));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() {
    if (std::getenv("QRL_KEEP_TILED_RASTER")) return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

// Which pixels of a tile are drawn: tiles of maps whose cells overlap their
// boxes are cut to the cell's outline, so that no two tiles cover one pixel.
using TileMask = std::function<bool(int32_t x, int32_t y)>;

// A tile-set picture of `columns` x `rows` tiles. Every pixel differs from
// every other within a tile and between tiles, so any wrong turn, flip or
// tile shows: red is the tile, green the column, blue the row.
Picture TilesetPicture(int32_t tileW, int32_t tileH, int32_t columns, int32_t rows, const TileMask& mask) {
  Picture p(tileW * columns, tileH * rows);
  for (int32_t t = 0; t < columns * rows; ++t)
    for (int32_t y = 0; y < tileH; ++y)
      for (int32_t x = 0; x < tileW; ++x) {
        if (mask && !mask(x, y)) continue;
        unsigned char* px = p.At(t % columns * tileW + x, t / columns * tileH + y);
        px[0] = static_cast<unsigned char>(40 + 50 * t);
        px[1] = static_cast<unsigned char>(8 + x * 240 / tileW);
        px[2] = static_cast<unsigned char>(8 + y * 240 / tileH);
        px[3] = 255;
      }
  return p;
}

// Draws tile `tile` of `tiles` with its top-left corner at (dx, dy), turned a
// quarter clockwise first when `turn`, then mirrored across and down.
void DrawTile(Picture& into, const Picture& tiles, int32_t tileW, int32_t tileH, int32_t tile, int32_t dx,
              int32_t dy, bool flipX, bool flipY, bool turn) {
  const int32_t columns = tiles.width / tileW;
  const int32_t ox = tile % columns * tileW, oy = tile / columns * tileH;
  for (int32_t y = 0; y < tileH; ++y)
    for (int32_t x = 0; x < tileW; ++x) {
      int32_t sx = flipX ? tileW - 1 - x : x;
      int32_t sy = flipY ? tileH - 1 - y : y;
      if (turn) {  // a clockwise quarter turn of a square tile
        const int32_t rx = sy, ry = tileW - 1 - sx;
        sx = rx;
        sy = ry;
      }
      const unsigned char* from = tiles.At(ox + sx, oy + sy);
      const int32_t tx = dx + x, ty = dy + y;
      if (from[3] == 0 || tx < 0 || ty < 0 || tx >= into.width || ty >= into.height) continue;
      std::copy(from, from + 4, into.At(tx, ty));
    }
}

bool WritePng(const fs::path& path, const Picture& p) {
  return lodepng::encode(path.string(), p.rgba, unsigned(p.width), unsigned(p.height)) == 0;
}

// Renders a map file with tmxrasterizer; an empty picture when it fails.
Picture Rasterize(const std::string& rasterizer, const fs::path& map, const fs::path& png) {
  const fs::path runtime = png.parent_path() / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const std::string command = "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + runtime.string() + "'" +
                              " '" + rasterizer + "' --no-smoothing '" + map.string() + "' '" + png.string() +
                              "' >'" + png.string() + ".log' 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  std::vector<unsigned char> rgba;
  unsigned w = 0, h = 0;
  if (lodepng::decode(rgba, w, h, png.string()) != 0) return {};
  Picture p;
  p.width = int32_t(w);
  p.height = int32_t(h);
  p.rgba = std::move(rgba);
  return p;
}

// Pixels where the two pictures differ (fully see-through pixels are equal
// whatever their colour); the first few are described in `where`.
int64_t CountDifferences(const Picture& a, const Picture& b, std::string& where) {
  int64_t differ = 0;
  for (int32_t y = 0; y < a.height; ++y)
    for (int32_t x = 0; x < a.width; ++x) {
      const unsigned char* p = a.At(x, y);
      const unsigned char* q = b.At(x, y);
      const bool same = (p[3] == 0 && q[3] == 0) || std::equal(p, p + 4, q);
      if (same) continue;
      if (++differ <= 5) {
        char line[120];
        std::snprintf(line, sizeof line, "(%d,%d): expected %d,%d,%d,%d rendered %d,%d,%d,%d\n", x, y, p[0], p[1],
                      p[2], p[3], q[0], q[1], q[2], q[3]);
        where += line;
      }
    }
  return differ;
}

// One map to write and render, and the picture its cells describe.
struct RasterCase {
  std::string what;
  std::vector<MapLayerInfo> layers;
  std::vector<int32_t> layerTilesets;
  int32_t tileW = 8, tileH = 8;
  int32_t columns = 2, rows = 2;
  TileMask mask;
  Picture expected;
};

MapLayerInfo Layer(const std::string& name, int32_t w, int32_t h, int32_t tileW, int32_t tileH, MapShape shape) {
  MapLayerInfo l;
  l.name = name;
  l.map.tileWidth = tileW;
  l.map.tileHeight = tileH;
  l.map.shape = shape;
  l.map.Reset(w, h);
  return l;
}

// Paints every tile layer's cells (and the tile objects of object layers)
// into the expected picture, bottom layer first, each shifted by its scroll.
Picture ExpectedPicture(const RasterCase& c, const Picture& tiles) {
  const MapLayerInfo& first = c.layers.front();
  int32_t mapW = 0, mapH = 0;
  for (const MapLayerInfo& l : c.layers) mapW = std::max(mapW, l.map.width), mapH = std::max(mapH, l.map.height);
  const MapPixel size = first.map.shape.PixelSize(c.tileW, c.tileH, mapW, mapH);
  // The picture holds the map and every layer where its offset puts it.
  int64_t left = 0, top = 0, right = size.x, bottom = size.y;
  for (const MapLayerInfo& l : c.layers) {
    left = std::min<int64_t>(left, -l.scrollX);
    top = std::min<int64_t>(top, -l.scrollY);
    right = std::max<int64_t>(right, size.x - l.scrollX);
    bottom = std::max<int64_t>(bottom, size.y - l.scrollY);
  }
  Picture out(int32_t(right - left), int32_t(bottom - top));
  const int32_t shiftX = int32_t(-left), shiftY = int32_t(-top);
  for (const MapLayerInfo& l : c.layers) {
    if (l.IsImageLayer()) {  // the whole tile-set picture
      for (int32_t y = 0; y < tiles.height; ++y)
        for (int32_t x = 0; x < tiles.width; ++x) {
          const int32_t tx = x - l.scrollX + shiftX, ty = y - l.scrollY + shiftY;
          if (tiles.At(x, y)[3] != 0 && tx >= 0 && ty >= 0 && tx < out.width && ty < out.height)
            std::copy(tiles.At(x, y), tiles.At(x, y) + 4, out.At(tx, ty));
        }
      continue;
    }
    if (l.IsObjectLayer()) {
      for (const MapObject& o : l.ObjectPart()->objects)
        DrawTile(out, tiles, c.tileW, c.tileH, o.tile, int32_t(o.x) - l.scrollX + shiftX,
                 int32_t(o.y - o.h) - l.scrollY + shiftY, o.flipX, o.flipY, false);
      continue;
    }
    for (int32_t y = 0; y < l.map.height; ++y)
      for (int32_t x = 0; x < l.map.width; ++x) {
        const TileCell cell = l.map.At(x, y);
        if (cell.IsEmpty()) continue;
        const MapPixel origin = l.map.shape.CellOrigin(c.tileW, c.tileH, mapH, x, y);
        DrawTile(out, tiles, c.tileW, c.tileH, cell.tile, int32_t(origin.x) - l.scrollX + shiftX,
                 int32_t(origin.y) - l.scrollY + shiftY, cell.flipX, cell.flipY, cell.turn);
      }
  }
  return out;
}

std::vector<RasterCase> Cases() {
  std::vector<RasterCase> cases;
  const MapShape square;

  {  // Every flip and turn of every tile, with gaps.
    RasterCase c;
    c.what = "orthogonal flips and turns";
    MapLayerInfo l = Layer("cells", 8, 4, 8, 8, square);
    int32_t n = 0;
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 8; ++x, ++n) {
        if (n % 9 == 8) continue;  // an empty cell now and then
        TileCell cell{n % 4};
        cell.flipX = uint8_t(n & 1);
        cell.flipY = uint8_t(n >> 1 & 1);
        cell.turn = uint8_t(n >> 2 & 1);
        l.map.Set(x, y, cell);
      }
    c.layers = {l};
    c.layerTilesets = {0};
    cases.push_back(std::move(c));
  }
  {  // A full bottom layer, tile objects, and an upper layer scrolled.
    RasterCase c;
    c.what = "tile objects and layer offsets";
    c.tileW = c.tileH = 16;
    MapLayerInfo ground = Layer("ground", 6, 4, 16, 16, square);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 6; ++x) ground.map.Set(x, y, TileCell{(x + y) % 2});
    MapLayerInfo things;
    things.name = "things";
    ObjectLayerPart part;
    const struct {
      double x, y;
      int32_t tile;
      bool flipX, flipY;
    } objects[] = {{16, 32, 2, false, false}, {40, 48, 3, true, false}, {64, 24, 2, false, true},
                   {72, 64, 3, true, true}};
    int32_t id = 1;
    for (const auto& spec : objects) {
      MapObject o;
      o.id = id++;
      o.kind = MapObject::kTile;
      o.x = spec.x;
      o.y = spec.y;
      o.w = o.h = 16;
      o.tile = spec.tile;
      o.flipX = spec.flipX;
      o.flipY = spec.flipY;
      part.objects.push_back(o);
    }
    things.content = part;
    MapLayerInfo upper = Layer("upper", 6, 4, 16, 16, square);
    upper.map.Set(2, 1, TileCell{3, 0, 0, 0, 1});
    upper.map.Set(4, 2, TileCell{1, 1});
    upper.map.Set(1, 3, TileCell{0, 0, 1});
    upper.scrollX = -8;  // shown 8 pixels right
    upper.scrollY = 4;   // and 4 up
    c.layers = {ground, things, upper};
    c.layerTilesets = {0, 0, 0};
    cases.push_back(std::move(c));
  }
  {  // An image layer showing the tile-set picture under a layer with gaps.
    RasterCase c;
    c.what = "image layer";
    MapLayerInfo picture;
    picture.name = "picture";
    picture.content = ImageLayerPart{};
    picture.scrollX = -5;
    picture.scrollY = -3;
    MapLayerInfo cells = Layer("cells", 5, 4, 8, 8, square);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 5; ++x)
        if ((x + y) % 3 == 0) cells.map.Set(x, y, TileCell{(x + 2 * y) % 4, 1, 0, 0, uint8_t(y & 1)});
    c.layers = {picture, cells};
    c.layerTilesets = {0, 0};
    cases.push_back(std::move(c));
  }
  return cases;
}

// The shaped maps: tiles cut to their cell's outline.
std::vector<RasterCase> ShapedCases() {
  std::vector<RasterCase> cases;
  const struct {
    const char* what;
    MapShape shape;
    int32_t tileW, tileH, w, h;
  } shapes[] = {
      {"isometric", MapShape{MapShape::kIsometric}, 32, 16, 4, 3},
      {"staggered rows, odd shifted", MapShape{MapShape::kStaggered, 0, 0, 0}, 32, 16, 4, 5},
      {"staggered columns, even shifted", MapShape{MapShape::kStaggered, 1, 1, 0}, 32, 16, 5, 3},
      {"hexagonal rows", MapShape{MapShape::kHexagonal, 0, 0, 8}, 16, 16, 4, 4},
      {"hexagonal columns, even shifted", MapShape{MapShape::kHexagonal, 1, 1, 8}, 16, 16, 4, 3},
  };
  for (const auto& s : shapes) {
    RasterCase c;
    c.what = s.what;
    c.tileW = s.tileW;
    c.tileH = s.tileH;
    const MapShape shape = s.shape;
    const int32_t tw = s.tileW, th = s.tileH;
    c.mask = [shape, tw, th](int32_t x, int32_t y) {
      return shape.CellDistance(tw, th, float(x) + 0.5f, float(y) + 0.5f) < 0.999f;
    };
    MapLayerInfo l = Layer("cells", s.w, s.h, s.tileW, s.tileH, s.shape);
    int32_t n = 0;
    for (int32_t y = 0; y < s.h; ++y)
      for (int32_t x = 0; x < s.w; ++x, ++n) {
        if (n % 7 == 6) continue;
        TileCell cell{n % 4};
        cell.flipX = uint8_t(n & 1);
        cell.flipY = uint8_t(n >> 1 & 1);
        l.map.Set(x, y, cell);
      }
    c.layers = {l};
    c.layerTilesets = {0};
    cases.push_back(std::move(c));
  }
  {  // Tile objects stand on an isometric map by their bottom centre.
    RasterCase c = cases.front();
    c.what = "isometric tile objects and a layer offset";
    MapLayerInfo things;
    things.name = "things";
    ObjectLayerPart part;
    const struct {
      double x, y;
      int32_t tile;
      bool flipX;
    } objects[] = {{16, 24, 1, false}, {48, 40, 2, true}, {70, 51, 3, false}};
    int32_t id = 1;
    for (const auto& spec : objects) {
      MapObject o;
      o.id = id++;
      o.kind = MapObject::kTile;
      o.x = spec.x;
      o.y = spec.y;
      o.w = 32;
      o.h = 16;
      o.tile = spec.tile;
      o.flipX = spec.flipX;
      part.objects.push_back(o);
    }
    things.content = part;
    things.scrollX = 6;
    things.scrollY = -2;
    c.layers.push_back(things);
    c.layerTilesets.push_back(0);
    cases.push_back(std::move(c));
  }
  return cases;
}

void CheckRendering(const std::vector<RasterCase>& cases) {
  const std::string rasterizer = FindRasterizer();
  if (rasterizer.empty())
    GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\"): the renderings aren't compared.";
  for (const RasterCase& c : cases) {
    for (bool json : {false, true}) {
      SCOPED_TRACE(c.what + (json ? " (JSON)" : " (TMX)"));
      TempDir dir;
      const Picture tiles = TilesetPicture(c.tileW, c.tileH, c.columns, c.rows, c.mask);
      ASSERT_TRUE(WritePng(dir / "map tiles.png", tiles));
      TiledExportTileset set;
      set.name = "tiles";
      set.image = "map tiles.png";
      set.imageWidth = tiles.width;
      set.imageHeight = tiles.height;
      set.tileWidth = c.tileW;
      set.tileHeight = c.tileH;
      const std::string text =
          WriteTiledMap(c.layers, c.layerTilesets, {set}, c.tileW, c.tileH, json, nullptr, nullptr, nullptr, nullptr);

      // The text is well formed before anything renders it.
      if (json) {
        json::Value v;
        std::string error;
        ASSERT_TRUE(json::Parse(text, v, &error)) << error;
      } else {
        XmlElement root;
        std::string error;
        ASSERT_TRUE(ParseXml(text, root, error)) << error;
      }
      const fs::path map = dir / (json ? "map.tmj" : "map.tmx");
      std::ofstream(map, std::ios::binary) << text;

      const Picture rendered = Rasterize(rasterizer, map, dir / "rendered.png");
      ASSERT_GT(rendered.width, 0) << "tmxrasterizer did not render " << map;
      const Picture expected = ExpectedPicture(c, tiles);
      ASSERT_EQ(rendered.width, expected.width);
      ASSERT_EQ(rendered.height, expected.height);
      std::string where;
      EXPECT_EQ(CountDifferences(expected, rendered, where), 0) << where;
    }
  }
}

TEST(TiledWriterRaster, OrthogonalMapsRenderAsTheirCells) { CheckRendering(Cases()); }

TEST(TiledWriterRaster, ShapedMapsRenderAsTheirCells) { CheckRendering(ShapedCases()); }

// Objects at places no short decimal holds exactly: the texts give the
// shortest number that reads back as the same double (16.1, not
// 16.100000000000001), the map reads back with the same places, and Tiled
// draws it as it draws the map written with 17 digits.
TEST(TiledWriterRaster, ObjectPlacesAreTheShortestTextThatDrawsTheSame) {
  const std::string rasterizer = FindRasterizer();
  RasterCase c = Cases()[1];
  std::vector<MapObject>& objects = c.layers[1].ObjectPart()->objects;
  const char* places[][2] = {{"16.1", "32.3"}, {"40.7", "48.2"}, {"64.6", "24.9"}, {"72.3", "64.1"}};
  ASSERT_EQ(objects.size(), std::size(places));
  for (size_t i = 0; i < objects.size(); ++i)
    objects[i].x = std::strtod(places[i][0], nullptr), objects[i].y = std::strtod(places[i][1], nullptr);
  TiledExportTileset set;
  set.name = "tiles";
  set.image = "map tiles.png";
  set.imageWidth = set.imageHeight = 32;
  set.tileWidth = set.tileHeight = 16;
  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "JSON" : "TMX");
    TempDir dir;
    const std::string text =
        WriteTiledMap(c.layers, c.layerTilesets, {set}, 16, 16, json, nullptr, nullptr, nullptr, nullptr);
    // The same map with each place in 17 digits, as it was written before.
    std::string longText = text;
    for (const auto& place : places)
      for (int k = 0; k < 2; ++k) {
        const std::string name = k ? "y" : "x";
        const std::string written = json ? "\"" + name + "\": " + place[k] + "," : " " + name + "=\"" + place[k] + "\"";
        const size_t at = longText.find(written);
        ASSERT_NE(at, std::string::npos) << written << " in\n" << text;
        const std::string digits17 = json::FormatNumber(std::strtod(place[k], nullptr));
        EXPECT_EQ(text.find(digits17), std::string::npos) << text;
        longText.replace(at + written.find(place[k]), std::strlen(place[k]), digits17);
      }
    EXPECT_LT(text.size(), longText.size());
    const fs::path map = dir / (json ? "map.tmj" : "map.tmx");
    const fs::path longMap = dir / (json ? "long.tmj" : "long.tmx");
    std::ofstream(map, std::ios::binary) << text;
    std::ofstream(longMap, std::ios::binary) << longText;
    ASSERT_TRUE(WritePng(dir / "map tiles.png", TilesetPicture(16, 16, 2, 2, {})));

    TiledMap back;
    std::string error;
    ASSERT_TRUE(LoadTiledMap(map.string(), back, error)) << error;
    std::vector<std::pair<double, double>> read;
    for (const TiledLayer& layer : back.layers)
      for (const MapObject& o : layer.objects) read.push_back({o.x, o.y});
    ASSERT_EQ(read.size(), objects.size());
    for (size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].first, objects[i].x) << i;
      EXPECT_EQ(read[i].second, objects[i].y) << i;
    }

    if (rasterizer.empty()) continue;
    const Picture shortest = Rasterize(rasterizer, map, dir / "short.png");
    const Picture longest = Rasterize(rasterizer, longMap, dir / "long.png");
    ASSERT_GT(shortest.width, 0);
    ASSERT_EQ(shortest.width, longest.width);
    ASSERT_EQ(shortest.height, longest.height);
    std::string where;
    EXPECT_EQ(CountDifferences(longest, shortest, where), 0) << where;
  }
}

// Python's own XML and JSON readers take the written texts too.
TEST(TiledWriterRaster, PythonReadsTheTexts) {
  if (std::system("python3 -c 'import xml.etree.ElementTree, json' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 isn't installed: the texts aren't read by it.";
  RasterCase c = Cases()[1];
  MapLayerInfo& ground = c.layers[0];
  ground.name = "a \"quoted\" <name> & more";
  ground.properties = {Property{"note", PropertyKind::String, "", "line one\nline two & <three>", {}},
                       Property{"tint", PropertyKind::Color, "", "#102030", {}}};
  TempDir dir;
  for (bool json : {false, true}) {
    SCOPED_TRACE(json ? "JSON" : "TMX");
    TiledExportTileset set;
    set.name = "tiles \"1\"";
    set.image = "map & tiles.png";
    set.imageWidth = set.imageHeight = 32;
    set.tileWidth = set.tileHeight = 16;
    const std::string text =
        WriteTiledMap(c.layers, c.layerTilesets, {set}, 16, 16, json, nullptr, nullptr, nullptr, nullptr);
    const fs::path map = dir / (json ? "map.tmj" : "map.tmx");
    std::ofstream(map, std::ios::binary) << text;
    const std::string script =
        json ? "import json,sys; m=json.load(open(sys.argv[1])); l=m['layers'][0]; "
               "assert l['name']=='a \"quoted\" <name> & more'; "
               "assert l['properties'][0]['value']=='line one\\nline two & <three>'; "
               "assert l['properties'][1]['value']=='#ff102030'; assert len(l['data'])==24"
             : "import xml.etree.ElementTree as E,sys; m=E.parse(sys.argv[1]).getroot(); l=m.find('layer'); "
               "assert l.get('name')=='a \"quoted\" <name> & more'; p=l.find('properties').findall('property'); "
               "assert p[0].get('value')=='line one\\nline two & <three>'; assert p[1].get('value')=='#ff102030'; "
               "assert m.find('tileset').find('image').get('source')=='map & tiles.png'; "
               "assert len(l.find('data').text.replace(',', ' ').split())==24";
    const fs::path py = dir / "check.py";
    std::ofstream(py) << script << "\n";
    EXPECT_EQ(std::system(("python3 '" + py.string() + "' '" + map.string() + "'").c_str()), 0) << text;
  }
}

// Control characters in names and texts: the TMX text stays well-formed XML,
// tabs and carriage returns in texts come back, and the characters XML can't
// hold are left out.
TEST(TiledWriterRaster, ControlCharactersKeepTheXmlWellFormed) {
  if (std::system("python3 -c 'import xml.etree.ElementTree' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 isn't installed: the text isn't read by it.";
  RasterCase c = Cases()[1];
  MapLayerInfo& ground = c.layers[0];
  ground.name = std::string("bell\x07 ground");
  ground.properties = {Property{"note", PropertyKind::String, "", std::string("a\tb\r\nc\x01\x1f d"), {}}};
  TiledExportTileset set;
  set.name = "tiles";
  set.image = "tiles.png";
  set.imageWidth = set.imageHeight = 32;
  set.tileWidth = set.tileHeight = 16;
  const std::string text =
      WriteTiledMap(c.layers, c.layerTilesets, {set}, 16, 16, false, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NE(text.find("value=\"a&#9;b&#13;&#10;c d\""), std::string::npos) << text;
  TempDir dir;
  const fs::path map = dir / "map.tmx";
  std::ofstream(map, std::ios::binary) << text;
  const fs::path py = dir / "check.py";
  std::ofstream(py) << "import xml.etree.ElementTree as E,sys; l=E.parse(sys.argv[1]).getroot().find('layer'); "
                       "assert l.get('name')=='bell ground', l.get('name'); "
                       "v=l.find('properties').find('property').get('value'); assert v=='a\\tb\\r\\nc d', repr(v)\n";
  EXPECT_EQ(std::system(("python3 '" + py.string() + "' '" + map.string() + "'").c_str()), 0) << text;
}

}  // namespace
}  // namespace tiled_writer_raster_test
}  // namespace qrl
