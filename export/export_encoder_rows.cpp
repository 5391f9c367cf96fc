// The export rows' writers that hand the picture to a machine encoder or to
// one of the picture files any picture can become (IFF, GIF, HAM, the frame
// sheet, raw pixels), and the files of every map layer.
#include <cstdio>
#include <memory>
#include <utility>

#include "document/document.h"
#include "export/export_formats.h"
#include "export/export_rows.h"
#include "machines/ham.h"
#include "retro/ham_ilbm.h"
#include "retro/picture_encoders.h"

namespace qrl {

namespace {

// Builds the writer functions that export rows call with a source, a path and places for the
// bytes, the wroteFiles flag and the error. The document writers refuse a missing document first,
// then make an image of the chosen layers and palette and pass it to an encoder. Results leave in
// one of two ways: as bytes for the caller to save, or as files written here, with wroteFiles set
// to say so.
const char* const kEncoderRowNoImage = "No image open.";

// Call this after the check for a missing document, as each writer here does.
exporter::Image EncoderRowImage(const ExportSource& source) {
  return exporter::Image(source.document, source.layerMask, source.paletteSet);
}

// The bytes as a file of the path's kind: themselves, a C array or assembler.
std::vector<uint8_t> EncoderRowText(const std::vector<uint8_t>& bytes, const std::filesystem::path& path,
                                    const std::string& label) {
  return exporter::WriteDataText(bytes, SourceKindFromExtension(path), SymbolNameFromPath(path), label);
}

}  // namespace

// The encoder is moved into the returned function, which therefore owns it and can outlive this
// call. It fills the caller's bytes directly, and the path plays no part in the format.
ExportWriter EncoderFileWriter(exporter::Encoder encoder) {
  return [encoder = std::move(encoder)](const ExportSource& source, const std::filesystem::path&,
                                        std::vector<uint8_t>& bytes, bool&, std::string& error) {
    if (source.document == nullptr) {
      error = kEncoderRowNoImage;
      return false;
    }
    return encoder(EncoderRowImage(source), bytes, error);
  };
}

// Unlike EncoderFileWriter, the path's extension decides the form here: raw bytes, a C array or
// assembler, with the label as comment in the text forms.
ExportWriter EncoderDataWriter(exporter::Encoder encoder, std::string label) {
  return [encoder = std::move(encoder), label = std::move(label)](
             const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes, bool&,
             std::string& error) {
    if (source.document == nullptr) {
      error = kEncoderRowNoImage;
      return false;
    }
    // Encoding goes into a separate buffer, so a refusal leaves the caller's bytes as they were.
    std::vector<uint8_t> encoded;
    if (!encoder(EncoderRowImage(source), encoded, error)) return false;
    bytes = EncoderRowText(encoded, path, label);
    return true;
  };
}

ExportWriter MapLayerFilesWriter(exporter::MapEncoder encoder, std::string label) {
  return [encoder = std::move(encoder), label = std::move(label)](
             const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes,
             bool& wroteFiles, std::string& error) {
    return exporter::WriteMapLayerFiles(encoder, label, source, path, bytes, wroteFiles, error);
  };
}

ExportWriter FrameSheetRowWriter() {
  return [](const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>&, bool& wroteFiles,
            std::string& error) {
    if (source.document == nullptr) {
      error = kEncoderRowNoImage;
      return false;
    }
    int32_t columns = 0;
    const std::unique_ptr<Document> sheet = exporter::WriteFrameSheet(*source.document, source.layerMask, columns);
    if (!sheet) {
      error = "The frames don't fit on one sheet.";
      return false;
    }
    // Set before saving, so it is true even if EncodePng then fails. The source's layer mask was
    // already used to build the sheet, so the PNG takes just the sheet's first layer.
    wroteFiles = true;
    return sheet->EncodePng(path, source.transparentSeeThrough, source.paletteSet, 1u, error);
  };
}

ExportWriter RawPixelsRowWriter() {
  return [](const ExportSource& source, const std::filesystem::path& path, std::vector<uint8_t>& bytes, bool&,
            std::string& error) {
    if (source.document == nullptr) {
      error = kEncoderRowNoImage;
      return false;
    }
    const exporter::Image image = EncoderRowImage(source);
    // The smallest depth the image asks for sets the packing, and the label records it with the
    // size, since raw pixels carry neither.
    const int32_t bits = image.BitsNeeded();
    std::vector<uint8_t> packed;
    if (!exporter::WriteRawPixels(image, bits, packed, error)) return false;
    // Three numbers of up to 11 characters and 20 of fixed text need 54 bytes with the ending
    // zero, so the label is never cut.
    char label[96];
    std::snprintf(label, sizeof label, "%d x %d, %d bits per pixel", image.width, image.height, bits);
    bytes = EncoderRowText(packed, path, label);
    return true;
  };
}

namespace exporter {

bool WriteHamRow(bool ham8, const ExportSource& source, const std::filesystem::path&, std::vector<uint8_t>& bytes,
                 bool&, std::string& error) {
  const Document* document = source.document;
  if (document == nullptr) {
    error = kEncoderRowNoImage;
    return false;
  }
  // Pixels and size come from openDocument when there is one; the palette, the see-through number,
  // the HAM settings and the pixel shape still come from document.
  const Document& picture = source.openDocument != nullptr ? *source.openDocument : *document;
  const size_t count = size_t(picture.width) * size_t(picture.height);
  std::vector<uint8_t> rgba;
  rgba.reserve(count * 4);
  const std::vector<Rgb>& colours = document->PaletteColours(source.paletteSet);
  if (picture.IsTrueColour()) {
    for (const uint32_t colour : picture.FlattenCurrentFrameRgba(source.layerMask)) {
      rgba.insert(rgba.end(), {RedOf(colour), GreenOf(colour), BlueOf(colour), AlphaOf(colour)});
    }
  } else {
    for (const uint8_t number : picture.FlattenCurrentFrame(source.layerMask)) {
      Rgb colour;
      // A number past the palette takes its last colour: with 4 colours, number 9 becomes colour
      // 3. An empty palette gives the default Rgb, as back() on an empty vector is undefined.
      if (!colours.empty()) colour = number < colours.size() ? colours[number] : colours.back();
      rgba.insert(rgba.end(), {colour.r, colour.g, colour.b, uint8_t(number == document->seeThrough ? 0 : 255)});
    }
  }
  HamOptions options;
  options.search = true;
  options.dither = false;
  std::vector<Rgb> base;
  // A picture made as HAM for this hardware keeps its own base colours.
  if (document->hamDepth == (ham8 ? 8 : 6)) {
    base = HamBasePalette(colours, ham8);
    options.dither = document->hamDither != 0;
  }
  return WriteHamIlbm(rgba, picture.width, picture.height, ham8, document->mode.pixelWidth,
                      document->mode.pixelHeight, bytes, error, base, options);
}

// Writes one file per visible layer, in list order, and stops at the first failure; files already
// written stay on disk.
bool WriteMapLayerFiles(const MapEncoder& encoder, const std::string& comment, const ExportSource& source,
                        const std::filesystem::path& path, std::vector<uint8_t>&, bool& wroteFiles,
                        std::string& error) {
  wroteFiles = true;
  bool wroteAny = false;
  for (size_t i = 0; i < source.mapLayers.size(); ++i) {
    const MapLayerInfo& layer = source.mapLayers[i];
    if (!layer.visible) continue;
    std::vector<uint8_t> encoded;
    std::string encoderError;
    if (!encoder(layer.map, encoded, encoderError)) {
      // The layer's name goes in front because the encoder sees the map alone and can't say which
      // layer it refused.
      error = layer.name + ": " + encoderError;
      return false;
    }
    // Puts the number between stem and extension: level.bin becomes level_layer1.bin in the same
    // folder. The number is the place in the whole list, so hiding a layer doesn't rename the
    // others' files.
    std::filesystem::path file = path.parent_path();
    file /= path.stem();
    file += "_layer" + std::to_string(i + 1);
    file += path.extension();
    // The text is made from the layer's own file name, so each C array or assembler label differs,
    // such as level_layer1 and level_layer3.
    if (!WriteFileViaTemp(file, EncoderRowText(encoded, file, comment), error)) return false;
    wroteAny = true;
  }
  // Covers an empty layer list as well as one where every layer is hidden.
  if (!wroteAny) {
    error = "No layer is visible.";
    return false;
  }
  return true;
}

}  // namespace exporter
}  // namespace qrl
