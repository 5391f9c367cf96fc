#pragma once
#include <functional>
#include <string>
#include <vector>

#include "commands/registry.h"
#include "document/undo_stack.h"
#include "base/rgb.h"
#include "base/span.h"

namespace qrl {
class Document;
class UndoStack;
class Selection;
}  // namespace qrl

namespace qrl::cmd {

// How the shared document commands reach the picture they work on. The
// application builds one from its own state; tests build one over a bare
// document.
struct DocAccess {
  std::function<Document*()> document;          // null when no picture can take the commands
  std::function<UndoStack*()> undo;             // only called after document gave one
  std::function<const Selection*()> selection;  // null for no selection
  std::function<void()> changed;                // after a command changed the document; may be empty
  // Why the picture can't take commands just now although one is open (a
  // stroke or a transform under way), lower-case; empty when it can. May be
  // empty itself.
  std::function<std::string()> busy;
};

// The ready checks: the empty text when a command may run, else a lower-case reason.
std::string DrawingReady(const DocAccess& access);
std::string PictureReady(const DocAccess& access);
std::string PixelLayerReady(const DocAccess& access);

// Declares the drawing, palette, layer, frame and information commands that
// every picture shares, in their fixed order. A caller with its own
// "frame.duration" (the application's, which keeps a drag one step) passes it
// to stand in the shared one's place, so the name is registered once. Never
// fails.
void AddDocumentCommands(Registry& registry, DocAccess access, Command frameDuration = {});

// The painting step of the draw commands: checks the colour number against the
// main palette, cuts the spans to the selection and paints them as one undo
// step labelled `label` (no step when no pixel changes).
Result PaintSpansInColour(const DocAccess& access, const std::string& label, std::vector<Span> spans,
                          int32_t colour);

// An undo or redo action that writes a whole list of colours into palette set
// `set` of `document`, from colour 0 on, through the setter that keeps the
// caches honest.
UndoStack::Action WritePaletteColours(Document& document, int32_t set, std::vector<Rgb> list);

// Applies a draw command's size and pen arguments to its spans.
std::vector<Span> ThickenWithPen(const std::vector<Span>& spans, const Args& args);

// The handlers of filter.apply and info.filters, and filter.apply's
// parameters in their order.
Result FilterApply(const DocAccess& access, const Args& args);
Result InfoFilters();
std::vector<Param> FilterApplyParams();

// The handlers of info.picture, info.palette and info.layers.
Result InfoPicture(const Document& doc);
Result InfoPalette(const Document& doc, int32_t set);
Result InfoLayers(const Document& doc);

}  // namespace qrl::cmd
