#pragma once
// The simple picture files the program reads and writes itself: BMP, PCX,
// TGA and binary PPM / PGM.
//
// Every reader takes the whole file, resets the picture (keeping its
// `sizeLimit`), checks the size the header gives against that limit before it
// allocates anything, never reads outside the bytes, and gives false with one
// sentence for the user on any damage. The writers write palette pictures: one
// colour number a pixel, rows from the top; a number past the palette is
// written as black (grey level 0 in a PGM).
#include <cstdint>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "document/decoded_image.h"

namespace qrl {

// BMP: 1, 2, 4 and 8 bits a pixel (8-bit run-length too) as colour numbers;
// 16, 24 and 32 bits (16 and 32 with bit fields too) as 32-bit colours. Rows
// from the bottom, or from the top when the height is negative.
bool ReadBmp(const std::vector<uint8_t>& bytes, DecodedImage& picture, std::string& error);

// PCX: 8 bits in 1 plane (colour numbers, the palette at the file's end or a
// grey ramp), 8 bits in 3 or 4 planes (32-bit colours), 1 bit in 1 to 4 planes
// (colour numbers, the header's 16 colours).
bool ReadPcx(const std::vector<uint8_t>& bytes, DecodedImage& picture, std::string& error);

// TGA: colour-mapped, true-colour and grey, plain or run-length, rows from the
// bottom or from the top.
bool ReadTga(const std::vector<uint8_t>& bytes, DecodedImage& picture, std::string& error);

// Binary PPM (P6) and PGM (P5) of at most 8 bits a sample, as 32-bit colours.
bool ReadPnm(const std::vector<uint8_t>& bytes, DecodedImage& picture, std::string& error);

// The writers below add the whole file to `out`, which the caller gives empty.
// An 8-bit BMP, rows from the bottom, 256 palette entries.
bool WriteBmp(int32_t width, int32_t height, const std::vector<uint8_t>& numbers, const std::vector<Rgb>& palette,
              std::vector<uint8_t>& out);
// An 8-bit run-length PCX with 256 colours after the rows.
bool WritePcx(int32_t width, int32_t height, const std::vector<uint8_t>& numbers, const std::vector<Rgb>& palette,
              std::vector<uint8_t>& out);
// A run-length colour-mapped TGA, rows from the top.
bool WriteTga(int32_t width, int32_t height, const std::vector<uint8_t>& numbers, const std::vector<Rgb>& palette,
              std::vector<uint8_t>& out);

// Writes a picture as the file of `extension` (lower case with its dot):
// ".bmp", ".pcx", ".tga", ".ppm" or ".pnm" (P6), ".pgm" (P5). False with
// "Nothing to save." for an empty picture or too few colour numbers, "Not a
// built-in format." for another extension.
bool WriteSimplePicture(const std::string& extension, int32_t width, int32_t height,
                        const std::vector<uint8_t>& numbers, const std::vector<Rgb>& palette,
                        std::vector<uint8_t>& out, std::string& error);

}  // namespace qrl
