// The map overview's builder and its per-layer tile colour caches.
#include "app/maps/map_overview.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qrl {

// The cell size and parts must be set before the call, as the squares are cut by them. The
// returned reference points into `tiles`, so a later call for a higher tile number may grow the
// vector and leave it dangling; BuildMapOverview is done with each one before it asks for the
// next.
const OverviewTileColours& OverviewTileCache::ColoursOf(const LayerSheet& sheetIn, int32_t tile, uint8_t seeThrough) {
  static const OverviewTileColours kNone;
  if (tile < 0 || cellWidth < 1 || cellHeight < 1 || !sheetIn.pixels) return kNone;
  if (size_t(tile) >= tiles.size()) {
    tiles.resize(size_t(tile) + 1);
    known.resize(size_t(tile) + 1, false);
  }
  OverviewTileColours& out = tiles[size_t(tile)];
  if (known[size_t(tile)]) return out;
  // Marked before the counting, so a tile that turns out wholly see-through is not counted again
  // on each call.
  known[size_t(tile)] = true;
  const int32_t p = std::max(parts, 1), w = cellWidth, h = cellHeight;
  const int32_t n = std::max(1, sheetIn.width / w);
  // Tiles run row by row through the sheet: with a sheet 16 pixels wide and 8 x 8 cells, n is 2
  // and tile 3 starts at (8, 8).
  const int64_t left = int64_t(w) * (tile % n), top = int64_t(h) * (tile / n);
  const int32_t sw = w / p, sh = h / p;
  const std::vector<uint8_t>& pixels = *sheetIn.pixels;
  out.squares.assign(size_t(p) * size_t(p), {});
  uint32_t counts[256];
  for (int32_t qy = 0; qy < p; ++qy)
    for (int32_t qx = 0; qx < p; ++qx) {
      std::fill(std::begin(counts), std::end(counts), 0u);
      for (int32_t y = 0; y < sh; ++y) {
        const int64_t py = top + int64_t(qy) * sh + y;
        // A tile reaching past the sheet's edge counts just the pixels that exist, so its squares
        // have smaller totals.
        if (py >= sheetIn.height) break;
        for (int32_t x = 0; x < sw; ++x) {
          const int64_t px = left + int64_t(qx) * sw + x;
          if (px >= sheetIn.width) break;
          const size_t at = size_t(py) * size_t(sheetIn.width) + size_t(px);
          if (at >= pixels.size()) continue;
          const uint8_t c = pixels[at];
          if (c != seeThrough) ++counts[c];
        }
      }
      OverviewTileColours::Square& square = out.squares[size_t(qy) * size_t(p) + size_t(qx)];
      // Going up by number keeps the pairs in colour order, and leaving out zero counts lets the
      // builder take a weight of 0 to mean a colour not yet met.
      for (int32_t c = 0; c < 256; ++c)
        if (counts[c]) {
          square.colours.emplace_back(uint16_t(c), counts[c]);
          square.total += counts[c];
        }
    }
  return out;
}

// The two tables are read at the same index: choice 1 gives 2 dots across a cell, choice 4 gives
// one dot for 4 x 4 cells. A choice outside 0 to 5 is held to the nearest end.
OverviewSettings OverviewSettingsFor(int32_t dotChoice, int32_t layerChoice) {
  static const int32_t kParts[6] = {4, 2, 1, 1, 1, 1};
  static const int32_t kBlock[6] = {1, 1, 1, 2, 4, 8};
  const int32_t d = std::clamp(dotChoice, 0, 5);
  return {kParts[d], kBlock[d], layerChoice};
}

namespace {

bool OverviewLayerHasCells(const MapLayerInfo& layer) {
  return !layer.IsObjectLayer() && !layer.IsImageLayer() && layer.map.width > 0 && layer.map.height > 0 &&
         !layer.map.cells.empty();
}

// The most dots an overview holds: beyond it (a huge map in quarter tiles)
// the overview stays empty rather than take gigabytes.
constexpr int64_t kMaxOverviewDots = int64_t(1) << 26;

}  // namespace

// Works from the front layer, the last in the list, to the back. For each dot it adds up the
// layer's colour counts; a layer that fills half the dot settles it, and later layers skip it.
// Until then the dot holds the colour of the layer that has filled the most of it so far.
void BuildMapOverview(std::vector<OverviewTileCache>& caches, const std::vector<MapLayerInfo>& layers,
                      const std::vector<LayerSheet>& sheets, const std::vector<uint64_t>& changes,
                      uint16_t seeThrough, const OverviewSettings& settings, OverviewDots& out,
                      std::vector<int32_t>* from) {
  // Cleared first, so that each early return below leaves an empty overview rather than the last
  // one.
  out = OverviewDots{};
  if (from) from->clear();
  int32_t cw = 0, ch = 0;
  // The first layer with cells gives the cell size for all layers, even when it is hidden.
  // OverviewInColour relies on this: hiding layers must not change which map pixels a dot stands
  // for.
  for (const MapLayerInfo& layer : layers)
    if (OverviewLayerHasCells(layer)) {
      cw = layer.map.tileWidth;
      ch = layer.map.tileHeight;
      break;
    }
  if (cw < 1 || ch < 1) return;
  // Halved until the parts divide the cell evenly: 6 x 6 cells asked for in 4 parts get 2, with
  // squares of 3 x 3 pixels. OverviewDotPixels repeats this rule and must stay in step with it.
  int32_t p = std::clamp(settings.parts, 1, 8);
  while (p > 1 && (cw % p != 0 || ch % p != 0)) p /= 2;
  const int32_t block = p > 1 ? 1 : std::clamp(settings.block, 1, 64);
  caches.resize(layers.size());

  std::vector<int32_t> drawn;
  for (int32_t i = int32_t(layers.size()) - 1; i >= 0; --i) {
    const MapLayerInfo& layer = layers[size_t(i)];
    if (!OverviewLayerHasCells(layer) || size_t(i) >= sheets.size() || !sheets[size_t(i)].pixels) continue;
    // A layer chosen by its index is drawn even when it is hidden.
    if (settings.layerChoice == -1 ? !layer.visible : settings.layerChoice != i) continue;
    drawn.push_back(i);
  }
  int64_t width = 0, height = 0;
  for (int32_t i : drawn) {
    const TileMap& m = layers[size_t(i)].map;
    if (p == 1) {
      // Rounded up, so leftover cells still get a dot: 10 cells in blocks of 4 make 3 dots.
      width = std::max<int64_t>(width, (m.width + block - 1) / block);
      height = std::max<int64_t>(height, (m.height + block - 1) / block);
    } else {
      width = std::max<int64_t>(width, int64_t(p) * m.width);
      height = std::max<int64_t>(height, int64_t(p) * m.height);
    }
  }
  if (width < 1 || height < 1 || width * height > kMaxOverviewDots) return;
  out.width = int32_t(width);
  out.height = int32_t(height);
  out.dots.assign(size_t(width * height), seeThrough);
  if (from) from->assign(out.dots.size(), -1);
  std::vector<uint64_t> best(out.dots.size(), 0);
  std::vector<bool> settled(out.dots.size(), false);
  // The pixels of one dot: 4 for 8 x 8 cells in 4 parts, 256 for the same cells in blocks of 2.
  const uint64_t fullDot = uint64_t(ch / p) * uint64_t(cw / p) * uint64_t(block) * uint64_t(block);
  // One weight for each possible 16-bit colour number. `touched` lists those in use, so that
  // clearing them after a dot doesn't mean going through all 65536.
  std::vector<uint64_t> weights(65536, 0);
  std::vector<uint16_t> touched;

  for (int32_t i : drawn) {
    const MapLayerInfo& layer = layers[size_t(i)];
    const TileMap& m = layer.map;
    const LayerSheet& sheet = sheets[size_t(i)];
    OverviewTileCache& cache = caches[size_t(i)];
    const uint64_t change = size_t(i) < changes.size() ? changes[size_t(i)] : 0;
    // Counts made for another tile set state, cell size or split would give wrong squares, so both
    // lists are emptied together when the key differs.
    if (cache.tileSetChange != change || cache.cellWidth != cw || cache.cellHeight != ch || cache.parts != p) {
      cache.tiles.clear();
      cache.known.clear();
      cache.tileSetChange = change;
      cache.cellWidth = cw;
      cache.cellHeight = ch;
      cache.parts = p;
    }
    cache.sheet = sheet.pixels;
    const int64_t tileCount = int64_t(sheet.height / ch) * int64_t(sheet.width / cw);
    const bool squareCells = m.tileWidth == m.tileHeight;
    const int64_t layerDotsW = p == 1 ? (m.width + block - 1) / block : int64_t(p) * m.width;
    const int64_t layerDotsH = p == 1 ? (m.height + block - 1) / block : int64_t(p) * m.height;

    // Adds one square's counts to the weights and returns how many of its pixels are not
    // see-through; a cell without a tile in the sheet adds nothing.
    auto addSquare = [&](const TileCell& cell, int32_t square) {
      if (cell.tile < 0 || cell.tile >= tileCount) return uint64_t(0);
      const OverviewTileColours& colours = cache.ColoursOf(sheet, cell.tile, uint8_t(seeThrough));
      if (size_t(square) >= colours.squares.size()) return uint64_t(0);
      const OverviewTileColours::Square& sq = colours.squares[size_t(square)];
      // The bank moves the colour number up: colour 3 in bank 2 with banks of 16 becomes 35. The
      // sum is held at 65535, the last weight.
      const int64_t raise = cell.bank != 0 ? int64_t(cell.bank) * m.bankSize : 0;
      for (const auto& [colour, count] : sq.colours) {
        const uint16_t c = uint16_t(std::min<int64_t>(colour + raise, 65535));
        if (weights[c] == 0) touched.push_back(c);
        weights[c] += count;
      }
      return uint64_t(sq.total);
    };

    for (int64_t y = 0; y < layerDotsH; ++y)
      for (int64_t x = 0; x < layerDotsW; ++x) {
        const size_t at = size_t(y * width + x);
        if (settled[at]) continue;
        uint64_t v = 0;
        if (p == 1) {
          // Blocks are cut off at the map's edge but still measured against a full dot. In a 10 x
          // 10 map with blocks of 4, the corner dot has 4 of 16 cells, so it can't settle and
          // stays open to the layers behind.
          for (int64_t cy = y * block; cy < std::min<int64_t>((y + 1) * block, m.height); ++cy)
            for (int64_t cx = x * block; cx < std::min<int64_t>((x + 1) * block, m.width); ++cx)
              v += addSquare(m.At(int32_t(cx), int32_t(cy)), 0);
        } else {
          const TileCell cell = m.At(int32_t(x / p), int32_t(y / p));
          int32_t sx = int32_t(x % p), sy = int32_t(y % p);
          // Goes from the dot back to the tile's own square, so the flips are undone before the
          // turn. With 2 parts and a turn alone, the top left dot reads square (0, 1), the bottom
          // left one: a quarter turn clockwise.
          if (cell.flipX) sx = p - 1 - sx;
          if (cell.flipY) sy = p - 1 - sy;
          if (cell.turn && squareCells) {
            const int32_t t = sx;
            sx = sy;
            sy = p - 1 - t;
          }
          v = addSquare(cell, sy * p + sx);
        }
        if (v > 0 && !touched.empty()) {
          uint16_t colour = touched.front();
          // On equal weights the lower colour number wins, so the result doesn't depend on the
          // order in which colours were met.
          for (uint16_t c : touched)
            if (weights[c] > weights[colour] || (weights[c] == weights[colour] && c < colour)) colour = c;
          // The test takes all the layer's pixels in the dot, not just those of the winning
          // colour. If the front layer fills 20 of 64 and the next 30, the second takes the dot; a
          // third with 40 settles it. On equal cover the layer nearer the front keeps it.
          if (2 * v >= fullDot) {
            out.dots[at] = colour;
            settled[at] = true;
            if (from) (*from)[at] = i;
          } else if (v > best[at]) {
            out.dots[at] = colour;
            best[at] = v;
            if (from) (*from)[at] = i;
          }
        }
        for (uint16_t c : touched) weights[c] = 0;
        touched.clear();
      }
  }
}

namespace {

// The alpha layer `layer` shows colour number n in.
uint8_t OverviewAlpha(const MapLayerColours& shades, int32_t layer, uint16_t n) {
  // A layer or number without an entry counts as opaque, which includes the -1 of a dot no layer
  // coloured.
  if (layer < 0 || size_t(layer) >= shades.alpha.size()) return 255;
  const std::vector<uint8_t>& alpha = shades.alpha[size_t(layer)];
  return n < alpha.size() ? alpha[n] : 255;
}

uint32_t OverviewTint(const MapLayerColours& shades, int32_t layer) {
  return layer >= 0 && size_t(layer) < shades.tint.size() ? shades.tint[size_t(layer)] : kNoTint;
}

uint8_t OverviewOpacity(const MapLayerColours& shades, int32_t layer) {
  return layer >= 0 && size_t(layer) < shades.opacity.size() ? shades.opacity[size_t(layer)] : 255;
}

}  // namespace

bool OverviewNeedsBlending(const OverviewDots& dots, const std::vector<int32_t>& from,
                           const MapLayerColours& shades) {
  for (size_t i = 0; i < dots.dots.size() && i < from.size(); ++i)
    if (from[i] >= 0 && (OverviewAlpha(shades, from[i], dots.dots[i]) != 255 ||
                         OverviewTint(shades, from[i]) != kNoTint || OverviewOpacity(shades, from[i]) != 255))
      return true;
  return false;
}

// Blending calls this function again for the layers beneath. Each level hides the layer it came
// from and those above, so the layer index falls with each call and the recursion ends.
void OverviewInColour(const OverviewColourInput& in, const OverviewDots& dots, const std::vector<int32_t>& from,
                      std::vector<uint32_t>& out) {
  out.assign(dots.dots.size(), 0);
  if (!in.colours || !in.shades || !in.layers) return;
  const std::vector<Rgb>& colours = *in.colours;
  const MapLayerColours& shades = *in.shades;
  // What the layers beneath a layer show, made the first time a dot of that
  // layer needs it: its dots in colour and its width and height.
  struct Beneath {
    bool made = false;
    std::vector<uint32_t> words;
    int32_t width = 0, height = 0;
  };
  std::vector<Beneath> beneath(in.layers->size());
  const auto below = [&](int32_t layer, int64_t x, int64_t y) -> uint32_t {
    if (in.settings.layerChoice != -1 || !in.caches || !in.sheets || !in.changes) return 0;
    Beneath& b = beneath[size_t(layer)];
    if (!b.made) {
      b.made = true;
      std::vector<MapLayerInfo> lower = *in.layers;
      // Hidden rather than removed, so that the indices still match the sheets, change values,
      // caches and shades.
      for (size_t j = size_t(layer); j < lower.size(); ++j) lower[j].visible = false;
      OverviewDots dotsBelow;
      std::vector<int32_t> fromBelow;
      BuildMapOverview(*in.caches, lower, *in.sheets, *in.changes, in.seeThrough, in.settings, dotsBelow, &fromBelow);
      OverviewColourInput next = in;
      next.layers = &lower;
      OverviewInColour(next, dotsBelow, fromBelow, b.words);
      b.width = dotsBelow.width;
      b.height = dotsBelow.height;
    }
    // The overview beneath can be smaller, or empty, when the layers left are smaller; outside it
    // nothing shows.
    if (x >= b.width || y >= b.height) return 0;
    return b.words[size_t(y) * size_t(b.width) + size_t(x)];
  };
  for (size_t i = 0; i < dots.dots.size(); ++i) {
    const uint16_t n = dots.dots[i];
    const int32_t layer = i < from.size() ? from[i] : -1;
    if (n == in.seeThrough || n >= colours.size()) continue;
    const uint8_t a = OverviewAlpha(shades, layer, n);
    const uint32_t tint = OverviewTint(shades, layer);
    const uint8_t opacity = OverviewOpacity(shades, layer);
    // An opaque dot needs nothing from beneath, so a map without blending never builds a second
    // overview.
    if (a == 255 && tint == kNoTint && opacity == 255) {
      out[i] = PackRgba(colours[n]);
      continue;
    }
    // The dot's index becomes a column and a row: with a width of 10, dot 25 is at (5, 2).
    const uint32_t under = layer >= 0 && size_t(layer) < beneath.size() && dots.width > 0
                               ? below(layer, int64_t(i % size_t(dots.width)), int64_t(i / size_t(dots.width)))
                               : 0u;
    out[i] = SourceOverPremultiplied(TintedPremultiplied(PackRgba(colours[n], a), tint, opacity), under);
  }
}

std::pair<int32_t, int32_t> OverviewDotPixels(int32_t cellWidth, int32_t cellHeight, const OverviewSettings& s) {
  int32_t p = std::clamp(s.parts, 1, 8);
  while (p > 1 && (cellWidth % p != 0 || cellHeight % p != 0)) p /= 2;
  if (p > 1) return {cellWidth / p, cellHeight / p};
  const int32_t block = std::clamp(s.block, 1, 64);
  return {block * cellWidth, block * cellHeight};
}

std::string OverviewPictureRefusal(const OverviewDots& dots) {
  if (std::any_of(dots.dots.begin(), dots.dots.end(), [](uint16_t d) { return d >= 256; }))
    return "The overview uses colours past 255 (palette banks), and a picture's pixels hold colours 0-255.";
  if (dots.width > 4096 || dots.height > 4096) return "The overview is too large for a picture.";
  return {};
}

// For 80 x 40 dots with 2 x 1 pixels in a space of 700 x 480, the width allows 4.375 and the
// height 12, so the scale is 4. A scale of 2.7 stays as it is, and an overview without dots gets
// 0.
float OverviewScale(int32_t dotsW, int32_t dotsH, float spaceW, float spaceH, int32_t pixelW, int32_t pixelH) {
  if (dotsW < 1 || dotsH < 1) return 0;
  const float w = float(dotsW) * float(std::max(pixelW, 1)), h = float(dotsH) * float(std::max(pixelH, 1));
  float scale = std::min(spaceW / w, spaceH / h);
  if (scale >= 3) scale = std::floor(scale);
  return scale;
}

}  // namespace qrl
