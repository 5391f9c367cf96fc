#include "interchange/tiled_loader.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/json.h"
#include "interchange/tiled_layer_data.h"
#include "interchange/tiled_properties.h"
#include "interchange/tmj_reader.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

fs::path Utf8Path(const std::string& text) {
  return fs::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

// The most cells all layers of one map may hold together: the map's own size
// times its layer count is what a file asks for, and this keeps a small file
// from asking for more than memory holds.
constexpr int64_t kMaxMapCells = int64_t(1) << 28;


bool ReadPathText(const fs::path& path, std::string& text) {
  std::error_code code;
  if (fs::is_directory(path, code)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.clear();
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) text.append(buffer, size_t(in.gcount()));
  return !in.bad();
}

}  // namespace

bool ReadFileText(const std::string& path, std::string& text) { return ReadPathText(Utf8Path(path), text); }

bool LooksLikeTiledJsonMap(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos || text[first] != '{') return false;
  json::Value root;
  if (!json::Parse(text, root) || root.type != json::Type::Object) return false;
  const json::Value* type = root.Find("type");
  if (type) return type->type == json::Type::String && type->text == "map";
  const json::Value* layers = root.Find("layers");
  return root.Find("orientation") && root.Find("tilewidth") && layers && layers->type == json::Type::Array;
}

bool LoadTiledMap(const std::string& path, TiledMap& map, std::string& error) {
  std::string text;
  if (!ReadFileText(path, text)) {
    error = "The file couldn't be read.";
    return false;
  }
  const fs::path file = Utf8Path(path);
  std::string extension;
  {
    const std::u8string name = file.filename().u8string();
    const size_t dot = name.find_last_of(u8'.');
    if (dot != std::u8string::npos && dot > 0) extension.assign(reinterpret_cast<const char*>(name.data() + dot), name.size() - dot);
  }
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  const bool isJson = extension == ".tmj" || extension == ".json";
  const fs::path folder = file.parent_path();
  TiledFileReader reader = [folder](const std::string& name, std::string& out) {
    fs::path p = Utf8Path(name);
    if (!p.is_absolute() && !folder.empty()) p = folder / p;
    return ReadPathText(p, out);
  };
  return ReadTiledMapText(text, isJson, reader, map, error);
}

bool ReadTiledMapText(std::string_view text, bool isJson, const TiledFileReader& reader, TiledMap& map,
                      std::string& error) {
  map = TiledMap();
  CurrentTiledTypes = &map.propertyTypes;
  std::vector<PendingLayer> pending;
  const bool read = isJson ? ParseTmj(text, reader, map, error, pending) : ParseTmx(text, reader, map, error, pending);
  if (!read) return false;
  if (map.tileWidth <= 0 || map.tileHeight <= 0) {
    error = "The map's tile size is missing.";
    return false;
  }
  int64_t originX = 0, originY = 0;
  // How far, in screen pixels, the cells move when the infinite map's chunks
  // become a map starting at cell (0, 0): objects and image layers move with
  // them.
  MapPixel moved;
  if (map.infinite) {
    const MapShape fileShape = map.shape;
    const int32_t fileWidth = map.width, fileHeight = map.height;
    bool any = false;
    int64_t left = 0, top = 0, right = 1, bottom = 1;
    // Tiled keeps an infinite layer in blocks of kTiledBlock x kTiledBlock
    // cells on a grid through cell (0, 0) and draws the map as far as the
    // blocks that hold a tile reach, whatever the chunks in the file: the
    // map takes those bounds, so that it renders at that size and place.
    for (const PendingLayer& layer : pending) {
      for (const TiledChunk& chunk : layer.chunks) {
        const int64_t cw = std::max(chunk.width, 0), ch = std::max(chunk.height, 0);
        if (int64_t(chunk.cells.size()) < cw * ch) continue;
        for (int64_t j = 0; j < ch; ++j)
          for (int64_t i = 0; i < cw; ++i) {
            if ((chunk.cells[size_t(j * cw + i)] & kTiledIdMask) == 0) continue;
            const int64_t l = TiledBlockStart(chunk.x + i), t = TiledBlockStart(chunk.y + j);
            if (any && l >= left && t >= top && l < right && t < bottom) continue;
            const int64_t r = l + kTiledBlock, b = t + kTiledBlock;
            if (!any) {
              left = l, top = t, right = r, bottom = b;
              any = true;
            } else {
              left = std::min(left, l), top = std::min(top, t);
              right = std::max(right, r), bottom = std::max(bottom, b);
            }
          }
      }
    }
    const int64_t width = right - left, height = bottom - top;
    map.width = int32_t(std::clamp<int64_t>(width, -1, int64_t(kTiledMaxSide) + 1));
    map.height = int32_t(std::clamp<int64_t>(height, -1, int64_t(kTiledMaxSide) + 1));
    originX = left;
    originY = top;
    // Held within 32 bits: only a chunk reaching past cell 2^31 - 1 has
    // blocks beyond.
    map.infinitePlace = {true, int32_t(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX)),
                         int32_t(std::clamp<int64_t>(top, INT32_MIN, INT32_MAX)), std::max(fileWidth, 0),
                         std::max(fileHeight, 0)};
    // The origin is a block's first cell, on an even row and column: the
    // stagger index holds as it is.
    if (map.width > 0 && map.height > 0 && map.width <= kTiledMaxSide && map.height <= kTiledMaxSide) {
      const MapPixel from =
          fileShape.CellOrigin(map.tileWidth, map.tileHeight, fileHeight, int32_t(originX), int32_t(originY));
      const MapPixel to = map.shape.CellOrigin(map.tileWidth, map.tileHeight, map.height, 0, 0);
      moved = {from.x - to.x, from.y - to.y};
    }
  }
  if (map.width <= 0 || map.height <= 0 || map.width > kTiledMaxSide || map.height > kTiledMaxSide) {
    error = "The map's size can't be used.";
    return false;
  }
  // Every layer that will hold cells, at its final size, within one budget.
  int64_t total = 0;
  for (const PendingLayer& layer : pending) {
    const int64_t w = map.infinite ? map.width : layer.width, h = map.infinite ? map.height : layer.height;
    if (w <= 0 || h <= 0) continue;
    if (TiledLayerTooLarge(w, h) || (total += w * h) > kMaxMapCells) {
      error = kTiledSizeError;
      return false;
    }
  }
  map.layers.reserve(pending.size());
  for (PendingLayer& layer : pending) {
    if (map.infinite) {
      layer.width = map.width;
      layer.height = map.height;
    }
    if (layer.width <= 0 || layer.height <= 0) continue;
    const int64_t w = layer.width, h = layer.height;
    layer.cells.assign(size_t(w * h), 0);
    for (const TiledChunk& chunk : layer.chunks) {
      const int64_t cw = std::max(chunk.width, 0), ch = std::max(chunk.height, 0);
      if (int64_t(chunk.cells.size()) < cw * ch) continue;
      for (int64_t j = 0; j < ch; ++j) {
        const int64_t row = chunk.y + j - originY;
        if (row < 0 || row >= h) continue;
        const int64_t first = std::max<int64_t>(0, originX - chunk.x);
        const int64_t last = std::min<int64_t>(cw, w + originX - chunk.x);
        for (int64_t i = first; i < last; ++i)
          layer.cells[size_t(row * w + chunk.x + i - originX)] = chunk.cells[size_t(j * cw + i)];
      }
    }
    if (map.infinite && layer.isObjectLayer) {
      // Isometric objects are placed along the cells' axes, a cell being
      // tileHeight each way; the others in screen pixels.
      const bool isometric = map.shape.kind == MapShape::kIsometric;
      const double dx = isometric ? double(originX) * map.tileHeight : double(moved.x);
      const double dy = isometric ? double(originY) * map.tileHeight : double(moved.y);
      for (MapObject& o : layer.objects) {
        o.x -= dx;
        o.y -= dy;
      }
    }
    if (map.infinite && layer.isImageLayer) {
      layer.offsetX = int32_t(std::clamp<int64_t>(layer.offsetX - moved.x, INT32_MIN, INT32_MAX));
      layer.offsetY = int32_t(std::clamp<int64_t>(layer.offsetY - moved.y, INT32_MIN, INT32_MAX));
    }
    layer.chunks.clear();
    map.layers.push_back(static_cast<TiledLayer&&>(layer));
  }
  return true;
}

}  // namespace qrl
