#include "retro/sprite_pixels.h"

#include <algorithm>

#include "document/document.h"
#include "sprites/sprite_set.h"

namespace qrl {

std::vector<uint8_t> CelPixels(const Document& document, const Cel& cel, uint32_t layerMask) {
  return CelPixelReader(document, layerMask).Pixels(cel);
}

std::vector<uint8_t> CelPixelReader::Pixels(const Cel& cel) {
  const int32_t w = std::max(1, cel.w), h = std::max(1, cel.h);
  std::vector<uint8_t> out(size_t(w) * size_t(h), document_.seeThrough);
  const int32_t frame = std::clamp(cel.frame, 0, std::max(0, document_.FrameCount() - 1));
  auto found = frames_.find(frame);
  if (found == frames_.end()) found = frames_.emplace(frame, document_.FlattenFrame(frame, layerMask_)).first;
  const std::vector<uint8_t>& picture = found->second;
  if (picture.size() < document_.PixelCount()) return out;
  // The part of the rectangle that lies on the picture, in 64 bits so that
  // rectangles far outside cannot overflow.
  const int64_t left = std::max<int64_t>(cel.x, 0), right = std::min<int64_t>(int64_t(cel.x) + w, document_.width);
  const int64_t top = std::max<int64_t>(cel.y, 0), bottom = std::min<int64_t>(int64_t(cel.y) + h, document_.height);
  for (int64_t y = top; y < bottom; ++y)
    for (int64_t x = left; x < right; ++x)
      out[size_t(y - cel.y) * size_t(w) + size_t(x - cel.x)] = picture[size_t(y) * size_t(document_.width) + size_t(x)];
  return out;
}

}  // namespace qrl
