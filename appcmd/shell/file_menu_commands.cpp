// The File and Image menus' entries that are no other group's, as commands:
// closing the canvas in front, saving it as (or as a Tiled map), the recent
// files, leaving, and the filter windows and recipes of the Image menu.
#include <string>

#include "app/exports/export_module.h"
#include "app/files/file_problem_text.h"
#include "app/files/files_module.h"
#include "app/filters/filter_module.h"
#include "app/filters/filter_recipes.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/scripting/script_module.h"
#include "app/session.h"
#include "app/window_hooks.h"
#include "base/extension.h"
#include "base/utf8.h"
#include "appcmd/command_parts.h"
#include "appcmd/shell/shell_groups.h"
#include "commands/command_line.h"
#include "export/export_formats.h"
#include "formats/registry.h"
#include "platform/settings.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// ---- file.save_as ---------------------------------------------------------

// Save as for a caller that can't see the window (an AI client, a script):
// nothing is asked and no box is shown; the answer says what happened,
// naming the file when it failed. A project saves as the window's does; any
// other name is a copy, as file.export writes it.
Result SaveAsUnattended(const ShellCommandParts& parts, Session* session, const std::string& pathText,
                        const ExportFormat* row) {
  // The text is converted to a file-system path for the work, while `name` keeps a sanitised copy
  // of the same text for the messages.
  const std::filesystem::path path = PathFromUtf8(pathText);
  const std::string name = SanitiseUtf8(pathText);
  // The extension is lowered before the comparison, so a name ending in .QRX takes the project
  // route just as .qrx does. The route also decides what the caller hears: "Saved" and a script
  // event here, "Exported" and no event from this function below.
  if (ProjectFormat().HasExtension(LowerExtension(path))) {
    // The failure text is a field of the files module that outlives one save. It is emptied first,
    // so that a text found there after a failed save belongs to this save; if it is still empty
    // then, a general text with the name stands in.
    parts.files.lastSaveFailure.clear();
    if (!parts.files.SaveCanvasAs(session, path, row))
      return Result::Fail(parts.files.lastSaveFailure.empty() ? SaveProblemText(name, "") : parts.files.lastSaveFailure);
    // Scripts hear of the save after it has succeeded, and get the path the session holds by then
    // rather than the text the caller typed.
    parts.scripts.ScriptFileEvent("save", session->Head().path);
    return Result::Ok("Saved " + name + ".");
  }
  // Wraps each reason for refusing a copy in the same sentence, which also says that nothing was
  // exported. It holds `name` by reference, so it must not outlive this call.
  const auto refused = [&name](const std::string& why) {
    return Result::Fail(FileProblemText("Could not export", name, why, "Nothing was exported."));
  };
  // A format the caller named wins over the extension. With none named, the extension picks the
  // row, and an extension with no row ends in a refusal.
  if (!row) row = ExportRowForExtension(path.extension());
  if (!row) return refused("Quorel doesn't know how to write that kind of file.");
  bool convertsFirst = false;
  // Two answers come back: a text saying why the canvas doesn't fit the format as it is, and
  // `convertsFirst`, which says that a conversion can settle that. The export is refused here when
  // there is a text and no conversion; with a conversion it goes on, and the flag is passed along
  // to the export.
  const std::string notReady = parts.exporting.ExportReadiness(*row, &convertsFirst);
  if (!notReady.empty() && !convertsFirst) return refused(notReady);
  std::string error;
  if (!parts.exporting.ExportWithFormat(*row, path, convertsFirst, true, &error)) return refused(error);
  return Result::Ok("Exported " + PathToUtf8(path.filename()) + " as " + row->name + ".");
}

// Splits three ways: no `as` and no path opens the dialog, no `as` with a path saves or copies
// directly, and an `as` writes a Tiled map. The middle way splits again on whether somebody is at
// the window to read what happened.
Result SaveAs(const ShellCommandParts& parts, const Args& args) {
  const std::string as = args.Text("as");
  if (as.empty()) {
    Session* session = parts.context.ActiveSession();
    const bool unattended = parts.context.Registry().unattended;
    // Without a file, Save as asks in its own dialog.
    if (!args.Given("path")) {
      // An unattended caller has nobody to answer the dialog, so the command fails with advice
      // instead of waiting on one. With a user there, the dialog opens and the result is Ok at
      // once; `format` isn't looked at without a path.
      if (unattended)
        return Result::Fail(
            "Save as asks for the file's name in a dialog, which can't be answered from here: give a path.");
      parts.files.SaveSessionAs(session);
      return Result::Ok();
    }
    const ExportFormat* row = nullptr;
    if (args.Given("format")) {
      std::string error;
      // The name is looked up before the split on `unattended`, so a misspelt format fails the
      // same way for both kinds of caller, before any file is written.
      row = FindExportRowByName(args.Text("format"), error);
      if (!row) return Result::Fail(error);
    }
    if (unattended) return SaveAsUnattended(parts, session, args.Text("path"), row);
    // The save and the copy tell the user themselves, as the dialog's do.
    if (parts.files.SaveCanvasAs(session, PathFromUtf8(args.Text("path")), row))
      parts.scripts.ScriptFileEvent("save", session->Head().path);
    // Ok here means that the command ran. Whether the save worked decides the script event above,
    // not this result.
    return Result::Ok();
  }
  // The command's own ready check asks just for a session, as that is enough for the other ways
  // through. A Tiled map needs a map in front, so that is asked here, on this branch alone.
  if (std::string why = parts.context.ReadyCheck(CanvasNeed::MapInFront); !why.empty()) return Result::Fail(why);
  if (!args.Given("path")) return Result::Fail("A Tiled map needs a path: the ." + as + " file to write.");
  std::string error;
  // The value of `as` isn't passed on: it has chosen this branch and worded the message above. The
  // path goes along as typed.
  if (!parts.maps.SaveTiledMap(parts.context.ActiveSession(), args.Text("path"), error)) return Result::Fail(error);
  return Result::Ok();
}

// ---- file.open_recent -----------------------------------------------------

Result OpenRecent(const ShellCommandParts& parts, const Args& args) {
  // A negative index would turn into a huge unsigned number in the cast, so the one comparison
  // below turns away both ends of the range.
  const auto index = size_t(args.Int("index"));
  if (index >= parts.context.UserSettings().recent.size())
    return Result::Fail("There's no file " + std::to_string(index) + " in the recent list.");
  // Copied before the file is opened, so the answer can still name it if opening changes the order
  // of the list.
  const std::string path = parts.context.UserSettings().recent[index];
  std::string failure;
  if (!parts.files.OpenRecent(uint64_t(index), &failure)) return Result::Fail(failure);
  return Result::Ok("Opened " + cmd::EchoValue(path) + ".");
}

// ---- filter.open, filter.recipe ---------------------------------------------

// Colour look-up: a table is chosen first; the window then opens with it.
void OpenColourLookUp(FilterModule& filters) {
  // The table is chosen into settings of its own. If the choice is given up, the function returns
  // with the filter window and its settings as they were.
  FilterSettings chosen;
  chosen.kind = int32_t(FilterKind::ColourLookUp);
  chosen.a = 100;
  if (!ChooseLutFile(filters, chosen)) return;
  filters.OpenFilterWindow(chosen.kind);
  // The window may not have opened; then there is nothing to put the table into and the choice is
  // dropped.
  if (!filters.state.filterOpen) return;
  FilterSettings& f = filters.state.filterSettings;
  // The four fields describe one table between them and are carried over together. They are
  // written after the window has opened, into the settings it works on; the other settings stay as
  // the opening left them.
  f.lutdata = chosen.lutdata;
  f.lutsize = chosen.lutsize;
  f.lutstamp = chosen.lutstamp;
  f.lut = chosen.lut;
}

// Ok is returned whether or not a window came up, so giving up the choice of a table isn't
// reported as a failure.
Result OpenFilter(FilterModule& filters, const Args& args) {
  const auto kind = args.Int("kind");
  if (kind == int32_t(FilterKind::ColourLookUp))
    OpenColourLookUp(filters);
  else
    filters.OpenFilterWindow(kind);
  return Result::Ok();
}

// The recipe at `index` given, `use` then run on it.
Result OnRecipe(FilterModule& filters, const Args& args, void (*use)(FilterModule&, size_t)) {
  // The recipes are read on first need. Without this, a command run before anything else had
  // loaded them would find an empty list and refuse a valid index.
  if (!filters.state.recipesLoaded) filters.LoadRecipes();
  const auto index = size_t(args.Int("index"));
  if (index >= filters.state.recipes.size()) return Result::Fail("There's no recipe " + std::to_string(index) + ".");
  // `use` can count on a valid index and does no check for this caller. It is a plain function
  // pointer, so one body serves both choosing and deleting.
  use(filters, index);
  return Result::Ok();
}

// The refusal of a close that would ask whether to save (the canvas's last
// view on a document with changes) when nobody can answer; else empty.
std::string UnansweredSaveQuestion(const ModuleContext& context, const View& view) {
  // An empty text means that the close may go ahead: there is no session, or its document has no
  // changes.
  const Session* session = view.session;
  if (!session || !session->Head().changed) return {};
  // Views are compared by address, sessions by identity. With two views on one changed canvas,
  // closing the first finds the other and is let through; closing the second finds none and is
  // refused.
  for (const auto& other : context.Views())
    if (other.get() != &view && other->session == session) return {};
  return session->DisplayName() + " has changes that aren't saved, and closing it would ask whether to save them, "
         "which can't be answered from here: save it first (file.save), or close it in Quorel.";
}

}  // namespace

// The handlers capture `parts` by value. That copies a struct of references, so they still work
// after this function returns, but the modules behind them must live as long as the registered
// commands.
void AddFileMenuCommands(const ShellCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  using P = ParamType;
  const double no = cmd::kNoMin, nox = cmd::kNoMax;
  // Shared by the commands that work on the canvas in front. Handlers given it use the active view
  // without testing for null.
  auto view = [parts] { return NeedsView(parts.context); };

  Register(r, "file.close", "Close canvas", "Closes the canvas in front (asking first when it has changes).", {},
           [parts](const Args&) {
             View* view = parts.context.ActiveView();
             // At the window the close can ask its question, so the refusal is worked out just for
             // unattended callers.
             if (parts.context.Registry().unattended) {
               if (const std::string refusal = UnansweredSaveQuestion(parts.context, *view); !refusal.empty())
                 return Result::Fail(refusal);
             }
             // The view is handed over to be closed on the next frame, not destroyed here while
             // the command still runs.
             parts.context.CloseViewNextFrame(view);
             return Result::Ok();
           },
           view, Flags::Recorded);
  Register(r, "file.save_as", "Save as",
           "Saves the canvas in front under a name and in a format chosen in a dialog (or given: `path`, with "
           "`format` for a copy); as=tmx or tmj: a map as a Tiled map at `path` (.tmx XML or .tmj JSON by its "
           "extension), its tile-set pictures beside it.",
           {MakeParam("as", P::Choice, "Left out: Quorel's formats; tmx or tmj: a Tiled map.", "", false, no, nox,
                      {"tmx", "tmj"}),
            MakeParam("path", P::FilePath,
                      "The file to write: a .qrx project, or a copy in the export format of its extension; as=tmx "
                      "or tmj: the map file. Left out: asked in the dialog.",
                      "", false, no, nox, {}),
            MakeParam("format", P::Text,
                      "A copy's export format, named as file.export names it, when several write the extension; "
                      "left out: the first that writes it.",
                      "", false, no, nox, {})},
           [parts](const Args& a) { return SaveAs(parts, a); },
           [parts] {
             // Weaker than the check of file.close: a session is enough and no view is asked for.
             return parts.context.ActiveSession() ? std::string() : std::string("there's no picture or map open.");
           },
           Flags::Recorded);
  Register(r, "file.open_recent", "Open a recent file", "Opens a file of File > Open recent by its place, from 0.",
           {WholeParam("index", "The file's place in the list, from 0.", "", true, 0, nox)},
           [parts](const Args& a) { return OpenRecent(parts, a); }, {}, Flags::Recorded);
  Register(r, "file.clear_recent", "Clear the recent files", "Empties File > Open recent.", {},
           [parts](const Args&) {
             // The list is emptied in memory and the settings written straight after, so the files
             // don't come back at the next start. If writing fails, the status line says so and
             // the command still succeeds.
             parts.context.UserSettings().recent.clear();
             SaveSettings(parts.context);
             return Result::Ok();
           },
           {}, Flags::Recorded);
  Register(r, "file.exit", "Exit", "Closes Quorel (asking first about unsaved changes).", {},
           [parts](const Args&) {
             // The window side may have set no hook; then the command does nothing and still
             // answers Ok.
             if (const WindowHooks& hooks = parts.context.Hooks(); hooks.requestClose) hooks.requestClose();
             return Result::Ok();
           },
           {}, Flags::Neither);

  // The upper bound follows from the count of filters, so a filter added to the count is accepted
  // here without a change.
  Register(r, "filter.open", "Open a filter", "Opens the filter window with a filter, to try it on the active layer.",
           {WholeParam("kind", "The filter's number.", "", true, 0, kFilterKindCount - 1)},
           [parts](const Args& a) { return OpenFilter(parts.filters, a); },
           [parts] { return parts.context.ReadyCheck(CanvasNeed::PictureInFront); },
           Flags::Recorded);
  // The index has no upper bound here, since the number of recipes changes while the program runs;
  // OnRecipe compares it with the list at the time of the call.
  Register(r, "filter.recipe", "Use a filter recipe", "Opens the filter window with a saved recipe's filter and "
           "settings.",
           {WholeParam("index", "The recipe's place in the list, from 0.", "", true, 0, nox)},
           [parts](const Args& a) { return OnRecipe(parts.filters, a, ChooseRecipe); }, {}, Flags::Recorded);
  Register(r, "filter.recipe_save", "Save a filter recipe",
           "Keeps the filter window's settings (as it has them now, or had them last) under a name (a recipe of "
           "that name is replaced): Image > Recipes applies them again.",
           {MakeParam("name", ParamType::Text, "The recipe's name.", "", true, cmd::kNoMin, nox, {})},
           [parts](const Args& a) {
             // A false answer is put down to the name, the one thing this command asks for.
             if (!SaveRecipeAs(parts.filters, a.Text("name"))) return Result::Fail("Give the recipe a name.");
             return Result::Ok();
           },
           {}, Flags::Recorded);
  Register(r, "filter.recipe_delete", "Delete a filter recipe", "Removes a saved recipe from the list.",
           {WholeParam("index", "The recipe's place in the list, from 0.", "", true, 0, nox)},
           [parts](const Args& a) { return OnRecipe(parts.filters, a, DeleteRecipe); }, {}, Flags::Recorded);
}

}  // namespace qrl::appcmd
