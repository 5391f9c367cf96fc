#include "formats/reference_pictures.h"

#include <algorithm>
#include <new>

#include "base/utf8.h"
#include "document/decoded_image.h"
#include "document/project_file.h"
#include "formats/registry.h"

namespace qrl {
namespace {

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

// The name of a picture kind people try that is not read here, by its first
// bytes; empty for anything else.
std::string OtherPictureKind(const std::vector<uint8_t>& bytes) {
  auto at = [&](size_t i, std::initializer_list<uint8_t> magic) {
    if (bytes.size() < i + magic.size()) return false;
    return std::equal(magic.begin(), magic.end(), bytes.begin() + std::ptrdiff_t(i));
  };
  if (at(0, {'G', 'I', 'F', '8'})) return "GIF";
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
    // A picture kind of the registry that reads pictures as RGBA, known by its
    // opening bytes whatever the file is called.
    const FileFormat* format = FindFormatByContent(bytes, Contents(FileContent::Picture));
    if (format && format->readRgba) {
      ok = format->readRgba(bytes, uint32_t(kReferenceMaxSide), rgba, w, h, why);
    } else if (!ExtraPictureReader) {
      const std::string kind = OtherPictureKind(bytes);
      const std::string kinds = "reference images are read from PNG, BMP, JPEG, TIFF, WebP and HEIC pictures.";
      error = kind.empty() ? "Couldn't read " + name + " as a picture: " + kinds
                           : "Couldn't read " + name + ": it is a " + kind + " picture, and " + kinds;
      return false;
    } else {
      DecodedImage picture = DecodedImage::Prepared(kReferenceMaxSide);
      ok = ExtraPictureReader(path, picture, why) && picture.width > 0 && picture.height > 0 &&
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

FileFilter ReferencePictureFilter() {
  FileFilter row;
  std::string names;
  for (const FileFormat* f : Readers(Contents(FileContent::Picture))) {
    if (!f->readRgba) continue;
    for (const std::string& e : f->extensions) {
      names += (names.empty() ? "*" : ", *") + e;
      row.patterns += (row.patterns.empty() ? "*" : ";*") + e;
    }
  }
  row.label = "Pictures (" + names + ")";
  return row;
}

}  // namespace qrl
