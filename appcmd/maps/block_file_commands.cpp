// The block-map commands for formats, files and levels: block.export,
// block.format, block.format_save, block.format_forget, block.check,
// block.export_format, block.import_format and block.open_level.
#include <algorithm>
#include <fstream>
#include <string>

#include "app/map_objects/block_painting.h"
#include "app/map_objects/machine_levels.h"
#include "app/maps/map_layers.h"
#include "base/utf8.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/maps/map_object_groups.h"
#include "mapobjects/block_fit.h"
#include "mapobjects/block_json.h"
#include "platform/settings.h"
#include "retro/block_level_files.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::MakeParam;
using cmd::ParamType;
using cmd::Result;

// Links the block-map file and format commands to the active map layer: handlers find the layer
// here, read or replace its format, blocks, chunks and placements, and answer with a sentence. The
// format stored on the layer by block.format decides what block.check, block.export_format and
// block.import_format do afterwards. The cells of the active layer are in the session's live map
// and not in the layer itself, so the handlers pass both along. Check results and brushes are
// shared through `blockPainting`. The reference returned here points into the `layers` vector, so
// it mustn't be kept across a change to that vector's size.
MapLayerInfo& BfLayer(Session& s) {
  EnsureMapLayer(s);
  return s.map->layers[size_t(s.map->activeLayer)];
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Writes bytes to a file as they are (replacing it); false when it can't.
bool BfWriteFile(const std::string& path, const std::string& bytes) {
  // Binary mode keeps a 10 byte from becoming a line break pair on Windows, which would shift
  // everything after it in a layout file.
  std::ofstream out(PathFromUtf8(path), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Without the flush, bytes could still be buffered when the stream is tested, and a full disk
  // would show only in the destructor, where nobody sees it.
  out.flush();
  return bool(out);
}

// The format a preset argument names ("free" the empty id, "saved" the saved
// format `name`); false with the sentence in `error`.
bool BfPresetFormat(const MapCommandParts& parts, const Args& a, BlockFormat& f, std::string& error) {
  // `f` is both input and output: the caller fills it first, and a preset may build on what is
  // there. On false the caller drops it and shows `error`.
  const std::string preset = a.Text("preset");
  if (preset == "saved") {
    const std::string name = a.Text("name");
    if (!parts.objects.FindSavedBlockFormat(name, f)) {
      error = "There's no saved format " + Quoted(name) + ".";
      return false;
    }
    return true;
  }
  // "free" is only the command's word for it; everywhere else a layer without a machine is told by
  // its empty id.
  if (!BlockFormatPreset(preset == "free" ? std::string() : preset, f)) {
    error = "There's no format " + Quoted(preset) + ".";
    return false;
  }
  return true;
}

// Replaces the last list of problems and shows it. block.check and block.export_format both come
// through here, so the panel and the replies agree. It needs the live map, as the layer doesn't
// hold its own cells.
void BfRunCheck(const MapCommandParts& parts, Session& s) {
  const MapLayerInfo& layer = BfLayer(s);
  parts.objects.blockPainting.checkProblems =
      CheckBlockMapFits(layer.blockFormat, s.map->liveMap, layer.blocks, layer.blockPlacements, layer.chunks,
                        layer.chunkPlacements, BlockPaletteBanks(s));
  parts.objects.blockPainting.checkShown = true;
}

// Needs no machine format, unlike block.export_format. The chunks are passed even when the layer
// has none, leaving the writer to look at their size.
Result ExportJsonCommand(const MapCommandParts& parts, const Args& a) {
  Session& s = *parts.context.ActiveSession();
  const MapLayerInfo& layer = BfLayer(s);
  const std::string text = WriteBlockMapJson(s.map->liveMap, layer.blocks, layer.blockPlacements, BlockPaletteBanks(s),
                                             &layer.chunks, &layer.chunkPlacements);
  if (!BfWriteFile(a.Text("path"), text)) return Result::Fail("The file couldn't be written.");
  parts.context.SetStatus("Exported the block map.");
  return Result::Ok();
}

// Takes the preset first and then lays the given sizes, limits and compression over it; in the
// other order the preset would wipe them out. The layer is assigned only at the end, so a refused
// preset leaves it as it was.
Result FormatCommand(const MapCommandParts& parts, const Args& a) {
  Session& s = *parts.context.ActiveSession();
  MapLayerInfo& layer = BfLayer(s);
  // Starts from a copy of the layer's format, which is what lets "custom" begin with the current
  // options.
  BlockFormat f = layer.blockFormat;
  std::string error;
  if (!BfPresetFormat(parts, a, f, error)) return Result::Fail(error);
  bool given = false;
  // Asks whether the argument was given and doesn't look at its value, because 0 is a real choice
  // here: no chunks, or no limit.
  auto take = [&](const char* name, int32_t& field) {
    if (!a.Given(name)) return;
    field = a.Int(name);
    given = true;
  };
  take("blockw", f.blockWidth);
  take("blockh", f.blockHeight);
  take("chunkw", f.chunkWidth);
  take("chunkh", f.chunkHeight);
  take("banks", f.banks);
  take("maxblocks", f.mostBlocks);
  take("maxchunks", f.mostChunks);
  if (a.Given("pack")) {
    const std::string pack = a.Text("pack");
    // One argument sets all three parts alike: 0 none, 1 kosinski, 2 moduled. Left out, each part
    // keeps what the preset has, which may differ between them.
    f.blocksPack = f.chunksPack = f.layoutPack = uint8_t(pack == "kosinski" ? 1 : pack == "moduled" ? 2 : 0);
    given = true;
  }
  // sonic1 with maxblocks=500 is no longer the preset, so its id becomes "custom". A free format
  // keeps its empty id even with sizes given, so block.export_format and block.import_format still
  // refuse it.
  if (given && !f.id.empty()) f.id = "custom";
  layer.blockFormat = f;
  // The problems found earlier were measured against the old format, so they're hidden until the
  // next check.
  parts.objects.blockPainting.checkShown = false;
  return Result::Ok(BlockFormatTitle(f));
}

Result FormatSaveCommand(const MapCommandParts& parts, const Args& a) {
  const std::string name = a.Text("name");
  if (name.empty()) return Result::Fail("The format needs a name.");
  Session& s = *parts.context.ActiveSession();
  MapLayerInfo& layer = BfLayer(s);
  // Writing the format to text and reading it back gives the name and id exactly as the settings
  // will return them. The reply still quotes the name as typed.
  const std::string text = BlockFormat::ToText(layer.blockFormat, name);
  BlockFormat saved = layer.blockFormat;
  std::string savedName;
  BlockFormat::FromText(text, saved, savedName);
  // A name with ";" or "=" is kept with blanks in their place: the saved name.
  parts.objects.RemoveSavedBlockFormats(savedName);
  // Added only after the old entries of that name are gone: this keeps one entry a name, and the
  // other way round the removal would take the new entry too.
  parts.context.UserSettings().block_format.push_back(text);
  parts.context.SaveSettings();
  // The layer takes on the saved format's id, so it counts as using that format from now on. This
  // is the part of the command that the undo step covers.
  layer.blockFormat.id = saved.id;
  return Result::Ok("Saved " + Quoted(name) + ".");
}

// Works on the settings alone. Each layer holds its own copy of its format, so forgetting one
// changes no map. Nothing is saved when no entry had the name.
Result FormatForgetCommand(const MapCommandParts& parts, const Args& a) {
  const std::string name = a.Text("name");
  if (!parts.objects.RemoveSavedBlockFormats(name))
    return Result::Fail("There's no saved format " + Quoted(name) + ".");
  parts.context.SaveSettings();
  return Result::Ok();
}

// Succeeds even when there are problems: they're the answer, not a failure. Two problems give two
// lines, with no line break after the last.
Result CheckCommand(const MapCommandParts& parts, const Args&) {
  Session& s = *parts.context.ActiveSession();
  BfRunCheck(parts, s);
  const auto& problems = parts.objects.blockPainting.checkProblems;
  if (problems.empty()) return Result::Ok("It all fits.");
  std::string text;
  for (const std::string& p : problems) text += (text.empty() ? "" : "\n") + p;
  return Result::Ok(text);
}

// The layout a layer writes: its chunk grid when `chunks`, else its block grid.
LayoutGrid BfLayout(const MapLayerInfo& layer, const TileMap& grid, bool chunks) {
  // For an 8 x 4 map with 2 x 2 blocks the block grid is 4 x 2; with chunks of 2 x 1 blocks the
  // chunk grid is 2 x 2. The cells' map is passed in because the active layer's differs from the
  // other layers'.
  LayoutGrid g;
  if (chunks) {
    BlockGridChunks(layer.blocks, layer.chunks, grid.width, grid.height, g.across, g.down);
    g.placements = layer.chunkPlacements;
  } else {
    layer.blocks.GridSize(grid.width, grid.height, g.across, g.down);
    g.placements = layer.blockPlacements;
  }
  return g;
}

// Goes through every refusal about the format, chunks and background before the first file is
// written. Then it gathers the layouts and, if wanted, the art, writes one file for each suffix,
// and checks the fit last.
Result ExportFormatCommand(const MapCommandParts& parts, const Args& a) {
  Session& s = *parts.context.ActiveSession();
  const MapLayerInfo& layer = BfLayer(s);
  const BlockFormat& f = layer.blockFormat;
  if (f.id.empty()) return Result::Fail("The layer has no machine format (block.format sets one); block.export writes JSON.");
  // The format decides what the layout places, not the layer: a layer with chunks under a format
  // without them is written as its plain block grid.
  const bool formatChunks = f.chunkWidth >= 1;
  const bool layerChunks = layer.chunks.width >= 1 && layer.chunks.height >= 1;
  if (formatChunks && !layerChunks)
    return Result::Fail("The format places chunks: group the blocks into chunks first (block.chunks).");
  const LayoutGrid layout = BfLayout(layer, s.map->liveMap, formatChunks);

  LayoutGrid background;
  const bool withBackground = a.Given("bg");
  if (withBackground) {
    const int32_t n = a.Int("bg");
    // The active layer is already the foreground, so it can't be the background too. Negative
    // numbers are kept out by the parameter's range.
    if (n >= s.map->LayerCount() || n == s.map->activeLayer)
      return Result::Fail("Layer " + std::to_string(n) + " can't be the background.");
    const MapLayerInfo& other = s.map->layers[size_t(n)];
    // Both layouts are written against one set of blocks and chunks, so a number has to mean the
    // same in each. Chunks are compared only if the format places them.
    if (!(other.blocks == layer.blocks) || (formatChunks && !(other.chunks == layer.chunks)))
      return Result::Fail("Layer " + std::to_string(n) + " doesn't use the same blocks and chunks (block.share makes it).");
    background = BfLayout(other, LayerTileMap(s, n), formatChunks);
  }

  LevelArt art;
  bool withArt = false;
  // The tile set is flattened only for formats that write art or a palette. If the layer has no
  // tile set, the export goes on without them.
  if (f.artKind != 0 || f.paletteKind != 0) {
    if (const Document* tiles = parts.context.TileSets().LayerTileSet(*s.map, s.map->activeLayer)) {
      const Document& d = *tiles;
      // What goes out is the current frame with its visible layers, so hiding a layer in the tile
      // set changes the exported art.
      art.pixels = d.FlattenFrame(d.currentFrame, d.VisibleLayerMask());
      art.width = d.width;
      art.height = d.height;
      // The tile size comes from the map, since the picture's width and height alone don't say how
      // it's cut up.
      art.tileWidth = s.map->liveMap.tileWidth;
      art.tileHeight = s.map->liveMap.tileHeight;
      if (!d.palettes.empty()) art.palette = d.palettes[0].WithBankColours();
      withArt = true;
    }
  }
  // A null pointer tells the writer there's no background or no art, which isn't the same as an
  // empty one.
  const std::vector<MachineFile> files = WriteBlockMapFiles(f, layer.blocks, layer.chunks, layout,
                                                            withBackground ? &background : nullptr,
                                                            withArt ? &art : nullptr);
  // Used as a bare prefix: "levels/one" and the suffix ".blocks.bin" give "levels/one.blocks.bin".
  // The first file that can't be written ends the command, with those before it already on disk.
  const std::string base = a.Text("path");
  for (const MachineFile& file : files)
    if (!BfWriteFile(base + file.suffix, std::string(file.bytes.begin(), file.bytes.end())))
      return Result::Fail("The file " + base + file.suffix + " couldn't be written.");
  // The check comes after the writing because a problem doesn't stop the export; it's only counted
  // in the message.
  BfRunCheck(parts, s);
  std::string message = "Wrote " + std::to_string(files.size()) + " files for " + BlockFormatTitle(f) + ".";
  const size_t problems = parts.objects.blockPainting.checkProblems.size();
  if (problems > 0)
    message += " " + std::to_string(problems) + (problems == 1 ? " thing doesn't" : " things don't") +
               " fit the format (Block map panel).";
  parts.context.SetStatus(message);
  return Result::Ok(message);
}

// Reads and judges everything first and changes the map only when no refusal is left, so a missing
// file or a wrong `bg` leaves the layers as they were. The background layer, if asked for, gets
// the same blocks, chunks and format.
Result ImportFormatCommand(const MapCommandParts& parts, const Args& a) {
  Session& s = *parts.context.ActiveSession();
  MapLayerInfo& active = BfLayer(s);
  // A copy, as the loop below assigns it to each layer it fills, the active one included.
  const BlockFormat f = active.blockFormat;
  if (f.id.empty()) return Result::Fail("The layer has no machine format (block.format sets one).");
  // 0 means no width was given; the parameter itself starts at 1, so the two can't be confused.
  const int32_t hint = a.Given("across") ? a.Int("across") : 0;
  const std::string base = a.Text("path");
  std::string problem;
  // The level reader asks by suffix and this adds the base name. Both captures are references to
  // locals that outlive the call.
  const LevelFileReader reader = [&base, &problem](const std::string& suffix, std::vector<uint8_t>& bytes) {
    return ReadWholeLevelFile(base + suffix, bytes, &problem);
  };
  LevelFiles level;
  std::string error;
  // A sentence left by the file reading names the cause more closely, so it goes before the
  // general error.
  if (!ReadBlockMapFiles(f, reader, hint, level, error)) return Result::Fail(problem.empty() ? error : problem);
  // Stays -1 without a background; since layers count from 0, the loop can tell the two cases
  // apart.
  int32_t bg = -1;
  if (a.Given("bg")) {
    bg = a.Int("bg");
    if (bg >= s.map->LayerCount() || bg == s.map->activeLayer)
      return Result::Fail("Layer " + std::to_string(bg) + " can't take the background.");
    if (!level.HasBackground()) return Result::Fail("These files have no background layout.");
  }
  const int32_t banks = BlockPaletteBanks(s);
  // Pass 0 fills the active layer and pass 1 the background. `which` also picks the level's layout
  // in SizeLevelGrid, so the passes can't be swround.
  for (int32_t which = 0; which < (bg >= 0 ? 2 : 1); ++which) {
    const int32_t index = which == 0 ? s.map->activeLayer : bg;
    MapLayerInfo& layer = s.map->layers[size_t(index)];
    layer.blocks = level.blocks;
    // A format without chunks clears those the layer had, which would otherwise point at blocks
    // that are gone.
    layer.chunks = f.chunkWidth >= 1 ? level.chunks : BlockMap{};
    layer.blockFormat = f;
    f.SizeLevelGrid(level, which, LayerTileMap(s, index), layer.blockPlacements, layer.chunkPlacements, banks);
    if (which == 1) {
      // Looked up after SizeLevelGrid, so the marked area has the new size.
      const TileMap& grid = LayerTileMap(s, index);
      MarkMapLayerChanged(*s.map, index, IntRect{0, 0, grid.width - 1, grid.height - 1});
    }
  }
  const TileMap& live = s.map->liveMap;
  // The rectangle's corners are inclusive, hence the - 1: an 8 x 4 map is marked from (0, 0) to
  // (7, 3).
  MarkMapLayerChanged(*s.map, s.map->activeLayer, IntRect{0, 0, live.width - 1, live.height - 1});
  ++s.editCounter;
  // The layout may have given the map another size, so the canvas has to follow it.
  parts.maps.FitMapCanvas(&s);
  BlockPainting& bp = parts.objects.blockPainting;
  bp.checkShown = false;
  // The old brushes numbered blocks and chunks that have just been replaced, so both go back to
  // number 0 without flips.
  bp.blockBrush = BlockPlacement{0, 0, 0, 0, 0};
  bp.chunkBrush = BlockPlacement{0, 0, 0, 0, 0};

  std::string message = "Read " + std::to_string(level.blocks.blocks.size()) + " blocks";
  if (level.chunks.width >= 1 && level.chunks.height >= 1)
    message += ", " + std::to_string(level.chunks.blocks.size()) + " chunks";
  message += " and a " + std::to_string(level.across) + " x " + std::to_string(level.down) + " layout.";
  // A tile size of 0 in the format means it doesn't mind. Any other difference is only mentioned,
  // since the level has been read by then.
  if ((f.tileWidth != 0 && f.tileWidth != live.tileWidth) || (f.tileHeight != 0 && f.tileHeight != live.tileHeight))
    message += " (The map's tiles are " + std::to_string(live.tileWidth) + " x " + std::to_string(live.tileHeight) +
               "; the format's are " + std::to_string(f.tileWidth) + " x " + std::to_string(f.tileHeight) + ".)";
  parts.context.SetStatus(message);
  return Result::Ok(message);
}

// Needs no open map: `f` starts as a default format, not a layer's. That is why "custom", which
// changes current options, isn't among this command's presets.
Result OpenLevelCommand(const MapCommandParts& parts, const Args& a) {
  BlockFormat f;
  std::string error;
  if (!BfPresetFormat(parts, a, f, error)) return Result::Fail(error);
  const int32_t hint = a.Given("across") ? a.Int("across") : 0;
  if (!parts.objects.OpenMachineLevel(a.Text("path"), f, hint, error)) return Result::Fail(error);
  return Result::Ok();
}

cmd::Param PathParam(const char* help) {
  return MakeParam("path", ParamType::FilePath, help, "", true, cmd::kNoMin, cmd::kNoMax, {});
}
// Saving and forgetting need a name, but with a preset it matters only for "saved", so there it's
// optional and a missing one fails in the lookup.
cmd::Param NameParam(const char* help, bool required) {
  return MakeParam("name", ParamType::Text, help, "", required, cmd::kNoMin, cmd::kNoMax, {});
}

}  // namespace

// Registers each command with its handler and the check that runs before it. The lambdas copy
// `parts`, since they're called long after this function has returned. Commands that need blocks
// use the block-map check; block.format and block.import_format need only a map, as the layer may
// not have blocks yet. The steps at the end cover just the commands that change a layer.
void AddBlockFileCommands(const MapCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  auto map = [parts] { return parts.context.ReadyCheck(CanvasNeed::Map); };
  auto blocks = [parts] { return parts.objects.BlockMapReadyCheck(); };
  Register(r, "block.export", "Export block map",
           "Writes the active layer's blocks, layout and spot changes as JSON (documented in the file), for game code.",
           {PathParam("The .json file.")}, [parts](const Args& a) { return ExportJsonCommand(parts, a); }, blocks,
           Flags::Recorded);
  Register(r, "block.format", "Block map format",
           "Sets the machine the active layer's blocks are for (its sizes, limits and files: block.check, "
           "block.export_format, block.import_format). The sizes, limits and compression given change the preset's "
           "(making it custom).",
           {MakeParam("preset", ParamType::Choice,
                      "free (no machine), sonic1, sonic2, sonic3k, nes (Super Mario Bros. style metatiles), nes32 (Mega "
                      "Man style 32 x 32), smw (SNES Map16), zelda (screens of columns), metroid (rooms of "
                      "structures), custom (the current options, to change) or saved (one saved with "
                      "block.format_save: give its name).",
                      "", true, cmd::kNoMin, cmd::kNoMax,
                      {"free", "sonic1", "sonic2", "sonic3k", "nes", "nes32", "smw", "zelda", "metroid", "custom",
                       "saved"}),
            NameParam("preset saved: the saved format's name.", false),
            WholeParam("blockw", "Block width in cells.", "", false, 1, 256),
            WholeParam("blockh", "Block height in cells.", "", false, 1, 256),
            WholeParam("chunkw", "Chunk width in blocks (0: none).", "", false, 0, 256),
            WholeParam("chunkh", "Chunk height in blocks.", "", false, 0, 256),
            WholeParam("banks", "Palette banks (0: any).", "", false, 0, 256),
            WholeParam("maxblocks", "Most blocks (0: any).", "", false, 0, 16777216),
            WholeParam("maxchunks", "Most chunks (0: any).", "", false, 0, 16777216),
            MakeParam("pack", ParamType::Choice,
                      "Compress the files: none, kosinski or moduled (moduled Kosinski, Sonic 3 & Knuckles); left "
                      "out: as the preset has them.",
                      "", false, cmd::kNoMin, cmd::kNoMax, {"none", "kosinski", "moduled"})},
           [parts](const Args& a) { return FormatCommand(parts, a); }, map, Flags::Recorded);
  Register(r, "block.format_save", "Save block map format",
           "Saves the active layer's format, with all its options, under a name: it's then in the Machine drop-down "
           "(and block.format{preset = \"saved\", name}) for every map. A name already saved is replaced.",
           {NameParam("The format's name.", true)}, [parts](const Args& a) { return FormatSaveCommand(parts, a); }, map,
           Flags::Recorded);
  // Has no ready check and no undo step: it touches the settings and works without a map.
  Register(r, "block.format_forget", "Forget a saved block map format",
           "Takes a saved format out of the Machine drop-down (maps already using it keep its options).",
           {NameParam("The format's name.", true)},
           [parts](const Args& a) { return FormatForgetCommand(parts, a); }, {},
           Flags::Recorded);
  // Marked as changing nothing because the map stays the same, though the panel's list of problems
  // is renewed.
  Register(r, "block.check", "Check the block map",
           "What in the active block map doesn't fit its format (block.format): one line each, or \"It all fits.\"",
           {}, [parts](const Args& a) { return CheckCommand(parts, a); }, blocks, Flags::ChangesNothing);
  Register(r, "block.export_format", "Export block map for the machine",
           "Writes the active block map as its format's files, beside `path` (a name without an extension): "
           "path.blocks.bin (the cells as the machine's tile words), path.chunks.bin (the chunks' block words), "
           "path.layout.bin, and for one-palette blocks path.palettes.bin (Zelda: path.columns.bin, .column_dirs.bin "
           "and .screens.bin for the chunks; Metroid: path.structures.bin, .rooms.bin and their _ptrs files, the "
           "layout the world map). bg: another layer (from 0) using the same blocks and chunks, written as the "
           "background (Sonic 2: each layout row's second half; otherwise path.bg.layout.bin).",
           {PathParam("The files' name, without an extension."), WholeParam("bg", "The background layer.", "", false, 0, 255)},
           [parts](const Args& a) { return ExportFormatCommand(parts, a); }, blocks, Flags::Recorded);
  Register(r, "block.import_format", "Import block map from the machine",
           "Reads a level in the active layer's format (block.format) from its files beside `path` (a name without "
           "an extension: path.blocks.bin, path.chunks.bin, path.layout.bin, path.palettes.bin, decompressed as the "
           "format keeps them) into the active layer: its blocks, chunks and placements, and every cell, the layer "
           "sized to the layout. The map's tile set should hold the level's tiles (in order). bg: a layer (from 0) "
           "to fill with the level's background too (Sonic).",
           {PathParam("The files' name, without an extension."),
            WholeParam("across", "The layout's width in placements, for layouts that don't keep it (a byte or word each).",
                       "", false, 1, 65535),
            WholeParam("bg", "The layer for the background.", "", false, 0, 255)},
           [parts](const Args& a) { return ImportFormatCommand(parts, a); }, map, Flags::Recorded);
  Register(r, "block.open_level", "Open a game level",
           "Opens a level kept as a game keeps it, from its files beside `path` (a name without an extension: "
           "path.blocks.bin, path.chunks.bin, path.layout.bin, and path.art.bin and path.palette.bin if they're "
           "there): its art as a tile set picture (without art, each tile a plain square), and a map of its blocks "
           "and chunks drawn from it (with a background layer when the level has one).",
           {PathParam("The files' name, without an extension."),
            MakeParam("preset", ParamType::Choice,
                      "The level's format: sonic1, sonic2, sonic3k, nes, nes32, smw, zelda, metroid, or saved (one "
                      "saved with block.format_save: give its name).",
                      "", true, cmd::kNoMin, cmd::kNoMax,
                      {"sonic1", "sonic2", "sonic3k", "nes", "nes32", "smw", "zelda", "metroid", "saved"}),
            NameParam("preset saved: the saved format's name.", false),
            WholeParam("across", "The layout's width, for layouts that don't keep it (a byte or word each).", "", false,
                       1, 65535)},
           [parts](const Args& a) { return OpenLevelCommand(parts, a); }, {}, Flags::Recorded);
  // Each change is one map-layers step, made by the registry.
  cmd::ScopeSteps(r, cmd::UndoScope::MapLayers, {
    {"block.format", "Block map format"},
    {"block.format_save", "Block map format"},
    {"block.import_format", "Import block map"},
  });
}

}  // namespace qrl::appcmd
