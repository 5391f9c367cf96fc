/*
 * Turns a picture into the VIC-20's character screen: it maps the pixels to the 16 machine
 * colours, counts them per cell, searches for the shared colours that lose the fewest pixels, then
 * draws and numbers the characters. The search works on the counts alone; the mapped pixels are
 * read again only when drawing. Search and drawing pick a cell's ink through the same function, so
 * the losses compared are those of the screen produced. The helpers keep no state between calls.
 */
#include "retro/vic20_encoder.h"

#include <cstdint>
#include <map>

#include "retro/screen_helpers.h"

namespace qrl::exporter {

namespace vic20 {

constexpr int32_t kColumns = 22;
constexpr int32_t kRows = 23;
constexpr int32_t kCellLines = 8;
constexpr size_t kMostCharacters = 256;

// The picture's colours as the VIC-20's, one a pixel.
std::vector<uint8_t> MappedPixels(const Image& image, const std::vector<Rgb>& table) {
  ColourMap map{};
  std::string unused;
  MapToModeColours(image, 16, &table, map, unused);  // with a table it never fails
  std::vector<uint8_t> mapped(image.pixels.size());
  // The mask keeps each number below 16, since it later indexes the 16 counts of a cell.
  for (size_t i = 0; i < mapped.size(); ++i) mapped[i] = uint8_t(map[image.pixels[i]] & 15);
  return mapped;
}

// Needs `width` to be 22 times `cellWidth` and 184 rows of pixels; a wider row would spill into
// the next row's cells. In multicolour, x = 87 with cells 4 wide lands in column 21, the last.
std::vector<Vic20CellCounts> Census(const std::vector<uint8_t>& mapped, int32_t width, int32_t cellWidth) {
  std::vector<Vic20CellCounts> cells(size_t(kColumns * kRows), Vic20CellCounts{});
  for (int32_t y = 0; y < kRows * kCellLines; ++y) {
    const uint8_t* row = mapped.data() + size_t(y) * size_t(width);
    Vic20CellCounts* cellRow = cells.data() + size_t(y / kCellLines) * kColumns;
    for (int32_t x = 0; x < width; ++x) ++cellRow[x / cellWidth][row[x]];
  }
  return cells;
}

// The pixels all cells lose with these shared colours, counted until the sum
// reaches `enough`.
int64_t LostWith(const std::vector<Vic20CellCounts>& cells, int32_t background, int32_t border, int32_t auxiliary,
                 int64_t enough) {
  int64_t lost = 0;
  for (const Vic20CellCounts& cell : cells) {
    lost += Vic20LostPixels(cell, background, border, auxiliary, Vic20CellInk(cell, background, border, auxiliary));
    // A sum cut short is already at least `enough`, so a caller testing for less than `enough`
    // decides as it would with the full sum.
    if (lost >= enough) break;
  }
  return lost;
}

int64_t PlainDistance(Rgb a, Rgb b) {
  const int64_t dr = int64_t(a.r) - b.r, dg = int64_t(a.g) - b.g, db = int64_t(a.b) - b.b;
  return dr * dr + dg * dg + db * db;
}

// The two bits of a multicolour double pixel: 0 background, 1 border, 2 ink,
// 3 auxiliary; a colour that is none of them takes the code of the nearest.
uint8_t MulticolourCode(int32_t colour, int32_t background, int32_t border, int32_t auxiliary, int32_t ink,
                        const std::vector<Rgb>& table) {
  // The order matters when shared colours coincide: the lowest code wins. An ink of -1 matches no
  // colour.
  if (colour == background) return 0;
  if (colour == border) return 1;
  if (colour == ink) return 2;
  if (colour == auxiliary) return 3;
  const auto rgb = [&table](int32_t c) { return size_t(c) < table.size() ? table[size_t(c)] : Rgb{0, 0, 0}; };
  const Rgb c = rgb(colour);
  const int64_t toBackground = PlainDistance(c, rgb(background));
  const int64_t toBorder = PlainDistance(c, rgb(border));
  // Without an ink the background's distance stands in; the strict comparisons below then never
  // choose code 2. They also give ties to the lower code.
  const int64_t toInk = PlainDistance(c, rgb(ink < 0 ? background : ink));
  const int64_t toAuxiliary = PlainDistance(c, rgb(auxiliary));
  if (toAuxiliary < toBackground && toAuxiliary < toBorder && toAuxiliary < toInk) return 3;
  if (toInk < toBackground && toInk < toBorder) return 2;
  if (toBorder < toBackground) return 1;
  return 0;
}

}  // namespace vic20

int32_t Vic20CellInk(const Vic20CellCounts& cell, int32_t background, int32_t border, int32_t auxiliary) {
  int32_t ink = -1;
  int32_t most = 0;
  for (int32_t c = 0; c < 8; ++c) {
    if (c == background || c == border || c == auxiliary) continue;
    // Starting from 0 with a strict comparison skips absent colours and keeps the lower of equals:
    // 5 pixels each of 1 and 2 give ink 1.
    if (cell[size_t(c)] > most) {
      ink = c;
      most = cell[size_t(c)];
    }
  }
  return ink;
}

int32_t Vic20LostPixels(const Vic20CellCounts& cell, int32_t background, int32_t border, int32_t auxiliary,
                        int32_t ink) {
  int32_t lost = 0;
  for (int32_t c = 0; c < 16; ++c) {
    if (c != background && c != border && c != auxiliary && c != ink) lost += cell[size_t(c)];
  }
  return lost;
}

bool WriteVic20Screen(const Image& image, Vic20Screen& screen, std::string& error) {
  // Cleared first, so each refusal below leaves it empty; the work goes into `result` until
  // nothing can fail.
  screen = Vic20Screen{};
  const bool multicolour = image.width == 88 && image.height == 184;
  if (!multicolour && !(image.width == 176 && image.height == 184)) {
    error = ScreenSizeMessage("A VIC-20 screen", "176 x 184 (hi-res) or 88 x 184 (multicolour)", image);
    return false;
  }
  const std::vector<Rgb> table = MachineColours("Commodore", "VIC-20");
  const std::vector<uint8_t> mapped = vic20::MappedPixels(image, table);
  const int32_t cellWidth = multicolour ? 4 : 8;
  const std::vector<Vic20CellCounts> cells = vic20::Census(mapped, image.width, cellWidth);

  // The shared colours that lose the fewest pixels, the first of equals.
  int32_t background = 0, border = 0, auxiliary = 0;
  int64_t best = INT64_MAX;
  for (int32_t b = 0; b < 16; ++b) {
    if (!multicolour) {
      // Hi-res shares only the background, so it fills all three places and the other two exclude
      // nothing more.
      const int64_t lost = vic20::LostWith(cells, b, b, b, best);
      if (lost < best) {
        best = lost;
        background = border = auxiliary = b;
      }
      continue;
    }
    // The border stops at 7 because it has only the register's low three bits.
    for (int32_t d = 0; d < 8; ++d) {
      for (int32_t a = 0; a < 16; ++a) {
        const int64_t lost = vic20::LostWith(cells, b, d, a, best);
        if (lost < best) {
          best = lost;
          background = b, border = d, auxiliary = a;
        }
      }
    }
  }

  Vic20Screen result;
  // Hi-res background 9 gives 9 x 16 + 1 + 8 = 161; multicolour background 8 with border 1 gives
  // 137.
  result.register36879 = uint8_t(background * 16 + (multicolour ? border : background & 7) + 8);
  result.register36878 = uint8_t(multicolour ? auxiliary * 16 : 0);
  result.screenCodes.reserve(cells.size());
  result.colourRam.reserve(cells.size());
  std::map<uint64_t, uint8_t> numbers;  // a character's eight bytes, top line lowest
  for (int32_t row = 0; row < vic20::kRows; ++row) {
    for (int32_t column = 0; column < vic20::kColumns; ++column) {
      const Vic20CellCounts& cell = cells[size_t(row * vic20::kColumns + column)];
      const int32_t ink = Vic20CellInk(cell, background, border, auxiliary);
      if (Vic20LostPixels(cell, background, border, auxiliary, ink) != 0) ++result.lostCells;

      std::array<uint8_t, vic20::kCellLines> character{};
      for (int32_t line = 0; line < vic20::kCellLines; ++line) {
        const uint8_t* pixels =
            mapped.data() + size_t(row * vic20::kCellLines + line) * size_t(image.width) + size_t(column * cellWidth);
        uint8_t bits = 0;
        for (int32_t k = 0; k < cellWidth; ++k) {
          if (multicolour) {
            // The leftmost double pixel takes the top two bits: codes 1, 3, 1, 3 make 0x77.
            bits |=
                uint8_t(vic20::MulticolourCode(pixels[k], background, border, auxiliary, ink, table) << (6 - 2 * k));
          } else if (pixels[k] != background) {
            // Any colour but the background sets its bit, so a lost colour appears in the cell's
            // ink.
            bits |= uint8_t(0x80 >> k);
          }
        }
        character[size_t(line)] = bits;
      }
      uint64_t key = 0;
      for (int32_t line = 0; line < vic20::kCellLines; ++line) key |= uint64_t(character[size_t(line)]) << (8 * line);
      auto found = numbers.find(key);
      if (found == numbers.end()) {
        // Tested only for a new character, so a full set of 256 still serves repeats, and numbers
        // stay within 0-255.
        if (numbers.size() == vic20::kMostCharacters) {
          error = "The picture needs more than 256 different characters (the VIC-20's most).";
          return false;
        }
        found = numbers.emplace(key, uint8_t(numbers.size())).first;
        // Appended in step with the numbering, so character n starts at byte n x 8.
        result.characters.insert(result.characters.end(), character.begin(), character.end());
      }
      result.screenCodes.push_back(found->second);
      // A cell without ink stores 0; in multicolour, ink 5 is stored as 13.
      result.colourRam.push_back(uint8_t((ink < 0 ? 0 : ink) + (multicolour ? 8 : 0)));
    }
  }
  screen = std::move(result);
  return true;
}

}  // namespace qrl::exporter
