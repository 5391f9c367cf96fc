#pragma once
// The GIF reader: every image of the file becomes a frame of a palette
// picture, composed as a GIF player shows it (each image drawn over what the
// one before left, by its disposal), with the image's delay as its duration.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"

namespace qrl {

// Reads a whole GIF file. A document of the logical screen's size (1..4096 a
// side) with the global colour table (or the first image's local one) as its
// palette, lengthened with black when a colour number or the see-through
// number lies past it, and one frame per image; or null with one sentence in
// `error`.
// Never reads outside `bytes`; besides the document it keeps only the screen
// being composed, its copy for disposal 3 and a few small tables, and it
// refuses before its frames would outgrow the memory that is free or the
// frames a picture can have.
std::unique_ptr<Document> ReadGif(const std::vector<uint8_t>& bytes, std::string& error);

// Decodes one image's LZW data into exactly `pixelCount` colour numbers.
// `position` goes in at the first data sub-block (after the minimum code size
// byte) and comes out after the block terminator. Data that stops early is
// not an error: the pixels it does not reach are 0. False for a code size
// outside 2..8, a sub-block running past the end of the bytes, a code past
// the table, or a first code that is not a plain colour number.
bool DecodeGifLzw(const std::vector<uint8_t>& bytes, size_t& position, int32_t minimumCodeSize, size_t pixelCount,
                  std::vector<uint8_t>& out);

}  // namespace qrl
