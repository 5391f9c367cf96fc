#pragma once
// Making a palette of at most N colours from a true-colour picture: merging
// look-alike colours in CIE L*a*b* (exact when the colours already fit), and
// a fast weighted median cut.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/rgb.h"

namespace qrl {

// What a long reduction reports to, and asks whether to go on. Implemented
// by the job that runs it.
class ReductionProgress {
 public:
  virtual ~ReductionProgress() = default;
  virtual void SetText(const std::string& text) = 0;
  // Reports the fraction done (0..1); false when the job was asked to stop.
  virtual bool Report(double fraction) = 0;
};

// The result of MergeAlikeColours.
struct ColourReduction {
  static constexpr uint16_t kNoColour = 65535;
  std::vector<Rgb> palette;             // the chosen colours, no two equal
  std::vector<uint16_t> colourIndex;    // 16,777,216 entries by 24-bit key; kNoColour when not counted
  int32_t colourCount = 0;              // distinct colours in the picture
  int32_t depthColourCount = 0;         // distinct colours after snapping to the machine
  double largestMerge = 0;              // largest L*a*b* distance of two merged groups
  bool merged = false;                  // colours had to be merged to fit

  // The palette entry of a colour, or kNoColour.
  uint16_t IndexOf(Rgb colour) const {
    size_t key = size_t(colour.r) << 16 | size_t(colour.g) << 8 | colour.b;
    return key < colourIndex.size() ? colourIndex[key] : kNoColour;
  }
};

// Reduces the colours of `pixels` (4 bytes each: red, green, blue, alpha;
// only alpha 128 or more counts) to at most `limit` colours (clamped to
// 1..256). `snap` (may be empty) snaps a colour to the machine. False only
// when `progress` says to stop; the result is then unusable.
bool MergeAlikeColours(const std::vector<uint8_t>& pixels, int32_t limit, const std::function<Rgb(Rgb)>& snap,
                       ColourReduction& out, ReductionProgress* progress = nullptr);

// "This picture has 300 colours (150 at the colour depth it was opened
// into). The most alike were merged until they fitted ..." or "...: all kept
// exactly."
std::string DescribeColourCount(const ColourReduction& result, int32_t limit);

// A median cut over the picture's colours (red, green and blue weighted 3, 4
// and 2): at most N colours (N clamped to 1..256), never empty (black alone
// when no pixel has alpha 128 or more). `progress` hears how far the cut is
// and may stop it: the colours are then fewer than they would be, and the
// caller should throw them away.
std::vector<Rgb> MedianCutPalette(const std::vector<uint8_t>& pixels, int32_t n,
                                  ReductionProgress* progress = nullptr);

}  // namespace qrl
