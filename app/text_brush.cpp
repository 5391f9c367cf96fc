// The Text dialog's brush and its Place and Use as brush actions.
#include "app/text_brush.h"

#include <algorithm>

#include "app/app.h"
#include "paint/brush.h"
#include "base/pixel_fonts.h"

namespace qrl {

// Turns the dialog's text into a brush of ink and see-through pixels, then stamps it once on a
// canvas or makes it the current brush. Both actions build the brush afresh from
// tools.textSettings, and when there is no ink they set a status message and change nothing else.
// Placing also needs the view and point stored in tools beforehand.
bool MakeTextBrush(const TextSettings& settings, Brush& out) {
  const std::vector<PixelFont>& fonts = PixelFonts();
  if (settings.pixelFont < 0 || size_t(settings.pixelFont) >= fonts.size() || settings.text.empty()) return false;
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> layout =
      LayoutText(fonts[size_t(settings.pixelFont)], settings.text, settings.letterSpacing, settings.lineSpacing, w, h);
  const int32_t s = std::clamp(settings.scale, 1, 8);
  if (w <= 0 || h <= 0 || layout.size() != size_t(w) * h) return false;
  std::vector<int32_t> values(size_t(w) * s * h * s, -1);
  bool ink = false;
  // Walks the enlarged pixels and divides back to the layout: at scale 3, columns 0 to 2 all read
  // layout column 0.
  for (int32_t y = 0; y < h * s; ++y)
    for (int32_t x = 0; x < w * s; ++x)
      if (layout[size_t(y / s) * w + x / s]) {
        values[size_t(y) * w * s + x] = 0;
        ink = true;
      }
  if (!ink) return false;
  out = Brush::FromPixels(w * s, h * s, std::move(values));
  out.handle = BrushHandle::TopLeft;
  return true;
}

void App::UseTextAsBrush() {
  Brush brush;
  if (!MakeTextBrush(tools.textSettings, brush)) {
    SetStatus("There's no text to draw.");
    return;
  }
  tools.paint.brush = brush;
  tools.paint.ownColours = false;
  ++tools.brushVersion;
  tools.tool = 0;
  SetStatus("The text is now the brush. Click to place it; X, Y and Z flip and rotate it.");
}

void App::PlaceText() {
  Brush brush;
  if (!MakeTextBrush(tools.textSettings, brush)) {
    SetStatus("There's no text to draw.");
    return;
  }
  // textView is only compared with the open views, so a pointer matching none of them draws
  // nothing.
  View* view = nullptr;
  for (const auto& v : views)
    if (v.get() == tools.textView) view = v.get();
  if (!view || !view->session || !view->session->document) return;
  Document& doc = *view->session->document;
  const Layer* layer = doc.ActiveLayer();
  if (!layer || layer->locked) {
    SetStatus("This layer is locked.");
    return;
  }
  // With 16 palette entries, a left colour of 200 becomes 15. The inner max keeps clamp's upper
  // bound from dropping below 0.
  const int32_t colour = doc.IsTrueColour() ? -2 : std::clamp(tools.leftColour, 0, std::max(0, doc.PaletteSize() - 1));
  std::vector<ColourSpan> spans;
  brush.Stamp(tools.textAt.x, tools.textAt.y, colour, false, spans);
  const std::string label = "Text";
  PaintSpans(view, spans, false, &label);
}

}  // namespace qrl
