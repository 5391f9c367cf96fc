#pragma once
#include <cstdint>
#include <string>

#include "base/int_rect.h"
#include "document/layer_object.h"

namespace qrl {

class Document;

// Dragging an object of an object layer on the canvas: a move, or with the
// Pointer a handle (0..7 stretch, 8 turns) of the box it covers. Every frame
// works from the object as it was at the press.
struct ObjectDrag {
  int32_t hoveredHandle = -1;  // written each frame by the canvas window
  int32_t handle = -1;         // the handle being dragged
  bool moving = false;
  bool pose = false;           // a pose drag of part `posePart` of a model
  int32_t posePart = -1;
  LayerObject press;           // the object at the press
  double boxX = 0, boxY = 0, halfW = 0, halfH = 0;  // its box at the press
  double pressX = 0, pressY = 0;                    // the pointer at the press
  int32_t pressPixelX = 0, pressPixelY = 0;
  bool shift = false, alt = false, ctrl = false;
  // The merge key of the step this drag made, empty while it has made none
  // (Escape takes that step back).
  std::string stepKey;
  // The handle box last worked out (StrokeModule::TextLayerRect), and for which object.
  bool boxCached = false;
  LayerObject boxOf;
  IntRect boxBounds;
};

// The merge key PictureModule::EditObjects gives an edit of the layer with id `layerId`
// made with `key` (empty: none).
std::string ObjectEditKey(int32_t layerId, const std::string& key);

// The object after dragging handle `handle` of the drag's box from the press
// point to (px, py): stretched (texts 10..800 per cent, shapes and models 1
// to 4096 pixels a side) with the opposite side kept unless Alt, or turned
// (Shift steps by 15 degrees; a model turns its yaw).
LayerObject ObjectAfterHandleDrag(const ObjectDrag& drag, double px, double py);

// The model object after a pose drag of part `part` by (dx, dy) picture
// pixels from the press: with Shift the part moves by `step` (the drag as a
// move in the model's space); else with Ctrl it rolls, with Alt it scales
// (dragging up grows it, 0.05..20), and with neither it turns across and tips
// down, at 120 / max(16, min(width, height)) degrees a pixel. Angles wrap
// into (-180, 180]; `parts` grows with unposed parts to reach the part.
LayerObject ObjectAfterPoseDrag(const LayerObject& press, int32_t part, double dx, double dy, bool shift, bool ctrl,
                                bool alt, const float step[3]);

// "turn %.0f, tip %.0f, roll %.0f, scale %.2f (Shift moves, Ctrl rolls, Alt
// scales)" after the part's name and ": ".
std::string PoseStatus(const std::string& partName, const PosePart& part);

}  // namespace qrl
