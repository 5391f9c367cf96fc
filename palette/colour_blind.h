#pragma once
// The colour-blind check: pairs of colours a picture uses that look alike
// with a colour-vision deficiency although they differ with normal vision.
#include <cstdint>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "palette/colour_convert.h"

namespace qrl {

struct LookAlikePair {
  int32_t first = 0;             // colour number
  int32_t second = 0;            // colour number, larger than first
  double normalDifference = 0;   // CIEDE2000 of the colours as they are
  double seenDifference = 0;     // CIEDE2000 of the simulated colours
};

// Every pair k < l of colours whose bit is set in `mask` (one bool a colour;
// an empty mask counts every colour) that differ by at least
// `leastNormalDifference` but are seen with `vision` less than
// `greatestSeenDifference` apart, hardest to tell apart first. Empty for
// normal vision.
std::vector<LookAlikePair> FindLookAlikePairs(const std::vector<Rgb>& colours, ColourVision vision,
                                              const std::vector<bool>& mask, double leastNormalDifference,
                                              double greatestSeenDifference);

// "3 pairs look alike with this (the hardest first). Click one to make them
// the left and right colours.", or "No colours this image uses look alike
// with this." for none.
std::string LookAlikeSummary(size_t pairs);

}  // namespace qrl
