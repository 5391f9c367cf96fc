// Tool strokes on a canvas: a press, every frame the button stays held, the
// release, and the stroke into the macro recorded. Until the painting tools are
// built, a stroke only marks itself under way.
#include "app/app.h"

namespace qrl {

void App::BeginStroke(View* view, int32_t, int32_t, bool rightButton) {
  tools.strokeActive = true;
  tools.strokeView = view;
  tools.strokeButton = rightButton ? 1 : 0;
}
void App::UpdateStroke(int32_t, int32_t) {}
void App::EndStroke() {
  tools.strokeActive = false;
  tools.strokeView = nullptr;
}
void App::RecordStroke() {}

}  // namespace qrl
