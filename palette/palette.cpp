/*
 * Splits, joins and renumbers a palette's colours. SetColours and WithBankColours convert between
 * a flat list and slots plus bank; RenumberColours rebuilds the slots together with their alphas,
 * and ResizeColours is the same step with an identity map. Renumbering leaves the bank and the
 * cycles as they are.
 */
#include "palette/palette.h"

#include <algorithm>
#include <utility>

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
  // Bank colours must start at number 256: a palette of 16 slots gets 240 blacks first.
  out.resize(kMaxColours, Rgb{});
  out.insert(out.end(), bank.begin(), bank.end());
  return out;
}

void Palette::RenumberColours(const std::vector<int32_t>& from, Rgb fill) {
  // Built apart from the old list, since `from` may repeat or swap numbers.
  std::vector<Rgb> moved(from.size(), fill);
  std::vector<uint8_t> alphas(alpha.empty() ? 0 : from.size(), 255);
  for (size_t k = 0; k < from.size(); ++k) {
    if (from[k] < 0 || size_t(from[k]) >= colours.size()) continue;
    moved[k] = colours[size_t(from[k])];
    if (!alphas.empty()) alphas[k] = AlphaOf(size_t(from[k]));
  }
  colours = std::move(moved);
  alpha = std::move(alphas);
}

void Palette::ResizeColours(size_t n, Rgb fill) {
  std::vector<int32_t> from(n);
  for (size_t k = 0; k < n; ++k) from[k] = int32_t(k);
  RenumberColours(from, fill);
}

bool Palette::HasAlpha() const {
  return std::any_of(alpha.begin(), alpha.end(), [](uint8_t a) { return a != 255; });
}

}  // namespace qrl
