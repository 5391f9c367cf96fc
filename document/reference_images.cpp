#include "document/reference_images.h"

#include <algorithm>
#include <cmath>

#include "document/decoded_image.h"
#include "base/utf8.h"
#include "document/project_file.h"
#include "platform/clipboard_image.h"

namespace qrl {
namespace {

bool StartsWith(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> head) {
  return bytes.size() >= head.size() && std::equal(head.begin(), head.end(), bytes.begin());
}

// A decoded picture of the platform reader as RGBA bytes; false when its
// planes do not match its size.
bool DecodedToRgba(const DecodedImage& picture, std::vector<uint8_t>& rgba) {
  const size_t n = size_t(picture.width) * size_t(picture.height);
  if (picture.isPalette) {
    if (picture.indices.size() != n) return false;
    rgba.assign(n * 4, 0);
    for (size_t i = 0; i < n; ++i) {
      const uint8_t k = picture.indices[i];
      if (k >= picture.palette.size() || int32_t(k) == picture.seeThrough) continue;
      const Rgb c = picture.palette[k];
      rgba[4 * i] = c.r, rgba[4 * i + 1] = c.g, rgba[4 * i + 2] = c.b, rgba[4 * i + 3] = 255;
    }
    return true;
  }
  if (picture.rgba.size() != n) return false;
  rgba.resize(n * 4);
  for (size_t i = 0; i < n; ++i)
    for (int k = 0; k < 4; ++k) rgba[4 * i + k] = uint8_t(picture.rgba[i] >> (8 * k));
  return true;
}

bool Usable(const ReferenceImage& r) {
  return r.shown && r.width > 0 && r.height > 0 && r.scale > 0 &&
         r.pixels.size() >= size_t(r.width) * size_t(r.height) * 4;
}

}  // namespace

void FitReferenceImage(ReferenceImage& image, int32_t W, int32_t H, bool fitOver) {
  if (image.width < 1 || image.height < 1 || W < 1 || H < 1) return;
  if (fitOver) {
    image.scale = std::min(float(H) / float(image.height), float(W) / float(image.width));
    image.x = int32_t(std::lround((double(W) - double(image.scale) * image.width) / 2));
    image.y = int32_t(std::lround((double(H) - double(image.scale) * image.height) / 2));
  } else {
    image.scale = float(H) / float(image.height);
    image.x = W + std::max(W / 32, 2);
    image.y = 0;
  }
}

ReferenceImage MakeReferenceImage(std::string name, std::vector<uint8_t> pixels, int32_t width, int32_t height,
                                  int32_t pictureWidth, int32_t pictureHeight, bool fitOver) {
  ReferenceImage r;
  r.name = std::move(name);
  r.width = std::max(width, 0);
  r.height = std::max(height, 0);
  r.pixels = std::move(pixels);
  r.serial = NextSerial();
  FitReferenceImage(r, pictureWidth, pictureHeight, fitOver);
  return r;
}

namespace {

// The name of a picture kind people try that is not read here, by its first
// bytes; empty for anything else.
std::string OtherPictureKind(const std::vector<uint8_t>& bytes) {
  auto at = [&](size_t i, std::initializer_list<uint8_t> magic) {
    if (bytes.size() < i + magic.size()) return false;
    return std::equal(magic.begin(), magic.end(), bytes.begin() + std::ptrdiff_t(i));
  };
  if (at(0, {0xFF, 0xD8, 0xFF})) return "JPEG";
  if (at(0, {'G', 'I', 'F', '8'})) return "GIF";
  if (at(0, {'I', 'I', 42, 0}) || at(0, {'M', 'M', 0, 42})) return "TIFF";
  if (at(0, {'R', 'I', 'F', 'F'}) && at(8, {'W', 'E', 'B', 'P'})) return "WebP";
  return {};
}

}  // namespace

bool ReadReferencePicture(const std::filesystem::path& path, std::vector<uint8_t>& rgba, int32_t& width,
                          int32_t& height, std::string& error) {
  rgba.clear();
  width = height = 0;
  const std::string name = PathToUtf8(path.filename());
  const std::string unreadable = "Couldn't read " + name + " as a picture.";
  std::vector<uint8_t> bytes;
  std::string why;
  if (!ReadWholeFile(path, bytes, why)) {
    error = "Couldn't open " + name + ".";
    return false;
  }
  uint32_t w = 0, h = 0;
  bool ok = false;
  try {
    if (StartsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'})) {
      ok = DecodeClipboardPng(bytes.data(), bytes.size(), rgba, w, h, why, kReferenceMaxSide);
    } else if (StartsWith(bytes, {'B', 'M'})) {
      ok = DecodeClipboardBmp(bytes.data(), bytes.size(), rgba, w, h, why, kReferenceMaxSide);
    } else if (!PlatformPictureReader) {
      const std::string kind = OtherPictureKind(bytes);
      error = kind.empty() ? "Couldn't read " + name + " as a picture: reference images are read from PNG and BMP "
                             "pictures."
                           : "Couldn't read " + name + ": it is a " + kind +
                                 " picture, and reference images are read from PNG and BMP pictures.";
      return false;
    } else {
      DecodedImage picture = DecodedImage::Prepared(kReferenceMaxSide);
      ok = PlatformPictureReader(path, picture, why) && picture.width > 0 && picture.height > 0 &&
           picture.width <= kReferenceMaxSide && picture.height <= kReferenceMaxSide &&
           DecodedToRgba(picture, rgba);
      w = uint32_t(std::max(picture.width, 0));
      h = uint32_t(std::max(picture.height, 0));
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok || w == 0 || h == 0 || w > uint32_t(kReferenceMaxSide) || h > uint32_t(kReferenceMaxSide) ||
      rgba.size() != size_t(w) * h * 4) {
    rgba.clear();
    error = unreadable;
    return false;
  }
  width = int32_t(w);
  height = int32_t(h);
  return true;
}

int32_t ReferenceAt(const Document& document, double px, double py) {
  for (size_t k = document.references.size(); k-- > 0;) {
    const ReferenceImage& r = document.references[k];
    if (!r.shown) continue;
    if (px >= r.x && py >= r.y && double(r.width) * r.scale > px - r.x && double(r.height) * r.scale > py - r.y)
      return int32_t(k);
  }
  return -1;
}

bool ReferenceColourAt(const Document& document, int32_t px, int32_t py, Rgb& colour) {
  for (size_t k = document.references.size(); k-- > 0;) {
    const ReferenceImage& r = document.references[k];
    if (!Usable(r)) continue;
    const double column = std::floor((px + 0.5 - r.x) / r.scale), row = std::floor((py + 0.5 - r.y) / r.scale);
    if (column < 0 || row < 0 || column >= r.width || row >= r.height) continue;
    const uint8_t* p = &r.pixels[(size_t(row) * size_t(r.width) + size_t(column)) * 4];
    if (p[3] == 0) continue;
    colour = Rgb{p[0], p[1], p[2]};
    return true;
  }
  return false;
}

int32_t NearestPickIndex(const std::vector<Rgb>& palette, Rgb colour, int32_t skip) {
  int32_t best = 0;
  int64_t bestDistance = -1;
  for (size_t i = 0; i < palette.size(); ++i) {
    if (int32_t(i) == skip) continue;
    const int64_t dr = int64_t(palette[i].r) - colour.r, dg = int64_t(palette[i].g) - colour.g,
                  db = int64_t(palette[i].b) - colour.b;
    const int64_t d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = int32_t(i);
    }
  }
  return best;
}

std::string ReferenceAddedText(const ReferenceImage& image) {
  std::string text = "Reference image \"" + image.name + "\" (" + std::to_string(image.width) + " x " +
                     std::to_string(image.height) +
                     ") added. It isn't part of the picture: pick colours from it, move and size it in the "
                     "References panel.";
  if (text.size() > 199) text.resize(199);
  return text;
}

}  // namespace qrl
