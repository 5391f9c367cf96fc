// The process-wide hooks the App installs at start for other parts of the
// program (a reader for picture kinds the built-in readers don't know, the 3D
// models' texture decoder, system-font text), and the process-wide defaults
// that follow the settings.
#include <algorithm>

#include "app/files/files_module.h"
#include "app/models/model_module.h"
#include "app/module.h"
#include "platform/settings.h"
#include "document/decoded_image.h"
#include "export/platform_codecs.h"
#include "machines/colour_model.h"
#include "document/object_layers.h"
#include "platform/system_fonts.h"

namespace qrl {

void FileModule::InstallPlatformHooks() {
  // JPEG, TIFF, WebP and HEIC files, and any picture of an extension the
  // built-in readers do not know, are read by the system's libraries.
  codec::InstallPlatformPictureReader();
  // Model textures of kinds other than PNG. Installed once: models may be
  // read on other threads afterwards.
  if (!TextureDecoderHook()) TextureDecoderHook() = DecodeOtherTexture;
  // Text objects in system fonts: fontconfig finds the font, FreeType draws.
  SetTextRenderHook([](const SystemTextRequest& request, const double* matrix, SystemTextMask& out) {
    std::string error;
    return matrix ? RenderSystemTextTransformed(request, matrix, out, error) : RenderSystemText(request, out, error);
  });
}

void FileModule::ApplyGridDefaults() {
  const Settings& settings = context_.UserSettings();
  PictureImportOptions& options = PictureImport();
  options.colours = int32_t(std::clamp<uint32_t>(settings.open_colours, 2, 256));
  options.dither = int32_t(std::min<uint32_t>(settings.open_dither, 3));
  options.keepTrueColour = settings.open_kind != 1;
  options.paletteToTrueColour = settings.open_kind == 2;
  SetColourRounding(int32_t(std::min<uint32_t>(settings.depth_method, 2)));
}

}  // namespace qrl
