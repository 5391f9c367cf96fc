// What the Tiled map targets share: the files a map may name, served from
// memory, and the rules every read keeps.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "interchange/tiled_loader.h"

namespace qrl::fuzz {

// A tile set and a template in both of Tiled's forms.
inline bool ServeTiledFile(const std::string& path, std::string& text) {
  if (path == "tiles/terrain.tsx") {
    text = R"(<tileset name="terrain" tilewidth="16" tileheight="16" tilecount="8" columns="4">
      <image source="terrain.png" width="64" height="32"/>
      <wangsets><wangset name="w" type="mixed"><wangcolor name="g" color="#00ff00"/>
        <wangtile tileid="1" wangid="1,1,1,1,1,1,1,1"/></wangset></wangsets>
      <tile id="1"><properties><property name="solid" type="bool" value="true"/></properties>
        <animation><frame tileid="1" duration="100"/></animation>
        <objectgroup><object x="1" y="1" width="4" height="4"/></objectgroup></tile></tileset>)";
    return true;
  }
  if (path == "tiles/terrain.tsj") {
    text = R"({"name":"terrain","tilewidth":16,"tileheight":16,"tilecount":8,"image":"terrain.png",
      "tiles":[{"id":1,"properties":[{"name":"solid","type":"bool","value":true}],
        "animation":[{"tileid":1,"duration":100}]}]})";
    return true;
  }
  if (path == "templates/crate.tx") {
    text = R"(<template><tileset firstgid="1" source="../tiles/terrain.tsx"/>
      <object name="crate" type="box" gid="4" width="16" height="16">
        <properties><property name="weight" type="int" value="10"/></properties></object></template>)";
    return true;
  }
  if (path == "templates/crate.json") {
    text = R"({"type":"template","tileset":{"firstgid":1,"source":"../tiles/terrain.tsj"},
      "object":{"name":"crate","gid":4,"width":16,"height":16,"properties":[{"name":"w","type":"int","value":1}]}})";
    return true;
  }
  return false;
}

// Reads `text` as a Tiled map and checks what every read keeps: a refusal is
// one sentence; a map has a usable size and tile size and each layer holds
// exactly its cells; no allocation is larger than `perByte` bytes an input
// byte plus 8 bytes a cell of the largest layer the map may hold, and reading
// the same text again gives the same record. The JSON reader reads a parsed
// tree whose values take about a hundred bytes each, so a JSON text may ask
// for that much an input byte.
inline void CheckTiledRead(const uint8_t* data, size_t size, bool isJson) {
  const size_t perByte = isJson ? 128 : 16;
  const std::string text(reinterpret_cast<const char*>(data), size);
  TiledMap map;
  std::string error;
  size_t largest = 0;
  bool ok = false;
  {
    AllocationWatch watch;
    ok = ReadTiledMapText(text, isJson, ServeTiledFile, map, error);
    largest = watch.largest();
  }
  if (!ok) {
    if (error.empty()) Fail("a refusal gives a sentence");
    if (largest > perByte * size + size_t(8) * size_t(kTiledMaxLayerCells) + (size_t(1) << 20))
      Fail("a refusal allocates no more than the largest layer", std::to_string(largest));
    return;
  }
  if (map.width < 1 || map.height < 1 || map.width > 65535 || map.height > 65535) Fail("map size");
  if (map.tileWidth < 1 || map.tileHeight < 1) Fail("tile size");
  size_t cells = 0;
  for (const TiledLayer& layer : map.layers) {
    if (layer.width < 1 || layer.height < 1) Fail("a kept layer has cells");
    if (layer.cells.size() != size_t(layer.width) * size_t(layer.height)) Fail("a layer holds its cells");
    if (map.infinite && (layer.width != map.width || layer.height != map.height)) Fail("infinite layers take the map's size");
    if (layer.objectTemplates.size() > layer.objects.size()) Fail("templates beside objects");
    cells = std::max(cells, layer.cells.size());
  }
  if (largest > perByte * size + 8 * cells + (size_t(1) << 20))
    Fail("no allocation beyond the input and the map's cells", std::to_string(largest));
  TiledMap again;
  std::string again_error;
  if (!ReadTiledMapText(text, isJson, ServeTiledFile, again, again_error) || !(again == map))
    Fail("a second read gives the same record");
}

}  // namespace qrl::fuzz
