/*
 * Turns a sprite and its four borders into a framed picture and back again. Building writes one
 * unbroken run of marks per axis, and stripping needs just the first and last mark of a run to
 * work the borders out. Stripping makes all its checks before it touches the sprite, so a refusal
 * leaves it whole. The name test looks at the path alone, never at pixels.
 */
#include "sprites/nine_patch.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace qrl {

namespace {

constexpr uint32_t kMark = 0xFF000000u;  // opaque black

std::string Lower(std::string text) {
  // tolower is undefined for negative values, which a plain char above 127 can be, hence the cast.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::vector<uint32_t> BuildNinePatchPixels(const std::vector<uint32_t>& pixels, int32_t w, int32_t h, int32_t left,
                                           int32_t top, int32_t right, int32_t bottom) {
  w = std::max(w, 0), h = std::max(h, 0);
  const int32_t W = w + 2;
  std::vector<uint32_t> out(size_t(W) * size_t(h + 2), 0);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const size_t from = size_t(y) * size_t(w) + size_t(x);
      // Pixels missing from a short input stay see-through.
      if (from < pixels.size()) out[size_t(y + 1) * size_t(W) + size_t(x + 1)] = pixels[from];
    }
  // Borders that meet or overlap leave no marks: w 4 with left 3 and right 3 runs from 3 to below
  // 1.
  for (int32_t x = std::max(left, 0); x < w - std::max(right, 0); ++x) out[size_t(1 + x)] = kMark;
  for (int32_t y = std::max(top, 0); y < h - std::max(bottom, 0); ++y) out[size_t(1 + y) * size_t(W)] = kMark;
  for (int32_t x = 1; x <= w; ++x) out[size_t(h + 1) * size_t(W) + size_t(x)] = kMark;
  for (int32_t y = 1; y <= h; ++y) out[size_t(y) * size_t(W) + size_t(w + 1)] = kMark;
  return out;
}

bool StripNinePatchBorder(PackSprite& sprite) {
  const int32_t w = sprite.width, h = sprite.height;
  if (w <= 2 || h <= 2 || sprite.pixels.size() != size_t(w) * size_t(h)) return false;
  auto at = [&](int32_t x, int32_t y) { return sprite.pixels[size_t(y) * size_t(w) + size_t(x)]; };
  // Any colour counts as see-through when its alpha is 0.
  auto frameValue = [](uint32_t v) { return (v >> 24) == 0 || v == kMark; };
  for (int32_t x = 0; x < w; ++x)
    if (!frameValue(at(x, 0)) || !frameValue(at(x, h - 1))) return false;
  for (int32_t y = 0; y < h; ++y)
    if (!frameValue(at(0, y)) || !frameValue(at(w - 1, y))) return false;
  int32_t x1 = -1, x2 = -1, y1 = -1, y2 = -1;
  for (int32_t x = 1; x <= w - 2; ++x)
    if (at(x, 0) == kMark) {
      // Gaps between marks are ignored: everything from x1 to x2 counts as stretching.
      if (x1 < 0) x1 = x;
      x2 = x;
    }
  for (int32_t y = 1; y <= h - 2; ++y)
    if (at(0, y) == kMark) {
      if (y1 < 0) y1 = y;
      y2 = y;
    }
  if (x1 < 0 && y1 < 0) return false;
  std::vector<uint32_t> inner(size_t(w - 2) * size_t(h - 2));
  for (int32_t y = 0; y < h - 2; ++y)
    std::copy_n(sprite.pixels.begin() + ptrdiff_t(size_t(y + 1) * size_t(w) + 1), w - 2,
                inner.begin() + ptrdiff_t(size_t(y) * size_t(w - 2)));
  sprite.pixels = std::move(inner);
  sprite.width = w - 2, sprite.height = h - 2;
  // Stored as left, top, right, bottom. With w 6 and marks at 2 and 3, left is 2 - 1 = 1 and right
  // is 6 - 2 - 3 = 1.
  sprite.ninePatch[0] = x1 >= 0 ? x1 - 1 : 0;
  sprite.ninePatch[2] = x1 >= 0 ? w - 2 - x2 : 0;
  sprite.ninePatch[1] = y1 >= 0 ? y1 - 1 : 0;
  sprite.ninePatch[3] = y1 >= 0 ? h - 2 - y2 : 0;
  const std::string lower = Lower(sprite.name);
  // Lowering keeps the length, so the position found there also fits the original name.
  if (lower.size() >= 6 && lower.compare(lower.size() - 6, 6, ".9.png") == 0)
    sprite.name.erase(sprite.name.size() - 6, 2);
  return true;
}

bool IsNinePatchName(const std::string& path) {
  const std::string name = Lower(std::filesystem::path(path).filename().string());
  return name.size() >= 7 && name.compare(name.size() - 6, 6, ".9.png") == 0;
}

}  // namespace qrl
