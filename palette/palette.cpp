#include "palette/palette.h"

#include <algorithm>

namespace qrl {

void Palette::SetColours(const std::vector<Rgb>& list) {
  size_t n = std::min(list.size(), kMaxColours);
  colours.assign(list.begin(), list.begin() + n);
  bankColours.clear();
  if (list.size() > kMaxColours) {
    size_t extra = std::min(list.size() - kMaxColours, kMaxBankColours);
    bankColours.assign(list.begin() + kMaxColours, list.begin() + kMaxColours + extra);
  }
}

}  // namespace qrl
