// The tile-set maker: the "Make tile set" dialog's Make and Cancel, the job
// that makes a tile set and a map of a picture (a view's picture or a picture
// file read beforehand), its result opened as canvases with the "Tile set
// made" report, a picture file read for the dialog, a map drawn as one new
// picture, and RGBA pixels matched to the colours a view shows.
#include "app/tilesets/tile_set_maker.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/content_kind.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/session.h"
#include "platform/settings.h"
#include "base/utf8.h"
#include "document/picture_import.h"
#include "export/picture_readers.h"
#include "formats/registry.h"
#include "machines/builtin_systems.h"
#include "palette/colour_reduction.h"
#include "app/file_type.h"
#include "app/tilesets/tilesets_module.h"

namespace qrl {

namespace {

// The job's progress as the colour reduction hears it.
class TsmReductionProgress final : public ReductionProgress {
 public:
  explicit TsmReductionProgress(Progress& progress) : progress_(progress) {}
  void SetText(const std::string& text) override { progress_.SetText(text); }
  // The answer goes back unchanged, so a stop asked of the job reaches the colour reduction as
  // false.
  bool Report(double fraction) override { return progress_.Report(fraction); }

 private:
  // Held by reference: the job's Progress has to outlive this adapter, which MakeTileSetJob keeps
  // as a local.
  Progress& progress_;
};

// A new map canvas drawn from `tileSet` whose one layer holds `map`'s cells,
// made active.
Session* TsmNewMapSession(MapModule& maps, Session* tileSet, const TileMap& map) {
  if (!tileSet || !tileSet->document || map.width < 1 || map.height < 1) return nullptr;
  Session* session = maps.NewMapSession(*tileSet, map);
  if (!session) return nullptr;
  TileMap& live = session->map->liveMap;
  // The cells go in only when the new map has the very size and cell count of `map`; otherwise the
  // session keeps the cells it was made with, and is still fitted and returned.
  if (live.width == map.width && live.height == map.height && live.cells.size() == map.cells.size()) {
    live.cells = map.cells;
    // The rectangle ends on the last column and row: a 40 x 30 map marks 0, 0 to 39, 29.
    MarkMapLayerChanged(*session->map, session->map->activeLayer, IntRect{0, 0, map.width - 1, map.height - 1});
  }
  maps.FitMapCanvas(session);
  return session;
}

// The number of different opaque colours (alpha 128 or more).
int32_t TsmCountOpaqueColours(const std::vector<uint32_t>& rgba) {
  // Colours are compared without their alpha, so 0xFF102030 and 0x80102030 count as one, while
  // 0x7F102030 is left out.
  std::unordered_set<uint32_t> seen;
  for (uint32_t c : rgba)
    if ((c >> 24) >= 128) seen.insert(c & 0xFFFFFFu);
  return int32_t(seen.size());
}

// Reads a picture file for the tile-set maker: the built-in readers first
// (palette pictures keep their colour numbers), then every picture kind of
// the formats registry. False with the first reader's sentence.
bool TsmReadPictureFile(const std::filesystem::path& path, DecodedImage& picture, std::string& error) {
  if (ReadBuiltInPicture(path, picture, error)) return true;
  const FileFormat* format = FindFormatForPath(path, Contents(FileContent::Picture), FormatUse::Read);
  // With no registry reader for the path, `error` still holds what the built-in reader said.
  if (!format || !format->readFile) return false;
  ReadResult read;
  if (!format->readFile(path, read) || !read.document) {
    // A registry reader's own sentence replaces the built-in reader's; a reader that fails without
    // one leaves the earlier sentence standing.
    if (!read.error.empty()) error = read.error;
    return false;
  }
  const Document& d = *read.document;
  // Starting from a fresh image drops whatever the failed built-in read left in `picture`.
  picture = DecodedImage::Prepared(16384);
  picture.width = d.width;
  picture.height = d.height;
  if (d.IsTrueColour()) {
    picture.rgba = d.FlattenCurrentFrameRgba(d.VisibleLayerMask());
  } else {
    // Colour numbers are kept rather than turned into RGBA, so the palette's order and see-through
    // number survive. Only the first palette is taken, and a document without palettes gives an
    // empty one.
    picture.isPalette = true;
    picture.indices = d.FlattenCurrentFrame(d.VisibleLayerMask());
    picture.palette = d.palettes.empty() ? std::vector<Rgb>{} : d.palettes[0].colours;
    picture.seeThrough = d.seeThrough;
  }
  // The built-in reader failed before this one succeeded, so its sentence has to go.
  error.clear();
  return true;
}

}  // namespace

// ---- The dialog's tables and settings --------------------------------------

const std::vector<TilePalettePreset>& TilePalettePresets() {
  // The numbers are tile size, colours per palette, palettes, and an index into
  // TileColourDepths(): 1 is RGB555, 3 is RGB333. Reordering the depths would change what the
  // presets mean, and the first row has to stay first, because ChoosePreset() treats index 0 as
  // leaving the settings alone.
  static const std::vector<TilePalettePreset> presets = {
      {"Choose your own", 0, 0, 0, 0},
      {"SNES: 8 palettes of 16, RGB555", 8, 16, 8, 1},
      {"Mega Drive: 4 palettes of 16, RGB333", 8, 16, 4, 3},
      {"Spectrum Next 4-bit tilemap: 16 palettes of 16, RGB333", 8, 16, 16, 3},
      {"256 palettes of 16 (4,096 colours), RGB555", 8, 16, 256, 1},
  };
  return presets;
}

const std::vector<TileColourDepth>& TileColourDepths() {
  // TileSetDialogState keeps the chosen row as an index, and TilePalettePresets() refers to rows
  // by position, so a new depth belongs at the end.
  static const std::vector<TileColourDepth> depths = {
      {"24-bit", 8}, {"RGB555 (SNES, GBA)", 5}, {"RGB444 (Amiga)", 4}, {"RGB333 (Mega Drive, Next)", 3}, {"RGB222", 2}};
  return depths;
}

void TileSetDialogState::ChooseDepth(int32_t index) {
  depth = std::clamp(index, 0, int32_t(TileColourDepths().size()) - 1);
  // Red, green and blue get the same number of bits: index 1 sets all three to 5.
  redBits = greenBits = blueBits = TileColourDepths()[size_t(depth)].bits;
}

void TileSetDialogState::ChoosePreset(int32_t index) {
  const auto& presets = TilePalettePresets();
  preset = std::clamp(index, 0, int32_t(presets.size()) - 1);
  // "Choose your own" is remembered as the choice, but sizes, palettes and depth stay as they
  // were.
  if (preset == 0) return;
  const TilePalettePreset& p = presets[size_t(preset)];
  tileWidth = tileHeight = p.tile;
  coloursPerPalette = p.colours;
  mostPalettes = p.palettes;
  ChooseDepth(p.depth);
  colourZero = 0;
}

void TileSetDialogState::HoldPalettes() {
  // This clamp has to come before the division below, which would otherwise meet a zero or give a
  // limit for a count that isn't kept.
  coloursPerPalette = std::clamp(coloursPerPalette, 2, 256);
  mostPalettes = std::clamp(mostPalettes, 1, 256);
  // Palettes times colours stay within 4096: 16 colours allow 256 palettes, 64 colours allow 64,
  // and 256 colours allow 16.
  mostPalettes = std::min({mostPalettes, 256, std::max(4096 / coloursPerPalette, 1)});
}

// As many banks as fit in 256 colour numbers: banks of 16 give 16, banks of 100 give 2, and banks
// of 256 give 1. The clamp also keeps a zero out of the division.
int32_t TileSetDialogState::MostBanksLimit() const { return std::max(256 / std::clamp(coloursPerBank, 2, 256), 1); }

TileSetSettings TileSetSettingsFrom(const TileSetDialogState& d) {
  TileSetSettings s;
  s.tileWidth = d.tileWidth;
  s.tileHeight = d.tileHeight;
  s.shareMirrored = d.mirrored;
  // A quarter turn swaps width and height, so an 8 x 16 tile would come out 16 x 8 and fit no
  // cell; turning is passed on for square tiles only.
  s.shareTurned = d.turned && d.tileWidth == d.tileHeight;
  s.bankMode = d.bankMode;
  s.coloursPerBank = d.coloursPerBank;
  s.mostBanks = d.mostBanks;
  // The limit is what one 4096 x 4096 image holds: 8 x 8 tiles give 512 x 512 = 262144, before
  // kMostTilesInSet caps it. ShowTileSetResult() checks the finished count against the same image
  // size.
  const int64_t limit =
      int64_t(4096 / std::max(d.tileHeight, 1)) * int64_t(4096 / std::max(d.tileWidth, 1));
  s.tileLimit = uint32_t(std::min<int64_t>(limit, kMostTilesInSet));
  s.nearMatchPixels = d.nearlySame ? std::clamp(d.nearPixels, 1, 4) : 0;
  s.matchTrueColours = d.sameColours;
  // Zero stands for no target, so a ticked option with a count of 0 is raised to 1 rather than
  // being switched off.
  s.reductionTarget = d.fit ? std::max(d.fitCount, 1) : 0;
  // MakeTileSetJob() fills this in on its own copy of the settings once palettes have been chosen
  // for each tile.
  s.givenBanks = nullptr;
  s.preferFewerTiles = d.preferFewerTiles;
  return s;
}

std::string TileSetMapSizeRefusal(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight) {
  const int64_t tw = std::max(tileWidth, 1), th = std::max(tileHeight, 1);
  // Part tiles at the right and bottom edges count as whole ones: 100 pixels in tiles of 8 make
  // (100 + 7) / 8 = 13 columns. The sums are in 64 bits so that neither the rounding nor the
  // product below overflows.
  const int64_t columns = (int64_t(width) + tw - 1) / tw, rows = (int64_t(height) + th - 1) / th;
  // Both each side and the total are held: 4096 x 4096 cells just pass, while 65535 x 300 is
  // refused for its total. An empty picture gives 0 columns or rows and is refused too.
  if (columns >= 1 && rows >= 1 && columns <= 65535 && rows <= 65535 && columns * rows <= 16777216) return {};
  return "That would be a map of " + std::to_string(columns) + " x " + std::to_string(rows) +
         " tiles, more than fits in map memory (16777216 cells). Try bigger tiles.";
}

std::string TileSetStatusLine(const TileSetJobInput& input, const TileSetJobOutput& output) {
  const TileSetResult& r = output.result;
  const size_t count = r.tiles.size();
  std::string text = std::to_string(r.cellCount) + " cells became " + std::to_string(count) +
                     (count == 1 ? " tile." : " tiles.");
  if (output.perTileMade) {
    char line[200];
    std::snprintf(line, sizeof line, " %d colours became %d palettes of %d (average difference %.1f out of 441).",
                  output.perTile.sourceColours, output.perTile.palettesUsed, input.perTile.coloursPerPalette,
                  output.perTile.meanError);
    text += line;
  }
  // Counts of zero are left out, so the line names only the kinds of sharing that happened.
  if (r.exact > 0) text += " " + std::to_string(r.exact) + " repeated exactly.";
  if (r.mirrored > 0) text += " " + std::to_string(r.mirrored) + " mirrored.";
  if (r.turned > 0) text += " " + std::to_string(r.turned) + " turned.";
  if (r.bankCount > 0) {
    text += " " + std::to_string(r.bankCount) + (r.bankCount == 1 ? " palette bank" : " palette banks");
    // This piece closes the sentence either way: " 4 palette banks." or " 4 palette banks, 12
    // shared in other colours."
    text += r.otherBank > 0 ? ", " + std::to_string(r.otherBank) + " shared in other colours." : std::string(".");
  }
  return text;
}

// ---- Opening the dialog -------------------------------------------------------

void TileSetModule::OpenTileSetDialogForView() {
  Session* session = context_.ActiveSession();
  // Maps and true-colour canvases are passed over without a word: the job takes a view's picture
  // as colour numbers, which these don't have.
  if (!context_.ActiveView() || !session || session->Kind().Has(ContentPart::Map) ||
      session->Head().IsTrueColour())
    return;
  TileSetDialogState& d = maker.dialog;
  d.tileWidth = std::clamp(session->gridWidth, 1, 256);
  d.tileHeight = std::clamp(session->gridHeight, 1, 256);
  // A mode with cells overrides the canvas grid, so its tiles start at 8 x 8 whatever grid is
  // shown.
  if (session->Head().mode.HasCells()) d.tileWidth = d.tileHeight = 8;
  d.fromFile = false;
  // A picture file left from an earlier opening is let go, so that Make works on the view.
  d.file.reset();
  d.openRequest = true;
}

void TileSetModule::OpenTileSetDialogForFile(std::shared_ptr<TileFileSource> source) {
  TileSetDialogState& d = maker.dialog;
  // More than 256 colours can't share one palette unchanged, so such a picture starts with a
  // palette for each tile (1); with 256 or fewer it starts with one palette (0). This has to be
  // read before `source` is moved into the dialog below.
  d.paletteMode = source->colourCount >= 257 ? 1 : 0;
  d.onePaletteColours = std::clamp(int32_t(context_.UserSettings().open_colours), 2, 256);
  if (d.tileWidth < 1) d.tileWidth = 8;
  if (d.tileHeight < 1) d.tileHeight = 8;
  d.file = std::move(source);
  d.fromFile = true;
  d.openRequest = true;
}

void TileSetModule::OpenTileSetDialogNow() {
  TileSetDialogState& d = maker.dialog;
  // Cleared first, so that one request opens the dialog once.
  d.openRequest = false;
  Session* session = context_.ActiveSession();
  if (context_.ActiveView() && session && session->document) {
    // The bank settings are set afresh from the active canvas's machine; without a canvas that has
    // a document, they keep their last values.
    d.coloursPerBank = 16;
    const SystemProfile& machine = session->Head().system;
    d.mostBanks = ExportIdForSystem(machine) == "next" ? 16 : machine.name == "Mega Drive" ? 4 : 8;
  }
  maker.dialogOpen = true;
}

void TileSetModule::CancelTileSetDialog() {
  // Letting go of the file here frees its decoded picture, unless something else still shares it.
  maker.dialog.file.reset();
  maker.dialog.fromFile = false;
  maker.dialogOpen = false;
}

// ---- Make ----------------------------------------------------------------------

bool TileSetModule::MakeTileSetFromDialog() {
  TileSetDialogState& dialog = maker.dialog;
  std::shared_ptr<TileFileSource> file = dialog.fromFile ? dialog.file : nullptr;
  Session* session = context_.ActiveSession();
  // With nothing to make tiles of, this leaves before the dialog's state is touched, so the dialog
  // stays open.
  if (!file && (!context_.ActiveView() || !session || !session->document)) return false;
  // Only the file and its flag are cleared. The other choices are still needed by StartTileSet(),
  // which reads them from this same dialog state, and they remain for the next opening.
  dialog.file.reset();
  dialog.fromFile = false;
  maker.dialogOpen = false;
  std::string refusal;
  // The refusal text can be dropped: the check above has ruled out a tile map, and StartTileSet()
  // shows the map-size refusal as a warning itself.
  return StartTileSet(dialog, file, refusal);
}

bool TileSetModule::StartTileSet(const TileSetDialogState& d, std::shared_ptr<TileFileSource> file,
                                 std::string& refusal) {
  const bool fromFile = file != nullptr;
  Session* session = context_.ActiveSession();
  if (!fromFile && session && !session->document) {
    refusal = "This is a tile map: Tiles > Map to picture makes a picture of it to make tiles of.";
    return false;
  }
  if (!fromFile && (!context_.ActiveView() || !session || !session->document)) return false;

  // The job works from this input alone and doesn't go back to the canvas, so the canvas may be
  // edited or closed meanwhile.
  auto input = std::make_shared<TileSetJobInput>();
  input->fromFile = fromFile;
  if (fromFile) {
    input->width = file->picture.width;
    input->height = file->picture.height;
    // The slot has let the picture go: move it rather than hold it twice.
    if (file.use_count() == 1)
      input->picture = std::move(file->picture);
    else
      input->picture = file->picture;
    input->colourCount = file->colourCount;
    input->name = file->name;
    input->paletteMode = d.paletteMode;
  } else {
    const Document& doc = *session->document;
    // The view's own layer mask is used, so the tiles are made of the layers this view shows.
    input->numbers = doc.FlattenCurrentFrame(context_.ViewLayerMask(context_.ActiveView()));
    input->palette = context_.ShownPalette(context_.ActiveView());
    input->width = doc.width;
    input->height = doc.height;
    input->seeThrough = doc.seeThrough;
    input->name = session->DisplayName();
    // An id rather than a pointer: ShowTileSetResult() looks the canvas up again and manages
    // without it if it has been closed.
    input->sourceCanvas = session->id;
  }
  // These are filled in for a view too, though the job chooses palettes for each tile only for a
  // file with `paletteMode` 1.
  input->perTile.tileWidth = d.tileWidth;
  input->perTile.tileHeight = d.tileHeight;
  input->perTile.coloursPerPalette = d.coloursPerPalette;
  input->perTile.palettes = d.mostPalettes;
  input->perTile.colourZero = d.colourZero;
  input->perTile.redBits = d.redBits;
  input->perTile.greenBits = d.greenBits;
  input->perTile.blueBits = d.blueBits;
  input->perTile.dither = d.dither;
  input->onePalette = PictureImport();
  input->onePalette.colours = d.onePaletteColours;
  // Dithering would scatter differing pixels over areas of one colour, and tiles that could be
  // shared would no longer match.
  input->onePalette.dither = 0;
  input->openMap = d.openMap;

  // Checked before the job starts, so a map that can't be held is refused without any colour work.
  refusal = TileSetMapSizeRefusal(input->width, input->height, d.tileWidth, d.tileHeight);
  if (!refusal.empty()) {
    context_.ShowWarning("Couldn't make the tile set", refusal);
    return false;
  }
  input->settings = TileSetSettingsFrom(d);
  context_.StartJob("Making the tile set from " + input->name,
           [this, input](Progress& progress) { return MakeTileSetJob(input, progress); });
  return true;
}

// Each of the three branches below leaves colour numbers, a palette and a see-through number in
// `output`, and the one search after them turns these into tiles and a map. Canvases and warnings
// are left to the returned Finish; an empty Finish means the job was stopped.
Finish TileSetModule::MakeTileSetJob(std::shared_ptr<TileSetJobInput> input, Progress& progress) {
  const auto started = std::chrono::steady_clock::now();
  auto output = std::make_shared<TileSetJobOutput>();
  float start = 0.0f;
  if (input->fromFile && input->paletteMode == 1) {
    std::vector<uint8_t> rgba;
    PictureToRgba(input->picture, rgba);
    progress.SetStage("Choosing a palette for each tile...", 0.0f, 0.7f);
    std::string error;
    if (!AssignTilePalettes(rgba, input->width, input->height, input->perTile, output->perTile, error, &progress)) {
      // False comes back for a stop as well as for a failure, and only a failure deserves a
      // warning.
      if (progress.StopAsked()) return {};
      return [this, error] { context_.ShowWarning("Couldn't make the palettes", error); };
    }
    output->numbers = output->perTile.pixels;
    output->palette = output->perTile.colours;
    output->seeThrough = 0;
    output->perTileMade = true;
    // The decoded picture isn't needed once the numbers exist, so its memory is given back before
    // the tile search.
    input->picture = DecodedImage{};
    start = 0.7f;
  } else if (input->fromFile) {
    progress.SetStage("Reducing the colours...", 0.0f, 0.5f);
    TsmReductionProgress reduction(progress);
    int32_t seeThrough = -1;
    FitPictureToPalette(input->picture, input->onePalette, output->numbers, output->palette, seeThrough, &reduction);
    // The reduction's outcome isn't looked at, so a stop has to be caught here, before unfinished
    // numbers go on to the tile search.
    if (progress.StopAsked()) return {};
    // A picture without a see-through colour gets the first number past its palette: 40 colours, 0
    // to 39, give 40. A full palette of 256 has no number left, so colour 0 serves.
    if (seeThrough < 0) seeThrough = output->palette.size() < 256 ? int32_t(output->palette.size()) : 0;
    output->seeThrough = uint8_t(seeThrough);
    input->picture = DecodedImage{};
    start = 0.5f;
  } else {
    output->numbers = input->numbers;
    output->palette = input->palette;
    output->seeThrough = input->seeThrough;
    // One bit for each possible 8-bit number counts those the picture uses, the see-through one
    // included, rather than the size of the palette.
    std::bitset<256> used;
    for (uint8_t v : output->numbers) used.set(v);
    input->colourCount = int32_t(used.count());
  }

  progress.SetStage("Finding repeated tiles...", start, 1.0f);
  TileSetSettings settings = input->settings;
  // Palettes already chosen for each tile decide the banks, overriding the dialog's bank choices.
  // `settings` is a copy, so the input keeps what was asked for.
  if (output->perTileMade) {
    settings.bankMode = 1;
    settings.coloursPerBank = input->perTile.coloursPerPalette;
    settings.mostBanks = input->perTile.palettes;
    // A pointer into `output`, which stays alive past the search below; the palettes mustn't be
    // moved or resized before then.
    settings.givenBanks = &output->perTile.tilePalettes;
  }
  std::string error;
  if (!PictureToTileMap(output->numbers, input->width, input->height, output->palette, output->seeThrough, settings,
                        output->result, error, &progress)) {
    if (progress.StopAsked()) return {};
    return [this, error] { context_.ShowWarning("Couldn't make the tile set", error); };
  }
  progress.Report(1.0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The Finish shares ownership of both, so the result lives on after the job has returned.
  return [this, input, output, seconds] { ShowTileSetResult(*input, *output, seconds); };
}

Session* TileSetModule::ShowTileSetResult(const TileSetJobInput& input, TileSetJobOutput& output, double seconds) {
  const TileSetResult& r = output.result;
  const int32_t tw = std::max(r.tileWidth, 1), th = std::max(r.tileHeight, 1);
  // The set has to fit in 4096 x 4096 pixels: 8-pixel tiles give 512 across and 512 down,
  // 256-pixel tiles only 16 by 16.
  const int64_t across = std::max(4096 / tw, 1), down = std::max(4096 / th, 1);
  const int64_t count = int64_t(r.tiles.size());
  if (count > across * down) {
    context_.ShowWarning("Couldn't make the tile set",
                std::to_string(count) +
                    " different tiles won't fit in one tile set image. Try sharing mirrored or turned tiles, "
                    "palette banks, or bigger tiles.");
    return nullptr;
  }

  // The machine, mode, palettes and see-through colour come from the
  // picture's canvas while it is open, else from a plain tile-sized mode.
  std::unique_ptr<Document> made;
  const Session* source = FindSession(context_.Sessions(), input.sourceCanvas);
  // Sixteen columns, or more when the rows would pass 4096 pixels: 10000 tiles of 8 x 8 need 10000
  // / 512, rounded up to 20. Tiles over 256 pixels wide get fewer, as `across` is then below 16.
  const int64_t columns = std::min<int64_t>(across, std::max<int64_t>(16, (count + down - 1) / down));
  if (source && source->document) {
    made = MakeTileSetPicture(*source->document, r, int32_t(columns));
  } else {
    ScreenMode mode;
    mode.name = "Tiles";
    mode.width = tw;
    mode.height = th;
    mode.maxColours = 256;
    std::unique_ptr<Document> model = MakeDocument(BuiltInSystems()[0], mode);
    std::vector<Rgb> colours = output.palette;
    while (colours.size() < 2) colours.push_back(Rgb{});
    model->palettes.resize(1);
    model->palettes[0].SetColours(colours);
    // The job may hand over the number just past the palette. With 40 colours, 40 names nothing
    // here and becomes 0; a single colour padded to two keeps its 1.
    model->seeThrough = output.seeThrough < colours.size() ? output.seeThrough : 0;
    made = MakeTileSetPicture(*model, r, int32_t(columns));
  }
  // Banks bring a palette of their own that replaces the one taken from the model. The old colour
  // cycles go with it, since they named numbers of the former palette.
  if (r.bankCount > 0) {
    made->palettes.resize(1);
    made->palettes[0].SetColours(r.palette);
    made->palettes[0].cycles.clear();
    made->seeThrough = 0;
  }

  TileSetReportInput report;
  report.sourceWidth = input.width;
  report.sourceHeight = input.height;
  report.colourCount = output.perTileMade ? output.perTile.sourceColours : input.colourCount;
  report.result = &r;
  report.perTilePalettes = output.perTileMade;
  report.palettesMade = output.perTile.palettesUsed;
  report.mostPalettes = input.perTile.palettes;
  report.coloursPerPalette = input.perTile.coloursPerPalette;
  // A negative average marks a result without palettes for each tile, where there is no such
  // figure.
  report.averageDifference = output.perTileMade ? output.perTile.meanError : -1.0;
  // The size has to be read here, because OpenCanvas() below takes `made` away.
  report.tileSetWidth = made->width;
  report.tileSetHeight = made->height;
  report.seconds = seconds;
  maker.report = std::make_unique<TileSetReport>(MakeTileSetReport(report));
  maker.reportArrived = true;

  Session* tiles = context_.OpenCanvas(std::move(made), input.name + " tiles");
  // The grid matches the tiles, so opening the dialog on this canvas later starts from the same
  // tile size, unless its mode has cells.
  tiles->gridWidth = tw;
  tiles->gridHeight = th;
  tiles->gridShown = true;
  // The canvas keeps the map it was made with, for the tile-map exports.
  tiles->picture->madeWith = r.map;
  // The map session is drawn from the tile canvas, so that canvas has to be open first.
  if (input.openMap) TsmNewMapSession(maps_, tiles, r.map);
  context_.SetStatus(TileSetStatusLine(input, output));
  return tiles;
}

// ---- A picture file for the dialog -------------------------------------------

void TileSetModule::TilesFromFile(const std::string& path) {
  context_.StartJob("Reading " + PathToUtf8(PathFromUtf8(path).filename()),
           [this, path](Progress& progress) { return TilesFromFileJob(path, progress); });
}

Finish TileSetModule::TilesFromFileJob(const std::string& pathText, Progress& progress) {
  const std::filesystem::path path = PathFromUtf8(pathText);
  progress.SetStage("Reading the picture...", 0.0f, 0.7f);
  auto source = std::make_shared<TileFileSource>();
  source->picture = DecodedImage::Prepared(16384);
  std::string error;
  if (!TsmReadPictureFile(path, source->picture, error))
    return [this, error] { context_.ShowWarning("Couldn't read the picture", error); };
  // False means a stop was asked; the empty Finish then leaves the dialog as it was.
  if (!progress.Report(1.0)) return {};
  progress.SetStage("Counting its colours...", 0.7f, 1.0f);
  source->name = PathToUtf8(path.stem());
  source->colourCount = TileFileColourCount(source->picture);
  if (!progress.Report(1.0)) return {};
  // The dialog state is touched only in the Finish, after the reading and counting are done.
  return [this, source] { OpenTileSetDialogForFile(source); };
}

// Reads as TilesFromFileJob() does, but at once, with no progress and no dialog. On failure
// `source` has already lost its former picture.
bool ReadTileFileSource(const std::string& pathText, TileFileSource& source, std::string& error) {
  const std::filesystem::path path = PathFromUtf8(pathText);
  source.picture = DecodedImage::Prepared(16384);
  if (!TsmReadPictureFile(path, source.picture, error)) return false;
  source.name = PathToUtf8(path.stem());
  source.colourCount = TileFileColourCount(source.picture);
  return true;
}

int32_t TileFileColourCount(const DecodedImage& picture) {
  // A palette picture counts its palette's entries, used or not: three colours drawn from a
  // palette of 256 count as 256.
  return picture.isPalette ? int32_t(picture.palette.size()) : TsmCountOpaqueColours(picture.rgba);
}

// ---- A map as one picture ----------------------------------------------------

std::string MapPictureRefusal(const Session& session) {
  const CanvasHead& d = session.Head();
  if (d.width > 4096 || d.height > 4096)
    return "This map is " + std::to_string(d.width) + " x " + std::to_string(d.height) +
           " pixels: pictures can be up to 4096 x 4096. Export its tiles and map instead.";
  for (const MapLayerInfo& layer : session.map->GatheredLayers()) {
    if (!layer.visible) continue;
    // The test below takes the last colour a cell's bank can reach: with banks of 16, bank 15 ends
    // at 16 x 16 - 1 = 255 and passes, bank 16 ends at 271 and is refused. Hidden layers and empty
    // cells draw nothing, so they don't count.
    const int64_t bank = std::max(layer.map.bankSize, 1);
    for (const TileCell& c : layer.map.cells)
      if (!c.IsEmpty() && bank * (int64_t(c.bank) + 1) - 1 > 255)
        return "This map uses more than 256 colours (palette banks past colour 255), and a picture's pixels hold "
               "colours 0-255. Export its tiles, map and palette instead.";
  }
  return {};
}

namespace {

// The colours of a map's own palette, banks included.
std::vector<Rgb> MapColours(const CanvasHead& d) {
  return d.palettes.empty() ? std::vector<Rgb>() : d.palettes.front().WithBankColours();
}


// Draws the map of `input` as one picture's colour numbers (the job's work;
// a map whose layers show colours of their own is matched to 256 colours,
// kept in `input.fitted`). False when a stop was asked (`error` empty) or the
// colours couldn't be matched (`error` says why).
bool DrawMapPicture(MapPictureJobInput& input, Progress& progress, std::vector<uint8_t>& pixels, std::string& error) {
  const CanvasHead& d = *input.head;
  // Without layer colours of their own, the map's numbers are already the picture's numbers:
  // nothing is matched, and `input.fitted` stays empty, which tells MapPictureDocument() to use
  // the map's palettes.
  if (!input.colours.Any()) {
    FlattenMapLayers(input.layers, d.width, d.height, input.sheets, input.seeThrough, pixels, &d.copper);
    return true;
  }
  // Each layer shown in its colours, then the whole picture matched to 256
  // colours of its own.
  DecodedImage image;
  image.sizeLimit = std::max({d.width, d.height, 1});
  image.width = d.width;
  image.height = d.height;
  if (!FlattenMapLayersInColour(input.layers, d.width, d.height, input.sheets, MapColours(d), input.seeThrough,
                                input.colours, image.rgba, &d.copper,
                                [&progress](double done) { return progress.Report(done); }))
    return false;
  PictureImportOptions options = PictureImport();
  options.colours = 256;
  // Partly clear colours laid over the layers below, and tinted or partly
  // see-through layers, make colours of their own: the picture keeps them
  // as true colour.
  options.keepTrueColour = input.colours.AnyAlpha() || input.colours.AnyReshaded();
  options.paletteToTrueColour = false;
  bool fitted = false;
  input.fitted = PictureToDocument(std::move(image), options, &fitted, error, nullptr);
  // A failure must leave some sentence in `error`, because MapToPictureJob() takes an empty one
  // for a stop.
  if (!input.fitted || input.fitted->layers.empty()) {
    if (error.empty()) error = "The picture's colours couldn't be matched.";
    return false;
  }
  // A true-colour result leaves `pixels` empty, and MapPictureDocument() takes the RGBA from
  // `input.fitted` instead. Otherwise the numbers are moved out, while the fitted palettes and
  // see-through colour stay behind for it.
  if (!input.fitted->IsTrueColour()) pixels = std::move(input.fitted->layers.front().pixels);
  return true;
}

// The new picture of a drawn map: the map's machine, mode, palettes (or the
// matched ones), see-through colour and colour changes, one layer "Map".
std::unique_ptr<Document> MapPictureDocument(const MapPictureJobInput& input, std::vector<uint8_t> pixels) {
  const CanvasHead& map = *input.head;
  // The map's mode is kept but given the map's own size, so the picture covers every tile drawn.
  ScreenMode mode = map.mode;
  mode.width = map.width;
  mode.height = map.height;
  // This has to come first: in true colour there are no numbers in `pixels`, and palettes,
  // see-through number and colour changes don't apply.
  if (input.fitted && input.fitted->IsTrueColour()) {
    std::unique_ptr<Document> picture = MakeTrueColourDocument(map.system, mode, input.fitted->layers.front().rgba);
    if (!picture->layers.empty()) picture->layers[0].name = "Map";
    picture->changed = true;
    return picture;
  }
  std::unique_ptr<Document> picture = MakeDocument(map.system, mode, std::move(pixels));
  // Palettes and see-through number have to come from the same place as the pixels: fitted numbers
  // looked up in the map's palettes would show wrong colours.
  picture->palettes = input.fitted ? input.fitted->palettes : map.palettes;
  picture->seeThrough = input.fitted ? input.fitted->seeThrough : input.seeThrough;
  picture->copper.on = map.copper.on;
  picture->copper.changes.clear();
  // Colour changes name the map's colour numbers; a picture in colours of
  // its own has other numbers, so it keeps none.
  for (const CopperChange& change : map.copper.changes)
    if (change.kind == CopperKind::Colour && !input.fitted) picture->copper.changes.push_back(change);
  if (!picture->layers.empty()) picture->layers[0].name = "Map";
  picture->changed = true;
  return picture;
}

}  // namespace

std::shared_ptr<MapPictureJobInput> TileSetModule::MapPictureInput(const Session& session) const {
  auto input = std::make_shared<MapPictureJobInput>();
  input->layers = session.map->GatheredLayers();
  // `store` sits in the input beside the sheets, so what is put there lasts as long as they do.
  input->sheets = maps_.FlattenLayerSheets(session, input->store);
  // The copy needs only the size, machine, mode, palettes and copper list.
  const CanvasHead& d = session.Head();
  input->head = std::make_shared<CanvasHead>(d);
  // The see-through number comes from the tile set, whose pixels are drawn; the map's own is used
  // only when the tile set isn't found.
  const Document* tiles = session.tileSetAssets->Find(session.map->tileSet);
  input->seeThrough = tiles ? tiles->seeThrough : d.seeThrough;
  input->name = session.DisplayName() + " picture";
  // Comes last because it needs the layers and the see-through number set above.
  input->colours = maps_.OwnLayerColours(session, input->layers, MapColours(d), input->seeThrough);
  return input;
}

void TileSetModule::CmdMapToPicture() {
  Session* session = context_.ActiveSession();
  if (!context_.ActiveView() || !session || !session->Kind().Has(ContentPart::Map)) return;
  // Asked before the input is gathered, so a map too large or with too many colours starts no job.
  if (std::string refusal = MapPictureRefusal(*session); !refusal.empty()) {
    context_.ShowWarning("Couldn't make the picture", refusal);
    return;
  }
  std::shared_ptr<MapPictureJobInput> input = MapPictureInput(*session);
  context_.StartJob("Making a picture of " + session->DisplayName(),
           [this, input](Progress& progress) { return MapToPictureJob(input, progress); });
}

Finish TileSetModule::MapToPictureJob(std::shared_ptr<MapPictureJobInput> input, Progress& progress) {
  progress.SetStage("Drawing every layer...", 0.0f, 1.0f);
  auto pixels = std::make_shared<std::vector<uint8_t>>();
  std::string error;
  if (!DrawMapPicture(*input, progress, *pixels, error)) {
    // An empty error means the drawing was stopped, which needs no warning.
    if (error.empty()) return {};
    return [this, error] { context_.ShowWarning("Couldn't make the picture", error); };
  }
  if (!progress.Report(1.0)) return {};
  // The shared pointer lets the Finish move the pixels out although its captures are const; they
  // can be handed over only once.
  return [this, input, pixels] { MapToPictureDone(*input, std::move(*pixels)); };
}

Session* TileSetModule::MapToPictureDone(const MapPictureJobInput& input, std::vector<uint8_t> pixels) {
  Session* session = context_.OpenCanvas(MapPictureDocument(input, std::move(pixels)), input.name);
  context_.SetStatus("Made a picture of the map. It's a new, unsaved image.");
  return session;
}

bool TileSetModule::WriteMapPicture(const Session& session, const std::filesystem::path& path, std::string& error) {
  std::shared_ptr<MapPictureJobInput> input = MapPictureInput(session);
  // No job runs here: the drawing is done at once, with a Progress of its own that shows nothing
  // to the user.
  Progress progress;
  std::vector<uint8_t> pixels;
  if (!DrawMapPicture(*input, progress, pixels, error)) return false;
  const std::unique_ptr<Document> picture = MapPictureDocument(*input, std::move(pixels));
  return picture->EncodePng(path, context_.UserSettings().png_transparent_index, 0, picture->VisibleLayerMask(),
                            error);
}

// ---- RGBA to the colours a view shows -----------------------------------------

std::vector<int32_t> TileSetModule::MatchRgbaToViewPalette(const std::vector<uint8_t>& rgba, int32_t width,
                                                           int32_t height, const View* view) const {
  const size_t count = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
  // Pixels that match nothing stay -1: those with alpha below 128, those past the end of a short
  // `rgba`, and all of them when there is no view.
  std::vector<int32_t> out(count, -1);
  if (!view || !view->session) return out;
  const std::vector<Rgb> palette = context_.ShownPalette(view);
  const int32_t seeThrough = view->session->Head().seeThrough;
  std::unordered_map<uint32_t, int32_t> cache;
  for (size_t i = 0; i < count && i * 4 + 3 < rgba.size(); ++i) {
    const uint8_t* p = &rgba[i * 4];
    if (p[3] < 128) continue;
    // The alpha is left out of the key, so pixels of one colour share a search however opaque they
    // are. Each different colour is compared with the palette once.
    const uint32_t key = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    auto found = cache.find(key);
    if (found == cache.end()) {
      int32_t best = -1;
      int64_t bestCost = 0;
      for (size_t k = 0; k < palette.size(); ++k) {
        // An opaque pixel mustn't take the see-through number, even when that entry's colour is
        // nearest, or it would vanish.
        if (int32_t(k) == seeThrough) continue;
        const int64_t dr = int64_t(p[0]) - palette[k].r, dg = int64_t(p[1]) - palette[k].g,
                      db = int64_t(p[2]) - palette[k].b;
        // Green differences weigh most and blue least: being 10 off costs 400 in green, 300 in red
        // and 200 in blue. On equal costs the lower colour number is kept.
        const int64_t cost = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (best < 0 || cost < bestCost) {
          best = int32_t(k);
          bestCost = cost;
        }
      }
      // With an empty palette, or one holding only the see-through colour, `best` is still -1 and
      // is remembered as such.
      found = cache.emplace(key, best).first;
    }
    out[i] = found->second;
  }
  return out;
}

}  // namespace qrl
