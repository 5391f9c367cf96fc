// Copy and paste of pictures through the system clipboard, and pictures placed
// on a canvas as a new layer (pasted or dropped).
#include <cstdio>
#include <unordered_map>

#include "app/selection/selection_module.h"
#include "app/selection/clipboard_rgba.h"
#include "app/brush_actions.h"
#include "app/content_kind.h"
#include "app/kind_edit_steps.h"
#include "app/layer_steps.h"
#include "app/module.h"
#include "app/session.h"
#include "app/strokes/strokes_module.h"
#include "base/rgb.h"
#include "document/picture_document.h"
#include "formats/clipboard_pictures.h"
#include "palette/nearest_colour.h"
#include "platform/settings.h"

namespace qrl {
namespace {

// Moves pictures between the system clipboard and a canvas as 32-bit RGBA bytes, four to a pixel.
// A copy turns the selection, the picked-up brush or the shown image into those bytes; a paste
// turns them into a new image, a brush or a new layer. Pictures with a palette hold colour
// numbers, so copies look the numbers up and pastes match each colour back to a number, with -1
// for a transparent pixel. Reads and writes go through the hooks in EditState when they are set,
// else to the platform's clipboard. Copies, pastes and AskClipboard all update its
// clipboardPicture flag.
constexpr const char* kNoImage = "The clipboard doesn't hold an image.";

bool GetImage(EditState& edit, std::vector<uint8_t>& rgba, uint32_t& w, uint32_t& h, std::string& error) {
  error.clear();
  const bool got = edit.getImage ? edit.getImage(rgba, w, h, error) : GetClipboardImage(rgba, w, h, error);
  // An error text counts as a picture being there that couldn't be read. The flag goes false only
  // when the read fails and leaves the error empty, which ReadClipboard reports as no image.
  edit.clipboardPicture = got || !error.empty();
  return got;
}

// Reads the clipboard; says why not in the status line.
bool ReadClipboard(const ModuleContext& context, EditState& edit, std::vector<uint8_t>& rgba, uint32_t& w,
                   uint32_t& h) {
  std::string error;
  if (GetImage(edit, rgba, w, h, error)) return true;
  context.SetStatus(error.empty() ? kNoImage : error);
  return false;
}

}  // namespace

bool PutClipboardRgba(EditState& edit, const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h) {
  return edit.putImage ? edit.putImage(rgba, w, h) : PutClipboardImage(rgba, w, h);
}

// Looks each colour number up in the palette and writes it opaque. The output starts as zeros, so
// a skipped pixel stays fully transparent.
std::vector<uint8_t> NumbersToClipboardRgba(const std::vector<int32_t>& numbers, const std::vector<Rgb>& palette,
                                            int32_t seeThrough, bool seeThroughTransparent) {
  std::vector<uint8_t> out(numbers.size() * 4, 0);
  for (size_t i = 0; i < numbers.size(); ++i) {
    const int32_t n = numbers[i];
    if (n < 0 || palette.empty() || (seeThroughTransparent && n == seeThrough)) continue;
    // A number past the palette's end takes the last colour: with 5 colours, 7 gives entry 4.
    const Rgb c = palette[std::min<size_t>(size_t(n), palette.size() - 1)];
    out[4 * i] = c.r, out[4 * i + 1] = c.g, out[4 * i + 2] = c.b, out[4 * i + 3] = 255;
  }
  return out;
}

// Splits each colour into bytes from the low end, red first and alpha last, whatever the machine's
// byte order: 0xFF281EC8 becomes 200, 30, 40, 255.
std::vector<uint8_t> ColoursToClipboardRgba(const std::vector<uint32_t>& colours) {
  std::vector<uint8_t> out(colours.size() * 4);
  for (size_t i = 0; i < colours.size(); ++i)
    for (int k = 0; k < 4; ++k) out[4 * i + k] = uint8_t(colours[i] >> (8 * k));
  return out;
}

void EditState::AskClipboard(double now, bool force) {
  // Limits the question to twice a second unless forced: asked at 10.0, a call at 10.3 keeps the
  // old answer and one at 10.5 asks again. A time before the last question also asks again, so a
  // clock that was set back can't block it.
  if (!force && now - clipboardAskedAt < 0.5 && now >= clipboardAskedAt) return;
  clipboardAskedAt = now;
  clipboardPicture = hasImage ? hasImage() : ClipboardHasImage();
}

// Gives one palette index a pixel, or -1 where alpha is below 128: 127 is dropped, 128 is matched
// as if opaque.
std::vector<int32_t> SelectionModule::MatchRgbaToPalette(const View* view, const std::vector<uint8_t>& rgba) const {
  const std::vector<Rgb> palette = context_.ShownPalette(view);
  const int32_t seeThrough =
      view && view->session && view->session->document ? view->session->Head().seeThrough : -1;
  std::vector<int32_t> out(rgba.size() / 4, -1);
  // Remembers the answer for each distinct colour, so the palette is searched once a colour and
  // not once a pixel. Alpha isn't part of the key, as it doesn't affect the match.
  std::unordered_map<uint32_t, int32_t> known;
  for (size_t i = 0; i < out.size(); ++i) {
    if (rgba[4 * i + 3] < 128) continue;
    const Rgb c{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
    const uint32_t key = PackRgba(c, 0);
    auto it = known.find(key);
    if (it == known.end()) it = known.emplace(key, NearestPaletteIndex(palette, c, seeThrough)).first;
    out[i] = it->second;
  }
  return out;
}

void SelectionModule::CopyToClipboard() {
  View* view = context_.ActiveView();
  if (!view || !view->session) return;
  Session& s = *view->session;
  // A kind of content with its own copy step takes over here, before the test for a document.
  if (const auto copy = EditStepsOf(s.Kind()).copy) {
    copy(Reach(), s);
    return;
  }
  if (!s.document) return;
  const Document& d = *s.document;
  const std::vector<Rgb> palette = context_.ShownPalette(view);
  const bool transparent = context_.UserSettings().png_transparent_index;
  std::vector<uint8_t> rgba;
  uint32_t w = 0, h = 0;
  std::string done;
  const Layer* layer = d.ActiveLayer();
  if (!s.selection.Empty()) {
    // The current layer inside the selection; in a true-colour picture its
    // 32-bit colours, which are what the canvas shows.
    const IntRect r = s.selection.bounds;
    w = uint32_t(r.Width());
    h = uint32_t(r.Height());
    // Both buffers start out transparent (-1 and 0), and the loop fills the one that suits the
    // layer.
    std::vector<int32_t> numbers(size_t(w) * h, -1);
    std::vector<uint32_t> colours(size_t(w) * h, 0);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const int32_t px = r.x0 + int32_t(x), py = r.y0 + int32_t(y);
        // The bounds are a rectangle but the selection may have any shape, so unselected pixels
        // inside them stay transparent. The range tests keep the index below within the layer.
        if (!s.selection.Selected(px, py) || !layer || px < 0 || py < 0 || px >= d.width || py >= d.height) continue;
        const size_t at = size_t(py) * d.width + px;
        if (d.IsTrueColour() && layer->rgba.size() == d.PixelCount()) colours[size_t(y) * w + x] = layer->rgba[at];
        else if (layer->pixels.size() == d.PixelCount()) numbers[size_t(y) * w + x] = layer->pixels[at];
      }
    rgba = d.IsTrueColour() && layer && layer->rgba.size() == d.PixelCount()
               ? ColoursToClipboardRgba(colours)
               : NumbersToClipboardRgba(numbers, palette, d.seeThrough, transparent);
    done = "Copied the selection to the clipboard.";
  } else if (BrushPickedUp(strokes_.tools) && strokes_.tools.paint.brush.Valid()) {
    // A brush from a true-colour picture holds its colours (red low), else
    // colour numbers.
    const Brush& brush = strokes_.tools.paint.brush;
    w = uint32_t(brush.width);
    h = uint32_t(brush.height);
    if (brush.trueColour) {
      std::vector<uint32_t> colours(brush.pixels.size(), 0);
      // Negative brush pixels stay 0, fully transparent; the others are made opaque.
      for (size_t i = 0; i < colours.size(); ++i)
        if (brush.pixels[i] >= 0) colours[i] = uint32_t(brush.pixels[i]) | 0xFF000000u;
      rgba = ColoursToClipboardRgba(colours);
    } else {
      rgba = NumbersToClipboardRgba(brush.pixels, palette, d.seeThrough, transparent);
    }
    done = "Copied the brush to the clipboard.";
  } else {
    w = uint32_t(d.width);
    h = uint32_t(d.height);
    const uint32_t mask = context_.ViewLayerMask(view);
    if (d.IsTrueColour()) {
      rgba = ColoursToClipboardRgba(d.FlattenFrameRgba(d.currentFrame, mask));
    } else {
      const std::vector<uint8_t> flat = d.FlattenFrame(d.currentFrame, mask);
      rgba = NumbersToClipboardRgba(std::vector<int32_t>(flat.begin(), flat.end()), palette, d.seeThrough,
                                    transparent);
    }
    done = "Copied the image, as this canvas shows it, to the clipboard.";
  }
  const bool put = PutClipboardRgba(strokes_.edit, rgba, w, h);
  // A successful copy sets the flag at once, without waiting for the next AskClipboard; a failed
  // one leaves it as it was.
  if (put) strokes_.edit.clipboardPicture = true;
  context_.SetStatus(put ? done : kCopyFailed);
}

void SelectionModule::PasteFromClipboard(bool asNewImage) {
  std::vector<uint8_t> rgba;
  uint32_t w = 0, h = 0;
  if (!ReadClipboard(context_, strokes_.edit, rgba, w, h)) return;
  // Without an active view there is nothing to use a brush on, so the paste becomes a new image
  // whatever was asked.
  if (asNewImage || !context_.ActiveView()) {
    std::string error, note;
    // Sizes are capped before the cast, so a huge one can't turn negative.
    auto document = DocumentFromPixels(rgba, int32_t(std::min<uint32_t>(w, INT32_MAX)),
                                       int32_t(std::min<uint32_t>(h, INT32_MAX)), error, &note);
    if (!document) {
      context_.ShowWarning("Could not paste", error);
      return;
    }
    // Numbered as the next new canvas would be, "Pasted" for "Untitled".
    document->changed = true;
    context_.OpenCanvas(std::move(document), "Pasted " + std::to_string(context_.UntitledCount() + 1));
    context_.SetStatus("Pasted as a new image.");
    return;
  }
  if (w > 4096 || h > 4096) {
    context_.SetStatus("That image is too large to use as a brush.");
    return;
  }
  strokes_.tools.paint.ownColours = true;
  SetCurrentBrush(strokes_.tools,
                  Brush::FromPixels(int32_t(w), int32_t(h), MatchRgbaToPalette(context_.ActiveView(), rgba)));
  Tool& tool = strokes_.tools.tool;
  // Freehand, Airbrush and Line stay chosen; any other tool gives way to Freehand.
  if (tool != Tool::Freehand && tool != Tool::Airbrush && tool != Tool::Line) tool = Tool::Freehand;
  char text[128];
  std::snprintf(text, sizeof text, "Pasted a %u x %u brush, matched to this palette. Click to place it.", w, h);
  context_.SetStatus(text);
}

void SelectionModule::PasteAsNewLayer() {
  View* view = context_.ActiveView();
  if (!view || !view->session) return;
  Session& s = *view->session;
  if (const std::string& no = EditStepsOf(s.Kind()).noPastedLayer; !no.empty()) {
    context_.SetStatus(no);
    return;
  }
  if (!s.document) return;
  std::vector<uint8_t> rgba;
  uint32_t w = 0, h = 0;
  if (!ReadClipboard(context_, strokes_.edit, rgba, w, h)) return;
  const Document& d = *s.document;
  // Centres the image, which may give a negative corner: 20 pixels wide on a canvas of 16 starts
  // at -2, and PlaceRgbaAsLayer crops the overhang. A selection's top left corner takes
  // precedence.
  int x = (d.width - int(w)) / 2, y = (d.height - int(h)) / 2;
  if (!s.selection.Empty()) x = s.selection.bounds.x0, y = s.selection.bounds.y0;
  if (!PlaceRgbaAsLayer(*view, rgba, w, h, x, y, "Pasted", "Paste as new layer")) return;
  context_.SetStatus(d.IsTrueColour() ? "Pasted as a new layer." : "Pasted as a new layer, matched to this palette.");
}

// Builds a canvas-sized layer with the picture's top left at x, y, dropping what falls outside.
// Returns false with the picture's layers unchanged when the kind refuses layers, the buffer is
// shorter than w * h * 4 or the layer limit is reached.
bool SelectionModule::PlaceRgbaAsLayer(View& view, const std::vector<uint8_t>& pixels, uint32_t w, uint32_t h, int x,
                                       int y, const std::string& name, const std::string& label) {
  if (!view.session) return false;
  Session& s = *view.session;
  if (const std::string& no = EditStepsOf(s.Kind()).noPlacedLayer; !no.empty()) {
    context_.SetStatus(no);
    return false;
  }
  if (!s.document || uint64_t(pixels.size()) < uint64_t(w) * h * 4) return false;
  Document& d = *s.document;
  if (int32_t(d.layers.size()) >= d.LayerLimit()) {
    context_.SetStatus("This image has as many layers as it can have.");
    return false;
  }
  Layer layer;
  layer.id = NextId(d.nextLayerId);
  layer.name = name;
  d.ClearNumbers(layer);
  if (d.IsTrueColour()) layer.rgba.assign(d.PixelCount(), 0);
  const std::vector<int32_t> matched = d.IsTrueColour() ? std::vector<int32_t>() : MatchRgbaToPalette(&view, pixels);
  for (uint32_t i = 0; i < h; ++i) {
    // Added in 64 bits, so a large offset plus the row can't overflow before the range test.
    const int64_t ty = int64_t(y) + i;
    if (ty < 0 || ty >= d.height) continue;
    for (uint32_t k = 0; k < w; ++k) {
      const int64_t tx = int64_t(x) + k;
      if (tx < 0 || tx >= d.width) continue;
      const size_t from = size_t(i) * w + k, at = size_t(ty) * d.width + size_t(tx);
      if (d.IsTrueColour()) {
        const uint8_t* p = &pixels[4 * from];
        // True colour keeps partial alpha as it is, while the palette path has already dropped
        // everything below 128.
        if (p[3] != 0) layer.rgba[at] = PackRgba(p[0], p[1], p[2], p[3]);
      } else if (matched[from] >= 0) {
        layer.pixels[at] = uint8_t(matched[from]);
      }
    }
  }
  // Goes just above the current layer, or first in a picture without layers.
  const int32_t position = d.layers.empty() ? 0 : d.currentLayer + 1;
  // The layer is complete by now, so the undo step wraps just the insertion. It is moved into the
  // picture and must not be used afterwards.
  context_.UndoAround(cmd::UndoScope::LayersAdded, &s, label, {}, [&] { d.InsertLayer(position, std::move(layer)); });
  return true;
}

}  // namespace qrl
