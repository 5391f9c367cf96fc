/*
 * Connects the BBC disk, teletext and Oric encoders to the export table, as a disk writer, a
 * screen encoder and two warnings. The warnings run the full encoder into a scratch buffer just to
 * get its count, and stay silent if there is no document or the encoder refuses it. Their counts
 * are worded in one shared helper.
 */
#include "export/export_bbc_oric_rows.h"

#include <cstdint>

#include "base/utf8.h"
#include "retro/bbc_disk.h"
#include "retro/bbc_encoders.h"
#include "retro/oric_encoder.h"

namespace qrl {

namespace {

const char* const kBbcOricRowNoImage = "No image open.";

// n, then the singular or plural words, then the rest; nothing for n = 0.
std::vector<std::string> BbcOricWarning(int32_t n, const char* one, const char* many, const char* rest) {
  if (n <= 0) return {};
  return {std::to_string(n) + (n == 1 ? one : many) + rest};
}

}  // namespace

ExportWriter BbcDiskRowWriter() {
  return [](const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes, bool&,
            std::string& error) {
    if (source.document == nullptr) {
      error = kBbcOricRowNoImage;
      return false;
    }
    const exporter::Image image(source.document, source.layerMask, source.paletteSet);
    return exporter::WriteBbcDisk(image, exporter::BbcDiskTitle(path), bytes, error);
  };
}

namespace exporter {

// Makes the disk title from the file name without folder or extension. Only a to z are raised to
// capitals, and the result is cut to 12 bytes: "my title-screen.ssd" gives "MY TITLE-SCR".
std::string BbcDiskTitle(const std::filesystem::path& path) {
  std::string title = PathToUtf8(path.stem());
  for (char& c : title)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  if (title.size() > 12) title.resize(12);
  return title;
}

Encoder OricScreenRowEncoder() {
  return [](const Image& image, std::vector<uint8_t>& out, std::string& error) {
    // An Encoder has no way to return the count, so it is dropped here; WarnOricCells encodes
    // again to report it.
    int32_t lostCells = 0;
    return WriteOricScreen(image, out, lostCells, error);
  };
}

std::vector<std::string> WarnTeletext(const ExportSource& source) {
  if (source.document == nullptr) return {};
  const Image image(source.document, source.layerMask, source.paletteSet);
  // Teletext has 40 x 25 characters of 2 x 3 blocks, hence 80 x 75; a picture of another size gets
  // no warning.
  if (image.width != 80 || image.height != 75) return {};
  std::vector<uint8_t> scratch;
  std::string error;
  int32_t count = 0;
  if (!WriteTeletextScreen(image, scratch, count, error)) return {};
  return BbcOricWarning(count, " character is", " characters are",
                        " drawn differently on teletext: a change of colour takes a character (it shows as a space), "
                        "so leave a blank character before each change, and keep each character to one colour.");
}

std::vector<std::string> WarnOricCells(const ExportSource& source) {
  if (source.document == nullptr) return {};
  const Image image(source.document, source.layerMask, source.paletteSet);
  std::vector<uint8_t> scratch;
  std::string error;
  int32_t lostCells = 0;
  if (!WriteOricScreen(image, scratch, lostCells, error)) return {};
  return BbcOricWarning(lostCells, " cell needs", " cells need",
                        " a change of colour where two colours are drawn, so it shows as background on the Oric. "
                        "Leave a cell of plain colour before a new pair of colours, or keep to the colours of the "
                        "cell before.");
}

}  // namespace exporter
}  // namespace qrl
