#pragma once
// The GIF89a writer behind the GIF exports: frames of colour numbers with
// their delays and colour tables, and its LZW compressor.
#include <cstdint>
#include <string>
#include <vector>

#include "base/rgb.h"

namespace qrl::exporter {

// A whole GIF89a file in `out`: every frame (width x height colour numbers,
// row after row) over the whole screen, each with its delay in milliseconds.
// The first palette is the global colour table; with more than one palette,
// frame j (from the second on) carries palette min(j, palettes - 1) as a
// local table. `seeThrough` is a colour number, or negative for none. More
// than one frame adds the loop-for-ever block. False with "The image is too
// large for a GIF." when a side is outside 1..65535; `out` is then untouched.
bool WriteGif(int32_t width, int32_t height, const std::vector<std::vector<uint8_t>>& frames,
              const std::vector<int32_t>& delays, const std::vector<std::vector<Rgb>>& palettes,
              int32_t seeThrough, std::vector<uint8_t>& out, std::string& error);

// Appends one frame's image data to `out`: the minimum code size byte, the
// LZW codes in sub-blocks of at most 255 bytes, and the zero-length
// terminator. Every colour number must be below 2^minimumCodeSize (2..8).
void GifLzw(const std::vector<uint8_t>& pixels, int32_t minimumCodeSize, std::vector<uint8_t>& out);
void GifLzw(const uint8_t* pixels, size_t count, int32_t minimumCodeSize, std::vector<uint8_t>& out);

}  // namespace qrl::exporter
