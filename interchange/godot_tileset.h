#pragma once
// Godot tile sets as a scene import meets them: a layer's tile_set
// reference followed into the scene or into a .tres file, each atlas source
// turned into one tile set of the imported map with its own range of global
// ids, and the alternative tiles' flips kept for the cells. Godot resource
// paths (res:// or relative) become file paths here, never outside the
// project's folder.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "interchange/godot_resource.h"
#include "interchange/tiled_map.h"

namespace qrl {

// How a scene import reaches files, so that tests and fuzzers can serve them
// from memory. Each may be left empty: nothing exists, nothing reads.
struct GodotFiles {
  std::function<bool(const std::filesystem::path& path)> exists;
  GodotTextReader readText;
  // A picture's size in pixels: true, or false with a sentence in `error`.
  std::function<bool(const std::filesystem::path& path, int32_t& width, int32_t& height, std::string& error)>
      pictureSize;
};
// The disk, pictures measured from a PNG file's header.
GodotFiles GodotDiskFiles();

// Appends `sentence` to `notes` unless it is there already.
void AddNoteOnce(std::vector<std::string>& notes, const std::string& sentence);

struct GodotPathResolver {
  std::filesystem::path projectFolder;  // the folder holding "project.godot"
  std::filesystem::path scenePath;      // the scene being imported
  const GodotFiles* files = nullptr;

  // The file a path text of `holder` names: res:// paths under the project
  // folder (or, missing there, the file of that name beside the scene),
  // other texts from the holder's folder. Empty for a path that leads out
  // of the project folder: such a file is never read.
  std::filesystem::path Resolve(const std::string& text, const GodotResource& holder) const;
};

// One atlas source of a tile set.
struct GodotAtlas {
  int32_t tilesetIndex = -1;  // its tile set in the imported map's `tilesets`
  int32_t columns = 1;
  int32_t rows = 1;
  int32_t firstId = 1;  // global id of its tile (0, 0)
  // Flip bits (0x1000 across, 0x2000 down, 0x4000 transpose) of the
  // alternative tiles, by atlas x, atlas y and alternative id.
  std::map<std::tuple<int32_t, int32_t, int32_t>, int32_t> alternatives;
};

// One TileSet resource.
struct GodotTileSet {
  int32_t tileWidth = 16;
  int32_t tileHeight = 16;
  int32_t tileShape = 0;       // 0 square, 1 isometric, 2 half-offset square, 3 hexagon
  int32_t tileLayout = 0;      // 0 stacked ... 5 diamond down
  int32_t tileOffsetAxis = 0;  // 0 horizontal, 1 vertical
  std::map<int32_t, GodotAtlas> sources;  // by Godot source id
};

// What one scene import shares while it reads tile sets.
struct GodotSceneReader {
  GodotPathResolver resolver;
  std::vector<std::string>& notes;
  std::deque<GodotResource> files;  // .tres files read, kept so their sections stay put
  std::map<std::string, int32_t> tileSetKeys;
  std::vector<GodotTileSet> tileSets;
  int64_t nextId = 1;
  TiledMap& map;

  GodotSceneReader(TiledMap& target, std::vector<std::string>& notesList) : notes(notesList), map(target) {}
};

// The tile set a `tile_set` value names, read once per import: its index in
// `reader.tileSets`, or -1 when it names none that can be read.
int32_t ReadGodotTileSet(GodotSceneReader& reader, const GodotResource& holder, const std::string& value);
// Reads a TileSetAtlasSource section into `atlas` and appends its tile set
// to the map; false, appending nothing, when it has no picture reference.
bool ReadGodotAtlasSource(GodotSceneReader& reader, const GodotResource& holder, const GodotSection& section,
                          const GodotTileSet& tileSet, GodotAtlas& atlas);

}  // namespace qrl
