// The Filter window. A placeholder that draws nothing until it is built here.
#include "app/app.h"

namespace qrl {

void App::DrawFilterWindow() {}

}  // namespace qrl
