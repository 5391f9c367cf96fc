// The Edit menu's clipboard, the colour swap and step, the Select menu's selection to
// brush, the Brush menu and repeating the last filter, as commands: the menus
// and keys run these lines, so macros, scripts and AI clients do what a user
// does there.
#include <algorithm>
#include <string>
#include <utility>

#include "app/brush_actions.h"
#include "app/brush_transform.h"
#include "app/content_kind.h"
#include "app/filters/filter_module.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/palettes/palette_panel.h"
#include "app/picture_extras/animation_windows.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/selection/selection_module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/edit/edit_groups.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Handle casts a name's place in this table to BrushHandle, so the order has to follow that enum.
// The same table feeds the choices registered for brush.handle.
constexpr const char* kHandleChoices[] = {"centre", "top_left", "top_right", "bottom_left", "bottom_right"};
// The order is free here, since Paste compares the names. A name added needs its own branch there,
// or it will paste a reference image.
constexpr const char* kPasteChoices[] = {"brush", "layer", "image", "reference"};

// Returns an empty string when the command can run, otherwise the reason. The canvas is asked
// about first, so that without one the user hears of that and not of a selection.
std::string NeedsSelection(const EditCommandParts& parts) {
  if (std::string why = parts.context.ReadyCheck(CanvasNeed::Canvas); !why.empty()) return why;
  const Session* session = parts.context.ActiveSession();
  if (!session || session->selection.Empty()) return "There's no selection: select something first.";
  return {};
}

// Like the other ready checks, empty means go ahead. A stroke still held is the one thing it looks
// for.
std::string NeedsDrawingAtRest(const PaintTools& tools) {
  if (tools.strokeActive) return "Finish what you're drawing first.";
  return {};
}

Result Paste(const EditCommandParts& parts, const Args& args) {
  const std::string as = args.Given("as") ? args.Text("as") : "brush";
  // A new image needs no canvas to land on, while the other three do. Since that depends on the
  // argument, the check is made here and the command is registered without one.
  if (as != "image") {
    if (std::string why = parts.context.ReadyCheck(CanvasNeed::Canvas); !why.empty()) return Result::Fail(why);
  }
  // The flag tells PasteFromClipboard what to make: false for the brush, true for a new image.
  if (as == "brush") parts.selection.PasteFromClipboard(false);
  else if (as == "layer") parts.selection.PasteAsNewLayer();
  else if (as == "image") parts.selection.PasteFromClipboard(true);
  else parts.extras.PasteReferenceImage();
  return Result::Ok();
}

Result PickUp(const EditCommandParts& parts, const Args& args) {
  const bool animated = args.Given("animated") && args.Bool("animated");
  if (animated) {
    // Tested before anything is set, so a refusal leaves the tool and the armed flag as they were.
    // A picture with a single frame is refused, since there would be nothing to animate.
    const Session* session = parts.context.ActiveSession();
    if (!session || !session->Kind().Has(ContentPart::Pixels) || session->document->FrameCount() < 2)
      return Result::Fail("An animated brush needs a picture with two frames or more.");
  }
  // This only chooses the tool; the brush itself is taken when the box is dragged.
  parts.tools.tool = Tool::PickUpBrush;
  // Written for a plain pick-up too, so that an animated one asked for earlier and never dragged
  // doesn't stay armed.
  parts.extras.animation.animBrush.armed = animated;
  if (animated) parts.context.SetStatus("Drag a box: the brush takes it from every frame, starting with this one.");
  return Result::Ok();
}

Result Handle(const EditCommandParts& parts, const Args& args) {
  const std::string where = args.Text("at");
  // For "top_right" the match is at place 2, so BrushHandle(2) is set. A name not in the table
  // would leave the handle alone.
  for (int32_t i = 0; i < int32_t(std::size(kHandleChoices)); ++i)
    if (where == kHandleChoices[i]) SetBrushHandle(parts.tools, BrushHandle(i));
  return Result::Ok();
}

Result Turn(const EditCommandParts& parts, const Args& args) {
  const std::string how = args.Text("how");
  const BrushTurn turn = how == "flip_across" ? BrushTurn::FlipAcross
                         : how == "flip_down"   ? BrushTurn::FlipDown
                                                : BrushTurn::QuarterTurn;
  // The maps and the animated brush go along because the brush in use isn't always the plain one:
  // on a map it's the tile brush that is turned.
  TurnBrush(parts.context, parts.maps, parts.tools, parts.extras.animation.animBrush, turn);
  return Result::Ok();
}

// The brush reshaped as the Transform brush dialog does it: the size given
// (the other side following when only one is), then each reshaping given.
Result Transform(const EditCommandParts& parts, const Args& args) {
  // The reshaping is gathered in a transform opened on the current brush, and the brush is
  // replaced once at the end by its result.
  BrushTransform t;
  t.Open(parts.tools.paint.brush);
  // Has to be set before the sizes. With one side given the other follows, so a 40 by 20 brush
  // given a width of 80 becomes 80 by 40; with both given, setting the height mustn't alter the
  // width just set.
  t.keepProportions = !(args.Given("width") && args.Given("height"));
  if (args.Given("width")) t.SetWidth(args.Int("width"));
  if (args.Given("height")) t.SetHeight(args.Int("height"));
  // Each name is paired with the field it fills, and has to match a parameter registered for
  // brush.transform. The order here doesn't decide the order of the reshaping, as the loop only
  // stores numbers; t.Result() does the work.
  const std::pair<const char*, float*> amounts[] = {{"rotate", &t.rotate}, {"shear", &t.shear}, {"bend", &t.bend},
                                                    {"tilt", &t.tilt},     {"turn", &t.turn},   {"distance", &t.distance}};
  for (const auto& [name, value] : amounts)
    if (args.Given(name)) *value = float(args.Number(name));
  t.down = args.Bool("down");
  SetCurrentBrush(parts.tools, t.Result());
  return Result::Ok();
}

Result OwnColours(const EditCommandParts& parts, const Args& args) {
  // Left out, the argument means the opposite of the present state, so the command works as a
  // toggle as well as a switch.
  const bool on = args.Given("on") ? args.Bool("on") : !parts.tools.paint.ownColours;
  // The call can only flip the setting, so it's made just when the wanted state differs. Asking
  // for on twice leaves it on.
  if (on != parts.tools.paint.ownColours) ToggleBrushOwnColours(parts.tools);
  return Result::Ok();
}

// The palette of the canvas in front (one colour without one) is what the
// left colour steps through.
// The 32-bit colour follows the number, as a click on the palette sets both:
// true-colour painting, text and stamps take the colour itself.
Result StepLeftColour(const EditCommandParts& parts, const Args& args) {
  Session* session = parts.context.ActiveSession();
  const Document* document = session ? session->document.get() : nullptr;
  PaintTools& tools = parts.tools;
  // Without a document the palette counts as one colour, which leaves the step no other colour to
  // go to. On a 32-colour palette, a step of 1 from colour 31 wraps to 0.
  tools.StepLeftColour(args.Int("delta"), document ? document->PaletteSize() : 1);
  // A document here means there is a session too, so the pointer can be used. A canvas without
  // pixels, or without a palette, gets the new number only.
  if (document && !document->palettes.empty() && session->Kind().Has(ContentPart::Pixels)) {
    const View* view = parts.context.ActiveView();
    const int32_t set = view ? view->paletteSet : 0;
    // Comes after the step because it reads the new leftColour. Done the other way round, the
    // 32-bit colour would lag one step behind the number.
    ClickPaletteSlot(tools, *session, set, tools.leftColour, 0, false);
  }
  return Result::Ok();
}

}  // namespace

void AddEditBrushCommands(const EditCommandParts& parts) {
  // As the handlers hold parts by value, and it is made of references, the modules behind it must
  // live as long as the commands do.
  cmd::Registry& r = parts.context.Registry();
  using P = ParamType;
  const double no = cmd::kNoMin, nox = cmd::kNoMax;
  auto canvas = [parts] { return parts.context.ReadyCheck(CanvasNeed::Canvas); };
  auto selection = [parts] { return NeedsSelection(parts); };

  // The comma runs the call, drops whatever it returns and then gives the Ok. The selection check
  // has already turned away the case with nothing to cut.
  Register(r, "edit.cut", "Cut selection",
           "Copies the selected pixels to the clipboard and clears them (on a map: the selected cells), as one step.",
           {}, [parts](const Args&) { return parts.selection.CutSelection(), Result::Ok(); }, selection,
           Flags::Recorded);
  // Checked for a canvas and not for a selection, because copying without a selection is allowed
  // and falls back to the brush or the whole picture.
  Register(r, "edit.copy", "Copy",
           "Copies the selection to the clipboard; without one, a picked-up brush, else the whole picture as it "
           "shows.",
           {}, [parts](const Args&) { return parts.selection.CopyToClipboard(), Result::Ok(); }, canvas,
           Flags::Recorded);
  Register(r, "edit.paste", "Paste",
           "The picture on the clipboard as the brush, as a new layer, as a new image or as a reference image.",
           {MakeParam("as", P::Choice, "What it becomes.", "brush", false, no, nox,
                      std::vector<std::string>(std::begin(kPasteChoices), std::end(kPasteChoices)))},
           [parts](const Args& a) { return Paste(parts, a); }, {}, Flags::Recorded);
  Register(r, "colour.swap", "Swap left and right colours", "The left drawing colour becomes the right one and back.",
           {}, [parts](const Args&) { return parts.tools.SwapColours(), Result::Ok(); }, {}, Flags::Recorded);
  // No ready check is needed, as StepLeftColour copes with having no canvas.
  Register(r, "colour.step_left", "Next or previous left colour",
           "The left drawing colour moves through the palette of the canvas in front (wrapping round at either "
           "end), and the colour editor follows it.",
           {MakeParam("delta", P::WholeNumber, "Places to move: 1 the next colour, -1 the one before.", "1", false,
                      -256, 256, {})},
           [parts](const Args& a) { return StepLeftColour(parts, a); }, {}, Flags::Recorded);
  Register(r, "select.to_brush", "Selection to brush",
           "The selected pixels of the current layer become the brush (the selection stays).", {},
           [parts](const Args&) { return parts.selection.SelectionToBrush(), Result::Ok(); }, selection,
           Flags::Recorded);

  // Registered without a check because the two-frame rule holds only for the animated form, and
  // PickUp tests it once the argument is known.
  Register(r, "brush.pick_up", "Pick up brush",
           "The next box dragged on the canvas becomes the brush; animated: from every frame, starting with this one.",
           {FlagParam("animated", "Take the box from every frame (an animated brush).")},
           [parts](const Args& a) { return PickUp(parts, a); }, {}, Flags::Recorded);
  Register(r, "brush.outline", "Outline in left colour",
           "A one-pixel outline in the left colour round the brush's pixels.", {},
           [parts](const Args&) { return parts.selection.OutlineBrush(), Result::Ok(); }, {}, Flags::Recorded);
  Register(r, "brush.double", "Double size", "The brush at twice its width and height.", {},
           [parts](const Args&) { return DoubleBrush(parts.tools), Result::Ok(); }, {}, Flags::Recorded);
  Register(r, "brush.halve", "Halve size", "The brush at half its width and height (at least 1 pixel).", {},
           [parts](const Args&) { return HalveBrush(parts.tools), Result::Ok(); },
           [parts] {
             // One side of 2 or more is enough, so a brush of 1 by 8 can still be halved while one
             // of 1 by 1 is refused.
             const Brush& b = parts.tools.paint.brush;
             return b.width >= 2 || b.height >= 2 ? std::string() : std::string("The brush is one pixel already.");
           },
           Flags::Recorded);
  Register(r, "brush.handle", "Brush handle", "Where the brush is held: the point that lands under the mouse.",
           {MakeParam("at", P::Choice, "The handle's place.", "", true, no, nox,
                      std::vector<std::string>(std::begin(kHandleChoices), std::end(kHandleChoices)))},
           [parts](const Args& a) { return Handle(parts, a); }, {}, Flags::Recorded);
  Register(r, "brush.turn", "Flip or turn the brush",
           "Flips the brush across or down, or turns it a quarter clockwise; on a map, the tile brush.",
           {MakeParam("how", P::Choice, "Flip across, flip down or a quarter turn.", "", true, no, nox,
                      {"flip_across", "flip_down", "quarter_turn"})},
           [parts](const Args& a) { return Turn(parts, a); }, {}, Flags::Recorded);
  // Optional and without a default, so that Transform can tell an amount left out from a 0 and
  // leave the field as Open set it.
  const auto amount = [](const char* name, const char* help, double least, double most) {
    return MakeParam(name, P::Number, help, "", false, least, most, {});
  };
  Register(r, "brush.transform", "Transform brush",
           "Reshapes the brush as Brush > Transform brush does: to a size (one side given: the other in proportion), "
           "sheared, bent, seen in perspective and turned, in that order, each only when given.",
           {MakeParam("width", P::WholeNumber, "Its new width in pixels.", "", false, 1, 4096, {}),
            MakeParam("height", P::WholeNumber, "Its new height in pixels.", "", false, 1, 4096, {}),
            amount("rotate", "Turned clockwise, degrees.", -180, 180),
            amount("shear", "Each row slid sideways: how far for each row down.", -2, 2),
            amount("bend", "The rows slid along an arc: pixels the middle moves.", -4096, 4096),
            MakeParam("down", P::TrueOrFalse, "Bend the columns instead of the rows.", "false", false, no, nox, {}),
            amount("tilt", "Perspective: the top leant away, degrees.", -80, 80),
            amount("turn", "Perspective: the right side turned away, degrees.", -80, 80),
            amount("distance", "How far away the perspective is seen from, in brush sizes.", 1, 12)},
           [parts](const Args& a) { return Transform(parts, a); }, {}, Flags::Recorded);
  // The empty default matters: with one, leaving out the argument could no longer mean the other
  // way round.
  Register(r, "brush.own_colours", "Paint with the brush's own colours",
           "A picked-up brush paints its own colours (on), or its shape in the drawing colour (off).",
           {MakeParam("on", P::TrueOrFalse, "On or off (left out: the other way round).", "", false, no, nox, {})},
           [parts](const Args& a) { return OwnColours(parts, a); }, {}, Flags::Recorded);
  Register(r, "brush.still", "Make the brush still",
           "An animated brush (Brush > Pick up animated brush) becomes the ordinary brush again: its frames are let "
           "go.",
           {},
           [parts](const Args&) {
             // The frames held in cels are what makes the brush animated, so an empty list is
             // refused. Clearing it is the whole job; paint.brush isn't touched here.
             if (parts.extras.animation.animBrush.cels.empty())
               return Result::Fail("The brush isn't animated.");
             parts.extras.animation.animBrush.cels.clear();
             return Result::Ok("The brush is still now.");
           },
           {}, Flags::Recorded);
  Register(r, "filter.repeat", "Repeat last filter",
           "Runs the last filter again with its settings, or opens its window with them.",
           {FlagParam("options", "Open the filter's window to change the settings first.")},
           [parts](const Args& a) {
             parts.filters.RepeatLastFilter(a.Given("options") && a.Bool("options"));
             return Result::Ok();
           },
           [parts] {
             // The first reason that applies is the one shown: no canvas, then no filter run yet,
             // then a stroke still being drawn. RepeatLastFilter is reached once all three have
             // passed.
             if (std::string why = parts.context.ReadyCheck(CanvasNeed::Canvas); !why.empty()) return why;
             if (!parts.filters.state.hasLastFilter) return std::string("No filter has been run yet.");
             return NeedsDrawingAtRest(parts.tools);
           },
           Flags::Recorded);
}

}  // namespace qrl::appcmd
