/*
 * Turns a file into a decoded picture or a document by choosing a reader from its extension.
 * ReadBuiltInPicture sends PNG to ReadPngPicture, passes the bytes of the simple formats to
 * ReadSimplePicture and offers everything else to the hook ExtraPictureReader; OpenNativeFile
 * loads a file and leaves the choice to ReadNativeBytes. Extensions are compared in lower case:
 * ReadBuiltInPicture lowers its own, the other functions expect it done. Failure comes back as
 * false or a null document, with a sentence in error.
 */
#include "export/picture_readers.h"

#include <new>

#include "base/extension.h"
#include "document/picture_import.h"
#include "document/project_file.h"
#include "export/gif_reader.h"
#include "export/simple_pictures.h"
#include "export/retro_readers.h"

namespace qrl {

namespace {

// Degas and Degas Elite pictures: any four-character extension beginning
// ".pi" or ".pc". Only ".pi1" to ".pc3" are sent here by the formats
// registry; ".pcx" and the others named so reach this only when called
// directly, and the Degas reader refuses what is not its own.
bool IsDegasExtension(const std::string& extension) {
  // The length is part of the test: ".pi1" has four characters and passes, while ".pict" begins
  // the same way but has five and is turned away.
  return extension.size() == 4 && (extension.compare(0, 3, ".pi") == 0 || extension.compare(0, 3, ".pc") == 0);
}

}  // namespace

bool ReadBuiltInPicture(const std::filesystem::path& path, DecodedImage& picture, std::string& error) {
  picture = DecodedImage::Prepared(LargestDecodedSide());
  const std::string ext = LowerExtension(path);
  try {
    if (ext == ".png") return ReadPngPicture(path, picture, error);
    if (ext == ".bmp" || ext == ".pcx" || ext == ".tga" || ext == ".ppm" || ext == ".pgm" || ext == ".pnm") {
      std::vector<uint8_t> bytes;
      if (!ReadWholeFile(path, bytes, error)) bytes.clear();  // a file that cannot be read is no bytes
      return ReadSimplePicture(bytes, ext, picture, error);
    }
  } catch (const std::bad_alloc&) {
    // The decode that ran out of memory may have left part of a picture behind, so the picture is
    // reset again before the caller sees it.
    picture = DecodedImage::Prepared(LargestDecodedSide());
    error = "There isn't enough memory to open this picture.";
    return false;
  }
  // Reached only by an extension that matched nothing above, since those branches return. The hook
  // is tested first because it may be empty.
  if (ExtraPictureReader) return ExtraPictureReader(path, picture, error);
  error = "Quorel can't read that kind of picture.";
  return false;
}

bool ReadSimplePicture(const std::vector<uint8_t>& bytes, const std::string& extension, DecodedImage& picture,
                       std::string& error) {
  // The argument is evaluated before the assignment replaces the picture, so the caller's size
  // limit survives the reset.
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
  std::unique_ptr<Document> doc;
  try {
    if (extension == ".scr") {
      doc = ReadSpectrumScreen(bytes, error);
    } else if (extension == ".nxi") {
      doc = ReadNextPicture(bytes, error);
    } else if (extension == ".spr") {
      doc = ReadNextSprites(bytes, error);
    } else if (extension == ".koa" || extension == ".kla" || extension == ".koala") {
      doc = ReadKoala(bytes, error);
    } else if (extension == ".art") {
      doc = ReadArtStudio(bytes, error);
    } else if (extension == ".iff" || extension == ".lbm" || extension == ".ilbm" || extension == ".ham" ||
               extension == ".acbm") {
      doc = ReadIff(bytes, error);
    } else if (extension == ".gif") {
      doc = ReadGif(bytes, error);
    } else if (IsDegasExtension(extension)) {
      doc = ReadDegas(bytes, error);
    } else {
      error = "Quorel can't open that kind of file.";
    }
  } catch (const std::bad_alloc&) {
    error = "There isn't enough memory to open this picture.";
    return nullptr;
  }
  // A reader that refused the bytes, or an extension no branch took, leaves doc null, so it is
  // tested before it is dereferenced.
  if (doc) Freshen(*doc);
  return doc;
}

}  // namespace qrl
