// Tiled maps whose tile set has partly clear tiles (alpha 60, 120 and 127
// over an opaque ground layer): saved again, drawn as one picture and kept
// in a project file, judged by Pillow and by Tiled's own renderer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/exports/print_items.h"
#include "app/module_host.h"
#include "app/sprites/sprite_module.h"
#include "app/tests/headless_app.h"
#include "commands/command_line.h"
#include "document/png_file.h"
#include "document/project_file.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "export/print_page.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

struct AlphaFolder : testing::TempFolder {
  AlphaFolder() : TempFolder("map_alpha") {}
};

std::string AlphaMapText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A map of 4 x 3 cells, an opaque ground layer on its first two rows and a
// collision layer over all three, and its tile set of five 16 x 16 tiles in
// a row: two opaque ground tiles, then tiles of alpha 60, 120 and 127 (the
// last also with pixels of alpha 60 in another colour), each with a clear
// 4 x 4 corner; as an RGBA PNG, or with `palette` as a
// palette PNG whose transparency table holds the alphas. With `opaque` the
// last three tiles are opaque too (their corners still clear, unless
// `corners` is false: then the picture has no clear colour at all).
void WriteIndoorMap(const AlphaFolder& folder, bool palette = false, bool opaque = false, bool corners = true) {
  std::vector<uint8_t> rgba;
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 80; ++x) {
      const int32_t tile = x / 16, tx = x % 16;
      if (tile < 2) {
        rgba.insert(rgba.end(), {uint8_t(tile ? 200 : 90), uint8_t(40 + tx / 2 * 16), uint8_t(60 + y / 2 * 16), 255});
        continue;
      }
      if (tx < 4 && y < 4 && corners) {
        rgba.insert(rgba.end(), {0, 0, 0, 0});
        continue;
      }
      const uint8_t alpha = opaque ? 255 : tile == 2 ? 60 : tile == 3 ? 120 : (tx + y) % 3 == 0 ? 60 : 127;
      rgba.insert(rgba.end(), {uint8_t(tile == 2 ? 255 : 30), uint8_t(tile == 4 ? 250 : 10 + tx),
                               uint8_t(tile == 3 ? 240 : 5), alpha});
    }
  std::vector<uint8_t> png;
  std::string error;
  if (palette)
    ASSERT_EQ(EncodePngPlain(rgba.data(), 80, 16, true, png), 0u);  // few colours: LodePNG takes a palette
  else
    ASSERT_TRUE(EncodePngRgba8(rgba, 80, 16, png, error)) << error;
  std::ofstream(folder / "indoor.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  std::ofstream(folder / "indoor.tmx") << R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="4" height="3" tilewidth="16" tileheight="16" infinite="0">
 <tileset firstgid="1" name="indoor" tilewidth="16" tileheight="16" tilecount="5" columns="5">
  <image source="indoor.png" width="80" height="16"/>
 </tileset>
 <layer id="1" name="Ground" width="4" height="3"><data encoding="csv">1,2,1,2,2,1,2,1,0,0,0,0</data></layer>
 <layer id="2" name="Collision" width="4" height="3"><data encoding="csv">3,4,5,0,5,0,3,4,3,4,5,0</data></layer>
</map>
)";
}

std::string AlphaRenderer() { return fs::exists("/usr/bin/tmxrasterizer") ? "/usr/bin/tmxrasterizer" : ""; }

// Tiled's renderer draws `map` into `png`; its messages go to `png` + ".log".
bool DrawAlphaMap(const fs::path& map, const fs::path& png) {
  const fs::path runtime = png.parent_path() / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  const std::string command = "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + runtime.string() + "' '" +
                              AlphaRenderer() + "' --no-smoothing '" + map.string() + "' '" + png.string() + "' >'" +
                              png.string() + ".log' 2>&1";
  return std::system(command.c_str()) == 0;
}

using PillowRgba = std::vector<std::array<int32_t, 4>>;

// Every pixel of each file as Pillow reads it (red, green, blue, alpha).
std::vector<PillowRgba> PillowRgbaOf(const std::vector<fs::path>& files) {
  std::vector<PillowRgba> out;
  for (const json::Value& file : testing::DescribePngs(files)) {
    PillowRgba pixels;
    if (const json::Value* rgba = file.Find("rgba"))
      for (const json::Value& p : rgba->items)
        if (p.items.size() == 4)
          pixels.push_back({int32_t(p.items[0].number), int32_t(p.items[1].number), int32_t(p.items[2].number),
                            int32_t(p.items[3].number)});
    out.push_back(std::move(pixels));
  }
  return out;
}

// How many pixels differ by more than `tolerance` in a channel (clear
// pixels' colours left out; with `premultiplied`, partly clear ones' colours
// compared premultiplied, as a renderer drawing in premultiplied bytes keeps
// them), and the first one that does.
int32_t DifferingPixels(const PillowRgba& a, const PillowRgba& b, std::string& first, bool premultiply = true,
                        int32_t tolerance = 0) {
  const auto premultiplied = [premultiply](const std::array<int32_t, 4>& p, int c) {
    const int32_t x = p[size_t(c)] * p[3];
    return p[3] == 255 || (!premultiply && p[3] != 0) ? p[size_t(c)] : (x + (x >> 8) + 0x80) >> 8;
  };
  int32_t differ = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    bool same = std::abs(a[i][3] - b[i][3]) <= tolerance;
    for (int c = 0; c < 3 && same; ++c) same = std::abs(premultiplied(a[i], c) - premultiplied(b[i], c)) <= tolerance;
    if (!same && differ++ == 0) {
      std::ostringstream text;
      text << "pixel " << i << ": " << a[i][0] << "," << a[i][1] << "," << a[i][2] << "," << a[i][3] << " against "
           << b[i][0] << "," << b[i][1] << "," << b[i][2] << "," << b[i][3];
      first = text.str();
    }
  }
  return differ + int32_t(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

std::set<int32_t> AlphaValues(const PillowRgba& pixels) {
  std::set<int32_t> out;
  for (const auto& p : pixels) out.insert(p[3]);
  return out;
}

// Saved again as TMX, as TMJ and as a Godot scene, the map's tile-set
// picture keeps every pixel's alpha, and Tiled draws both saved Tiled maps
// as it draws the original.
TEST(MapAlpha, ASavedMapKeepsItsTileSetsAlphaAndRendersAsTheOriginal) {
  if (AlphaRenderer().empty()) GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\").";
  if (testing::RunCommand("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1 && echo yes") != "yes\n")
    GTEST_SKIP() << "Pillow is not installed";
  for (const bool palette : {false, true}) {
    SCOPED_TRACE(palette ? "a palette PNG" : "an RGBA PNG");
    AlphaFolder folder;
    WriteIndoorMap(folder, palette);
    ASSERT_EQ(testing::DescribePngs({folder / "indoor.png"})[0].Find("colourType")->number, palette ? 3 : 6);
    testing::HeadlessApp f(testing::NoSettingsNoCanvas());
    Session* map = f.app.OpenFile((folder / "indoor.tmx").string());
    ASSERT_NE(map, nullptr);
    std::string error;
    ASSERT_TRUE(f.app.maps->SaveTiledMap(map, (folder / "saved.tmx").string(), error)) << error;
    ASSERT_TRUE(f.app.maps->SaveTiledMap(map, (folder / "saved.tmj").string(), error)) << error;
    ASSERT_TRUE(f.app.maps->SaveGodotScene(map, (folder / "godot.tscn").string(), "", error)) << error;
    ASSERT_TRUE(fs::exists(folder / "saved indoor tiles.png")) << AlphaMapText(folder / "saved.tmx");
    for (const char* name : {"indoor.tmx", "saved.tmx", "saved.tmj"})
      ASSERT_TRUE(DrawAlphaMap(folder / name, folder / (std::string(name) + ".png")))
          << AlphaMapText(folder / (std::string(name) + ".png.log"));

    const std::vector<PillowRgba> seen =
        PillowRgbaOf({folder / "indoor.png", folder / "saved indoor tiles.png", folder / "indoor.tmx.png",
                      folder / "saved.tmx.png", folder / "saved.tmj.png", folder / "godot indoor tiles.png"});
    ASSERT_EQ(seen[0].size(), size_t(80 * 16));
    EXPECT_EQ(AlphaValues(seen[1]), (std::set<int32_t>{0, 60, 120, 127, 255}));
    std::string first;
    EXPECT_EQ(DifferingPixels(seen[0], seen[1], first, false), 0) << "the tile-set picture: " << first;
    EXPECT_EQ(DifferingPixels(seen[0], seen[5], first, false), 0) << "the Godot tile-set picture: " << first;
    ASSERT_EQ(seen[2].size(), size_t(64 * 48));
    for (size_t k : {3u, 4u}) {
      SCOPED_TRACE(k == 3 ? "TMX" : "TMJ");
      EXPECT_EQ(DifferingPixels(seen[2], seen[k], first), 0) << first;
    }
  }
}

// A tile set whose colours with their alphas need more than 256 numbers
// (smooth ramps at four alphas) is fitted in its colours only: every
// pixel's alpha is kept exactly.
TEST(MapAlpha, ATileSetOfTooManyColoursKeepsEveryAlpha) {
  if (testing::RunCommand("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1 && echo yes") != "yes\n")
    GTEST_SKIP() << "Pillow is not installed";
  AlphaFolder folder;
  WriteIndoorMap(folder);
  std::vector<uint8_t> rgba;
  const uint8_t alphas[] = {255, 60, 120, 127, 255};
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 80; ++x)
      rgba.insert(rgba.end(), {uint8_t(x * 3), uint8_t(y * 16), uint8_t((x * 7 + y * 5) & 255),
                               x % 16 < 2 && y < 2 ? uint8_t(0) : alphas[x / 16]});
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(EncodePngRgba8(rgba, 80, 16, png, error)) << error;
  std::ofstream(folder / "indoor.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  testing::HeadlessApp f(testing::NoSettingsNoCanvas());
  Session* map = f.app.OpenFile((folder / "indoor.tmx").string());
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(f.app.maps->SaveTiledMap(map, (folder / "saved.tmx").string(), error)) << error;
  const std::vector<PillowRgba> seen = PillowRgbaOf({folder / "indoor.png", folder / "saved indoor tiles.png"});
  ASSERT_EQ(seen[0].size(), size_t(80 * 16));
  ASSERT_EQ(seen[1].size(), seen[0].size());
  int32_t alphaDiffers = 0;
  for (size_t i = 0; i < seen[0].size(); ++i) alphaDiffers += seen[0][i][3] != seen[1][i][3];
  EXPECT_EQ(alphaDiffers, 0);
  EXPECT_EQ(AlphaValues(seen[1]), (std::set<int32_t>{0, 60, 120, 127, 255}));
}

// Map to picture lays the partly clear tiles over the ground as Tiled's
// renderer does (source over), not as opaque colours.
TEST(MapAlpha, MapToPictureLaysPartlyClearTilesOverTheGround) {
  if (AlphaRenderer().empty()) GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\").";
  if (testing::RunCommand("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1 && echo yes") != "yes\n")
    GTEST_SKIP() << "Pillow is not installed";
  AlphaFolder folder;
  WriteIndoorMap(folder);
  ASSERT_TRUE(DrawAlphaMap(folder / "indoor.tmx", folder / "tiled.png")) << AlphaMapText(folder / "tiled.png.log");
  testing::HeadlessApp f(testing::NoSettingsNoCanvas());
  ASSERT_NE(f.app.OpenFile((folder / "indoor.tmx").string()), nullptr);
  const cmd::Result made = f.app.RunCommandLine("map.to_picture path=\"" + (folder / "ours.png").string() + "\"");
  ASSERT_TRUE(made.ok) << made.message;
  const std::vector<PillowRgba> seen = PillowRgbaOf({folder / "tiled.png", folder / "ours.png"});
  ASSERT_EQ(seen[0].size(), size_t(64 * 48));
  std::string first;
  EXPECT_EQ(DifferingPixels(seen[0], seen[1], first), 0) << first;
}

// A layer's tint (Tiled's tintcolor, alpha first) multiplies its tiles'
// colours and alphas as Tiled's renderer does, over opaque tiles (with clear
// corners) and over partly clear ones, with the layer whole and half
// see-through: map to picture draws what Tiled draws from the original, and
// the map saved again keeps the tint and draws in Tiled as the original.
// (Tiled blends a layer's opacity in steps of its own: up to 2 apart there.)
// A palette tile set without any clear colour Tiled's renderer tints
// otherwise (a half-clear tint replaces what lies below): there the program
// draws the tint as everywhere else, and the map saved again (its tile set
// then has a clear colour) draws in Tiled as the program draws it.
TEST(MapAlpha, TintedLayersDrawAsTiledDrawsThem) {
  if (AlphaRenderer().empty()) GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\").";
  if (testing::RunCommand("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1 && echo yes") != "yes\n")
    GTEST_SKIP() << "Pillow is not installed";
  struct Case {
    bool opaque;
    const char* tint;
    const char* opacity;
    int32_t tolerance;
    bool clearColour = true;
  };
  for (const Case& c : {Case{true, "#80ff8040", "1", 0}, Case{false, "#80ff8040", "1", 0},
                        Case{false, "#ff808080", "1", 0}, Case{true, "#40ffffff", "1", 1},
                        Case{false, "#c0102030", "0.5", 2}, Case{true, "#80ff8040", "1", 0, false}}) {
    SCOPED_TRACE(std::string(c.opaque ? "opaque tiles, " : "partly clear tiles, ") + c.tint + " at " + c.opacity +
                 (c.clearColour ? "" : ", no clear colour"));
    AlphaFolder folder;
    WriteIndoorMap(folder, true, c.opaque, c.clearColour);
    std::string text = AlphaMapText(folder / "indoor.tmx");
    const std::string layer = R"(name="Collision" width="4" height="3")";
    const size_t at = text.find(layer);
    ASSERT_NE(at, std::string::npos);
    text.insert(at + layer.size(), std::string(" tintcolor=\"") + c.tint + "\" opacity=\"" + c.opacity + "\"");
    std::ofstream(folder / "indoor.tmx") << text;
    ASSERT_TRUE(DrawAlphaMap(folder / "indoor.tmx", folder / "tiled.png")) << AlphaMapText(folder / "tiled.png.log");
    testing::HeadlessApp f(testing::NoSettingsNoCanvas());
    Session* map = f.app.OpenFile((folder / "indoor.tmx").string());
    ASSERT_NE(map, nullptr);
    const cmd::Result made = f.app.RunCommandLine("map.to_picture path=\"" + (folder / "ours.png").string() + "\"");
    ASSERT_TRUE(made.ok) << made.message;
    std::string error;
    ASSERT_TRUE(f.app.maps->SaveTiledMap(map, (folder / "saved.tmx").string(), error)) << error;
    EXPECT_NE(AlphaMapText(folder / "saved.tmx").find(std::string("tintcolor=\"") + c.tint + "\""), std::string::npos);
    ASSERT_TRUE(DrawAlphaMap(folder / "saved.tmx", folder / "saved.png")) << AlphaMapText(folder / "saved.png.log");
    const std::vector<PillowRgba> seen = PillowRgbaOf({folder / "tiled.png", folder / "ours.png", folder / "saved.png"});
    ASSERT_EQ(seen[0].size(), size_t(64 * 48));
    std::string first;
    if (!c.clearColour) {
      EXPECT_EQ(testing::DescribePngs({folder / "indoor.png"})[0].Find("colourType")->number, 3);
      EXPECT_EQ(DifferingPixels(seen[2], seen[1], first, true, c.tolerance), 0) << "map to picture: " << first;
      continue;
    }
    EXPECT_EQ(DifferingPixels(seen[0], seen[1], first, true, c.tolerance), 0) << "map to picture: " << first;
    EXPECT_EQ(DifferingPixels(seen[0], seen[2], first, true, c.tolerance), 0) << "saved again: " << first;
  }
}

// A map of 4 x 3 cells of 8 x 8 tiles, each tile of one colour: an opaque
// ground of two colours on every cell, and over it a layer tinted `tint`
// (none when empty) of tiles of alpha 60 and 127 and an opaque one, some
// cells empty; the tile set a palette PNG.
void WriteUniformTileMap(const AlphaFolder& folder, const std::string& tint) {
  const std::array<std::array<uint8_t, 4>, 5> colours = {{{90, 40, 60, 255},
                                                          {200, 120, 30, 255},
                                                          {255, 14, 5, 60},
                                                          {30, 250, 5, 127},
                                                          {20, 90, 240, 255}}};
  std::vector<uint8_t> rgba;
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 40; ++x) rgba.insert(rgba.end(), colours[size_t(x / 8)].begin(), colours[size_t(x / 8)].end());
  std::vector<uint8_t> png;
  ASSERT_EQ(EncodePngPlain(rgba.data(), 40, 8, true, png), 0u);
  std::ofstream(folder / "uniform.png", std::ios::binary)
      .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  std::ofstream(folder / "uniform.tmx") << R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="orthogonal" renderorder="right-down" width="4" height="3" tilewidth="8" tileheight="8" infinite="0">
 <tileset firstgid="1" name="uniform" tilewidth="8" tileheight="8" tilecount="5" columns="5">
  <image source="uniform.png" width="40" height="8"/>
 </tileset>
 <layer id="1" name="Ground" width="4" height="3"><data encoding="csv">1,2,1,2,2,1,2,1,1,2,1,2</data></layer>
 <layer id="2" name="Top" width="4" height="3")"
                                       << (tint.empty() ? "" : " tintcolor=\"" + tint + "\"") << R"(><data encoding="csv">3,4,5,0,5,0,3,4,3,4,5,0</data></layer>
</map>
)";
}

// Printed, the map and its overview (a dot a tile) show the partly clear
// and tinted tiles laid over the ground as Tiled's renderer draws them, and
// so do the overview's picture ("Make a picture of it") and the printed page
// as pdftoppm draws it.
TEST(MapAlpha, ThePrintedMapAndItsOverviewLayPartlyClearTilesOverTheGround) {
  if (AlphaRenderer().empty()) GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\").";
  if (testing::RunCommand("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1 && echo yes") != "yes\n")
    GTEST_SKIP() << "Pillow is not installed";
  const bool pdftoppm = fs::exists("/usr/bin/pdftoppm");
  for (const std::string tint : {"", "#80ff8040"}) {
    SCOPED_TRACE(tint.empty() ? "no tint" : tint);
    AlphaFolder folder;
    WriteUniformTileMap(folder, tint);
    ASSERT_TRUE(DrawAlphaMap(folder / "uniform.tmx", folder / "tiled.png")) << AlphaMapText(folder / "tiled.png.log");
    testing::HeadlessApp f(testing::NoSettingsNoCanvas());
    ASSERT_NE(f.app.OpenFile((folder / "uniform.tmx").string()), nullptr);
    View* view = f.app.workspace.activeView;
    ASSERT_NE(view, nullptr);
    std::string message;
    const std::vector<PrintItem> map =
        BuildPrintItems(ModuleHost::Of(f.app).Context(), *f.app.maps, *view, PrintWhat::Map, false, message);
    ASSERT_EQ(map.size(), 1u) << message;
    f.app.maps->overview.dotChoice = 2;  // a dot a tile
    const std::vector<PrintItem> overview =
        BuildPrintItems(ModuleHost::Of(f.app).Context(), *f.app.maps, *view, PrintWhat::MapOverview, false, message);
    ASSERT_EQ(overview.size(), 1u) << message;
    const PillowRgba tiled = PillowRgbaOf({folder / "tiled.png"})[0];
    ASSERT_EQ(tiled.size(), size_t(32 * 24));
    const auto pixelsOf = [](const PrintItem& item) {
      PillowRgba out;
      for (size_t i = 0; i + 3 < item.rgba.size(); i += 4)
        out.push_back({item.rgba[i], item.rgba[i + 1], item.rgba[i + 2], item.rgba[i + 3]});
      return out;
    };
    std::string first;
    EXPECT_EQ(DifferingPixels(tiled, pixelsOf(map[0]), first), 0) << "the map: " << first;
    // A dot a cell, in the colour Tiled draws the cell in.
    ASSERT_EQ(overview[0].width, 4);
    ASSERT_EQ(overview[0].height, 3);
    PillowRgba cells;
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 4; ++x) cells.push_back(tiled[size_t(y * 8 + 4) * 32 + size_t(x * 8 + 4)]);
    EXPECT_EQ(DifferingPixels(cells, pixelsOf(overview[0]), first), 0) << "the overview: " << first;
    // "Make a picture of it" makes the picture the overview shows, as Pillow
    // reads it exported.
    const size_t sessions = f.app.workspace.sessions.size();
    const cmd::Result made = f.app.RunCommandLine("map.overview_picture dots=2");
    ASSERT_TRUE(made.ok) << made.message;
    ASSERT_EQ(f.app.workspace.sessions.size(), sessions + 1);
    const cmd::Result exported = f.app.RunCommandLine(
        cmd::FormatLine("file.export", {{"format", "PNG"}, {"path", (folder / "overview.png").string()}}));
    ASSERT_TRUE(exported.ok) << exported.message;
    EXPECT_EQ(DifferingPixels(cells, PillowRgbaOf({folder / "overview.png"})[0], first), 0)
        << "the overview's picture: " << first;

    if (!pdftoppm) continue;
    const PrintPaper paper{210, 297, 10};
    const PrintLayout layout = LayoutPrintPages(map, paper, PrintSettings{}, 300);
    ASSERT_EQ(layout.pages.size(), 1u);
    ASSERT_EQ(layout.pages[0].placements.size(), 1u);
    std::vector<uint8_t> pdf;
    ASSERT_TRUE(WritePdf(map, layout, PrintSettings{}, paper, pdf, message)) << message;
    std::ofstream(folder / "map.pdf", std::ios::binary).write(reinterpret_cast<const char*>(pdf.data()), std::streamsize(pdf.size()));
    // The part of the page the map is printed on, as pdftoppm draws it.
    const PrintPlacement& at = layout.pages[0].placements[0];
    const int32_t cropW = int32_t(32 * at.dotsX), cropH = int32_t(24 * at.dotsY);
    ASSERT_EQ(std::system(("/usr/bin/pdftoppm -r 300 -singlefile -x " + std::to_string(int32_t(at.x)) + " -y " +
                           std::to_string(int32_t(at.y)) + " -W " + std::to_string(cropW) + " -H " +
                           std::to_string(cropH) + " '" + (folder / "map.pdf").string() + "' '" +
                           (folder / "page").string() + "'")
                              .c_str()),
              0);
    std::ifstream ppm(folder / "page.ppm", std::ios::binary);
    std::string magic;
    int32_t pw = 0, ph = 0, depth = 0;
    ppm >> magic >> pw >> ph >> depth;
    ppm.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(pw, cropW);
    std::vector<uint8_t> rgb(size_t(pw) * size_t(ph) * 3);
    ppm.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    ASSERT_TRUE(ppm.good());
    // Each map pixel's middle; the map is opaque, so the paper doesn't show
    // through.
    PillowRgba printed;
    for (int32_t y = 0; y < 24; ++y)
      for (int32_t x = 0; x < 32; ++x) {
        const size_t px = size_t((x + 0.5) * at.dotsX), py = size_t((y + 0.5) * at.dotsY);
        const uint8_t* p = &rgb[(py * size_t(pw) + px) * 3];
        printed.push_back({p[0], p[1], p[2], 255});
      }
    EXPECT_EQ(DifferingPixels(tiled, printed, first, true, 1), 0) << "the printed page: " << first;
  }
}

// A tile map as a sprite's scene shows its partly clear and tinted tiles
// laid over the ground as Tiled's renderer draws them.
TEST(MapAlpha, ASpritesSceneOverAMapLaysPartlyClearTilesOverTheGround) {
  if (AlphaRenderer().empty()) GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\").";
  if (testing::RunCommand("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1 && echo yes") != "yes\n")
    GTEST_SKIP() << "Pillow is not installed";
  AlphaFolder folder;
  WriteUniformTileMap(folder, "#80ff8040");
  ASSERT_TRUE(DrawAlphaMap(folder / "uniform.tmx", folder / "tiled.png")) << AlphaMapText(folder / "tiled.png.log");
  testing::HeadlessApp f(testing::NoSettingsNoCanvas());
  Session* map = f.app.OpenFile((folder / "uniform.tmx").string());
  ASSERT_NE(map, nullptr);
  f.Open(testing::BlankPicture(16, 16, 16));  // the sprite's picture, in front
  f.app.sprites->ChooseScene(map->id);
  std::vector<uint8_t> rgba;
  ASSERT_EQ(f.app.sprites->PrepareScenePreview(0, 0, 32, 24, rgba), ScenePreviewStep::Remake);
  ASSERT_EQ(rgba.size(), size_t(32 * 24 * 4));
  PillowRgba ours;
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) ours.push_back({rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]});
  std::string first;
  EXPECT_EQ(DifferingPixels(PillowRgbaOf({folder / "tiled.png"})[0], ours, first), 0) << first;
}

// A tile set kept in a project file opens with the same alphas, and writes
// the same picture.
TEST(MapAlpha, AProjectFileKeepsTheTileSetsAlpha) {
  if (testing::RunCommand("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1 && echo yes") != "yes\n")
    GTEST_SKIP() << "Pillow is not installed";
  AlphaFolder folder;
  WriteIndoorMap(folder);
  testing::HeadlessApp f(testing::NoSettingsNoCanvas());
  Session* map = f.app.OpenFile((folder / "indoor.tmx").string());
  ASSERT_NE(map, nullptr);
  const Document* tiles = f.app.workspace.tileSets.Find(map->map->tileSet);
  ASSERT_NE(tiles, nullptr);
  std::string error;
  ASSERT_TRUE(SaveProjectFile(folder / "tiles.qrx", *tiles, error)) << error;
  const std::unique_ptr<Document> back = ReadProjectFile(folder / "tiles.qrx", error);
  ASSERT_NE(back, nullptr) << error;
  ASSERT_FALSE(back->palettes.empty());
  EXPECT_EQ(back->palettes, tiles->palettes);
  ASSERT_TRUE(back->EncodePng(folder / "back.png", true, 0, back->VisibleLayerMask(), error)) << error;
  const std::vector<PillowRgba> seen = PillowRgbaOf({folder / "indoor.png", folder / "back.png"});
  std::string first;
  EXPECT_EQ(DifferingPixels(seen[0], seen[1], first, false), 0) << first;
}

// ---- soft-edged tiles on an isometric map ----

// Writes soft.png with Pillow: four 64 x 64 tiles for a 64 x 32 isometric
// grid, each a diamond on its bottom half whose edge fades out over a few
// pixels, and a half-clear post standing above it, so that the art of
// neighbouring cells overlaps in partly clear pixels. `many`: gentle colour
// ramps and alphas of every step (far more than 256 colour and alpha
// pairs); otherwise one colour a tile and five alphas.
bool WriteSoftTiles(const fs::path& folder, bool many) {
  const fs::path script = folder / "soft_tiles.py";
  std::ofstream(script) << R"(import sys
from PIL import Image
many = sys.argv[1] == "many"
image = Image.new("RGBA", (256, 64), (0, 0, 0, 0))
px = image.load()
colours = [(70, 150, 40), (200, 180, 90), (40, 90, 200), (150, 60, 130)]
for t in range(4):
    for y in range(64):
        for x in range(64):
            d = abs(x + 0.5 - 32) / 32 + abs(y + 0.5 - 48) / 16
            edge = (1 - d) * 16
            r, g, b = colours[t]
            a = 0
            if edge > 0:
                if many:
                    a = max(1, min(255, int(edge * 255 / 6)))
                    r, g, b = r + x // 3, g + y // 3, b + (x + y) // 8
                else:
                    a = 255 if edge >= 5 else [50, 100, 150, 200, 220][int(edge)]
            if 26 <= x < 38 and 6 <= y < 40 and a == 0:
                r, g, b = 250 - t * 40, 240, 30 + t * 50
                a = 60 + ((x * 7 + y * 3) % 130 if many else (t * 30))
            px[t * 64 + x, y] = (r, g, b, a)
image.save(sys.argv[2])
)";
  return testing::RunCommand("/usr/bin/python3 '" + script.string() + "' " + (many ? "many" : "few") + " '" +
                             (folder / "soft.png").string() + "' && echo ok") == "ok\n";
}

// An isometric map of 6 x 6 cells of 64 x 32 on soft.png: a full ground layer
// and a sparse layer over it.
void WriteSoftMap(const fs::path& folder) {
  std::ofstream(folder / "soft.tmx") << R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.8" orientation="isometric" renderorder="right-down" width="6" height="6" tilewidth="64" tileheight="32" infinite="0">
 <tileset firstgid="1" name="soft" tilewidth="64" tileheight="64" tilecount="4" columns="4">
  <image source="soft.png" width="256" height="64"/>
 </tileset>
 <layer id="1" name="Ground" width="6" height="6"><data encoding="csv">1,2,3,4,1,2,2,3,4,1,2,3,3,4,1,2,3,4,4,1,2,3,4,1,1,2,3,4,1,2,2,3,4,1,2,3</data></layer>
 <layer id="2" name="Over" width="6" height="6"><data encoding="csv">0,4,0,0,3,0,0,0,1,0,0,0,2,0,0,4,0,0,0,0,3,0,0,1,0,1,0,0,0,0,0,0,0,2,0,4</data></layer>
</map>
)";
}

// How two pictures differ, channel by channel in premultiplied bytes (as a
// renderer working in them keeps partly clear pixels), alpha included.
struct SoftGap {
  int32_t beyond = 0;   // pixels with a channel off by more than the tolerance
  int32_t largest = 0;  // the largest channel difference
  int32_t differ = 0;   // pixels not equal
};

// Pixel (x, y) of `a` (aw pixels wide) against (x + dx, y + dy) of `b` (bw
// wide), over `a`.
SoftGap SoftDifference(const PillowRgba& a, int32_t aw, const PillowRgba& b, int32_t bw, int32_t dx, int32_t dy,
                       int32_t tolerance) {
  SoftGap gap;
  const auto premultiplied = [](const std::array<int32_t, 4>& p, int c) {
    if (c == 3 || p[3] == 255) return p[size_t(c)];
    const int32_t x = p[size_t(c)] * p[3];
    return (x + (x >> 8) + 0x80) >> 8;
  };
  for (size_t i = 0; i < a.size() && aw > 0; ++i) {
    const int32_t x = int32_t(i % size_t(aw)) + dx, y = int32_t(i / size_t(aw)) + dy;
    const size_t j = size_t(y) * size_t(bw) + size_t(x);
    const std::array<int32_t, 4> clear{0, 0, 0, 0};
    const std::array<int32_t, 4>& q = x >= 0 && y >= 0 && x < bw && j < b.size() ? b[j] : clear;
    int32_t most = 0;
    for (int c = 0; c < 4; ++c) most = std::max(most, std::abs(premultiplied(a[i], c) - premultiplied(q, c)));
    gap.differ += most != 0;
    gap.beyond += most > tolerance;
    gap.largest = std::max(gap.largest, most);
  }
  return gap;
}

// A soft-edged isometric map: map.to_picture draws it as Tiled's renderer
// does, each tile laid over the cells drawn before it (within a step or two
// of rounding: Tiled keeps each pixel premultiplied); the tile set that fits
// in 256 colour and alpha pairs stays exact, the one that needs far more is
// fitted in colours and alphas together, keeps partly clear alphas when
// opened and in the tile-set picture written again, and says it was fitted.
TEST(MapAlpha, SoftEdgedIsometricTilesAreLaidOverOneAnotherAsTiledDrawsThem) {
  if (AlphaRenderer().empty()) GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\").";
  if (testing::RunCommand("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1 && echo yes") != "yes\n")
    GTEST_SKIP() << "Pillow is not installed";
  for (const bool many : {false, true}) {
    SCOPED_TRACE(many ? "more than 256 colour and alpha pairs" : "few colour and alpha pairs");
    AlphaFolder folder;
    ASSERT_TRUE(WriteSoftTiles(folder.path(), many));
    WriteSoftMap(folder.path());
    ASSERT_TRUE(DrawAlphaMap(folder / "soft.tmx", folder / "tiled.png")) << AlphaMapText(folder / "tiled.png.log");
    testing::HeadlessApp f(testing::NoSettingsNoCanvas());
    std::string shown;
    f.app.shell.hooks.showMessage = [&](App::MessageKind, const std::string&, const std::string& text) {
      shown += text;
    };
    Session* map = f.app.OpenFile((folder / "soft.tmx").string());
    ASSERT_NE(map, nullptr);
    // The tiles are taller than the map's cells: they make a tile set of
    // their own beside the map's (empty) one.
    const bool fitted = shown.find("The 64 x 64 tiles have more than 256 colours: fitted to 256.") != std::string::npos;
    EXPECT_EQ(fitted, many) << shown;
    const Document* tiles = nullptr;
    for (const auto& session : f.app.workspace.sessions)
      if (session->DisplayName() == "soft tiles 64x64") tiles = session->document.get();
    ASSERT_NE(tiles, nullptr);
    ASSERT_FALSE(tiles->palettes.empty());
    std::set<int32_t> partAlphas;
    for (const uint8_t a : tiles->palettes[0].alpha)
      if (a != 0 && a != 255) partAlphas.insert(a);
    EXPECT_GE(partAlphas.size(), size_t(5)) << shown;

    const cmd::Result made = f.app.RunCommandLine("map.to_picture path=\"" + (folder / "ours.png").string() + "\"");
    ASSERT_TRUE(made.ok) << made.message;
    std::string error;
    ASSERT_TRUE(f.app.maps->SaveTiledMap(map, (folder / "saved.tmx").string(), error)) << error;
    ASSERT_TRUE(DrawAlphaMap(folder / "saved.tmx", folder / "saved.png")) << AlphaMapText(folder / "saved.png.log");
    const std::vector<json::Value> described =
        testing::DescribePngs({folder / "tiled.png", folder / "ours.png", folder / "saved.png"});
    const int32_t tiledWidth = int32_t(described[0].Find("width")->number);
    const int32_t oursWidth = int32_t(described[1].Find("width")->number);
    const int32_t savedWidth = int32_t(described[2].Find("width")->number);
    EXPECT_EQ(savedWidth, tiledWidth);
    const std::vector<PillowRgba> seen = PillowRgbaOf(
        {folder / "tiled.png", folder / "ours.png", folder / "saved.png", folder / "soft.png",
         folder / "saved soft tiles 64x64.png"});
    ASSERT_FALSE(seen[0].empty());
    // Our picture takes in the tall tiles' overhang above the map: Tiled's
    // lies 32 pixels down in it.
    const SoftGap drawn = SoftDifference(seen[0], tiledWidth, seen[1], oursWidth, 0, 32, 2);
    const SoftGap again = SoftDifference(seen[0], tiledWidth, seen[2], savedWidth, 0, 0, 2);
    std::printf("%s: map.to_picture against Tiled: %d pixels differ, %d by more than 2, at most %d; Tiled's drawing "
                "of the saved map against the original's: %d differ, %d by more than 2, at most %d\n",
                many ? "many pairs" : "few pairs", drawn.differ, drawn.beyond, drawn.largest, again.differ,
                again.beyond, again.largest);
    // The saved tile-set picture keeps partly clear alphas: every one for the
    // set that fits, close ones (within 16) for the fitted set.
    std::set<int32_t> written;
    for (const int32_t a : AlphaValues(seen[4]))
      if (a != 0 && a != 255) written.insert(a);
    int32_t alphaOff = 0;
    ASSERT_EQ(seen[3].size(), seen[4].size());
    for (size_t i = 0; i < seen[3].size(); ++i) alphaOff = std::max(alphaOff, std::abs(seen[3][i][3] - seen[4][i][3]));
    std::printf("  partly clear alphas: %zu in soft.png, %zu in the saved tile-set picture (at most %d off)\n",
                AlphaValues(seen[3]).size() - 2, written.size(), alphaOff);
    if (!many) {
      EXPECT_EQ(drawn.beyond, 0);
      EXPECT_EQ(again.differ, 0);
      std::string first;
      EXPECT_EQ(DifferingPixels(seen[3], seen[4], first, false), 0) << "the tile-set picture: " << first;
    } else {
      EXPECT_GE(written.size(), size_t(16));
      EXPECT_LE(alphaOff, 16);
      EXPECT_LE(drawn.largest, 32);
      EXPECT_LE(again.largest, 32);
      EXPECT_LE(drawn.beyond, int32_t(seen[0].size() / 4));
    }
  }
}

}  // namespace
}  // namespace qrl
