#pragma once
// The picture readers chosen by a file's extension: the built-in codecs of
// the common picture kinds and the readers of the retro machines' files.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/decoded_image.h"
#include "document/document.h"

namespace qrl {

// Reads a picture file with the built-in readers, chosen by the lower-cased
// extension: ".png" through the PNG decoders (palette PNGs as colour numbers), the
// simple formats through ReadSimplePicture, any other kind through
// ExtraPictureReader when one is set ("Quorel can't read that kind of
// picture." when none is). `picture` is reset first (size limit 16384). A
// file that cannot be read gives its kind's first message. False with a
// sentence in `error`.
bool ReadBuiltInPicture(const std::filesystem::path& path, DecodedImage& picture, std::string& error);

// Decodes the bytes of a BMP, PCX, TGA, PPM, PGM or PNM file (`extension`
// lower case with its dot) with the readers of export/simple_pictures.h,
// within the picture's size limit, which it keeps when it resets the picture.
// "Not a built-in format." for any other extension.
bool ReadSimplePicture(const std::vector<uint8_t>& bytes, const std::string& extension, DecodedImage& picture,
                       std::string& error);

// Opens a retro machine's file (".scr", ".nxi", ".spr", ".koa", ".kla",
// ".art", ".iff", ".lbm", ".ilbm", ".gif", ".pi1" to ".pi3", ".pc1" to
// ".pc3") as a picture, its reader chosen by `extension` (lower case with its
// dot). Empty with "Could not open the file." when the file cannot be read,
// otherwise as ReadNativeBytes.
std::unique_ptr<Document> OpenNativeFile(const std::filesystem::path& path, const std::string& extension,
                                         std::string& error);
// The same from the file's bytes: the reader's document, counting as saved,
// or empty with the reader's sentence ("Quorel can't open that kind of file."
// for an extension no reader takes; every other four-character extension
// beginning ".pi" or ".pc" goes to the Degas reader).
std::unique_ptr<Document> ReadNativeBytes(const std::vector<uint8_t>& bytes, const std::string& extension,
                                          std::string& error);

}  // namespace qrl
