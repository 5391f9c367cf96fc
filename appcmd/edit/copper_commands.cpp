// The built-in brush chosen, and the copper commands: the copper list of the
// picture or map in front listed, and changed as one undo step each through
// PaletteModule::EditCopper (the edit the Copper window makes).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/brush_actions.h"
#include "app/exports/data_exports.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/palettes/copper_lines.h"
#include "app/palettes/palette_module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/edit/edit_groups.h"
#include "base/utf8.h"
#include "commands/command_line.h"
#include "machines/colour_model.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Shape and size are stored in the paint settings first and the brush is then built from the
// stored pair, so an argument left out keeps its last value: a size of 12 alone rebuilds the
// present shape at 12. In brushShape 0 is square and 1 is round.
Result SetBuiltInBrush(const EditCommandParts& parts, const Args& args) {
  PaintSettings& paint = parts.tools.paint;
  if (args.Given("shape")) paint.brushShape = args.Text("shape") == "square" ? 0 : 1;
  // Kept as given; the built-in brush itself is at most 32 pixels across.
  if (args.Given("size")) paint.brushSize = args.Int("size");
  // Always: a picked-up or custom brush gives way to the built-in one.
  SetCurrentBrush(parts.tools, Brush::BuiltIn(paint.brushShape, paint.brushSize));
  return Result::Ok();
}

// The longest listing copper.info gives; more changes end it with "...".
constexpr size_t kCopperInfoLines = 300;

// An empty list gives a single sentence; otherwise a heading with the count comes first, then one
// line per change in stored order. No row numbers are printed: the first line under the heading is
// row 0 for copper.edit and copper.remove, which index the same vector.
std::string CopperText(const CopperList& list) {
  if (list.changes.empty()) return list.on ? "The copper has no changes." : "The copper has no changes (and is off).";
  std::string text = std::to_string(list.changes.size()) + " changes" + (list.on ? "" : " (the copper is off)") + ":";
  for (size_t i = 0; i < list.changes.size(); ++i) {
    // Tested before the row is formatted, so rows 0 to 299 are listed in full and a list of 301
    // changes or more ends with the dots. The heading still gives the full count.
    if (i == kCopperInfoLines) {
      text += "\n...";
      break;
    }
    const CopperChange& c = list.changes[i];
    // Room for the longest row: a 32-bit number prints in at most 11 characters, so a scroll row
    // with three of them takes 62 and a colour row fewer. A longer format needs a new sum, since
    // snprintf would cut the row short.
    char line[96];
    if (c.kind == CopperKind::Colour) {
      std::snprintf(line, sizeof line, "\nline %d: colour %d = #%02X%02X%02X", c.line, c.index, c.colour.r,
                    c.colour.g, c.colour.b);
    } else {
      // The last branch takes whatever isn't a scroll, so a kind added to CopperKind would be
      // listed as hidden until it gets a case here.
      const char* what = c.kind == CopperKind::ScrollAcross ? "scroll across"
                         : c.kind == CopperKind::ScrollDown ? "scroll down"
                                                            : "hidden";
      std::snprintf(line, sizeof line, "\nline %d: layer %d %s %d", c.line, c.layer, what, c.value);
    }
    text += line;
  }
  return text;
}

// The three bytes start at zero, so any that ParseColour leaves unwritten count as 0. The result
// for #2040A0 is red 32, green 64 and blue 160, which CopperText prints back in the same form.
Rgb CopperColourArg(const Args& args, std::string_view name) {
  uint8_t rgb[3] = {0, 0, 0};
  cmd::ParseColour(args.Text(name), rgb);
  return Rgb{rgb[0], rgb[1], rgb[2]};
}

// Ready: the active view has a canvas, and every canvas has its document.
Session& CopperCanvas(const EditCommandParts& parts) { return *parts.context.ActiveSession(); }

Result CopperInfo(const EditCommandParts& parts) {
  return Result::Ok(CopperText(CopperCanvas(parts).Head().copper));
}

Result CopperColour(const EditCommandParts& parts, const Args& args) {
  Session& session = CopperCanvas(parts);
  // A copy to work on: the document's own list stays as it is until EditCopper is handed the whole
  // new list with the name of the step. The other commands that change the copper follow the same
  // pattern, and writing to Head().copper directly would go round the undo step.
  CopperList list = session.Head().copper;
  // Appended at the end whatever its line. Neither the line order nor an older change of the same
  // colour on the same line is dealt with here.
  list.changes.push_back(
      CopperChange::ColourChange(args.Int("line"), args.Int("index"), CopperColourArg(args, "colour")));
  parts.palettes.EditCopper(session, "Copper colour", list);
  return Result::Ok();
}

// The arguments are put into a CopperWindow's add row and its NewChange builds the change, so the
// command and the window share one rule for what each kind means.
Result CopperAdd(const EditCommandParts& parts, const Args& args) {
  Session& session = CopperCanvas(parts);
  // A row of its own, not parts.palettes.copperWindow, so running the command leaves what the
  // window holds as it was.
  CopperWindow row;
  row.line = args.Int("line");
  row.kind = 0;
  // The kind is the name's place in kCopperAddKinds, so the 5 has to match that table's length and
  // the choices registered for copper.add have to be spelled as they are there. A name that
  // matches nothing would stay at kind 0.
  for (int32_t k = 0; k < 5; ++k)
    if (args.Text("kind") == kCopperAddKinds[k]) row.kind = k;
  // The fields are filled whatever the kind is; which of them count is left to NewChange. Those
  // not given come from the defaults registered with the command.
  row.colourIndex = args.Int("index");
  row.newColour = CopperColourArg(args, "colour");
  row.layer = args.Int("layer");
  row.scroll = args.Int("value");
  CopperList list = session.Head().copper;
  list.changes.push_back(row.NewChange());
  parts.palettes.EditCopper(session, "Add copper change", list);
  return Result::Ok();
}

Result CopperGradient(const EditCommandParts& parts, const Args& args) {
  Session& session = CopperCanvas(parts);
  CopperList list = session.Head().copper;
  // Stays an empty function when snap is off, and AddGradient is handed it like that. Calling an
  // empty std::function throws, so it has to be tested before use.
  std::function<Rgb(Rgb)> snap;
  if (args.Bool("snap")) {
    // The profile is copied out and captured by value, so the function doesn't depend on the
    // session while the gradient is worked out.
    const SystemProfile machine = session.Head().system;
    snap = [machine](Rgb c) { return SnapToSystemColour(machine, c); };
  }
  // The two lines are passed as given: a first line below the last one is neither swapped nor
  // refused here.
  list.AddGradient(args.Int("from_line"), args.Int("to_line"), args.Int("index"), CopperColourArg(args, "from"),
                   CopperColourArg(args, "to"), args.Int("every"), snap);
  parts.palettes.EditCopper(session, "Copper gradient", list);
  return Result::Ok();
}

Result CopperWave(const EditCommandParts& parts, const Args& args) {
  Session& session = CopperCanvas(parts);
  CopperList list = session.Head().copper;
  // Period stays in lines and phase in degrees; nothing is converted on this side. The registered
  // least period is 2, which keeps a wave of zero lines from being asked for.
  list.AddWave(args.Int("from_line"), args.Int("to_line"), args.Int("layer"), args.Bool("across"),
               args.Int("amplitude"), args.Int("period"), args.Int("phase"));
  parts.palettes.EditCopper(session, "Copper wave", list);
  return Result::Ok();
}

Result CopperClear(const EditCommandParts& parts) {
  Session& session = CopperCanvas(parts);
  CopperList list = session.Head().copper;
  // Only the changes go. The on switch and the limit per line came along in the copy and are kept,
  // so a copper that was off is still off when it's filled again.
  list.changes.clear();
  parts.palettes.EditCopper(session, "Clear the copper", list);
  return Result::Ok();
}

Result CopperShow(const EditCommandParts& parts, const Args& args) {
  Session& session = CopperCanvas(parts);
  CopperList list = session.Head().copper;
  // The changes stay in the list, so turning the copper off and on again brings back the same
  // picture.
  list.on = args.Bool("on");
  parts.palettes.EditCopper(session, list.on ? "Copper on" : "Copper off", list);
  return Result::Ok();
}

// The row argument's change, or the sentence that says there's none.
CopperChange* CopperRow(Session& session, const Args& args, std::string& fault) {
  // The session's own list, not a copy, so the pointer returned is good only until that list is
  // changed. Callers take what they need from it before they call EditCopper.
  std::vector<CopperChange>& changes = session.Head().copper.changes;
  const int32_t row = args.Int("row");
  // Rows count from 0: with 3 changes, rows 0 to 2 are found and row 3 gives "The copper has 3
  // changes." A negative row isn't tested here; the row parameter's least value of 0 rules it out.
  if (row < int32_t(changes.size())) return &changes[size_t(row)];
  fault = changes.empty() ? "The copper has no changes."
                          : "The copper has " + std::to_string(changes.size()) +
                                (changes.size() == 1 ? " change." : " changes.");
  return nullptr;
}

// A row's fields as the Copper window's row edits them: its line, a colour
// change's number and colour, a scroll's value.
Result CopperEdit(const EditCommandParts& parts, const Args& args) {
  Session& session = CopperCanvas(parts);
  std::string fault;
  const CopperChange* found = CopperRow(session, args, fault);
  if (!found) return Result::Fail(fault);
  // The edits go into a copy of the change, so the document's row isn't touched before EditCopper.
  CopperChange c = *found;
  // This splits the kinds three ways: a colour change has an index and a colour, a scroll has a
  // value, and a Hide change has neither, so only its line can be edited here.
  const bool colour = c.kind == CopperKind::Colour, scroll = !colour && c.kind != CopperKind::Hide;
  // Both refusals come before a field is set, so a command that mixes a fitting argument with one
  // that doesn't fit changes nothing at all.
  if ((args.Given("index") || args.Given("colour")) && !colour)
    return Result::Fail("Row " + args.Text("row") + " changes a layer, not a colour.");
  if (args.Given("value") && !scroll) return Result::Fail("Row " + args.Text("row") + " has no scroll value.");
  // Given tells an argument left out from one that happens to be 0. For a scroll row, a value of
  // -16 alone changes the pixels and leaves the line as it was.
  if (args.Given("line")) c.line = args.Int("line");
  if (args.Given("index")) c.index = args.Int("index");
  if (args.Given("colour")) c.colour = CopperColourArg(args, "colour");
  if (args.Given("value")) c.value = args.Int("value");
  CopperList list = session.Head().copper;
  // CopperRow has already checked this index against the same list. The change goes back to its
  // old place even when its line is new; no sorting is done here.
  list.changes[size_t(args.Int("row"))] = c;
  parts.palettes.EditCopper(session, "Edit copper change", list);
  return Result::Ok();
}

Result CopperRemove(const EditCommandParts& parts, const Args& args) {
  Session& session = CopperCanvas(parts);
  std::string fault;
  // The pointer itself isn't needed, but the check is: erasing at or past the end of a vector is
  // undefined.
  if (!CopperRow(session, args, fault)) return Result::Fail(fault);
  CopperList list = session.Head().copper;
  // The rows after it move up by one. To remove rows 2 and 5 of a list, take 5 first, or ask for 2
  // and then 4.
  list.changes.erase(list.changes.begin() + args.Int("row"));
  parts.palettes.EditCopper(session, "Remove copper change", list);
  return Result::Ok();
}

Result CopperLimit(const EditCommandParts& parts, const Args& args) {
  Session& session = CopperCanvas(parts);
  CopperList list = session.Head().copper;
  // Only the number is stored. Lines that already have more changes than this keep them.
  list.maxPerLine = args.Int("per_line");
  parts.palettes.EditCopper(session, "Copper limit", list);
  return Result::Ok();
}

// The Copper window's "Export table..." and "Amiga copper list...": the list
// written as data, reported as the data exports are.
Result CopperExport(const EditCommandParts& parts, const Args& args) {
  const Session& session = CopperCanvas(parts);
  exporter::CopperExport copper;
  copper.list = session.Head().copper;
  copper.amiga = args.Text("form") == "amiga";
  // An explicit 0 counts as given and isn't replaced by the window's value, which is why this asks
  // Given and doesn't test the number.
  copper.firstLine = args.Given("first_line") ? args.Int("first_line") : parts.palettes.copperWindow.firstDisplayLine;
  // Only the pointer goes into the writer's copy of the struct, so the context has to live for as
  // long as the writer can be called.
  copper.context = &parts.context;
  std::string error;
  // The export gets the target path, the wording for its report and a function that turns the list
  // into bytes. When it returns false, the text in error becomes the command's failure.
  if (!exporter::WriteDataExport(
          parts.context, PathFromUtf8(args.Text("path")), copper.amiga ? "an Amiga copper list" : "a copper table",
          [copper](const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string& fault) {
            return exporter::WriteCopper(copper, path, bytes, fault);
          },
          error))
    return Result::Fail(error);
  return Result::Ok();
}

}  // namespace

void AddBrushCopperCommands(const EditCommandParts& parts) {
  // The handlers below capture parts by value. It's a struct of references, so each copy still
  // reaches the same modules, and those have to outlive the registered commands.
  cmd::Registry& r = parts.context.Registry();
  using P = ParamType;
  const double no = cmd::kNoMin, nox = cmd::kNoMax;
  // No ready check, since only the tool settings are touched: the brush can be set with no canvas
  // open. A size of 33 to 64 is accepted and stored, though the brush drawn stops at 32.
  Register(r, "brush.set", "Built-in brush",
           "The brush the mouse's tools (and paint.stroke) paint with: round or square, of a size (the custom brush is "
           "put aside). draw.line, draw.rect and draw.ellipse don't use it: give them size for a thicker line.",
           {MakeParam("shape", P::Choice, "A built-in brush's shape (left out: the brush as it is).", "", false, no,
                      nox, {"round", "square"}),
            MakeParam("size", P::WholeNumber, "Its size in pixels.", "", false, 1, 64, {})},
           [parts](const Args& a) { return SetBuiltInBrush(parts, a); }, {}, Flags::Recorded);

  // An empty string means ready; any other text is the reason the command can't run. CopperCanvas
  // dereferences the active session without a test of its own, so a copper command registered
  // without this check could follow a null pointer.
  auto canvas = [parts] { return parts.context.ReadyCheck(CanvasNeed::Canvas); };
  // For the lines that must be given. copper.edit spells out its own line parameter, because there
  // it may be left out.
  auto line = [](const char* name, const char* help) {
    return MakeParam(name, P::WholeNumber, help, "", true, 0, 65535, {});
  };
  Register(r, "copper.info", "The copper's changes",
           "Every change the copper makes down the screen, a line each: the line it's from, and what changes (a "
           "palette colour and its new colour, or a map layer's scroll or visibility).",
           {}, [parts](const Args&) { return CopperInfo(parts); }, canvas, Flags::ChangesNothing);
  Register(r, "copper.colour", "Copper: change a colour",
           "From a line down, a palette colour becomes another colour (until it changes again).",
           {line("line", "The line it changes on (0 is the top)."),
            MakeParam("index", P::WholeNumber, "The palette colour number.", "", true, 0, 255, {}),
            MakeParam("colour", P::Colour, "Its new colour, like #2040A0.", "", true, no, nox, {})},
           [parts](const Args& a) { return CopperColour(parts, a); }, canvas, Flags::Recorded);
  Register(r, "copper.add", "Copper: add a change",
           "The Copper window's add row: from a line down, a palette colour becomes another colour (kind colour), a "
           "map layer's scroll changes by a value (scroll_across, scroll_down), or the layer is hidden or shown "
           "again (hide, show). A change for the same line, kind and target replaces the old one.",
           {line("line", "The line it changes on (0 is the top)."),
            MakeParam("kind", P::Choice, "What changes.", "colour", false, no, nox,
                      {"colour", "scroll_across", "scroll_down", "hide", "show"}),
            MakeParam("index", P::WholeNumber, "The palette colour number (kind colour).", "1", false, 0, 255, {}),
            MakeParam("colour", P::Colour, "Its new colour (kind colour).", "#FFFFFF", false, no, nox, {}),
            MakeParam("layer", P::WholeNumber, "The map layer (0 is the bottom one).", "0", false, 0, 255, {}),
            MakeParam("value", P::WholeNumber, "Added to the layer's scroll, in pixels (the scroll kinds).", "8",
                      false, -4096, 4096, {})},
           [parts](const Args& a) { return CopperAdd(parts, a); }, canvas, Flags::Recorded);
  Register(r, "copper.gradient", "Copper: a colour gradient",
           "A palette colour ramped from one colour to another down a run of lines (a sky, water, a colour bar), a "
           "change every few lines; snapped to the machine's colours.",
           {line("from_line", "The first line."), line("to_line", "The last line."),
            MakeParam("index", P::WholeNumber, "The palette colour number it changes.", "", true, 0, 255, {}),
            MakeParam("from", P::Colour, "The colour at the first line.", "", true, no, nox, {}),
            MakeParam("to", P::Colour, "The colour at the last line.", "", true, no, nox, {}),
            MakeParam("every", P::WholeNumber, "A change every this many lines.", "1", false, 1, 256, {}),
            MakeParam("snap", P::TrueOrFalse, "Snap the colours to what the machine can show.", "true", false, no, nox,
                      {})},
           [parts](const Args& a) { return CopperGradient(parts, a); }, canvas, Flags::Recorded);
  Register(r, "copper.wave", "Copper: a wave",
           "A map layer's scroll changed line by line down a run of lines as a sine wave (water, heat haze, a dream "
           "sequence).",
           {line("from_line", "The first line."), line("to_line", "The last line."),
            MakeParam("layer", P::WholeNumber, "The map layer (0 is the bottom one).", "0", false, 0, 255, {}),
            MakeParam("across", P::TrueOrFalse, "Scroll across (false: up and down).", "true", false, no, nox, {}),
            MakeParam("amplitude", P::WholeNumber, "How far it moves, in pixels.", "4", false, 0, 512, {}),
            MakeParam("period", P::WholeNumber, "Lines for one whole wave.", "32", false, 2, 4096, {}),
            MakeParam("phase", P::WholeNumber, "Where the wave starts, in degrees.", "0", false, -360, 360, {})},
           [parts](const Args& a) { return CopperWave(parts, a); }, canvas, Flags::Recorded);
  Register(r, "copper.clear", "Copper: clear it", "Removes every change the copper makes.", {},
           [parts](const Args&) { return CopperClear(parts); }, canvas, Flags::Recorded);
  Register(r, "copper.show", "Copper: on or off", "Shows the copper's changes, or keeps them but doesn't show them.",
           {MakeParam("on", P::TrueOrFalse, "Show them.", "true", false, no, nox, {})},
           [parts](const Args& a) { return CopperShow(parts, a); }, canvas, Flags::Recorded);
  const auto row = [] {
    // The upper bound is only a wide limit for the parameter. The real one is the number of
    // changes, which CopperRow tests when the command runs.
    return MakeParam("row", P::WholeNumber, "The change, from 0 in line order (as copper.info lists them).", "",
                     true, 0, 1000000, {});
  };
  // The optional parameters have no default on purpose: CopperEdit decides by Given what to change
  // and what to refuse, and a row always has to be named.
  Register(r, "copper.edit", "Copper: change a row",
           "The Copper window's row of a change: its line, and a colour change's colour number and colour or a "
           "scroll's value. What's left out stays as it is.",
           {row(), MakeParam("line", P::WholeNumber, "The line it changes on.", "", false, 0, 65535, {}),
            MakeParam("index", P::WholeNumber, "A colour change's palette colour number.", "", false, 0, 255, {}),
            MakeParam("colour", P::Colour, "A colour change's new colour.", "", false, no, nox, {}),
            MakeParam("value", P::WholeNumber, "A scroll's pixels.", "", false, -4096, 4096, {})},
           [parts](const Args& a) { return CopperEdit(parts, a); }, canvas, Flags::Recorded);
  Register(r, "copper.remove", "Copper: remove a row", "Removes one change the copper makes.", {row()},
           [parts](const Args& a) { return CopperRemove(parts, a); }, canvas, Flags::Recorded);
  Register(r, "copper.limit", "Copper: the machine's limit",
           "The most changes the machine can make on one line (0: no limit); lines with more are listed.",
           {MakeParam("per_line", P::WholeNumber, "Changes a line, 0 for no limit.", "", true, 0, 256, {})},
           [parts](const Args& a) { return CopperLimit(parts, a); }, canvas, Flags::Recorded);
  Register(r, "copper.export", "Copper: export it",
           "Writes the copper's changes as data: a table of 8 bytes a change (form table), or WAIT and MOVE "
           "instructions for the Amiga's copper (form amiga: colours 0-31, 12-bit; layer changes left out); binary, "
           "or a C array or assembler data by the file's extension.",
           {MakeParam("form", P::Choice, "table or amiga.", "table", false, no, nox, {"table", "amiga"}),
            MakeParam("first_line", P::WholeNumber,
                      "form amiga: the display line of the picture's top (left out: the Copper window's).", "", false,
                      0, 255, {}),
            MakeParam("path", P::FilePath, "The file to write.", "", true, no, nox, {})},
           [parts](const Args& a) { return CopperExport(parts, a); },
           [parts, canvas] {
             // Nothing to write asks for no file.
             if (std::string why = canvas(); !why.empty()) return why;
             // Reached only when canvas() came back empty, so there is a session to ask. Both arms
             // are built as std::string because a lambda's returns must all have the same type,
             // and the one above returns a string.
             return parts.context.ActiveSession()->Head().copper.changes.empty()
                        ? std::string("the copper has no changes.")
                        : std::string();
           },
           Flags::Recorded);
  // Each is one step of the copper list, made by the registry; the same edit
  // again merges into it, as the Copper window's do.
  const auto copperStep = [&r](const char* name, cmd::StepText label) {
    // The merge key is made from the same label function as the step's name, so the two can't
    // drift apart. The label is captured by value because the key function is kept after this
    // call, when the parameter is gone.
    cmd::StepText merge = [label](const Args& a) { return CopperMergeKey(label(a)); };
    cmd::ScopeStep(r, name, cmd::UndoScope::Copper, label, std::move(merge));
  };
  // These names repeat the ones the handlers above pass to EditCopper. Change a name in both
  // places, or the step's label and its merge key will no longer match the edit.
  copperStep("copper.colour", cmd::FixedText("Copper colour"));
  copperStep("copper.gradient", cmd::FixedText("Copper gradient"));
  copperStep("copper.wave", cmd::FixedText("Copper wave"));
  copperStep("copper.clear", cmd::FixedText("Clear the copper"));
  copperStep("copper.edit", cmd::FixedText("Edit copper change"));
  copperStep("copper.remove", cmd::FixedText("Remove copper change"));
  copperStep("copper.limit", cmd::FixedText("Copper limit"));
  // The name depends on the argument, so switching on and switching off have different labels and
  // their merge keys are made from different texts.
  copperStep("copper.show", [](const Args& a) { return std::string(a.Bool("on") ? "Copper on" : "Copper off"); });
}

}  // namespace qrl::appcmd
