// The game views against a reference raycaster and the Mode 7 projection
// written in Python and numpy apart from the program (games/tests/dda_judge.py).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "base/tests/outside_tools.h"
#include "games/mode7.h"
#include "games/raycast.h"

namespace qrl {
namespace {

using testing::Quoted;
using testing::RunCommand;
using testing::TempFolder;

// Runs a one-line import and looks at its exit status, so a machine without Python or numpy skips
// the judged tests instead of failing them.
bool HaveNumpy() { return std::system("/usr/bin/python3 -c 'import numpy' >/dev/null 2>&1") == 0; }

// Passes the input through a file and returns what the script prints. Each call overwrites in.txt,
// so one folder serves all cases of a test.
std::string Judge(const TempFolder& folder, const std::string& input) {
  const auto in = folder / "in.txt";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the script opens it.
  std::ofstream(in) << input;
  int status = 0;
  std::string out = RunCommand("/usr/bin/python3 " + Quoted(std::filesystem::path(QRL_SOURCE_DIR) /
                                                           "games/tests/dda_judge.py") +
                                   " " + Quoted(in),
                               &status);
  // ASSERT_EQ can't be used in a function that returns a value, so a failed run is recorded here
  // and the caller's reads then stop the test.
  EXPECT_EQ(status, 0) << out;
  return out;
}

// A map from rows of text: '.' empty, a digit a tile of that number.
MapSnapshot JudgeMap(const std::vector<std::string>& rows, int tile) {
  MapSnapshot s;
  s.height = int(rows.size());
  // Needs at least one row, and rows of equal length, since the first gives the width for all.
  s.width = int(rows[0].size());
  s.tileWidth = tile;
  s.tileHeight = tile;
  for (const std::string& row : rows) {
    for (char c : row) s.tiles.push_back(c == '.' ? -1 : c - '0');
  }
  s.attributes.assign(s.tiles.size(), 0);
  s.flips.assign(s.tiles.size(), 0);
  s.tileCount = 10;
  s.tilePixels.resize(size_t(10) * tile * tile);
  // Each pixel of the whole tile set gets its own colour, its index plus one, so a drawn colour
  // tells exactly which tile and texel was read. Starting at 1 keeps 0xFF000000 free for the Mode
  // 7 test's outside colour.
  for (size_t i = 0; i < s.tilePixels.size(); ++i) s.tilePixels[i] = 0xFF000000u | uint32_t(i + 1);
  return s;
}

// Sizes first, then the tiles row by row with -1 for empty cells. Flips and attributes are left
// out, which loses nothing because JudgeMap sets them all to 0.
std::string JudgeMapText(const MapSnapshot& s) {
  std::ostringstream out;
  out << s.width << ' ' << s.height << ' ' << s.tileWidth << ' ' << s.tileHeight;
  for (int32_t t : s.tiles) out << ' ' << t;
  return out.str();
}

// A closed room: the border stops rays, and single tiles of other numbers inside give them
// something nearer to meet. kOpen has no border, so rays can leave the map without a hit.
const std::vector<std::string> kRoom = {
    "1111111111", "1........1", "1..2.....1", "1......3.1", "1........1",
    "1...4....1", "1........1", "1.5......1", "1........1", "1111111111",
};
const std::vector<std::string> kOpen = {"....", ".1..", "....", "...2"};

// Draws each case without sprites, ignores the picture and compares what every column's ray met
// with the line the script gives for that column.
TEST(RaycastJudge, ColumnsEqualTheReferenceDda) {
  if (!HaveNumpy()) GTEST_SKIP() << "no numpy";
  TempFolder folder("raycast_judge");
  struct Case {
    const char* name;
    const std::vector<std::string>* rows;
    int tile;
    double x, y, angle, fov, distance;
    int w;
  } cases[] = {
      {"room looking right", &kRoom, 16, 40, 40, 0, 66, 64, 97},
      {"room at a slant", &kRoom, 16, 83.5, 71.25, 33.7, 66, 64, 160},
      {"room looking up", &kRoom, 8, 44, 44, 270, 90, 64, 64},
      {"along a grid line", &kRoom, 16, 80, 80, 90, 10, 64, 33},
      {"wide fov", &kRoom, 16, 30, 130, 200, 170, 64, 120},
      {"short distance", &kRoom, 16, 24, 24, 45, 66, 3, 80},
      {"camera in a wall", &kRoom, 16, 8, 8, 30, 66, 64, 50},
      {"camera outside the map", &kRoom, 16, -40, 70, 10, 66, 64, 80},
      {"open map: rays leave it", &kOpen, 4, 2, 2, 60, 100, 20, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MapSnapshot s = JudgeMap(*c.rows, c.tile);
    RaycastOptions o;
    o.w = c.w;
    o.h = 40;
    o.fov = c.fov;
    o.distance = c.distance;
    std::vector<RaycastColumn> columns;
    RenderRaycast(s, c.x, c.y, c.angle, o, {}, &columns);
    std::ostringstream input;
    // Seventeen significant digits bring any double back exactly, so both sides start from the
    // same camera.
    input.precision(17);
    input << "R " << JudgeMapText(s) << ' ' << c.x << ' ' << c.y << ' ' << c.angle << ' ' << c.fov << ' ' << c.distance
          << ' ' << c.w;
    std::istringstream judged(Judge(folder, input.str()));
    ASSERT_EQ(columns.size(), size_t(c.w));
    for (int col = 0; col < c.w; ++col) {
      double distance = 0;
      int side = 0, texX = 0, tile = 0;
      ASSERT_TRUE(judged >> distance >> side >> texX >> tile) << "column " << col;
      const RaycastColumn& ours = columns[size_t(col)];
      // The tolerance is absolute up to one cell and relative beyond it: 1e-9 at distance 0.5,
      // 5e-8 at distance 50.
      EXPECT_NEAR(ours.distance, distance, 1e-9 * std::max(1.0, distance)) << "column " << col;
      EXPECT_EQ(ours.tile, tile) << "column " << col;
      // Without a hit there is no wall face, so side and texX are compared only when the reference
      // names a tile.
      if (tile >= 0) {
        EXPECT_EQ(ours.side, side) << "column " << col;
        EXPECT_EQ(ours.texX, texX) << "column " << col;
      }
    }
  }
}

// Compares every pixel by the texel it came from instead of by colour, with separate codes for sky
// and for ground outside the map.
TEST(Mode7Judge, RowsEqualTheProjection) {
  if (!HaveNumpy()) GTEST_SKIP() << "no numpy";
  TempFolder folder("mode7_judge");
  struct Case {
    const char* name;
    double x, y, angle, fov, height;
    int horizon, w, h;
  } cases[] = {
      {"looking right", 40, 40, 0, 60, 48, -1, 64, 48},
      {"at a slant, low", 83.5, 71.25, 33.7, 75, 12, 10, 80, 40},
      {"looking off the map", 10, 10, 225, 60, 30, 5, 48, 30},
      {"high above", 80, 80, 90, 100, 200, 0, 40, 40},
  };
  // The tile side of 8 is tied to the 64 pixels a tile used in the comparison below; change both
  // together.
  const MapSnapshot s = JudgeMap(kRoom, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mode7Options o;
    o.w = c.w, o.h = c.h, o.fov = c.fov, o.height = c.height, o.horizon = c.horizon;
    // Neither this colour nor the outside one occurs in the tile set, whose low 24 bits run from 1
    // to 640, so each pixel decodes to one meaning.
    o.sky = 0xFFFFFFFFu;
    o.outside = 0xFF000000u;
    const std::vector<uint32_t> ours = RenderMode7(s, c.x, c.y, c.angle, o);
    std::ostringstream input;
    input.precision(17);
    input << "M " << JudgeMapText(s) << ' ' << c.x << ' ' << c.y << ' ' << c.angle << ' ' << c.fov << ' ' << c.height
          << ' ' << c.horizon << ' ' << c.w << ' ' << c.h;
    std::istringstream judged(Judge(folder, input.str()));
    int mismatches = 0;
    for (int r = 0; r < c.h; ++r) {
      for (int col = 0; col < c.w; ++col) {
        long long expected = 0;
        ASSERT_TRUE(judged >> expected);
        const uint32_t colour = ours[size_t(r) * c.w + col];
        // Turns a colour back into a code: -2 sky, -1 outside, else the pixel's index in the tile
        // set. The script's 2005 means tile 2, pixel 5, so 2 * 64 + 5 = 133 is wanted, and the
        // colour 0xFF000086 gives 134 - 1 = 133.
        const long long got = colour == 0xFFFFFFFFu ? -2LL : colour == 0xFF000000u ? -1LL : (long long)(colour & 0xFFFFFF) - 1;
        // Tile t's pixel i holds i + 1 counted over the whole tile set.
        const long long want = expected < 0 ? expected : (expected / 1000) * 64 + expected % 1000;
        // The count goes up only on a difference, and just the first four are printed, so a wholly
        // wrong picture doesn't flood the log; the check after the loops still sees the full
        // number.
        if (got != want && ++mismatches < 5) ADD_FAILURE() << "row " << r << " column " << col << ": " << got << " vs " << want;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

}  // namespace
}  // namespace qrl
