#pragma once
// A picture as the file readers hand it over, the process-wide choices for
// turning full-colour pictures into documents, and the hook for picture kinds
// that only the platform can read.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/rgb.h"

namespace qrl {

struct SystemProfile;

// A picture read from a file: colour numbers with their palette, or 32-bit
// colours (red in the low byte, alpha in the high byte). Rows top to bottom,
// no padding.
struct DecodedImage {
  int32_t sizeLimit = 4096;      // the largest side a reader accepts; readers keep it when they reset
  int32_t width = 0;
  int32_t height = 0;
  bool isPalette = false;        // `indices` and `palette` hold the picture
  std::vector<uint8_t> indices;  // one colour number a pixel
  std::vector<Rgb> palette;
  int32_t seeThrough = -1;       // see-through colour number; -1 none
  std::vector<uint32_t> rgba;    // one 32-bit colour a pixel

  // An empty picture for a reader that accepts sides up to `sizeLimit`.
  static DecodedImage Prepared(int32_t sizeLimit) {
    DecodedImage p;
    p.sizeLimit = sizeLimit;
    return p;
  }
};

// The largest side at which a picture file is decoded before it becomes a
// document (which then makes it smaller to fit kOpenedPictureLimit): 16384.
// The fuzz targets lower it so that one input, such as a tiny fax-coded TIFF
// of a whole page, stays within their time per input; the program never
// changes it.
int32_t LargestDecodedSide();
void SetLargestDecodedSide(int32_t side);

// How a decoded full-colour picture becomes a document. The settings keep one
// process-wide copy up to date (PictureImport()).
struct PictureImportOptions {
  int32_t colours = 256;              // 2..256: colours a reduced picture keeps
  int32_t dither = 2;                 // 0 none, 1 ordered, 2 Floyd-Steinberg, 3 Atkinson
  const SystemProfile* machine = nullptr;  // what a reduced picture is made for; null: the first built-in machine
  bool keepTrueColour = true;         // full-colour pictures stay true colour
  bool paletteToTrueColour = false;   // palette pictures become true colour too
};

// The process-wide picture-import options. Main thread only.
PictureImportOptions& PictureImport();

// Reads a picture kind that the built-in readers do not know (empty until the
// application's start sets it, before any reading): true and the picture
// filled, or false with a sentence in the error text. It resets the picture
// keeping its size limit, and accepts sides up to that limit.
using PictureReader =
    std::function<bool(const std::filesystem::path& path, DecodedImage& picture, std::string& error)>;
extern PictureReader ExtraPictureReader;

// True when 0 < width <= most and 0 < height <= most; otherwise false with
// "The picture is empty or too large (the most is <most> x <most>)." in
// `error`.
bool CheckPictureSize(int32_t width, int32_t height, int32_t most, std::string& error);

}  // namespace qrl
