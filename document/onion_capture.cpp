/*
 * Flattens the neighbouring frames one after another into a single plane and tags each shown pixel
 * with its frame's distance. Both captures share one walk over the frames, which decides the
 * frames and their order; a later write replaces an earlier one, so that order is what lets the
 * nearest frame win.
 */
#include "document/onion_capture.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace qrl {

namespace {

// The frames an onion capture looks at, farthest first, at most `most` away
// (the distance must fit the byte it is stored in); calls visit(frame, k).
template <typename Visit>
void ForOnionFrames(const Document& doc, int32_t current, int32_t count, int32_t direction, bool wrap, int32_t most,
                    Visit&& visit) {
  const int32_t F = doc.FrameCount();
  const int32_t n = F < 2 ? 0 : std::clamp(count, 0, std::min(F - 1, most));
  for (int32_t k = n; k >= 1; --k) {
    int64_t m = int64_t(current) + int64_t(direction) * k;
    // C++ remainders keep the sign, so F is added before the second remainder: with F = 5, m = -2
    // gives 3.
    if (wrap) m = ((F + m % F) % F);
    else if (m < 0 || m >= F) continue;
    if (m == current) continue;
    visit(int32_t(m), k);
  }
}

}  // namespace

std::vector<uint16_t> OnionCaptureIndexed(const Document& doc, int32_t current, int32_t count, int32_t direction,
                                          bool wrap, uint32_t layerMask) {
  std::vector<uint16_t> plane(doc.PixelCount(), 0);
  std::vector<uint8_t> flat;
  ForOnionFrames(doc, current, count, direction, wrap, 255, [&](int32_t frame, int32_t k) {
    doc.FlattenFrame(frame, layerMask, flat);
    // Distance 2 and colour 7 are stored as 0x0207. The distance is at least 1, so even colour 0
    // leaves a non-zero entry.
    for (size_t i = 0; i < std::min(flat.size(), plane.size()); ++i)
      if (flat[i] != doc.seeThrough) plane[i] = uint16_t((k << 8) | flat[i]);
  });
  return plane;
}

std::vector<uint32_t> OnionCaptureRgba(const Document& doc, int32_t current, int32_t count, int32_t direction,
                                       bool wrap, uint32_t layerMask) {
  std::vector<uint32_t> plane(doc.PixelCount(), 0);
  std::vector<uint32_t> flat;
  ForOnionFrames(doc, current, count, direction, wrap, 255, [&](int32_t frame, int32_t k) {
    doc.FlattenFrameRgba(frame, layerMask, flat);
    // A pixel below half alpha keeps what a farther frame wrote there.
    for (size_t i = 0; i < std::min(flat.size(), plane.size()); ++i)
      if ((flat[i] >> 24) >= 128) plane[i] = (flat[i] & 0xFFFFFFu) | (uint32_t(k) << 24);
  });
  return plane;
}

}  // namespace qrl
