// The file, edit, colour and tool commands: the File menu's new, open, save and
// export, the Edit menu's undo, redo and delete, the two drawing colours and
// the tool.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "app/exports/export_module.h"
#include "app/exports/export_state.h"
#include "app/files/file_problem_text.h"
#include "app/files/files_module.h"
#include "app/machines/machine_module.h"
#include "app/models/model_module.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/selection/selection_module.h"
#include "app/session.h"
#include "base/extension.h"
#include "document/colour_modes.h"
#include "base/utf8.h"
#include "appcmd/command_parts.h"
#include "appcmd/files/file_groups.h"
#include "platform/settings.h"
#include "export/export_formats.h"
#include "formats/registry.h"
#include "machines/builtin_systems.h"
#include "paint/tool_table.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// The extension of a path's file name as a client wrote it (either slash
// ends a folder, and a colon ends the name), lower-cased, the dot included;
// none for a name whose only dot is its first character.
std::string LowerNameExtension(const std::string& path) {
  // For "C:\art\pic.PNG:x" the last slash leaves "pic.PNG:x", the colon cuts that to "pic.PNG",
  // and the answer is ".png". The folder goes first, so the colon after a drive letter in such a
  // path doesn't end the name.
  const size_t slash = path.find_last_of("\\/");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  if (size_t colon = name.find(':'); colon != std::string::npos) name.resize(colon);
  return LowerExtension(PathFromUtf8(name));
}

// The answer shared by file.new and file.new_image. It reads the finished document, so the colour
// count is that of the palette really made, which need not be the number asked for.
Result NewPictureMade(const Document& document, int32_t width, int32_t height) {
  return Result::Ok("New picture, " + std::to_string(width) + " x " + std::to_string(height) + ", " +
                    std::to_string(document.PaletteSize()) + " colours; colour " +
                    std::to_string(document.seeThrough) +
                    " is see-through (shows as empty; palette.transparent picks another).");
}

// The New image dialog's picture: a machine's screen mode (its first, or the
// one named), customised by the sizes, colours and pixel shape given, in
// palette or true colour; it replaces the fresh canvas never touched, and the
// machine and mode are remembered for the next.
Result FileNewForMachine(const FileCommandParts& parts, const Args& args,
                         const std::vector<SystemProfile>& systems) {
  Settings& settings = parts.context.UserSettings();
  // Without a system argument the machine remembered in the settings is looked for, by the same
  // full name that is stored there at the end.
  const std::string machineName = args.Given("system") ? args.Text("system") : settings.last_system;
  const auto named = std::find_if(systems.begin(), systems.end(),
                                  [&machineName](const SystemProfile& s) { return s.FullName() == machineName; });
  // Only a name the caller gave can fail here. A remembered name that matches nothing is left to
  // FindSystemIndex below, so an outdated setting doesn't refuse the command.
  if (named == systems.end() && args.Given("system"))
    return Result::Fail("There's no machine called " + cmd::EchoValue(machineName) + ".");
  const SystemProfile& system = named == systems.end() ? systems[size_t(FindSystemIndex(systems, machineName))] : *named;
  // A machine that lists no modes starts from the standard one, so there is a mode to customise in
  // either case. The copy keeps the library's own mode unchanged.
  ScreenMode chosen = system.modes.empty() ? StandardScreenMode() : system.modes.front();
  if (args.Given("mode")) {
    const auto mode = std::find_if(system.modes.begin(), system.modes.end(),
                                   [&args](const ScreenMode& m) { return m.name == args.Text("mode"); });
    if (mode == system.modes.end())
      return Result::Fail(system.FullName() + " has no screen mode " + cmd::EchoValue(args.Text("mode")) + ".");
    chosen = *mode;
  }
  // Two copies are kept from here: chosen stays the mode as listed, for the comparison and the
  // settings below, while made takes the caller's changes.
  ScreenMode made = chosen;
  if (args.Given("width")) made.width = args.Int("width");
  if (args.Given("height")) made.height = args.Int("height");
  if (args.Given("colours")) made.maxColours = args.Int("colours");
  if (args.Given("pixel")) {
    const std::string& shape = args.Text("pixel");
    // A pixel is 2 x 1 when wide, 1 x 2 when tall and 1 x 1 when square. Both sides are set, so
    // "square" also undoes the shape of a mode whose pixels aren't square.
    made.pixelWidth = shape == "wide" ? 2 : 1;
    made.pixelHeight = shape == "tall" ? 2 : 1;
  }
  // The values are compared, not whether they were given: width=320 on a mode already 320 wide
  // leaves the name as it is.
  if (made.width != chosen.width || made.height != chosen.height || made.pixelWidth != chosen.pixelWidth ||
      made.pixelHeight != chosen.pixelHeight || made.maxColours != chosen.maxColours)
    made.name += " (customised)";
  // Asked before the new canvas opens, because that one is marked as a start canvas too and must
  // not be taken for the one to replace.
  Session* replaced = parts.context.ReplaceableStartCanvas();
  std::unique_ptr<Document> document = MakeDocument(system, made);
  if (args.Bool("true_colour")) {
    // The palette document is made first and then converted, so true colour goes through the same
    // machine and mode set-up as the rest.
    ToTrueColour(*document);
    // Made in true colour: it was never opened with a palette to go back to.
    document->openedPalette.clear();
    document->changed = false;  // made that way, not changed: nothing to save yet
  }
  // The answer has to be put together before the document is moved into OpenCanvas, since the
  // pointer is empty after that.
  Result result = NewPictureMade(*document, made.width, made.height);
  Session* session = parts.context.OpenCanvas(std::move(document), std::string());
  session->isStartCanvas = true;  // a fresh canvas, replaced as the start canvas is
  // The old canvas goes only after the new one is open, so replacing it doesn't pass through a
  // moment with no canvas at all.
  if (replaced) parts.context.CloseViewsOf(replaced);
  // The mode is remembered under its listed name, without " (customised)", so that it still names
  // one of the machine's modes.
  settings.last_system = system.FullName();
  settings.last_mode = chosen.name;
  parts.context.SaveSettings();
  return result;
}

// Makes a picture from sizes alone: the machine supplies the palette, and no mode of its own is
// used. Unlike FileNewForMachine it replaces no canvas and leaves the remembered machine and mode
// as they are.
Result FileNew(const FileCommandParts& parts, const Args& args) {
  const std::vector<SystemProfile>& library = parts.machines.systems;
  // The built-in systems stand in for an empty library, so there is a machine to take the palette
  // from.
  const std::vector<SystemProfile>& systems = library.empty() ? BuiltInSystems() : library;
  const int32_t last = FindSystemIndex(systems, parts.context.UserSettings().last_system);
  // A negative index, for a remembered machine that isn't in the list, becomes 0, the first
  // machine.
  const SystemProfile& system = systems[size_t(std::max(0, last))];
  ScreenMode mode;
  mode.name = "Custom";
  mode.width = args.Int("width");
  mode.height = args.Int("height");
  // Pixels are square here, since this command has no argument for their shape.
  mode.pixelWidth = mode.pixelHeight = 1;
  mode.maxColours = args.Int("colours");
  std::unique_ptr<Document> document = MakeDocument(system, mode);
  Result result = NewPictureMade(*document, mode.width, mode.height);
  parts.context.OpenCanvas(std::move(document), std::string());
  return result;
}

// Nothing is returned by the opening itself as far as this method uses it, so success is judged by
// its traces: a canvas the file already had, a higher count of canvases, or, for a model, no
// failure noted. The values to compare with must be taken before OpenFile.
Result FileOpen(const FileCommandParts& parts, const Args& args) {
  const std::string& path = args.Text("path");
  // With an error code the check reports trouble instead of throwing, and a path that can't be
  // examined is answered like a missing file.
  std::error_code error;
  if (!std::filesystem::exists(PathFromUtf8(path), error) || error)
    return Result::Fail("There's no file " + cmd::EchoValue(path) + ".");
  const size_t before = parts.context.Sessions().size();
  // Has to be asked before OpenFile: afterwards a file just opened would have a canvas too. A file
  // open already adds no canvas, so the count alone would make it look like a failure.
  const bool openAlready = parts.files.CanvasOfFile(path) != nullptr;
  // Emptied first, so that a reason left by an earlier file isn't given for this one.
  parts.files.lastOpenFailure.clear();
  parts.context.OpenFile(path);
  // A 3D model opens in the model window, not as a canvas.
  if (IsModelFile(path))
    return parts.files.lastOpenFailure.empty() ? Result::Ok("Opened " + cmd::EchoValue(path) + ".")
                                       : Result::Fail(parts.files.lastOpenFailure);
  // A file open already has its canvas brought to the front.
  if (openAlready || parts.context.Sessions().size() > before) return Result::Ok("Opened " + cmd::EchoValue(path) + ".");
  // The general sentence is for an opening that added no canvas and left no reason.
  return Result::Fail(parts.files.lastOpenFailure.empty() ? "It couldn't be opened." : parts.files.lastOpenFailure);
}

// Without a path it saves where the canvas was saved before. With one it writes a project there,
// and that path becomes the canvas's own once the writing has succeeded.
Result FileSave(const FileCommandParts& parts, const Args& args) {
  Session* session = parts.context.ActiveSession();
  CanvasHead& document = session->Head();
  if (!args.Given("path")) {
    // As File > Save: a tile set kept inside a saved map saves with the map.
    if (!parts.files.HasSaveTarget(session)) return Result::Fail("It hasn't been saved before: give a path.");
    // A canvas with no path of its own, such as a tile set kept inside a map, is called by its
    // session's name.
    const std::string name =
        document.path.empty() ? session->name : PathToUtf8(document.path.filename());
    // The answer names the file and why, as the warning on screen does.
    parts.files.lastSaveFailure.clear();
    if (!parts.files.SaveSession(session))
      return Result::Fail(parts.files.lastSaveFailure.empty() ? name + ": it couldn't be saved."
                                                              : parts.files.lastSaveFailure);
    return Result::Ok("Saved " + name + ".");
  }
  std::string path = args.Text("path");
  const FileFormat& project = ProjectFormat();
  // An ending that isn't the project's is kept and the project's is added after it, so "pic.png"
  // doesn't become a project file under a picture's name. The check uses the lower-cased ending,
  // so capitals make no difference.
  if (!project.HasExtension(LowerNameExtension(path))) path += project.extensions.front();
  std::string error;
  const bool saved = parts.files.SaveMapWithTileSet(session, PathFromUtf8(path), error);
  // Copied and emptied before the result is looked at, so a failed save doesn't leave its note
  // behind for the next answer.
  const std::string note = parts.files.saveNote;  // the tile sets saved beside a map
  parts.files.saveNote.clear();
  if (!saved) return Result::Fail(SaveProblemText(SanitiseUtf8(path), error));
  // Set only after a successful save: a failed one leaves the canvas with its old path and its
  // unsaved changes still marked.
  document.path = PathFromUtf8(path);
  session->MarkUnchanged();
  return Result::Ok("Saved " + path + note + ".");
}

Result FileExport(const FileCommandParts& parts, const Args& args) {
  std::string error;
  // A null row means the name didn't lead to one format, and the error text is then the whole
  // answer.
  const ExportFormat* row = FindExportRowByName(args.Text("format"), error);
  if (!row) return Result::Fail(error);
  const std::filesystem::path path = PathFromUtf8(args.Text("path"));
  // A path ending in a slash, such as "out/", has an empty file name and is refused before the
  // exporter is called.
  if (path.filename().empty()) return Result::Fail("Give the file's name, not only a folder.");
  if (!parts.exporting.ExportWithFormat(*row, path, args.Bool("convert"), true, &error, args.Bool("merge_colours")))
    return Result::Fail(FileProblemText("Could not export", SanitiseUtf8(PathToUtf8(path)), error,
                                        "Nothing was exported."));
  return Result::Ok("Exported " + PathToUtf8(path.filename()) + " as " + row->name + ".");
}

// The hardware check's "Export anyway": the export that waits for its
// answer goes ahead, once.
Result FileExportAnyway(const FileCommandParts& parts) {
  ExportState& state = parts.exporting.state;
  // The waiting export is moved out and the state emptied before it runs. That makes the answer
  // count once, and if the export has to set up a new wait, that isn't wiped out afterwards. The
  // function must not be empty here, which the command's ready check sees to.
  std::function<void()> then = std::move(state.checkThen);
  state.checkThen = nullptr;
  state.checkLines.clear();
  // The export returns nothing, so its message is read from the status line. If the text is the
  // same before and after, the answer carries no message, so that an old one isn't repeated.
  const std::string before = parts.context.StatusText();
  then();
  const std::string& now = parts.context.StatusText();
  return Result::Ok(now != before ? now : std::string());
}

// Undo and redo share the steps and differ in which list they take from. An open stroke is refused
// like an empty list, so the history doesn't move while a change is still being recorded.
Result UndoOrRedo(const FileCommandParts& parts, bool redo) {
  Session* session = parts.context.ActiveSession();
  UndoStack& undo = session->undo;
  const auto& list = redo ? undo.RedoList() : undo.UndoList();
  if (list.empty() || undo.StrokeOpen())
    return Result::Fail(redo ? "There's nothing to redo." : "There's nothing to undo.");
  const bool stepped = redo ? undo.Redo() : undo.Undo();
  if (stepped) {
    // Counted only when a step was really taken, so the counter tells of a changed picture and not
    // of a refused call.
    ++session->editCounter;
    // A step undone is now the last on the redo list, and one redone the last on the undo list, so
    // its label is read from the opposite list. A step labelled "Fill" gives "Undid Fill".
    const auto& moved = redo ? undo.UndoList() : undo.RedoList();
    if (!moved.empty()) parts.context.SetStatus((redo ? "Redid " : "Undid ") + moved.back().label);
  }
  return Result::Ok();
}

Result EditDelete(const FileCommandParts& parts, const Args&) {
  Session* session = parts.context.ActiveSession();
  if (session->selection.bounds.Empty()) return Result::Fail("Nothing is selected.");
  // DeleteSelection answers only yes or no, so the reason for a refusal is taken from the status
  // line.
  if (!parts.selection.DeleteSelection("Delete selection")) return Result::Fail(parts.context.StatusText());
  return Result::Ok();
}

// Sets the colour's number and its RGBA value together, as both are kept in PaintTools and must
// describe the same colour.
Result SetColour(const FileCommandParts& parts, const Args& args, bool right) {
  Session* session = parts.context.ActiveSession();
  const CanvasHead& document = session->Head();
  const int32_t colours = document.PaletteSize();
  const int32_t index = args.Int("index");
  // The parameter allows 0 to 255 for any picture; this is the tighter limit of the picture in
  // front. With 16 colours, 15 is the last that passes.
  if (index >= colours) return Result::Fail("The palette has " + std::to_string(colours) + " colours.");
  const int32_t sets = int32_t(document.palettes.size());
  const View* view = parts.context.ActiveView();
  // The view's palette set is held to the sets the document has: with 4 sets, 6 becomes 3. With
  // none the result is 0, and the test of set against sets below keeps the empty list from being
  // read.
  const int32_t set = std::clamp(view ? view->paletteSet : 0, 0, std::max(0, sets - 1));
  // Opaque black, kept when the chosen set has no entry at this index.
  uint32_t rgba = 0xFF000000u;
  if (set < sets && index < int32_t(document.palettes[size_t(set)].colours.size())) {
    // Red goes in the lowest byte, then green, then blue, with the alpha already set at the top:
    // 255, 128, 0 gives 0xFF0080FF.
    const Rgb c = document.palettes[size_t(set)].colours[size_t(index)];
    rgba |= uint32_t(c.r) | uint32_t(c.g) << 8 | uint32_t(c.b) << 16;
  }
  (right ? parts.tools.rightColour : parts.tools.leftColour) = index;
  (right ? parts.tools.rightRgba : parts.tools.leftRgba) = rgba;
  return Result::Ok();
}

// The gradient fills' colour range, from the left to the right colour
// unless given, within the palette.
Result ColourRange(const FileCommandParts& parts, const Args& args) {
  const Session* session = parts.context.ActiveSession();
  // At least 0, so that the clamps below have a valid range even for an empty palette.
  const int32_t last = std::max(0, session->Head().PaletteSize() - 1);
  PaintSettings& p = parts.tools.paint;
  // Out of range is held, not refused: in a 16-colour picture from=200 becomes 15. The left and
  // right colours are clamped too, as they may have been picked in a picture with more colours.
  // The ends aren't swapped when the first is the higher.
  p.rangeFrom = std::clamp(args.Given("from") ? args.Int("from") : parts.tools.leftColour, 0, last);
  p.rangeTo = std::clamp(args.Given("to") ? args.Int("to") : parts.tools.rightColour, 0, last);
  return Result::Ok();
}

}  // namespace

// Each handler that needs the parts holds its own copy of the struct, but its members are
// references, so the modules behind them must outlive the registered commands.
void AddFileEditCommands(const FileCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  // The ready check for commands that work on the active picture. Their handlers use the active
  // session without testing it for null, so a new command of that kind needs this check as well.
  auto picture = [parts] { return parts.context.ReadyCheck(CanvasNeed::Picture); };
  using P = ParamType;

  // The defaults make a bare file.new work: 320 x 200 in 256 colours. FileNew reads them without
  // asking whether they were given.
  Register(r, "file.new", "New picture", "A new picture of any size, in the palette of the system last used.",
           {MakeParam("width", P::WholeNumber, "Width in pixels.", "320", false, 1, 4096, {}),
            MakeParam("height", P::WholeNumber, "Height in pixels.", "200", false, 1, 4096, {}),
            MakeParam("colours", P::WholeNumber, "Colours in its palette.", "256", false, 2, 256, {})},
           [parts](const Args& a) { return FileNew(parts, a); }, {}, Flags::Recorded);
  // The sizes, colours and shape have empty defaults, unlike those of file.new, because
  // FileNewForMachine must tell a value left out, which keeps the mode's, from one given.
  Register(r, "file.new_image", "New image",
           "The New image dialog's picture: a machine's screen mode (the machine last used and its first mode, or "
           "those named), with the sizes, colours and pixel shape given in place of the mode's, in the machine's "
           "palette or in true colour. It takes the place of the fresh canvas never touched.",
           {MakeParam("system", P::Text, "The machine, by its full name as the New image dialog lists it.", "",
                      false, cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("mode", P::Text, "The machine's screen mode, by name (left out: its first).", "", false,
                      cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("width", P::WholeNumber, "Width in pixels (left out: the mode's).", "", false, 1, 4096, {}),
            MakeParam("height", P::WholeNumber, "Height in pixels (left out: the mode's).", "", false, 1, 4096, {}),
            MakeParam("colours", P::WholeNumber, "Colours at once (left out: the mode's).", "", false, 2, 256, {}),
            MakeParam("pixel", P::Choice, "The pixels' shape (left out: the mode's).", "", false, cmd::kNoMin,
                      cmd::kNoMax, {"square", "wide", "tall"}),
            MakeParam("true_colour", P::TrueOrFalse, "Made in true colour (24-bit) instead of the machine's palette.",
                      "false", false, cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) {
             const std::vector<SystemProfile>& library = parts.machines.systems;
             return FileNewForMachine(parts, a, library.empty() ? BuiltInSystems() : library);
           },
           {}, Flags::Recorded);
  Register(r, "file.open", "Open a file", "Opens a picture, project, map or 3D model (anything File > Open opens).",
           {MakeParam("path", P::FilePath, "The file.", "", true, cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return FileOpen(parts, a); }, {}, Flags::Recorded);
  // The path is optional because its absence means something: FileSave then looks for the earlier
  // place and refuses if there is none.
  Register(r, "file.save", "Save",
           "Saves the active picture as a .qrx project (to `path`, or where it was last saved).",
           {MakeParam("path", P::FilePath, "Where (a .qrx file). Left out: where it was saved before.", "", false,
                      cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return FileSave(parts, a); }, picture, Flags::Recorded);
  Register(r, "file.export", "Export", "Writes the active picture (or map) in one of the Export window's formats.",
           {MakeParam("format", P::Text,
                      "The format's name as the Export window lists it, e.g. \"PNG\" or \"IFF ILBM\" (any case; "
                      "enough of it to be unique).",
                      "", true, cmd::kNoMin, cmd::kNoMax, {}),
            MakeParam("path", P::FilePath, "The file to write.", "", true, cmd::kNoMin, cmd::kNoMax, {}),
            FlagParam("convert",
                      "Convert a copy to the format's machine first, when the picture doesn't suit it as it is."),
            MakeParam("merge_colours", P::TrueOrFalse,
                      "GIF: join palette entries of the same colour and drop unused ones, numbered afresh (a smaller "
                      "file that looks the same; its colour numbers change).",
                      "false", false, cmd::kNoMin, cmd::kNoMax, {})},
           [parts](const Args& a) { return FileExport(parts, a); }, picture, Flags::Recorded);
  // A macro leaves the answer out: the export it lets go on is written down
  // in its place, and plays back without asking.
  Register(r, "file.export_anyway", "Export anyway",
           "Answers the hardware check that an export is waiting on (the \"Hardware check\" window, which lists "
           "what may not work on the real machine): the export goes ahead as it is, once.",
           {}, [parts](const Args&) { return FileExportAnyway(parts); },
           [parts]() -> std::string {
             // An empty string means the command may run; any other text is the reason it can't.
             // This also keeps FileExportAnyway from calling an empty function.
             return parts.exporting.state.checkThen ? std::string()
                                                    : std::string("no export is waiting for the hardware check's answer.");
           },
           Flags::Neither);
  Register(r, "edit.undo", "Undo", "Undoes the last change to the active picture.", {},
           [parts](const Args&) { return UndoOrRedo(parts, false); }, picture, Flags::Recorded);
  Register(r, "edit.redo", "Redo", "Does again what was last undone.", {},
           [parts](const Args&) { return UndoOrRedo(parts, true); }, picture, Flags::Recorded);
  Register(r, "edit.delete", "Delete selection",
           "Clears the selected part of the active layer to the transparent colour (a map: empties the selected "
           "cells).",
           {}, [parts](const Args& a) { return EditDelete(parts, a); }, picture, Flags::Recorded);
  Register(r, "colour.left", "Left colour", "The colour the left mouse button paints with.",
           {MakeParam("index", P::WholeNumber, "Colour number.", "", true, 0, 255, {})},
           [parts](const Args& a) { return SetColour(parts, a, false); }, picture, Flags::Recorded);
  Register(r, "colour.right", "Right colour", "The colour the right mouse button paints with.",
           {MakeParam("index", P::WholeNumber, "Colour number.", "", true, 0, 255, {})},
           [parts](const Args& a) { return SetColour(parts, a, true); }, picture, Flags::Recorded);
  // The choices come from the tool table, and the handler turns the name back into a tool with
  // ToolByName, so the two must agree on the names.
  std::vector<std::string> tools = ToolNames();
  Register(r, "tool.set", "Choose a tool", "The tool the mouse paints with.",
           {MakeParam("name", P::Choice, "The tool.", "", true, cmd::kNoMin, cmd::kNoMax, std::move(tools))},
           [parts](const Args& a) {
             if (const std::optional<Tool> tool = ToolByName(a.Text("name"))) parts.tools.tool = *tool;
             return Result::Ok();
           },
           {}, Flags::Recorded);
  Register(r, "tool.colour_range", "Colour range",
           "The colours gradient fills run through, first to last in palette order (left out: the left and the "
           "right colour), held to the palette of the picture in front.",
           {MakeParam("from", P::WholeNumber, "The first colour number (left out: the left colour).", "", false, 0,
                      255, {}),
            MakeParam("to", P::WholeNumber, "The last colour number (left out: the right colour).", "", false, 0, 255,
                      {})},
           [parts](const Args& a) { return ColourRange(parts, a); }, picture, Flags::Recorded);
}

}  // namespace qrl::appcmd
