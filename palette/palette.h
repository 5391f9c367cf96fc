#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "palette/colour_cycle.h"
#include "base/rgb.h"

namespace qrl {

// One named palette of a document's list.
struct Palette {
  static constexpr size_t kMaxColours = 256;
  static constexpr size_t kMaxBankColours = 3840;  // 240 banks of 16

  std::string name;
  std::vector<Rgb> colours;        // the slots; colour number k shows entry k
  std::vector<CycleRange> cycles;  // in the order the cycling window shows them
  std::vector<Rgb> bank;           // colour numbers 256 and up (bank colour k is 256 + k)
  // How opaque colour number k is (0 clear .. 255 opaque), as a palette PNG's
  // transparency table keeps it: empty for a palette of opaque colours, and
  // numbers past its end (bank colours included) are opaque. The picture's
  // see-through number stays clear whatever it holds.
  std::vector<uint8_t> alpha;

  // Splits a flat colour list: the first 256 become the colours, the rest (cut
  // to 3,840) the bank colours.
  void SetColours(const std::vector<Rgb>& list);

  // The colours addressable by colour number: the colours alone when there are
  // no bank colours; otherwise the colours cut or padded with black to 256,
  // then the bank colours.
  std::vector<Rgb> WithBankColours() const;

  // Every edit that moves, adds or drops colour numbers goes through here, so
  // that each colour keeps its alpha: colour number k becomes old colour
  // number from[k] with its alpha; a number below 0 or past the list gives
  // `fill`, opaque. An empty alpha table stays empty.
  void RenumberColours(const std::vector<int32_t>& from, Rgb fill = Rgb{});
  // The colours cut or padded with `fill` (opaque) to n, the alphas with them.
  void ResizeColours(size_t n, Rgb fill = Rgb{});

  // The alpha of colour number k: 255 past the table's end.
  uint8_t AlphaOf(size_t k) const { return k < alpha.size() ? alpha[k] : 255; }
  // Whether some colour number is partly or wholly clear by its alpha.
  bool HasAlpha() const;

  bool operator==(const Palette&) const = default;
};

// What palette edits may change: a copy of a document's palettes and its
// see-through colour number. Palette undo steps keep one before and one after.
struct PaletteState {
  std::vector<Palette> palettes;
  uint8_t seeThrough = 0;
  bool operator==(const PaletteState&) const = default;
};

}  // namespace qrl
