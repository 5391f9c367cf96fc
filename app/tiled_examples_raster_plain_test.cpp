// Every example map of Debian's tiled package, opened in the program and
// flattened by the core, against Tiled's own renderer (tmxrasterizer) drawing
// the original file: the tile layers pixel for pixel. Tile sets of more
// colours than a palette holds are fitted to 256 colours when they open, so
// those maps are held to the fit's error instead (soft-edged ones in their
// alphas too); layers drawn half see-through by Tiled are drawn whole by the
// program (a palette picture has no blending), and are left out of the
// comparison by name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "app/tests/headless_app.h"
#include "document/map_picture.h"
#include "document/png_file.h"
#include "document/picture_import.h"
#include "document/tests/png_test_support.h"
#include "interchange/tiled_loader.h"
#include "interchange/tests/tiled_examples.h"

namespace qrl {
namespace tiled_examples_raster_test {
namespace {

namespace fs = std::filesystem;

using tiled_test::ExamplesFolder;

bool HaveRasterizer() { return std::system("command -v tmxrasterizer >/dev/null 2>&1") == 0; }

// How far the program's picture of a map is from Tiled's.
struct Difference {
  int32_t width = 0, height = 0;        // the program's picture
  int32_t tiledWidth = 0, tiledHeight = 0;
  int64_t pixels = 0;                   // compared
  int64_t coverage = 0;                 // drawn in one picture, empty in the other
  int64_t colour = 0;                   // drawn in both, in other colours
  int32_t largest = 0;                  // the largest channel difference of those
  int64_t drawn = 0;                    // drawn in both
  int64_t error = 0;                    // the sum of the largest channel differences of those
  int64_t beyondFit = 0;                // in other colours by more than a fit's error (12)
  // Every pixel in premultiplied colour and alpha (as a renderer in
  // premultiplied bytes keeps them): the sum of the largest channel
  // differences, and the largest alpha difference.
  int64_t premultipliedError = 0;
  int32_t largestAlpha = 0;
  double MeanError() const { return drawn ? double(error) / double(drawn) : 0.0; }
  double MeanPremultipliedError() const { return pixels ? double(premultipliedError) / double(pixels) : 0.0; }
};

// The map's tile layers that the comparison draws: visible ones, and not
// those Tiled blends with what lies below.
std::vector<std::string> ComparedLayers(const TiledMap& map) {
  std::vector<std::string> names;
  for (const TiledLayer& layer : map.layers)
    if (!layer.isObjectLayer && !layer.isImageLayer && layer.visible && layer.opacity >= 1.0) names.push_back(layer.name);
  return names;
}

// The program's map as it shows it, in 32-bit colours, see-through pixels 0:
// each layer drawn in its palette (a layer on a tile set of its own
// colours in that tile set's), the later layers over the earlier.
DecodedImage OurPicture(App& app, Session& session, const std::set<std::string>& shown) {
  const CanvasHead& doc = session.Head();
  std::vector<MapLayerInfo> layers = session.map->GatheredLayers();
  // A layer of tiles of another size than the map's cells comes in as a
  // layer of its own, named after it with the size added.
  for (MapLayerInfo& layer : layers) {
    const size_t cut = layer.name.rfind(" (");
    if (!shown.count(layer.name) && !(cut != std::string::npos && shown.count(layer.name.substr(0, cut))))
      layer.visible = false;
  }
  std::vector<std::vector<uint8_t>> store;
  const std::vector<LayerSheet> sheets = app.maps->FlattenLayerSheets(session, store);
  DecodedImage ours;
  ours.width = doc.width;
  ours.height = doc.height;
  // Each layer in its colours, partly clear ones laid over those below.
  const std::vector<Rgb> palette = doc.palettes[0].WithBankColours();
  const MapLayerColours colours = app.maps->OwnLayerColours(session, layers, palette, doc.seeThrough);
  FlattenMapLayersInColour(layers, doc.width, doc.height, sheets, palette, doc.seeThrough, colours, ours.rgba);
  return ours;
}

// Tiled's pixel (x, y) against the program's (x + dx, y + dy), over Tiled's picture.
Difference Compare(const DecodedImage& ours, const DecodedImage& tiled, int32_t dx, int32_t dy, int32_t every = 1) {
  Difference d;
  d.width = ours.width;
  d.height = ours.height;
  d.tiledWidth = tiled.width;
  d.tiledHeight = tiled.height;
  for (int32_t y = 0; y < tiled.height; y += every)
    for (int32_t x = 0; x < tiled.width; x += every) {
      const int32_t ox = x + dx, oy = y + dy;
      const uint32_t theirs = tiled.rgba[size_t(y) * size_t(tiled.width) + size_t(x)];
      const uint32_t mine = ox >= 0 && oy >= 0 && ox < ours.width && oy < ours.height
                                ? ours.rgba[size_t(oy) * size_t(ours.width) + size_t(ox)]
                                : 0u;
      ++d.pixels;
      int32_t premultiplied = 0;
      for (int shift = 0; shift < 32; shift += 8) {
        const auto channel = [shift](uint32_t c) {
          const int32_t v = int32_t((c >> shift) & 255), a = int32_t(c >> 24);
          return shift == 24 ? v : (v * a + 127) / 255;
        };
        premultiplied = std::max(premultiplied, std::abs(channel(mine) - channel(theirs)));
      }
      d.premultipliedError += premultiplied;
      d.largestAlpha = std::max(d.largestAlpha, std::abs(int32_t(mine >> 24) - int32_t(theirs >> 24)));
      const bool oursDrawn = (mine >> 24) >= 128, theirsDrawn = (theirs >> 24) >= 128;
      if (oursDrawn != theirsDrawn) {
        ++d.coverage;
        continue;
      }
      if (!oursDrawn) continue;
      ++d.drawn;
      int32_t most = 0;
      for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(int32_t((mine >> shift) & 255) - int32_t((theirs >> shift) & 255)));
      d.error += most;
      if (most > 12) ++d.beyondFit;
      if (most) {
        ++d.colour;
        d.largest = std::max(d.largest, most);
      }
    }
  return d;
}

// True when no shift of up to two pixels from (dx, dy) matches Tiled's
// picture better than (dx, dy) does, and unshifted matches it worse, on a
// sample of the pixels.
bool BestNearby(const DecodedImage& ours, const DecodedImage& tiled, int32_t dx, int32_t dy) {
  const auto misses = [&](int32_t x, int32_t y) {
    const Difference d = Compare(ours, tiled, x, y, 3);
    return d.coverage + d.colour;
  };
  const int64_t at = misses(dx, dy);
  if ((dx || dy) && misses(0, 0) <= at) return false;
  for (int32_t y = dy - 2; y <= dy + 2; ++y)
    for (int32_t x = dx - 2; x <= dx + 2; ++x)
      if (misses(x, y) < at) return false;
  return true;
}

TEST(TiledExamples, TheProgramFlattensEveryExampleMapAsTiledDrawsIt) {
  const fs::path source = ExamplesFolder();
  if (source.empty()) GTEST_SKIP() << "The tiled package's examples aren't installed (apt-get install tiled).";
  if (!HaveRasterizer()) GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\").";
  testing::TempFolder folder("tiled_examples_raster");
  const fs::path copy = folder / "examples";
  fs::copy(source, copy, fs::copy_options::recursive);
  ASSERT_EQ(std::system(("find '" + copy.string() + "' -name '*.gz' -exec gunzip -f {} +").c_str()), 0);
  const fs::path runtime = folder / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);

  // What each map shows against Tiled's picture. "shift" is where Tiled's
  // picture lies in the program's: the program's canvas takes in the top
  // and right overhang of tiles taller or wider than the cells, which
  // Tiled's renderer cuts at the map's edge; the tile sets' drawing offsets
  // (Tiled's "tileoffset") move the tiles within the canvas as Tiled moves
  // them.
  enum Kind {
    kExact,       // pixel for pixel
    kFitted,      // tile sets of more than 256 colours, fitted when opened: the fit's error only
    kSoft,        // soft-edged tile sets of thousands of colours, fitted in colours and alphas together: a
                  // small mean error, partly clear pixels included, and alphas near Tiled's
    kTurned,      // a fitted tile set (371 colours) turned 60 and 120 degrees on a hexagonal map: the fit's
                  // error, and at most 1% drawn in one only or off by more (the turned tiles' sampled edges)
  };
  struct Expected {
    int32_t dx = 0, dy = 0;
    Kind kind = kExact;
    int32_t width = 0, height = 0;  // the program's canvas, when it is not Tiled's picture's size
  };
  const std::map<std::string, Expected> expected = {
      {"desert.tmx", {0, 0, kFitted}},
      {"hexagonal-mini.tmx", {0, 6, kFitted, 291, 189}},  // tiles 18 x 18 on cells 14 x 12, drawn a pixel lower (tileoffset)
      {"isometric_grass_and_water.tmx", {0, 32, kSoft, 1600, 832}},            // tiles 64 x 64, drawn 16 lower (tileoffset)
      {"isometric_staggered_grass_and_water.tmx", {0, 32, kSoft, 2080, 1072}},  // the same tiles
      {"orthogonal-outside.tmx", {0, 0, kExact}},
      {"perspective_walls.tmx", {0, 33, kExact, 1025, 1025}},  // tiles 64 x 64 on cells 31 x 31, drawn 32 left (tileoffset)
      {"rpg/island.tmx", {0, 0, kExact}},
      {"sewers.tmx", {0, 0, kFitted}},
      {"sewer_automap/sewers.tmx", {0, 0, kExact}},
      {"sewer_automap/rule_001.tmx", {0, 0, kFitted}},
      {"sewer_automap/rule_002.tmx", {0, 0, kExact}},
      {"sewer_automap/rule_003.tmx", {0, 0, kFitted}},
      {"sewer_automap/rule_004.tmx", {0, 0, kFitted}},
      {"sewer_automap/rule_005.tmx", {0, 0, kExact}},
      {"sewer_automap/rule_006.tmx", {0, 0, kExact}},
      {"sewer_automap/rule_007.tmx", {0, 0, kExact}},
      {"sewer_automap/rule_008.tmx", {0, 0, kFitted}},
      {"sewer_automap/rule_009.tmx", {0, 0, kFitted}},
      {"test_hexagonal_tile_60x60x30.tmx", {0, 0, kTurned}},
  };
  int32_t compared = 0;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(copy)) {
    if (!e.is_regular_file() || e.path().extension() != ".tmx") continue;
    const std::string name = fs::relative(e.path(), copy).string();
    SCOPED_TRACE(name);
    TiledMap map;
    std::string error;
    ASSERT_TRUE(LoadTiledMap(e.path().string(), map, error)) << error;
    const std::vector<std::string> names = ComparedLayers(map);
    if (names.empty()) continue;  // maps of objects only: the object drawing differs by design
    std::string command = "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + runtime.string() +
                          "' tmxrasterizer --no-smoothing";
    for (const std::string& layer : names) command += " --show-layer '" + layer + "'";
    const fs::path png = folder / "tiled.png";
    command += " '" + e.path().string() + "' '" + png.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    DecodedImage tiled;
    ASSERT_TRUE(ReadPngPicture(png, tiled, error)) << error;
    ASSERT_FALSE(tiled.isPalette);

    testing::HeadlessApp f(testing::NoSettingsNoCanvas());
    f.app.shell.hooks.showMessage = [](App::MessageKind, const std::string&, const std::string&) {};
    Session* session = f.app.OpenFile(e.path().string());
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(session->Kind().Has(ContentPart::Map));
    const DecodedImage ours = OurPicture(f.app, *session, std::set<std::string>(names.begin(), names.end()));
    if (const char* keep = std::getenv("QRL_KEEP_EXAMPLE_PICTURES")) {
      std::vector<uint8_t> bytes, encoded;
      for (const uint32_t c : ours.rgba)
        bytes.insert(bytes.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16), uint8_t(c >> 24)});
      std::string ignored;
      std::string base = name;
      for (char& c : base) if (c == '/') c = '_';
      if (EncodePngRgba8(bytes, ours.width, ours.height, encoded, ignored))
        std::ofstream(fs::path(keep) / (base + ".ours.png"), std::ios::binary)
            .write(reinterpret_cast<const char*>(encoded.data()), std::streamsize(encoded.size()));
      fs::copy_file(png, fs::path(keep) / (base + ".tiled.png"), fs::copy_options::overwrite_existing);
    }
    const auto found = expected.find(name);
    ASSERT_NE(found, expected.end()) << "a new example map: add what it shows to the table";
    const Expected& want = found->second;
    const Difference d = Compare(ours, tiled, want.dx, want.dy);
    std::printf("%-40s %4d x %-4d (Tiled %4d x %-4d), Tiled's at %2d, %2d: %7lld pixels, %5lld drawn in one only, "
                "%7lld in other colours (%lld by more than 12, at most %3d, mean %.2f); premultiplied, mean %.2f, "
                "alpha at most %d off\n",
                name.c_str(), d.width, d.height, d.tiledWidth, d.tiledHeight, want.dx, want.dy,
                static_cast<long long>(d.pixels), static_cast<long long>(d.coverage),
                static_cast<long long>(d.colour), static_cast<long long>(d.beyondFit), d.largest, d.MeanError(),
                d.MeanPremultipliedError(), d.largestAlpha);
    ++compared;
    // Tiled's picture is the map's own rectangle; the program's adds the overhang.
    EXPECT_EQ(d.width, want.width ? want.width : d.tiledWidth);
    EXPECT_EQ(d.height, want.height ? want.height : d.tiledHeight);
    EXPECT_TRUE(BestNearby(ours, tiled, want.dx, want.dy));
    switch (want.kind) {
      case kExact:
        EXPECT_EQ(d.coverage, 0);
        EXPECT_EQ(d.colour, 0);
        break;
      case kFitted:
        EXPECT_EQ(d.coverage, 0);
        EXPECT_LE(d.largest, 12);
        break;
      case kSoft:
        EXPECT_LE(d.coverage, d.pixels / 5000);
        EXPECT_LE(d.MeanError(), 8.0);
        EXPECT_LE(d.MeanPremultipliedError(), 3.5);
        EXPECT_LE(d.largestAlpha, 32);
        break;
      case kTurned:
        EXPECT_LE(d.coverage + d.beyondFit, d.pixels / 100);
        EXPECT_LE(d.MeanError(), 2.0);
        break;
    }
  }
  EXPECT_EQ(compared, int32_t(expected.size()));
}

}  // namespace
}  // namespace tiled_examples_raster_test
}  // namespace qrl
