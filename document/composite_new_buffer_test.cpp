// A composite into a new buffer is not cleared first: every entry point must
// write every value even when the buffer's memory held other bytes (a freed
// plane of the same size, handed out again as it stood).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "document/compositing.h"
#include "document/tests/test_pictures.h"

namespace qrl {
namespace {

// Frees a block of `bytes` full of 0xEE, so that the next block of that size
// may be the same memory, unwiped.
void LeaveDirtyMemory(size_t bytes) {
  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> dirty(bytes, 0xEE);
    asm volatile("" : : "r"(dirty.data()) : "memory");  // the fill stays
  }
}

// A picture big enough for its composites to be plane blocks: layers of
// random colour numbers (or colours), some see-through, in several modes,
// with an adjustment layer in the middle.
std::unique_ptr<Document> Picture(bool trueColour) {
  constexpr int kW = 613, kH = 509;
  auto d = testing::PalettePicture(kW, kH, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}, {9, 200, 30}}, 4);
  std::mt19937 random(7);
  for (int i = 0; i < 4; ++i) {
    Layer& l = d->layers[size_t(i)];
    if (i == 2) {
      l.kind = LayerKind::Adjustment;
      l.adjustment.kind = 4;  // invert
      continue;
    }
    l.blend = i == 3 ? BlendMode::Screen : BlendMode::Normal;
    l.opacity = i == 3 ? 200 : 255;
    for (uint8_t& v : l.pixels) v = random() % 3 == 0 ? 0 : uint8_t(random() % 5);
    if (trueColour) {
      l.rgba.resize(l.pixels.size());
      for (uint32_t& c : l.rgba) c = random() % 4 == 0 ? 0u : uint32_t(random()) | (random() % 2 ? 0xFF000000u : 0u);
    }
  }
  if (trueColour) d->colourMode = ColourMode::TrueColour;
  return d;
}

TEST(CompositeIntoNewBuffer, WritesEveryValueOfMemoryThatHeldOtherBytes) {
  for (const bool trueColour : {false, true}) {
    const std::unique_ptr<Document> d = Picture(trueColour);
    const SampleGrid grid{-40, 100, 700, 420, 1};      // partly outside the picture
    const SampleGrid sparse{3, -7, 256, 300, 2};
    struct Case {
      std::string name;
      size_t bytes;  // of the result
      // Into a new buffer, and into a kept one of the right size cleared first.
      std::function<std::vector<uint8_t>()> fresh, kept;
    };
    auto asBytes = [](const std::vector<uint32_t>& v) {
      return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(v.data()),
                                  reinterpret_cast<const uint8_t*>(v.data() + v.size()));
    };
    const size_t n = d->PixelCount();
    std::vector<Case> cases;
    for (const uint32_t mask : {0b1111u, 0b0101u, 0u}) {
      for (const int32_t frame : {0, 9}) {
        const std::string at = " mask " + std::to_string(mask) + " frame " + std::to_string(frame);
        cases.push_back({"FlattenFrame" + at, n, [&d, mask, frame] { return d->FlattenFrame(frame, mask); },
                         [&d, mask, frame, n] {
                           std::vector<uint8_t> out(n, 0);
                           d->FlattenFrame(frame, mask, out);
                           return out;
                         }});
        cases.push_back({"FlattenFrameRgba" + at, 4 * n,
                         [&d, mask, frame, asBytes] { return asBytes(d->FlattenFrameRgba(frame, mask)); },
                         [&d, mask, frame, n, asBytes] {
                           std::vector<uint32_t> out(n, 0u);
                           d->FlattenFrameRgba(frame, mask, out);
                           return asBytes(out);
                         }});
      }
    }
    for (const SampleGrid& g : {grid, sparse}) {
      const size_t points = size_t(g.width) * size_t(g.height);
      const std::string at = " grid step " + std::to_string(g.step);
      cases.push_back({"FlattenFrameGrid" + at, points,
                       [&d, g] {
                         std::vector<uint8_t> out;
                         FlattenFrameGrid(*d, 0, 0b1111u, g, out);
                         return out;
                       },
                       [&d, g, points] {
                         std::vector<uint8_t> out(points, 0);
                         FlattenFrameGrid(*d, 0, 0b1111u, g, out);
                         return out;
                       }});
      cases.push_back({"FlattenFrameRgbaGrid" + at, 4 * points,
                       [&d, g, asBytes] {
                         std::vector<uint32_t> out;
                         FlattenFrameRgbaGrid(*d, 0, 0b1111u, g, out);
                         return asBytes(out);
                       },
                       [&d, g, points, asBytes] {
                         std::vector<uint32_t> out(points, 0u);
                         FlattenFrameRgbaGrid(*d, 0, 0b1111u, g, out);
                         return asBytes(out);
                       }});
    }
    for (const Case& c : cases) {
      SCOPED_TRACE((trueColour ? "true colour, " : "palette, ") + c.name);
      const std::vector<uint8_t> want = c.kept();
      LeaveDirtyMemory(c.bytes);
      const std::vector<uint8_t> got = c.fresh();
      ASSERT_EQ(got.size(), want.size());
      EXPECT_TRUE(got == want);
    }
  }
}

}  // namespace
}  // namespace qrl
