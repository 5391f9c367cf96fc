#pragma once
// The picture kinds read and written through the system's imaging libraries:
// JPEG (libjpeg-turbo, read and write), TIFF (libtiff, read and write), WebP
// (libwebp, read) and HEIC / HEIF (libheif, read). The readers tell the kind
// from the file's opening bytes, whatever its extension, and take the first
// picture of a file that holds several (TIFF pages, animated WebP).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "document/decoded_image.h"

namespace qrl::codec {

// The file kinds the writer makes.
enum class PlatformFormat : int32_t { Jpeg = 0, Tiff = 1 };

// Reads a picture file into `picture`, which is reset first keeping its
// `sizeLimit`. A palette TIFF of 1 to 8 bits comes back as colour numbers
// with its palette; everything else as RGBA. A side of 0 or above the limit
// is refused from the header, before any pixels are made. False with one
// sentence in `error`; nothing thrown, nothing printed.
bool ReadWithPlatform(const std::filesystem::path& path, DecodedImage& picture, std::string& error);

// The same for the bytes of a file held in memory.
bool ReadPictureBytes(const std::vector<uint8_t>& bytes, DecodedImage& picture, std::string& error);

// Decodes the bytes of a picture file into RGBA bytes (four a pixel, rows
// from the top), refusing a side above `limit`. False, with the outputs
// cleared, when the bytes are not a picture of these kinds or are damaged;
// it leaves the sentence to its caller.
bool DecodeWithPlatform(const std::vector<uint8_t>& bytes, int32_t limit, int32_t& width, int32_t& height,
                        std::vector<uint8_t>& rgba);

// Makes the bytes of a JPEG or TIFF file of RGB pixels (three bytes a pixel,
// rows from the top). `quality` (0..1) is used for JPEG only. False with a
// sentence in `error`.
bool EncodeWithPlatform(PlatformFormat format, int32_t width, int32_t height, const std::vector<uint8_t>& rgb,
                        float quality, std::vector<uint8_t>& out, std::string& error);

// Writes a JPEG or TIFF file of RGB pixels through the safe writer: an old
// file at `path` is replaced only by a completely written one. False with a
// sentence in `error`.
bool WriteWithPlatform(const std::filesystem::path& path, PlatformFormat format, int32_t width, int32_t height,
                       const std::vector<uint8_t>& rgb, float quality, std::string& error);

// Makes ReadWithPlatform the reader of picture kinds the built-in readers do
// not know (PlatformPictureReader). Called at start.
void InstallPlatformPictureReader();

}  // namespace qrl::codec
