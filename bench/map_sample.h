#pragma once
// The map the map-to-PNG benchmarks draw: 256 x 256 cells of 16 x 16 tiles
// from a 256 x 256 tile sheet of colours 1-15 (one pixel in sixteen colour 0,
// see-through), every cell a random tile, written as a TMX file beside the
// sheet's PNG (of our own encoder), as Tiled's tmxrasterizer and the editor
// both read them.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/map_picture.h"
#include "machines/system_profile.h"

namespace qrl::bench {

constexpr int32_t kSampleMapCells = 256, kSampleMapTile = 16;

// A palette picture of `pixels` (width x height) with a grey ramp for colours.
inline std::unique_ptr<Document> PicturePalette(int32_t width, int32_t height, std::vector<uint8_t> pixels) {
  ScreenMode mode;
  mode.width = width;
  mode.height = height;
  auto d = MakeDocument(SystemProfile{}, mode);
  d->palettes[0].colours.resize(256);
  for (int i = 0; i < 256; ++i) d->palettes[0].colours[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  d->seeThrough = 0;
  d->layers[0].pixels = std::move(pixels);
  return d;
}

struct SampleMap {
  std::vector<uint8_t> sheetPixels;  // 256 x 256 colour numbers
  MapLayerInfo layer;                // the cells
};

// Writes sheet.png and map.tmx into `dir`; the map as the engine takes it.
inline SampleMap WriteSampleMap(const std::filesystem::path& dir) {
  SampleMap m;
  m.sheetPixels.resize(256 * 256);
  for (size_t i = 0; i < m.sheetPixels.size(); ++i) m.sheetPixels[i] = uint8_t(i % 16 == 5 ? 0 : 1 + (i * 7) % 15);
  std::string error;
  PicturePalette(256, 256, m.sheetPixels)->EncodePng(dir / "sheet.png", true, 0, 1u, error);
  m.layer.map.tileWidth = m.layer.map.tileHeight = kSampleMapTile;
  m.layer.map.Reset(kSampleMapCells, kSampleMapCells);
  uint32_t seed = 1;
  std::string csv;
  for (size_t i = 0; i < m.layer.map.cells.size(); ++i) {
    seed = seed * 1664525u + 1013904223u;
    m.layer.map.cells[i] = TileCell{int32_t(seed >> 24)};
    csv += std::to_string((seed >> 24) + 1);
    if (i + 1 < m.layer.map.cells.size()) csv += (i + 1) % kSampleMapCells ? "," : ",\n";
  }
  std::ofstream(dir / "map.tmx")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<map version=\"1.10\" orientation=\"orthogonal\" "
         "renderorder=\"right-down\" width=\"256\" height=\"256\" tilewidth=\"16\" tileheight=\"16\" "
         "infinite=\"0\">\n <tileset firstgid=\"1\" name=\"t\" tilewidth=\"16\" tileheight=\"16\" tilecount=\"256\" "
         "columns=\"16\">\n  <image source=\"sheet.png\" width=\"256\" height=\"256\"/>\n </tileset>\n <layer id=\"1\" "
         "name=\"L\" width=\"256\" height=\"256\">\n  <data encoding=\"csv\">\n"
      << csv << "\n</data>\n </layer>\n</map>\n";
  return m;
}

// Tiled's tmxrasterizer drawing dir/map.tmx into dir/tiled.png, as a shell
// command line; empty when it is not installed.
inline std::string TmxRasterizerCommand(const std::filesystem::path& dir) {
  return "QT_QPA_PLATFORM=offscreen tmxrasterizer '" + (dir / "map.tmx").string() + "' '" +
         (dir / "tiled.png").string() + "' >/dev/null 2>&1";
}

}  // namespace qrl::bench
