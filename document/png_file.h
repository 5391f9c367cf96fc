#pragma once
// PNG coding in memory. Writing goes through LodePNG's encoder, whose zlib
// hook filters the rows and deflates them with libdeflate (except where bytes
// must stay as LodePNG's own deflate made them). Reading goes through our row
// reader (png_rows.h), which checks the chunks as LodePNG does and inflates
// with libdeflate; a file it cannot read is decoded again by LodePNG alone,
// so that failures carry LodePNG's own codes. Opening PNG files as documents
// is in picture_document.h; Document::EncodePng (document.h) writes a frame
// to a file with these encoders.
#include <cstdint>
#include <string>
#include <vector>

#include "base/rgb.h"

namespace qrl {

// What a PNG's header says, read without decoding any pixels.
struct PngHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t colourType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA
  uint32_t bitDepth = 0;
  uint32_t interlace = 0;
};

// Checks the signature and the IHDR chunk (its length, type, size, colour
// type and bit depth, methods and CRC) the way LodePNG does. Returns 0 and
// fills `header`, or LodePNG's error code. Reads nothing past the header.
unsigned InspectPng(const std::vector<uint8_t>& png, PngHeader& header);

// LodePNG's text for an error code ("unknown error code" for one it does not
// know).
std::string PngErrorText(unsigned code);

// Decodes a palette PNG (colour type 3, any bit depth) to one colour number a
// pixel, exactly as stored, with the file's palette as RGBA entries (4 bytes
// each). Returns 0 or LodePNG's error code (1 for another colour type).
unsigned DecodePngIndexed(const std::vector<uint8_t>& png, std::vector<uint8_t>& numbers,
                          std::vector<uint8_t>& paletteRgba, uint32_t& width, uint32_t& height);

// Decodes any PNG to 8-bit RGBA (red, green, blue, alpha a pixel; 16-bit
// channels keep their high byte), as LodePNG's plain RGBA decoder does.
// Returns 0 or LodePNG's error code.
unsigned DecodePngRgba(const std::vector<uint8_t>& png, std::vector<uint8_t>& rgba, uint32_t& width,
                       uint32_t& height);

// DecodePngRgba into 32-bit colours (red in the low byte).
unsigned DecodePngColours(const std::vector<uint8_t>& png, std::vector<uint32_t>& colours, uint32_t& width,
                          uint32_t& height);

// Colour numbers of `count` pixels packed `depth` bits each (1, 2, 4 or 8),
// the first pixel in the highest bits of a byte, to one byte each.
void UnpackColourNumbers(const uint8_t* packed, unsigned depth, size_t count, uint8_t* numbers);

// How hard the encoders below but EncodePngRgba8 work at small files:
// kSmallest (the default) filters rows both ways FilterRows knows and keeps
// the one that deflates smaller, with colour numbers deflated at a high
// level; kQuick filters one way (colour numbers kept, true colour by least
// sum) and deflates colour numbers at a middle level, as earlier versions
// did. Process-wide; the
// benchmark weighs one against the other.
enum class PngEffort { kQuick, kSmallest };
void SetPngEffort(PngEffort effort);

// Encodes 4 bytes a pixel as a PNG of colour type 6 and bit depth 8 whatever
// the pixels hold, with LodePNG's own deflate (project files hold these
// bytes). False with LodePNG's text when `rgba` is shorter than
// width x height x 4 or the encoder fails; `png` is then empty.
bool EncodePngRgba8(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                    std::vector<uint8_t>& png, std::string& error);

// Encodes 8-bit RGB bytes (3 a pixel) or, with `alpha`, RGBA bytes with
// LodePNG's default settings, so the file takes the smaller lossless colour
// type LodePNG would choose (a palette for few colours). The rows are
// filtered as EncodePngIndexed's (the way that deflates smaller), true colour
// by least sum on each row (LodePNG's own choice) first. Returns 0 or
// LodePNG's error code, `png` then empty.
unsigned EncodePngPlain(const uint8_t* pixels, uint32_t width, uint32_t height, bool alpha,
                        std::vector<uint8_t>& png);

// Encodes 32-bit colours (red in the low byte) with LodePNG's default
// settings: as RGBA when any alpha is below 255, else as RGB; LodePNG may pick
// a smaller lossless colour type. False with LodePNG's text (code 84 for too
// few pixels).
bool EncodePngTrueColour(const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                         std::vector<uint8_t>& png, std::string& error);

// Encodes colour numbers as an 8-bit palette PNG whose pixel values are the
// numbers themselves, in the rows of whichever way of FilterRows deflates
// smaller: unfiltered but for a row that repeats the one above (stored with
// the Up filter), or each row with its filter of least sum (ties, and the
// quick effort, keep the first); and whose palette is `palette` (every
// entry opaque but entry `transparent`, when 0 or more, which gets alpha 0 and
// so a tRNS chunk). A palette shorter than the highest number used is padded
// with opaque black up to it, so that every pixel has an entry. False with
// "PNG encoding failed: " and LodePNG's text (an empty
// palette, too few pixels, ...). With `alphas`, entry k but `transparent`
// takes alpha k from it (opaque past its end).
bool EncodePngIndexed(const std::vector<uint8_t>& numbers, int32_t width, int32_t height,
                      const std::vector<Rgb>& palette, int32_t transparent, std::vector<uint8_t>& png,
                      std::string& error, const std::vector<uint8_t>* alphas = nullptr);

}  // namespace qrl
