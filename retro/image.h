#pragma once
// The picture every machine encoder is given, and what the encoders share:
// the exact-size check, the colour census of one cell, and the text form of
// a data export (a C array or assembler lines).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/rgb.h"

namespace qrl {

class Document;
struct TileMap;

namespace exporter {

// One flattened frame of a document: a colour number a pixel, rows from the
// top, and a copy of the chosen palette's colours.
struct Image {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;   // width x height colour numbers
  std::vector<Rgb> palette;      // the colours of the chosen palette set
  const Document* document = nullptr;  // not owned; null: no document
  int32_t paletteSet = 0;        // as the caller gave it, not clamped

  Image() = default;
  // The document's current frame flattened with `layerMask`; the palette is
  // palette set `paletteSet` clamped to the document's sets.
  Image(const Document* document, uint32_t layerMask, int32_t paletteSet);

  // The fewest bits a pixel (1, 2, 4 or 8) that hold every colour number used.
  int32_t BitsNeeded() const;
};

// An encoder: true with the machine's bytes in `out`, or false with one
// sentence in `error` and `out` empty.
using Encoder = std::function<bool(const Image&, std::vector<uint8_t>& out, std::string& error)>;
// The same for one map layer's cells.
using MapEncoder = std::function<bool(const TileMap&, std::vector<uint8_t>& out, std::string& error)>;

// True when the image is exactly width x height; otherwise false with
// "<what> needs an image of exactly W x H pixels; this one is w x h.".
bool NeedExactSize(const Image& image, int32_t width, int32_t height, const char* what, std::string& error);

// The colours of the cell at (x, y), cellWidth wide and 8 high (the part of
// it inside the picture), except `excluded` (-1: none), most used first,
// equal counts by colour number.
std::vector<int32_t> CellColours(const Image& image, int32_t x, int32_t y, int32_t cellWidth, int32_t excluded);

// CellColours for an encoder's run of cells: the same colours in the same
// order, without allocating or clearing a 256-counter table for each cell.
// Keep one for the whole picture; the colours stay until the next Count.
class CellCensus {
 public:
  void Count(const Image& image, int32_t x, int32_t y, int32_t cellWidth, int32_t excluded);
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  int32_t operator[](size_t i) const { return colours_[i]; }
  const int32_t* begin() const { return colours_.data(); }
  const int32_t* end() const { return colours_.data() + size_; }

 private:
  void CountWithTable(const Image& image, int32_t left, int32_t right, int32_t top, int32_t bottom);

  std::array<int32_t, 256> colours_{};
  std::array<int32_t, 256> counts_{};  // how often colours_[i] occurs
  std::array<int32_t, 256> table_{};   // by colour number; all zero between calls
  size_t size_ = 0;
};

// The colours of one whole cell with where each lies, for the encoders that
// keep a few colours a cell: the census of a cell and its bitmap masks from
// one look at its pixels.
struct CellColourList {
  bool listed = false;  // false: more colours than were asked for (the rest unfinished)
  size_t size = 0;
  // Most used first, equal counts by colour number; the entries from `size`
  // on (up to the `most` asked for) lie nowhere.
  std::array<uint8_t, 4> colours{};
  // Where each colour lies, as bitmap bytes: bit 8 x row + width - 1 -
  // column (row 0 the top), so that row r is byte r (its low four bits for
  // a cell 4 wide) with its first pixel the top bit.
  std::array<uint64_t, 4> where{};
};

// The colours of `count` whole cells side by side, `width` (4 or 8) pixels
// wide and 8 high, the first's top-left pixel `topLeft`, rows `stride` apart,
// without `excluded` (-1: none), into lists[0 .. count): the same colours in
// the same order as CellCensus, or not listed when there are more than `most`
// (2 to 4). A row of cells at once, so that no call waits on the one before.
void ListCellColours(const uint8_t* topLeft, size_t stride, int32_t width, int32_t excluded, size_t most,
                     CellColourList* lists, size_t count);

// The eight pixels from `pixels` as one bitmap byte, the first the top bit: a
// bit is set where the pixel's colour number, masked with `mask`, is `colour`.
uint8_t RowBitsWhere(const uint8_t* pixels, uint8_t mask, uint8_t colour);

// The refusal of an encoder whose picture has `count` cells (above 0) that
// break the machine's colour rule, the rule given in words ("2 per 8 x 8
// cell").
std::string CellClashMessage(int32_t count, const char* rule);

// The file contents of a data export: kind 0 the bytes, 1 a C array, any
// other an assembler listing; `name` is the array or label, `comment` one line.
std::vector<uint8_t> WriteDataText(const std::vector<uint8_t>& bytes, int32_t kind, const std::string& name,
                                   const std::string& comment);

// The save dialog's file types of the data exports: binary, C array, assembler.
std::vector<std::pair<std::string, std::string>> DataFileTypes();

}  // namespace exporter
}  // namespace qrl
