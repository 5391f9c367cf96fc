#pragma once
// What every export writer and checker is given, their two shapes, and the
// small pieces every writer shares: the safe file write and the names a data
// file's text takes from its path.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mapobjects/map_layer.h"

namespace qrl {

class Document;

struct ExportSource {
  Document* document = nullptr;      // the document to write (a palette or converted copy, maybe)
  uint32_t layerMask = 0xFFFFFFFFu;  // bit i: layer i is flattened
  int32_t paletteSet = 0;
  bool transparentSeeThrough = true;  // the see-through colour is written as transparent
  bool mergeColours = false;          // GIF: equal colours joined, unused ones dropped (numbers change)
  Document* openDocument = nullptr;   // the open picture when `document` is its palette copy
  Document* tileSetDocument = nullptr;  // a map's tile set (a picture: the picture itself)
  std::vector<MapLayerInfo> mapLayers;  // a map's layers, the active one refreshed
  int32_t activeMapLayer = 0;
  // For a canvas that holds no picture (a map): the picture of its head,
  // without pixels, that `document` points to, made for this export.
  std::shared_ptr<Document> standIn;
};

// Fills `bytes` with the whole file (the caller writes it), or writes its
// files itself and sets `wroteFiles`; false with one sentence in `error`.
using ExportWriter = std::function<bool(const ExportSource& source, const std::filesystem::path& path,
                                        std::vector<uint8_t>& bytes, bool& wroteFiles, std::string& error)>;
// One sentence per thing that may not work on the real machine.
using ExportChecker = std::function<std::vector<std::string>(const ExportSource& source)>;

// Writes `data` to "<path>.tmp" and moves it over `path`; the target is never
// left half written, and a failed move deletes the temporary file.
bool WriteFileViaTemp(const std::filesystem::path& path, const std::vector<uint8_t>& data, std::string& error);

// An identifier from the file name's stem ("my pic.h" gives my_pic, "2024.bin"
// image_2024).
std::string SymbolNameFromPath(const std::filesystem::path& path);

// 1 for a C file (.h, .c, .hpp), 2 for assembler (.asm, .s, .inc, .z80), else 0.
int32_t SourceKindFromExtension(const std::filesystem::path& path);

}  // namespace qrl
