#pragma once
#include <cstdint>
#include <string>
#include <vector>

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
  int32_t fontFamily = -1;      // index into SystemFontFamilies(); -1 none chosen yet
  int32_t fontSize = 16;        // 6..128 pixels
  bool bold = false, italic = false;
};

// The installed family the dialog starts on when `current` names none of
// `families`: "Segoe UI" when installed, else "DejaVu Sans" (the usual
// interface face of Linux desktops), else the first; -1 when there is none.
// A valid `current` is kept.
int32_t PreselectFontFamily(const std::vector<std::string>& families, int32_t current);

// The brush of the text in the chosen pixel font: each set pixel of the
// layout, enlarged `scale` times, becomes value 0, the rest see-through; the
// handle at the top-left pixel. With no pixel font chosen (an index outside
// the built-in list) the text is drawn in the installed family
// `fontFamily` at `fontSize`, bold and italic as set, left-aligned and without
// smoothing. False (the brush untouched) when there is no ink to draw: an
// empty text, spaces only, no installed family chosen or a drawing failure.
bool MakeTextBrush(const TextSettings& settings, Brush& out);

}  // namespace qrl
