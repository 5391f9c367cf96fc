#pragma once
// One kind of file the program reads or writes, described in one record: what
// it holds, how it is recognised (its extensions and its first bytes), its
// limits, the settings it follows, a reader that gives back what it read or a
// sentence for the user (never an exception), and a writer that writes
// through the safe writer. The registry (formats/registry.h) lists them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "document/document.h"
#include "document/session_state.h"
#include "interchange/tiled_map.h"
#include "machines/system_profile.h"
#include "model3d/model3d.h"
#include "sprites/sheet_data.h"

namespace qrl {

// What a file holds once read. The values are bits, so that a question to the
// registry can name several (FileContents).
enum class FileContent : uint8_t {
  Picture = 1,         // a picture that opens as a new canvas
  Project = 2,         // the program's own project file: a canvas and its state
  Palette = 4,         // a list of colours
  MachineProfile = 8,  // a machine and its screen modes
  SpriteSheetData = 16,  // where each sprite lies on a packed sheet picture
  TileMap = 32,          // another map editor's map: tile sets, layers and objects, opened as canvases
  Model = 64,            // a 3D model: triangles, materials, parts and textures
};
using FileContents = uint8_t;
constexpr FileContents Contents(FileContent c) { return FileContents(c); }
// Everything that becomes a canvas.
constexpr FileContents kDocumentContents = FileContents(FileContent::Picture) | FileContents(FileContent::Project);
// What the Open dialog offers: the canvases and other editors' maps.
constexpr FileContents kOpenedContents = kDocumentContents | FileContents(FileContent::TileMap);
constexpr FileContents kAllContents = 0xFF;

// What a reader gives back. Only the parts of its content are filled: a
// document (pictures and projects), the canvas state (projects), colours
// (palettes), a machine (machine profiles), a sheet (sprite-sheet data) or a
// map record (other editors' maps) or a model (3D models).
struct ReadResult {
  std::unique_ptr<Document> document;
  SavedSessionState state;
  std::vector<Rgb> colours;
  SystemProfile system;
  SheetData sheet;
  TiledMap map;
  Model3D model;             // 3D models, posed at rest
  std::string note;          // a remark for the user (a picture made smaller, colours cut)
  bool madeSmaller = false;  // the picture or project was made smaller to fit
  std::string error;         // the sentence, when the reader says false
};

// What a writer writes: the part of it its content needs.
struct WriteSource {
  const Document* document = nullptr;        // pictures and projects
  const SavedSessionState* state = nullptr;  // projects: the canvas state, when there is one
  bool transparentSeeThrough = true;         // pictures: the see-through colour written as transparent
  int32_t paletteSet = 0;                    // pictures: the palette set written
  uint32_t layerMask = ~0u;                  // pictures: the layers flattened, bit i for layer i
  const std::vector<Rgb>* colours = nullptr;  // palettes
  std::string paletteName;                    // palettes: the name a format keeps
  const SystemProfile* system = nullptr;      // machine profiles
  const SheetData* sheet = nullptr;           // sprite-sheet data
};

// Opening bytes that tell a file of the kind: `bytes` at `offset`.
struct FileMagic {
  size_t offset = 0;
  std::string bytes;
};

// A row of a file dialog's type list: "PNG image (*.png)" and "*.png".
struct FileFilter {
  std::string label;
  std::string patterns;
};

// Reads a file, or the bytes of one, into `out`: true, or false with a
// sentence in `out.error`. Never throws.
using FormatFileReader = std::function<bool(const std::filesystem::path& path, ReadResult& out)>;
using FormatBytesReader = std::function<bool(const std::vector<uint8_t>& bytes, ReadResult& out)>;
// Writes the file through the safe writer: true, or false with a sentence in
// `error` and any file already at `path` left whole.
using FormatWriter =
    std::function<bool(const std::filesystem::path& path, const WriteSource& source, std::string& error)>;
// Reads the bytes of a picture as RGBA bytes (4 a pixel), refusing a side
// above `largestSide` from the header before any pixels are made (reference
// images): true, or false with a sentence in `error`.
using FormatRgbaReader = std::function<bool(const std::vector<uint8_t>& bytes, uint32_t largestSide,
                                            std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height,
                                            std::string& error)>;
// Writes RGBA bytes (4 a pixel, rows from the top) as the bytes of a file of
// the kind, for the clipboard; empty for a bad size.
using FormatRgbaWriter =
    std::function<std::vector<uint8_t>(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height)>;

struct FileFormat {
  std::string name;                     // "PNG picture"
  FileContent content = FileContent::Picture;
  std::vector<std::string> extensions;  // lower case with the dot, the one a new file gets first
  std::string kind;                     // the file-kind name of dialogs' type lists: "PNG image"
  std::string mimeType;                 // the name other programs know it by ("image/png"); empty: none
  std::vector<FileMagic> magic;         // any one of them recognises the file; none: by its name only
  int32_t largestSide = 0;              // the largest picture side it makes (0: no picture)
  uint64_t largestBytes = 0;            // a longer file is refused before it is read (0: no limit of its own)
  std::vector<std::string> options;     // the settings it follows, by their names in settings.ini
  FormatFileReader readFile;            // empty for a kind that is only written
  FormatBytesReader readBytes;          // the same reader on bytes in memory
  FormatWriter write;                   // empty for a kind that is only read
  FormatRgbaReader readRgba;            // pictures as RGBA bytes; empty when not offered
  FormatRgbaWriter writeRgba;           // pictures from RGBA bytes; empty when not offered

  bool Reads() const { return bool(readFile); }
  bool Writes() const { return bool(write); }
  // True when the bytes begin as one of `magic` says.
  bool Recognises(const uint8_t* data, size_t size) const;
  // True when `extension` (lower case, with its dot) is one of its own.
  bool HasExtension(const std::string& extension) const;
  // The dialogs' row: kind, " (", "*" before the first extension and ";*"
  // before each further one, ")"; the patterns alone in `patterns`.
  FileFilter Filter() const;
};

}  // namespace qrl
