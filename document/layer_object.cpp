/*
 * Grows the part list on demand and compares transform fields with their neutral values.
 */
#include "document/layer_object.h"

namespace qrl {

// Growing parts later invalidates the returned reference.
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
