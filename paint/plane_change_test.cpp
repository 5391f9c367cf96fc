/*
 * Drives ReplaceLayerPlane over a small picture in both colour modes and checks its whole effect:
 * the pixel count, the swapped planes, the dirty rectangle, the tiles of the undo step, then undo
 * and redo. One templated routine holds these checks and takes a function that picks the layer's
 * plane of the right kind, so colour numbers and 32-bit colours go through the same cases. A
 * second test makes calls that must be refused and compares the layer with copies taken
 * beforehand.
 */
#include "paint/plane_change.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "document/document.h"
#include "document/tests/test_pictures.h"
#include "document/undo_stack.h"

namespace qrl {
namespace {

// 130 x 70: tiles of 64, 64 and 2 columns, 64 and 6 rows.
constexpr int kW = 130, kH = 70;

std::unique_ptr<Document> Picture(bool trueColour) {
  auto d = testing::BlankPicture(kW, kH);
  if (trueColour) {
    d->colourMode = ColourMode::TrueColour;
    // The plane needs one value per pixel before the loop below writes into it by index.
    d->layers[0].rgba.resize(d->PixelCount());
    for (size_t i = 0; i < d->PixelCount(); ++i) d->layers[0].rgba[i] = PackRgba(uint8_t(i), uint8_t(i / 7), 9, 255);
  } else {
    for (size_t i = 0; i < d->PixelCount(); ++i) d->layers[0].pixels[i] = uint8_t(i % 13);
  }
  // Clears whatever the set-up left, so that the dirty rectangle and the changed mark seen later
  // come from the call under test alone.
  d->layers[0].dirty = IntRect{};
  d->changed = false;
  return d;
}

// Works out the expected plane, bounds and tile set from the listed pixels, then compares them
// with what the call, an undo and a redo leave behind. A case must not list a pixel twice: the
// second XOR would restore its old value while the expected count still included it.
template <typename T>
void Check(bool trueColour, std::vector<T>& (*plane)(Layer&)) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> changed;  // pixels (x, y) given a new value
  } cases[] = {
      {"the last pixel, in the corner tile", {{129, 69}}},
      {"a row across three tiles", {{10, 3}, {64, 3}, {128, 3}}},
      {"scattered, two in one tile", {{0, 0}, {63, 63}, {64, 64}, {65, 64}, {1, 68}}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Picture(trueColour);
    const std::vector<T> old = plane(d->layers[0]);
    std::vector<T> now = old;
    IntRect bounds;
    std::set<std::pair<uint32_t, uint32_t>> tiles;
    for (auto [x, y] : c.changed) {
      // XOR with a non-zero constant changes any value, so each listed pixel really differs: 3
      // becomes 0x59.
      now[size_t(y) * kW + size_t(x)] ^= T(0x5A);
      bounds.Include(x, y);
      // Pixel (129, 69) falls in tile column 2, row 1.
      tiles.insert({uint32_t(x / 64), uint32_t(y / 64)});
    }
    const std::vector<T> wanted = now;
    UndoStack undo;
    // Starts at a number no case expects, so a call that left it unset would fail even where the
    // answer is 0.
    size_t count = 99;
    ASSERT_TRUE(ReplaceLayerPlane(*d, undo, "Invert", now, count));
    EXPECT_EQ(count, c.changed.size());
    EXPECT_EQ(plane(d->layers[0]), wanted);
    if (c.changed.empty()) {
      EXPECT_TRUE(undo.UndoList().empty());
      EXPECT_FALSE(d->changed);
      EXPECT_EQ(now, wanted);  // the caller's plane left as it was
      continue;
    }
    EXPECT_EQ(now, old);  // the old plane handed back
    EXPECT_TRUE(d->changed);
    const IntRect dirty = d->layers[0].dirty;
    EXPECT_EQ(std::make_pair(dirty.x0, dirty.y0), std::make_pair(bounds.x0, bounds.y0));
    EXPECT_EQ(std::make_pair(dirty.x1, dirty.y1), std::make_pair(bounds.x1, bounds.y1));
    ASSERT_EQ(undo.UndoList().size(), 1u);
    const UndoStack::Record& step = undo.UndoList().back();
    EXPECT_TRUE(step.IsStroke());
    EXPECT_EQ(step.label, "Invert");
    std::set<std::pair<uint32_t, uint32_t>> kept;
    // Collected into a set, so the step may hold its tiles in any order.
    for (const UndoStack::Tile& t : step.tiles) kept.insert({t.column, t.row});
    EXPECT_EQ(kept, tiles);
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(plane(d->layers[0]), old);
    ASSERT_TRUE(undo.Redo());
    EXPECT_EQ(plane(d->layers[0]), wanted);
  }
}

std::vector<uint8_t>& Numbers(Layer& l) { return l.pixels; }
std::vector<uint32_t>& Colours(Layer& l) { return l.rgba; }

TEST(ReplaceLayerPlane, OneStepOfTheChangedTilesUndoneAndRedone) {
  {
    SCOPED_TRACE("palette picture");
    Check<uint8_t>(false, Numbers);
  }
  {
    SCOPED_TRACE("true colour");
    Check<uint32_t>(true, Colours);
  }
}

TEST(ReplaceLayerPlane, RefusesWithoutChangingAnything) {
  struct Case {
    const char* name;
    bool trueColour;
    bool locked;
    // The picture has 9100 pixels, so the two wrong lengths, 9099 and 9101, miss by one on either
    // side.
    size_t planeSize;
  } cases[] = {
      {"locked layer", false, true, size_t(kW) * kH},
      {"plane too short", false, false, size_t(kW) * kH - 1},
      {"true colour, plane too long", true, false, size_t(kW) * kH + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = Picture(c.trueColour);
    d->layers[0].locked = c.locked;
    // Both planes are copied, so a stray write to the plane of the other kind would show too.
    const std::vector<uint8_t> numbers = d->layers[0].pixels;
    const std::vector<uint32_t> colours = d->layers[0].rgba;
    UndoStack undo;
    size_t count = 99;
    bool done;
    if (c.trueColour) {
      std::vector<uint32_t> plane(c.planeSize, 7);
      done = ReplaceLayerPlane(*d, undo, "x", plane, count);
    } else {
      std::vector<uint8_t> plane(c.planeSize, 7);
      done = ReplaceLayerPlane(*d, undo, "x", plane, count);
    }
    EXPECT_FALSE(done);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(d->layers[0].pixels, numbers);
    EXPECT_EQ(d->layers[0].rgba, colours);
    EXPECT_TRUE(undo.UndoList().empty());
  }
  // The plane's kind must be the picture's: colour numbers for a true-colour
  // picture are refused.
  auto d = Picture(true);
  // The length is right here, so it cannot be the cause of the refusal.
  std::vector<uint8_t> numbers(d->PixelCount(), 3);
  UndoStack undo;
  size_t count = 0;
  EXPECT_FALSE(ReplaceLayerPlane(*d, undo, "x", numbers, count));
}

}  // namespace
}  // namespace qrl
