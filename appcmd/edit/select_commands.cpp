// The selection commands: select everything, nothing or the rest, the magic
// wand at a point, every cell of a tile, every pixel of a colour, a rectangle,
// and filling what is selected. Each change of the selection is one undo step
// made by the selection module's operations. Moving the selected pixels (the
// arrow keys) makes a transform under way, which becomes one undo step when
// it is applied (Enter) and none when it is cancelled (Escape).
#include <algorithm>
#include <string>

#include "app/brush_actions.h"
#include "app/content_kind.h"
#include "app/kind_command_steps.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/selection/selection_module.h"
#include "app/session.h"
#include "base/counted.h"
#include "appcmd/command_parts.h"
#include "appcmd/edit/edit_groups.h"
#include "document/map_cells.h"
#include "paint/magic_wand.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// The size the selection of a canvas covers: its kind's (a tile map's active
// layer's cells), else the picture's pixels.
void CoveredSize(const Session& session, int32_t& width, int32_t& height) {
  // A kind that supplies no coveredSize step falls back to the picture's own size, and a session
  // without a document gives 0 x 0.
  if (const auto coveredSize = CommandStepsOf(session.Kind()).coveredSize) {
    coveredSize(session, width, height);
  } else {
    width = session.document ? session.Head().width : 0;
    height = session.document ? session.Head().height : 0;
  }
}

// "1 pixel selected.", "12 cells selected." (a map selects cells).
std::string Counted(const Session& session) {
  const long long n = static_cast<long long>(session.selection.Count());
  return CountOf(n, session.Kind().unit, session.Kind().units) + " selected.";
}

// Takes the wand settings the caller gave (they stay for the tool) and reads
// the mode, numbered as SelectionModule::ApplySelectionChange takes it.
int ReadWandArgs(PaintTools& tools, const Args& args) {
  // Only the settings the caller named are written, so one left out keeps the value the tool last
  // had. They are written at once: a command that refuses later, such as select.colour with a
  // number beyond the palette, has still changed the tool.
  if (args.Given("tolerance")) tools.wandTolerance = args.Int("tolerance");
  if (args.Given("joined")) tools.wandJoined = args.Bool("joined");
  if (args.Given("layers")) tools.wandAllLayers = args.Text("layers") == "visible";
  const std::string& mode = args.Text("mode");
  // Anything not matched here, "replace" included, falls through to 0. The texts must match the
  // choices listed for the mode parameter in AddSelectCommands, or a renamed choice would quietly
  // replace the selection.
  if (mode == "add") return 2;
  if (mode == "take away") return 3;
  if (mode == "overlap") return 1;
  return 0;
}

// Selection::Rectangle includes its last column and row, hence the - 1: an 8 x 4 picture gives
// corners 0, 0 and 7, 3, which is 32 pixels. The session pointer is used unchecked because the
// command's ready check has to pass first; the other commands' functions lean on theirs in the
// same way.
Result All(const EditCommandParts& parts) {
  Session& session = *parts.context.ActiveSession();
  int32_t w = 0, h = 0;
  CoveredSize(session, w, h);
  parts.selection.ChangeSelection(session, Selection::Rectangle(0, 0, w - 1, h - 1, w, h), "Select all");
  return Result::Ok();
}

Result None(const EditCommandParts& parts) {
  parts.selection.ChangeSelection(*parts.context.ActiveSession(), Selection(), "Select none");
  return Result::Ok();
}

Result Invert(const EditCommandParts& parts) {
  Session& session = *parts.context.ActiveSession();
  int32_t w = 0, h = 0;
  CoveredSize(session, w, h);
  // The inversion is done on a copy, so the session still holds the old selection when
  // ChangeSelection gets the new one. The covered size bounds the result: on 8 x 4, nothing
  // selected becomes all 32 pixels.
  Selection inverted = session.selection;
  inverted.Invert(w, h);
  parts.selection.ChangeSelection(session, std::move(inverted), "Invert selection");
  return Result::Ok();
}

Result Wand(const EditCommandParts& parts, const Args& args) {
  // The settings have to be stored before MagicWandAt runs, since it is handed only the point and
  // the mode. A point outside the picture isn't an error: replace then leaves 0 pixels, while add
  // keeps the selection as it was and makes no undo step.
  const int mode = ReadWandArgs(parts.tools, args);
  Session& session = *parts.context.ActiveSession();
  parts.selection.MagicWandAt(session, args.Int("x"), args.Int("y"), mode);
  return Result::Ok(Counted(session));
}

Result Tile(const EditCommandParts& parts, const Args& args) {
  TileCell cell;
  cell.tile = args.Int("tile");
  cell.flipX = args.Bool("flipx") ? 1 : 0;
  cell.flipY = args.Bool("flipy") ? 1 : 0;
  cell.bank = uint8_t(args.Int("palette"));
  const int mode = ReadWandArgs(parts.tools, args);
  Session& session = *parts.context.ActiveSession();
  // Flips are part of the match, so a mirrored cell of tile 1 isn't found by a plain tile=1. A
  // tile the map doesn't use still succeeds with 0 cells, and in replace mode that clears the
  // selection.
  parts.selection.ApplySelectionChange(session, SelectSameTile(session.map->liveMap, cell), mode, "Select tile");
  return Result::Ok(Counted(session));
}

// FillSelectionWithTiles serves pictures too, despite its name: there it paints the selected
// pixels. An empty selection is answered here with its own sentence; any later refusal is read
// from the status line straight after the call, before another message can take its place.
Result Fill(const EditCommandParts& parts) {
  if (parts.context.ActiveSession()->selection.Empty()) return Result::Fail("Nothing is selected.");
  // A layer that can't be filled says why on the status line.
  if (!parts.selection.FillSelectionWithTiles()) return Result::Fail(parts.context.StatusText());
  return Result::Ok();
}

Result Colour(const EditCommandParts& parts, const Args& args) {
  const int mode = ReadWandArgs(parts.tools, args);
  Session& session = *parts.context.ActiveSession();
  const Document& d = *session.document;
  uint32_t match = 0;
  if (d.IsTrueColour()) {
    uint8_t rgb[3];
    if (!args.Given("colour") || !cmd::ParseColour(args.Text("colour"), rgb))
      return Result::Fail("Give colour (#RRGGBB): this picture is true colour.");
    // Red goes in the lowest byte, then green, then blue, with full opacity on top: #102030
    // becomes 0xFF302010. Each byte is widened before its shift, so the arithmetic stays unsigned.
    match = uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16 | 0xFF000000u;
  } else {
    if (!args.Given("index")) return Result::Fail("Give index, the colour number.");
    // The parameter allows up to 255, but the picture's own palette decides: with 5 colours, 4 is
    // the last number accepted.
    const int32_t index = args.Int("index"), colours = d.PaletteSize();
    if (index < 0 || index >= colours)
      return Result::Fail("The palette has " + std::to_string(colours) + " colours.");
    match = uint32_t(index);
  }
  Selection found;
  if (d.width >= 1 && d.height >= 1) {
    WandOptions options = parts.selection.CurrentWandOptions(session);
    // Set on the local options, so the search covers the whole picture while the tool's own joined
    // setting stays as it is.
    options.joined = false;
    const View* view = parts.context.ActiveView();
    // The palette on screen is used only when the active view belongs to this session; otherwise
    // the document's palette 0 is. The vector is a named local because options holds just its
    // address, so it must live until WandSelect returns.
    const std::vector<Rgb> shown = view && view->session == &session ? parts.context.ShownPalette(view)
                                                                     : d.PaletteColours(0);
    options.palette = &shown;
    // Both start coordinates are -1 since there is no pixel to start from: match already carries
    // the colour to look for, as a palette number or a packed colour.
    found = WandSelect(d, WandValues(d, options), match, -1, -1, options);
  }
  parts.selection.ApplySelectionChange(session, std::move(found), mode, "Select colour");
  return Result::Ok(Counted(session));
}

Result Rect(const EditCommandParts& parts, const Args& args) {
  Session& session = *parts.context.ActiveSession();
  int32_t w = 0, h = 0;
  CoveredSize(session, w, h);
  // These are the last column and row included, so x = -2 with w = 4 gives 1. The sum is made in
  // 64 bits because a large x plus w would overflow 32: 2147483647 with w = 1000000 gives
  // 2148483646.
  const int64_t x1 = int64_t(args.Int("x")) + args.Int("w") - 1, y1 = int64_t(args.Int("y")) + args.Int("h") - 1;
  // Holding each edge within 2^30 of zero makes the narrowing to 32 bits lossless and keeps the
  // edges in order, so a far-off rectangle can't wrap round into the picture. Rectangle then cuts
  // off what hangs outside: -2 to 1 both ways leaves 2 x 2 pixels.
  const auto clampEdge = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -(int64_t(1) << 30), 1 << 30)); };
  Selection rect = Selection::Rectangle(clampEdge(args.Int("x")), clampEdge(args.Int("y")), clampEdge(x1),
                                        clampEdge(y1), w, h);
  // A rectangle with nothing inside is a refusal, not a deselection: the selection before it is
  // kept. A kind may bring its own sentence, as a map does.
  if (rect.Empty()) {
    const std::string& outside = CommandStepsOf(session.Kind()).rectangleOutside;
    return Result::Fail(outside.empty() ? "That rectangle is outside the picture." : outside);
  }
  parts.selection.ChangeSelection(session, std::move(rect), "Select rectangle");
  return Result::Ok();
}

// ---- select.nudge, select.transform_apply, select.transform_cancel ---------

std::string NeedsSomethingToMove(const EditCommandParts& parts) {
  // This is a ready check, so an empty string means go ahead. Its sentences start in lower case
  // because they are shown after the command's title and a colon. A transform under way is enough
  // by itself; without one there may be no session at all, hence the null test.
  if (std::string why = DrawingRefusal(parts.tools); !why.empty()) return why;
  const Session* session = parts.context.ActiveSession();
  if (parts.selection.transform.on || (session && !session->selection.Empty())) return {};
  return "there's no selection to move.";
}

// Which picture is in front isn't asked, so this check lets a command act on the transform under
// way even when another picture is active.
std::string NeedsTransform(const EditCommandParts& parts) {
  if (std::string why = DrawingRefusal(parts.tools); !why.empty()) return why;
  return parts.selection.transform.on ? std::string() : std::string("no selection is being transformed.");
}

// The transform under way moves; otherwise the selected pixels are lifted
// into one first (a locked layer says so on the status line, and nothing
// moves).
Result Nudge(const EditCommandParts& parts, const Args& args) {
  const int32_t dx = args.Int("dx"), dy = args.Int("dy");
  // The flag is read afresh at each call: the first nudge lifts the pixels, and the later ones
  // find the transform on and move it, so a run of nudges adds up in one transform.
  if (parts.selection.transform.on)
    NudgeSelectionTransform(parts.context, parts.selection, parts.tools, dx, dy);
  else
    NudgeSelection(parts.context, parts.selection, parts.tools, dx, dy);
  return Result::Ok();
}

// ---- select.transform_flip, select.transform_turn, select.transform_reset --

// Ready when the picture in front has a selection to start a transform with,
// or is the one whose selection is being transformed.
std::string NeedsSomethingToTransform(const EditCommandParts& parts) {
  // The picture-in-front check refuses while a transform is under way, which
  // is exactly when these commands act: ask it only when none is.
  if (parts.selection.transform.on) {
    if (std::string why = DrawingRefusal(parts.tools); !why.empty()) return why;
    // Flip and turn act on the active session, so a transform that belongs to a different picture
    // is refused.
    return parts.selection.transform.session == parts.context.ActiveSession()
               ? std::string()
               : std::string("another picture's selection is being transformed.");
  }
  // This has to pass before the selection is read, because it is what makes the session pointer on
  // the next line usable.
  if (std::string why = parts.context.ReadyCheck(CanvasNeed::PictureInFront); !why.empty()) return why;
  return parts.context.ActiveSession()->selection.Empty() ? "there's no selection to transform." : std::string();
}

// The transform under way on the picture in front, started from its
// selection when none is; the sentence that says why not otherwise.
std::string StartTransform(const EditCommandParts& parts) {
  Session* session = parts.context.ActiveSession();
  if (parts.selection.BeginSelectionTransform(session)) return {};
  const Layer* layer = session->document->ActiveLayer();
  // BeginSelectionTransform says only that it failed, so the reason is worked out from the active
  // layer. The lock is named for a pixel layer alone; a locked layer of another kind gets the
  // sentence about kinds, since unlocking it wouldn't help.
  if (layer && layer->kind == LayerKind::Pixels && layer->locked) return "\"" + layer->name + "\" is locked.";
  return "Only a pixel layer's selection can be transformed.";
}

Result FlipTransform(const EditCommandParts& parts, const Args& args) {
  // Starting comes first so that there is a transform to mirror. On a picture that had only a
  // selection, this leaves one under way until it is applied or cancelled.
  if (std::string why = StartTransform(parts); !why.empty()) return Result::Fail(why);
  parts.selection.FlipSelectionTransform(parts.context.ActiveSession(), args.Bool("across"));
  return Result::Ok();
}

Result TurnTransform(const EditCommandParts& parts, const Args& args) {
  if (std::string why = StartTransform(parts); !why.empty()) return Result::Fail(why);
  // The angle is handed on in tenths of a degree: 90 becomes 900, and the parameter's range keeps
  // it within 3600 either way.
  parts.selection.TurnSelectionTransform(parts.context.ActiveSession(), args.Int("degrees") * 10);
  return Result::Ok();
}

}  // namespace

// Registers each command with its parameters, the function that runs it and a ready check that
// returns an empty string when it may run. The callbacks are called long after this function
// returns, so they hold parts by value. The step names listed at the end are worded like the
// labels the functions above pass; select.fill and the transform commands aren't among them.
void AddSelectCommands(const EditCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  auto picture = [parts] { return parts.context.ReadyCheck(CanvasNeed::Picture); };
  auto canvas = [parts] { return parts.context.ReadyCheck(CanvasNeed::Canvas); };
  auto pictureInFront = [parts] { return parts.context.ReadyCheck(CanvasNeed::PictureInFront); };
  auto mapInFront = [parts] { return parts.context.ReadyCheck(CanvasNeed::MapInFront); };
  using P = ParamType;
  // Unlike the wand settings, the mode has a real default, so it never carries over from one run
  // to the next.
  const auto mode = [] {
    return MakeParam("mode", P::Choice, "Replace the selection, add to it, or take away from it.", "replace", false,
                     cmd::kNoMin, cmd::kNoMax, {"replace", "add", "take away", "overlap"});
  };
  // The empty default leaves the tool's own setting in force when the caller says nothing;
  // tolerance and joined do the same.
  const auto layers = [] {
    return MakeParam("layers", P::Choice, "Look at the active layer, or at what shows (the visible layers together).",
                     "", false, cmd::kNoMin, cmd::kNoMax, {"active", "visible"});
  };
  const auto tolerance = [] {
    return MakeParam("tolerance", P::WholeNumber,
                     "How different a colour may be and still count, 0-100% (0: the same colour only).", "", false, 0,
                     100, {});
  };
  const auto whole = [](const char* name, const char* help, double min = cmd::kNoMin, double max = cmd::kNoMax) {
    return MakeParam(name, P::WholeNumber, help, "", true, min, max, {});
  };
  const auto flag = [](const char* name, const char* help, const char* fallback) {
    return MakeParam(name, P::TrueOrFalse, help, fallback, false, cmd::kNoMin, cmd::kNoMax, {});
  };

  Register(r, "select.all", "Select all", "Selects the whole picture (a map: every cell of the active layer).", {},
           [parts](const Args&) { return All(parts); }, picture, Flags::Recorded);
  Register(r, "select.none", "Deselect", "Removes the selection.", {}, [parts](const Args&) { return None(parts); },
           picture, Flags::Recorded);
  Register(r, "select.invert", "Invert selection", "Selects what wasn't, and deselects what was.", {},
           [parts](const Args&) { return Invert(parts); }, picture, Flags::Recorded);
  Register(r, "select.wand", "Magic wand",
           "Selects the pixel at x, y and the pixels like it: those joined to it (side by side), or that colour "
           "anywhere with joined = false. Palette pictures compare colour numbers (with a tolerance, the colours "
           "themselves). On a map, x and y are a cell of the active layer, and the cells showing the same tile are "
           "selected.",
           {whole("x", "Across."), whole("y", "Down."), tolerance(),
            flag("joined", "Only pixels joined to this one (false: that colour anywhere).", ""), layers(), mode()},
           [parts](const Args& a) { return Wand(parts, a); }, canvas, Flags::Recorded);
  Register(r, "select.tile", "Select every cell of a tile",
           "A map: selects every cell of the active layer showing this tile (flips and palette bank as given).",
           {whole("tile", "The tile number.", 0, 1e9), flag("flipx", "Mirrored across.", "false"),
            flag("flipy", "Mirrored down.", "false"),
            MakeParam("palette", P::WholeNumber, "Palette bank.", "0", false, 0, 255, {}), mode()},
           [parts](const Args& a) { return Tile(parts, a); }, mapInFront, Flags::Recorded);
  Register(r, "select.fill", "Fill the selection",
           "Pictures: paints the selection in the left colour (with the paint mode). Maps: fills the selected cells "
           "with the tile brush, tiled from the selection's top-left corner.",
           {}, [parts](const Args&) { return Fill(parts); }, canvas, Flags::Recorded);
  // Neither index nor colour is marked as required, because which one is needed depends on the
  // picture; Colour checks that when it runs.
  Register(r, "select.colour", "Select by colour",
           "Selects every pixel of a colour: a colour number (palette pictures) or a colour (true colour), with the "
           "magic wand's tolerance and layers.",
           {MakeParam("index", P::WholeNumber, "The colour number (palette pictures).", "", false, 0, 255, {}),
            MakeParam("colour", P::Colour, "The colour (true-colour pictures).", "", false, cmd::kNoMin, cmd::kNoMax,
                      {}),
            tolerance(), layers(), mode()},
           [parts](const Args& a) { return Colour(parts, a); }, pictureInFront, Flags::Recorded);
  // Width and height start at 1, so the last edge is never before the first.
  Register(r, "select.rect", "Select a rectangle",
           "Selects a rectangle of the picture (painting then stays inside it); on a map, of the active layer's "
           "cells.",
           {whole("x", "Left edge."), whole("y", "Top edge."), whole("w", "Width.", 1, 1000000),
            whole("h", "Height.", 1, 1000000)},
           [parts](const Args& a) { return Rect(parts, a); }, picture, Flags::Recorded);
  const auto offset = [](const char* name, const char* help) {
    return MakeParam(name, P::WholeNumber, help, "0", false, -65536, 65536, {});
  };
  Register(r, "select.nudge", "Move the selected pixels",
           "Moves the selected pixels by whole pixels, as the arrow keys do: the selection becomes a transform "
           "under way (Enter applies it, select.transform_apply), or the one under way moves.",
           {offset("dx", "Pixels right (left when below 0)."), offset("dy", "Pixels down (up when below 0).")},
           [parts](const Args& a) { return Nudge(parts, a); }, [parts] { return NeedsSomethingToMove(parts); },
           Flags::Recorded);
  Register(r, "select.transform_apply", "Apply the transform",
           "Puts the selection being moved, stretched or turned down where it is now, as one undo step.", {},
           [parts](const Args&) { return parts.selection.ApplySelectionTransform(), Result::Ok(); },
           [parts] { return NeedsTransform(parts); }, Flags::Recorded);
  Register(r, "select.transform_cancel", "Cancel the transform",
           "Puts the selection being moved, stretched or turned back as it was.", {},
           [parts](const Args&) { return parts.selection.CancelSelectionTransform(), Result::Ok(); },
           [parts] { return NeedsTransform(parts); }, Flags::Recorded);
  // Flip and turn share this check because they can start a transform from the selection; reset
  // and centring need one already under way and use NeedsTransform.
  const auto transformable = [parts] { return NeedsSomethingToTransform(parts); };
  Register(r, "select.transform_flip", "Flip the transform",
           "Mirrors the selection being transformed as it is now (the selection becomes one first): left to right, "
           "or top to bottom with across = false. Applying it makes the undo step.",
           {flag("across", "Left to right (false: top to bottom).", "true")},
           [parts](const Args& a) { return FlipTransform(parts, a); }, transformable, Flags::Recorded);
  Register(r, "select.transform_turn", "Turn the transform",
           "Turns the selection being transformed about its rotation centre (the selection becomes one first); "
           "quarter turns are pixel exact. Applying it makes the undo step.",
           {MakeParam("degrees", P::WholeNumber, "Degrees clockwise (anticlockwise when below 0).", "", true, -360, 360,
                      {})},
           [parts](const Args& a) { return TurnTransform(parts, a); }, transformable, Flags::Recorded);
  Register(r, "select.transform_reset", "Reset the transform",
           "Puts the selection being transformed back to its own size, angle and place (flips stay: flip again to "
           "undo one).",
           {}, [parts](const Args&) { return parts.selection.ResetSelectionTransform(), Result::Ok(); },
           [parts] { return NeedsTransform(parts); }, Flags::Recorded);
  Register(r, "select.transform_centre", "Rotation centre to the middle",
           "Puts the rotation centre of the selection being transformed back in its middle.", {},
           [parts](const Args&) {
             // The centre is kept as an offset from the middle, so zero on both axes puts it back.
             parts.selection.transform.centreDx = parts.selection.transform.centreDy = 0;
             return Result::Ok();
           },
           [parts] { return NeedsTransform(parts); }, Flags::Recorded);
  // Each change of the selection is one step of it, made by the registry.
  cmd::ScopeSteps(r, cmd::UndoScope::Selection, {
    {"select.all", "Select all"},
    {"select.none", "Select none"},
    {"select.invert", "Invert selection"},
    {"select.wand", "Magic wand"},
    {"select.tile", "Select tile"},
    {"select.colour", "Select colour"},
    {"select.rect", "Select rectangle"},
  });
}

}  // namespace qrl::appcmd
