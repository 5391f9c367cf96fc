#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "model3d/model3d.h"

namespace qrl {

// An editable object of an object layer: a text in a pixel font or a Windows
// font, a shape, or a 3D model seen from a chosen angle. A plain value: copies
// own their strings and part list. Fields that the object's kind does not use
// keep what they hold and still count in comparisons.
struct LayerObject {
  enum Kind : uint8_t { Text = 0, Shape = 1, Model = 2 };
  enum ShapeKind : int32_t { Rectangle = 0, Ellipse = 1, Line = 2 };

  uint8_t kind = Text;  // a Kind
  bool visible = true;
  int32_t x = 0, y = 0;  // top-left in picture pixels
  std::string text;      // UTF-8; a line feed starts a line, carriage returns are ignored
  int32_t pixelFont = 2;  // index into the built-in pixel fonts; -1 for the Windows font
  std::string fontName;   // Windows font family, used when pixelFont is -1
  int32_t fontSize = 16;  // Windows font size in pixels
  bool bold = false, italic = false;
  int32_t align = 0;  // 0 left, 1 centre, 2 right
  int32_t stretchX = 100, stretchY = 100;  // per cent
  bool flipX = false, flipY = false;
  int32_t shear = 0;      // per cent
  int32_t bend = 0;       // pixels the middle moves
  bool bendDown = false;  // bend along the columns (the text arches) instead of the rows
  int32_t tilt = 0;       // perspective, degrees away at the top
  int32_t turn = 0;       // perspective, degrees away on the right
  int32_t rotation = 0;   // clockwise, tenths of a degree
  bool cleanRotation = true;  // pixel-art rotation: lines stay joined, no new colours
  int32_t shape = Rectangle;  // a ShapeKind
  int32_t width = 32, height = 24;  // a shape, or a model's box
  bool filled = true;
  int32_t thickness = 1;
  bool smooth = false;  // smoothed edges of shapes and Windows-font texts
  int32_t scale = 1;    // pixel-font enlargement
  int32_t letterSpacing = 0, lineSpacing = 0;
  int32_t colourIndex = 1;            // colour in a palette picture
  uint32_t colourRgba = 0xFFFFFFFFu;  // colour in a true-colour picture, red in the low byte
  int32_t modelId = 0;                // the document's model asset this object shows
  float yaw = 0;                      // turn of the model, degrees
  float pitch = 20;                   // looking down, degrees
  float zoom = 1;
  float lightYaw = -40;
  float lightPitch = 45;
  float ambient = 0.35f;
  int32_t animation = -1;  // the model's animation that poses it; -1 as it stands
  float time = 0;          // moment of that animation, seconds
  bool perspective = false;
  bool dither = true;
  int32_t outline = -1;          // colour number of a line round the model; -1 none
  std::vector<PosePart> parts;   // by part number; missing entries are unposed

  // The pose of part `part` (0 or more), growing `parts` with unposed
  // entries to reach it.
  PosePart& PartPose(int32_t part);

  // True when the text's transform fields leave it as drawn (bendDown and
  // cleanRotation do not count).
  bool TransformIsIdentity() const;

  // Floats compare numerically, so an object holding a NaN is unequal even to
  // its own copy.
  bool operator==(const LayerObject&) const = default;
};

}  // namespace qrl
