// Every example map of Debian's tiled package (and, with QRL_RESAVE_MAPS
// naming a folder, every map in it), opened in the program and saved again
// as TMX and as JSON: Tiled's own renderer (tmxrasterizer) draws each saved
// map as it draws the original, and loads it without a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "app/tests/headless_app.h"
#include "document/decoded_image.h"
#include "document/picture_import.h"
#include "document/png_file.h"
#include "document/tests/png_test_support.h"
#include "interchange/tests/tiled_examples.h"

namespace qrl {
namespace tiled_resave_raster_test {
namespace {

namespace fs = std::filesystem;

bool HaveRasterizer() { return std::system("command -v tmxrasterizer >/dev/null 2>&1") == 0; }

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Tiled's renderer draws `map` into `png`; what it said, without the lines
// every run prints, goes to `said`. True when it drew the map.
bool Render(const fs::path& runtime, const fs::path& map, const fs::path& png, std::string& said) {
  const fs::path log = png.string() + ".log";
  const std::string command = "QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR='" + runtime.string() +
                              "' tmxrasterizer --no-smoothing '" + map.string() + "' '" + png.string() + "' >'" +
                              log.string() + "' 2>&1";
  const bool ok = std::system(command.c_str()) == 0;
  said = ReadText(log);
  return ok;
}

// How far one picture is from another: pixels compared as straight RGBA,
// see-through ones as 0, a pixel differing when a channel does by more than 2.
struct Difference {
  int64_t pixels = 0;
  int32_t largest = 0;
  double premultipliedMean = 0;  // the mean of each pixel's largest premultiplied channel difference
};

uint32_t Pixel(const DecodedImage& p, size_t i) {
  const uint32_t c = p.isPalette ? (int32_t(p.indices[i]) == p.seeThrough || p.indices[i] >= p.palette.size()
                                        ? 0u
                                        : PackRgba(p.palette[p.indices[i]]))
                                 : p.rgba[i];
  return c >> 24 ? c : 0u;
}

Difference Compare(const DecodedImage& a, const DecodedImage& b) {
  Difference d;
  if (a.width != b.width || a.height != b.height) return {-1, 255, 255};
  const size_t count = size_t(a.width) * size_t(a.height);
  double sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t x = Pixel(a, i), y = Pixel(b, i);
    int32_t most = 0;
    double mostPremultiplied = 0;
    const double ax = double(x >> 24) / 255.0, ay = double(y >> 24) / 255.0;
    for (int shift = 0; shift < 32; shift += 8) {
      const int32_t cx = int32_t((x >> shift) & 255), cy = int32_t((y >> shift) & 255);
      most = std::max(most, std::abs(cx - cy));
      mostPremultiplied = std::max(mostPremultiplied, shift == 24 ? std::abs(double(cx - cy))
                                                                  : std::abs(cx * ax - cy * ay));
    }
    if (most > 2) ++d.pixels;
    d.largest = std::max(d.largest, most);
    sum += mostPremultiplied;
  }
  d.premultipliedMean = count ? sum / double(count) : 0;
  return d;
}

// The maps to check, copied (and unpacked) into `to`.
std::vector<fs::path> Maps(const fs::path& to) {
  std::vector<fs::path> maps;
  std::vector<fs::path> sources;
  if (!tiled_test::ExamplesFolder().empty()) sources.push_back(tiled_test::ExamplesFolder());
  if (const char* more = std::getenv("QRL_RESAVE_MAPS")) sources.emplace_back(more);
  for (size_t k = 0; k < sources.size(); ++k) {
    const fs::path copy = to / std::to_string(k);
    fs::copy(sources[k], copy, fs::copy_options::recursive);
    EXPECT_EQ(std::system(("find '" + copy.string() + "' -name '*.gz' -exec gunzip -f {} +").c_str()), 0);
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(copy)) {
      const std::string ext = e.path().extension().string();
      if (e.is_regular_file() && (ext == ".tmx" || ext == ".tmj" || ext == ".json") &&
          e.path().filename().string().rfind("saved.", 0) != 0)
        maps.push_back(e.path());
    }
  }
  std::sort(maps.begin(), maps.end());
  return maps;
}

TEST(TiledExamples, EveryMapSavedAgainRendersAsTheOriginal) {
  if (!HaveRasterizer()) GTEST_SKIP() << "tmxrasterizer isn't installed (Debian package \"tiled\").";
  testing::TempFolder folder("tiled_resave_raster");
  const fs::path runtime = folder / "runtime";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
  // What differs, where Tiled's picture of a saved map isn't the
  // original's. "Fitted" maps have tile sets of more than 256 colours,
  // fitted to 256 when they open (the saved tile-set picture is a palette
  // one): their pixels may differ by the fit's error (12; 14 for tiles
  // turned on a hexagonal map). The others are left as found, with their
  // cause. Every other map is drawn pixel for pixel as its original.
  struct Expected {
    int32_t largest;  // the largest channel difference allowed
    double mean = 255;  // the largest premultiplied mean difference allowed
  };
  const std::map<std::string, Expected> expected = {
      {"0/desert.tmx", {12}},                   // fitted
      {"0/sewer_automap/rule_001.tmx", {12}},   // fitted
      {"0/sewer_automap/rule_003.tmx", {12}},   // fitted
      {"0/sewer_automap/rule_004.tmx", {12}},   // fitted
      {"0/sewer_automap/rule_008.tmx", {12}},   // fitted
      {"0/sewer_automap/rule_009.tmx", {12}},   // fitted
      {"0/sewers.tmx", {12}},                   // fitted
      {"0/test_hexagonal_tile_60x60x30.tmx", {14}},  // fitted
      {"0/hexagonal-mini.tmx", {12}},           // fitted
      // Soft edges of thousands of colours, fitted in colours and alphas
      // together: nearly clear pixels take other straight colours (in
      // premultiplied colour the mean difference is under 3; see the
      // flattening test's soft kind).
      {"0/isometric_grass_and_water.tmx", {255, 3.5}},
      {"0/isometric_staggered_grass_and_water.tmx", {255, 3.5}},
  };
  // Maps that don't open: tile sets of 384 x 332 tiles past the largest
  // picture; a JSON tile set listing its tiles in Tiled's old form (an
  // object keyed by tile id), which isn't read.
  const std::set<std::string> refused = {"0/sticker-knight/map/sandbox.tmx", "0/sticker-knight/map/sandbox2.tmx",
                                         "0/sticker-knight/ui/title.json"};
  const std::vector<fs::path> maps = Maps(folder.path());
  if (maps.empty()) GTEST_SKIP() << "The tiled package's examples aren't installed (apt-get install tiled).";
  for (const fs::path& original : maps) {
    const std::string name = fs::relative(original, folder.path()).string();
    SCOPED_TRACE(name);
    std::string said, error;
    const fs::path before = original.parent_path() / (original.filename().string() + ".before.png");
    ASSERT_TRUE(Render(runtime, original, before, said)) << said;
    DecodedImage a;
    ASSERT_TRUE(ReadPngPicture(before, a, error)) << error;
    std::vector<std::string> notes;
    testing::HeadlessApp f(testing::NoSettingsNoCanvas());
    f.app.shell.hooks.showMessage = [&notes](App::MessageKind, const std::string&, const std::string& text) {
      notes.push_back(text);
    };
    Session* session = f.app.OpenFile(original.string());
    std::string noteText;
    for (const std::string& n : notes) noteText += " | " + n;
    for (char& c : noteText)
      if (c == '\n') c = ' ';
    if (!session || !session->Kind().Has(ContentPart::Map)) {
      std::printf("%-50s %4d x %-4d not opened:%s\n", name.c_str(), a.width, a.height, noteText.c_str());
      EXPECT_TRUE(refused.count(name)) << noteText;
      continue;
    }
    for (const char* saved : {"saved.tmx", "saved.tmj"}) {
      SCOPED_TRACE(saved);
      const fs::path path = original.parent_path() / (original.stem().string() + "." + saved);
      ASSERT_TRUE(f.app.maps->SaveTiledMap(session, path.string(), error)) << error;
      const fs::path after = path.string() + ".png";
      ASSERT_TRUE(Render(runtime, path, after, said)) << said;
      DecodedImage b;
      ASSERT_TRUE(ReadPngPicture(after, b, error)) << error;
      const Difference d = Compare(a, b);
      const auto found = expected.find(name);
      const Expected want = found == expected.end() ? Expected{0} : found->second;
      EXPECT_EQ(b.width, a.width);
      EXPECT_EQ(b.height, a.height);
      if (!want.largest) EXPECT_EQ(d.pixels, 0);
      EXPECT_LE(d.largest, want.largest);
      EXPECT_LE(d.premultipliedMean, want.mean);
      EXPECT_TRUE(said.empty()) << said;
      std::printf("%-50s %s %4d x %-4d saved %4d x %-4d: %7lld pixels differ, at most %3d, premultiplied mean %.2f%s%s\n", name.c_str(), saved,
                  a.width, a.height, b.width, b.height, static_cast<long long>(d.pixels), d.largest, d.premultipliedMean,
                  said.empty() ? "" : " | Tiled said something", noteText.c_str());
    }
  }
  if (const char* keep = std::getenv("QRL_RESAVE_KEEP"))
    fs::copy(folder.path(), keep, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace tiled_resave_raster_test
}  // namespace qrl
