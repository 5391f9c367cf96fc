/*
 * Compares colours pairwise, once as they are and once as simulated for a vision deficiency, and
 * words the number of hits for the user. Both L*a*b* forms are computed ahead of the pair loop, so
 * the quadratic part only measures CIEDE2000 differences. A pair must first pass the normal-vision
 * bound before its simulated difference is worked out.
 */
#include "palette/colour_blind.h"

#include <algorithm>
#include <cstdio>

namespace qrl {

std::vector<LookAlikePair> FindLookAlikePairs(const std::vector<Rgb>& colours, ColourVision vision,
                                              const std::vector<bool>& mask, double leastNormalDifference,
                                              double greatestSeenDifference) {
  std::vector<LookAlikePair> pairs;
  if (vision == ColourVision::Normal) return pairs;
  const size_t n = colours.size();
  std::vector<Lab> normal(n), seen(n);
  for (size_t i = 0; i < n; ++i) {
    Rgb s = SimulateColourVision(colours[i], vision);
    normal[i] = RgbToLab(colours[i].r, colours[i].g, colours[i].b);
    seen[i] = RgbToLab(s.r, s.g, s.b);
  }
  // An index past the end of a non-empty mask counts as unset, so a short mask leaves the
  // remaining colours out.
  auto counted = [&](size_t i) { return mask.empty() || (i < mask.size() && mask[i]); };
  for (size_t k = 0; k < n; ++k) {
    if (!counted(k)) continue;
    for (size_t l = k + 1; l < n; ++l) {
      if (!counted(l)) continue;
      double d = Ciede2000(normal[k], normal[l]);
      if (d < leastNormalDifference) continue;
      double s = Ciede2000(seen[k], seen[l]);
      if (s < greatestSeenDifference) pairs.push_back({int32_t(k), int32_t(l), d, s});
    }
  }
  // Stable, so pairs with the same seen difference keep the loop's order.
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const LookAlikePair& a, const LookAlikePair& b) { return a.seenDifference < b.seenDifference; });
  return pairs;
}

std::string LookAlikeSummary(size_t pairs) {
  if (pairs == 0) return "No colours this image uses look alike with this.";
  char text[160];
  std::snprintf(text, sizeof text,
                "%zu %s alike with this (the hardest first). Click one to make them the left and right colours.",
                pairs, pairs == 1 ? "pair looks" : "pairs look");
  return text;
}

}  // namespace qrl
