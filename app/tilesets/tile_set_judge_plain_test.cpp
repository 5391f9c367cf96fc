// The tile-set maker's reduction on real pictures, judged from outside by
// app/tests/tile_set_judge.py (Pillow, numpy and scikit-image): pixel-art
// levels laid out from the tile sets of Debian's tiled examples, and photos.
// Each picture is read and fitted to one palette as a picture file is, made
// into a tile set exactly, with near matches and fitted to a quarter of
// its tiles; every result is drawn back into a picture. The judge's
// plain exact-duplicate finder counts the tiles, and measures CIEDE2000 and
// CIE76 between the pictures. The figures are printed for the record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/tilesets/tile_set_maker.h"
#include "base/json.h"
#include "document/picture_import.h"
#include "tilemap/orientation.h"

namespace qrl {
namespace tile_set_judge_test {
namespace {

namespace fs = std::filesystem;

const std::string kJudge = std::string(QRL_SOURCE_DIR) + "/app/tests/tile_set_judge.py";

bool HaveJudge() {
  return std::system("/usr/bin/python3 -c 'import PIL, numpy, skimage' >/dev/null 2>&1") == 0 &&
         fs::exists("/usr/share/doc/tiled/examples/buch-outdoor.png");
}

std::string RunJudge(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

struct Verdict {
  int exactTiles = -1;
  double ciede2000 = -1, cie76 = -1;
  int mostPixelsChanged = -1;
};

Verdict Judge(const fs::path& a, const fs::path& b, int tw, int th) {
  const std::string out = RunJudge("/usr/bin/python3 " + kJudge + " judge '" + a.string() + "' '" + b.string() + "' " +
                              std::to_string(tw) + " " + std::to_string(th));
  json::Value v;
  Verdict verdict;
  if (!json::Parse(out, v)) return verdict;
  verdict.exactTiles = int(v.GetNumber("exact_tiles", -1));
  verdict.ciede2000 = v.GetNumber("ciede2000", -1);
  verdict.cie76 = v.GetNumber("cie76", -1);
  verdict.mostPixelsChanged = int(v.GetNumber("most_pixels_changed", -1));
  return verdict;
}

// The result drawn back into RGB: every cell's tile with its flips and turn,
// in the palette's colours, written as a binary PPM.
fs::path Rebuild(const TileSetResult& r, const std::vector<Rgb>& palette, int w, int h, const fs::path& path) {
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3, 0);
  const int tw = r.tileWidth, th = r.tileHeight;
  for (int cy = 0; cy < r.map.height; ++cy)
    for (int cx = 0; cx < r.map.width; ++cx) {
      const TileCell& c = r.map.cells[size_t(cy) * size_t(r.map.width) + size_t(cx)];
      if (c.tile < 0) continue;
      const std::vector<uint8_t> drawn =
          TransformCellGrid(r.tiles[size_t(c.tile)], tw, th, c.flipX + 2 * c.flipY + 4 * c.turn);
      for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) {
          const int px = cx * tw + x, py = cy * th + y;
          if (px >= w || py >= h) continue;
          const uint8_t v = drawn[size_t(y) * size_t(tw) + size_t(x)];
          const Rgb colour = v < palette.size() ? palette[v] : Rgb{};
          uint8_t* out = &rgb[(size_t(py) * size_t(w) + size_t(px)) * 3];
          out[0] = colour.r;
          out[1] = colour.g;
          out[2] = colour.b;
        }
    }
  std::ofstream file(path, std::ios::binary);
  file << "P6\n" << w << " " << h << "\n255\n";
  file.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
  return path;
}

TEST(TileSetJudge, ReductionOnLevelsAndPhotosAgainstAnExactDuplicateFinder) {
  if (!HaveJudge()) GTEST_SKIP() << "needs /usr/bin/python3 with Pillow, numpy and scikit-image, and the tiled examples";
  const fs::path folder = fs::temp_directory_path() / ("qrl_tileset_judge_" + std::to_string(::getpid()));
  std::istringstream lines(RunJudge("/usr/bin/python3 " + kJudge + " make '" + folder.string() + "'"));
  std::string name, path;
  int tw = 0, th = 0, pictures = 0;
  while (lines >> name >> path >> tw >> th) {
    ++pictures;
    TileFileSource source;
    std::string error;
    ASSERT_TRUE(ReadTileFileSource(path, source, error)) << error;
    const int w = source.picture.width, h = source.picture.height;
    // One palette, as the dialog fits a picture file: 256 colours, no dithering.
    PictureImportOptions fit;
    fit.colours = 256;
    fit.dither = 0;
    std::vector<uint8_t> numbers;
    std::vector<Rgb> palette;
    int32_t seeThrough = -1;
    FitPictureToPalette(source.picture, fit, numbers, palette, seeThrough);
    if (seeThrough < 0) seeThrough = palette.size() < 256 ? int32_t(palette.size()) : 0;

    TileSetOptions options;
    options.tileWidth = tw;
    options.tileHeight = th;
    options.shareMirrored = true;
    options.matchTrueColours = true;
    TileSetResult exact;
    ASSERT_TRUE(PictureToTileMap(numbers, w, h, palette, uint8_t(seeThrough), options, exact, error, nullptr));
    const fs::path exactPicture = Rebuild(exact, palette, w, h, folder / (name + "_exact.ppm"));
    const Verdict e = Judge(path, exactPicture, tw, th);
    ASSERT_GE(e.exactTiles, 1) << name;
    // Never more tiles than the plain finder; pictures of at most 256
    // colours come back exactly.
    EXPECT_LE(int(exact.tiles.size()), e.exactTiles) << name;
    if (source.colourCount <= 256) {
      EXPECT_EQ(e.ciede2000, 0.0) << name;
    }
    std::printf("%-16s %4d x %-4d %2dpx: finder %6d tiles, ours %6zu (colours %d, fit to one palette: CIEDE2000 %.2f)\n",
                name.c_str(), w, h, tw, e.exactTiles, exact.tiles.size(), source.colourCount, e.ciede2000);

    // Near matches of 2 pixels: no cell changes by more than 2 pixels.
    TileSetOptions nearOptions = options;
    nearOptions.nearMatchPixels = 2;
    TileSetResult near;
    ASSERT_TRUE(PictureToTileMap(numbers, w, h, palette, uint8_t(seeThrough), nearOptions, near, error, nullptr));
    const Verdict n = Judge(exactPicture, Rebuild(near, palette, w, h, folder / (name + "_near.ppm")), tw, th);
    EXPECT_LE(n.mostPixelsChanged, 2) << name;
    EXPECT_LE(near.tiles.size(), exact.tiles.size()) << name;
    std::printf("%-16s near 2 px: %6zu tiles, CIEDE2000 %.3f, most pixels changed in a cell %d\n", name.c_str(),
                near.tiles.size(), n.ciede2000, n.mostPixelsChanged);

    // Fitted to a quarter of the tiles: never above the target,
    // and the reported average change is the change measured from outside
    // (CIE76, which the report uses), with CIEDE2000 beside it.
    for (const int divisor : {4}) {
      TileSetOptions fitOptions = options;
      fitOptions.reductionTarget = std::max(int(exact.tiles.size()) / divisor, 1);
      TileSetResult reduced;
      ASSERT_TRUE(PictureToTileMap(numbers, w, h, palette, uint8_t(seeThrough), fitOptions, reduced, error, nullptr));
      const Verdict f = Judge(exactPicture,
                              Rebuild(reduced, palette, w, h, folder / (name + "_fit.ppm")), tw, th);
      EXPECT_LE(int(reduced.tiles.size()), fitOptions.reductionTarget) << name;
      EXPECT_LE(int(reduced.tiles.size()), e.exactTiles) << name;
      // With 256 colours the see-through number is colour 0, a real colour
      // that the reduction counts as see-through: the report is then near
      // the measure, not on it.
      const bool seeThroughUsed = size_t(seeThrough) < palette.size();
      EXPECT_NEAR(f.cie76, reduced.reduction.averageDifference,
                  seeThroughUsed ? 0.15 * f.cie76 : 0.05 + 0.01 * f.cie76)
          << name;
      EXPECT_LT(f.ciede2000, f.cie76) << name;
      std::printf(
          "%-16s fit %6d: %6zu tiles, change reported %.2f, measured CIE76 %.2f, CIEDE2000 %.2f\n",
          name.c_str(), fitOptions.reductionTarget, reduced.tiles.size(), reduced.reduction.averageDifference, f.cie76,
          f.ciede2000);
    }
  }
  EXPECT_EQ(pictures, 5);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tile_set_judge_test
}  // namespace qrl
