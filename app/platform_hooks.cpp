// The process-wide hooks the App installs at start for other parts of the
// program (a reader for picture kinds the built-in readers don't know, the 3D
// models' texture decoder, system-font text).
#include "app/app.h"
#include "document/object_layers.h"
#include "platform/system_fonts.h"

namespace qrl {

void App::InstallPlatformHooks() {
  // Text objects in system fonts: fontconfig finds the font, FreeType draws.
  SetTextRenderHook([](const SystemTextRequest& request, const double* matrix, SystemTextMask& out) {
    std::string error;
    return matrix ? RenderSystemTextTransformed(request, matrix, out, error) : RenderSystemText(request, out, error);
  });
}

}  // namespace qrl
