#pragma once
// The nearest palette colour of every pixel of a model frame, found quickly:
// the rasteriser's search, kept apart so that it can be checked against
// NearestPaletteColour colour by colour.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <vector>

#include "base/rgb.h"

namespace qrl {

// Nearest palette colours already found, by the exact colour asked for: the
// same few shades and dither steps come back all over a frame.
class NearestCache {
 public:
  template <typename Find>
  int32_t Get(float r, float g, float b, Find find) {
    uint32_t key[3];
    std::memcpy(&key[0], &r, 4);
    std::memcpy(&key[1], &g, 4);
    std::memcpy(&key[2], &b, 4);
    const uint32_t hash = (key[0] * 0x9E3779B1u) ^ (key[1] * 0x85EBCA77u) ^ (key[2] * 0xC2B2AE3Du);
    Entry& e = entries_[(hash ^ (hash >> 15)) & (kSize - 1)];
    if (e.used && e.key[0] == key[0] && e.key[1] == key[1] && e.key[2] == key[2]) return e.index;
    e = {{key[0], key[1], key[2]}, find(), true};
    return e.index;
  }

 private:
  static constexpr uint32_t kSize = 1024;
  struct Entry {
    uint32_t key[3] = {0, 0, 0};
    int32_t index = 0;
    bool used = false;
  };
  std::vector<Entry> entries_ = std::vector<Entry>(kSize);
};

// The nearest palette colour to colour x s (each channel a float product, as
// the frame works it out), the first on a tie, never `skip`. A colour asked
// for often (a material's base colour under many shades) gets a table over s:
// with d_i(s) = A s^2 + C_i - 2 s B_i, where A is the same for every palette
// colour, only the palette colours whose line C_i - 2 s B_i comes within a
// small margin of the lowest line somewhere in a narrow band of s can win
// there, so only those few are measured (and a band only one can win answers
// at once); the margin covers the float products' roundings many times over,
// so the answer is the full search's.
class NearestColours {
 public:
  NearestColours(const std::vector<Rgb>& palette, int32_t skip) : palette_(palette), skip_(skip) {
    for (const Rgb& c : palette) {
      pr_.push_back(c.r);
      pg_.push_back(c.g);
      pb_.push_back(c.b);
    }
  }

  // True when this search is for `palette` without `skip`: the next frame
  // with the same palette keeps the tables made so far.
  bool Serves(const std::vector<Rgb>& palette, int32_t skip) const { return skip == skip_ && palette == palette_; }

  int32_t Find(Rgb colour, float s) {
    // Most shades of the colour asked for last fall in a band of its table
    // that only one palette colour can win.
    if (lastRamp_ && KeyOf(colour) == lastKey_) {
      const int32_t sole = SoleOf(lastRamp_->sole.data(), s);
      if (sole >= 0) return sole;
    }
    return FindSearched(colour, s);
  }

  // A colour as one number, below 2^24.
  static uint32_t KeyOf(Rgb colour) { return uint32_t(colour.r) << 16 | uint32_t(colour.g) << 8 | colour.b; }
  static Rgb ColourOf(uint32_t key) { return {uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)}; }
  // The sole winners by band of the table of `colour` when that is the
  // colour Find last asked for and has a table, or null: a caller may keep
  // them and answer with SoleOf as Find would until it calls Find again.
  const int32_t* SoleBands(Rgb colour) const {
    return lastRamp_ && KeyOf(colour) == lastKey_ ? lastRamp_->sole.data() : nullptr;
  }
  // The only palette colour that can win at shade s in `sole` (SoleBands'),
  // or -1 where more can or s is past the bands.
  static int32_t SoleOf(const int32_t* sole, float s) { return s >= kLow && s <= kHigh ? sole[BandOf(s)] : -1; }

 private:
  static constexpr float kLow = -0.0625f, kHigh = 1.0625f;  // shades with dither, and unlit
  static constexpr size_t kBands = 512;
  static constexpr float kBandsPerUnit = float(kBands) / (kHigh - kLow);
  static constexpr int32_t kUsesBeforeRamp = 64;
  static constexpr size_t kColoursCounted = 4096;
  static constexpr size_t kMostRamps = 64;
  static constexpr int kMostSplits = 6;
  struct Ramp {
    std::vector<uint32_t> start;  // kBands + 1 offsets into candidates
    std::vector<int32_t> candidates;
    std::vector<int32_t> sole;  // a band's only candidate, or -1
  };

  static size_t BandOf(float s) {
    return size_t(std::clamp(int64_t((s - kLow) * kBandsPerUnit), int64_t(0), int64_t(kBands - 1)));
  }

  [[gnu::noinline]] int32_t FindSearched(Rgb colour, float s) {
    const float r = colour.r * s, g = colour.g * s, b = colour.b * s;
    if (haveLast_ && r == lastR_ && g == lastG_ && b == lastB_) return lastIndex_;
    haveLast_ = true;
    lastR_ = r;
    lastG_ = g;
    lastB_ = b;
    const Ramp* ramp = s >= kLow && s <= kHigh ? RampOf(colour) : nullptr;
    if (ramp) {
      const size_t band = BandOf(s);
      double best = 1e30;
      int32_t index = -1;
      for (uint32_t k = ramp->start[band]; k < ramp->start[band + 1]; ++k) {
        const int32_t i = ramp->candidates[k];
        const double d = Distance(r, g, b, size_t(i));
        if (d < best) {
          best = d;
          index = i;
        }
      }
      if (index >= 0) return lastIndex_ = index;
    }
    return lastIndex_ = cache_.Get(r, g, b, [&] { return Search(r, g, b); });
  }

  double Distance(double r, double g, double b, size_t i) const {
    const double dr = r - pr_[i], dg = g - pg_[i], db = b - pb_[i];
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
  }

  int32_t Search(double r, double g, double b) const {
    double best = 1e30;
    int32_t index = 0;
    for (size_t i = 0; i < pr_.size(); ++i) {
      const double d = Distance(r, g, b, i);
      if (d < best && int64_t(i) != skip_) {
        best = d;
        index = int32_t(i);
      }
    }
    return index;
  }

  const Ramp* RampOf(Rgb colour) {
    const uint32_t key = uint32_t(colour.r) << 16 | uint32_t(colour.g) << 8 | colour.b;
    if (key == lastKey_ && lastRamp_) return lastRamp_;
    lastKey_ = key;
    lastRamp_ = nullptr;
    // A textured frame asks for colours by the thousand, each a few times:
    // past a few thousand kept, new ones are only searched.
    const auto known = uses_.find(key);
    if (known == uses_.end() && uses_.size() >= kColoursCounted) return nullptr;
    int32_t& uses = known != uses_.end() ? known->second : uses_[key];
    if (uses < 0) return lastRamp_ = &ramps_[size_t(-uses - 1)];
    if (++uses < kUsesBeforeRamp || ramps_.size() >= kMostRamps) return nullptr;
    ramps_.push_back(BuildRamp(colour));
    uses = -int32_t(ramps_.size());
    return lastRamp_ = &ramps_.back();
  }

  Ramp BuildRamp(Rgb colour) const {
    const size_t n = pr_.size();
    Lines lines{std::vector<double>(n), std::vector<double>(n), std::vector<double>(n), std::vector<double>(n)};
    for (size_t i = 0; i < n; ++i) {
      lines.b[i] = 3.0 * colour.r * pr_[i] + 4.0 * colour.g * pg_[i] + 2.0 * colour.b * pb_[i];
      lines.c[i] = 3 * pr_[i] * pr_[i] + 4 * pg_[i] * pg_[i] + 2 * pb_[i] * pb_[i];
    }
    std::vector<char> chosen(n);
    std::vector<int32_t> all;
    for (size_t i = 0; i < n; ++i)
      if (int64_t(i) != skip_) all.push_back(int32_t(i));
    Ramp ramp;
    ramp.start.reserve(kBands + 1);
    ramp.sole.reserve(kBands);
    for (size_t band = 0; band < kBands; ++band) {
      ramp.start.push_back(uint32_t(ramp.candidates.size()));
      // The band, widened a little for the rounding of s to its band.
      const double step = double(kHigh - kLow) / kBands;
      std::fill(chosen.begin(), chosen.end(), 0);
      Choose(lines, all, kLow + (double(band) - 0.05) * step, kLow + (double(band) + 1.05) * step, 0, chosen);
      for (size_t i = 0; i < n; ++i)
        if (chosen[i]) ramp.candidates.push_back(int32_t(i));
      ramp.sole.push_back(ramp.candidates.size() - ramp.start.back() == 1 ? ramp.candidates.back() : -1);
    }
    ramp.start.push_back(uint32_t(ramp.candidates.size()));
    return ramp;
  }

  // The lines C_i - 2 s B_i of the palette colours, and room for their ends
  // in a stretch of s.
  struct Lines {
    std::vector<double> b, c, atLow, atHigh;
    std::vector<int32_t> near[kMostSplits + 1];  // the colours still in, by depth of halving
  };

  // Marks in `chosen` those of `from` whose line comes within a margin of the
  // lowest line somewhere in [low, high]. No lowest line rises above the
  // least of the lines' higher ends there, so a line whose lower end is past
  // that (and the margin) never wins; halves of the stretch rule out more
  // while they tell colours apart.
  void Choose(Lines& lines, const std::vector<int32_t>& from, double low, double high, int splits,
              std::vector<char>& chosen) const {
    constexpr double kMargin = 4;
    double ceiling = 1e300;
    for (const int32_t i : from) {
      lines.atLow[size_t(i)] = lines.c[size_t(i)] - 2 * low * lines.b[size_t(i)];
      lines.atHigh[size_t(i)] = lines.c[size_t(i)] - 2 * high * lines.b[size_t(i)];
      ceiling = std::min(ceiling, std::max(lines.atLow[size_t(i)], lines.atHigh[size_t(i)]));
    }
    std::vector<int32_t>& near = lines.near[splits];
    near.clear();
    for (const int32_t i : from)
      if (std::min(lines.atLow[size_t(i)], lines.atHigh[size_t(i)]) <= ceiling + kMargin) near.push_back(i);
    if (near.size() <= 1 || splits == kMostSplits) {
      for (const int32_t i : near) chosen[size_t(i)] = 1;
      return;
    }
    const double middle = (low + high) / 2;
    Choose(lines, near, low, middle, splits + 1, chosen);
    Choose(lines, near, middle, high, splits + 1, chosen);
  }

  std::vector<Rgb> palette_;
  std::vector<double> pr_, pg_, pb_;
  int32_t skip_;
  bool haveLast_ = false;
  float lastR_ = 0, lastG_ = 0, lastB_ = 0;
  int32_t lastIndex_ = 0;
  uint32_t lastKey_ = 0xFFFFFFFF;
  const Ramp* lastRamp_ = nullptr;
  std::unordered_map<uint32_t, int32_t> uses_;  // uses so far, or -1 - the ramp's number
  std::deque<Ramp> ramps_;
  NearestCache cache_;
};

}  // namespace qrl
