#include "sprites/max_rects.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "base/json.h"
#include "sprites/tests/max_rects_sets.h"

namespace qrl {
namespace max_rects_test {

using Rect = MaxRectsBin::FreeRect;
using Rects = std::vector<Rect>;

std::string Describe(const Rects& rects) {
  std::string text;
  for (const Rect& r : rects)
    text += "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
            std::to_string(r.bottom) + "} ";
  return text;
}

struct InsertCase {
  const char* what;
  Rects before;
  int32_t w, h;
  bool mayTurn;
  bool placed;
  int32_t x, y;
  bool turned;
  Rects after;  // when placed
};

TEST(MaxRectsBin, PlacesAndCutsAsTheCasesSay) {
  const InsertCase cases[] = {
      {"empty 64 x 64 bin, 16 x 8 sprite", {{0, 0, 63, 63}}, 16, 8, true, true, 0, 0, false,
       {{16, 0, 63, 63}, {0, 8, 63, 63}}},
      {"30 x 10 into 10 x 30, turning allowed", {{0, 0, 9, 29}}, 30, 10, true, true, 0, 0, true, {}},
      {"30 x 10 into 10 x 30, no turning", {{0, 0, 9, 29}}, 30, 10, false, false, 0, 0, false, {}},
      {"square sprite never turned", {{0, 0, 9, 29}}, 10, 10, true, true, 0, 0, false, {{0, 10, 9, 29}}},
      {"equal leftovers: the earlier rectangle", {{50, 0, 69, 19}, {0, 50, 19, 69}}, 10, 10, false, true, 50, 0,
       false, {{60, 0, 69, 19}, {50, 10, 69, 19}, {0, 50, 19, 69}}},
      {"equal leftovers, the other way round", {{0, 50, 19, 69}, {50, 0, 69, 19}}, 10, 10, false, true, 0, 50,
       false, {{10, 50, 19, 69}, {0, 60, 19, 69}, {50, 0, 69, 19}}},
      {"equal short sides: the smaller long side", {{0, 0, 29, 9}, {40, 0, 54, 9}}, 10, 10, false, true, 40, 0,
       false, {{0, 0, 29, 9}, {50, 0, 54, 9}}},
      {"the least short side beats a better long side", {{0, 0, 10, 99}, {20, 0, 32, 12}}, 10, 10, false, true, 0,
       0, false, {{10, 0, 10, 99}, {0, 10, 10, 99}, {20, 0, 32, 12}}},
      // Upright leaves 10 and 15, turned 15 and 10: the same scores.
      {"equal scores: upright before turned", {{0, 0, 19, 19}}, 5, 10, true, true, 0, 0, false,
       {{5, 0, 19, 19}, {0, 10, 19, 19}}},
      {"turned in a later rectangle when it fits closer", {{0, 0, 39, 39}, {100, 0, 109, 29}}, 30, 10, true, true,
       100, 0, true, {{0, 0, 39, 39}}},
      // Not a list Insert leaves, but it shows the rule for identical parts.
      {"identical parts: the first stays", {{0, 0, 9, 9}, {0, 0, 9, 9}}, 5, 5, false, true, 0, 0, false,
       {{5, 0, 9, 9}, {0, 5, 9, 9}}},
      {"exactly the only free rectangle", {{3, 4, 12, 9}}, 10, 6, false, true, 3, 4, false, {}},
      {"larger than every free rectangle", {{0, 0, 9, 9}, {20, 0, 24, 99}}, 11, 6, true, false, 0, 0, false, {}},
      {"no free rectangles", {}, 1, 1, true, false, 0, 0, false, {}},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.what);
    MaxRectsBin bin;
    bin.freeRects = c.before;
    int32_t x = -7, y = -9;
    bool turned = !c.turned;
    ASSERT_EQ(bin.Insert(c.w, c.h, x, y, c.mayTurn, &turned), c.placed);
    if (c.placed) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
      EXPECT_EQ(turned, c.turned);
      EXPECT_EQ(bin.freeRects, c.after) << Describe(bin.freeRects);
    } else {
      EXPECT_EQ(x, -7);
      EXPECT_EQ(y, -9);
      EXPECT_EQ(turned, !c.turned);
      EXPECT_EQ(bin.freeRects, c.before);
    }
  }
}

// A free rectangle the sprite sits strictly inside gives all four parts, in
// the order left, right, above, below, each spanning the whole rectangle, in
// the place the rectangle had in the list; a part that lies inside another
// goes, and rectangles the sprite misses stay where they were.
TEST(MaxRectsBin, CutsInOrderAndDropsHeldParts) {
  MaxRectsBin bin;
  // The sprite goes into the narrow column (nothing left across). The square
  // overlaps it all round; the wide rectangle's part below the sprite holds
  // the column's.
  bin.freeRects = {{40, 0, 49, 9}, {0, 0, 29, 29}, {10, 10, 14, 40}, {5, 12, 20, 40}};
  int32_t x = 0, y = 0;
  ASSERT_TRUE(bin.Insert(5, 5, x, y, false));
  EXPECT_EQ(x, 10);
  EXPECT_EQ(y, 10);
  const Rects expected = {{40, 0, 49, 9},  {0, 0, 9, 29},   {15, 0, 29, 29}, {0, 0, 29, 9},
                          {0, 15, 29, 29}, {5, 12, 9, 40}, {15, 12, 20, 40}, {5, 15, 20, 40}};
  EXPECT_EQ(bin.freeRects, expected) << Describe(bin.freeRects);
}

// The turned output may be left out; a failed insertion, also for a side of
// 0 or less, changes nothing.
TEST(MaxRectsBin, RefusesWithoutChangingAnything) {
  const Rects start = {{0, 0, 63, 63}};
  const int32_t sizes[][2] = {{0, 5}, {5, 0}, {-3, 4}, {4, -3}, {65, 1}, {1, 65},
                              {std::numeric_limits<int32_t>::min(), 1}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s[0]) + " x " + std::to_string(s[1]));
    MaxRectsBin bin;
    bin.width = bin.height = 64;
    bin.freeRects = start;
    int32_t x = 123, y = 456;
    bool turned = true;
    EXPECT_FALSE(bin.Insert(s[0], s[1], x, y, true, &turned));
    EXPECT_FALSE(bin.Insert(s[0], s[1], x, y, false));
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 456);
    EXPECT_TRUE(turned);
    EXPECT_EQ(bin.freeRects, start);
    EXPECT_EQ(bin.width, 64);
  }
  MaxRectsBin bin;
  bin.freeRects = start;
  int32_t x = 1, y = 1;
  ASSERT_TRUE(bin.Insert(64, 32, x, y, true));  // no output for the turn
  EXPECT_EQ(bin.freeRects, Rects({{0, 32, 63, 63}}));
}

// A sheet as large as 32 bits allow still takes a small sprite, and the
// parts beside it reach the far edges without overflowing.
TEST(MaxRectsBin, ScoresOnSheetsOfAnySize) {
  const int32_t most = std::numeric_limits<int32_t>::max();
  MaxRectsBin bin;
  bin.freeRects = {{0, 0, most - 1, most - 1}};
  int32_t x = -1, y = -1;
  ASSERT_TRUE(bin.Insert(1, 1, x, y, true));
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  EXPECT_EQ(bin.freeRects, Rects({{1, 0, most - 1, most - 1}, {0, 1, most - 1, most - 1}}));
  MaxRectsBin edge;
  edge.freeRects = {{most - 9, most - 9, most, most}};
  ASSERT_TRUE(edge.Insert(10, 4, x, y, false));
  EXPECT_EQ(x, most - 9);
  EXPECT_EQ(edge.freeRects, Rects({{most - 9, most - 5, most, most}}));
}

// The placement written out step by step as it is meant: every rectangle of
// the cut list compared with every other.
bool ReferenceInsert(Rects& free, int32_t w, int32_t h, bool mayTurn, int32_t& x, int32_t& y, bool& turned) {
  int64_t bestShort = int64_t(1) << 30, bestLong = int64_t(1) << 30;
  bool found = false;
  int32_t bx = 0, by = 0;
  bool bt = false;
  for (const Rect& f : free) {
    for (int o = 0; o < ((mayTurn && w != h) ? 2 : 1); ++o) {
      const int32_t ow = o ? h : w, oh = o ? w : h;
      const int32_t fw = f.right - f.left + 1, fh = f.bottom - f.top + 1;
      if (ow > fw || oh > fh) continue;
      const int64_t s = std::min(fw - ow, fh - oh), l = std::max(fw - ow, fh - oh);
      if (s < bestShort || (s == bestShort && l < bestLong)) {
        bestShort = s;
        bestLong = l;
        bx = f.left;
        by = f.top;
        bt = o == 1;
        found = true;
      }
    }
  }
  if (!found) return false;
  x = bx;
  y = by;
  turned = bt;
  const int32_t pw = bt ? h : w, ph = bt ? w : h;
  Rects cut;
  for (const Rect& f : free) {
    if (f.right < bx || f.left > bx + pw - 1 || f.bottom < by || f.top > by + ph - 1) {
      cut.push_back(f);
      continue;
    }
    if (f.left < bx) cut.push_back({f.left, f.top, bx - 1, f.bottom});
    if (f.right > bx + pw - 1) cut.push_back({bx + pw, f.top, f.right, f.bottom});
    if (f.top < by) cut.push_back({f.left, f.top, f.right, by - 1});
    if (f.bottom > by + ph - 1) cut.push_back({f.left, by + ph, f.right, f.bottom});
  }
  free.clear();
  for (size_t i = 0; i < cut.size(); ++i) {
    bool held = false;
    for (size_t j = 0; j < cut.size(); ++j) {
      const Rect& o = cut[j];
      const Rect& r = cut[i];
      if (j == i || o.left > r.left || o.top > r.top || o.right < r.right || o.bottom < r.bottom) continue;
      if (!(o == r) || j < i) held = true;
    }
    if (!held) free.push_back(cut[i]);
  }
  return true;
}

// Random sprites into random bins, compared after every insertion with the
// step-by-step placement, and checked pixel by pixel: no free rectangle lies
// inside another or repeats one, none covers a sprite, together they cover
// every pixel no sprite covers, and none can grow by a row or column.
TEST(MaxRectsBin, RandomFillsKeepTheFreeListMaximal) {
  max_rects_sets::Sequence rng(2024);
  for (int round = 0; round < 100; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const int32_t bw = rng.Between(1, 160), bh = rng.Between(1, 160);
    const int32_t most = rng.Between(1, 40);
    MaxRectsBin bin;
    bin.width = bw;
    bin.height = bh;
    bin.freeRects = {{0, 0, bw - 1, bh - 1}};
    Rects reference = bin.freeRects;
    std::vector<uint8_t> used(size_t(bw) * size_t(bh), 0);
    int placed = 0;
    for (int step = 0; step < 400; ++step) {
      const int32_t w = rng.Between(1, most), h = rng.Between(1, most);
      const bool mayTurn = rng.Next() % 2;
      int32_t x = -1, y = -1, rx = -1, ry = -1;
      bool turned = false, rturned = false;
      const bool ok = bin.Insert(w, h, x, y, mayTurn, &turned);
      ASSERT_EQ(ok, ReferenceInsert(reference, w, h, mayTurn, rx, ry, rturned)) << step;
      ASSERT_EQ(bin.freeRects, reference) << "step " << step << ": " << Describe(bin.freeRects);
      if (!ok) continue;
      ASSERT_EQ(x, rx);
      ASSERT_EQ(y, ry);
      ASSERT_EQ(turned, rturned);
      ASSERT_TRUE(mayTurn || !turned);
      const int32_t pw = turned ? h : w, ph = turned ? w : h;
      ASSERT_TRUE(x >= 0 && y >= 0 && x + pw <= bw && y + ph <= bh);
      for (int32_t yy = y; yy < y + ph; ++yy)
        for (int32_t xx = x; xx < x + pw; ++xx) {
          ASSERT_EQ(used[size_t(yy) * bw + xx], 0) << "sprites overlap at " << xx << ", " << yy;
          used[size_t(yy) * bw + xx] = 1;
        }
      ++placed;
    }
    EXPECT_GT(placed, 0);

    const Rects& free = bin.freeRects;
    std::vector<uint8_t> covered(used.size(), 0);
    auto anyUsed = [&](int32_t l, int32_t t, int32_t r, int32_t b) {
      if (l < 0 || t < 0 || r >= bw || b >= bh) return true;  // the bin's edge counts as taken
      for (int32_t yy = t; yy <= b; ++yy)
        for (int32_t xx = l; xx <= r; ++xx)
          if (used[size_t(yy) * bw + xx]) return true;
      return false;
    };
    for (size_t i = 0; i < free.size(); ++i) {
      const Rect& r = free[i];
      ASSERT_TRUE(r.left <= r.right && r.top <= r.bottom) << Describe({r});
      ASSERT_FALSE(anyUsed(r.left, r.top, r.right, r.bottom)) << "free over a sprite: " << Describe({r});
      EXPECT_TRUE(anyUsed(r.left - 1, r.top, r.left - 1, r.bottom)) << "can grow left: " << Describe({r});
      EXPECT_TRUE(anyUsed(r.right + 1, r.top, r.right + 1, r.bottom)) << "can grow right: " << Describe({r});
      EXPECT_TRUE(anyUsed(r.left, r.top - 1, r.right, r.top - 1)) << "can grow up: " << Describe({r});
      EXPECT_TRUE(anyUsed(r.left, r.bottom + 1, r.right, r.bottom + 1)) << "can grow down: " << Describe({r});
      for (size_t j = 0; j < free.size(); ++j) {
        const Rect& o = free[j];
        EXPECT_FALSE(j != i && o.left <= r.left && o.top <= r.top && o.right >= r.right && o.bottom >= r.bottom)
            << Describe({r}) << "inside or equal to " << Describe({o});
      }
      for (int32_t yy = r.top; yy <= r.bottom; ++yy)
        for (int32_t xx = r.left; xx <= r.right; ++xx) covered[size_t(yy) * bw + xx] = 1;
    }
    for (size_t p = 0; p < used.size(); ++p)
      ASSERT_NE(used[p], covered[p]) << "pixel " << p % bw << ", " << p / bw
                                     << (used[p] ? " taken and free" : " neither taken nor free");
  }
}

// A fuller sheet, where the free list grows to hundreds of rectangles: the
// same free list as the step-by-step placement after every insertion.
TEST(MaxRectsBin, MatchesTheStepByStepPlacementOnAFullSheet) {
  max_rects_sets::Sequence rng(77);
  MaxRectsBin bin;
  bin.freeRects = {{0, 0, 299, 299}};
  Rects reference = bin.freeRects;
  size_t longest = 0;
  int placed = 0;
  for (int step = 0; step < 1500; ++step) {
    const int32_t w = rng.Between(1, 16), h = rng.Between(1, 16);
    const bool mayTurn = rng.Next() % 4 != 0;
    int32_t x = 0, y = 0, rx = 0, ry = 0;
    bool turned = false, rturned = false;
    const bool ok = bin.Insert(w, h, x, y, mayTurn, &turned);
    ASSERT_EQ(ok, ReferenceInsert(reference, w, h, mayTurn, rx, ry, rturned)) << step;
    ASSERT_EQ(bin.freeRects, reference) << "step " << step;
    ASSERT_TRUE(!ok || (x == rx && y == ry && turned == rturned)) << step;
    longest = std::max(longest, reference.size());
    placed += ok;
  }
  EXPECT_GT(longest, 100u);
  EXPECT_GT(placed, 1000);
}

// Our packing of the judge's sets against the outside packer written from the
// published method (tests/maxrects_bssf.py), with the same sheet search: our
// sheet is no larger, and the judge finds every sprite of ours inside the
// sheet and no two overlapping.
TEST(MaxRectsBin, SheetsNoLargerThanTheOutsidePacker) {
  const char* python = "/usr/bin/python3";
  if (!std::filesystem::exists(python)) GTEST_SKIP() << "no /usr/bin/python3";
  const std::vector<max_rects_sets::NamedSet> sets = max_rects_sets::JudgeSets();
  std::vector<max_rects_sets::SquareSheet> ours;
  for (const auto& set : sets) ours.push_back(max_rects_sets::PackSmallestSquare(set.sizes));

  const std::filesystem::path input =
      std::filesystem::temp_directory_path() / ("qrl_max_rects_" + std::to_string(getpid()) + ".json");
  {
    std::ofstream out(input, std::ios::binary);
    out << max_rects_sets::JudgeInput(sets, &ours);
  }
  const std::string command = std::string(python) + " " + QRL_SOURCE_DIR + "/sprites/tests/maxrects_bssf.py " +
                              input.string() + " 2>&1";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
  }
  std::filesystem::remove(input);

  json::Value v;
  ASSERT_TRUE(json::Parse(text, v)) << text;
  ASSERT_EQ(v.items.size(), sets.size()) << text;
  for (size_t s = 0; s < sets.size(); ++s) {
    const json::Value& r = v.items[s];
    SCOPED_TRACE(sets[s].name);
    const double judgeArea = r.GetNumber("area", 0);
    const double ourArea = double(ours[s].side) * ours[s].side;
    EXPECT_EQ(r.GetNumber("ours_area", 0), ourArea);
    EXPECT_LE(ourArea, judgeArea);
    const json::Value* problems = r.Find("problems");
    ASSERT_NE(problems, nullptr);
    for (const json::Value& p : problems->items) ADD_FAILURE() << p.text;
    std::printf("%-16s %4zu sprites  ours %4d x %-4d = %8.0f  outside packer %4.0f x %-4.0f = %8.0f\n",
                sets[s].name.c_str(), sets[s].sizes.size(), ours[s].side, ours[s].side, ourArea,
                r.GetNumber("side", 0), r.GetNumber("side", 0), judgeArea);
  }
}

}  // namespace max_rects_test
}  // namespace qrl
