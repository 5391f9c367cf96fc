// Resizing the whole picture (picture.resize's body; the registry makes its one undo step).
#include <memory>
#include <string>

#include "app/edit_state.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/content_kind.h"
#include "app/machines/machine_dialogs.h"
#include "app/picture/picture_module.h"
#include "base/pixel_scale.h"

namespace qrl {

std::string PictureModule::ResizePicture(ResizeKind kind, int32_t width, int32_t height, int32_t darkLines) {
  Session* s = FrontWith(context_, ContentPart::Pixels);
  if (!s || !s->document) return "There's no picture to resize.";
  // Its undo step "Resize" is the registry's (picture.resize changes the whole picture).
  Document& doc = *s->document;
  std::string error;
  if (!doc.Resize(kind, width, height, error, darkLines)) return error;
  s->selection = Selection{};
  for (auto& view : context_.Views())
    if (view->session == s) view->fitRequest = true;
  context_.SetStatus("Resized to " + std::to_string(doc.width) + " x " + std::to_string(doc.height) +
                 ". Undo puts it back.");
  return {};
}

}  // namespace qrl
