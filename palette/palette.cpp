#include "palette/palette.h"

#include <algorithm>

namespace qrl {

void Palette::SetColours(const std::vector<Rgb>& list) {
  const size_t n = std::min(list.size(), kMaxColours);
  colours.assign(list.begin(), list.begin() + std::ptrdiff_t(n));
  bank.clear();
  if (list.size() > kMaxColours) {
    const size_t extra = std::min(list.size() - kMaxColours, kMaxBankColours);
    bank.assign(list.begin() + std::ptrdiff_t(kMaxColours),
                list.begin() + std::ptrdiff_t(kMaxColours + extra));
  }
}

std::vector<Rgb> Palette::WithBankColours() const {
  if (bank.empty()) return colours;
  std::vector<Rgb> out = colours;
  out.resize(kMaxColours, Rgb{});
  out.insert(out.end(), bank.begin(), bank.end());
  return out;
}

bool Palette::HasAlpha() const {
  return std::any_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a != 255; });
}

}  // namespace qrl
