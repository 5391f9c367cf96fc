/*
 * Checks mirroring first on bare buffers and then on a document's layer. Numbered gives each pixel
 * a value that tells its starting place, so a wrong move shows up as a wrong number. The layer
 * test takes its expected pixels from FlipPixels, so it relies on the buffer tests for the
 * mirroring itself and adds undo, dirty box and layer choice.
 */
#include "paint/flip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "document/document.h"
#include "document/tests/test_pictures.h"
#include "document/undo_stack.h"

namespace qrl {
namespace {

// Each pixel's value names where it started: y * 16 + x.
template <typename T>
std::vector<T> Numbered(int32_t w, int32_t h) {
  // Values stay distinct in a byte only while the width is at most 16 and there are at most 16
  // rows.
  std::vector<T> v(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) v[size_t(y) * w + x] = T(y * 16 + x);
  return v;
}

TEST(FlipPixels, EveryPixelLandsInItsMirrorPlace) {
  // Odd and even sides, plus single rows and columns, where one of the two axes must change
  // nothing.
  const struct {
    int32_t w, h;
  } sizes[] = {{5, 4}, {4, 5}, {1, 7}, {7, 1}, {1, 1}};
  for (const auto& s : sizes)
    for (FlipAxis axis : {FlipAxis::Across, FlipAxis::UpsideDown}) {
      SCOPED_TRACE(::testing::Message() << s.w << " x " << s.h << (axis == FlipAxis::Across ? " across" : " upside down"));
      std::vector<uint8_t> bytes = Numbered<uint8_t>(s.w, s.h);
      std::vector<uint32_t> words = Numbered<uint32_t>(s.w, s.h);
      FlipPixels(bytes, s.w, s.h, axis);
      FlipPixels(words, s.w, s.h, axis);
      for (int32_t y = 0; y < s.h; ++y)
        for (int32_t x = 0; x < s.w; ++x) {
          const int32_t fromX = axis == FlipAxis::Across ? s.w - 1 - x : x;
          const int32_t fromY = axis == FlipAxis::UpsideDown ? s.h - 1 - y : y;
          ASSERT_EQ(bytes[size_t(y) * s.w + x], uint8_t(fromY * 16 + fromX)) << x << "," << y;
          ASSERT_EQ(words[size_t(y) * s.w + x], uint32_t(fromY * 16 + fromX)) << x << "," << y;
        }
    }
}

TEST(FlipPixels, BuffersOfAnotherSizeAreLeftAlone) {
  for (std::vector<uint8_t> buffer : {std::vector<uint8_t>{}, std::vector<uint8_t>{1, 2, 3, 4, 5}}) {
    const std::vector<uint8_t> before = buffer;
    FlipPixels(buffer, 3, 2, FlipAxis::Across);
    FlipPixels(buffer, 3, 2, FlipAxis::UpsideDown);
    // For the empty buffer the length does equal 0 x 5, so here it is the width check that stops
    // the flip.
    FlipPixels(buffer, 0, 5, FlipAxis::Across);
    EXPECT_EQ(buffer, before);
  }
}

TEST(FlipActiveLayer, FlipsTheActiveLayerAsOneStepThatUndoes) {
  auto doc = testing::PalettePicture(6, 4, {{0, 0, 0}, {255, 255, 255}}, 2);
  doc->currentLayer = 1;
  doc->layers[1].pixels = Numbered<uint8_t>(6, 4);
  doc->layers[1].rgba = Numbered<uint32_t>(6, 4);  // 32-bit colours turn with the colour numbers
  // Cleared so that the dirty box checked below comes from the flip alone.
  doc->layers[1].dirty = IntRect{};
  const std::vector<uint8_t> before = doc->layers[1].pixels, bottom = doc->layers[0].pixels;
  UndoStack undo;
  undo.BeginStroke(*doc, "Flip across");
  FlipActiveLayer(*doc, undo, FlipAxis::Across);
  undo.EndStroke(*doc);
  std::vector<uint8_t> expected = before;
  FlipPixels(expected, 6, 4, FlipAxis::Across);
  EXPECT_EQ(doc->layers[1].pixels, expected);
  std::vector<uint32_t> expectedRgba = Numbered<uint32_t>(6, 4);
  FlipPixels(expectedRgba, 6, 4, FlipAxis::Across);
  EXPECT_EQ(doc->layers[1].rgba, expectedRgba);
  // The other layer must stay as it was, since only the current layer turns.
  EXPECT_EQ(doc->layers[0].pixels, bottom);
  EXPECT_EQ(doc->layers[1].dirty, (IntRect{0, 0, 5, 3}));
  EXPECT_TRUE(doc->changed);
  ASSERT_EQ(undo.UndoList().size(), 1u);
  undo.Undo();
  EXPECT_EQ(doc->layers[1].pixels, before);
}

}  // namespace
}  // namespace qrl
