// Resizing the whole picture as one undo step.
#include <algorithm>
#include <memory>
#include <string>

#include "app/app.h"

namespace qrl {

// Resizes the active picture in place and pushes one undo step made of two whole copies of the
// document, taken before and after. With no document, or on a tile map, it warns and returns
// false.
bool App::ResizePicture(ResizeKind kind, int32_t width, int32_t height, int32_t darkLines) {
  Session* s = ActiveSession();
  if (!s || !s->document || s->isTileMap) {
    ShowWarning("Couldn't resize", "There's no picture to resize.");
    return false;
  }
  Document& doc = *s->document;
  auto before = std::make_shared<const Document>(doc);
  std::string error;
  if (!doc.Resize(kind, width, height, error, darkLines)) {
    ShowWarning("Couldn't resize", error);
    return false;
  }
  auto after = std::make_shared<const Document>(doc);
  // Each way assigns a whole copy, with the stamps raised as a resize raises them.
  auto assign = [](std::shared_ptr<const Document> copy) {
    return [copy](Document& d) {
      // Read first, because the assignment overwrites them. With the document at 9 and the copy at
      // 5 the layers stamp becomes 11, above both, so it never returns to an earlier number.
      const uint64_t layers = d.layersVersion, palette = d.paletteVersion;
      d = *copy;
      d.layersVersion = std::max(layers, copy->layersVersion) + 2;
      d.paletteVersion = std::max(palette, copy->paletteVersion) + 1;
    };
  };
  s->undo.Push("Resize", assign(before), assign(after));
  // The old selection was made for the old size, so it is dropped.
  s->selection = Selection{};
  for (auto& view : views)
    if (view->session == s) view->fitRequest = true;
  SetStatus("Resized to " + std::to_string(doc.width) + " x " + std::to_string(doc.height) +
            ". Undo puts it back.");
  return true;
}

}  // namespace qrl
