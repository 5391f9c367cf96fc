#pragma once
#include <cstdint>
#include <string>

namespace qrl {

class Brush;

// The Text dialog's settings, kept from one opening to the next. The Text
// tool's click sets `openRequest` (with the view and point in PaintTools).
struct TextSettings {
  bool openRequest = false;
  std::string text = "Quorel";  // at most 1023 bytes
  int32_t pixelFont = 2;        // index of the built-in pixel fonts; -1 a system font
  int32_t scale = 1;            // 1..8
  int32_t letterSpacing = 0;    // -2..8
  int32_t lineSpacing = 0;      // -4..16
};

// The brush of the text in the chosen pixel font: each set pixel of the
// layout, enlarged `scale` times, becomes value 0, the rest see-through; the
// handle at the top-left pixel. False (the brush untouched) when there is no
// ink to draw: an empty text, spaces only, or no pixel font chosen.
bool MakeTextBrush(const TextSettings& settings, Brush& out);

}  // namespace qrl
