/*
 * Turns a picture file into plain RGBA bytes for a reference image, and builds the file dialog row
 * offering the registry's kinds. The file is read whole, then matched by its opening bytes, then
 * by its extension, and last handed to ExtraPictureReader if one is set. Both decoding ways end in
 * one check of size and byte count, so a caller gets a complete picture or empty results with an
 * error.
 */
#include "formats/reference_pictures.h"

#include <algorithm>
#include <new>

#include "base/utf8.h"
#include "document/decoded_image.h"
#include "document/picture_import.h"
#include "document/project_file.h"
#include "formats/open_file.h"
#include "formats/registry.h"

namespace qrl {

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
    // A picture kind of the registry, known by its opening bytes whatever
    // the file is called, else by its extension (the kinds without opening
    // bytes of their own).
    const FileFormat* format = FindFormatByContent(bytes, Contents(FileContent::Picture));
    if (!format || !format->readRgba) format = FindFormatForPath(path, Contents(FileContent::Picture), FormatUse::Read);
    if (format && format->readRgba) {
      ok = format->readRgba(bytes, uint32_t(kReferenceMaxSide), rgba, w, h, why);
    } else if (!ExtraPictureReader) {
      error = "Couldn't read " + name + " as a picture: reference images are read from " + kOpenedKinds + ".";
      return false;
    } else {
      DecodedImage picture = DecodedImage::Prepared(kReferenceMaxSide);
      // The order of these tests matters: both sides are compared with the limit before
      // PictureToRgba makes any pixels.
      ok = ExtraPictureReader(path, picture, why) && picture.width <= kReferenceMaxSide &&
           picture.height <= kReferenceMaxSide && PictureToRgba(picture, rgba);
      // A negative side becomes 0, which the check below refuses, instead of wrapping to a huge
      // number.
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
      // Extensions .png and .gif give the pattern "*.png;*.gif" and the label's "*.png, *.gif".
      row.patterns += (row.patterns.empty() ? "*" : ";*") + e;
    }
  }
  row.label = "Pictures (" + names + ")";
  return row;
}

}  // namespace qrl
