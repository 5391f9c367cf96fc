// Reference images on a canvas: adding them from a file or the clipboard,
// picking colours from them and moving them with the pointer. None of these
// is an undo step: each sets the document's changed mark instead.
#include <algorithm>
#include <cmath>

#include "app/module.h"
#include "app/edit_state.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/picture_extras/picture_extras_module.h"
#include "base/utf8.h"
#include "formats/clipboard_pictures.h"
#include "formats/reference_pictures.h"
#include "app/picture_extras/references_panel.h"

namespace qrl {

// Adds reference images to a document, picks colours from them and moves them. A file and the
// clipboard both give RGBA pixels, which MakeReferenceImage places by the picture's size and
// AddReferenceImage appends, selects and reports. Drag is called frame after frame and keeps the
// press between calls: a click on an image starts a move, later frames place the image, and
// releasing the button ends it.
bool ReferencesPanel::Drag(CanvasHead& document, double px, double py, bool overCanvas, bool leftDown, bool clicked,
                           bool space) {
  if (!moveMode) {
    moving = false;
    return false;
  }
  std::vector<ReferenceImage>& list = document.references;
  if (moving) {
    // The move also ends when the selected index no longer names an image, as after a removal.
    // This frame still counts as taken, so the release doesn't reach the canvas.
    if (!leftDown || selected < 0 || size_t(selected) >= list.size()) {
      moving = false;
      return true;
    }
    ReferenceImage& r = list[size_t(selected)];
    // Measured from the press and not from the last frame, so rounding can't add up. Pressed at
    // 12.5 with the image at 10, a pointer at 15.5 gives 10 + (15 - 12) = 13.
    const int32_t x = startX + int32_t(std::floor(px) - std::floor(pressX));
    const int32_t y = startY + int32_t(std::floor(py) - std::floor(pressY));
    if (x != r.x || y != r.y) {
      r.x = x;
      r.y = y;
      document.changed = true;
    }
    return true;
  }
  if (!overCanvas || !clicked || space) return false;
  const int32_t hit = ReferenceAt(document, px, py);
  if (hit >= 0) {
    selected = hit;
    moving = true;
    pressX = px;
    pressY = py;
    startX = list[size_t(hit)].x;
    startY = list[size_t(hit)].y;
  }
  // True even when no image was hit, so a click beside the images doesn't paint while the mode is
  // on.
  return true;
}

void PictureExtrasModule::AddReferenceImage(Session& session, ReferenceImage image) {
  if (false) return;
  // Made before the image is moved into the list, which would leave nothing to describe.
  const std::string text = ReferenceAddedText(image);
  session.Head().references.push_back(std::move(image));
  session.Head().changed = true;
  references.selected = int32_t(session.Head().references.size()) - 1;
  context_.SetStatus(text);
}

bool PictureExtrasModule::AddReferenceFromFile(Session& session, const std::filesystem::path& path, bool fitOver,
                                               std::string& error) {
  if (false) return false;
  std::vector<uint8_t> rgba;
  int32_t w = 0, h = 0;
  // On failure the document is untouched and `error` comes from the reader.
  if (!ReadReferencePicture(path, rgba, w, h, error)) return false;
  const CanvasHead& d = session.Head();
  AddReferenceImage(session, MakeReferenceImage(PathToUtf8(path.filename()), std::move(rgba), w, h, d.width,
                                                d.height, fitOver));
  return true;
}

void PictureExtrasModule::PasteReferenceImage() {
  Session* s = context_.ActiveSession();
  if (!s) return;
  std::vector<uint8_t> rgba;
  uint32_t w = 0, h = 0;
  std::string error;
  // A hook set in the edit state stands in for the system clipboard. An image with no width or
  // height is refused like a failed read.
  const bool got = edit_.getImage ? edit_.getImage(rgba, w, h, error) : GetClipboardImage(rgba, w, h, error);
  if (!got || w == 0 || h == 0) {
    context_.SetStatus(error.empty() ? "The clipboard doesn't hold an image." : error);
    return;
  }
  const CanvasHead& d = s->Head();
  AddReferenceImage(*s, MakeReferenceImage("Pasted", std::move(rgba), int32_t(w), int32_t(h), d.width, d.height,
                                           false));
}

bool PictureExtrasModule::PickFromReferences(Session& session, int32_t x, int32_t y, bool rightButton) {
  if (false) return false;
  const CanvasHead& d = session.Head();
  Rgb colour;
  // Without a colour at this pixel the drawing colours stay as they were.
  if (!ReferenceColourAt(d, x, y, colour)) return false;
  // The view's shown palette applies only if the active view shows this session; otherwise the
  // document's own palette 0 is used.
  const bool shown = context_.ActiveView() && context_.ActiveView()->session == &session;
  const std::vector<Rgb> palette = shown ? context_.ShownPalette(context_.ActiveView()) : d.PaletteColours(0);
  const int32_t number = NearestPickIndex(palette, colour, d.IsTrueColour() ? -1 : int32_t(d.seeThrough));
  (rightButton ? tools_.rightColour : tools_.leftColour) = number;
  tools_.editSlot = number;
  // The palette number is only the nearest match, so a true-colour picture also gets the exact
  // colour, fully opaque.
  if (d.IsTrueColour())
    (rightButton ? tools_.rightRgba : tools_.leftRgba) = PackRgba(colour.r, colour.g, colour.b, 255);
  return true;
}

}  // namespace qrl
