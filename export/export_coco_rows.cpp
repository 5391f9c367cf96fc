/*
 * Writes a Dragon or CoCo screen in the containers those machines load: binaries with a header, a
 * cassette image and two kinds of disk. Each writer empties the output, refuses a source without a
 * document, wraps the document with its layer mask and palette set in an Image and hands that to
 * an encoder, whose error text passes through. The tape and disk writers take the name on the
 * medium from the path's stem; the two binary writers ignore the path.
 */
#include "export/export_coco_rows.h"

#include <utility>

#include "base/utf8.h"
#include "retro/coco_containers.h"
#include "retro/coco_encoders.h"
#include "retro/image.h"

namespace qrl {

namespace {

const char* const kCocoRowNoImage = "No image open.";

// A row writing the screen behind a header: `wrap` gets the screen's bytes.
template <typename Wrap>
ExportWriter CocoHeaderRowWriter(Wrap wrap) {
  // The wrapper is moved into the closure because the closure outlives this call. It runs after
  // the screen has been encoded, so it needs no way to fail.
  return [wrap = std::move(wrap)](const ExportSource& source, const std::filesystem::path&,
                                  std::vector<uint8_t>& bytes, bool&, std::string& error) {
    bytes.clear();
    if (source.document == nullptr) {
      error = kCocoRowNoImage;
      return false;
    }
    const exporter::Image image(source.document, source.layerMask, source.paletteSet);
    std::vector<uint8_t> screen;
    if (!exporter::WriteCocoScreen(image, screen, error)) return false;
    bytes = wrap(screen);
    return true;
  };
}

}  // namespace

ExportWriter DragonDosBinaryRowWriter() {
  // DragonDOS keeps its workspace below 0x0C00, where its first PMODE page is.
  return CocoHeaderRowWriter(
      [](const std::vector<uint8_t>& screen) { return exporter::DragonDosBinary(screen, 0x0C00, 0x0C00); });
}

ExportWriter CocoLoadmRowWriter() {
  return CocoHeaderRowWriter(
      [](const std::vector<uint8_t>& screen) { return exporter::CocoLoadmBinary(screen, 0x0E00, 0x0E00); });
}

ExportWriter CocoTapeRowWriter() {
  return [](const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes, bool&,
            std::string& error) {
    bytes.clear();
    if (source.document == nullptr) {
      error = kCocoRowNoImage;
      return false;
    }
    const exporter::Image image(source.document, source.layerMask, source.paletteSet);
    return exporter::WriteCocoTape(image, exporter::CocoTapeName(path), bytes, error);
  };
}

ExportWriter CocoDiskRowWriter() {
  return [](const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes, bool&,
            std::string& error) {
    bytes.clear();
    if (source.document == nullptr) {
      error = kCocoRowNoImage;
      return false;
    }
    const exporter::Image image(source.document, source.layerMask, source.paletteSet);
    return exporter::WriteCocoDisk(image, PathToUtf8(path.stem()), bytes, error);
  };
}

namespace exporter {

std::string CocoTapeName(const std::filesystem::path& path) {
  std::string name = PathToUtf8(path.stem());
  // Counts bytes, so a character of several bytes can be cut in the middle. The capitals below
  // don't change the length, so cutting first or last gives the same name.
  if (name.size() > 8) name.resize(8);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name;
}

bool WriteDragonDiskRow(const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
                        bool&, std::string& error) {
  bytes.clear();
  if (source.document == nullptr) {
    error = kCocoRowNoImage;
    return false;
  }
  const Image image(source.document, source.layerMask, source.paletteSet);
  // Kept apart from the output because the header has to come first there, and a refusal then
  // leaves the output empty.
  std::vector<uint8_t> disk;
  if (!WriteDragonDisk(image, PathToUtf8(path.stem()), disk, error)) return false;
  std::string extension = PathToUtf8(path.extension());
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  if (extension == ".vdk") {
    // "dk", a header of 12 bytes, version 0x10 (compatible back to 0x10),
    // made by "X" 0, 40 tracks, one side, no flags, no name.
    bytes = {0x64, 0x6B, 0x0C, 0x00, 0x10, 0x10, 0x58, 0x00, 0x28, 0x01, 0x00, 0x00};
  }
  // Appends to either the 12 header bytes or nothing: a disk of 184320 bytes comes out as 184332
  // for .vdk.
  bytes.insert(bytes.end(), disk.begin(), disk.end());
  return true;
}

}  // namespace exporter
}  // namespace qrl
