/*
 * Defines the drawing, palette, layer and frame commands, and registers them together with the
 * filter and info commands. They reach the picture through the callbacks in DocAccess. The bodies
 * use the document without testing it, so they rely on their ready check having passed. Shape
 * commands build spans and meet in PaintSpansInColour, which checks the colour, applies the
 * selection and paints inside one undo stroke. Palette and frame edits change the document first
 * and then push a pair of actions, which refer to the document and so must not outlive it.
 */
#include "commands/document_commands.h"

#include <algorithm>
#include <utility>

#include "document/document.h"
#include "document/selection.h"
#include "document/undo_stack.h"
#include "machines/colour_model.h"
#include "base/shape_spans.h"
#include "paint/flip.h"
#include "palette/ramp.h"

namespace qrl::cmd {

namespace {

// The callback is optional; without one a change goes unannounced.
void NoteChanged(const DocAccess& access) {
  if (access.changed) access.changed();
}

// Shapes may lie anywhere in -1e9..1e9; only the picture, widened by the
// thickest pen, can receive paint, so the rasterisers stop there.
IntRect DrawingClip(const Document& doc) {
  // Must be no less than the largest size SizeParam allows, or a thick line running just outside
  // the picture would lose the part that reaches into it. The bounds are inclusive: a 320 x 200
  // picture gives -64..383 across and -64..263 down.
  const int32_t pen = 64;
  return IntRect{-pen, -pen, doc.width - 1 + pen, doc.height - 1 + pen};
}

std::string LayersMessage(const Document& doc) {
  return "The picture has " + std::to_string(doc.layers.size()) + " layers.";
}
std::string PaletteMessage(size_t colours) { return "The palette has " + std::to_string(colours) + " colours."; }
std::string PaletteMessage(const Document& doc) { return PaletteMessage(size_t(doc.PaletteSize())); }

const char* kColourHelp =
    "The colour number to paint with (the picture's see-through colour, usually 0, paints empty: info.picture "
    "says which).";
const char* kSetHelp = "Which palette set (0: the main palette).";

// 255 is the highest number the parameter lets through; whether the picture's palette goes that
// far is tested in PaintSpansInColour.
Param ColourParam() { return MakeRequiredParam("colour", ParamType::WholeNumber, kColourHelp, 0, 255); }
Param SizeParam() {
  return Param("size", ParamType::WholeNumber, "Line thickness in pixels (1: one pixel; more: a round pen that wide).",
               "1", false, 1, 64);
}
Param PenParam() {
  return MakeParam("pen", ParamType::Choice, "The pen's shape for thicker lines.", "round", false, kNoMin, kNoMax,
                   {"round", "square"});
}
Param FilledParam() { return Param("filled", ParamType::TrueOrFalse, "Filled, or just the outline.", "false"); }
// The range fits in 32 bits, and far-off points are allowed because the shape bodies cut to
// DrawingClip. DrawPixel and DrawFill refuse points outside the picture instead.
Param Coordinate(const char* name, const char* help) {
  return MakeRequiredParam(name, ParamType::WholeNumber, help, -1e9, 1e9);
}
Param SetParam() { return Param("set", ParamType::WholeNumber, kSetHelp, "0", false, 0, 255); }

// A set past the end means the last one: with three sets, 9 becomes 2. The document must have at
// least one palette, as the upper bound would otherwise fall below the lower one.
int32_t ClampSet(const Document& doc, int32_t set) { return std::clamp(set, 0, int32_t(doc.palettes.size()) - 1); }

// Why `access` gives no document: what keeps the picture busy, when something
// does, else that none is open.
std::string NoPicture(const DocAccess& access) {
  // An empty answer from busy() means nothing is in the way, and the general reason below is
  // given.
  if (access.busy)
    if (std::string why = access.busy(); !why.empty()) return why;
  return "there's no picture open.";
}

}  // namespace

// An empty string means ready; other text is the reason it isn't. Both the callback and the
// document it returns may be missing.
std::string PictureReady(const DocAccess& access) {
  if (!access.document || !access.document()) return NoPicture(access);
  return {};
}

std::string PixelLayerReady(const DocAccess& access) {
  Document* doc = access.document ? access.document() : nullptr;
  if (!doc) return NoPicture(access);
  const Layer* layer = doc->ActiveLayer();
  // Tested before the kind, so a locked layer that holds no pixels is reported as locked. A
  // missing active layer falls to the next test.
  if (layer && layer->locked) return "the active layer is locked.";
  if (!layer || layer->kind != LayerKind::Pixels) return "the active layer isn't a pixel layer.";
  return {};
}

std::string DrawingReady(const DocAccess& access) {
  Document* doc = access.document ? access.document() : nullptr;
  if (!doc) return NoPicture(access);
  // Comes before the layer tests, so a true-colour picture gets this reason even when its layer is
  // locked too.
  if (doc->IsTrueColour()) return "drawing by colour number needs a palette picture.";
  return PixelLayerReady(access);
}

// The common end of the draw commands. The colour is tested before the stroke begins, so a refused
// colour leaves no undo step. Only the upper end needs testing here, since ColourParam starts at
// 0. The spans are taken by value because the selection may replace them.
Result PaintSpansInColour(const DocAccess& access, const std::string& label, std::vector<Span> spans,
                          int32_t colour) {
  Document& doc = *access.document();
  if (colour >= doc.PaletteSize())
    return Result::Fail("Colour " + std::to_string(colour) + " isn't in the palette (it has " +
                        std::to_string(doc.PaletteSize()) + ").");
  if (access.selection) {
    const Selection* sel = access.selection();
    // A selection with empty bounds counts as no selection, and the spans then go through uncut.
    if (sel && !sel->bounds.Empty()) spans = sel->CutSpans(spans);
  }
  UndoStack& undo = *access.undo();
  // BeginStroke and EndStroke have to stay paired around the painting, so a new early return
  // belongs above this line.
  undo.BeginStroke(doc, label);
  doc.FillSpansWithColour(undo, spans, colour);
  undo.EndStroke(doc);
  NoteChanged(access);
  return Result::Ok();
}

// Gives the spans back as they are when size is left out or 1, so thin shapes skip the pen. From 2
// up the pen is run along them; a pen other than "square" is round.
std::vector<Span> ThickenWithPen(const std::vector<Span>& spans, const Args& args) {
  if (!args.Given("size") || args.Int("size") < 2) return spans;
  std::vector<Span> out;
  PenShapeSpans(spans, args.Int("size"), args.Text("pen") == "square", out);
  return out;
}

// Returns an action that writes the whole list from colour 0 on. It owns the list but only refers
// to the document, so the document has to live as long as the undo step.
UndoStack::Action WritePaletteColours(Document& document, int32_t set, std::vector<Rgb> list) {
  return [set, list = std::move(list), &d = document]() {
    for (size_t i = 0; i < list.size(); ++i) d.SetPaletteColour(set, int32_t(i), list[i]);
  };
}

namespace {

// A command body over the document access, as the registry's handler.
Handler Bind(const DocAccess& access, Result (*body)(const DocAccess&, const Args&)) {
  // Copies the access into the handler, so the registered command doesn't depend on the caller's
  // DocAccess staying alive.
  return [access, body](const Args& a) { return body(access, a); };
}

// draw.pixel
Result DrawPixel(const DocAccess& access, const Args& a) {
  // A single point outside would paint nothing at all, so it is reported as a failure, whereas a
  // line may lie partly outside.
  int32_t x = a.Int("x"), y = a.Int("y");
  const Document& doc = *access.document();
  if (x < 0 || y < 0 || x >= doc.width || y >= doc.height)
    return Result::Fail("(" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the picture (" +
                        std::to_string(doc.width) + " x " + std::to_string(doc.height) + "): nothing was drawn.");
  // A span is a row with its first and last column, both included, so x twice is one pixel.
  return PaintSpansInColour(access, "Plot", {Span{y, x, x}}, a.Int("colour"));
}

// draw.line
Result DrawLine(const DocAccess& access, const Args& a) {
  const IntRect clip = DrawingClip(*access.document());
  std::vector<Span> spans;
  // The line is made one pixel thin and thickened afterwards, which is why the clip has to leave
  // room for the pen around the picture.
  LineSpans(a.Int("x0"), a.Int("y0"), a.Int("x1"), a.Int("y1"), spans, &clip);
  return PaintSpansInColour(access, "Line", ThickenWithPen(spans, a), a.Int("colour"));
}

// draw.rect
Result DrawRect(const DocAccess& access, const Args& a) {
  const IntRect clip = DrawingClip(*access.document());
  // 64 bits keep the sums clear of overflow. The far edges are inclusive: x=10 with w=5 ends at
  // 14, and w=1 ends where it starts.
  const int64_t x = a.Int("x"), y = a.Int("y");
  const int64_t right = x + a.Int("w") - 1, bottom = y + a.Int("h") - 1;
  const bool filled = a.Bool("filled");
  std::vector<Span> spans;
  // The outline is made and thickened even for a filled rectangle, so a size above 1 makes the
  // filled shape grow past w and h by the outer part of the pen. The inside overlaps that outline,
  // hence the merge.
  RectangleSpans(x, y, right, bottom, false, spans, &clip);
  spans = ThickenWithPen(spans, a);
  if (filled) {
    RectangleSpans(x, y, right, bottom, true, spans, &clip);
    MergeSpans(spans);
  }
  return PaintSpansInColour(access, filled ? "Filled rectangle" : "Rectangle", std::move(spans),
                            a.Int("colour"));
}

// draw.ellipse
Result DrawEllipse(const DocAccess& access, const Args& a) {
  const IntRect clip = DrawingClip(*access.document());
  // Asks whether ry was given rather than whether it is 0, because 0 is a valid radius and makes a
  // flat ellipse.
  const int32_t rx = a.Int("rx"), ry = a.Given("ry") ? a.Int("ry") : rx;
  const bool filled = a.Bool("filled");
  std::vector<Span> spans;
  EllipseSpans(a.Int("cx"), a.Int("cy"), rx, ry, false, spans, &clip);
  // The same order as in DrawRect: thicken the outline first, then add the inside and merge.
  // Thickening after the fill would run the pen over the inside as well.
  spans = ThickenWithPen(spans, a);
  if (filled) {
    EllipseSpans(a.Int("cx"), a.Int("cy"), rx, ry, true, spans, &clip);
    MergeSpans(spans);
  }
  return PaintSpansInColour(access, filled ? "Filled ellipse" : "Ellipse", std::move(spans), a.Int("colour"));
}

// draw.fill
Result DrawFill(const DocAccess& access, const Args& a) {
  Document& doc = *access.document();
  int32_t x = a.Int("x"), y = a.Int("y");
  if (x < 0 || y < 0 || x >= doc.width || y >= doc.height)
    return Result::Fail("That point is outside the picture.");
  const Layer& layer = doc.layers[doc.currentLayer];
  std::vector<Span> spans;
  // A pixel buffer of another size than the picture is left alone, since the fill would read it by
  // the picture's width and height. The spans then stay empty.
  if (layer.pixels.size() == doc.PixelCount())
    FloodFillSpans(layer.pixels.data(), doc.width, doc.height, x, y, spans);
  // The fill spreads over the layer without regard to the selection, which cuts the result
  // afterwards. An area joined only by a path outside the selection is therefore still filled
  // inside it.
  return PaintSpansInColour(access, "Fill", std::move(spans), a.Int("colour"));
}

// palette.set
Result PaletteSet(const DocAccess& access, const Args& a) {
  Document& doc = *access.document();
  // The set is clamped here once, and the undo and redo actions keep the clamped number, so they
  // return to the set that was changed.
  const int32_t index = a.Int("index"), set = ClampSet(doc, a.Int("set"));
  if (index >= doc.PaletteSize()) return Result::Fail(PaletteMessage(doc));
  const std::vector<Rgb>& colours = doc.palettes[set].colours;
  // A set shorter than the main palette has nothing at this number to change.
  if (size_t(index) >= colours.size()) return Result::Fail(PaletteMessage(colours.size()));
  uint8_t rgb[3] = {0, 0, 0};
  ParseColour(a.Text("colour"), rgb);
  const Rgb now{rgb[0], rgb[1], rgb[2]};
  // Setting the colour it already has leaves no undo step and doesn't mark the picture as changed.
  if (colours[index] == now) return Result::Ok();
  // Copied before the change, since `colours` refers to the live palette and would show the new
  // value afterwards.
  const Rgb old = colours[index];
  doc.SetPaletteColour(set, index, now);
  access.undo()->Push(
      "Change colour", [set, index, old, &d = doc]() { d.SetPaletteColour(set, index, old); },
      [set, index, now, &d = doc]() { d.SetPaletteColour(set, index, now); });
  doc.changed = true;
  NoteChanged(access);
  if (index == doc.seeThrough)
    return Result::Ok("Colour " + std::to_string(index) +
                      " is the see-through colour, so pixels in it still show as empty: palette.transparent "
                      "picks another see-through colour.");
  return Result::Ok();
}

// palette.transparent
Result PaletteTransparent(const DocAccess& access, const Args& a) {
  // A true-colour picture is turned away here because the ready check, shared with the other
  // palette commands, lets it through.
  Document& doc = *access.document();
  if (doc.IsTrueColour())
    return Result::Fail("A true-colour picture has see-through pixels instead (alpha), not a see-through colour.");
  const int32_t index = a.Int("index");
  if (index >= doc.PaletteSize()) return Result::Fail(PaletteMessage(doc));
  // Picking the current see-through colour succeeds but pushes no undo step, which would do
  // nothing when undone.
  if (index == doc.seeThrough)
    return Result::Ok("Colour " + std::to_string(index) + " is already the see-through colour.");
  // The parameter stops at 255, so the number fits the byte.
  const uint8_t old = doc.seeThrough, now = uint8_t(index);
  doc.SetSeeThrough(now);
  access.undo()->Push(
      "Set transparent colour", [old, &d = doc]() { d.SetSeeThrough(old); },
      [now, &d = doc]() { d.SetSeeThrough(now); });
  NoteChanged(access);
  return Result::Ok("Colour " + std::to_string(index) + " is now see-through; colour " + std::to_string(old) +
                    " is an ordinary colour.");
}

// palette.ramp
Result PaletteRamp(const DocAccess& access, const Args& a) {
  Document& doc = *access.document();
  // The ends may come in either order: from=9, to=4 gives lo 4 and hi 9. After this, testing hi
  // against the palette covers both.
  const int32_t lo = std::min(a.Int("from"), a.Int("to")), hi = std::max(a.Int("from"), a.Int("to"));
  if (hi >= doc.PaletteSize()) return Result::Fail(PaletteMessage(doc));
  // Colours 4 and 5 have nothing between them; 4 and 6 have one colour to blend.
  if (hi - lo <= 1) return Result::Fail("A ramp needs at least one colour between its ends.");
  const int32_t set = ClampSet(doc, a.Int("set"));
  // The undo action needs a copy of the old set. The loop below also reads its two ends from here
  // and writes to `after`.
  const std::vector<Rgb> before = doc.palettes[set].colours;
  if (size_t(hi) >= before.size()) return Result::Fail(PaletteMessage(before.size()));
  std::vector<Rgb> after = before;
  // The colour editor's ramp: round the hue, or each colour snapped to the
  // machine's colours.
  const bool roundHue = a.Text("hue") == "round", snap = a.Bool("snap");
  // Snapping needs the loop even for a straight ramp. Both ends are left as they are, so with snap
  // on they may still be colours the machine doesn't have.
  if (roundHue || snap) {
    for (int32_t i = lo + 1; i < hi; ++i) {
      // The fraction is the way from lo to hi: with 4 and 8, colours 5, 6 and 7 get 0.25, 0.5 and
      // 0.75.
      const Rgb c = RampColour(before[size_t(lo)], before[size_t(hi)], double(i - lo) / double(hi - lo), roundHue);
      after[size_t(i)] = snap ? SnapToSystemColour(doc.system, c) : c;
    }
  } else {
    BlendRamp(after, size_t(lo), size_t(hi));
  }
  // Built and run at once. The redo action below comes from the same function and list, so redoing
  // writes exactly what was written here.
  WritePaletteColours(doc, set, after)();
  access.undo()->Push("Colour ramp", WritePaletteColours(doc, set, before), WritePaletteColours(doc, set, after));
  doc.changed = true;
  NoteChanged(access);
  return Result::Ok();
}

// layer.select
Result LayerSelect(const DocAccess& access, const Args& a) {
  Document& doc = *access.document();
  const int32_t index = a.Int("index");
  if (size_t(index) >= doc.layers.size()) return Result::Fail(LayersMessage(doc));
  // Choosing a layer pushes no undo step and doesn't set doc.changed here; it only gives notice.
  doc.currentLayer = index;
  NoteChanged(access);
  return Result::Ok("Layer " + std::to_string(index) + ": " + doc.layers[index].name);
}

// layer.show
Result LayerShow(const DocAccess& access, const Args& a) {
  Document& doc = *access.document();
  const int32_t index = a.Int("index");
  if (size_t(index) >= doc.layers.size()) return Result::Fail(LayersMessage(doc));
  // Marks the picture as changed but pushes no undo step.
  doc.layers[index].visible = a.Bool("visible");
  doc.changed = true;
  NoteChanged(access);
  return Result::Ok();
}

// frame.duration
Result FrameDuration(const DocAccess& access, const Args& a) {
  Document& doc = *access.document();
  Frame& frame = doc.frames[doc.currentFrame];
  // The frame is remembered by its id, because its position or address may be different by the
  // time the step is undone.
  const int32_t id = frame.id, old = frame.duration, now = a.Int("ms");
  frame.duration = now;
  // Makes the undo and the redo action from one recipe, differing in the duration alone. The inner
  // action refers to the document itself, so it remains usable after this function returns. If no
  // frame has the id any more, it does nothing.
  auto setter = [id, &doc](int32_t ms) {
    return [id, ms, &d = doc]() {
      for (Frame& f : d.frames)
        if (f.id == id) { f.duration = ms; d.changed = true; }
    };
  };
  access.undo()->Push("Frame duration", setter(old), setter(now));
  doc.changed = true;
  NoteChanged(access);
  return Result::Ok();
}

// layer.flip
Result LayerFlip(const DocAccess& access, const Args& a) {
  // The parameter's choices are x and y, so anything but x here is y.
  const FlipAxis axis = a.Text("axis") == "x" ? FlipAxis::Across : FlipAxis::UpsideDown;
  Document& doc = *access.document();
  UndoStack& undo = *access.undo();
  // The stroke goes round the flip so that it becomes a single undo step. The selection isn't
  // passed on to the flip.
  undo.BeginStroke(doc, axis == FlipAxis::Across ? "Flip across" : "Flip upside down");
  FlipActiveLayer(doc, undo, axis);
  undo.EndStroke(doc);
  NoteChanged(access);
  return Result::Ok();
}

}  // namespace

void AddDocumentCommands(Registry& registry, DocAccess access, Command frameDuration) {
  // Three levels of readiness: a palette picture with an unlocked pixel layer, any open picture,
  // or an unlocked pixel layer in either sort of picture. Each closure holds its own copy of the
  // access.
  auto drawing = [access] { return DrawingReady(access); };
  auto picture = [access] { return PictureReady(access); };
  auto pixelLayer = [access] { return PixelLayerReady(access); };

  registry.Add(MakeCommand("draw.pixel", "Plot a pixel", "Sets one pixel of the active layer to a colour number.",
                    {Coordinate("x", "Across, from the left (0 is the first column)."),
                     Coordinate("y", "Down, from the top."), ColourParam()},
                    Bind(access, DrawPixel), drawing));

  registry.Add(MakeCommand("draw.line", "Draw a line", "A line between two points on the active layer (size: its thickness).",
                    {Coordinate("x0", "Start, across."), Coordinate("y0", "Start, down."),
                     Coordinate("x1", "End, across."), Coordinate("y1", "End, down."), ColourParam(), SizeParam(),
                     PenParam()},
                    Bind(access, DrawLine), drawing));

  registry.Add(MakeCommand(
      "draw.rect", "Draw a rectangle",
      "A rectangle on the active layer, outlined (size: the line's thickness, centred on the edge) or filled.",
      {Coordinate("x", "Left edge."), Coordinate("y", "Top edge."),
       MakeRequiredParam("w", ParamType::WholeNumber, "Width in pixels.", 1, 1000000),
       MakeRequiredParam("h", ParamType::WholeNumber, "Height in pixels.", 1, 1000000), ColourParam(), FilledParam(),
       SizeParam(), PenParam()},
      Bind(access, DrawRect), drawing));

  // ry has an empty default, so leaving it out can be told apart from giving 0; DrawEllipse then
  // uses rx.
  registry.Add(MakeCommand(
      "draw.ellipse", "Draw an ellipse",
      "An ellipse (or circle) on the active layer, outlined (size: the line's thickness, centred on the edge) or "
      "filled, by its centre and radii.",
      {Coordinate("cx", "Centre, across."), Coordinate("cy", "Centre, down."),
       MakeRequiredParam("rx", ParamType::WholeNumber, "Radius across.", 0, 1000000),
       Param("ry", ParamType::WholeNumber, "Radius down (left out: the same as rx, a circle).", "", false, 0, 1000000),
       ColourParam(), FilledParam(), SizeParam(), PenParam()},
      Bind(access, DrawEllipse), drawing));

  registry.Add(MakeCommand("draw.fill", "Flood fill",
                    "Fills the area of one colour around a point on the active layer (4-connected).",
                    {Coordinate("x", "Where, across."), Coordinate("y", "Where, down."), ColourParam()},
                    Bind(access, DrawFill),
                    drawing));

  registry.Add(MakeCommand(
      "palette.set", "Set a palette colour", "Changes one colour of the palette (every pixel using it changes).",
      {MakeRequiredParam("index", ParamType::WholeNumber, "Which colour number.", 0, 255),
       MakeRequiredParam("colour", ParamType::Colour, "The new colour, like #FF8800."), SetParam()},
      Bind(access, PaletteSet), picture));

  registry.Add(MakeCommand(
      "palette.transparent", "See-through colour",
      "Chooses which colour number is see-through: pixels in it show as empty (lower layers through them) and export "
      "as transparent. For a solid background colour, pick a colour you don't draw with.",
      {MakeRequiredParam("index", ParamType::WholeNumber, "The colour number to be see-through.", 0, 255)},
      Bind(access, PaletteTransparent),
      picture));

  registry.Add(MakeCommand(
      "palette.ramp", "Make a colour ramp", "Blends the colours between two palette entries smoothly from one to the other.",
      {MakeRequiredParam("from", ParamType::WholeNumber, "The first colour number.", 0, 255),
       MakeRequiredParam("to", ParamType::WholeNumber, "The last colour number.", 0, 255), SetParam(),
       MakeParam("hue", ParamType::Choice,
                 "straight: each channel in even steps; round: round the colour wheel (hue, saturation and value "
                 "in even steps).",
                 "straight", false, kNoMin, kNoMax, {"straight", "round"}),
       Param("snap", ParamType::TrueOrFalse, "Each colour snapped to the machine's colours.", "false")},
      Bind(access, PaletteRamp), picture));

  registry.Add(MakeCommand("layer.select", "Choose the active layer", "Makes a layer the one painting goes to (0 is the bottom layer).",
                    {MakeRequiredParam("index", ParamType::WholeNumber, "The layer's number from the bottom (0 first).", 0, 255)},
                    Bind(access, LayerSelect), picture));

  registry.Add(MakeCommand("layer.show", "Show or hide a layer", "Turns a layer's visibility on or off.",
                    {MakeRequiredParam("index", ParamType::WholeNumber, "The layer's number from the bottom (0 first).", 0, 255),
                     Param("visible", ParamType::TrueOrFalse, "Shown or hidden.", "true")},
                    Bind(access, LayerShow), picture));

  // The caller may supply its own frame.duration, recognised by its name. With another name, or
  // none, the simple version that sets the current frame is registered, so the command is added
  // once either way.
  if (frameDuration.name == "frame.duration")
    registry.Add(std::move(frameDuration));
  else
    registry.Add(MakeCommand("frame.duration", "Set a frame's duration",
                      "How long the current animation frame shows, in milliseconds.",
                      {MakeRequiredParam("ms", ParamType::WholeNumber, "Milliseconds.", 1, 65535)},
                      Bind(access, FrameDuration), picture));

  // Uses the layer check rather than the drawing one, so filters are open to true-colour pictures
  // as well.
  registry.Add(MakeCommand("filter.apply", "Apply a filter",
                    "Runs a filter or colour adjustment on the active layer (inside the selection if there is one), as "
                    "one undo step. Settings left out keep the filter's own defaults.",
                    FilterApplyParams(), Bind(access, FilterApply), pixelLayer));
  // Has no ready check, as the list of filters needs no open picture.
  registry.Add(MakeCommand("info.filters", "List the filters",
                    "Each filter's name and what its settings mean (for filter.apply).", {},
                    [](const Args&) { return InfoFilters(); }, nullptr, Flags::ChangesNothing));

  registry.Add(MakeCommand("layer.flip", "Flip the layer",
                    "Mirrors the active layer's pixels, across (x) or upside down (y), as one undo step.",
                    {MakeParam("axis", ParamType::Choice, "x: mirror left to right; y: upside down.", "", true, kNoMin,
                               kNoMax, {"x", "y"})},
                    Bind(access, LayerFlip), pixelLayer));

  // The body uses the document directly, so the picture check has to stay with it.
  registry.Add(MakeCommand("info.picture", "About the picture", "Its size, colours, layers, frames and active layer.", {},
                    [access](const Args&) { return InfoPicture(*access.document()); }, picture,
                    Flags::ChangesNothing));
  // The set number goes on as given, from 0 to 255, without the clamping the palette edits apply.
  registry.Add(MakeCommand("info.palette", "List the palette", "Every colour number and its colour, as #RRGGBB.", {SetParam()},
                    [access](const Args& a) { return InfoPalette(*access.document(), a.Int("set")); }, picture,
                    Flags::ChangesNothing));
  registry.Add(MakeCommand("info.layers", "List the layers", "Each layer from the bottom: number, name, shown or hidden, locked.",
                    {}, [access](const Args&) { return InfoLayers(*access.document()); }, picture,
                    Flags::ChangesNothing));
}

}  // namespace qrl::cmd
