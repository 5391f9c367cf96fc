#include "export/picture_readers.h"

#include <new>

#include "base/extension.h"
#include "document/picture_import.h"
#include "document/project_file.h"
#include "export/gif_reader.h"
#include "export/simple_pictures.h"

namespace qrl {

namespace {

std::string UpperName(const std::string& extension) {
  std::string name = extension.size() > 1 ? extension.substr(1) : extension;
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return name;
}

}  // namespace

bool ReadBuiltInPicture(const std::filesystem::path& path, DecodedImage& picture, std::string& error) {
  picture = DecodedImage::Prepared(16384);
  const std::string ext = LowerExtension(path);
  try {
    if (ext == ".png") return ReadPngPicture(path, picture, error);
    if (ext == ".bmp" || ext == ".pcx" || ext == ".tga" || ext == ".ppm" || ext == ".pgm" || ext == ".pnm") {
      std::vector<uint8_t> bytes;
      if (!ReadWholeFile(path, bytes, error)) bytes.clear();  // a file that cannot be read is no bytes
      return ReadSimplePicture(bytes, ext, picture, error);
    }
  } catch (const std::bad_alloc&) {
    picture = DecodedImage::Prepared(16384);
    error = "There isn't enough memory to open this picture.";
    return false;
  }
  if (ExtraPictureReader) return ExtraPictureReader(path, picture, error);
  error = "Quorel can't read that kind of picture.";
  return false;
}

bool ReadSimplePicture(const std::vector<uint8_t>& bytes, const std::string& extension, DecodedImage& picture,
                       std::string& error) {
  picture = DecodedImage::Prepared(picture.sizeLimit);
  try {
    if (extension == ".bmp") return ReadBmp(bytes, picture, error);
    if (extension == ".pcx") return ReadPcx(bytes, picture, error);
    if (extension == ".tga") return ReadTga(bytes, picture, error);
    if (extension == ".ppm" || extension == ".pgm" || extension == ".pnm") return ReadPnm(bytes, picture, error);
  } catch (const std::bad_alloc&) {
    picture = DecodedImage::Prepared(picture.sizeLimit);
    error = "There isn't enough memory to open this picture.";
    return false;
  }
  error = "Not a built-in format.";
  return false;
}

std::unique_ptr<Document> OpenNativeFile(const std::filesystem::path& path, const std::string& extension,
                                         std::string& error) {
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, error)) {
    error = "Could not open the file.";
    return nullptr;
  }
  return ReadNativeBytes(bytes, extension, error);
}

std::unique_ptr<Document> ReadNativeBytes(const std::vector<uint8_t>& bytes, const std::string& extension,
                                          std::string& error) {
  if (extension == ".gif") {
    std::unique_ptr<Document> document = ReadGif(bytes, error);
    if (document) {
      // A file just opened counts as saved.
      ++document->layersVersion;
      ++document->paletteVersion;
      document->changed = false;
    }
    return document;
  }
  error = "Quorel can't open " + UpperName(extension) + " files yet.";
  return nullptr;
}

}  // namespace qrl
