#pragma once
// Reading a PNG's picture data row by row: the chunks are walked and checked
// as LodePNG's decoder walks and checks them (with LodePNG's own code for the
// header and every chunk but the picture data), the picture data is inflated
// and each row unfiltered and handed to a receiver. A file in memory is
// inflated whole with libdeflate; a file on disk can be streamed a piece at a
// time with zlib, for pictures too big to hold whole (opening shrinks them as
// the rows come).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/large_pages.h"

namespace qrl {

// Takes the rows of a picture as PNG reading hands them over: every row once,
// top to bottom, or pass by pass in an interlaced file.
class PngRowReceiver {
 public:
  virtual ~PngRowReceiver() = default;
  // The pixels of row `y` at columns x0, x0 + dx, x0 + 2 dx, ... (`count` of
  // them; dx is 1 and x0 0 unless the file is interlaced): one colour number
  // each for a palette picture, else red, green, blue and alpha bytes (16-bit
  // channels keep their high byte; the tRNS colour is clear).
  virtual void Row(uint32_t y, uint32_t x0, uint32_t dx, const uint8_t* pixels, uint32_t count) = 0;
  // Where a whole row `y` may be written straight away in the form Row takes
  // it, or null to have it handed to Row instead.
  virtual uint8_t* RowTarget(uint32_t /*y*/) { return nullptr; }
  // Where the whole picture may be written at once, rows one after another
  // in the form Row takes them, with room for `extra` bytes more past its
  // end; or null. The reader may inflate the picture data there, filter
  // bytes and all, and move each row into place as it unfilters it.
  virtual uint8_t* WholeTarget(size_t /*extra*/) { return nullptr; }
};

// What the readers return when the file itself could not be read.
constexpr unsigned kPngFileUnreadable = ~0u;

// The first `count` bytes of a file, or all of it when it is shorter. False
// with "Could not open the file." or "Could not read the file.", the
// sentences of ReadWholeFile.
bool ReadFileStart(const std::filesystem::path& path, size_t count, std::vector<uint8_t>& bytes,
                   std::string& error);

// Decodes a whole PNG file held in memory and hands its rows to `receiver`,
// those of a palette picture as colour numbers with `numbers`, else as RGBA
// from the palette. Palette pictures also give their palette, 4 bytes (RGBA)
// an entry. Text
// chunks are read (and so checked) with `readText`, as LodePNG's decoder does
// by default, else only their CRC is checked, as in LodePNG's plain RGBA
// decoder. 0, or nonzero wherever LodePNG's decoder fails: LodePNG's own code
// for the header and the chunks, a code of its own for damaged picture data
// (and for anything LodePNG might judge otherwise), so that callers who quote
// LodePNG's text decode again with LodePNG to get it. Rows handed over
// before a failure are not taken back.
unsigned DecodePngRows(const std::vector<uint8_t>& png, bool readText, bool numbers, PngRowReceiver& receiver,
                       std::vector<uint8_t>& paletteRgba);

// As DecodePngRows (colour numbers for palette pictures) for the PNG file at
// `path`, read a piece at a time and holding no more than one chunk besides
// the picture data (streamed) and two rows; text chunks are read in palette
// pictures only, as the two whole-file decoders do. kPngFileUnreadable, with one of ReadFileStart's sentences in
// `error`, when the file cannot be read.
unsigned StreamPngFile(const std::filesystem::path& path, PngRowReceiver& receiver,
                       std::vector<uint8_t>& paletteRgba, std::string& error);

// Filters rows for deflating. `in` holds `height` rows of `rowBytes` bytes,
// each led by a filter byte that is ignored (LodePNG hands rows over so, with
// filter type 0, when its own filtering is off); `out` gets the same layout,
// filtered. Colour numbers (`palette`) stay unfiltered, but a row that
// repeats the one above is stored with the Up filter (all zeros, which
// deflate packs to almost nothing). Other rows take, of the five filters, the
// one whose bytes sum least, read as signed but unsigned for type 0, ties to
// the lower type: LodePNG's minimum-sum choice. `step` is the bytes a pixel
// takes, at least 1. Bands of rows are filtered on the worker pool.
void FilterRows(const uint8_t* in, uint32_t height, size_t rowBytes, size_t step, bool palette, uint8_t* out);

}  // namespace qrl
