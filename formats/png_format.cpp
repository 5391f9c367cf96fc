// PNG pictures: read into a document (palette PNGs keep their colour numbers),
// written from one frame of a document.
#include "document/picture_document.h"
#include "formats/entries.h"
#include "platform/clipboard_image.h"

namespace qrl {

FileFormat PngFileFormat() {
  FileFormat f;
  f.name = "PNG picture";
  f.content = FileContent::Picture;
  f.inOpenList = true;
  f.extensions = {".png"};
  f.kind = "PNG image";
  f.mimeType = "image/png";
  f.magic = {{0, std::string("\x89PNG\r\n\x1a\n", 8)}};
  f.largestSide = 16384;  // opened at most 4096 a side, made smaller row by row with a note
  f.options = {"open_kind", "open_colours", "open_dither", "png_transparent_index"};
  f.readFile = [](const std::filesystem::path& path, ReadResult& out) {
    out.document = OpenPngFile(path, out.error, &out.note, &out.madeSmaller);
    return out.document != nullptr;
  };
  f.readBytes = [](const std::vector<uint8_t>& bytes, ReadResult& out) {
    out.document = DecodePngBytes(bytes, out.error, &out.note);
    return out.document != nullptr;
  };
  f.readRgba = [](const std::vector<uint8_t>& bytes, uint32_t largestSide, std::vector<uint8_t>& rgba,
                  uint32_t& width, uint32_t& height, std::string& error) {
    return DecodeClipboardPng(bytes.data(), bytes.size(), rgba, width, height, error, largestSide);
  };
  f.writeRgba = [](const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    return EncodeClipboardPng(rgba, width, height);
  };
  f.write = [](const std::filesystem::path& path, const WriteSource& source, std::string& error) {
    if (!source.document) {
      error = "There is no picture to save.";
      return false;
    }
    return source.document->EncodePng(path, source.transparentSeeThrough, source.paletteSet, source.layerMask,
                                      error);
  };
  return f;
}

}  // namespace qrl
