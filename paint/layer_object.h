#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

// One posed part of a 3D-model object.
struct PosePart {
  float moveAcross = 0, moveUp = 0, moveFront = 0;
  float turn = 0, tip = 0, roll = 0;
  float scale = 1;
  int32_t pivot = 0;  // 0 middle, 1 top, 2 bottom
  bool operator==(const PosePart&) const = default;
};

// An editable object of an objects layer: text, a shape or a 3D model.
struct LayerObject {
  uint8_t kind = 0;  // 0 text, 1 shape, 2 3D model
  bool visible = true;
  int32_t x = 0, y = 0;
  std::string text;
  int32_t pixelFont = 2;  // negative: a system font
  std::string face;
  int32_t size = 16;
  bool bold = false, italic = false;
  int32_t alignment = 0;  // 0 left, 1 centre, 2 right
  int32_t stretchX = 100, stretchY = 100;
  bool flipX = false, flipY = false;
  int32_t shear = 0;
  int32_t bend = 0;
  bool bendDown = false;
  int32_t tilt = 0, turn = 0;
  int32_t rotation = 0;  // tenths of a degree
  bool cleanRotation = true;
  int32_t shape = 0;     // 0 rectangle, 1 ellipse, 2 line
  int32_t boxWidth = 32, boxHeight = 24;
  bool filled = true;
  int32_t thickness = 1;
  bool smooth = false;
  int32_t scale = 1;
  int32_t letterSpacing = 0, lineSpacing = 0;
  int32_t colour = 1;
  uint32_t colour32 = 0xFFFFFFFFu;
  int32_t assetId = 0;
  float yaw = 0, pitch = 20, zoom = 1, lightFrom = -40, lightHeight = 45, ambient = 0.35f;
  int32_t animation = -1;
  float moment = 0;
  bool perspective = false;
  bool dither = true;
  int32_t outline = -1;
  std::vector<PosePart> pose;
  bool operator==(const LayerObject&) const = default;
};

}  // namespace qrl
