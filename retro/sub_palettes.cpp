/*
 * Turns an RGBA picture into a tiled one in which each tile draws its colours from one of several
 * small palettes that share colour zero. AssignTilePalettes drives the work: ReadTileColours folds
 * repeated tiles into distinct ones with weighted colours, palettes are seeded and then refined in
 * rounds of assigning and rebuilding, and ColourTile finally writes the indices. Choosing works on
 * snapped colours and weighted squared distances, so a tile's pixel layout matters only when
 * repeats are found and when the tile is coloured. The distinct tile list must be complete before
 * the palette steps, because they hold indices and pointers into it. PixelSnapper keeps a cache
 * without locking, so it is used only in the serial loops, not inside ParallelFor.
 */
#include "retro/sub_palettes.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <unordered_map>

#include "base/worker_pool.h"
#include "document/jobs.h"
#include "machines/colour_model.h"
#include "machines/ham.h"
#include "palette/colour_reduction.h"

namespace qrl {
namespace {

// Cost per pixel when a palette has no entry from `first` on. It lies far above the largest real
// distance, (3 + 4 + 2) * 255 * 255 = 585225, so a palette with a usable entry beats an empty one
// for any tile that has opaque pixels.
constexpr uint64_t kNoUsableEntry = 2147483647u;
// Cap on how many pixels one colour of one tile adds to the median cut's input. It bounds the
// buffer, at the price of flattening the ratio between very common colours.
constexpr int64_t kMostRepeatsInCut = 4096;
constexpr size_t kMostSamples = 6000;
// The round message and the progress fraction in AssignTilePalettes spell out 6 themselves, so
// they have to change together with this value.
constexpr int32_t kMostRounds = 6;

uint32_t PackKey(Rgb c) { return uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b; }
Rgb UnpackKey(uint32_t key) { return Rgb{uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key)}; }

// With all three channels at 8 bits or more, snapping is skipped and colours pass through
// unchanged.
bool Snaps(const TilePaletteSettings& s) { return s.redBits < 8 || s.greenBits < 8 || s.blueBits < 8; }

// Snaps the colours of pixels, remembering each colour it has snapped: the
// rounding may go through L*a*b*, and a picture repeats its colours a lot.
class PixelSnapper {
 public:
  // Only a reference to the settings is kept, so they must outlive the snapper and stay unchanged
  // while it is in use; remembered results would not follow a change.
  explicit PixelSnapper(const TilePaletteSettings& settings) : settings_(settings), snaps_(Snaps(settings)) {}

  // The snapped colour of an opaque pixel as red << 16 | green << 8 | blue.
  uint32_t Key(const uint8_t* p) {
    const uint32_t in = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    if (!snaps_) return in;
    // Runs of one colour are answered here without a map lookup.
    if (in == lastIn_) return lastOut_;
    auto found = memo_.find(in);
    // Only a colour not met before pays for SnapToDepth; its packed result then serves every later
    // pixel of that colour.
    if (found == memo_.end())
      found = memo_.emplace(in, PackKey(SnapToDepth(p[0], p[1], p[2], settings_))).first;
    lastIn_ = in;
    lastOut_ = found->second;
    return lastOut_;
  }

 private:
  const TilePaletteSettings& settings_;
  bool snaps_;
  std::unordered_map<uint32_t, uint32_t> memo_;
  // The starting lastIn_ has its top byte set, which a 24-bit key cannot have, so the first pixel
  // never matches by accident.
  uint32_t lastIn_ = 0xFFFFFFFFu, lastOut_ = 0;
};

// The entry of `palette` from `first` on nearest to a colour (the lowest index
// on ties), or -1 when there is none.
int32_t NearestEntry(const std::vector<Rgb>& palette, int32_t first, int64_t r, int64_t g, int64_t b) {
  // The result is an index into the whole palette, not one counted from `first`, and -1 doubles as
  // the mark that nothing has been taken yet.
  int32_t best = -1;
  int64_t bestDistance = 0;
  for (size_t k = size_t(std::max(first, 0)); k < palette.size(); ++k) {
    const int64_t dr = r - palette[k].r, dg = g - palette[k].g, db = b - palette[k].b;
    // The same 3, 4, 2 weights as in TilePaletteCost: a miss of 10 costs 300 in red, 400 in green
    // and 200 in blue. If the two differed, tiles would be given palettes by one measure and
    // coloured by another.
    const int64_t d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (best < 0 || d < bestDistance) {
      best = int32_t(k);
      bestDistance = d;
    }
  }
  return best;
}

// Thresholds 0 to 15, each used once, which ColourTile turns into a bias centred on zero.
constexpr int32_t kOrderedMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// One neighbour that receives part of a pixel's error: its offset from that pixel and the fraction
// it gets. Offsets may only point to pixels visited later, that is to the right on the same row or
// on a row below.
struct Spread {
  int32_t dx, dy;
  float share;
};
// The shares add up to 16/16, so the whole error is passed on, apart from what falls outside the
// tile.
constexpr Spread kFloydSteinberg[] = {{1, 0, 7.0f / 16}, {-1, 1, 3.0f / 16}, {0, 1, 5.0f / 16}, {1, 1, 1.0f / 16}};
// Six shares of 1/8 pass on only 6/8 of the error; the remaining quarter is dropped.
constexpr Spread kAtkinson[] = {{1, 0, 1.0f / 8},  {2, 0, 1.0f / 8}, {-1, 1, 1.0f / 8},
                                {0, 1, 1.0f / 8},  {1, 1, 1.0f / 8}, {0, 2, 1.0f / 8}};

}  // namespace

// Clamps each channel to 0..255 first, then reduces the colour to the levels the bit depths allow
// and expands those levels back to 8 bits. Palettes and pixels both go through here, so their
// colours land on the same grid and can match exactly.
Rgb SnapToDepth(int32_t red, int32_t green, int32_t blue, const TilePaletteSettings& settings) {
  const Rgb colour{uint8_t(std::clamp(red, 0, 255)), uint8_t(std::clamp(green, 0, 255)),
                   uint8_t(std::clamp(blue, 0, 255))};
  if (!Snaps(settings)) return colour;
  const GunLevels levels = ReduceToBits(colour, settings.redBits, settings.greenBits, settings.blueBits);
  return Rgb{uint8_t(ExpandLevel(levels.r, settings.redBits)), uint8_t(ExpandLevel(levels.g, settings.greenBits)),
             uint8_t(ExpandLevel(levels.b, settings.blueBits))};
}

// Gives the same key as PixelSnapper::Key but remembers nothing, so every call pays for the full
// rounding.
uint32_t SnappedColourKey(const uint8_t* pixel, const TilePaletteSettings& settings) {
  return PackKey(SnapToDepth(pixel[0], pixel[1], pixel[2], settings));
}

// Sums, over the tile's colours, the distance to the nearest usable entry times the pixel count,
// then multiplies by the tile's repeats. Four pixels that miss by 10 in green, in a tile with
// repeats of 3, cost 400 * 4 * 3 = 4800. A fully see-through tile has no colours and costs 0 with
// any palette.
uint64_t TilePaletteCost(const TileColours& tile, const std::vector<Rgb>& palette, int32_t first) {
  uint64_t sum = 0;
  const size_t from = size_t(std::max(first, 0));
  for (size_t i = 0; i < tile.colours.size(); ++i) {
    const std::array<int32_t, 3>& c = tile.colours[i];
    uint64_t nearest = kNoUsableEntry;
    for (size_t k = from; k < palette.size(); ++k) {
      const int64_t dr = c[0] - palette[k].r, dg = c[1] - palette[k].g, db = c[2] - palette[k].b;
      nearest = std::min(nearest, uint64_t(3 * dr * dr + 4 * dg * dg + 2 * db * db));
    }
    sum += nearest * uint64_t(int64_t(tile.weights[i]));
  }
  return sum * uint64_t(int64_t(tile.repeats));
}

// Writes the group's colours out as a plain run of opaque RGBA pixels, each repeated by its
// weight, so that the median cut sees how common they are. The result holds no colour zero and can
// be shorter than `n`, even empty.
std::vector<Rgb> BuildTilePalette(const std::vector<const TileColours*>& group, int32_t n,
                                  const TilePaletteSettings& settings) {
  const auto timesOf = [](const TileColours& tile, size_t i) {
    // Weight times repeats, multiplied in 64 bits and then capped: 64 pixels in a tile repeated
    // 100 times would be 6400 and count as 4096.
    return size_t(std::clamp(int64_t(tile.weights[i]) * tile.repeats, int64_t(0), kMostRepeatsInCut));
  };
  size_t total = 0;
  for (const TileColours* tile : group)
    for (size_t i = 0; i < tile->colours.size(); ++i) total += timesOf(*tile, i);
  // A group made only of see-through tiles has nothing to cut; the caller's palette then consists
  // of colour zero alone.
  if (total == 0) return {};
  std::vector<uint8_t> buffer(total * 4);
  uint8_t* to = buffer.data();
  for (const TileColours* tile : group)
    for (size_t i = 0; i < tile->colours.size(); ++i) {
      const std::array<int32_t, 3>& c = tile->colours[i];
      const uint8_t pixel[4] = {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), uint8_t(255)};
      // Uses the same timesOf as the sizing pass above; the two must agree or the writes would run
      // past the buffer.
      for (size_t t = timesOf(*tile, i); t > 0; --t, to += 4) std::copy_n(pixel, 4, to);
    }
  std::vector<Rgb> out;
  for (Rgb c : MedianCutPalette(buffer, std::max(1, n))) {
    const Rgb snapped = SnapToDepth(c.r, c.g, c.b, settings);
    // Different cut colours can snap to the same value; only the first is kept, so no entry is
    // spent on a duplicate.
    if (std::find(out.begin(), out.end(), snapped) == out.end()) out.push_back(snapped);
  }
  return out;
}

// Puts the shared colour at index 0 and moves the others up by one. Index 0 therefore exists in
// every palette, which ColourTile relies on when nothing else is usable.
std::vector<Rgb> WithColourZero(const std::vector<Rgb>& colours, int32_t mode, Rgb backdrop) {
  std::vector<Rgb> palette;
  palette.reserve(colours.size() + 1);
  palette.push_back(mode == 1 ? backdrop : Rgb{0, 0, 0});
  palette.insert(palette.end(), colours.begin(), colours.end());
  return palette;
}

// Only the tiles listed in `which` get a new entry in `assignment`, which must already be large
// enough for them. The indices in `which` must not repeat, since the pool's threads write their
// entries without locking.
void AssignToCheapestPalette(const std::vector<TileColours>& tiles, const std::vector<int32_t>& which,
                             const std::vector<std::vector<Rgb>>& palettes, int32_t first,
                             std::vector<int32_t>& assignment) {
  // Each tile's choice is its own, so the tiles are shared out over the pool.
  ParallelFor(int(which.size()), 32, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      const TileColours& tile = tiles[size_t(which[size_t(i)])];
      int32_t best = 0;
      uint64_t bestCost = std::numeric_limits<uint64_t>::max();
      for (size_t p = 0; p < palettes.size(); ++p) {
        const uint64_t cost = TilePaletteCost(tile, palettes[p], first);
        // Strictly less, so the lowest palette index wins a tie; a fully see-through tile always
        // ends up with palette 0.
        if (p == 0 || cost < bestCost) {
          best = int32_t(p);
          bestCost = cost;
        }
      }
      assignment[size_t(which[size_t(i)])] = best;
    }
  });
}

// Fills `distinct` with one entry per different tile and `tileDistinct` with each tile's index
// into it, row by row. An empty or too short picture gives empty lists and still returns true;
// false means cancelled, with the lists only partly filled.
bool ReadTileColours(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                     const TilePaletteSettings& settings, std::vector<TileColours>& distinct,
                     std::vector<int32_t>& tileDistinct, Progress* progress) {
  distinct.clear();
  tileDistinct.clear();
  // Divides the buffer size instead of multiplying width by height, so large dimensions cannot
  // overflow the check.
  if (width < 1 || height < 1 || rgba.size() / 4 / size_t(width) < size_t(height)) return true;
  const int32_t tw = std::clamp(settings.tileWidth, 1, 64), th = std::clamp(settings.tileHeight, 1, 64);
  // Rounds up, so a partial tile at the right or bottom edge counts: a width of 20 with 8-pixel
  // tiles gives 27 / 8 = 3 across, the last one 4 pixels wide.
  const int32_t across = (width + tw - 1) / tw, down = (height + th - 1) / th;
  tileDistinct.assign(size_t(across) * size_t(down), 0);
  PixelSnapper snapper(settings);
  // A tile's key is its snapped colours pixel by pixel over its clipped
  // area, a see-through pixel written as 1, 0, 0.
  std::unordered_map<std::string, int32_t> known;
  std::string key;
  std::vector<uint32_t> opaque;
  for (int32_t ty = 0; ty < down; ++ty) {
    if (!Progress::KeepGoing(progress, 0.2 * ty / std::max(1, down))) return false;
    for (int32_t tx = 0; tx < across; ++tx) {
      const int32_t x0 = tx * tw, y0 = ty * th;
      const int32_t x1 = std::min(width, x0 + tw), y1 = std::min(height, y0 + th);
      key.clear();
      opaque.clear();
      for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
          const uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
          if (p[3] < 128) {
            key.append({char(1), char(0), char(0)});
            continue;
          }
          const uint32_t c = snapper.Key(p);
          key.append({char(c >> 16), char(c >> 8), char(c)});
          opaque.push_back(c);
        }
      const size_t tile = size_t(ty) * size_t(across) + size_t(tx);
      // The index offered is the one the tile will have if it is new, because its colours are
      // pushed at the end of this pass. A known tile keeps its old index and only raises the
      // repeats.
      const auto [found, added] = known.emplace(key, int32_t(distinct.size()));
      tileDistinct[tile] = found->second;
      if (!added) {
        ++distinct[size_t(found->second)].repeats;
        continue;
      }
      // The tile's colours in the order of their keys, each with its count.
      TileColours colours;
      // Sorting brings equal colours together, so comparing with the previous key is enough to
      // count them: keys A, B, A become A with weight 2 and B with weight 1.
      std::sort(opaque.begin(), opaque.end());
      for (size_t i = 0; i < opaque.size(); ++i) {
        if (i > 0 && opaque[i] == opaque[i - 1]) {
          ++colours.weights.back();
          continue;
        }
        colours.colours.push_back({int32_t(opaque[i] >> 16), int32_t(opaque[i] >> 8 & 255), int32_t(opaque[i] & 255)});
        colours.weights.push_back(1);
      }
      distinct.push_back(std::move(colours));
    }
  }
  return true;
}

namespace {

// The commonest snapped colour, see-through pixels included; of equally
// common colours the one met first.
Rgb CommonestSnappedColour(const std::vector<uint8_t>& rgba, size_t pixelCount, PixelSnapper& snapper) {
  // The map finds a colour's slot while the vector keeps the order of first sight. Searching the
  // vector rather than the map makes the choice between equally common colours independent of hash
  // order.
  std::unordered_map<uint32_t, size_t> slotOf;
  std::vector<std::pair<uint32_t, uint64_t>> counts;
  for (size_t i = 0; i < pixelCount; ++i) {
    const uint32_t key = snapper.Key(&rgba[i * 4]);
    const auto [slot, added] = slotOf.emplace(key, counts.size());
    if (added) counts.push_back({key, 0});
    ++counts[slot->second].second;
  }
  size_t best = 0;
  for (size_t k = 1; k < counts.size(); ++k)
    if (counts[k].second > counts[best].second) best = k;
  // Needs at least one pixel, otherwise there is no slot 0; AssignTilePalettes turns empty
  // pictures away before calling.
  return UnpackKey(counts[best].first);
}

// Up to `most` first palettes: the commonest sampled tile gives the first;
// each further one comes from the tile that the palettes so far show worst,
// until every sample is shown exactly.
template <class MakePalette>
std::vector<std::vector<Rgb>> SeedTilePalettes(const std::vector<TileColours>& distinct,
                                               const std::vector<int32_t>& samples, int32_t most, int32_t first,
                                               const MakePalette& makePalette) {
  std::vector<std::vector<Rgb>> palettes;
  size_t seed = 0;
  for (size_t i = 1; i < samples.size(); ++i)
    if (distinct[size_t(samples[i])].repeats > distinct[size_t(samples[seed])].repeats) seed = i;
  palettes.push_back(makePalette({&distinct[size_t(samples[seed])]}));
  // The lowest cost of each sample over the palettes so far. Each pass compares with the newest
  // palette only, as the earlier ones are already in the minimum.
  std::vector<uint64_t> kept(samples.size(), std::numeric_limits<uint64_t>::max());
  while (int32_t(palettes.size()) < most) {
    ParallelFor(int(samples.size()), 32, [&](int begin, int end) {
      for (int i = begin; i < end; ++i)
        kept[size_t(i)] =
            std::min(kept[size_t(i)], TilePaletteCost(distinct[size_t(samples[size_t(i)])], palettes.back(), first));
    });
    size_t worst = 0;
    for (size_t i = 1; i < samples.size(); ++i)
      if (kept[i] > kept[worst]) worst = i;
    if (kept[worst] == 0) break;
    palettes.push_back(makePalette({&distinct[size_t(samples[worst])]}));
  }
  return palettes;
}

// What colouring a tile needs besides the tile: the picture, the snapping,
// the dither, and the sums of the error every opaque pixel leaves.
struct TileColouring {
  // The picture, the snapper and the index buffer are references owned by the caller. `carried` is
  // reset for each tile, while errorSum and opaqueCount run on over the whole picture.
  const std::vector<uint8_t>& rgba;
  int32_t width = 0;
  PixelSnapper& snapper;
  int32_t first = 0;
  int32_t dither = 0;
  std::vector<uint8_t>& pixels;
  std::vector<float> carried;
  double errorSum = 0.0;
  uint64_t opaqueCount = 0;
};

// Colours the cw x ch tile at (x0, y0) with `palette`; a dither's error
// stays inside the tile.
void ColourTile(TileColouring& c, const std::vector<Rgb>& palette, int32_t x0, int32_t y0, int32_t cw, int32_t ch) {
  const bool diffuses = c.dither == 2 || c.dither == 3;
  // Three floats per pixel of this tile, all back to zero, so no error crosses from the tile
  // before, which may use another palette.
  c.carried.assign(size_t(cw) * size_t(ch) * 3, 0.0f);
  for (int32_t ly = 0; ly < ch; ++ly)
    for (int32_t lx = 0; lx < cw; ++lx) {
      const int32_t x = x0 + lx, y = y0 + ly;
      const size_t at = size_t(y) * size_t(c.width) + size_t(x);
      const uint8_t* p = &c.rgba[at * 4];
      // The index buffer was filled with 0 beforehand, so skipping is enough. Error carried into a
      // see-through pixel ends here and is not passed on.
      if (p[3] < 128) continue;  // index 0
      const uint32_t key = c.snapper.Key(p);
      float target[3] = {float(key >> 16), float(key >> 8 & 255), float(key & 255)};
      float* own = &c.carried[(size_t(ly) * size_t(cw) + size_t(lx)) * 3];
      if (diffuses)
        for (int g = 0; g < 3; ++g) target[g] += own[g];
      if (c.dither == 1) {
        // Threshold 0 gives (0.5 / 16 - 0.5) * 48 = -22.5 and threshold 15 gives +22.5. The matrix
        // is placed by picture position, not tile position, so the pattern runs on across tile
        // edges; equal tiles can therefore get different indices when the tile size is not a
        // multiple of 4.
        const float bias = ((float(kOrderedMatrix[y % 4][x % 4]) + 0.5f) / 16.0f - 0.5f) * 48.0f;
        for (float& t : target) t += bias;
      }
      int32_t index =
          NearestEntry(palette, c.first, std::lround(target[0]), std::lround(target[1]), std::lround(target[2]));
      if (index < 0) index = 0;  // a palette with no usable entry: only colour zero is there
      const Rgb entry = palette[size_t(index)];
      c.pixels[at] = uint8_t(index);
      // The reported error compares the entry with the original pixel, before snapping and
      // dithering, as a plain unweighted distance.
      const double dr = double(p[0]) - entry.r, dg = double(p[1]) - entry.g, db = double(p[2]) - entry.b;
      c.errorSum += std::sqrt(dr * dr + dg * dg + db * db);
      ++c.opaqueCount;
      if (!diffuses) continue;
      // Measured from the target with its carried error, not from the pixel's own colour, so error
      // that is still unpaid travels on.
      const float miss[3] = {target[0] - entry.r, target[1] - entry.g, target[2] - entry.b};
      const Spread* spread = c.dither == 2 ? kFloydSteinberg : kAtkinson;
      const size_t spreadCount = c.dither == 2 ? std::size(kFloydSteinberg) : std::size(kAtkinson);
      for (size_t k = 0; k < spreadCount; ++k) {
        const int32_t nx = lx + spread[k].dx, ny = ly + spread[k].dy;
        // Drops shares that would leave the tile. No test for a negative row is needed, since no
        // offset points upwards.
        if (nx < 0 || nx >= cw || ny >= ch) continue;
        float* to = &c.carried[(size_t(ny) * size_t(cw) + size_t(nx)) * 3];
        for (int g = 0; g < 3; ++g) to[g] += miss[g] * spread[k].share;
      }
    }
}

}  // namespace

// Returns false with `error` set for too many colours, an empty picture or a cancelled run. The
// first two leave `result` untouched; a cancelled run leaves it partly filled.
bool AssignTilePalettes(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                        const TilePaletteSettings& settings, TilePaletteResult& result, std::string& error,
                        Progress* progress) {
  TilePaletteSettings s = settings;
  s.tileWidth = std::clamp(s.tileWidth, 1, 64);
  s.tileHeight = std::clamp(s.tileHeight, 1, 64);
  s.coloursPerPalette = std::clamp(s.coloursPerPalette, 2, 256);
  s.palettes = std::clamp(s.palettes, 1, 256);
  const int32_t C = s.coloursPerPalette, P = s.palettes;
  // Checked after clamping: 256 colours x 16 palettes makes exactly 4096 and passes, while 256 x
  // 17 makes 4352 and is refused.
  if (C * P > 4096) {
    error = "Colours per palette x palettes can be at most 4,096.";
    return false;
  }
  if (width < 1 || height < 1 || rgba.size() / 4 / size_t(width) < size_t(height)) {
    error = "The picture is empty.";
    return false;
  }
  const auto cancelled = [&] {
    error = "Cancelled.";
    return false;
  };
  const auto say = [&](const std::string& text) {
    if (progress) progress->SetText(text);
  };

  const size_t pixelCount = size_t(width) * size_t(height);
  result = TilePaletteResult{};
  // The buffer may be longer than the picture; in that case only the picture's own pixels are
  // copied and counted.
  result.sourceColours = int32_t(rgba.size() == pixelCount * 4
                                     ? CountRgbaColours(rgba)
                                     : CountRgbaColours(std::vector<uint8_t>(rgba.begin(),
                                                                               rgba.begin() + long(pixelCount * 4))));

  const int32_t mode = s.colourZero == 1 ? 1 : 0;
  // The lowest index an opaque pixel may use. In mode 1 the backdrop is an ordinary usable colour;
  // otherwise index 0 is kept for see-through pixels and matching starts at 1.
  const int32_t first = mode == 1 ? 0 : 1;
  // Colour zero takes one place in either mode, so 16 colours per palette leave 15 for the median
  // cut. The lower clamp of 2 keeps this at 1 or more.
  const int32_t n = C - 1;
  PixelSnapper snapper(s);

  // The backdrop: the commonest snapped colour, see-through pixels included;
  // of equally common colours the one met first.
  const Rgb zero = mode == 1 ? CommonestSnappedColour(rgba, pixelCount, snapper) : Rgb{0, 0, 0};

  const int32_t tw = s.tileWidth, th = s.tileHeight;
  const int32_t across = (width + tw - 1) / tw, down = (height + th - 1) / th;
  std::vector<TileColours> distinct;
  std::vector<int32_t> distinctOf;
  say("Reading the tiles...");
  if (!ReadTileColours(rgba, width, height, s, distinct, distinctOf, progress)) return cancelled();
  result.tileCount = across * down;

  // The palettes are chosen on an even sample of at most 6,000 distinct tiles.
  const size_t distinctCount = distinct.size();
  const size_t step = std::max<size_t>(1, distinctCount / kMostSamples);
  std::vector<int32_t> samples;
  for (size_t i = 0; i < distinctCount; i += step) samples.push_back(int32_t(i));

  const auto makePalette = [&](const std::vector<const TileColours*>& group) {
    return WithColourZero(BuildTilePalette(group, n, s), mode, zero);
  };

  // Seeding: the commonest tile gives the first palette; each further one
  // comes from the tile that the palettes so far show worst.
  std::vector<std::vector<Rgb>> palettes = SeedTilePalettes(distinct, samples, P, first, makePalette);

  // Rounds: every palette is remade from the tiles that chose it, until none
  // changes.
  std::vector<int32_t> assignment(distinctCount, 0);
  for (int32_t round = 1; round <= kMostRounds; ++round) {
    say("Choosing palettes (round " + std::to_string(round) + " of up to 6)...");
    if (!Progress::KeepGoing(progress, 0.3 + 0.5 * (round - 1) / 6.0)) return cancelled();
    AssignToCheapestPalette(distinct, samples, palettes, first, assignment);
    std::vector<std::vector<const TileColours*>> groups(palettes.size());
    // The groups hold pointers into `distinct`, which must not grow or shrink from here on.
    for (int32_t sample : samples) groups[size_t(assignment[size_t(sample)])].push_back(&distinct[size_t(sample)]);
    bool changed = false;
    for (size_t p = 0; p < palettes.size(); ++p) {
      // A palette that no sample chose keeps its colours, so it can still win tiles in a later
      // round or in the final assignment.
      if (groups[p].empty()) continue;
      std::vector<Rgb> remade = makePalette(groups[p]);
      if (remade != palettes[p]) {
        palettes[p] = std::move(remade);
        changed = true;
      }
    }
    if (!changed) break;
  }

  if (!Progress::KeepGoing(progress, 0.8)) return cancelled();
  {
    // The rounds assigned only the samples, and the last remake may have changed palettes after
    // that. Every distinct tile is therefore matched once more against the final palettes.
    std::vector<int32_t> all(distinctCount);
    for (size_t i = 0; i < distinctCount; ++i) all[i] = int32_t(i);
    AssignToCheapestPalette(distinct, all, palettes, first, assignment);
  }

  // A flat table of P rows with C colours each: with C = 16, entry 5 of palette 2 is at 2 * 16 + 5
  // = 37. Places that short or unseeded palettes leave open hold colour zero.
  result.colours.assign(size_t(P) * size_t(C), zero);
  std::vector<bool> used(palettes.size(), false);
  for (size_t p = 0; p < palettes.size(); ++p)
    std::copy_n(palettes[p].begin(), std::min(palettes[p].size(), size_t(C)), result.colours.begin() + long(p * C));
  for (int32_t p : assignment) used[size_t(p)] = true;
  result.palettesUsed = std::max<int32_t>(1, int32_t(std::count(used.begin(), used.end(), true)));

  // Colouring, tile by tile; a dither's error stays inside its tile.
  say("Colouring every tile...");
  result.pixels.assign(pixelCount, 0);
  result.tilePalettes.assign(size_t(across) * size_t(down), 0);
  // A dither value outside 0 to 3 means no dithering.
  const int32_t dither = s.dither >= 0 && s.dither <= 3 ? s.dither : 0;
  // The values are given by position and must follow the order of TileColouring's fields.
  TileColouring colouring{rgba, width, snapper, first, dither, result.pixels, {}, 0.0, 0};
  for (int32_t ty = 0; ty < down; ++ty) {
    if (!Progress::KeepGoing(progress, 0.8 + 0.2 * ty / std::max(1, down))) return cancelled();
    for (int32_t tx = 0; tx < across; ++tx) {
      const size_t tile = size_t(ty) * size_t(across) + size_t(tx);
      // Two steps: the tile's position gives its distinct tile, and that gives the palette, so
      // identical tiles always share one.
      const int32_t chosen = assignment[size_t(distinctOf[tile])];
      result.tilePalettes[tile] = chosen;
      const int32_t x0 = tx * tw, y0 = ty * th;
      ColourTile(colouring, palettes[size_t(chosen)], x0, y0, std::min(width, x0 + tw) - x0,
                 std::min(height, y0 + th) - y0);
    }
  }
  // The mean is taken over opaque pixels only, and is 0 when the picture has none.
  result.meanError = colouring.opaqueCount ? colouring.errorSum / double(colouring.opaqueCount) : 0.0;
  return true;
}

}  // namespace qrl
