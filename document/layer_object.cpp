#include "document/layer_object.h"

namespace qrl {

bool PosePart::IsIdentity() const {
  return x == 0 && y == 0 && z == 0 && yaw == 0 && pitch == 0 && roll == 0 && scale == 1;
}

PosePart& LayerObject::PartPose(int32_t part) {
  const size_t index = part < 0 ? 0 : size_t(part);
  if (parts.size() <= index) parts.resize(index + 1);
  return parts[index];
}

bool LayerObject::TransformIsIdentity() const {
  return stretchX == 100 && stretchY == 100 && !flipX && !flipY && shear == 0 && bend == 0 &&
         tilt == 0 && turn == 0 && rotation == 0;
}

}  // namespace qrl
