// The Text dialog's brush and its Place, Use as brush and Add as editable
// text actions.
#include "app/selection/text_brush.h"

#include <algorithm>

#include "app/layer_steps.h"
#include "app/module.h"
#include "app/picture/picture_module.h"
#include "app/selection/selection_module.h"
#include "app/session.h"
#include "app/strokes/strokes_module.h"
#include "paint/brush.h"
#include "base/pixel_fonts.h"
#include "document/object_layers.h"
#include "platform/system_fonts.h"

namespace qrl {

namespace {

// The brush of an ink mask (non-zero where the text drew): ink is value 0,
// the rest see-through, the handle at the top-left pixel.
bool BrushFromInk(const std::vector<uint8_t>& ink, int32_t w, int32_t h, int32_t scale, Brush& out) {
  // The size must match exactly, because the loop below indexes ink by w without further checks.
  if (w <= 0 || h <= 0 || ink.size() != size_t(w) * size_t(h)) return false;
  // Starting from size_t(w) keeps the whole product in size_t instead of 32 bits. Each value
  // starts as -1, so only inked pixels need writing.
  std::vector<int32_t> values(size_t(w) * scale * size_t(h) * scale, -1);
  bool any = false;
  // Walks the enlarged picture and divides back to find the source pixel, so each ink pixel
  // becomes a scale x scale square: at scale 3, output columns 3 to 5 all read ink column 1.
  for (int32_t y = 0; y < h * scale; ++y)
    for (int32_t x = 0; x < w * scale; ++x)
      if (ink[size_t(y / scale) * size_t(w) + size_t(x / scale)]) {
        values[size_t(y) * size_t(w) * scale + size_t(x)] = 0;
        any = true;
      }
  // A mask without ink, such as a text of spaces, counts as failure and leaves out as it was.
  if (!any) return false;
  out = Brush::FromPixels(w * scale, h * scale, std::move(values));
  out.handle = BrushHandle::TopLeft;
  return true;
}

}  // namespace

// Keeps a current index that is still within the list, otherwise looks for a preferred name and
// falls back to the first family. Gives -1 only for an empty list.
int32_t PreselectFontFamily(const std::vector<std::string>& families, int32_t current) {
  if (families.empty()) return -1;
  if (current >= 0 && size_t(current) < families.size()) return current;
  // The names are the outer loop, so their order decides: Segoe UI wins even where DejaVu Sans
  // comes earlier in families.
  for (const char* name : {"Segoe UI", "DejaVu Sans"})
    for (size_t i = 0; i < families.size(); ++i)
      if (families[i] == name) return int32_t(i);
  return 0;
}

// A pixelFont outside the PixelFonts list, such as -1, selects the system font instead. Both ways
// end in BrushFromInk, and false means that no brush could be made.
bool MakeTextBrush(const TextSettings& settings, Brush& out) {
  const std::vector<PixelFont>& fonts = PixelFonts();
  if (settings.pixelFont < 0 || size_t(settings.pixelFont) >= fonts.size()) {
    const std::vector<std::string>& families = SystemFontFamilies();
    if (settings.fontFamily < 0 || size_t(settings.fontFamily) >= families.size()) return false;
    SystemTextRequest request;
    request.text = settings.text;
    request.face = families[size_t(settings.fontFamily)];
    request.size = std::clamp(settings.fontSize, 6, 128);
    request.bold = settings.bold;
    request.italic = settings.italic;
    SystemTextMask mask;
    std::string error;
    if (!RenderSystemText(request, mask, error)) return false;
    // System text is already drawn at its requested size, so it goes in at scale 1; settings.scale
    // enlarges pixel fonts only.
    return BrushFromInk(mask.mask, mask.width, mask.height, 1, out);
  }
  if (settings.text.empty()) return false;
  int32_t w = 0, h = 0;
  const std::vector<uint8_t> layout =
      LayoutText(fonts[size_t(settings.pixelFont)], settings.text, settings.letterSpacing, settings.lineSpacing, w, h);
  return BrushFromInk(layout, w, h, std::clamp(settings.scale, 1, 8), out);
}

void SelectionModule::UseTextAsBrush() {
  Brush brush;
  if (!MakeTextBrush(strokes_.tools.textSettings, brush)) {
    context_.SetStatus("There's no text to draw.");
    return;
  }
  strokes_.tools.paint.brush = brush;
  // The brush's value 0 marks ink and is not a chosen colour, so the brush must not paint with its
  // own colours.
  strokes_.tools.paint.ownColours = false;
  ++strokes_.tools.brushVersion;
  strokes_.tools.tool = Tool::Freehand;
  context_.SetStatus("The text is now the brush. Click to place it; X, Y and Z flip and rotate it.");
}

void SelectionModule::PlaceText() {
  Brush brush;
  if (!MakeTextBrush(strokes_.tools.textSettings, brush)) {
    context_.SetStatus("There's no text to draw.");
    return;
  }
  View* view = OpenTextView();
  // The view is looked up by its id at each use, and nothing happens when that finds no view or no
  // document.
  if (!view || !view->session || !view->session->document) return;
  Document& doc = *view->session->document;
  const Layer* layer = doc.ActiveLayer();
  if (!layer || layer->locked) {
    context_.SetStatus("This layer is locked.");
    return;
  }
  // A palette picture takes the left colour limited to its palette: with 16 colours, 20 becomes
  // 15. The inner max keeps the upper bound at 0 for an empty palette, since std::clamp needs low
  // <= high.
  const int32_t colour =
      doc.IsTrueColour() ? -2 : std::clamp(strokes_.tools.leftColour, 0, std::max(0, doc.PaletteSize() - 1));
  std::vector<ColourSpan> spans;
  brush.Stamp(strokes_.tools.textAt.x, strokes_.tools.textAt.y, colour, false, spans);
  const std::string label = "Text";
  strokes_.PaintSpans(view, spans, false, &label);
}

View* SelectionModule::OpenTextView() const { return context_.FindView(strokes_.tools.textViewId); }

// Stores the text and its settings rather than stamped pixels, choosing between pixel and system
// font by the same index test as MakeTextBrush.
void SelectionModule::AddTextAsObject() {
  const TextSettings& t = strokes_.tools.textSettings;
  View* view = OpenTextView();
  if (!view || !view->session || !view->session->document || t.text.empty()) return;
  LayerObject o;
  o.text = t.text;
  const std::vector<std::string>& families = SystemFontFamilies();
  if (t.pixelFont < 0 || size_t(t.pixelFont) >= PixelFonts().size()) {
    o.pixelFont = -1;
    // An index outside the list leaves fontName at its default, and the object is still added.
    if (t.fontFamily >= 0 && size_t(t.fontFamily) < families.size()) o.fontName = families[size_t(t.fontFamily)];
    o.fontSize = std::clamp(t.fontSize, 6, 128);
    o.bold = t.bold;
    o.italic = t.italic;
  } else {
    o.pixelFont = t.pixelFont;
  }
  o.scale = std::clamp(t.scale, 1, 8);
  o.letterSpacing = t.letterSpacing;
  o.lineSpacing = t.lineSpacing;
  o.x = strokes_.tools.textAt.x;
  o.y = strokes_.tools.textAt.y;
  o.colourIndex = strokes_.tools.leftColour;
  // A left colour whose top byte is zero is replaced by one with all bytes full: 0x00336699
  // becomes 0xFFFFFFFF, while 0xFF336699 is kept.
  o.colourRgba = (strokes_.tools.leftRgba >> 24) != 0 ? strokes_.tools.leftRgba : 0xFFFFFFFFu;
  picture_.AddTextObject(*view->session, std::move(o));
}

}  // namespace qrl
