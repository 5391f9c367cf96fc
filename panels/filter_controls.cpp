// The kinds' controls in the Filter window. Placeholders until built here.
#include "app/app.h"

namespace qrl {

bool App::DrawLevelsCurves(FilterSettings&, Document&) { return false; }
void App::DrawFilterKindControls(FilterSettings&, Document&) {}

}  // namespace qrl
