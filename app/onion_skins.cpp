/*
 * Limits the settings when they are read, not when they are set, so the fields may hold values
 * outside their ranges.
 */
#include "app/onion_skins.h"

#include <algorithm>

namespace qrl {

namespace {
constexpr int32_t kMostFrames = 3;
}

int32_t OnionSkins::FramesBefore() const { return std::clamp(before, 0, kMostFrames); }

int32_t OnionSkins::FramesAfter(int32_t frameCount) const {
  // With `before` at 0 or less, the other frame still shows as the frame after.
  if (frameCount == 2 && wrap && FramesBefore() > 0) return 0;
  return std::clamp(after, 0, kMostFrames);
}

uint32_t OnionSkins::StrengthTenths() const { return uint32_t(std::clamp(strength, 0, 100)) * 10u; }

}  // namespace qrl
