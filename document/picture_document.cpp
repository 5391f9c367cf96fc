#include "document/picture_document.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "document/colour_modes.h"
#include "document/machine_pictures.h"
#include "document/picture_import.h"
#include "document/png_file.h"
#include "document/project_file.h"
#include "platform/safe_file.h"

namespace qrl {
namespace {

constexpr int32_t kLimit = kOpenedPictureLimit;


// The size a picture or project too big to open is made: the same shape,
// fitting 4096 x 4096, each side at least 1.
void FittedSize(int32_t width, int32_t height, int32_t& newWidth, int32_t& newHeight) {
  const double s = std::min(double(kLimit) / height, double(kLimit) / width);
  newWidth = std::max(1, int32_t(std::trunc(width * s)));
  newHeight = std::max(1, int32_t(std::trunc(height * s)));
}

}  // namespace

std::unique_ptr<Document> OpenProjectFile(const std::filesystem::path& path, std::string& error,
                                          SavedSessionState* state, std::string* note, bool* madeSmaller) {
  if (madeSmaller) *madeSmaller = false;
  auto doc = ReadProjectFile(path, error, state);
  if (!doc) return nullptr;
  doc->path = path;
  doc->ReleaseUnusedPlanes();
  if (doc->width <= kLimit && doc->height <= kLimit) return doc;

  const int32_t ow = doc->width, oh = doc->height;
  int32_t nw = 0, nh = 0;
  FittedSize(ow, oh, nw, nh);
  // Every layer and frame by nearest neighbour, so colour numbers stay exact.
  try {
    if (!doc->Resize(ResizeKind::Nearest, nw, nh, error)) return nullptr;
  } catch (const std::bad_alloc&) {
    error = "There isn't enough memory to make this project smaller.";
    return nullptr;
  }
  if (state) state->selection = Selection{};
  doc->changed = true;
  if (madeSmaller) *madeSmaller = true;
  if (note)
    *note = "This project is " + SizeText(ow, oh) + ": images can be up to " + SizeText(kLimit, kLimit) +
            ", so every layer and frame was made smaller, to " + SizeText(nw, nh) +
            ". The file itself hasn't changed unless you save.";
  return doc;
}

namespace {

// The big-endian width and height of a PNG's header, when its first 32
// bytes can be read.
bool PeekPngSize(const std::filesystem::path& path, uint32_t& width, uint32_t& height) {
  std::vector<uint8_t> head;
  std::string error;
  if (!ReadFileBytes(path, head, error, 32) || head.size() < 32) return false;
  auto be = [&](int at) {
    return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3];
  };
  width = be(16);
  height = be(20);
  return true;
}

// Whether the colour numbers use a palette entry (RGBA, 4 bytes each) that
// is partly see-through, or two different entries that are clear.
bool UsesAlphaBeyondOneClearColour(const std::vector<uint8_t>& numbers, const std::vector<uint8_t>& palette) {
  bool partial = false;
  int clear = 0;
  for (size_t i = 3; i < palette.size(); i += 4) {
    partial = partial || (palette[i] != 0 && palette[i] != 255);
    clear += palette[i] == 0;
  }
  if (!partial && clear < 2) return false;
  bool used[256] = {};
  for (const uint8_t n : numbers) used[n] = true;
  int usedClear = 0;
  for (size_t e = 0; e < 256 && e * 4 + 3 < palette.size(); ++e) {
    if (!used[e]) continue;
    const uint8_t a = palette[e * 4 + 3];
    if (a != 0 && a != 255) return true;
    if (a == 0 && ++usedClear == 2) return true;
  }
  return false;
}

// A PNG as a true-colour picture, or as a palette picture reduced from its
// colours when true-colour pictures are not kept.
std::unique_ptr<Document> DecodeTrueColourPng(const std::vector<uint8_t>& bytes, int32_t w, int32_t h,
                                              const PictureImportOptions& options, std::string& error,
                                              std::string* note) {
  uint32_t dw = 0, dh = 0;
  if (options.keepTrueColour) {
    DecodedImage picture = DecodedImage::Prepared(kLimit);
    if (const unsigned code = DecodePngColours(bytes, picture.rgba, dw, dh)) {
      error = "PNG decoding failed: " + PngErrorText(code);
      return nullptr;
    }
    picture.width = w;
    picture.height = h;
    auto made = PictureToDocument(std::move(picture), options, nullptr, error, note);
    if (made) {
      made->path.clear();
      made->changed = false;
    }
    return made;
  }
  std::vector<uint8_t> rgba;
  if (const unsigned code = DecodePngRgba(bytes, rgba, dw, dh)) {
    error = "PNG decoding failed: " + PngErrorText(code);
    return nullptr;
  }
  auto doc = DocumentFromPixels(rgba, w, h, error, note);
  if (!doc) return nullptr;
  doc->seeThrough = 0;
  // A picture with no clear pixel has nothing see-through.
  bool anyClear = false;
  for (size_t i = 3; i < rgba.size() && !anyClear; i += 4) anyClear = rgba[i] < 128;
  if (!anyClear && !doc->IsTrueColour()) SeeThroughNoneOfItsOwn(*doc);
  Freshen(*doc);
  return doc;
}

std::unique_ptr<Document> DecodeCheckedPng(const std::vector<uint8_t>& bytes, std::string& error,
                                           std::string* note) {
  PngHeader header;
  if (const unsigned code = InspectPng(bytes, header)) {
    error = "Not a valid PNG: " + PngErrorText(code);
    return nullptr;
  }
  if (header.width > uint32_t(kLimit) || header.height > uint32_t(kLimit)) {
    error = "The image is too large. The maximum size is 4096 x 4096.";
    return nullptr;
  }
  const int32_t w = int32_t(header.width), h = int32_t(header.height);
  const PictureImportOptions& options = PictureImport();

  if (header.colourType == 3) {
    auto doc = DocumentFromImage(w, h);
    std::vector<uint8_t>& numbers = doc->layers[0].pixels;  // decoded in place
    std::vector<uint8_t> palette;
    uint32_t dw = 0, dh = 0;
    if (const unsigned code = DecodePngIndexed(bytes, numbers, palette, dw, dh)) {
      error = "PNG decoding failed: " + PngErrorText(code);
      return nullptr;
    }
    std::vector<Rgb> colours;
    int32_t seeThrough = -1;
    for (size_t i = 0; i + 3 < palette.size(); i += 4) {
      colours.push_back(Rgb{palette[i], palette[i + 1], palette[i + 2]});
      if (seeThrough < 0 && palette[i + 3] == 0) seeThrough = int32_t(i / 4);
    }
    // A palette picture holds one see-through colour and no other alpha: a
    // file whose pixels are partly see-through (edges smoothed against any
    // background), or clear in two colours, opens as a true-colour picture
    // so that every alpha value stays as the file has it.
    if (UsesAlphaBeyondOneClearColour(numbers, palette)) return DecodeTrueColourPng(bytes, w, h, options, error, note);
    // A pixel past the palette (which a sound PNG never has) shows black
    // rather than pointing past the colours.
    if (colours.size() < 256) {
      const uint8_t highest = HighestColourNumber(numbers.data(), numbers.size());
      if (colours.size() < size_t(highest) + 1) colours.resize(size_t(highest) + 1, Rgb{0, 0, 0});
    }
    doc->palettes[0].colours = std::move(colours);
    doc->seeThrough = seeThrough >= 0 ? uint8_t(seeThrough) : 0;
    if (seeThrough < 0) NothingSeeThrough(*doc);  // no transparent entry: nothing see-through
    if (options.paletteToTrueColour) ToTrueColour(*doc);
    Freshen(*doc);
    return doc;
  }

  const bool grey = header.colourType == 0 || header.colourType == 4;
  // Grey pictures of 8 bits or fewer take palettes of their greys.
  PictureImportOptions greys = options;
  greys.keepTrueColour = options.keepTrueColour && (!grey || header.bitDepth > 8 || options.paletteToTrueColour);
  return DecodeTrueColourPng(bytes, w, h, greys, error, note);
}

// Makes the document of a picture read at `readWidth` x `readHeight` and
// perhaps made smaller since, saying so in `note` when it was.
std::unique_ptr<Document> DocumentOfFittedPicture(DecodedImage picture, int32_t readWidth, int32_t readHeight,
                                                  std::string& error, std::string* note, bool* madeSmaller) {
  const bool smaller = picture.width != readWidth || picture.height != readHeight;
  if (smaller && madeSmaller) *madeSmaller = true;
  if (smaller && note) {
    *note = "This picture is " + SizeText(readWidth, readHeight) + ": images can be up to " +
            SizeText(kLimit, kLimit) + ", so it was made smaller, to " + SizeText(picture.width, picture.height) +
            (picture.isPalette ? " (every pixel kept its exact colour)." : " (averaging the pixels it combines).") +
            "\n\nTo cut a big picture into a tile set and map at full size, use Tiles > Make tile set from a "
            "picture file.";
  }
  std::string report;
  auto doc = PictureToDocument(std::move(picture), PictureImport(), nullptr, error, &report);
  if (doc && note && !report.empty()) *note += (note->empty() ? "" : "\n\n") + report;
  return doc;
}

}  // namespace

std::unique_ptr<Document> DecodePng(const std::filesystem::path& path, std::string& error, std::string* note) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, error)) return nullptr;
  return DecodePngBytes(bytes, error, note);
}

std::unique_ptr<Document> DecodePngBytes(const std::vector<uint8_t>& bytes, std::string& error, std::string* note) {
  try {
    return DecodeCheckedPng(bytes, error, note);
  } catch (const std::bad_alloc&) {
    error = "There isn't enough memory to open this picture.";
    return nullptr;
  }
}

std::unique_ptr<Document> DocumentFromPixels(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                                             std::string& error, std::string* note) {
  if (width < 1 || height < 1 || width > kLimit || height > kLimit ||
      rgba.size() < size_t(width) * size_t(height) * 4) {
    error = "The image is empty or too large. The maximum size is 4096 x 4096.";
    return nullptr;
  }
  const size_t count = size_t(width) * size_t(height);
  std::vector<uint8_t> numbers;
  std::vector<Rgb> palette;
  bool seeThrough = false;
  if (!ExactPalette(rgba.data(), count, numbers, palette, seeThrough)) {
    // More colours than a palette holds: the picture goes the full-colour way.
    numbers = {};
    DecodedImage picture = DecodedImage::Prepared(kLimit);
    picture.width = width;
    picture.height = height;
    picture.rgba.resize(count);
    std::copy_n(rgba.data(), count * 4, reinterpret_cast<uint8_t*>(picture.rgba.data()));
    return PictureToDocument(std::move(picture), PictureImport(), nullptr, error, note);
  }
  auto doc = DocumentFromImage(width, height, std::move(numbers));
  if (palette.empty()) palette.push_back(Rgb{0, 0, 0});
  doc->palettes[0].colours = std::move(palette);
  doc->seeThrough = 0;
  Freshen(*doc);
  return doc;
}

std::unique_ptr<Document> ShrinkBigPicture(DecodedImage picture, std::string& error, std::string* note,
                                           bool* madeSmaller) {
  const int32_t ow = picture.width, oh = picture.height;
  ShrinkToMaxSize(picture);
  return DocumentOfFittedPicture(std::move(picture), ow, oh, error, note, madeSmaller);
}

std::unique_ptr<Document> OpenPngFile(const std::filesystem::path& path, std::string& error, std::string* note,
                                      bool* madeSmaller) {
  if (madeSmaller) *madeSmaller = false;
  uint32_t w = 0, h = 0;
  if (!PeekPngSize(path, w, h) || (w <= uint32_t(kLimit) && h <= uint32_t(kLimit)))
    return DecodePng(path, error, note);
  // Read a row at a time into the smaller picture: the whole one may not
  // fit in memory.
  DecodedImage picture;
  int32_t fileWidth = 0, fileHeight = 0;
  if (!ReadPngMadeToFit(path, picture, fileWidth, fileHeight, error)) return nullptr;
  return DocumentOfFittedPicture(std::move(picture), fileWidth, fileHeight, error, note, madeSmaller);
}

}  // namespace qrl
