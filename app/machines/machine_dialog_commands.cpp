// The Extract outlines and Amiga HAM dialogs' commands: each takes the
// dialog's choices as arguments, puts them into the dialog's state, works the
// result out as the preview does, and applies it as the dialog's button does
// (one undo step), so a macro or an outside client makes the same change.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/content_kind.h"
#include "app/machines/machine_dialogs.h"
#include "app/machines/machine_module.h"
#include "app/module.h"
#include "app/session.h"
#include "commands/command_parts.h"
#include "commands/command_line.h"

namespace qrl {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// The order carries meaning: a name's position is the number kept in OutlineDialog::kind. The same
// list serves the command's choices, the reading in Outlines and the writing in OutlinesLine, so a
// reordering changes what a stored number means.
const std::vector<std::string>& OutlineKindNames() {
  static const std::vector<std::string> names = {"dark_lines", "edges", "shape_edges"};
  return names;
}

// %g drops trailing zeros, so 40.0 is written as "40" and 12.5 as "12.5".
std::string OutlineNumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// A pixel layer of a picture in front, else why not.
std::string OutlineReadyCheck(const ModuleContext& context) {
  // This test has to come first: the line below follows the session and its document without a
  // null test.
  if (std::string why = context.ReadyCheck(CanvasNeed::PixelPicture); !why.empty()) return why;
  const Layer* layer = context.ActiveSession()->document->ActiveLayer();
  if (!layer || layer->kind != LayerKind::Pixels)
    return "outlines come from painted pixels: choose a pixel layer, not an object or adjustment layer.";
  return {};
}

// Works through the dialog's own state, so the choices made here are also what the dialog holds
// afterwards. The order matters: choices, then the mask, then the test for an empty mask, then the
// layers.
Result Outlines(MachineModule& machines, const Args& args) {
  OutlineDialog& o = machines.dialogs.outline;
  const std::vector<std::string>& kinds = OutlineKindNames();
  o.kind = int32_t(std::find(kinds.begin(), kinds.end(), args.Text("kind")) - kinds.begin());
  // Only kinds 0 and 1 have a threshold set here; for shape_edges a given one is ignored. When it
  // is left out, the value already in the dialog stays.
  if (o.kind < 2 && args.Given("threshold")) o.thresholds[o.kind] = float(args.Number("threshold"));
  o.ownColours = args.Text("colours") != "left";
  o.takeOff = args.Bool("take_off");
  // Preview keys have their lowest bit set, so 0 matches none of them and the mask is worked out
  // afresh.
  o.previewKey = 0;
  // Passing true for idle makes a picture of more than 2,000,000 pixels be worked out now instead
  // of being put off.
  UpdateOutlinePreview(machines, true);
  if (std::none_of(o.mask.begin(), o.mask.end(), [](uint8_t m) { return m != 0; }))
    return Result::Fail("No outline pixels were found: a lower threshold finds more.");
  // ApplyOutlines shows the detailed reason as a warning itself; the command's result carries only
  // the general text.
  if (!ApplyOutlines(machines)) return Result::Fail("Couldn't extract the outlines.");
  return Result::Ok();
}

// UpdateHamPreview has to run before ApplyHam, since it works out the base colours that ApplyHam
// copies into the palette when they are chosen from the picture.
Result Ham(MachineModule& machines, const Args& args) {
  HamDialog& h = machines.dialogs.ham;
  h.depth = args.Int("depth");
  h.choose = args.Text("base") != "palette";
  h.dither = args.Bool("dither");
  h.previewKey = 0;
  UpdateHamPreview(machines);
  if (!ApplyHam(machines)) return Result::Fail("There's no picture to make HAM.");
  return Result::Ok();
}

}  // namespace

namespace {

// The Fix colour clashes dialog's Apply: its fix with its dithering, in the
// colours the view in front shows, on the canvas the dialog previews on (else
// the one in front); the dialog (if open) closes first.
const std::vector<std::string> kClashDitherNames = {"none", "ordered", "diffusion"};

// The canvas, the dithering and the palette set are settled before the dialog is closed, because
// closing clears the dialog's target.
Result FixClashesCommand(MachineModule& machines, const Args& args) {
  const ModuleContext& context = machines.Context();
  const FixClashesDialog& fix = machines.dialogs.fix;
  Session* session = fix.open && fix.target && fix.target->id == fix.targetId ? fix.target : context.ActiveSession();
  bool known = false;
  for (const auto& open : context.Sessions()) known = known || open.get() == session;
  if (!known) session = context.ActiveSession();
  ClashDither dither;
  // The position in the name list is the dithering's number: "ordered" gives 1.
  dither.kind = int32_t(std::find(kClashDitherNames.begin(), kClashDitherNames.end(), args.Text("dither")) -
                        kClashDitherNames.begin());
  // Percent becomes a fraction: 75 gives 0.75.
  dither.strength = float(args.Int("strength")) / 100.0f;
  const View* view = context.ActiveView();
  // The palette set belongs to a view, so the active view's set counts only when that view shows
  // the canvas being fixed; otherwise set 0 is used.
  const int32_t set = view && view->session == session ? view->paletteSet : 0;
  // Closing also takes the dialog's preview off the canvas, so the fix is painted without the
  // preview still lying over it.
  if (machines.dialogs.fix.open) CloseFixClashes(machines);
  const std::string why = machines.FixColourClashes(session, dither, set);
  return why.empty() ? Result::Ok() : Result::Fail("Fix colour clashes: " + why);
}

}  // namespace

// Writes the dialog's choices in the words FixClashesCommand reads back. The clamp keeps a number
// outside 0 to 2 from reading past the name list.
std::string FixClashesLine(const FixClashesDialog& f) {
  return cmd::FormatLine("picture.fix_clashes", {{"dither", kClashDitherNames[size_t(std::clamp(f.dither, 0, 2))]},
                                                 {"strength", std::to_string(f.strength)}});
}

// The threshold is written for each kind, though Outlines takes no notice of it for shape_edges.
std::string OutlinesLine(const OutlineDialog& o) {
  return cmd::FormatLine("picture.outlines", {{"kind", OutlineKindNames()[size_t(std::clamp(o.kind, 0, 2))]},
                                              {"threshold", OutlineNumberText(o.Threshold())},
                                              {"colours", o.ownColours ? "own" : "left"},
                                              {"take_off", o.takeOff ? "true" : "false"}});
}

// The inverse of what Ham reads: a new choice has to be added in both places with the same words.
std::string HamLine(const HamDialog& h) {
  return cmd::FormatLine("picture.ham", {{"depth", std::to_string(h.depth)},
                                         {"base", h.choose ? "choose" : "palette"},
                                         {"dither", h.dither ? "true" : "false"}});
}

void MachineModule::RegisterDialogCommands() {
  cmd::Registry& registry = context_.Registry();
  using cmd::Flags;
  using cmd::Register;
  // This command has a ready check of its own because the kind of the active layer matters as well
  // as the kind of canvas.
  Register(registry, "picture.outlines", "Extract outlines",
           "Copies the outlines of the active pixel layer (the frame shown) to a new layer \"Outlines\" above it, as "
           "Image > Pixel art > Extract outlines to a layer does (one undo step).",
           {MakeParam("kind", ParamType::Choice,
                      "dark_lines: pixels clearly darker than those around them; edges: where colours change "
                      "sharply; shape_edges: the rim of the painted area.",
                      "dark_lines", false, cmd::kNoMin, cmd::kNoMax, OutlineKindNames()),
            MakeParam("threshold", ParamType::Number,
                      "dark_lines: how much darker; edges: how sharp a change (lower finds more; left out: as last "
                      "time).",
                      "", false, 5, 150, {}),
            MakeParam("colours", ParamType::Choice, "The outlines' colours: their own, or the left drawing colour.",
                      "own", false, cmd::kNoMin, cmd::kNoMax, {"own", "left"}),
            cmd::FlagParam("take_off", "Take them off the original.")},
           [this](const Args& a) { return Outlines(*this, a); }, [this] { return OutlineReadyCheck(context_); },
           Flags::Recorded);
  // The depth is a choice from three words and not a number range, as a range from 0 to 8 would
  // also let through depths such as 7.
  Register(registry, "picture.ham", "Amiga HAM picture",
           "Makes the picture in front an Amiga Hold-And-Modify picture (HAM6 or HAM8) or not HAM (depth 0), as "
           "Image > Pixel art > Amiga HAM picture does: shown and saved as HAM, its full colours kept (one undo step).",
           {MakeParam("depth", ParamType::Choice, "0 (not HAM), 6 (HAM6) or 8 (HAM8).", "6", false, cmd::kNoMin,
                      cmd::kNoMax, {"0", "6", "8"}),
            MakeParam("base", ParamType::Choice,
                      "choose: base colours chosen from the picture and put first in the palette; palette: the "
                      "palette's first colours as they are.",
                      "choose", false, cmd::kNoMin, cmd::kNoMax, {"choose", "palette"}),
            cmd::FlagParam("dither", "Dither (smoother gradients, a little grain).")},
           [this](const Args& a) { return Ham(*this, a); },
           [this] { return context_.ReadyCheck(CanvasNeed::PixelPicture); }, Flags::Recorded);
  // The choices come from the list whose positions FixClashesCommand turns into numbers, so the
  // two can't drift apart.
  Register(registry, "picture.fix_clashes", "Fix colour clashes",
           "Gives every colour cell of the active layer colours the hardware allows, changing as few pixels as "
           "possible, as the Fix colour clashes dialog's Apply does (one undo step \"Fix clashes\").",
           {MakeParam("dither", ParamType::Choice,
                      "none: the nearest colour; ordered: a regular pattern; diffusion: Floyd-Steinberg inside each "
                      "cell.",
                      "none", false, cmd::kNoMin, cmd::kNoMax, kClashDitherNames),
            MakeParam("strength", ParamType::WholeNumber, "How strong the dithering is, in percent.", "100", false, 0,
                      100, {})},
           [this](const Args& a) { return FixClashesCommand(*this, a); },
           [this] { return context_.ReadyCheck(CanvasNeed::PixelPicture); }, Flags::Recorded);
  Register(registry, "picture.convert_end", "Keep or discard the conversion",
           "Ends the Convert window (window.show what=convert): keep the converted picture as a new image (save it "
           "when you like), or discard it.",
           {MakeParam("what", ParamType::Choice, "keep or discard.", "", true, cmd::kNoMin, cmd::kNoMax,
                      {"keep", "discard"})},
           [this](const Args& a) {
             // Any word but "keep" discards. Neither call returns a result, so the command reports
             // success in both cases.
             if (a.Text("what") == "keep")
               KeepConvert(*this);
             else
               DiscardConvert(*this);
             return Result::Ok();
           },
           [this] { return dialogs.convert.open ? std::string() : std::string("the Convert window isn't open."); },
           Flags::Recorded);
  // ApplyOutlines and ApplyHam open no undo stroke themselves and depend on these two
  // registrations for their step. PaintFixedClashes, in contrast, opens a stroke of its own.
  cmd::WholePictureStep(registry, "picture.outlines");
  // Depth 0 takes HAM off, so the step's name follows the depth.
  cmd::WholePictureStep(registry, "picture.ham", [](const Args& a) {
    return std::string(a.Int("depth") != 0 ? "Make Amiga HAM picture" : "Not HAM");
  });
}

}  // namespace qrl
