#pragma once
// One kind of file the program reads or writes, described in one record: what
// it holds, how it is recognised (its extensions and its first bytes), its
// limits, the settings it follows, a reader that gives back what it read or a
// sentence for the user (never an exception), and a writer that writes
// through the safe writer. The registry (formats/registry.h) lists them.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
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

struct ExportFormat;

// What a file holds once read, or what the program does with it. A question
// to the registry names any number of them at once (FileContents).
enum class FileContent : uint8_t {
  Picture,          // a picture that opens as a new canvas
  Project,          // the program's own project file: a canvas and its state
  Palette,          // a list of colours
  MachineProfile,   // a machine and its screen modes
  SpriteSheetData,  // where each sprite lies on a packed sheet picture
  TileMap,          // another map editor's map: tile sets, layers and objects, opened as canvases
  Model,            // a 3D model: triangles, materials, parts and textures
  SheetProject,     // a sprite packer's project: the sheets, their data files and pictures
  MapFileSet,       // a map kept in several files named after each other, opened together
  ExportCopy,       // a copy of the picture, its map or colours, written by a row of the export table
};

// A set of contents: one bit a content, room for every value FileContent can
// take.
class FileContents {
 public:
  constexpr FileContents() = default;
  constexpr FileContents(FileContent c) { Add(c); }  // NOLINT: a content is a set of one
  constexpr FileContents(std::initializer_list<FileContent> list) {
    for (FileContent c : list) Add(c);
  }
  static constexpr FileContents All() {
    FileContents all;
    for (uint64_t& w : all.words_) w = ~uint64_t(0);
    return all;
  }
  constexpr void Add(FileContent c) { words_[size_t(c) / 64] |= uint64_t(1) << (size_t(c) % 64); }
  constexpr bool Has(FileContent c) const { return (words_[size_t(c) / 64] >> (size_t(c) % 64)) & 1; }
  constexpr bool Empty() const {
    for (uint64_t w : words_)
      if (w) return false;
    return true;
  }
  constexpr FileContents operator|(FileContents other) const {
    for (size_t i = 0; i < kWords; ++i) other.words_[i] |= words_[i];
    return other;
  }
  constexpr bool operator==(const FileContents&) const = default;

 private:
  static constexpr size_t kWords = 256 / 64;
  uint64_t words_[kWords] = {};
};
constexpr FileContents Contents(FileContent c) { return FileContents(c); }
// Everything that becomes a canvas.
constexpr FileContents kDocumentContents = {FileContent::Picture, FileContent::Project};
// What the Open dialog's readers give: the canvases and other editors' maps.
constexpr FileContents kOpenedContents = {FileContent::Picture, FileContent::Project, FileContent::TileMap};
constexpr FileContents kAllContents = FileContents::All();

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
  // Where the program offers it: a row of the Open dialog, of Save as, of the
  // Export window.
  bool inOpenList = false, inSaveAsList = false, inExportList = false;
  // The export table's row that checks and writes it (one of ExportFormats(),
  // which stay where they are for the whole run); null: none.
  const ExportFormat* exportRow = nullptr;
  // For a kind that shares its extensions with others, or is several files:
  // whether the file at the path is one of its own (its content, or the
  // files beside it). Empty: the extension says.
  std::function<bool(const std::filesystem::path& path)> owns;
  // Further extensions that are its own only when `owns` says so (a map in
  // ".json"); not in the dialogs' rows.
  std::vector<std::string> sharedExtensions;
  // The dialogs' row label when it isn't made from kind and extensions.
  std::string dialogLabel;
  // The sentence a refused open shows, from the file's name and the reader's
  // sentence; empty: the reader's sentence.
  std::function<std::string(const std::string& fileName, const std::string& error)> refusal;

  bool Reads() const { return bool(readFile); }
  bool Writes() const { return bool(write); }
  // True when it may open the file at `path`, whose extension (lower case) is
  // `extension`: one of its own that `owns` (when set) takes, or a shared one
  // that `owns` takes.
  bool OpensPath(const std::filesystem::path& path, const std::string& extension) const;
  // True when the bytes begin as one of `magic` says.
  bool Recognises(const uint8_t* data, size_t size) const;
  // True when `extension` (lower case, with its dot) is one of its own.
  bool HasExtension(const std::string& extension) const;
  // The dialogs' row: kind, " (", "*" before the first extension and ";*"
  // before each further one, ")"; the patterns alone in `patterns`.
  FileFilter Filter() const;
};

}  // namespace qrl
