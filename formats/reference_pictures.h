#pragma once
// Reference pictures read from files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "document/reference_images.h"
#include "formats/file_format.h"

namespace qrl {

// Reads a picture file as RGBA bytes for a reference image: the registry's
// picture kinds that read as RGBA (PNG, BMP, JPEG, TIFF, WebP, HEIC), known by their opening
// bytes. The size a PNG or BMP header gives is checked against
// kReferenceMaxSide before any pixels are made; other kinds go through the
// platform's reader, asked for the same limit. False with "Couldn't open NAME." when the file cannot be read, or
// "Couldn't read NAME as a picture." when it does not decode, is empty or is
// too large; NAME is the file's name with its extension. A file of another
// kind, with no platform reader to take it, gets "Couldn't read NAME: ..."
// naming its kind when it is a GIF picture, and the kinds that are read.
bool ReadReferencePicture(const std::filesystem::path& path, std::vector<uint8_t>& rgba, int32_t& width,
                          int32_t& height, std::string& error);

// The file dialog's row for the pictures read above through the registry
// (its picture kinds that read as RGBA, in its order): kReferencePictureFilter
// and kReferencePicturePattern while those are PNG, BMP, JPEG, TIFF, WebP and HEIC.
FileFilter ReferencePictureFilter();

}  // namespace qrl
