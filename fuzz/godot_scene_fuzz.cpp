// The Godot scene reader with its tile sets on any text: a refusal is one
// sentence; a read map has a usable size and tile size, every layer holds
// exactly its cells, every cell's id lies in a tile set's range, nothing
// outside the project folder is asked for, and a second read gives the same
// record.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "interchange/godot_scene.h"

namespace {

using namespace qrl;

// A tile set beside the scene, and the pictures its atlases name.
GodotFiles ServedGodotFiles() {
  GodotFiles files;
  files.exists = [](const std::filesystem::path& p) {
    const std::string s = p.lexically_normal().generic_string();
    if (s.rfind("/p/", 0) != 0) fuzz::Fail("nothing outside the project is asked for", s);
    return s == "/p/project.godot" || s == "/p/tiles.png" || s == "/p/set.tres";
  };
  files.readText = [](const std::filesystem::path& p, std::string& text) {
    const std::string s = p.lexically_normal().generic_string();
    if (s.rfind("/p/", 0) != 0) fuzz::Fail("nothing outside the project is read", s);
    if (s != "/p/set.tres") return false;
    text =
        "[gd_resource type=\"TileSet\" load_steps=3 format=3]\n"
        "[ext_resource type=\"Texture2D\" path=\"res://tiles.png\" id=\"1\"]\n"
        "[sub_resource type=\"TileSetAtlasSource\" id=\"A\"]\ntexture = ExtResource(\"1\")\n"
        "0:0/1 = 1\n0:0/1/flip_h = true\n"
        "[resource]\ntile_shape = 3\nsources/0 = SubResource(\"A\")\n";
    return true;
  };
  files.pictureSize = [](const std::filesystem::path& p, int32_t& w, int32_t& h, std::string& error) {
    const std::string s = p.lexically_normal().generic_string();
    if (s.rfind("/p/", 0) != 0) fuzz::Fail("no picture outside the project is read", s);
    if (s != "/p/tiles.png") {
      error = "Could not open the file.";
      return false;
    }
    w = 64;
    h = 32;
    return true;
  };
  return files;
}

}  // namespace

QRL_FUZZ_TARGET(godot_scene_fuzz) {
  static const GodotFiles files = ServedGodotFiles();
  const std::string text(reinterpret_cast<const char*>(data), size);
  TiledMap map;
  std::string error;
  if (!ReadGodotSceneText(text, "/p/levels/scene.tscn", map, error, files)) {
    if (error.empty()) fuzz::Fail("a refusal gives a sentence");
    return 0;
  }
  if (map.width < 1 || map.height < 1 || map.width > 65535 || map.height > 65535) fuzz::Fail("map size");
  if (map.tileWidth < 1 || map.tileHeight < 1) fuzz::Fail("tile size");
  if (map.layers.empty()) fuzz::Fail("a read scene has layers");
  for (const TiledLayer& layer : map.layers) {
    if (layer.width != map.width || layer.height != map.height) fuzz::Fail("layers take the map's size");
    if (layer.cells.size() != size_t(layer.width) * size_t(layer.height)) fuzz::Fail("a layer holds its cells");
    for (uint32_t cell : layer.cells) {
      uint32_t local = 0;
      if (cell != 0 && !FindTiledTileset(map, cell, local)) fuzz::Fail("a cell's id lies in a tile set");
    }
  }
  TiledMap again;
  std::string againError;
  if (!ReadGodotSceneText(text, "/p/levels/scene.tscn", again, againError, files) || !(again == map))
    fuzz::Fail("a second read gives the same record");
  return 0;
}
