// The picture kinds that open through the picture import: the simple picture
// files read by export/'s codecs, the kinds the system's libraries decode,
// and the retro machines' pictures. Every one also reads as RGBA for
// reference images, through PictureToRgba or FrameToRgba.
#include <algorithm>
#include <functional>

#include "base/text.h"
#include "document/picture_document.h"
#include "document/picture_import.h"
#include "export/picture_readers.h"
#include "export/platform_codecs.h"
#include "document/project_file.h"
#include "formats/entries.h"
#include "formats/file_kinds.h"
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
  f.inOpenList = true;
  f.extensions = std::move(extensions);
  f.kind = std::move(name);
  f.magic = std::move(magic);
  f.largestSide = 16384;
  f.options = {"open_kind", "open_colours", "open_dither"};
  f.readBytes = [decode](const std::vector<uint8_t>& bytes, ReadResult& out) {
    DecodedImage picture = DecodedImage::Prepared(LargestDecodedSide());
    if (!decode(bytes, picture, out.error)) return false;
    out.document = ShrinkBigPicture(std::move(picture), out.error, &out.note, &out.madeSmaller);
    return out.document != nullptr;
  };
  f.readFile = [read = f.readBytes](const std::filesystem::path& path, ReadResult& out) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes, out.error)) return false;
    return read(bytes, out);
  };
  // As RGBA (reference images): the decoded picture at full size, up to the
  // side asked for.
  f.readRgba = [decode = std::move(decode)](const std::vector<uint8_t>& bytes, uint32_t largestSide,
                                             std::vector<uint8_t>& rgba, uint32_t& width, uint32_t& height,
                                             std::string& error) {
    width = height = 0;
    DecodedImage picture = DecodedImage::Prepared(int32_t(std::min<uint32_t>(largestSide, 65535)));
    if (!decode(bytes, picture, error)) return false;
    if (!PictureToRgba(picture, rgba)) {
      error = "The picture couldn't be read.";
      return false;
    }
    width = uint32_t(picture.width);
    height = uint32_t(picture.height);
    return true;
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

// Whether a GIF names a see-through colour for any of its images (a graphic
// control extension with its flag set).
bool GifNamesSeeThrough(const std::vector<uint8_t>& b) {
  if (b.size() < 13) return false;
  size_t at = 13;
  if (b[10] & 0x80) at += size_t(3) << ((b[10] & 7) + 1);
  auto skipSubBlocks = [&] {
    while (at < b.size() && b[at] != 0) at += size_t(b[at]) + 1;
    ++at;
  };
  while (at < b.size()) {
    const uint8_t block = b[at++];
    if (block == 0x21) {
      if (at + 2 < b.size() && b[at] == 0xF9 && (b[at + 2] & 1)) return true;
      ++at;
      skipSubBlocks();
    } else if (block == 0x2C && at + 9 <= b.size()) {
      const uint8_t packed = b[at + 8];
      at += 9;
      if (packed & 0x80) at += size_t(3) << ((packed & 7) + 1);
      ++at;  // the LZW code size
      skipSubBlocks();
    } else {
      return false;
    }
  }
  return false;
}

// Whether an IFF picture names a see-through colour (its BMHD's masking 2).
bool IffNamesSeeThrough(const std::vector<uint8_t>& b) {
  for (size_t at = 12; at + 8 <= b.size();) {
    const uint32_t size = uint32_t(b[at + 4]) << 24 | uint32_t(b[at + 5]) << 16 | uint32_t(b[at + 6]) << 8 | b[at + 7];
    if (std::equal(b.begin() + ptrdiff_t(at), b.begin() + ptrdiff_t(at + 4), "BMHD"))
      return size >= 10 && at + 8 + 10 <= b.size() && b[at + 8 + 9] == 2;
    at += 8 + size_t(size) + (size & 1);
  }
  return false;
}

// The retro machines' pictures. `namesSeeThrough`, when given, tells from a
// file's bytes whether its see-through colour is one the file names (the
// other kinds' pictures have none: every pixel of them shows).
using SeeThroughTest = bool (*)(const std::vector<uint8_t>&);
FileFormat MachinePicture(std::string name, std::vector<std::string> extensions, std::vector<FileMagic> magic,
                          SeeThroughTest namesSeeThrough = nullptr) {
  FileFormat f;
  f.name = name;
  f.content = FileContent::Picture;
  f.inOpenList = true;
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
  // As RGBA (reference images): the opened picture's first frame.
  f.readRgba = [extension = f.extensions.front(), namesSeeThrough](
                   const std::vector<uint8_t>& bytes, uint32_t largestSide, std::vector<uint8_t>& rgba,
                   uint32_t& width, uint32_t& height, std::string& error) {
    width = height = 0;
    // A full-colour picture (HAM) keeps every colour, whatever the open
    // options say about opening such pictures.
    struct KeepTrueColour {
      PictureImportOptions saved = PictureImport();
      KeepTrueColour() { PictureImport().keepTrueColour = true; }
      ~KeepTrueColour() { PictureImport() = saved; }
    };
    std::unique_ptr<Document> doc;
    {
      KeepTrueColour keep;
      doc = ReadNativeBytes(bytes, extension, error);
    }
    if (!doc) return false;
    if (uint32_t(doc->width) > largestSide || uint32_t(doc->height) > largestSide) {
      error = "The picture is empty or too large (the most is " + SizeText(int32_t(largestSide), int32_t(largestSide)) +
              ").";
      return false;
    }
    if (doc->currentFrame != 0) doc->SetCurrentFrame(0);
    rgba = FrameToRgba(*doc, namesSeeThrough && namesSeeThrough(bytes));
    width = uint32_t(doc->width);
    height = uint32_t(doc->height);
    return true;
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
  formats.push_back(MachinePicture("GIF picture", {".gif"}, {{0, "GIF87a"}, {0, "GIF89a"}}, GifNamesSeeThrough));
  formats.push_back(MachinePicture("IFF picture", {".iff", ".lbm", ".ilbm", ".ham", ".acbm"}, {{0, "FORM"}},
                                   IffNamesSeeThrough));
  // HAM pictures are full-colour pictures and open as the open options say.
  formats.back().options = {"open_kind", "open_colours", "open_dither"};
  formats.push_back(MachinePicture("Spectrum screen", {".scr"}, {}));
  formats.push_back(MachinePicture("Next picture", {".nxi"}, {}));
  formats.push_back(MachinePicture("Next sprites", {".spr"}, {}));
  formats.push_back(MachinePicture("Koala picture", {".koa", ".kla", ".koala"}, {}));
  formats.push_back(MachinePicture("Art Studio picture", {".art"}, {}));
  formats.push_back(MachinePicture("Degas picture", {".pi1", ".pi2", ".pi3"}, {}));
  formats.push_back(MachinePicture("Degas Elite picture", {".pc1", ".pc2", ".pc3"}, {}));
}

std::vector<FileFormat> CanvasFileKinds() {
  std::vector<FileFormat> kinds;
  kinds.push_back(ProjectFileFormat());
  kinds.push_back(PngFileFormat());
  AddPictureImportFormats(kinds);
  return kinds;
}

void RegisterCanvasFileKinds() {
  static std::once_flag once;
  RegisterKindsOnce(once, CanvasFileKinds);
}

}  // namespace qrl
