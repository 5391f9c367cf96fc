/*
 * Works out which tile an animated tile shows at a given time, renumbers animations when tiles
 * move, and converts frame lists to and from text. TileAnimationFrameTable asks FrameTileAt for
 * each animated tile within the count and writes the answers over a table in which every tile
 * shows itself.
 */
#include "tileset/tile_animation.h"

#include <algorithm>
#include <cmath>

namespace qrl {

uint32_t TileAnimation::FrameTileAt(uint32_t self, double timeMs) const {
  if (frames.empty()) return self;
  int64_t sum = 0;
  // Each frame counts at least 1 ms, so the sum is never 0 as a divisor for fmod.
  for (const Frame& f : frames) sum += std::max<int64_t>(f.duration, 1);
  double t = std::isfinite(timeMs) ? std::floor(timeMs) : 0.0;
  double r = std::fmod(t, double(sum));
  // fmod keeps the sign of the time: with 400 ms in all, -1 becomes 399, in the last frame.
  if (r < 0) r += double(sum);
  int64_t rest = std::clamp<int64_t>(int64_t(r), 0, sum - 1);
  for (const Frame& f : frames) {
    int64_t d = std::max<int64_t>(f.duration, 1);
    if (rest < d) return f.tile;
    rest -= d;
  }
  return frames.back().tile;
}

bool TileAnimationFrameTable(const TileAnimationTable& table, int32_t tileCount, double timeMs,
                             std::vector<int32_t>& out) {
  bool any = false;
  for (const auto& [tile, anim] : table)
    any = any || (tile >= 0 && tile < tileCount && !anim.frames.empty());
  // Decided before `out` is touched; a hit also proves that tileCount is at least 1.
  if (!any) return false;
  out.resize(size_t(tileCount));
  for (int32_t i = 0; i < tileCount; ++i) out[size_t(i)] = i;
  for (const auto& [tile, anim] : table) {
    if (tile < 0 || tile >= tileCount) continue;
    uint32_t shown = anim.FrameTileAt(uint32_t(tile), timeMs);
    out[size_t(tile)] = shown < uint32_t(tileCount) ? int32_t(shown) : tile;
  }
  return true;
}

void MoveTileAnimations(TileAnimationTable& table, const std::vector<int32_t>& remap) {
  auto moved = [&](uint32_t t) -> uint32_t { return t < remap.size() ? uint32_t(remap[t]) : t; };
  // Built apart, since a swap done in place would overwrite an entry not yet moved. Keys come in
  // ascending order, so the higher old number is stored last.
  TileAnimationTable result;
  for (const auto& [tile, anim] : table) {
    TileAnimation copy = anim;
    for (TileAnimation::Frame& f : copy.frames) f.tile = moved(f.tile);
    result[int32_t(moved(uint32_t(tile)))] = std::move(copy);
  }
  table = std::move(result);
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ',' ||
         c == ';';
}

// Reads 1 to 9 digits at `i`.
bool ReadNumber(std::string_view text, size_t& i, int64_t& out) {
  size_t start = i;
  int64_t n = 0;
  while (i < text.size() && IsDigit(text[i])) {
    // Nine digits stay below 2^31, so the callers' casts to 32 bits lose nothing.
    if (i - start == 9) return false;
    n = n * 10 + (text[i] - '0');
    ++i;
  }
  if (i == start) return false;
  out = n;
  return true;
}

}  // namespace

bool ParseTileAnimationFrames(std::string_view text, int32_t defaultMs,
                              std::vector<TileAnimation::Frame>& frames) {
  frames.clear();
  size_t i = 0;
  while (i < text.size() && IsSeparator(text[i])) ++i;
  while (i < text.size()) {
    int64_t tile = 0;
    if (!ReadNumber(text, i, tile)) { frames.clear(); return false; }
    size_t blanks = i;
    while (i < text.size() && text[i] == ' ') ++i;
    // Remembers blanks already passed, so "12 13" reads as two frames although the separator loop
    // below finds nothing left to skip.
    bool separated = i > blanks;
    int64_t ms = defaultMs;
    if (i < text.size() && text[i] == ':') {
      ++i;
      while (i < text.size() && text[i] == ' ') ++i;
      if (!ReadNumber(text, i, ms)) { frames.clear(); return false; }
      // Blanks before a colon don't end the item.
      separated = false;
    }
    frames.push_back({uint32_t(tile), int32_t(std::clamp<int64_t>(ms, 1, kMaxTileFrameMs))});
    size_t before = i;
    while (i < text.size() && IsSeparator(text[i])) ++i;
    // An item must end at a separator: "12:100x" is not a frame list.
    if (i < text.size() && i == before && !separated) { frames.clear(); return false; }
  }
  return !frames.empty();
}

// The text reads back equal while tiles have at most 9 digits and durations lie in
// 1..kMaxTileFrameMs.
std::string FormatTileAnimationFrames(const std::vector<TileAnimation::Frame>& frames) {
  std::string out;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(frames[i].tile) + ":" + std::to_string(frames[i].duration);
  }
  return out;
}

}  // namespace qrl
