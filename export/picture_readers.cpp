#include "export/picture_readers.h"

#include <new>

#include "base/extension.h"
#include "document/picture_import.h"
#include "document/project_file.h"
#include "export/retro_readers.h"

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
      if (!ReadWholeFile(path, bytes, error)) return false;
      return ReadSimplePicture(bytes, ext, picture, error);
    }
  } catch (const std::bad_alloc&) {
    picture = DecodedImage::Prepared(16384);
    error = "There isn't enough memory to open this picture.";
    return false;
  }
  if (PlatformPictureReader) return PlatformPictureReader(path, picture, error);
  error = "Quorel can't open " + (ext.empty() ? std::string("files without an extension") : ext + " files") +
          " yet.";
  return false;
}

bool ReadSimplePicture(const std::vector<uint8_t>&, const std::string& extension, DecodedImage& picture,
                       std::string& error) {
  picture.width = picture.height = 0;
  if (extension == ".bmp" || extension == ".pcx" || extension == ".tga" || extension == ".ppm" ||
      extension == ".pgm" || extension == ".pnm") {
    error = "Quorel can't open " + UpperName(extension) + " pictures yet. Save it as a PNG and open that.";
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
  std::unique_ptr<Document> doc;
  try {
    if (extension == ".scr") {
      doc = ReadSpectrumScreen(bytes, error);
    } else if (extension == ".nxi") {
      doc = ReadNextPicture(bytes, error);
    } else if (extension == ".spr") {
      doc = ReadNextSprites(bytes, error);
    } else if (extension == ".koa" || extension == ".kla") {
      doc = ReadKoala(bytes, error);
    } else if (extension == ".art") {
      doc = ReadArtStudio(bytes, error);
    } else if (extension == ".iff" || extension == ".lbm" || extension == ".ilbm") {
      doc = ReadIff(bytes, error);
    } else if (extension == ".gif") {
      error = "Quorel can't open " + UpperName(extension) + " files yet.";
    } else if (extension.size() == 4 && (extension.compare(0, 3, ".pi") == 0 || extension.compare(0, 3, ".pc") == 0)) {
      doc = ReadDegas(bytes, error);
    } else {
      error = "Quorel can't open that kind of file.";
    }
  } catch (const std::bad_alloc&) {
    error = "There isn't enough memory to open this picture.";
    return nullptr;
  }
  if (doc) Freshen(*doc);
  return doc;
}

}  // namespace qrl
