// The commands behind the Tiles, Edit and Help menus' own entries that no
// other group has: reopening a Tame map the other way, a tile set cut from a
// picture file, a map's cells exported as words, a canvas brought to the
// front by its number, the scripts (stopping them, their folder), the online
// guide and the update check.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/background_jobs.h"
#include "app/canvases/canvas_module.h"
#include "app/content_kind.h"
#include "app/exports/data_exports.h"
#include "app/maps/maps_module.h"
#include "app/menu_items.h"
#include "app/module.h"
#include "app/online/online_module.h"
#include "app/scripting/script_module.h"
#include "app/scripting/scripting_state.h"
#include "app/session.h"
#include "app/shell.h"
#include "app/tilesets/tilesets_module.h"
#include "base/utf8.h"
#include "appcmd/command_parts.h"
#include "appcmd/shell/shell_groups.h"
#include "tilemap/tile_map.h"

namespace qrl::appcmd {

namespace {

// The path doubles as the mark that a Tame map was opened: empty means none. The text returned is
// the refusal, and an empty one means ready.
std::string TameReadyCheck(const MapModule& maps) {
  return maps.tameReopen.path.empty() ? std::string("no Tame map was opened.") : std::string();
}

cmd::Result OpenTameAgain(MapModule& maps, const cmd::Args& args) {
  // A copy, not a reference: opening the map works on the same module that holds this path and may
  // set it anew while the argument is still in use.
  const std::string path = maps.tameReopen.path;
  // `tiles` is declared as a choice between the texts 2048 and 4096 and is read here as a number.
  if (!maps.OpenAmigaMap(path, args.Int("tiles"))) return cmd::Result::Fail("The Tame map couldn't be read again.");
  return cmd::Result::Ok();
}

// A map in front, or a tile-set picture that keeps the map it was made with.
std::string CellsReadyCheck(const ModuleContext& context) {
  // The session counts only while there is an active view. TileCells then stands for both cases, a
  // map and a tile-set picture with its map, so neither is tested by kind.
  const Session* s = context.ActiveView() ? context.ActiveSession() : nullptr;
  if (!s || !s->TileCells())
    return "there's no map (or tile set made with one) in front.";
  return {};
}

// The map's cells as words to the file given (a user's choice asks for it
// after the 16-bit form's hardware check: appcmd/macros/invoke_steps.cpp).
cmd::Result ExportTileMapWords(const ModuleContext& context, const cmd::Args& args) {
  // Any value but "32" means the 16-bit form, which is also the parameter's default.
  const bool wide = args.Text("bits") == "32";
  TileMap map;
  std::string error;
  // Two outcomes share the false answer: with a text it is a failure, with none the command ends
  // quietly with Ok and no file is written.
  if (!exporter::ActiveTileMapWords(context, wide, map, error))
    return error.empty() ? cmd::Result::Ok() : cmd::Result::Fail(error);
  // Makes the file's bytes when the export asks for them. It gets the path because the extension
  // decides between binary, a C array and assembler data. It can't fail, so its error argument has
  // no name. `map` is held by reference, which is enough for a call made within this function.
  const auto words = [&map, wide](const std::filesystem::path& path, std::vector<uint8_t>& bytes, std::string&) {
    bytes = exporter::TileMapWordsFile(map, wide, path);
    return true;
  };
  if (!exporter::WriteDataExport(context, PathFromUtf8(args.Text("path")), "a tile map", words, error))
    return cmd::Result::Fail(error);
  return cmd::Result::Ok();
}

// Brings the canvas's view to the front, or opens a view on it.
cmd::Result ShowCanvas(const ShellCommandParts& parts, const cmd::Args& args) {
  // A canvas's number is its id, not its place in the list, so the sessions are searched for it.
  const int32_t id = args.Int("session");
  Session* canvas = nullptr;
  for (const auto& s : parts.context.Sessions())
    if (s->id == id) canvas = s.get();
  if (!canvas) return cmd::Result::Fail("There's no canvas " + std::to_string(id) + ".");
  View* shown = nullptr;
  // The search doesn't stop at a match, so of several views on the canvas the last one in the list
  // is brought forward.
  for (const auto& v : parts.context.Views())
    if (v->session == canvas) shown = v.get();
  if (!shown) {
    parts.canvases.NewView(canvas, nullptr);
    return cmd::Result::Ok();
  }
  parts.context.ActivateView(shown, 2);
  return cmd::Result::Ok();
}

cmd::Result OpenScriptsFolder(const ModuleContext& context) {
  std::error_code ec;
  // The folder may not exist before the first script is kept, and a file manager can't show a
  // missing one. The error_code form reports a failure instead of throwing it; the code isn't
  // read, as a folder that is still missing shows in the opening below.
  std::filesystem::create_directories(ScriptsFolder(), ec);
  const std::string folder = PathToUtf8(ScriptsFolder());
  const WindowHooks& hooks = context.Hooks();
  // A hook, where set, takes the place of the desktop call: its answer is final, and
  // OpenWithDesktop isn't tried after it fails.
  if (hooks.openExternal ? !hooks.openExternal(folder) : !OpenWithDesktop(folder))
    return cmd::Result::Fail("The scripts folder couldn't be opened.");
  return cmd::Result::Ok();
}

}  // namespace

// As with the other groups, the handlers copy `parts`, a struct of references, and depend on the
// modules outliving the registry's entries.
void AddShellMenuCommands(const ShellCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  // These stand for "no bound" and fill the range arguments of parameters where a range means
  // nothing, such as texts and paths.
  const double no = cmd::kNoMin, nox = cmd::kNoMax;
  Register(r, "map.open_tame_again", "Open the Tame map again",
           "Reads the Tame map opened last again with 2,048 or 4,096 tiles (the files don't say which).",
           {cmd::MakeParam("tiles", cmd::ParamType::Choice, "2048 (palettes A and B) or 4096.", "", true, no, nox,
                      {"2048", "4096"})},
           [parts](const cmd::Args& a) { return OpenTameAgain(parts.maps, a); },
           [parts] { return TameReadyCheck(parts.maps); },
           Flags::Recorded);
  Register(r, "tiles.from_file", "Make tile set from a picture file",
           "Reads a picture file (up to 16,384 x 16,384) without opening it as an image, then opens the Make tile set "
           "dialog on it.",
           {cmd::MakeParam("path", cmd::ParamType::FilePath, "The picture file.", "", true, no, nox, {})},
           [parts](const cmd::Args& a) {
             // Asked before the file is touched: while another job is under way this one is
             // refused rather than queued, and the caller has to try again.
             if (parts.context.Jobs().job)
               return cmd::Result::Fail("Another job is still running: wait for it or cancel it first.");
             parts.tilesets.TilesFromFile(a.Text("path"));
             return cmd::Result::Ok();
           },
           {}, Flags::Recorded);
  // `path` is required although the menu asks for it in a dialog: by the time this command runs,
  // the file must have been chosen.
  Register(r, "map.export_words", "Export tile map",
           "Writes the map's cells as 16-bit words (tile number and flips) or 32-bit words (with rotation and palette "
           "banks), to a file chosen in a dialog.",
           {cmd::MakeParam("bits", cmd::ParamType::Choice, "16 or 32.", "16", false, no, nox, {"16", "32"}),
            cmd::MakeParam("path", cmd::ParamType::FilePath,
                           "The file: binary, or a C array or assembler data by its extension.", "", true, no, nox,
                           {})},
           [parts](const cmd::Args& a) { return ExportTileMapWords(parts.context, a); },
           [parts] { return CellsReadyCheck(parts.context); },
           Flags::Recorded);
  Register(r, "window.show_canvas", "Bring a canvas to the front",
           "Makes the canvas with that number the one in front, opening a view on it when it has none.",
           {WholeParam("session", "The canvas's number.", "", true, 0, nox)},
           [parts](const cmd::Args& a) { return ShowCanvas(parts, a); }, {}, Flags::Recorded);
  // The comma runs StopScripts for its effect and then gives Ok as the lambda's value; the
  // commands below use the same form.
  Register(r, "script.stop", "Stop running scripts",
           "Stops the scripts whose handlers or tasks still run after their last line.", {},
           [parts](const cmd::Args&) { return parts.scripts.StopScripts(), cmd::Result::Ok(); }, {}, Flags::Neither);
  Register(r, "script.open_folder", "Open the scripts folder",
           "Shows the folder of the user's scripts (those listed in Edit > Scripts) in the file manager.", {},
           [parts](const cmd::Args&) { return OpenScriptsFolder(parts.context); }, {}, Flags::Neither);
  // This just raises a request in the shell's state. The browser isn't opened within the command,
  // so Ok doesn't mean that the page came up.
  Register(r, "help.guide", "Quorel guide", "Opens the Quorel guide on the web site, in the web browser.", {},
           [parts](const cmd::Args&) { return parts.shell.menuRequests.guide = true, cmd::Result::Ok(); }, {},
           Flags::Neither);
  Register(r, "update.check", "Check for updates",
           "Asks the update server for the newest version and offers to download it.", {},
           [parts](const cmd::Args&) { return parts.online.StartUpdateCheck("menu"), cmd::Result::Ok(); }, {},
           Flags::Neither);
}

}  // namespace qrl::appcmd
