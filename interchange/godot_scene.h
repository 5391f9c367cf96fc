#pragma once
// Opening a Godot 4 scene (.tscn) as a tile map: its TileMapLayer nodes and
// the layers of older TileMap nodes, their tile sets followed, their cells
// decoded into an imported map record of global tile ids with flip bits.
// Other nodes are counted in one note.
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "interchange/godot_tileset.h"
#include "interchange/tiled_map.h"

namespace qrl {

// What a node passes on to its children.
struct GodotNodePlace {
  double x = 0;
  double y = 0;
  bool visible = true;
  float alpha = 1.0f;
};

// One map layer found in a scene.
struct GodotLayer {
  std::string name;
  bool enabled = true;
  float alpha = 1.0f;
  double x = 0;
  double y = 0;
  int32_t tilesetIndex = -1;  // into the reader's tileSets
  // 12-byte cell records: x, y (signed 16-bit), source id, atlas x, atlas y,
  // alternative (bits 0-11 the id, 12 flip across, 13 flip down, 14
  // transpose), all little-endian.
  std::vector<uint8_t> cells;
};

inline constexpr const char* GodotProjectFileName = "project.godot";

// The project a file at `folder` belongs to: the nearest folder at or above
// it that holds the project file, as `files` see them; `folder` itself when
// none does.
std::filesystem::path GodotProjectFolder(const std::filesystem::path& folder, const GodotFiles& files);

// Reads the scene at `path` into `map` (reset first): true, with `map.notes`
// saying what did not come across, or false with a sentence in `error`.
bool LoadGodotScene(const std::string& path, TiledMap& map, std::string& error);
// The same through `files` (every file the scene names is reached through
// them, the project file's search included).
bool LoadGodotScene(const std::filesystem::path& path, TiledMap& map, std::string& error, const GodotFiles& files);
// The same on a scene's text, as if read from `path`.
bool ReadGodotSceneText(std::string_view text, const std::filesystem::path& path, TiledMap& map, std::string& error,
                        const GodotFiles& files);

// A cell's place on the map's grid for a tile shape, layout and offset axis
// (Godot's numbers): (x, y) on plain grids; on offset grids one coordinate
// along the rows or columns and one doubled across them.
std::pair<int64_t, int64_t> GodotCellToGrid(int32_t shape, int32_t layout, int32_t offsetAxis, int64_t x, int64_t y);

}  // namespace qrl
