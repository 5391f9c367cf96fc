#include "retro/spectrum_encoders.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "base/plane_memory.h"
#include "document/document.h"
#include "machines/colour_model.h"
#include "retro/packed_words.h"
#include "tilemap/tile_map.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qrl::exporter {

namespace {

constexpr size_t kZxBitmapBytes = 6144;
constexpr size_t kZxScreenBytes = 6912;
constexpr int32_t kZxCellsAcross = 32;
constexpr int32_t kZxCells = 768;
constexpr int32_t kNextMaxPatterns = 128;
constexpr int32_t kNextMaxTiles = 512;

// Where the byte of pixels 8 column .. 8 column + 7 of row y lies in the
// bitmap: the screen's third, then the row within the cell, then the cell row.
size_t ZxBitmapOffset(int32_t y, int32_t column) {
  return size_t(((y & 0xC0) << 5) | ((y & 7) << 8) | ((y & 0x38) << 2) | column);
}

// The eight bitmap bytes of the cell at cell column `column`, cell row `row`
// (the top row in the lowest byte): a bit is set where the pixel's colour
// number, masked with `mask`, is `ink`.
uint64_t ZxCellBitmap(const Image& image, int32_t column, int32_t row, uint8_t mask, int32_t ink) {
  uint64_t rows = 0;
  for (int32_t line = 0; line < 8; ++line) {
    const uint8_t* pixels = image.pixels.data() + size_t(row * 8 + line) * size_t(image.width) + size_t(column) * 8;
    rows |= uint64_t(RowBitsWhere(pixels, mask, uint8_t(ink))) << (8 * line);
  }
  return rows;
}

// Writes the bitmap of cell row `row` from each cell's eight bytes (the top
// row in the lowest byte): eight cells at a time turned into their eight
// lines, each line's eight bytes one store where there is SSE2.
void ZxWriteRowBitmaps(const uint64_t* cells, int32_t row, std::vector<uint8_t>& out) {
  for (int32_t group = 0; group < kZxCellsAcross; group += 8) {
    uint8_t* lines[8];
    for (int32_t line = 0; line < 8; ++line) lines[line] = out.data() + ZxBitmapOffset(row * 8 + line, group);
#if defined(__SSE2__)
    // Byte j of cell i to byte i of line j: interleaved bytes, then pairs,
    // then fours, two lines to a register.
    __m128i pairs[4], fours[4];
    for (int32_t i = 0; i < 4; ++i)
      pairs[i] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cells + group + 2 * i)),
                                   _mm_loadl_epi64(reinterpret_cast<const __m128i*>(cells + group + 2 * i + 1)));
    fours[0] = _mm_unpacklo_epi16(pairs[0], pairs[1]);
    fours[1] = _mm_unpackhi_epi16(pairs[0], pairs[1]);
    fours[2] = _mm_unpacklo_epi16(pairs[2], pairs[3]);
    fours[3] = _mm_unpackhi_epi16(pairs[2], pairs[3]);
    const __m128i twoLines[4] = {_mm_unpacklo_epi32(fours[0], fours[2]), _mm_unpackhi_epi32(fours[0], fours[2]),
                                 _mm_unpacklo_epi32(fours[1], fours[3]), _mm_unpackhi_epi32(fours[1], fours[3])};
    for (int32_t k = 0; k < 4; ++k) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(lines[2 * k]), twoLines[k]);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(lines[2 * k + 1]), _mm_unpackhi_epi64(twoLines[k], twoLines[k]));
    }
#else
    uint64_t a[8];
    for (int32_t i = 0; i < 8; ++i) a[i] = cells[group + i];
    // Byte j of word i to byte i of word j: swap the off-diagonal blocks of
    // four bytes, then of two, then single bytes.
    for (int32_t i = 0; i < 4; ++i) {
      const uint64_t t = ((a[i] >> 32) ^ a[i + 4]) & 0x00000000FFFFFFFFull;
      a[i] ^= t << 32;
      a[i + 4] ^= t;
    }
    for (int32_t i : {0, 1, 4, 5}) {
      const uint64_t t = ((a[i] >> 16) ^ a[i + 2]) & 0x0000FFFF0000FFFFull;
      a[i] ^= t << 16;
      a[i + 2] ^= t;
    }
    for (int32_t i : {0, 2, 4, 6}) {
      const uint64_t t = ((a[i] >> 8) ^ a[i + 1]) & 0x00FF00FF00FF00FFull;
      a[i] ^= t << 8;
      a[i + 1] ^= t;
    }
    for (int32_t line = 0; line < 8; ++line)
      for (int32_t i = 0; i < 8; ++i) lines[line][i] = uint8_t(a[line] >> (8 * i));
#endif
  }
}

// At the start of cell row `row` of a screen: the row above's bitmaps
// written, and this row's cells listed with their one or two colours.
void ZxStartCellRow(const Image& image, int32_t row, std::array<CellColourList, kZxCellsAcross>& lists,
                    std::array<uint64_t, kZxCellsAcross>& bitmaps, std::vector<uint8_t>& out) {
  if (row > 0) ZxWriteRowBitmaps(bitmaps.data(), row - 1, out);
  bitmaps.fill(0);
  ListCellColours(image.pixels.data() + size_t(row) * 8 * 256, 256, 8, -1, 2, lists.data(), lists.size());
}

// The OR of the first `used` colour numbers of `rows` rows `stride` apart.
uint8_t NextOrOfRows(const uint8_t* pixels, size_t stride, size_t used, size_t rows) {
  if (used == stride) return words::OrOfBytes(pixels, used * rows);
  uint8_t all = 0;
  for (size_t y = 0; y < rows; ++y) all |= words::OrOfBytes(pixels + y * stride, used);
  return all;
}

// The same colour numbers two a byte (`used` even), rows one after another.
void NextPackRows(const uint8_t* pixels, size_t stride, size_t used, size_t rows, uint8_t* to) {
  if (used == stride) {
    words::PackRow(pixels, used * rows, 4, to);
    return;
  }
  for (size_t y = 0; y < rows; ++y) words::PackRow(pixels + y * stride, used, 4, to + y * used / 2);
}

// Appends every pattern of one picture in reading order.
bool NextAppendPatterns(const uint8_t* pixels, int32_t width, int32_t height, bool fourBit,
                        std::vector<uint8_t>& out, std::string& error) {
  if (width < 16 || height < 16) return true;
  const size_t across = size_t(width) / 16, down = size_t(height) / 16, stride = size_t(width);
  if (fourBit) {
    // A colour number above 15 has a bit of 0xF0, which the OR of the rows keeps.
    if (NextOrOfRows(pixels, stride, across * 16, down * 16) & 0xF0) {
      error = "4-bit sprites can only use colours 0 to 15.";
      return false;
    }
  }
  // At 4 bits the rows are packed first, two pixels a byte.
  const size_t lineBytes = fourBit ? 8 : 16;
  std::vector<uint8_t> packed;
  if (fourBit) {
    packed.resize(down * 16 * across * 8);
    NextPackRows(pixels, stride, across * 16, down * 16, packed.data());
    pixels = packed.data();
  }
  const size_t rowBytes = fourBit ? across * 8 : stride;
  const size_t before = out.size();
  out.resize(before + across * down * 16 * lineBytes);
  uint8_t* to = out.data() + before;
  const auto copyLines = [&]<size_t n>() {
    for (size_t y = 0; y < down * 16; y += 16)
      for (size_t x = 0; x < across * n; x += n)
        for (size_t row = 0; row < 16; ++row, to += n) std::memcpy(to, pixels + (y + row) * rowBytes + x, n);
  };
  if (fourBit) {
    copyLines.operator()<8>();
  } else {
    copyLines.operator()<16>();
  }
  return true;
}

// The 8 x 8 bytes at `from` (rows `fromStride` apart) turned about the
// diagonal to `to` (rows `toStride` apart): byte (x, y) goes to (y, x).
void NextTurnBlock(const uint8_t* from, size_t fromStride, uint8_t* to, size_t toStride) {
#if defined(__SSE2__)
  __m128i r[8];
  for (size_t k = 0; k < 8; ++k) r[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + k * fromStride));
  const __m128i a0 = _mm_unpacklo_epi8(r[0], r[1]), a1 = _mm_unpacklo_epi8(r[2], r[3]);
  const __m128i a2 = _mm_unpacklo_epi8(r[4], r[5]), a3 = _mm_unpacklo_epi8(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
  const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
  const __m128i columns[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                              _mm_unpackhi_epi32(b1, b3)};
  for (size_t k = 0; k < 4; ++k) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + 2 * k * toStride), columns[k]);
    const __m128i odd = _mm_unpackhi_epi64(columns[k], columns[k]);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(to + (2 * k + 1) * toStride), odd);
  }
#else
  for (size_t y = 0; y < 8; ++y)
    for (size_t x = 0; x < 8; ++x) to[x * toStride + y] = from[y * fromStride + x];
#endif
}

bool NextSpriteSizeFits(int32_t width, int32_t height, std::string& error) {
  if (width % 16 == 0 && height % 16 == 0) return true;
  error = "The image width and height must be multiples of 16 to cut it into sprites.";
  return false;
}

bool NextPatternCountFits(const std::vector<uint8_t>& out, bool fourBit, std::string& error) {
  if (out.size() <= size_t(kNextMaxPatterns) * (fourBit ? 128u : 256u)) return true;
  error = "That's more than the Next's 128 sprite patterns.";
  return false;
}

}  // namespace

bool WriteSpectrumScreen(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (!NeedExactSize(image, 256, 192, "A Spectrum screen", error)) return false;
  if (image.palette.size() < 16) {
    error = "A Spectrum screen needs the 16-colour Spectrum palette.";
    return false;
  }
  out.assign(kZxScreenBytes, 0);
  int32_t clashes = 0;
  CellCensus census;
  std::array<CellColourList, kZxCellsAcross> lists;
  std::array<uint64_t, kZxCellsAcross> bitmaps{};
  for (int32_t cell = 0; cell < kZxCells; ++cell) {
    const int32_t column = cell % kZxCellsAcross, row = cell / kZxCellsAcross;
    // Most cells have one or two colours, listed with where they lie and
    // written without a branch on them; the rest (three colours, two of them
    // blacks, or a clash) take the census.
    if (column == 0) ZxStartCellRow(image, row, lists, bitmaps, out);
    const CellColourList& list = lists[size_t(column)];
    if (list.listed) {
      // Black and bright black are one colour: black goes with either
      // brightness. Masks and sums in place of conditions, which the compiler
      // would make branches.
      const int32_t first = list.colours[0], second = list.colours[1];
      const int32_t kept0 = first & -int32_t(first % 8 != 0), kept1 = second & -int32_t(second % 8 != 0);
      const bool two = (list.size == 2) & (kept1 != kept0);
      const bool bright = (kept0 >= 8) | (two & (kept1 >= 8));
      const bool normal = (uint32_t(kept0 - 1) < 7) | (two & (uint32_t(kept1 - 1) < 7));
      clashes += int32_t(bright & normal);
      const int32_t paper = kept0 % 8, ink = paper ^ ((paper ^ kept1 % 8) & -int32_t(two));
      out[kZxBitmapBytes + size_t(cell)] = uint8_t(64 * int32_t(bright) + paper * 8 + ink);
      // One colour, or black ink on black paper, draws nothing.
      const uint64_t inkBits = (list.where[0] & (0 - uint64_t(first % 8 == ink))) |
                               (list.where[1] & (0 - uint64_t(second % 8 == ink)));
      bitmaps[size_t(column)] = inkBits & (0 - uint64_t(two & ((ink | paper) != 0)));
      continue;
    }
    // Black and bright black are one colour: black goes with either brightness.
    // Three kept colours already break the rule, so no more are gathered.
    int32_t kept[3];
    size_t keptCount = 0;
    census.Count(image, column * 8, row * 8, 8, -1);
    for (int32_t colour : census) {
      const int32_t c = colour % 8 == 0 ? 0 : colour;
      if (std::find(kept, kept + keptCount, c) == kept + keptCount) kept[keptCount++] = c;
      if (keptCount == 3) break;
    }
    bool bright = false, normal = false;
    for (size_t k = 0; k < keptCount; ++k) {
      bright = bright || kept[k] >= 8;
      normal = normal || (kept[k] >= 1 && kept[k] <= 7);
    }
    if (keptCount > 2 || (bright && normal)) {
      ++clashes;
      continue;
    }
    const int32_t paper = keptCount == 0 ? 0 : kept[0] % 8;
    const int32_t ink = keptCount < 2 ? paper : kept[1] % 8;
    out[kZxBitmapBytes + size_t(cell)] = uint8_t((bright ? 64 : 0) + paper * 8 + ink);
    if (keptCount < 2) continue;
    // Black ink on black paper draws nothing.
    if (ink == 0 && paper == 0) continue;
    bitmaps[size_t(column)] = ZxCellBitmap(image, column, row, 7, ink);
  }
  ZxWriteRowBitmaps(bitmaps.data(), kZxCells / kZxCellsAcross - 1, out);
  if (clashes > 0) {
    out.clear();
    error = CellClashMessage(clashes, "2 per 8 x 8 cell, both normal or both BRIGHT");
    return false;
  }
  return true;
}

bool WriteUlaPlusScreen(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (!NeedExactSize(image, 256, 192, "A ULAplus screen", error)) return false;
  out.assign(kZxScreenBytes, 0);
  int32_t clashes = 0;
  CellCensus colours;
  std::array<CellColourList, kZxCellsAcross> lists;
  std::array<uint64_t, kZxCellsAcross> bitmaps{};
  for (int32_t cell = 0; cell < kZxCells; ++cell) {
    const int32_t column = cell % kZxCellsAcross, row = cell / kZxCellsAcross;
    // One or two colours: written without a branch on them (a clash is
    // written too, and the whole screen dropped at the end).
    if (column == 0) ZxStartCellRow(image, row, lists, bitmaps, out);
    const CellColourList& list = lists[size_t(column)];
    if (list.listed) {
      const int32_t first = list.colours[0], second = list.colours[1], group = first / 16;
      const bool two = list.size == 2, firstInk = first % 16 < 8, secondInk = second % 16 < 8;
      clashes += int32_t((first > 63) | (two & ((second > 63) | (second / 16 != group) | (firstInk == secondInk))));
      // The other slot's colour when the second fills it, else the group's
      // first ink or paper: masks in place of conditions.
      const int32_t other = 16 * group + 8 * int32_t(firstInk);
      const int32_t filled = other ^ ((other ^ second) & -int32_t(two));
      const int32_t swap = (first ^ filled) & -int32_t(firstInk);
      const int32_t ink = filled ^ swap, paper = first ^ swap;
      out[kZxBitmapBytes + size_t(cell)] = uint8_t((group << 6) | ((paper % 8) << 3) | (ink % 8));
      const uint64_t inkBits =
          (list.where[0] & (0 - uint64_t(first == ink))) | (list.where[1] & (0 - uint64_t(second == ink)));
      bitmaps[size_t(column)] = inkBits;
      continue;
    }
    colours.Count(image, column * 8, row * 8, 8, -1);
    int32_t ink = -1, paper = -1;
    bool breaks = colours.size() >= 3;
    for (int32_t c : colours) {
      if (c > 63 || c / 16 != colours[0] / 16) breaks = true;
      int32_t& slot = c % 16 < 8 ? ink : paper;
      if (slot >= 0) breaks = true;
      slot = c;
    }
    if (breaks) {
      ++clashes;
      continue;
    }
    const int32_t group = colours.empty() ? 0 : colours[0] / 16;
    if (paper < 0) paper = 16 * group + 8;
    if (ink < 0) ink = 16 * group;
    out[kZxBitmapBytes + size_t(cell)] = uint8_t((group << 6) | ((paper % 8) << 3) | (ink % 8));
    bitmaps[size_t(column)] = ZxCellBitmap(image, column, row, 0xFF, ink);
  }
  ZxWriteRowBitmaps(bitmaps.data(), kZxCells / kZxCellsAcross - 1, out);
  if (clashes > 0) {
    out.clear();
    error = CellClashMessage(clashes,
                             "an ink from the first eight and a paper from the second eight of one group of 16 per "
                             "8 x 8 cell");
    return false;
  }
  for (size_t i = 0; i < 64; ++i) {
    const Rgb colour = i < image.palette.size() ? image.palette[i] : Rgb{0, 0, 0};
    const GunLevels levels = ReduceToBits(colour, 3, 3, 2);
    out.push_back(uint8_t((levels.g << 5) | (levels.r << 2) | levels.b));
  }
  return true;
}

bool WriteUlaNextScreen(const Image& image, std::vector<uint8_t>& out, int32_t& inkMask, std::string& error) {
  out.clear();
  inkMask = 0;
  if (!NeedExactSize(image, 256, 192, "A ULANext screen", error)) return false;
  // Each cell's ink and paper (-1 for none) and its bitmap bytes (the top row
  // in the lowest byte), then the largest ink and paper.
  std::vector<int32_t> inks(kZxCells, -1), papers(kZxCells, -1);
  std::vector<uint64_t> bitmaps(kZxCells, 0);
  int32_t clashes = 0, largestInk = 0, largestPaper = 128;
  CellCensus census;
  std::array<CellColourList, kZxCellsAcross> lists;
  for (int32_t cell = 0; cell < kZxCells; ++cell) {
    const int32_t column = cell % kZxCellsAcross, row = cell / kZxCellsAcross;
    int32_t& ink = inks[size_t(cell)];
    int32_t& paper = papers[size_t(cell)];
    if (column == 0)
      ListCellColours(image.pixels.data() + size_t(row) * 8 * 256, 256, 8, -1, 2, lists.data(), lists.size());
    const CellColourList& list = lists[size_t(column)];
    if (list.listed) {
      // One or two colours, without a branch on them: the second (or none)
      // fills the slot the first leaves.
      const int32_t first = list.colours[0], second = list.colours[1];
      const bool two = list.size == 2, firstInk = first < 128;
      clashes += int32_t(two & (firstInk == (second < 128)));
      const int32_t filled = -1 ^ ((-1 ^ second) & -int32_t(two));
      const int32_t swap = (first ^ filled) & -int32_t(firstInk);
      ink = filled ^ swap;
      paper = first ^ swap;
      bitmaps[size_t(cell)] =
          (list.where[0] & (0 - uint64_t(first == ink))) | (list.where[1] & (0 - uint64_t(second == ink)));
      largestInk = std::max(largestInk, ink);
      largestPaper = std::max(largestPaper, paper);
      continue;
    }
    bool breaks = false;
    census.Count(image, 8 * column, 8 * row, 8, -1);
    for (int32_t c : census) {
      int32_t& slot = c < 128 ? ink : paper;
      if (slot >= 0) breaks = true;
      slot = c;
    }
    if (breaks) {
      ++clashes;
      continue;
    }
    largestInk = std::max(largestInk, ink);
    largestPaper = std::max(largestPaper, paper);
    if (ink < 0) continue;
    bitmaps[size_t(cell)] = ZxCellBitmap(image, column, row, 0xFF, ink);
  }
  if (clashes > 0) {
    error = CellClashMessage(clashes, "an ink from colours 0-127 and a paper from 128-255 per 8 x 8 cell");
    return false;
  }
  // The more bits the inks take, the fewer the papers keep.
  int32_t inkBits = 0;
  for (int32_t k = 1; k <= 7 && inkBits == 0; ++k)
    if (largestInk <= (1 << k) - 1 && largestPaper - 128 < (256 >> k)) inkBits = k;
  if (inkBits == 0) {
    error = "No ink mask holds these colours (inks up to " + std::to_string(largestInk) + ", papers up to " +
            std::to_string(largestPaper) +
            "): the more inks a mask allows, the fewer papers. Use fewer inks or papers.";
    return false;
  }
  inkMask = (1 << inkBits) - 1;
  out.assign(kZxScreenBytes, 0);
  for (int32_t cell = 0; cell < kZxCells; ++cell) {
    const int32_t ink = inks[size_t(cell)], paper = papers[size_t(cell)];
    out[kZxBitmapBytes + size_t(cell)] =
        uint8_t(((paper < 0 ? 0 : paper - 128) << inkBits) | (ink < 0 ? 0 : ink));
  }
  for (int32_t row = 0; row < kZxCells / kZxCellsAcross; ++row)
    ZxWriteRowBitmaps(bitmaps.data() + size_t(row) * kZxCellsAcross, row, out);
  out.push_back(uint8_t(inkMask));
  const std::vector<uint8_t> palette = NextPaletteBytes(image, true);
  out.insert(out.end(), palette.begin(), palette.end());
  return true;
}

std::vector<uint8_t> NextPaletteBytes(const Image& image, bool nineBit) {
  std::vector<uint8_t> bytes;
  bytes.reserve(nineBit ? 512 : 256);
  for (size_t i = 0; i < 256; ++i) {
    GunLevels levels;
    if (i < image.palette.size()) levels = ReduceToBits(image.palette[i], 3, 3, 3);
    bytes.push_back(uint8_t((levels.r << 5) | (levels.g << 2) | (levels.b >> 1)));
    if (nineBit) bytes.push_back(uint8_t(levels.b & 1));
  }
  return bytes;
}

bool WriteNextLayer2(const Image& image, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  const int32_t w = image.width, h = image.height;
  const bool known = (w == 256 && h == 192) || (w == 320 && h == 256) || (w == 640 && h == 256);
  if (!known) {
    error = "Layer 2 data needs an image of 256 x 192, 320 x 256 or 640 x 256 pixels.";
    return false;
  }
  const std::vector<uint8_t>& pixels = image.pixels;
  if (w == 256) {
    out.assign(pixels.begin(), pixels.begin() + 256 * 192);
    return true;
  }
  if (w == 640 && (words::OrOfBytes(pixels.data(), size_t(640) * 256) & 0xF0)) {
    error = "The 640 x 256 Layer 2 mode only has colours 0 to 15.";
    return false;
  }
  // The bank is the picture's columns as rows (at 640, two pixels a byte,
  // packed eight rows at a time); every byte is written below.
  SizeForOverwrite(out, 81920);
  if (w == 320) {
    for (size_t x = 0; x < 320; x += 8)
      for (size_t y = 0; y < 256; y += 8)
        NextTurnBlock(pixels.data() + y * 320 + x, 320, out.data() + x * 256 + y, 256);
    return true;
  }
  std::vector<uint8_t> band(8 * 320);
  for (size_t y = 0; y < 256; y += 8) {
    words::PackRow(pixels.data() + y * 640, 8 * 640, 4, band.data());
    for (size_t x = 0; x < 320; x += 8) NextTurnBlock(band.data() + x, 320, out.data() + x * 256 + y, 256);
  }
  return true;
}

bool WriteNextSprites(const Image& image, bool fourBit, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (!NextSpriteSizeFits(image.width, image.height, error)) return false;
  if (!NextAppendPatterns(image.pixels.data(), image.width, image.height, fourBit, out, error) ||
      !NextPatternCountFits(out, fourBit, error)) {
    out.clear();
    return false;
  }
  return true;
}

bool WriteNextSpritesAllFrames(const Document& document, uint32_t layerMask, bool fourBit,
                               std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  if (!NextSpriteSizeFits(document.width, document.height, error)) return false;
  std::vector<uint8_t> pixels;
  for (int32_t frame = 0; frame < document.FrameCount(); ++frame) {
    document.FlattenFrame(frame, layerMask, pixels);
    if (!NextAppendPatterns(pixels.data(), document.width, document.height, fourBit, out, error) ||
        !NextPatternCountFits(out, fourBit, error)) {
      out.clear();
      return false;
    }
  }
  return true;
}

bool WriteNextTiles(const std::vector<uint8_t>& pixels, int32_t width, int32_t height, std::vector<uint8_t>& out,
                    std::string& error) {
  out.clear();
  const int32_t across = std::max(0, width / 8), down = std::max(0, height / 8);
  if (across == 0 || down == 0) {
    error = "The tile set is smaller than one 8 x 8 tile.";
    return false;
  }
  if (int64_t(across) * down > kNextMaxTiles) {
    error = "A Next tile set can hold at most 512 tiles.";
    return false;
  }
  // When every tile lies inside the list and no colour number has a bit of
  // 0xF0, each tile row is eight pixels packed two a byte.
  const size_t stride = size_t(width), rowPixels = size_t(across) * 8, rows = size_t(down) * 8;
  uint8_t highBits = 0xFF;
  if (pixels.size() >= (rows - 1) * stride + rowPixels) {
    highBits = NextOrOfRows(pixels.data(), stride, rowPixels, rows);
  }
  if (!(highBits & 0xF0)) {
    // A row of tiles at a time: its eight rows packed, then cut into tiles.
    const size_t bandRow = rowPixels / 2;
    std::vector<uint8_t> band(8 * bandRow);
    out.resize(size_t(across) * size_t(down) * 32);
    uint8_t* to = out.data();
    for (size_t top = 0; top < rows; top += 8) {
      NextPackRows(pixels.data() + top * stride, stride, rowPixels, 8, band.data());
      for (size_t left = 0; left < bandRow; left += 4)
        for (size_t y = 0; y < 8; ++y, to += 4) std::memcpy(to, band.data() + y * bandRow + left, 4);
    }
    return true;
  }
  // A shorter list than the tile set reads as colour 0 past its end.
  const auto at = [&](int32_t x, int32_t y) {
    const size_t i = size_t(y) * size_t(width) + size_t(x);
    return i < pixels.size() ? pixels[i] : uint8_t(0);
  };
  out.reserve(size_t(across) * size_t(down) * 32);
  for (int32_t tile = 0; tile < across * down; ++tile) {
    const int32_t left = 8 * (tile % across), top = 8 * (tile / across);
    for (int32_t y = top; y < top + 8; ++y)
      for (int32_t x = left; x < left + 8; x += 2) {
        const uint8_t a = at(x, y), b = at(x + 1, y);
        if (a > 15 || b > 15) {
          char text[200];
          std::snprintf(text, sizeof text,
                        "Next tiles have 16 colours (0 to 15); tile %d uses colour %d. Use the cell's palette offset "
                        "for higher colours.",
                        tile, int(std::max(a, b)));
          error = text;
          out.clear();
          return false;
        }
        out.push_back(uint8_t((a << 4) | b));
      }
  }
  return true;
}

std::vector<std::string> CheckNextTilemap(const TileMap& map, int32_t tileCount) {
  std::vector<std::string> warnings;
  if ((map.width != 40 && map.width != 80) || map.height != 32)
    warnings.push_back("The Next shows a tilemap of 40 x 32 or 80 x 32 cells; this map is " +
                       std::to_string(map.width) + " x " + std::to_string(map.height) +
                       ". That's fine if your program scrolls through it, but it won't fit the hardware's map memory "
                       "as it is.");
  int32_t highest = -1;
  bool highBank = false;
  for (const TileCell& cell : map.cells) {
    highest = std::max(highest, cell.tile);
    highBank = highBank || cell.bank > 15;
  }
  if (highest >= kNextMaxTiles || tileCount > kNextMaxTiles)
    warnings.push_back("The Next can hold at most 512 tiles; this uses " +
                       std::to_string(std::max(int64_t(highest) + 1, int64_t(tileCount))) + ".");
  else if (highest >= 256)
    warnings.push_back(
        "This uses more than 256 tiles: the Next needs its 512-tile mode, which takes the attribute bit that "
        "otherwise puts the screen in front of the tilemap.");
  if (map.bankSize != 16)
    warnings.push_back("Next tiles use palette banks of 16 colours; this map's banks are " +
                       std::to_string(map.bankSize) + ".");
  if (highBank) warnings.push_back("The Next has 16 palette banks; some cells use a higher bank.");
  return warnings;
}

}  // namespace qrl::exporter
