// The project file container: header, version rule, the order of the blocks
// and the reader's checks. The blocks themselves live in project_*.cpp.
#include "document/project_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>

#include "document/project_blocks.h"
#include "machines/builtin_systems.h"
#include "platform/safe_file.h"

namespace qrl {

static_assert(std::endian::native == std::endian::little,
              "planes of 32-bit colours are copied as little-endian byte runs");

namespace {

constexpr char kMagic[4] = {'Q', 'O', 'R', 'L'};

// Session-state flag bits, in the order the sub-blocks follow.
constexpr uint8_t kStencilBit = 1;
constexpr uint8_t kSelectionBit = 2;
constexpr uint8_t kTileMapBit = 4;
constexpr uint8_t kFramesBit = 8;
constexpr uint8_t kSpritesBit = 16;
constexpr uint8_t kEmbeddedBit = 32;
constexpr uint8_t kLayoutsBit = 64;
constexpr uint8_t kMixerBit = 128;

size_t ReserveSize(const Document& doc) {
  size_t n = size_t(1) << 20;
  for (const Layer& l : doc.layers) n += l.pixels.size() + l.rgba.size() * 4;
  for (const Frame& f : doc.frames) {
    for (const auto& [id, cel] : f.cels) n += cel.size();
    for (const auto& [id, cel] : f.rgbaCels) n += cel.size() * 4;
  }
  return n;
}

uint8_t SessionFlags(const Document& doc, const SavedSessionState* state) {
  uint8_t flags = 0;
  if (FramesBlockNeeded(doc)) flags |= kFramesBit;
  if (SpritesBlockNeeded(doc)) flags |= kSpritesBit;
  if (!state) return flags;
  flags |= kStencilBit;
  if (SelectionBlockNeeded(*state, doc)) flags |= kSelectionBit;
  if (state->HasMap()) flags |= kTileMapBit;
  if (!state->embeddedProjects.empty()) flags |= kEmbeddedBit;
  if (!state->viewLayouts.empty()) flags |= kLayoutsBit;
  if (MixerBlockNeeded(*state)) flags |= kMixerBit;
  return flags;
}

// Runs of the file handed to the disk at once by a save.
constexpr size_t kChunk = ByteReader::kWindow;
// The window a load reads the fields through. The planes, nearly all of a
// big file, go straight into place without it, and a small window is
// quickly filled the first time (each new page of memory costs a fault).
constexpr size_t kReadWindow = size_t(64) << 10;

// A working buffer lent to one save or load and kept for the next, so that
// saving or opening again takes no fresh memory, which fills slowly the first
// time it is touched. Two are kept: a save and a load may run at once.
class Lent {
 public:
  Lent() {
    std::lock_guard lock(Mutex());
    if (!Kept().empty()) {
      bytes = std::move(Kept().back());
      Kept().pop_back();
    }
  }
  ~Lent() {
    bytes.clear();
    std::lock_guard lock(Mutex());
    if (Kept().size() < 2 && bytes.capacity() <= 2 * kChunk) Kept().push_back(std::move(bytes));
  }
  Lent(const Lent&) = delete;
  Lent& operator=(const Lent&) = delete;

  std::vector<uint8_t> bytes;

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::vector<uint8_t>>& Kept() {
    static std::vector<std::vector<uint8_t>> kept;
    return kept;
  }
};

// A file read at any offset, a run at a time.
class ProjectFileSource : public ByteSource {
 public:
  explicit ProjectFileSource(int fd) : fd_(fd) {}
  bool ReadAt(uint64_t offset, void* dst, size_t n) override {
    auto* p = static_cast<uint8_t*>(dst);
    while (n > 0) {
      const ssize_t got = ::pread(fd_, p, std::min<size_t>(n, size_t(1) << 30), off_t(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;  // an error, or the file became shorter
      p += got;
      offset += uint64_t(got);
      n -= size_t(got);
    }
    return true;
  }

 private:
  int fd_;
};
}  // namespace

void WriteProject(const Document& doc, ByteSink& file, const SavedSessionState* state) {
  PutBytes(file, kMagic, 4);
  PutU32(file, kProjectVersion);
  WriteMachineBlocks(file, doc);
  WritePaletteBlocks(file, doc);
  WriteLayersBlock(file, doc);

  const uint8_t flags = SessionFlags(doc, state);
  file.push_back(flags);
  if (flags & kStencilBit) WriteStencilBlock(file, *state);
  if (flags & kSelectionBit) WriteSelectionBlock(file, *state, doc);
  if (flags & kTileMapBit) WriteTileMapBlock(file, *state);
  if (flags & kFramesBit) WriteFramesBlock(file, doc);
  if (flags & kMixerBit) WriteMixerBlock(file, *state);
  if (flags & kLayoutsBit) WriteViewLayoutsBlock(file, *state, doc);
  if (flags & kEmbeddedBit) WriteEmbeddedBlock(file, *state);
  if (flags & kSpritesBit) WriteSpritesBlock(file, doc);

  WriteLaterBlocks(file, doc, state);
  WriteCelBlocks(file, doc);
  WriteLayerBlendBlock(file, doc);
  WriteLastBlocks(file, doc, state);
}

bool WriteProject(const Document& doc, std::vector<uint8_t>& out, std::string& error,
                  const SavedSessionState* state) {
  if (std::string refusal = CopperSaveRefusal(doc.copper); !refusal.empty()) {
    error = std::move(refusal);
    return false;
  }
  std::vector<uint8_t> file;
  file.reserve(ReserveSize(doc));
  ByteSink sink(file);
  WriteProject(doc, sink, state);
  out = std::move(file);
  return true;
}

bool SaveProjectFile(const std::filesystem::path& path, const Document& doc, std::string& error,
                     const SavedSessionState* state) {
  if (std::string refusal = CopperSaveRefusal(doc.copper); !refusal.empty()) {
    error = std::move(refusal);
    return false;
  }
  Lent buffer;
  return WriteFileSafely(
      path,
      [&](const WriteRun& write) {
        ByteSink sink(buffer.bytes, write, kChunk);
        WriteProject(doc, sink, state);
        sink.Finish();
      },
      error);
}

std::unique_ptr<Document> ReadProject(const std::vector<uint8_t>& bytes, std::string& error,
                                      SavedSessionState* state) {
  ByteReader in(bytes);
  return ReadProject(in, error, state);
}

std::unique_ptr<Document> ReadProject(ByteReader& in, std::string& error, SavedSessionState* state) {
  uint8_t magic[4] = {};
  in.Bytes(magic, 4);
  if (!in.ok || std::memcmp(magic, kMagic, 4) != 0) {
    error = "This is not a Quorel file.";
    return nullptr;
  }
  const uint32_t version = in.U32();
  if (in.ok && version > kProjectVersion) {
    error = "This file was made by a newer version of Quorel.";
    return nullptr;
  }

  SystemProfile machine;
  ScreenMode mode;
  ReadMachineBlocks(in, version, machine, mode);
  if (!in.ok || mode.width < 1 || mode.width > Document::kMaxSide || mode.height < 1 ||
      mode.height > Document::kMaxSide) {
    error = "The file is damaged (bad canvas size).";
    return nullptr;
  }

  // The palettes and the layer count are read before the document is made,
  // so that a picture size the file cannot hold is never allocated.
  std::vector<Palette> palettes;
  uint8_t seeThrough = 0;
  if (!ReadPaletteBlocks(in, version, palettes, seeThrough, error)) return nullptr;
  const uint16_t layerCount = in.U16();
  if (!in.ok || layerCount < 1 || layerCount > Document::kMaxLayers) {
    error = "The file is damaged (bad layer count).";
    return nullptr;
  }
  // The current-layer index belongs to the layer block: a file cut inside it
  // is incomplete, not a bad count.
  const uint16_t currentLayer = in.U16();
  const uint64_t pixels = uint64_t(mode.width) * uint64_t(mode.height);
  if (!in.ok || !in.Fits(layerCount, pixels + 5)) {
    error = "The file is damaged or incomplete.";
    return nullptr;
  }

  std::unique_ptr<Document> doc = MakeDocument(machine, mode);
  doc->palettes = std::move(palettes);
  doc->seeThrough = seeThrough;
  // The blank layer's plane takes the first layer's colour numbers.
  std::vector<uint8_t> spare = std::move(doc->layers[0].pixels);
  doc->layers.clear();
  doc->nextLayerId = 1;
  if (!ReadLayerRecords(in, version, *doc, layerCount, error, std::move(spare))) return nullptr;

  SavedSessionState read;
  if (version >= 3) {
    const uint8_t flags = in.U8();
    if (flags & kStencilBit) ReadStencilBlock(in, read);
    if ((flags & kSelectionBit) && in.ok) ReadSelectionBlock(in, read, doc->width, doc->height);
    if ((flags & kTileMapBit) && in.ok) ReadTileMapBlock(in, version, read);
    if ((flags & kFramesBit) && in.ok) ReadFramesBlock(in, version, *doc);
    if ((flags & kMixerBit) && in.ok) ReadMixerBlock(in, read);
    if ((flags & kLayoutsBit) && in.ok) ReadViewLayoutsBlock(in, read, *doc);
    if ((flags & kEmbeddedBit) && in.ok) ReadEmbeddedBlock(in, read);
    if ((flags & kSpritesBit) && in.ok) ReadSpritesBlock(in, version, *doc);
    if (in.ok) ReadLaterBlocks(in, version, *doc, &read);
    if (in.ok) ReadCelBlocks(in, version, *doc);
    if (in.ok && version >= 46) ReadLayerBlendBlock(in, *doc);
    if (in.ok) ReadLastBlocks(in, version, *doc, &read);
    if (!in.ok) {
      error = "The file is damaged (bad stencil or selection).";
      return nullptr;
    }
    if (state) *state = std::move(read);
  }

  doc->currentLayer = std::min<int32_t>(currentLayer, int32_t(doc->layers.size()) - 1);
  doc->changed = false;
  doc->layersVersion++;
  doc->paletteVersion++;
  return doc;
}

std::unique_ptr<Document> ReadProjectFile(const std::filesystem::path& path, std::string& error,
                                          SavedSessionState* state) {
  struct stat st {};
  const int fd = OpenOrdinaryFile(path, st, error);
  if (fd < 0) return nullptr;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  ProjectFileSource source(fd);
  Lent window;
  ByteReader in(source, uint64_t(st.st_size), window.bytes, kReadWindow);
  std::unique_ptr<Document> doc = ReadProject(in, error, state);
  ::close(fd);
  if (in.SourceFailed()) {
    error = "Could not read the file.";
    return nullptr;
  }
  return doc;
}

bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& out,
                   std::string& error) {
  return ReadFileBytes(path, out, error);
}

namespace {

ScreenMode ImportedImageMode(int32_t width, int32_t height) {
  ScreenMode mode;  // square pixels, 256 colours, no cells, as a new mode has them
  mode.name = "Imported image";
  mode.width = width;
  mode.height = height;
  return mode;
}

}  // namespace

std::unique_ptr<Document> DocumentFromImage(int32_t width, int32_t height) {
  return MakeDocument(BuiltInSystems()[0], ImportedImageMode(width, height));  // Generic: any 24-bit colour
}

std::unique_ptr<Document> DocumentFromImage(int32_t width, int32_t height, std::vector<uint8_t> numbers) {
  return MakeDocument(BuiltInSystems()[0], ImportedImageMode(width, height), std::move(numbers));
}

std::unique_ptr<Document> TrueColourDocumentFromImage(int32_t width, int32_t height, std::vector<uint32_t> rgba) {
  return MakeTrueColourDocument(BuiltInSystems()[0], ImportedImageMode(width, height), std::move(rgba));
}

}  // namespace qrl
