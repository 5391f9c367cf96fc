// The commands of the tile-set maker: a tile set and a map made of the
// picture in front or of a picture file, a map drawn as one new picture, and
// the canvas's tile grid.
#include <algorithm>
#include <filesystem>
#include <string>

#include "app/background_jobs.h"
#include "app/module.h"
#include "app/session.h"
#include "commands/command_parts.h"
#include "app/tilesets/tilesets_module.h"
#include "base/extension.h"
#include "base/utf8.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;
using cmd::FlagParam;
using cmd::Flags;
using cmd::Register;
using cmd::WholeParam;

// The answer of a command that started a job making canvases: at once for a
// caller that sees the Working window; for one that goes on at once (an AI
// client's next call may use what is made), once the job has finished, with
// the status line's report.
Result AnswerForJob(const ModuleContext& context, size_t sessionsBefore, const char* started, const char* failed) {
  // An attended caller gets its answer while the job still runs, so this says only that it
  // started, not that it worked.
  if (!context.Registry().unattended) return Result::Ok(started);
  context.FinishJobNow();
  // A grown session count is the sign of success: the count was taken before the start, and a
  // finished job opens its result as a canvas. The job may have failed or been refused otherwise,
  // and then the status line usually holds the reason.
  if (context.Sessions().size() > sessionsBefore) return Result::Ok(context.StatusText());
  return Result::Fail(context.StatusText().empty() ? failed : context.StatusText());
}

// Turns the arguments into the settings the dialog also uses and hands them to StartTileSet, which
// either starts the job or refuses. Whatever can be refused early is refused before that call, so
// a failed command starts nothing.
Result MakeSet(TileSetModule& tiles, const ModuleContext& context, const Args& a) {
  // Asked first, so that a busy program answers before a picture file is read from disk.
  if (context.Jobs().job) return Result::Fail("Another job is still running: wait for it or cancel it first.");
  TileSetDialogState d;
  d.tileWidth = a.Int("tile_width");
  d.tileHeight = a.Int("tile_height");
  d.mirrored = a.Bool("mirrored");
  d.turned = a.Bool("turned");
  d.sameColours = a.Bool("same_colours");
  d.nearPixels = a.Int("near");
  // The number carries its own switch: near=2 merges tiles up to two pixels apart, near=0 turns
  // the merging off. The fit count below works the same way.
  d.nearlySame = d.nearPixels > 0;
  d.fitCount = a.Int("fit");
  d.fit = d.fitCount > 0;
  const std::string banks = a.Text("banks");
  // Mode 1 is the image's own banks, 2 is built banks, and everything else, "none" included, is 0.
  d.bankMode = banks == "own" ? 1 : banks == "build" ? 2 : 0;
  d.coloursPerBank = a.Int("colours_per_bank");
  // The upper limit is asked of the settings themselves, so this stays below the lines that fill
  // in the bank fields. With a limit of 16, an argument of 40 becomes 16. std::clamp needs that
  // limit to be at least 1.
  d.mostBanks = std::clamp(a.Int("most_banks"), 1, d.MostBanksLimit());
  d.preferFewerTiles = a.Bool("prefer_fewer_tiles");
  d.openMap = a.Bool("open_map");
  // Stays null when no path is given, which tells StartTileSet to take the active view's picture.
  std::shared_ptr<TileFileSource> file;
  if (!a.Text("path").empty()) {
    file = std::make_shared<TileFileSource>();
    std::string error;
    // The file is read here and not in the job, so a read error comes back as this command's own
    // answer.
    if (!ReadTileFileSource(a.Text("path"), *file, error)) return Result::Fail(error);
    d.onePaletteColours = a.Int("colours");
    // Given tells a chosen "one" from the declared default. Left out, the file's colour count
    // decides: 256 colours still fit one palette (mode 0), while 257 do not and get a palette a
    // tile (mode 1).
    d.paletteMode = a.Given("palettes") ? (a.Text("palettes") == "per_tile" ? 1 : 0)
                                        : (file->colourCount >= 257 ? 1 : 0);
    d.coloursPerPalette = a.Int("colours_per_palette");
    d.mostPalettes = a.Int("most_palettes");
    // Works on the palette numbers as they stand, so it comes after all of them are set.
    d.HoldPalettes();
  } else if (std::string why = context.ReadyCheck(CanvasNeed::Picture); !why.empty()) {
    // The registry makes no ready check for this command, so the check is made here, and only when
    // no file is given. It also has to pass before the next branch may use the active session.
    return Result::Fail("There is no picture to make tiles of: " + why + ".");
  } else if (context.ActiveSession()->Head().IsTrueColour()) {
    return Result::Fail(
        "Tile sets are made of palette pictures: Image > Convert to a palette first, or give a picture file.");
  }
  std::string refusal;
  // Must be counted before the job starts, or AnswerForJob could not tell whether canvases were
  // added.
  const size_t before = context.Sessions().size();
  // The refusal text is filled in only for some refusals, so an empty one gets a general sentence.
  if (!tiles.StartTileSet(d, file, refusal))
    return Result::Fail(refusal.empty() ? "Nothing to make tiles of." : refusal);
  return AnswerForJob(context, before, "Making the tile set: the Working window shows how far it has got.",
                      "The tile set couldn't be made.");
}

// map.to_picture path=...: the picture written straight to a PNG file, now,
// with no job and no canvas.
Result MapToPictureFile(TileSetModule& tiles, const ModuleContext& context, const std::string& path) {
  const std::filesystem::path file = PathFromUtf8(path);
  // The extension is compared in lower case, so "map.PNG" passes as well, while a path without an
  // extension is refused before anything is drawn.
  if (LowerExtension(file) != ".png")
    return Result::Fail("map.to_picture writes PNG files: give a path ending in .png.");
  std::string error;
  if (!tiles.WriteMapPicture(*context.ActiveSession(), file, error)) return Result::Fail(error);
  return Result::Ok("Wrote a picture of the map to " + cmd::EchoValue(path) + ".");
}

// Has two routes: with a path the picture is written before the command returns, without one a job
// makes a new canvas. The registered ready check has already made sure that a map is in front.
Result MapToPicture(TileSetModule& tiles, const ModuleContext& context, const Args& a) {
  // Only the canvas route needs the job slot, so a file can be written while another job runs.
  if (!a.Given("path") && context.Jobs().job)
    return Result::Fail("Another job is still running: wait for it or cancel it first.");
  // Comes before both routes because WriteMapPicture leaves these checks to its caller.
  if (std::string refusal = MapPictureRefusal(*context.ActiveSession()); !refusal.empty()) return Result::Fail(refusal);
  if (a.Given("path")) return MapToPictureFile(tiles, context, a.Text("path"));
  const size_t before = context.Sessions().size();
  tiles.CmdMapToPicture();
  return AnswerForJob(context, before, "Making a picture of the map: the Working window shows how far it has got.",
                      "The picture of the map couldn't be made.");
}

// Changes only what is given, except that the grid is shown unless told otherwise: width=8 on a
// hidden 32 x 32 grid answers "8 x 32, shown." The ready check guarantees the session.
Result Grid(const ModuleContext& context, const Args& a) {
  Session* s = context.ActiveSession();
  // Asks Given because the declared default of 16 would otherwise overwrite the canvas's present
  // size.
  if (a.Given("width")) s->gridWidth = a.Int("width");
  if (a.Given("height")) s->gridHeight = a.Int("height");
  s->gridShown = a.Given("shown") ? a.Bool("shown") : true;
  return Result::Ok("Tile grid " + std::to_string(s->gridWidth) + " x " + std::to_string(s->gridHeight) +
                    (s->gridShown ? ", shown." : ", hidden."));
}

// The handlers keep references to the module and the context, so both must live as long as the
// commands can be run.
void AddTileSetMakingCommands(cmd::Registry& r, TileSetModule& tiles, const ModuleContext& context) {
  const auto whole = [](const char* name, const char* help, const char* value, double lo, double hi) {
    return MakeParam(name, ParamType::WholeNumber, help, value, false, lo, hi, {});
  };
  // The empty ready check is deliberate: with a path the command works with no canvas open, so
  // MakeSet checks for a picture itself.
  Register(
      r, "tiles.make_set", "Make tile set",
      "Cuts the picture in front (or a picture file, read straight from disk, up to 16,384 x 16,384) into tiles: "
      "keeps one copy of each different tile as a new tile-set picture and records in a map where each one goes. "
      "Runs as a job; the \"Tile set made\" window reports what it achieved.",
      {whole("tile_width", "Tile width in pixels.", "8", 1, 256),
       whole("tile_height", "Tile height in pixels.", "8", 1, 256),
       FlagParam("mirrored", "Share a tile between cells that are mirror images.", "true"),
       FlagParam("turned", "Share a tile between cells turned 90 degrees (square tiles only).", "false"),
       FlagParam("same_colours", "Cells that look alike share a tile even if their colour numbers differ.", "true"),
       whole("near", "Merge tiles that differ from a more used one in up to this many pixels (0: off).", "0", 0, 4),
       whole("fit", "Merge look-alike tiles until at most this many remain (0: off).", "0", 0, 1048575),
       MakeParam("banks", ParamType::Choice, "Palette banks: none, the image's own, or built from the colours.", "none",
                 false, cmd::kNoMin, cmd::kNoMax, {"none", "own", "build"}),
       whole("colours_per_bank", "Colours in a bank.", "16", 2, 256),
       whole("most_banks", "The most banks.", "16", 1, 256),
       FlagParam("prefer_fewer_tiles", "Built banks: the same shape in other colours shares a tile.", "true"),
       FlagParam("open_map", "Also open a map that uses the tiles.", "true"),
       MakeParam("path", ParamType::FilePath, "A picture file to make the tile set of (empty: the picture in front).",
                 "", false, cmd::kNoMin, cmd::kNoMax, {}),
       MakeParam("palettes", ParamType::Choice,
                 "A file's colours: one palette for the whole picture, or one a tile (default: by its colour count).",
                 "one", false, cmd::kNoMin, cmd::kNoMax, {"one", "per_tile"}),
       whole("colours", "One palette: its colours.", "256", 2, 256),
       whole("colours_per_palette", "A palette a tile: colours in each.", "16", 2, 256),
       whole("most_palettes", "A palette a tile: the most palettes.", "8", 1, 256)},
      [&tiles, &context](const Args& a) { return MakeSet(tiles, context, a); }, {}, Flags::Recorded);
  // The ready check asks for a map on both routes, since the file too is drawn from the map in
  // front.
  Register(r, "map.to_picture", "Map to picture",
           "A new picture of the map in front as it looks: every visible layer at its scroll, in colours 0-255.",
           {MakeParam("path", ParamType::FilePath,
                      "A PNG file to write the picture to, straight from the map (no new canvas). Left out: a new "
                      "canvas.",
                      "", false, cmd::kNoMin, cmd::kNoMax, {})},
           [&tiles, &context](const Args& a) { return MapToPicture(tiles, context, a); },
           [&context] { return context.ReadyCheck(CanvasNeed::Map); }, Flags::Recorded);
  Register(
      r, "tiles.grid", "Sprite and tile grid",
      "Sets the canvas's sprite and tile grid, which also gives the tile tools their tile size.",
      {whole("width", "Grid width in pixels.", "16", 1, 1024), whole("height", "Grid height in pixels.", "16", 1, 1024),
       FlagParam("shown", "Show the grid.", "true")},
      [&context](const Args& a) { return Grid(context, a); }, [&context] { return context.ReadyCheck(CanvasNeed::Canvas); }, Flags::Recorded);
}

}  // namespace

}  // namespace qrl::appcmd

namespace qrl {

void TileSetModule::RegisterTileSetMakingCommands() {
  appcmd::AddTileSetMakingCommands(context_.Registry(), *this, context_);
}

}  // namespace qrl
