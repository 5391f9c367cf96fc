/*
 * Turns an image into Oric hires bytes, working left to right along each line with a running ink
 * and paper. Pixels are first reduced to eight colour numbers, then each cell of six becomes
 * pixels, inverse pixels or an attribute that updates the running pair for the cells after it. The
 * choice looks only at the current cell, never ahead, so the cells of a line must be handled in
 * order.
 */
#include "retro/oric_encoder.h"

#include <array>

#include "retro/screen_helpers.h"

namespace qrl::exporter {

namespace oric_detail {

constexpr int32_t kOricWidth = 240;
constexpr int32_t kOricHeight = 200;
constexpr int32_t kOricCell = 6;  // pixels a byte
constexpr uint8_t kOricPixels = 0x40;
constexpr uint8_t kOricInverse = 0x80;
constexpr uint8_t kOricPaper = 16;  // + colour: the paper attribute; the colour alone sets the ink
constexpr int32_t kOricWhite = 7;

// Bit 5 for the leftmost of the cell's pixels down to bit 0 for the last, set
// where the pixel is `colour`.
uint8_t OricBitsWhere(const std::array<int32_t, kOricCell>& cell, int32_t colour) {
  uint8_t bits = 0;
  // With colour 7, the cell 0 7 0 7 0 7 gives 010101, which is 0x15.
  for (int32_t i = 0; i < kOricCell; ++i)
    if (cell[size_t(i)] == colour) bits |= uint8_t(1u << (kOricCell - 1 - i));
  return bits;
}

}  // namespace oric_detail

bool WriteOricScreen(const Image& image, std::vector<uint8_t>& out, int32_t& lostCells, std::string& error) {
  using namespace oric_detail;
  // Both results are reset before the size check, so a refused image leaves no bytes and a count
  // of zero.
  out.clear();
  lostCells = 0;
  if (image.width != kOricWidth || image.height != kOricHeight) {
    error = ScreenSizeMessage("An Oric hires screen", "exactly 240 x 200", image);
    return false;
  }
  const std::vector<Rgb> table = MachineColours("Oric", "1 / Atmos");
  ColourMap map{};
  MapToModeColours(image, 8, &table, map, error);
  constexpr int32_t cellsALine = kOricWidth / kOricCell;
  out.assign(size_t(cellsALine * kOricHeight), 0);
  for (int32_t y = 0; y < kOricHeight; ++y) {
    int32_t ink = kOricWhite;
    int32_t paper = 0;
    const uint8_t* pixels = image.pixels.data() + size_t(y) * size_t(kOricWidth);
    for (int32_t c = 0; c < cellsALine; ++c) {
      std::array<int32_t, kOricCell> cell{};
      std::array<int32_t, 8> counts{};
      for (int32_t i = 0; i < kOricCell; ++i) {
        cell[size_t(i)] = map[pixels[c * kOricCell + i]] & 7;
        ++counts[size_t(cell[size_t(i)])];
      }
      // The cell's colours, most used first, the lower colour on ties.
      std::array<int32_t, 8> colours{};
      int32_t kinds = 0;
      for (int32_t k = 0; k < 8; ++k) {
        if (counts[size_t(k)] == 0) continue;
        int32_t at = kinds++;
        // The strict comparison keeps equal counts in ascending colour order, since k only rises.
        while (at > 0 && counts[size_t(colours[size_t(at - 1)])] < counts[size_t(k)]) {
          colours[size_t(at)] = colours[size_t(at - 1)];
          --at;
        }
        colours[size_t(at)] = k;
      }
      const auto allOf = [&](int32_t a, int32_t b) {
        for (int32_t i = 0; i < kinds; ++i)
          if (colours[size_t(i)] != a && colours[size_t(i)] != b) return false;
        return true;
      };
      const auto holds = [&](int32_t colour) { return counts[size_t(colour)] > 0; };
      uint8_t byte = 0;
      if (allOf(ink, paper)) {
        byte = uint8_t(kOricPixels | OricBitsWhere(cell, ink));
      } else if (allOf(7 - ink, 7 - paper)) {
        // Inverse shows 7 minus each colour: with ink 7 on paper 4, a cell 3 0 0 3 3 0 sets its
        // bits where the pixel is 0, giving 0xD9.
        byte = uint8_t(kOricInverse | kOricPixels | OricBitsWhere(cell, 7 - ink));
      } else if (kinds == 1) {
        // A solid cell loses nothing as an attribute, because the attribute itself shows as the
        // new paper.
        paper = colours[0];
        byte = uint8_t(kOricPaper + paper);
      } else {
        ++lostCells;
        if (!holds(paper)) {
          paper = colours[0];
          byte = uint8_t(kOricPaper + paper);
        } else {
          // At least two colours are present here, so colours[1] is valid when the most used one
          // is already the paper.
          ink = colours[0] != paper ? colours[0] : colours[1];
          byte = uint8_t(ink);
        }
      }
      out[size_t(y * cellsALine + c)] = byte;
    }
  }
  return true;
}

}  // namespace qrl::exporter
