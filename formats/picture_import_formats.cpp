// The picture kinds that open through the picture import: the simple picture
// files read by export/'s codecs, the kinds the system's libraries decode,
// and the retro machines' pictures.
#include <algorithm>
#include <functional>

#include "base/text.h"
#include "document/picture_document.h"
#include "document/picture_import.h"
#include "export/picture_readers.h"
#include "export/platform_codecs.h"
#include "document/project_file.h"
#include "formats/entries.h"
#include "platform/clipboard_image.h"

namespace qrl {
namespace {

// A picture kind of the common formats: its bytes decoded by `decode`, the
// result made smaller when a side is above 4096, under the open settings.
using PictureDecoder = std::function<bool(const std::vector<uint8_t>&, DecodedImage&, std::string&)>;
FileFormat DecodedPicture(std::string name, std::vector<std::string> extensions, std::vector<FileMagic> magic,
                          PictureDecoder decode) {
  FileFormat f;
  f.name = name;
  f.content = FileContent::Picture;
  f.extensions = std::move(extensions);
  f.kind = std::move(name);
  f.magic = std::move(magic);
  f.largestSide = 16384;
  f.options = {"open_kind", "open_colours", "open_dither"};
  f.readBytes = [decode = std::move(decode)](const std::vector<uint8_t>& bytes, ReadResult& out) {
    DecodedImage picture = DecodedImage::Prepared(16384);
    if (!decode(bytes, picture, out.error)) return false;
    out.document = ShrinkBigPicture(std::move(picture), out.error, &out.note, &out.madeSmaller);
    return out.document != nullptr;
  };
  f.readFile = [read = f.readBytes](const std::filesystem::path& path, ReadResult& out) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, out.error)) return false;
    return read(bytes, out);
  };
  return f;
}

// BMP, PCX, TGA and the portable pixmaps, read by the program itself.
FileFormat SimplePicture(std::string name, std::string extension, std::vector<FileMagic> magic) {
  return DecodedPicture(std::move(name), {extension}, std::move(magic),
                        [extension](const std::vector<uint8_t>& bytes, DecodedImage& picture, std::string& error) {
                          return ReadSimplePicture(bytes, extension, picture, error);
                        });
}

// The retro machines' pictures.
FileFormat MachinePicture(std::string name, std::vector<std::string> extensions, std::vector<FileMagic> magic) {
  FileFormat f;
  f.name = name;
  f.content = FileContent::Picture;
  f.extensions = std::move(extensions);
  f.kind = std::move(name);
  f.magic = std::move(magic);
  f.largestSide = kOpenedPictureLimit;
  f.readFile = [](const std::filesystem::path& path, ReadResult& out) {
    out.document = OpenNativeFile(path, LowerExtension(path), out.error);
    return out.document != nullptr;
  };
  f.readBytes = [extension = f.extensions.front()](const std::vector<uint8_t>& bytes, ReadResult& out) {
    out.document = ReadNativeBytes(bytes, extension, out.error);
    return out.document != nullptr;
  };
  return f;
}

// JPEG, TIFF, WebP and HEIC: decoded by the system's libraries, known by
// their opening bytes, and made smaller when a side is above 4096.
FileFormat LibraryPicture(std::string name, std::vector<std::string> extensions, std::vector<FileMagic> magic) {
  FileFormat f = DecodedPicture(std::move(name), std::move(extensions), std::move(magic), codec::ReadPictureBytes);
  f.readRgba = [](const std::vector<uint8_t>& bytes, uint32_t largestSide, std::vector<uint8_t>& rgba,
                  uint32_t& width, uint32_t& height, std::string& error) {
    int32_t w = 0, h = 0;
    const int32_t limit = int32_t(std::min<uint32_t>(largestSide, 65535));
    width = height = 0;
    if (!codec::DecodeWithPlatform(bytes, limit, w, h, rgba)) {
      error = "The picture couldn't be read.";
      return false;
    }
    width = uint32_t(w);
    height = uint32_t(h);
    return true;
  };
  return f;
}

}  // namespace

void AddPictureImportFormats(std::vector<FileFormat>& formats) {
  formats.push_back(SimplePicture("BMP picture", ".bmp", {{0, "BM"}}));
  formats.back().readRgba = [](const std::vector<uint8_t>& bytes, uint32_t largestSide, std::vector<uint8_t>& rgba,
                               uint32_t& width, uint32_t& height, std::string& error) {
    return DecodeClipboardBmp(bytes.data(), bytes.size(), rgba, width, height, error, largestSide);
  };
  // On the clipboard: a BMP file with a 40-byte header.
  formats.back().mimeType = "image/bmp";
  formats.back().writeRgba = [](const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height) {
    return EncodeClipboardBmp(rgba, width, height);
  };
  formats.push_back(SimplePicture("PCX picture", ".pcx", {}));
  formats.push_back(SimplePicture("Targa picture", ".tga", {}));
  formats.push_back(SimplePicture("PPM picture", ".ppm", {{0, "P6"}, {0, "P3"}}));
  formats.push_back(SimplePicture("PGM picture", ".pgm", {{0, "P5"}, {0, "P2"}}));
  formats.push_back(SimplePicture("PNM picture", ".pnm", {}));
  formats.push_back(LibraryPicture("JPEG picture", {".jpg", ".jpeg"}, {{0, "\xFF\xD8\xFF"}}));
  formats.push_back(LibraryPicture("TIFF picture", {".tif", ".tiff"}, {{0, std::string("II*\0", 4)}, {0, std::string("MM\0*", 4)}}));
  formats.push_back(LibraryPicture("WebP picture", {".webp"}, {{8, "WEBP"}}));
  formats.push_back(LibraryPicture("HEIC picture", {".heic", ".heif"},
                                   {{4, "ftypheic"}, {4, "ftypheix"}, {4, "ftypheim"}, {4, "ftypheis"},
                                    {4, "ftyphevc"}, {4, "ftypmif1"}, {4, "ftypmsf1"}}));
  formats.push_back(MachinePicture("GIF picture", {".gif"}, {{0, "GIF87a"}, {0, "GIF89a"}}));
  formats.push_back(MachinePicture("IFF picture", {".iff", ".lbm", ".ilbm"}, {{0, "FORM"}}));
  // HAM pictures are full-colour pictures and open as the open options say.
  formats.back().options = {"open_kind", "open_colours", "open_dither"};
  formats.push_back(MachinePicture("Spectrum screen", {".scr"}, {}));
  formats.push_back(MachinePicture("Next picture", {".nxi"}, {}));
  formats.push_back(MachinePicture("Next sprites", {".spr"}, {}));
  formats.push_back(MachinePicture("Koala picture", {".koa", ".kla"}, {}));
  formats.push_back(MachinePicture("Art Studio picture", {".art"}, {}));
  formats.push_back(MachinePicture("Degas picture", {".pi1", ".pi2", ".pi3"}, {}));
  formats.push_back(MachinePicture("Degas Elite picture", {".pc1", ".pc2", ".pc3"}, {}));
}

}  // namespace qrl
