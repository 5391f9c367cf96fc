// The App's named entry points into the picture tools' strokes (app/strokes/).
#include "app/app.h"
#include "app/strokes/strokes_module.h"

namespace qrl {

// Passes App's stroke calls straight on to the strokes module, with the arguments unchanged and
// any result handed back as it is. No state is kept and nothing is checked here, so order and
// preconditions are those of the module's own methods. The strokes pointer is followed without a
// test, so it must be set before any of these is called.
void App::BeginStroke(View* view, int32_t x, int32_t y, bool rightButton) {
  strokes->BeginStroke(view, x, y, rightButton);
}
void App::UpdateStroke(int32_t x, int32_t y) { strokes->UpdateStroke(x, y); }
void App::EndStroke() { strokes->EndStroke(); }
void App::RecordStroke() { strokes->RecordStroke(); }
void App::CancelStroke() { strokes->CancelStroke(); }
void App::PolygonClick(View* view, int32_t x, int32_t y, bool rightButton) {
  strokes->PolygonClick(view, x, y, rightButton);
}
void App::FinishPolygon() { strokes->FinishPolygon(); }
void App::FinishCurve(Point bend) { strokes->FinishCurve(bend); }
PaintOptions App::CurrentPaintOptions(const View* view, bool rightButton, std::vector<Rgb>& palette) const {
  return strokes->CurrentPaintOptions(view, rightButton, palette);
}
bool App::PaintSpans(View* view, const std::vector<ColourSpan>& spans, bool rightButton, const std::string* label) {
  return strokes->PaintSpans(view, spans, rightButton, label);
}
void App::UpdateToolPreview() { strokes->UpdateToolPreview(); }
// The four references are outputs; StrokeModule::TextLayerRect leaves them untouched when it
// returns false for an empty box.
bool App::TextLayerRect(const LayerObject& object, double& cx, double& cy, double& halfW, double& halfH) {
  return strokes->TextLayerRect(object, cx, cy, halfW, halfH);
}

}  // namespace qrl
