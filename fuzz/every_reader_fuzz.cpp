// Every reader of the file-format registry (formats/registry.h) on the same
// bytes, with every built-in kind registered as the App's modules register
// them (formats/file_kinds.h), so a reader added to the registry is fuzzed
// from then on. Each input
// ends, for each reader, in a sentence or in what its content promises: a
// sound document (a picture within the opening limit whose colour numbers lie
// in its palette; a project within the largest picture), 1 to 256 colours,
// or a machine that passes validation; a picture read as RGBA has a size
// within the limit asked for and four bytes a pixel.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "document/picture_import.h"
#include "formats/file_kinds.h"
#include "formats/registry.h"
#include "fuzz/fuzz_support.h"
#include "machines/system_profile_file.h"

namespace {

using namespace qrl;

// The first broken rule of what a reader of `format` gave, or empty.
std::string Problem(const FileFormat& format, const ReadResult& read) {
  switch (format.content) {
    case FileContent::Project:
      if (!read.document) return "no document";
      return fuzz::DocumentProblem(*read.document, Document::kMaxSide);
    case FileContent::Picture: {
      if (!read.document) return "no document";
      const Document& d = *read.document;
      if (std::string problem = fuzz::DocumentProblem(d, kOpenedPictureLimit); !problem.empty()) return problem;
      if (d.IsTrueColour()) return {};
      const size_t colours = d.palettes[0].colours.size();
      for (const Layer& l : d.layers)
        for (uint8_t n : l.pixels)
          if (n >= colours) return "colour number " + std::to_string(n) + " of " + std::to_string(colours);
      if (d.seeThrough >= colours) return "see-through colour past the palette";
      return {};
    }
    case FileContent::Palette:
      if (read.colours.empty() || read.colours.size() > 256)
        return std::to_string(read.colours.size()) + " colours";
      return {};
    case FileContent::MachineProfile:
      return ValidateSystemProfile(read.system);
    case FileContent::SpriteSheetData:
      for (const char* key : {"json-hash", "json-array", "phaser", "aseprite", "gideros", "libgdx", "unity", "godot"})
        if (read.sheet.format == key) return {};
      return "sheet data of no format: \"" + read.sheet.format + "\"";
    case FileContent::TileMap: {
      const TiledMap& map = read.map;
      for (const TiledLayer& layer : map.layers)
        if (!layer.isImageLayer && !layer.isObjectLayer &&
            layer.cells.size() != size_t(std::max(0, layer.width)) * size_t(std::max(0, layer.height)))
          return "a tile layer whose cells are not its size";
      return {};
    }
    case FileContent::Model:
      if (read.model.triangles.empty() || read.model.materials.empty()) return "a model without triangles or material";
      for (const Triangle3D& t : read.model.triangles)
        for (int32_t c : t.corners)
          if (c < 0 || size_t(c) >= read.model.vertices.size()) return "a corner past the vertices";
      return {};
    case FileContent::SheetProject:
    case FileContent::MapFileSet:
    case FileContent::ExportCopy:
      return "a reader on a kind the program opens or writes elsewhere";
  }
  return "an unknown content";
}

}  // namespace

QRL_FUZZ_TARGET(every_reader_fuzz) {
  static const std::vector<const FileFormat*> readers = [] {
    RegisterBuiltInFileKinds();
    return Readers();
  }();
  const std::vector<uint8_t> bytes(data, data + size);
  for (const FileFormat* format : readers) {
    ReadResult read;
    if (!format->readBytes(bytes, read)) {
      if (read.error.empty()) fuzz::Fail("a file that does not read gets a sentence", format->name);
      continue;
    }
    if (const std::string problem = Problem(*format, read); !problem.empty())
      fuzz::Fail("what a reader gives keeps its content's rules", format->name + ": " + problem);
  }
  // The same bytes as RGBA, as reference images take them.
  for (const FileFormat* format : readers) {
    if (!format->readRgba) continue;
    std::vector<uint8_t> rgba;
    uint32_t width = 0, height = 0;
    std::string error;
    if (!format->readRgba(bytes, 8192, rgba, width, height, error)) {
      if (error.empty()) fuzz::Fail("a picture that does not read as RGBA gets a sentence", format->name);
      continue;
    }
    if (width < 1 || height < 1 || width > 8192 || height > 8192 || rgba.size() != size_t(width) * height * 4)
      fuzz::Fail("a picture read as RGBA has its size and four bytes a pixel", format->name);
  }
  return 0;
}
