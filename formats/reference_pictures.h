#pragma once
// Reference pictures read from files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "document/reference_images.h"
#include "formats/file_format.h"

namespace qrl {

// Reads a picture file as RGBA bytes for a reference image: every picture
// kind of the registry (each entry's readRgba), known by its opening bytes,
// else by its extension; a picture of several frames gives its first. Sizes
// are checked against kReferenceMaxSide before any pixels are made. Any
// other file goes to ExtraPictureReader when one is set. False with "Couldn't
// open NAME." when the file cannot be read, or "Couldn't read NAME as a
// picture." when it does not decode, is empty or is too large; NAME is the
// file's name with its extension. A file of no kind read here, with no extra
// reader to take it, gets "Couldn't read NAME as a picture: reference images
// are read from " + kOpenedKinds + ".".
bool ReadReferencePicture(const std::filesystem::path& path, std::vector<uint8_t>& rgba, int32_t& width,
                          int32_t& height, std::string& error);

// The file dialog's row for the pictures read above through the registry
// (its picture kinds that read as RGBA, in its order): kReferencePictureFilter
// and kReferencePicturePattern.
FileFilter ReferencePictureFilter();

}  // namespace qrl
