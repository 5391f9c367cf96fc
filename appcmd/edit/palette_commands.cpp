// The palette window's edits of the picture in front: adding a colour, a
// palette made as a copy or deleted, bank colours added or taken away, the
// palette snapped to the machine's colours, and its colour cycling (a range added, the colours of the moment baked in).
// Each is one palette undo step made by the palette module.
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/command_invoke.h"
#include "app/content_kind.h"
#include "app/files/file_types.h"
#include "app/content_kind_outputs.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/palettes/colour_cycling.h"
#include "app/palettes/palette_arrange.h"
#include "app/palettes/palette_module.h"
#include "app/palettes/palette_panel.h"
#include "app/session.h"
#include "base/rgb.h"
#include "base/utf8.h"
#include "formats/palette_colours.h"
#include "palette/palette_file.h"
#include "appcmd/command_parts.h"
#include "document/palette_use.h"
#include "appcmd/edit/edit_groups.h"
#include "document/cycle_frames.h"
#include "document/palette_edit.h"
#include "machines/cycle_data.h"
#include "palette/colour_map.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;
using P = ParamType;

// The active session and its document are dereferenced without a test, so this may run only once a
// ready check has found a picture in front. The reference is to the live document, so sizes read
// through it before an edit can be out of date after it.
Document& Front(const EditCommandParts& parts) { return *parts.context.ActiveSession()->document; }

// The sentence that says the `set` argument names no palette; empty when it does.
std::string SetFault(const Document& document, const Args& args) {
  // The message states how many palettes there are, while `set` counts from 0: with 2 palettes, 0
  // and 1 pass and 2 gives "The picture has 2 palettes." The cast to size_t turns a negative
  // number into a huge one, which is refused too. Callers index `palettes` with `set` only after
  // this has returned an empty string.
  const size_t count = document.palettes.size();
  if (size_t(args.Int("set")) < count) return {};
  return "The picture has " + std::to_string(count) + (count == 1 ? " palette." : " palettes.");
}

// palette.add and palette.mixed_add: the same refusals, each its own undo label.
Result AddColour(const EditCommandParts& parts, const Args& args, const char* label) {
  // Both limits are tested before EditPalette is called, so each refusal gets its own sentence and
  // a refused command never reaches the undo history.
  const Document& document = Front(parts);
  const int32_t held = document.PaletteSize();
  // The lower of the mode's limit and 256 counts: a 16-colour mode refuses the 17th colour, and a
  // mode that allowed more would still stop at 256.
  const int32_t most = std::min(document.mode.maxColours, 256);
  if (held >= most) return Result::Fail("The palette can't hold more than " + std::to_string(most) + " colours.");
  // Zero means no locked size. With 16 locked and 16 held, a colour is refused even where the
  // mode's own limit is 256.
  if (document.lockedColours > 0 && held >= document.lockedColours)
    return Result::Fail("The palette is locked to " + std::to_string(document.lockedColours) + " colours.");
  Rgb colour{};
  uint8_t rgb[3] = {0, 0, 0};
  if (cmd::ParseColour(args.Text("colour"), rgb)) colour = Rgb{rgb[0], rgb[1], rgb[2]};
  // EditPalette runs the edit on the document it passes in, not on the const `document` above, and
  // its false result is the only sign that nothing was added. The lambda captures by reference, so
  // it must not be kept beyond this call.
  if (!parts.palettes.EditPalette(label, "", [&](Document& d) { d.AddColour(colour); }))
    return Result::Fail("No colour was added.");
  return Result::Ok();
}

// The paint mixer's "Put in colour n": the mixed colour into one entry.
Result PutMixed(const EditCommandParts& parts, const Args& args) {
  const Document& document = Front(parts);
  // The palette number has to be checked first, because the next lines index `palettes` with it.
  if (std::string fault = SetFault(document, args); !fault.empty()) return Result::Fail(fault);
  const int32_t set = args.Int("set"), index = args.Int("index");
  const int32_t held = int32_t(document.palettes[size_t(set)].colours.size());
  // The index is held against the chosen palette's own colours, as palettes are looked up one by
  // one: with 16 colours, 15 is the last that passes and 16 is refused. Bank colours aren't
  // counted, so they can't be reached from here.
  if (index >= held)
    return Result::Fail("The palette has " + std::to_string(held) + (held == 1 ? " colour." : " colours."));
  uint8_t rgb[3] = {0, 0, 0};
  cmd::ParseColour(args.Text("colour"), rgb);
  const Rgb colour{rgb[0], rgb[1], rgb[2]};
  if (!parts.palettes.EditPalette("Mixed colour", "", [&](Document& d) { SetPaletteEntry(d, set, index, colour); }))
    return Result::Fail("The colour didn't change.");
  return Result::Ok();
}

Result NewPalette(const EditCommandParts& parts, const Args& args) {
  const Document& document = Front(parts);
  if (std::string fault = SetFault(document, args); !fault.empty()) return Result::Fail(fault);
  // The count is tested before the copy is made, so a full picture gets the limit in its message
  // rather than the general "No palette was added."
  if (document.palettes.size() >= Document::kMaxPalettes)
    return Result::Fail("A picture has " + std::to_string(Document::kMaxPalettes) + " palettes at most.");
  const int32_t set = args.Int("set");
  if (!parts.palettes.EditPalette("New palette", "", [&](Document& d) { AddPaletteCopy(d, set); }))
    return Result::Fail("No palette was added.");
  return Result::Ok();
}

Result DeleteOne(const EditCommandParts& parts, const Args& args) {
  const Document& document = Front(parts);
  if (std::string fault = SetFault(document, args); !fault.empty()) return Result::Fail(fault);
  // With a single palette, `set` 0 passes SetFault and is stopped here. Code elsewhere in these
  // commands depends on that last palette, such as the clamp in Stencil, whose upper bound is the
  // palette count less one.
  if (document.palettes.size() < 2) return Result::Fail("A picture always keeps at least one palette.");
  const int32_t set = args.Int("set");
  if (!parts.palettes.EditPalette("Delete palette", "", [&](Document& d) { DeletePalette(d, set); }))
    return Result::Fail("No palette was deleted.");
  return Result::Ok();
}

Result BankAdd(const EditCommandParts& parts, const Args& args) {
  const Document& document = Front(parts);
  if (std::string fault = SetFault(document, args); !fault.empty()) return Result::Fail(fault);
  const int32_t set = args.Int("set");
  // Bank colours come 16 at a time, so the size after the addition is what's tested: a bank 16
  // short of kMaxBankColours may still grow to exactly the limit, and one 15 short is refused
  // whole rather than filled up in part.
  if (document.palettes[size_t(set)].bank.size() + 16 > Palette::kMaxBankColours)
    return Result::Fail("A palette has " + std::to_string(Palette::kMaxBankColours) + " bank colours at most.");
  if (!parts.palettes.EditPalette("Add bank colours", "", [&](Document& d) { AddBankColours(d, set); }))
    return Result::Fail("No bank colours were added.");
  return Result::Ok();
}

Result BankRemove(const EditCommandParts& parts, const Args& args) {
  const Document& document = Front(parts);
  if (std::string fault = SetFault(document, args); !fault.empty()) return Result::Fail(fault);
  const int32_t set = args.Int("set");
  // Only an empty bank is refused. A bank of fewer than 16 goes on to RemoveBankColours, which the
  // command's help describes as taking all of them.
  if (document.palettes[size_t(set)].bank.empty()) return Result::Fail("The palette has no bank colours.");
  if (!parts.palettes.EditPalette("Remove bank colours", "", [&](Document& d) { RemoveBankColours(d, set); }))
    return Result::Fail("No bank colours were removed.");
  return Result::Ok();
}

// These are the choices offered for the `kind` argument. CycleAdd compares the text with "slots"
// and "colours" and takes anything else as a range, so a name changed here must change there too,
// or it would quietly add a plain range.
const std::vector<std::string>& CycleKindNames() {
  static const std::vector<std::string> names = {"range", "slots", "colours"};
  return names;
}

// Every palette colour moved to the nearest one the picture's machine makes
// (no step when each already is one).
Result Snap(const EditCommandParts& parts) {
  // The picture's own machine is copied out and handed back to SetDocumentSystem, so the machine
  // stays as it was and only the palette is worked on. The copy keeps the argument from pointing
  // into the document being changed. The command answers Ok whether or not a colour moved.
  const SystemProfile system = parts.context.ActiveView()->session->Head().system;
  parts.palettes.SetDocumentSystem(system, true, "Snap the palette");
  return Result::Ok();
}

// The Arrange menu's items: the drawing colours given become the left and
// right colours first (the sort's range, the swap's pair).
void TakeDrawingColours(const EditCommandParts& parts, const Args& args) {
  // An argument left out keeps the present drawing colour. These are the paint tools' own colours,
  // written directly and not through EditPalette, so they stay set even if the command that took
  // them is then refused.
  if (args.Given("left")) parts.tools.leftColour = args.Int("left");
  if (args.Given("right")) parts.tools.rightColour = args.Int("right");
}

// The order matters as much as the names: Sort casts a name's position in this list to
// ColourSortKind. A new name must take the place its value has in that enum, and reordering the
// list alone would sort by the wrong thing.
const std::vector<std::string>& SortNames() {
  static const std::vector<std::string> names = {"hue", "brightness", "saturation", "most_used"};
  return names;
}

Result Sort(const EditCommandParts& parts, const Args& args) {
  if (std::string fault = SetFault(Front(parts), args); !fault.empty()) return Result::Fail(fault);
  // This has to come before the sort, which works on the range between the left and right drawing
  // colours and is given only the palette and the kind.
  TakeDrawingColours(parts, args);
  const std::vector<std::string>& names = SortNames();
  // The position becomes the enum value: "hue" gives 0 and "saturation" gives 2. A text not in the
  // list would give 4, past the last name, so this relies on the parameter being registered as a
  // choice from this same list.
  const auto kind = ColourSortKind(std::find(names.begin(), names.end(), args.Text("by")) - names.begin());
  parts.palettes.SortPaletteColours(args.Int("set"), kind);
  return Result::Ok();
}

Result Swap(const EditCommandParts& parts, const Args& args) {
  // The drawing colours are set before the menu is made, so that canSwap judges the pair just
  // given and not the one from before. SwapLeftAndRightColours takes no arguments and works from
  // the same state.
  TakeDrawingColours(parts, args);
  if (!parts.palettes.MakeArrangeMenu().canSwap)
    return Result::Fail("Choose two different colours of the palette as the left and right colours.");
  parts.palettes.SwapLeftAndRightColours();
  return Result::Ok();
}

Result Gather(const EditCommandParts& parts, bool remove) {
  // The Arrange menu's own flags decide, so the command and the menu item refuse in the same
  // cases. canGather is tested for both commands, canRemove only when colours are to be removed,
  // and the first one that fails gives the message.
  const ArrangeMenu m = parts.palettes.MakeArrangeMenu();
  if (!m.canGather) return Result::Fail("Every colour of the palette is used.");
  if (remove && !m.canRemove) return Result::Fail("A palette keeps at least 2 colours.");
  if (remove) parts.palettes.RemoveUnusedColours();
  else parts.palettes.GatherUsedColours();
  return Result::Ok();
}

Result CycleAdd(const EditCommandParts& parts, const Args& args) {
  Session& session = *parts.context.ActiveSession();
  if (std::string fault = SetFault(*session.document, args); !fault.empty()) return Result::Fail(fault);
  const int32_t set = args.Int("set");
  // At most 256 ranges keeps each one within reach of the `range` argument of the edit and remove
  // commands, which runs from 0 to 255.
  if (session.Head().palettes[size_t(set)].cycles.size() >= 256)
    return Result::Fail("A palette has 256 cycle ranges at most.");
  // Range is the starting value and the two tests below replace it, so "range", the parameter's
  // default, needs no test of its own.
  NewCycleKind kind = NewCycleKind::Range;
  if (args.Text("kind") == "slots") kind = NewCycleKind::ChosenSlots;
  if (args.Text("kind") == "colours") kind = NewCycleKind::ColourList;
  if (!parts.palettes.AddCycleStep(session, set, kind)) return Result::Fail("No cycle range was added.");
  return Result::Ok();
}


// The cycle range `range` of palette `set`, or the refusal naming how many
// there are.
const CycleRange* FindCycle(const Document& document, const Args& args, std::string& fault) {
  // `fault` is overwritten on every call, and is empty exactly when a range is returned. The
  // pointer goes into the document's own vector, so it holds only until the palette's cycles are
  // changed; a caller that edits must copy the range first.
  fault = SetFault(document, args);
  if (!fault.empty()) return nullptr;
  const std::vector<CycleRange>& cycles = document.palettes[size_t(args.Int("set"))].cycles;
  // Ranges count from 0: with 3 of them, 2 is the last and 3 gives "The palette has 3 cycle
  // ranges."
  if (size_t(args.Int("range")) < cycles.size()) return &cycles[size_t(args.Int("range"))];
  fault = "The palette has " + std::to_string(cycles.size()) + (cycles.size() == 1 ? " cycle range." : " cycle ranges.");
  return nullptr;
}

// The Colour cycling window's buttons of one range: its ends, a chosen slot
// added, the last taken out or all of them, the slot of a colour list, a
// colour added to the list or one taken out. One "Edit colour cycle" step,
// joined by the next edit of the same range as the window's fields are.
Result CycleEdit(const EditCommandParts& parts, const Args& args) {
  Session& session = *parts.context.ActiveSession();
  std::string fault;
  const CycleRange* found = FindCycle(*session.document, args, fault);
  if (!found) return Result::Fail(fault);
  // All changes are made to a copy, for two reasons: a refusal halfway leaves the document
  // untouched, and the copy can be compared with the original at the end to see if anything
  // changed.
  CycleRange range = *found;
  const std::string& what = args.Text("what");
  // Which arguments are needed depends on `what`, so they are all registered as optional and each
  // branch asks here for its own. Without this a forgotten argument would be read as if it had
  // been given.
  const auto need = [&args](std::initializer_list<const char*> names) {
    for (const char* name : names)
      if (!args.Given(name)) return false;
    return true;
  };
  if (what == "ends") {
    if (!need({"first", "last"})) return Result::Fail("Give first and last, the range's ends.");
    // The ends may come in either order: first 20 and last 5 are stored as 5 to 20, so firstSlot
    // never ends up above lastSlot.
    range.firstSlot = std::min(args.Int("first"), args.Int("last"));
    range.lastSlot = std::max(args.Int("first"), args.Int("last"));
  } else if (what == "slot" || what == "add_slot") {
    if (!need({"slot"})) return Result::Fail("Give slot, the colour number.");
    // A colour list works on one slot, kept in firstSlot, so "slot" overwrites that field while
    // "add_slot" appends to the chosen slots. The limit of 256 applies only to the appending.
    if (what == "slot") {
      range.firstSlot = args.Int("slot");
    } else if (range.slots.size() >= 256) {
      return Result::Fail("A range has 256 chosen slots at most.");
    } else {
      // The cast loses nothing because the parameter is limited to 0 to 255. A slot already in the
      // list is accepted again, as the list is an ordered sequence and not a set.
      range.slots.push_back(uint8_t(args.Int("slot")));
    }
  } else if (what == "remove_last_slot" || what == "clear_slots") {
    // Both ways of taking slots out share this test; pop_back on an empty vector is undefined, so
    // it has to come first.
    if (range.slots.empty()) return Result::Fail("The range has no chosen slots.");
    if (what == "clear_slots")
      range.slots.clear();
    else
      range.slots.pop_back();
  } else if (what == "add_colour") {
    if (!need({"colour"})) return Result::Fail("Give colour, like #FF8800.");
    if (range.colours.size() >= 256) return Result::Fail("A colour list has 256 colours at most.");
    uint8_t rgb[3] = {0, 0, 0};
    cmd::ParseColour(args.Text("colour"), rgb);
    range.colours.push_back(Rgb{rgb[0], rgb[1], rgb[2]});
  } else {
    // The last choice left, "remove_colour", lands here. A new choice added to the registered list
    // needs its own branch above, or it would be taken as removing a colour.
    if (!need({"step"})) return Result::Fail("Give step, the colour's place in the list (from 0).");
    const size_t step = size_t(args.Int("step"));
    // Tested before the place in the list, so a list of one colour, or an empty one, is refused
    // whatever step was given. After this the list is known to have at least 2 colours, which is
    // why the next message can always use the plural.
    if (range.colours.size() <= 1) return Result::Fail("A colour list keeps one colour at least.");
    if (step >= range.colours.size())
      return Result::Fail("The list has " + std::to_string(range.colours.size()) + " colours.");
    range.colours.erase(range.colours.begin() + std::ptrdiff_t(step));
  }
  // Giving a range the values it already has is a success without an undo step, for instance ends
  // 5 and 20 on a range from 5 to 20. `found` is still valid here because nothing has been written
  // to the document yet.
  if (range == *found) return Result::Ok("No change.");
  if (!EditCycleStep(session, args.Int("set"), args.Int("range"), range)) return Result::Fail("The cycle didn't change.");
  return Result::Ok();
}

// The Colour cycling window's "x": one cycle range of a palette taken out.
Result CycleRemove(const EditCommandParts& parts, const Args& args) {
  Session& session = *parts.context.ActiveSession();
  std::string fault;
  // The pointer is only tested: the lookup serves to check both numbers and to word the refusal,
  // and RemoveCycleStep finds the range again by number.
  if (!FindCycle(*session.document, args, fault)) return Result::Fail(fault);
  if (!RemoveCycleStep(session, args.Int("set"), args.Int("range"))) return Result::Fail("No cycle range was taken out.");
  return Result::Ok();
}

// The Colour cycling window's "Cycle definitions...": each cycle of a
// palette as numbers a game runs itself, at a display rate.
Result CycleExport(const EditCommandParts& parts, const Args& args) {
  const Document& document = Front(parts);
  if (std::string fault = SetFault(document, args); !fault.empty()) return Result::Fail(fault);
  std::vector<std::string> warnings;
  std::string error;
  const bool written = ExportCycleDefinitions(PathFromUtf8(args.Text("path")), document.palettes[size_t(args.Int("set"))],
                                              args.Int("rate"), warnings, error);
  // Warnings are added after the main sentence in both outcomes, so a file that was written can
  // still report what couldn't be described, and a failure keeps its error first.
  std::string text = written ? "Exported the cycle definitions." : error;
  for (const std::string& w : warnings) text += " " + w;
  return written ? Result::Ok(text) : Result::Fail(text);
}

// The Colour cycling window's "Make frames from cycling": a new picture of
// one frame a step of the loop (the palette fixed, the pixels changing),
// made as a job; it opens when the job ends.
Result CycleFrames(const EditCommandParts& parts, const Args& args) {
  // The reference to the context, not `parts`, is what the job's lambdas capture, so the context
  // has to outlive the job.
  const ModuleContext& context = parts.context;
  Session* session = context.ActiveSession();
  const Document& document = *session->document;
  if (std::string fault = SetFault(document, args); !fault.empty()) return Result::Fail(fault);
  // The job works on its own copy of the picture, so edits made while it runs can't change the
  // frames halfway. For the same reason the layer mask, palette, rate and name are all read now:
  // `args` and the canvas in front may be different or gone by the time the job needs them.
  auto copy = std::make_shared<Document>(document);
  const uint32_t mask = context.ViewLayerMask(context.ActiveView());
  const int32_t set = args.Int("set"), rate = args.Int("rate");
  // A picture with a file takes the file's name without its extension, so "sea.png" gives "sea
  // (cycled)"; one without a path uses the session's name.
  const std::string name = (document.path.empty() ? session->name : document.path.stem().string()) + " (cycled)";
  context.StartJob("Making frames from the cycling", [&context, copy, mask, set, rate, name](Progress& progress) {
    progress.SetStage("Working out the frames...", 0.0f, 1.0f);
    // The results are held by shared pointers because the finishing step outlives this function's
    // locals. The picture is a unique_ptr inside a shared_ptr: a unique_ptr can't be copied, and
    // captured directly it would make the closure impossible to copy.
    auto notes = std::make_shared<std::string>();
    auto error = std::make_shared<std::string>();
    auto made = std::make_shared<std::unique_ptr<Document>>(
        MakeCycleFrames(*copy, mask, set, rate, *notes, *error, &progress));
    return Finish([&context, made, notes, error, name] {
      // A null picture is the sign of failure, and `error` then holds the reason. The command
      // itself has long since answered, so a warning box is the way left to report it.
      if (!*made) {
        context.ShowWarning("Couldn't make the frames", *error);
        return;
      }
      // The frame count is read before the picture is moved into OpenCanvas, since `made` holds
      // nothing afterwards.
      const int32_t frames = (*made)->FrameCount();
      context.OpenCanvas(std::move(*made), name);
      context.SetStatus("Made " + std::to_string(frames) + " frames: the pixels change instead of the palette. " +
                        *notes);
    });
  });
  // Ok means only that the job was started; whether frames were made is told by the finishing
  // step.
  return Result::Ok();
}

Result CycleBake(const EditCommandParts& parts, const Args& args) {
  View& view = *parts.context.ActiveView();
  if (std::string fault = SetFault(*view.session->document, args); !fault.empty()) return Result::Fail(fault);
  // The view is passed along with the palette number because the colours to bake are those at this
  // canvas's present point in the cycling, which the document alone doesn't give.
  parts.palettes.BakeColourCyclingStep(view, args.Int("set"));
  return Result::Ok();
}

// Ready when a picture (not a tile map) is in front, as the palette's edits need.
std::string PaletteReady(const EditCommandParts& parts) { return parts.context.ReadyCheck(CanvasNeed::PixelPicture); }

// Ready when the canvas in front holds a picture whose palettes these edit;
// a tile map shows its tile set's colours and says so.
std::string DocumentReady(const EditCommandParts& parts) {
  // An empty string means ready, and otherwise the text is the reason shown. The order of the
  // tests matters: the session is reached through the view and the document through the session,
  // so each pointer is tested before the next is followed.
  if (std::string why = parts.context.ReadyCheck(CanvasNeed::Canvas); !why.empty()) return why;
  const View* view = parts.context.ActiveView();
  if (!view || !view->session) return "there's no picture open.";
  if (!view->session->document) {
    // A canvas without a document may be of a kind with its own explanation. The `*` reads the
    // first character of that text, so an empty one falls back to the general sentence, as does a
    // kind without machine steps.
    const KindMachineSteps* steps = view->session->Kind().machines;
    return steps && *steps->noPalette ? steps->noPalette : "there's no picture open.";
  }
  return {};
}

// palette.mixed_left: a true-colour picture paints with any colour, which
// the mixer's colour becomes; a palette picture's left colour is a number.
Result MixedLeft(const EditCommandParts& parts, const Args& args) {
  if (!Front(parts).IsTrueColour())
    return Result::Fail("A palette picture's left colour is one of its colours: put the mixed colour in first.");
  uint8_t rgb[3] = {0, 0, 0};
  cmd::ParseColour(args.Text("colour"), rgb);
  // The alpha is fixed at 255, so the mixed colour is fully opaque. This writes to the paint tools
  // and not to the picture, so EditPalette isn't used and no palette step is made.
  parts.tools.leftRgba = PackRgba(rgb[0], rgb[1], rgb[2], 255);
  return Result::Ok();
}

// The Palette window's Rename: one palette's name, one step.
Result Rename(const EditCommandParts& parts, const Args& args) {
  if (std::string fault = SetFault(Front(parts), args); !fault.empty()) return Result::Fail(fault);
  const std::string& name = args.Text("name");
  if (name.empty()) return Result::Fail("Give the palette a name.");
  const int32_t which = args.Int("set");
  // The result of EditPalette is deliberately not turned into a refusal here, so the command
  // answers Ok even when the edit reports no change. The empty name has already been refused
  // above.
  parts.palettes.EditPalette("Rename palette", "", [&](Document& d) { RenamePalette(d, which, name); });
  return Result::Ok();
}

// The stencil's Clear (no colour locked) and Invert (the locked colours of
// the palette shown unlocked and the others locked, the stencil on). Not a
// step of the picture's: the stencil is the canvas's, as its lock is.
Result Stencil(const EditCommandParts& parts, const Args& args) {
  Session& session = *parts.context.ActiveSession();
  if (args.Text("what") == "clear") {
    ClearStencil(session);
  } else {
    const View* view = parts.context.ActiveView();
    const Document& document = *session.document;
    // The view's palette number may be past the end, so it's brought into range: 3 with 2 palettes
    // becomes 1, and no view means palette 0. The upper bound is the count less one, so the clamp
    // needs a document with at least one palette.
    const size_t set = size_t(std::clamp(view ? view->paletteSet : 0, 0, int32_t(document.palettes.size()) - 1));
    InvertStencil(session, int32_t(document.palettes[set].colours.size()));
  }
  return Result::Ok();
}

// palette.load: a palette file's colours in place of the palette's from
// colour 0, snapped (a file that can't be read says so in a warning box).
Result Load(const EditCommandParts& parts, const Args& args) {
  if (!parts.palettes.LoadPaletteInto(PathFromUtf8(args.Text("path")), "Load palette"))
    return Result::Fail("The palette wasn't loaded.");
  return Result::Ok();
}

// palette.save: one palette written as a palette file (its kind by the
// file's extension).
Result Save(const EditCommandParts& parts, const Args& args) {
  const Document& document = Front(parts);
  if (std::string fault = SetFault(document, args); !fault.empty()) return Result::Fail(fault);
  const Palette& palette = document.palettes[size_t(args.Int("set"))];
  std::string error;
  // A failure is reported twice: in a warning box for someone at the window, and as the command's
  // result for whoever invoked it by name.
  if (!SavePaletteColours(palette.colours, palette.name, PathFromUtf8(args.Text("path")), error)) {
    parts.context.ShowWarning("Couldn't save the palette", error);
    return Result::Fail("Couldn't save the palette: " + error);
  }
  return Result::Ok("Saved the palette.");
}

// A palette of the library by name: a built-in one, else one of yours.
const PalettePreset* FindLibraryPalette(const EditCommandParts& parts, const std::string& name,
                                        std::vector<PalettePreset>& yours) {
  // Built-in palettes are searched first, so one of yours with the same name isn't found, and the
  // library folder is read only when no built-in one matches. A match among yours points into the
  // caller's `yours` vector, which must therefore stay alive and unchanged as long as the pointer
  // is used.
  for (const PalettePreset& p : PalettePresets())
    if (p.name == name) return &p;
  yours = ReadPaletteLibrary(parts.palettes.PaletteLibraryFolder());
  for (const PalettePreset& p : yours)
    if (p.name == name) return &p;
  return nullptr;
}

// The library's Use and "As a new palette set": the palette's colours in
// place of the shown palette's from colour 0 (snapped), or first a new
// palette set (a copy of the shown one) that then takes them.
Result UseLibraryPalette(const EditCommandParts& parts, const Args& args) {
  std::vector<PalettePreset> yours;
  const PalettePreset* found = FindLibraryPalette(parts, args.Text("name"), yours);
  if (!found) return Result::Fail("There's no palette called \"" + cmd::EchoValue(args.Text("name")) + "\" in the library.");
  // The preset is copied so that its name and colours don't depend on where the pointer leads
  // during the edits below.
  const PalettePreset preset = *found;
  if (args.Bool("as_set")) {
    View& view = *parts.context.ActiveView();
    if (Front(parts).palettes.size() >= Document::kMaxPalettes)
      return Result::Fail("This image already has the most palette sets.");
    int32_t added = -1;
    // The shown palette is the one copied. The inner max keeps the upper bound from falling below
    // 0, which std::clamp requires: a view showing palette 5 of 3 copies number 2.
    const int32_t source = std::clamp(view.paletteSet, 0, std::max(0, int32_t(Front(parts).palettes.size()) - 1));
    // The new set's number comes back through `added`, which is read straight after the call. It
    // stays -1 if the edit never ran, so the test below covers that case as well as a negative
    // answer from AddPalette.
    parts.palettes.EditPalette("New palette", "", [&](Document& doc) { added = doc.AddPalette(preset.name, source); });
    if (added < 0) return Result::Fail("No palette set was added.");
    // UsePalette takes no palette number, so the view must show the new set before the call;
    // otherwise the library colours would go over the palette that was copied. If UsePalette then
    // fails, the new set and the changed view remain.
    view.paletteSet = added;
  }
  if (!parts.palettes.UsePalette(preset.colours, "Use " + preset.name)) return Result::Fail("The palette wasn't used.");
  return Result::Ok();
}

// The library's "Add this canvas's palette": the shown palette saved into
// your palettes (a GIMP .gpl file in the library's folder).
Result AddToLibrary(const EditCommandParts& parts) {
  std::string error;
  // The error text is empty when the refusal didn't come with a reason, and only a given reason is
  // worded as a failed save.
  if (!parts.palettes.AddToPaletteLibrary(error))
    return Result::Fail(error.empty() ? "The palette wasn't added to the library." : "Couldn't save the palette: " + error);
  return Result::Ok();
}

// Where a Save dialog for one palette starts: the palette's name (of `set`
// given, else the main palette's) with `ending`.
std::function<std::string(const cmd::ArgMap&)> PaletteFileName(const EditCommandParts& parts, std::string ending) {
  // The returned function runs later, when a dialog wants a name, so it looks up the document in
  // front at that time. It keeps its own copy of `parts` and of the ending, since the arguments
  // here are gone by then.
  return [parts, ending = std::move(ending)](const cmd::ArgMap& args) {
    const Document& document = Front(parts);
    const auto set = args.find("set");
    // The arguments arrive as text at this stage. None given means palette 0, and text that isn't
    // a number also gives 0. A palette called "Sky" with ".pal" gives "Sky.pal"; a number past the
    // last palette gives an empty name, with no message.
    const size_t index = set == args.end() ? 0 : size_t(std::atoi(set->second.c_str()));
    return index < document.palettes.size() ? document.palettes[index].name + ending : std::string();
  };
}

// Ready when the canvas in front has a document whose palettes cycle.
std::string CyclingReady(const EditCommandParts& parts) {
  // DocumentReady comes first because the next line follows the view and session pointers that it
  // has tested.
  if (std::string why = DocumentReady(parts); !why.empty()) return why;
  if (parts.context.ActiveView()->session->Head().palettes.empty()) return "the canvas in front has no palette.";
  return {};
}

}  // namespace

// Each closure holds its own copy of `parts`, so the argument may be a temporary, but the context,
// tools and palette module it leads to must live as long as the registered commands. The run
// functions dereference the canvas in front without testing it, so each command has to be
// registered with a ready function that fits.
void AddPaletteCommands(const EditCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  auto ready = [parts] { return PaletteReady(parts); };
  auto cycling = [parts] { return CyclingReady(parts); };
  // Optional and 0 when left out, so a command without it works on the main palette. The limit of
  // 255 is only a fixed bound on the number; whether the picture has that palette is checked by
  // SetFault when the command runs.
  const auto set = [](const char* help) { return MakeParam("set", P::WholeNumber, help, "0", false, 0, 255, {}); };

  Register(r, "palette.add", "Add a colour",
           "Adds a colour after the palette's last one (in every palette), snapped to the machine's colours, as the "
           "colour editor's \"Add colour\" does.",
           {MakeParam("colour", P::Colour, "The colour, like #FF8800.", "", true, cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return AddColour(parts, a, "Add colour"); }, ready, Flags::Recorded);
  Register(r, "palette.mixed_add", "Add a mixed colour",
           "Adds a colour from the paint mixer after the palette's last one (in every palette), as the mixer's "
           "\"Add as a new colour\" does.",
           {MakeParam("colour", P::Colour, "The colour, like #FF8800.", "", true, cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return AddColour(parts, a, "Add mixed colour"); }, ready, Flags::Recorded);
  Register(r, "palette.mixed_put", "Put a mixed colour in",
           "Puts a colour from the paint mixer into one palette entry, as the mixer's \"Put in colour\" does.",
           {MakeParam("colour", P::Colour, "The colour, like #FF8800.", "", true, cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("index", P::WholeNumber, "Which colour number.", "", true, 0, 255, {}),
            set("Which palette (0: the main palette).")},
           [parts](const Args& a) { return PutMixed(parts, a); }, ready, Flags::Recorded);
  Register(r, "palette.mixed_left", "Use a mixed colour as the left colour",
           "On a true-colour picture, makes a colour from the paint mixer the left colour, as the mixer's \"Use as "
           "the left colour\" does.",
           {MakeParam("colour", P::Colour, "The colour, like #FF8800.", "", true, cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return MixedLeft(parts, a); }, ready, Flags::Recorded);
  Register(r, "palette.new", "New palette",
           "A new palette, a copy of another, after the last one (a canvas can show any of its picture's palettes).",
           {set("The palette to copy (0: the main palette).")},
           [parts](const Args& a) { return NewPalette(parts, a); }, ready, Flags::Recorded);
  Register(r, "palette.delete", "Delete palette", "Removes a palette (a picture keeps at least one).",
           {set("Which palette (0: the main palette).")},
           [parts](const Args& a) { return DeleteOne(parts, a); }, ready, Flags::Recorded);
  Register(r, "palette.rename", "Rename palette", "Gives a palette a new name.",
           {MakeParam("name", P::Text, "The new name.", "", true, cmd::kNoMin, cmd::kNoMax, {}),
            set("Which palette (0: the main palette).")},
           [parts](const Args& a) { return Rename(parts, a); }, ready, Flags::Recorded);
  Register(r, "palette.stencil", "Clear or invert the stencil",
           "The stencil's colours (those painting never changes while it is on): none locked (clear), or the "
           "locked ones of the palette shown unlocked and the others locked, the stencil turned on (invert).",
           {MakeParam("what", P::Choice, "clear or invert.", "", true, cmd::kNoMin, cmd::kNoMax, {"clear", "invert"})},
           [parts](const Args& a) { return Stencil(parts, a); }, ready, Flags::Recorded);
  Register(r, "palette.load", "Load a palette",
           "Replaces the palette's colours from colour 0 with a palette file's (JASC .pal, GIMP .gpl, Lospec .hex, "
           "Adobe .act, Next .pal, or the colours of a PNG), snapped to the machine's colours. One undo step.",
           {MakeParam("path", P::FilePath, "The palette file.", "", true, cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return Load(parts, a); }, ready, Flags::Recorded);
  Register(r, "palette.save", "Save a palette",
           "Writes one palette of the picture as a palette file, its kind by the file's extension (.pal, .gpl, "
           ".hex, .act...).",
           {MakeParam("path", P::FilePath, "The file to write.", "", true, cmd::kNoMin, cmd::kNoMax, {}),
            set("Which palette (0: the main palette).")},
           [parts](const Args& a) { return Save(parts, a); }, ready, Flags::Recorded);
  Register(r, "palette.use", "Use a palette from the library",
           "Replaces the shown palette's colours from colour 0 with a library palette's (a built-in one, or one of "
           "yours), snapped to the machine's colours; with as_set, in a new palette set made first.",
           {MakeParam("name", P::Text, "The library palette's name.", "", true, cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("as_set", P::TrueOrFalse, "In a new palette set (a copy of the shown one) made first.", "false",
                      false, cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return UseLibraryPalette(parts, a); }, ready, Flags::Recorded);
  Register(r, "palette.to_library", "Add the palette to the library",
           "Saves the palette the canvas shows into your palettes in the library (as a GIMP .gpl file).", {},
           [parts](const Args&) { return AddToLibrary(parts); }, ready, Flags::Recorded);
  // A path step is tied to its command by name, and "path" must match the parameter registered
  // above. The fourth value is false here, where a file is read, and true for the two commands
  // that write one; those also supply a starting file name.
  SetPathStep(parts.context, "palette.load", {"path", "Load a palette", LoadPaletteTypes(), false});
  SetPathStep(parts.context, "palette.save",
              {"path", "Save the palette", SavePaletteTypes(), true, "pal", PaletteFileName(parts, ".pal")});
  Register(r, "palette.bank_add", "Add bank colours",
           "Adds 16 bank colours (colours 256 and up, reached by map cells through their palette bank) to a "
           "palette, each a copy of its last bank colour (or last colour).",
           {set("Which palette (0: the main palette).")},
           [parts](const Args& a) { return BankAdd(parts, a); }, ready, Flags::Recorded);
  Register(r, "palette.bank_remove", "Remove bank colours",
           "Removes a palette's last 16 bank colours (all of them when it has fewer).",
           {set("Which palette (0: the main palette).")},
           [parts](const Args& a) { return BankRemove(parts, a); }, ready, Flags::Recorded);
  // Registered with DocumentReady instead of `ready`: it asks for a canvas with a document, where
  // the commands above ask for a pixel picture.
  Register(r, "palette.snap", "Snap the palette",
           "Moves every palette colour of the canvas in front to the nearest colour its machine's colour depth "
           "can make.",
           {}, [parts](const Args&) { return Snap(parts); }, [parts] { return DocumentReady(parts); },
           Flags::Recorded);
  // Shared by the sort and swap commands. The default is empty rather than a number, because
  // TakeDrawingColours has to tell a colour left out from colour 0.
  const cmd::Param left = MakeParam("left", P::WholeNumber, "The left drawing colour (left out: as it is).", "",
                                    false, 0, 255, {});
  const cmd::Param right = MakeParam("right", P::WholeNumber, "The right drawing colour (left out: as it is).", "",
                                     false, 0, 255, {});
  Register(r, "palette.sort", "Sort colours",
           "Sorts the colours from the left drawing colour to the right one (the whole palette when they are the "
           "same), as the palette window's Arrange menu does; the pixels follow, so the picture looks the same.",
           {MakeParam("by", P::Choice, "hue, brightness, saturation or most_used.", "hue", false, cmd::kNoMin,
                      cmd::kNoMax, SortNames()),
            set("Which palette (0: the main palette)."), left, right},
           [parts](const Args& a) { return Sort(parts, a); }, ready, Flags::Recorded);
  Register(r, "palette.swap", "Swap colours",
           "Swaps the left and right drawing colours in the palette; the pixels follow.", {left, right},
           [parts](const Args& a) { return Swap(parts, a); }, ready, Flags::Recorded);
  Register(r, "palette.gather", "Gather used colours",
           "Moves the colours the picture uses to the start of the palette; the pixels follow.", {},
           [parts](const Args&) { return Gather(parts, false); }, ready, Flags::Recorded);
  Register(r, "palette.remove_unused", "Remove unused colours",
           "Gathers the colours the picture uses at the start and removes the others (a palette keeps 2).", {},
           [parts](const Args&) { return Gather(parts, true); }, ready, Flags::Recorded);
  Register(r, "palette.cycle_add", "Add a colour cycle",
           "Adds a colour cycling range to a palette: range (from the left drawing colour to the right one), slots "
           "(chosen slots in order, starting with the left colour's) or colours (the left colour's slot steps "
           "through its own list of colours).",
           {MakeParam("kind", P::Choice, "What the range cycles.", "range", false, cmd::kNoMin, cmd::kNoMax,
                      CycleKindNames()),
            set("Which palette (0: the main palette).")},
           [parts](const Args& a) { return CycleAdd(parts, a); }, cycling, Flags::Recorded);
  Register(r, "palette.cycle_edit", "Edit a colour cycle",
           "What the Colour cycling window's buttons do to one range: its ends (first, last), the slot of a colour "
           "list (slot), a chosen slot added (slot), the last one or all of them taken out, a colour added to a "
           "colour list (colour) or one taken out (step). One undo step; the next edit of the same range joins it.",
           {MakeParam("range", P::WholeNumber, "Which range (from 0, as the window lists them).", "", true, 0, 255, {}),
            MakeParam("what", P::Choice, "The change.", "", true, cmd::kNoMin, cmd::kNoMax,
                      {"ends", "slot", "add_slot", "remove_last_slot", "clear_slots", "add_colour", "remove_colour"}),
            set("Which palette (0: the main palette)."),
            MakeParam("first", P::WholeNumber, "ends: the first slot.", "", false, 0, 255, {}),
            MakeParam("last", P::WholeNumber, "ends: the last slot.", "", false, 0, 255, {}),
            MakeParam("slot", P::WholeNumber, "slot, add_slot: the colour number.", "", false, 0, 255, {}),
            MakeParam("colour", P::Colour, "add_colour: the colour, like #FF8800.", "", false, cmd::kNoMin, cmd::kNoMax,
                      {}),
            MakeParam("step", P::WholeNumber, "remove_colour: the colour's place in the list (from 0).", "", false, 0,
                      255, {})},
           [parts](const Args& a) { return CycleEdit(parts, a); }, cycling, Flags::Recorded);
  Register(r, "palette.cycle_remove", "Remove a colour cycle", "Takes one colour cycling range out of a palette.",
           {MakeParam("range", P::WholeNumber, "Which range (from 0, as the Colour cycling window lists them).", "",
                      true, 0, 255, {}),
            set("Which palette (0: the main palette).")},
           [parts](const Args& a) { return CycleRemove(parts, a); }, cycling, Flags::Recorded);
  Register(r, "palette.cycle_export", "Export cycle definitions",
           "Writes each colour cycle of a palette as numbers a game can run itself (slots, frames per step, "
           "direction, bounce) as assembler or text; hue shifts and smooth blends can't be described this way.",
           {MakeParam("path", P::FilePath, "The file to write.", "", true, cmd::kNoMin, cmd::kNoMax, {}),
            set("Which palette (0: the main palette)."),
            MakeParam("rate", P::WholeNumber, "The display's frames a second: 50 (PAL) or 60 (NTSC).", "50", false,
                      50, 60, {})},
           [parts](const Args& a) { return CycleExport(parts, a); }, cycling, Flags::Recorded);
  // The ending includes a space and a word of its own, so a palette called "Sky" starts the dialog
  // at "Sky cycles.asm".
  SetPathStep(parts.context, "palette.cycle_export",
              {"path", "Export cycle definitions", {{"Assembler / text (*.asm, *.txt)", "*.asm;*.txt;*.inc"}}, true,
               "asm", PaletteFileName(parts, " cycles.asm")});
  Register(r, "palette.cycle_frames", "Make frames from cycling",
           "A new picture with one frame a step of a palette's colour cycling loop, for machines without palette "
           "animation: the palette stays fixed and the pixels change (colour lists, hue shifts and blends take the "
           "nearest colour). Made as a job; it opens when the job ends.",
           {set("Which palette (0: the main palette)."),
            MakeParam("rate", P::WholeNumber, "The display's frames a second: 50 (PAL) or 60 (NTSC).", "50", false,
                      50, 60, {})},
           [parts](const Args& a) { return CycleFrames(parts, a); }, cycling, Flags::Recorded);
  Register(r, "palette.cycle_bake", "Bake colour cycling",
           "Makes the colours a palette shows at this point of the canvas in front's cycling its own colours (the "
           "ranges stay), and winds the cycling back to its start.",
           {set("Which palette (0: the main palette).")},
           [parts](const Args& a) { return CycleBake(parts, a); }, cycling, Flags::Recorded);
}

}  // namespace qrl::appcmd
