// Every cell of a 16 x 16 map of each shape against an outside judge
// (tests/grid_judge.py) that works from the cells' outlines alone: origins,
// the map's size, corners, the cells across each edge, and the cell under
// every pixel of the map and of a margin one cell wide around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tilemap/tile_map.h"
#include "tilemap/tests/map_shape_print.h"

namespace qrl {
namespace {

// An absolute path, so the shell's search path plays no part. The test skips itself when nothing
// exists there.
constexpr const char* kJudgePython = "/usr/bin/python3";
constexpr int32_t kCells = 16;

// Returns what the command printed, or an empty string if it couldn't start or ended with a
// non-zero status. The output of a failed run is dropped, so half a report isn't compared as if it
// were whole. Only standard output is read.
std::string RunJudge(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    if (pclose(pipe) != 0) text.clear();
  }
  return text;
}

struct JudgedShape {
  const char* what;
  MapShape shape;
  int32_t w, h;
  // Six words in the order kind, axis, index, side, width, height: "hexagonal rows, side 4" gives
  // "hexagonal y 1 4 16 12". The index is cast because an eight-bit integer would be streamed as a
  // character.
  std::string JudgeArguments() const {
    std::ostringstream out;
    out << MapShapeName(shape.kind) << ' ' << (shape.staggerAxis ? 'x' : 'y') << ' ' << int(shape.staggerIndex) << ' '
        << shape.hexSide << ' ' << w << ' ' << h;
    return out.str();
  }
};

// Steps whose outlines never pass through a pixel's centre, so that every
// pixel has exactly one cell.
const JudgedShape kShapes[] = {
    {"square 12 x 8", {MapShape::kSquare, 0, 0, 0}, 12, 8},
    {"isometric 16 x 8", {MapShape::kIsometric, 0, 0, 0}, 16, 8},
    {"isometric 8 x 16", {MapShape::kIsometric, 0, 0, 0}, 8, 16},
    {"staggered rows, odd shifted", {MapShape::kStaggered, 0, 0, 0}, 16, 8},
    {"staggered rows, even shifted", {MapShape::kStaggered, 0, 1, 0}, 16, 8},
    {"staggered columns, odd shifted", {MapShape::kStaggered, 1, 0, 0}, 8, 16},
    {"staggered columns, even shifted", {MapShape::kStaggered, 1, 1, 0}, 8, 16},
    {"hexagonal rows, odd shifted", {MapShape::kHexagonal, 0, 0, 8}, 16, 16},
    {"hexagonal rows, even shifted", {MapShape::kHexagonal, 0, 1, 8}, 16, 16},
    {"hexagonal columns, odd shifted", {MapShape::kHexagonal, 1, 0, 8}, 16, 16},
    {"hexagonal columns, even shifted", {MapShape::kHexagonal, 1, 1, 8}, 16, 16},
    {"hexagonal rows, side 4", {MapShape::kHexagonal, 0, 1, 4}, 16, 12},
    {"hexagonal without sides", {MapShape::kHexagonal, 0, 1, 0}, 16, 8},
};

// Splits on runs of white space. A blank line gives an empty vector, which is why the test asks
// empty() before it reads the first word.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

float Number(const std::string& word) { return std::strtof(word.c_str(), nullptr); }
// Parsing stops at the first character that can't belong to the number; a word that doesn't start
// with one gives 0, not an error.
int32_t Whole(const std::string& word) { return int32_t(std::strtol(word.c_str(), nullptr, 10)); }

// One judge process serves the whole table, and its report is read as a stream: the outer loop
// looks for a "shape" line, the inner one consumes that shape's lines up to "end".
TEST(MapShapeJudge, EveryCellAndPixelOfEachShapeAgreesWithTheGridFormulas) {
  if (!std::filesystem::exists(kJudgePython)) GTEST_SKIP() << "no " << kJudgePython;
  std::string command = std::string(kJudgePython) + " " + QRL_SOURCE_DIR + "/tilemap/tests/grid_judge.py " +
                        std::to_string(kCells) + " " + std::to_string(kCells);
  // Shapes are passed in table order, since the number on a "shape" line is used as an index into
  // kShapes.
  for (const JudgedShape& s : kShapes) command += " " + s.JudgeArguments();
  const std::string text = RunJudge(command);
  ASSERT_FALSE(text.empty()) << "the judge failed: " << command;

  std::istringstream lines(text);
  std::string line;
  size_t shapesSeen = 0;
  while (std::getline(lines, line)) {
    std::vector<std::string> w = Words(line);
    if (w.empty() || w[0] != "shape") continue;
    // A negative number turns into a huge size_t, so the bound check below refuses it too.
    const size_t number = size_t(Whole(w[1]));
    ASSERT_LT(number, std::size(kShapes));
    const JudgedShape& js = kShapes[number];
    const MapShape& shape = js.shape;
    SCOPED_TRACE(js.what);
    ++shapesSeen;
    int32_t cellsSeen = 0, pixelsSeen = 0, undecided = 0, wrongPixels = 0, left = 0;
    while (std::getline(lines, line)) {
      w = Words(line);
      if (w.empty()) continue;
      if (w[0] == "end") break;
      if (w[0] == "size") {
        EXPECT_EQ(shape.PixelSize(js.w, js.h, kCells, kCells), (MapPixel{Whole(w[1]), Whole(w[2])}));
      } else if (w[0] == "cell") {
        ++cellsSeen;
        EXPECT_EQ(shape.CellOrigin(js.w, js.h, kCells, Whole(w[1]), Whole(w[2])), (MapPixel{Whole(w[3]), Whole(w[4])}))
            << line;
      } else if (w[0] == "corners") {
        std::vector<CellCorner> judged;
        // Coordinate pairs start at word 3. CellCorners takes no cell, so one outline, in the same
        // order, has to match the corners reported for each cell.
        for (size_t i = 3; i + 1 < w.size(); i += 2) judged.push_back({Number(w[i]), Number(w[i + 1])});
        const CellOutline ours = shape.CellCorners(js.w, js.h);
        EXPECT_EQ(std::vector<CellCorner>(ours.begin(), ours.end()), judged) << line;
      } else if (w[0] == "near") {
        // Sets make the order of the neighbours irrelevant but would hide a repeated cell; the
        // count check below catches that.
        std::set<std::pair<int32_t, int32_t>> judged, ours;
        for (size_t i = 3; i + 1 < w.size(); i += 2) judged.insert({Whole(w[i]), Whole(w[i + 1])});
        for (const MapCell& c : shape.Neighbours(Whole(w[1]), Whole(w[2]))) ours.insert({c.x, c.y});
        EXPECT_EQ(ours, judged) << line;
        EXPECT_EQ(shape.Neighbours(Whole(w[1]), Whole(w[2])).count, int32_t(judged.size())) << "a cell twice: " << line;
      } else if (w[0] == "region") {
        // Has to be read before the shape's rows, whose pixel columns are counted from it.
        left = Whole(w[1]);
        EXPECT_EQ(left, -js.w);  // one cell step round the map
        EXPECT_EQ(Whole(w[2]), -js.h);
      } else if (w[0] == "row") {
        const int32_t py = Whole(w[1]);
        for (size_t i = 2; i < w.size(); ++i) {
          // Word 2 is the leftmost pixel: with left at -12, word 14 is pixel column 0.
          const int32_t px = left + int32_t(i - 2);
          if (w[i] == "?") {
            ++undecided;
            continue;
          }
          ++pixelsSeen;
          const size_t comma = w[i].find(',');
          const MapCell judged{Whole(w[i].substr(0, comma)), Whole(w[i].substr(comma + 1))};
          const MapCell ours = shape.PixelToCell(js.w, js.h, kCells, px, py);
          // Each wrong pixel is counted, but only the first five of a shape are printed, so a
          // broken formula doesn't flood the log.
          if (!(ours == judged) && ++wrongPixels <= 5)
            ADD_FAILURE() << "pixel (" << px << ", " << py << "): ours (" << ours.x << ", " << ours.y << "), judge ("
                          << judged.x << ", " << judged.y << ")";
        }
      }
    }
    EXPECT_EQ(cellsSeen, kCells * kCells);
    EXPECT_EQ(undecided, 0);
    EXPECT_EQ(wrongPixels, 0);
    const MapPixel size = shape.PixelSize(js.w, js.h, kCells, kCells);
    // Guards against missing rows or pixels. The 12 x 8 square map covers 192 x 128 pixels, so
    // (192 + 24) x (128 + 16) = 31104 must have been judged.
    EXPECT_EQ(pixelsSeen, (size.x + 2 * js.w) * (size.y + 2 * js.h));
  }
  // Without this, shapes left out of the report would pass unnoticed.
  EXPECT_EQ(shapesSeen, std::size(kShapes));
}

}  // namespace
}  // namespace qrl
