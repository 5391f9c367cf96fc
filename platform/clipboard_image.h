#pragma once
// The picture forms that travel through the clipboard: a PNG file and a
// device-independent bitmap, as a bare header-and-rows block (DIB) or as a
// BMP file. Pixels are RGBA, 8 bits a channel, rows from the top, no padding.
// Every reader checks the size its header gives against `maxSide` before it
// allocates anything, and refuses with a sentence for the user.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

// The largest side of a picture taken from the clipboard or a drop.
constexpr uint32_t kClipboardMaxSide = 8192;

// A PNG file of the pixels (colour type RGBA, 8 bits); empty when the size is
// 0 or the buffer holds fewer than width x height x 4 bytes.
std::vector<uint8_t> EncodeClipboardPng(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height);
// A BMP file of the pixels: the 14-byte file header, then a 40-byte
// BITMAPINFOHEADER (32 bits a pixel, BI_RGB, rows bottom-up, each pixel blue,
// green, red, alpha) or, with `v5`, a 124-byte BITMAPV5HEADER with the
// channel masks and the sRGB colour space. Empty for a bad size.
std::vector<uint8_t> EncodeClipboardBmp(const std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                                        bool v5 = false);

// Reads a PNG file. False with a sentence in `error` for a damaged file or a
// size past the limit (checked from its header first).
bool DecodeClipboardPng(const uint8_t* data, size_t size, std::vector<uint8_t>& rgba, uint32_t& width,
                        uint32_t& height, std::string& error, uint32_t maxSide = kClipboardMaxSide);
// Reads a DIB block: a BITMAPINFOHEADER (or a later, longer header) and the
// rows. Width above 0, height not 0 (negative: rows top-down), 1 plane, 24 or
// 32 bits, BI_RGB or BI_BITFIELDS (the masks are taken as blue, green, red,
// alpha). A 32-bit picture whose alpha bytes are all 0 is taken as opaque.
bool DecodeClipboardDib(const uint8_t* data, size_t size, std::vector<uint8_t>& rgba, uint32_t& width,
                        uint32_t& height, std::string& error, uint32_t maxSide = kClipboardMaxSide);
// Reads a BMP file: "BM", the file header, then a DIB whose rows start where
// the file header says.
bool DecodeClipboardBmp(const uint8_t* data, size_t size, std::vector<uint8_t>& rgba, uint32_t& width,
                        uint32_t& height, std::string& error, uint32_t maxSide = kClipboardMaxSide);

// The sentence for a picture too large to take.
std::string ClipboardTooLargeText(uint64_t width, uint64_t height, uint32_t maxSide = kClipboardMaxSide);

}  // namespace qrl
