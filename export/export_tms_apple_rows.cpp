// The TMS9918 and Apple II rows' own writers and checker.
#include "export/export_tms_apple_rows.h"

#include "base/utf8.h"
#include "retro/apple2_encoders.h"
#include "retro/tms9918_encoders.h"

namespace qrl {

namespace {

using TmsTwoTables = bool (*)(const exporter::Image&, std::vector<uint8_t>&, std::vector<uint8_t>&, std::string&);

// An encoder whose bytes are the first table followed by the second.
exporter::Encoder TmsTablesOneAfterTheOther(TmsTwoTables encode) {
  // The closure keeps a copy of the function pointer, so one wrapper serves all three encoders.
  // The first table goes straight into `out`; the second needs its own buffer until the encoder
  // has succeeded.
  return [encode](const exporter::Image& image, std::vector<uint8_t>& out, std::string& error) {
    std::vector<uint8_t> second;
    if (!encode(image, out, second, error)) return false;
    out.insert(out.end(), second.begin(), second.end());
    return true;
  };
}

}  // namespace

exporter::Encoder TmsScreenEncoder() { return TmsTablesOneAfterTheOther(exporter::WriteTmsScreen); }

exporter::Encoder TmsSpritesEncoder() { return TmsTablesOneAfterTheOther(exporter::WriteTmsSprites); }

exporter::Encoder TmsMulticolourEncoder() { return TmsTablesOneAfterTheOther(exporter::WriteTmsMulticolour); }

ExportWriter MsxTapeRowWriter() {
  return [](const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes, bool&,
            std::string& error) {
    const exporter::Image image(source.document, source.layerMask, source.paletteSet);
    return exporter::WriteMsxTape(image, exporter::MsxTapeName(path), bytes, error);
  };
}

namespace exporter {

std::string MsxTapeName(const std::filesystem::path& path) {
  // The stem drops folder and extension, so "/tmp/level1.cas" starts as "level1".
  std::string name = PathToUtf8(path.stem());
  // Changes only a to z, so the bytes of characters outside ASCII pass through unaltered.
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  // Counts bytes, not characters, and may cut a UTF-8 character in two. Shorter names stay short
  // here.
  if (name.size() > 6) name.resize(6);
  return name;
}

std::vector<std::string> WarnAppleColumns(const ExportSource& source) {
  if (source.document == nullptr) return {};
  const Image image(source.document, source.layerMask, source.paletteSet);
  const int32_t count = CountAppleColumnClashes(image);
  // Zero or a negative count gives no warning, which keeps the sentence below to real clashes.
  if (count <= 0) return {};
  return {std::to_string(count) + (count == 1 ? " coloured pixel is" : " coloured pixels are") +
          " on a column where its colour can't show (violet and blue show on even columns, green and orange on "
          "odd), so the Apple II shows black there. Draw colours as pairs of pixels."};
}

}  // namespace exporter
}  // namespace qrl
