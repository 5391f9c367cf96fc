#include "document/frame_difference.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/document.h"

namespace qrl {

namespace {

template <typename T>
void IncludeDifferencesOf(const std::vector<T>& a, const std::vector<T>& b, T blank, int32_t width, int32_t height,
                        IntRect& into) {
  const size_t count = size_t(width) * size_t(height);
  auto at = [&](const std::vector<T>& plane, size_t i) { return plane.size() == count ? plane[i] : blank; };
  for (int32_t y = 0; y < height; ++y) {
    const size_t row = size_t(y) * size_t(width);
    if (a.size() == count && b.size() == count && std::memcmp(a.data() + row, b.data() + row, sizeof(T) * size_t(width)) == 0)
      continue;
    // Only the columns outside what is already known need looking at.
    int32_t x0 = 0;
    while (x0 < width && at(a, row + size_t(x0)) == at(b, row + size_t(x0))) ++x0;
    if (x0 == width) continue;
    int32_t x1 = width - 1;
    while (x1 > x0 && at(a, row + size_t(x1)) == at(b, row + size_t(x1))) --x1;
    into.Include(IntRect{x0, y, x1, y});
  }
}

}  // namespace

void IncludeDifferences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint8_t blank, int32_t width,
                        int32_t height, IntRect& into) {
  IncludeDifferencesOf(a, b, blank, width, height, into);
}

void IncludeDifferences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, uint32_t blank,
                        int32_t width, int32_t height, IntRect& into) {
  IncludeDifferencesOf(a, b, blank, width, height, into);
}

IntRect FrameDifference(const Document& d, int32_t other, uint32_t layerMask) {
  const IntRect whole{0, 0, d.width - 1, d.height - 1};
  const int32_t frameCount = int32_t(d.frames.size());
  if (other < 0 || other >= frameCount || d.currentFrame < 0 || d.currentFrame >= frameCount) return whole;
  if (other == d.currentFrame) return IntRect{};
  const Frame& was = d.frames[size_t(other)];
  if (was.hasPalette || d.frames[size_t(d.currentFrame)].hasPalette) return whole;
  IntRect changed;
  for (size_t i = 0; i < d.layers.size() && i < 32; ++i) {
    const Layer& l = d.layers[i];
    if (!(layerMask & (1u << i))) continue;
    if (l.kind != LayerKind::Pixels) return whole;
    if (d.IsTrueColour()) {
      const auto it = was.rgbaCels.find(l.id);
      const std::vector<uint32_t> none;
      IncludeDifferences(it != was.rgbaCels.end() ? it->second : none, l.rgba, 0u, d.width, d.height, changed);
    } else {
      const auto it = was.cels.find(l.id);
      const std::vector<uint8_t> none;
      IncludeDifferences(it != was.cels.end() ? it->second : none, l.pixels, d.seeThrough, d.width, d.height,
                         changed);
    }
    if (changed == whole) break;
  }
  return changed;
}

}  // namespace qrl
