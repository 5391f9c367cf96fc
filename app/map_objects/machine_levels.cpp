/*
 * Turns a game level kept in several files that share a base path into two canvases: a tile-set
 * picture and a map drawn from it. OpenMachineLevel runs the whole course: it reads the files
 * through a callback into a LevelFiles, has MakeLevelTileSet build the picture, makes the map
 * session on that picture and then hands it one or two layers. The picture must be open before the
 * map, which takes it as its tile set. Saved block formats are lines of text in the user settings,
 * and they are parsed anew at each lookup.
 */
#include "app/map_objects/machine_levels.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/map_objects/map_objects_module.h"
#include "app/content_kind.h"
#include "app/maps/map_layers.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/session.h"
#include "base/utf8.h"
#include "commands/command_line.h"
#include "document/document.h"
#include "platform/settings.h"
#include "machines/builtin_systems.h"
#include "mapobjects/block_format.h"
#include "app/file_type.h"
#include "platform/safe_file.h"
#include "retro/block_level_files.h"

namespace qrl {

// Lines that don't parse are passed over, and the first one saved under the name wins. `format` is
// written only on success, so a caller's value outlives a failed search.
bool MapObjectModule::FindSavedBlockFormat(const std::string& name, BlockFormat& format) const {
  for (const std::string& text : context_.UserSettings().block_format) {
    BlockFormat f;
    std::string saved;
    if (BlockFormat::FromText(text, f, saved) && saved == name) {
      format = f;
      return true;
    }
  }
  return false;
}

// Takes out every line saved under the name, duplicates included. The shorter list is what tells
// the caller that something went.
bool MapObjectModule::RemoveSavedBlockFormats(const std::string& name) {
  auto& list = context_.UserSettings().block_format;
  const size_t before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const std::string& text) { return IsSavedFormatNamed(text, name); }),
             list.end());
  return list.size() < before;
}

// The order of the endings matters: "zone.map.bin" with {".bin", ".map.bin"} gives "zone.map", so
// a longer ending has to come before a shorter one that it contains. Letter case counts.
std::string LevelBaseFromPath(const std::string& path, const std::vector<std::string>& endings) {
  for (const std::string& e : endings)
    if (path.size() > e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0)
      return path.substr(0, path.size() - e.size());
  return path;
}

bool ReadWholeLevelFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* problem) {
  std::string error;
  if (ReadFileBytes(PathFromUtf8(path), bytes, error)) return true;
  // Nothing of a half-finished read may reach the caller.
  bytes.clear();
  // A file that is there but can't be read says why; a missing one is the
  // level reader's to name (some of a level's files may be left out).
  std::error_code ec;
  // The error_code form of exists() answers false where the other form would throw.
  if (problem && std::filesystem::exists(PathFromUtf8(path), ec)) *problem = path + ": " + error;
  return false;
}

std::unique_ptr<Document> MakeLevelTileSet(const BlockFormat& format, const LevelFiles& level) {
  // The machine: the Mega Drive for its colours, else one whose guns have 5 bits.
  const std::vector<SystemProfile>& systems = BuiltInSystems();
  // If neither search finds a machine, the first built-in system stands in, so the list must hold
  // at least one.
  const SystemProfile* machine = nullptr;
  if (format.paletteKind != 2 && format.artKind != 3) {
    for (const SystemProfile& s : systems)
      if (s.group == "Sega" && s.name == "Mega Drive") machine = &s;
  } else {
    for (const SystemProfile& s : systems)
      if (s.model == ColourModel::Bits && std::min({s.RedBits(), s.GreenBits(), s.BlueBits()}) >= 5) {
        machine = &s;
        break;
      }
  }
  if (!machine) machine = &systems[0];

  int64_t tiles = int64_t(level.artTiles.size());
  // Without art the tile count comes from the blocks: a highest tile number of 40 gives 41 tiles,
  // so each number in use has a square to show up to the picture's limit. No cells at all leave
  // -1, which becomes 0.
  if (level.artTiles.empty()) {
    int64_t highest = -1;
    for (const Block& b : level.blocks.blocks)
      for (const TileCell& c : b.cells) highest = std::max<int64_t>(highest, c.tile);
    tiles = highest + 1;
  }
  // A picture is at most 8192 pixels tall: 1024 rows of 16 tiles.
  const int64_t drawn = std::min<int64_t>(std::max<int64_t>(tiles, 1), 16 * 1024);
  // OpenMachineLevel falls back to 4 banks in the same way. The two must agree, or the map would
  // count on other banks than the picture's palette has.
  const int32_t banks = format.banks >= 1 ? format.banks : 4;
  ScreenMode mode;
  mode.name = "Tiles 8 x 8";
  mode.width = 128;
  // Rounds up to whole rows of 16 tiles: 41 tiles make (41 + 15) / 16 = 3 rows, 24 pixels. With no
  // tiles the picture is still one row tall, never of height 0.
  mode.height = tiles == 0 ? 8 : int32_t(8 * ((std::min<int64_t>(tiles, 16 * 1024) + 15) / 16));
  mode.maxColours = std::min(256, 16 * banks);
  std::vector<uint8_t> numbers(size_t(mode.width) * size_t(mode.height), 0);
  for (int64_t i = 0; i < drawn; ++i) {
    const int64_t left = (i % 16) * 8, top = (i / 16) * 8;
    for (int32_t y = 0; y < 8; ++y)
      for (int32_t x = 0; x < 8; ++x) {
        const size_t at = size_t(top + y) * size_t(mode.width) + size_t(left + x);
        if (at >= numbers.size()) continue;
        numbers[at] = size_t(i) < level.artTiles.size() ? level.artTiles[size_t(i)][size_t(y * 8 + x)]
                                                         : uint8_t(i % 15 + 1);
      }
  }
  std::unique_ptr<Document> document = MakeDocument(*machine, mode, std::move(numbers));
  std::vector<Rgb> colours = level.palette;
  if (colours.empty()) {
    for (int32_t i = 0; i < 16 * banks; ++i) {
      // Steps of 17 run each bank from black to full white: entry 15 is 255, and entry 16 starts
      // again at 0.
      const uint8_t grey = uint8_t((i % 16) * 17);
      colours.push_back({grey, grey, grey});
    }
  }
  // Colours past 256 become the palette's bank colours.
  while (colours.size() < 16) colours.push_back(Rgb{});
  if (document->palettes.empty()) document->palettes.resize(1);
  document->palettes[0].SetColours(colours);
  if (!document->layers.empty()) document->layers[0].name = "Tiles";
  document->changed = true;
  return document;
}

// Returns the map's session, or null with `error` set. The files are read before any canvas is
// opened, so a level that can't be read changes nothing on screen.
Session* MapObjectModule::OpenMachineLevel(const std::string& base, const BlockFormat& format, int32_t acrossHint,
                               std::string& error) {
  LevelFiles level;
  std::string problem;
  // The level reader asks for files by suffix, and the base is put in front here. `problem` ends
  // up naming the last file that was there but couldn't be read, and it takes the place of the
  // reader's own message when the read fails.
  const LevelFileReader reader = [&base, &problem](const std::string& suffix, std::vector<uint8_t>& bytes) {
    return ReadWholeLevelFile(base + suffix, bytes, &problem);
  };
  if (!ReadBlockMapFiles(format, reader, acrossHint, level, error)) {
    if (!problem.empty()) error = problem;
    return nullptr;
  }
  // A base that ends in a separator has no file name, so the whole base serves as the name.
  std::string name = PathToUtf8(PathFromUtf8(base).filename());
  if (name.empty()) name = base;
  // Asked for before the new canvases open, but its views are closed only once the map is
  // complete, so a failure on the way leaves it in place.
  Session* replaced = context_.ReplaceableStartCanvas();

  Session* tiles = context_.OpenCanvas(MakeLevelTileSet(format, level), name + " tiles", false);
  tiles->gridWidth = tiles->gridHeight = 8;
  tiles->gridShown = true;
  tiles->SetKind(PictureContent());

  const int32_t banks = format.banks >= 1 ? format.banks : 4;
  // Builds the record of one layer, 0 for the foreground and 1 for the background. Both carry the
  // same blocks and format and differ in their name and in what SizeLevelGrid fills in.
  auto layerFor = [&](int32_t which, const char* layerName) {
    MapLayerInfo record;
    record.name = layerName;
    format.SizeLevelGrid(level, which, record.map, record.blockPlacements, record.chunkPlacements, banks);
    record.blocks = level.blocks;
    record.chunks = format.chunkWidth >= 1 ? level.chunks : BlockMap{};
    record.blockFormat = format;
    return record;
  };
  MapLayerInfo foreground = layerFor(0, "Foreground");
  // Only the size is given here. The cells come with the layer records in SetMapLayers.
  TileMap shell;
  shell.width = foreground.map.width;
  shell.height = foreground.map.height;
  Session* map = maps_.NewMapSession(*tiles, shell);
  if (!map) {
    error = "The level's map couldn't be made.";
    return nullptr;
  }
  map->name = name + " level";
  std::vector<MapLayerInfo> layers;
  const bool background = level.HasBackground();
  // Later layers lie above earlier ones, so the background goes in first. The foreground is then
  // layer 1, or layer 0 when it is alone, and is made the active one.
  if (background) layers.push_back(layerFor(1, "Background"));
  layers.push_back(std::move(foreground));
  maps_.SetMapLayers(*map, std::move(layers), background ? 1 : 0);
  const TileMap& live = map->map->liveMap;
  // The rectangle's far corner is inclusive, hence the minus one: a map 64 cells wide is marked
  // from 0 to 63.
  MarkMapLayerChanged(*map->map, map->map->activeLayer, IntRect{0, 0, live.width - 1, live.height - 1});
  maps_.FitMapCanvas(map);
  if (replaced) context_.CloseViewsOf(replaced);

  std::string status = "Opened " + name + " as " + BlockFormatTitle(format) + ": " +
                       std::to_string(level.blocks.blocks.size()) + " blocks";
  if (level.chunks.width >= 1 && level.chunks.height >= 1)
    status += ", " + std::to_string(level.chunks.blocks.size()) + " chunks";
  status += ", a " + std::to_string(level.across) + " x " + std::to_string(level.down) + " layout";
  if (background) status += " and its background";
  status += level.artTiles.empty() ? std::string("; no art file (each tile a plain square).")
                                   : "; " + std::to_string(level.artTiles.size()) + " tiles of art.";
  if (level.palette.empty()) status += " No palette file (grey ramps).";
  context_.SetStatus(status);
  return map;
}

}  // namespace qrl
