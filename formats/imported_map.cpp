#include "formats/imported_map.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "base/extension.h"
#include "base/utf8.h"
#include "document/picture_import.h"
#include "document/png_file.h"
#include "document/project_file.h"
#include "export/gif_reader.h"
#include "export/picture_readers.h"
#include "palette/colour_reduction.h"

namespace qrl {

namespace {

constexpr int32_t kTilesPerRow = 16;

std::filesystem::path PicturePath(const std::filesystem::path& folder, const std::string& recorded) {
  return folder / PathFromUtf8(recorded);
}

// A palette PNG read as colour numbers whose pixels use partly clear
// entries: its pixels as RGBA instead, every alpha kept (the colour numbers
// keep one see-through entry only).
void KeepPngAlpha(const std::filesystem::path& path, DecodedImage& picture) {
  if (!picture.isPalette || LowerExtension(path) != ".png") return;
  std::vector<uint8_t> bytes, numbers, palette;
  std::string ignored;
  uint32_t w = 0, h = 0;
  if (!ReadWholeFile(path, bytes, ignored) || DecodePngIndexed(bytes, numbers, palette, w, h) != 0) return;
  if (int64_t(w) != picture.width || int64_t(h) != picture.height) return;
  const auto alphaOf = [&palette](uint8_t n) { return size_t(n) * 4 + 3 < palette.size() ? palette[n * 4u + 3] : 255; };
  if (std::none_of(numbers.begin(), numbers.end(), [&](uint8_t n) { return alphaOf(n) != 0 && alphaOf(n) != 255; }))
    return;
  picture.rgba.assign(numbers.size(), 0);
  for (size_t i = 0; i < numbers.size(); ++i) {
    const size_t e = size_t(numbers[i]) * 4;
    if (e + 3 < palette.size())
      picture.rgba[i] = PackRgba(palette[e], palette[e + 1], palette[e + 2], palette[e + 3]);
    else
      picture.rgba[i] = PackRgba(0, 0, 0, 255);
  }
  picture.isPalette = false;
  picture.indices.clear();
  picture.palette.clear();
  picture.seeThrough = -1;
}

// Reads a map's picture: the built-in readers (a palette PNG with partly
// clear colours as RGBA), and GIF (its first image), which tile sets of
// older maps often use. False with the reader's sentence.
bool ReadMapPicture(const std::filesystem::path& path, DecodedImage& picture, std::string& error) {
  if (LowerExtension(path) != ".gif") {
    if (!ReadBuiltInPicture(path, picture, error)) return false;
    KeepPngAlpha(path, picture);
    return true;
  }
  picture = DecodedImage{};
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(path, bytes, error)) return false;
  const std::unique_ptr<Document> gif = ReadGif(bytes, error);
  if (!gif) return false;
  picture.width = gif->width;
  picture.height = gif->height;
  picture.rgba = gif->FlattenFrameRgba(0, 0xFFFFFFFFu);
  return true;
}

// Reads a picture and expands it to RGBA; false with the reader's sentence.
bool ReadRgbaPicture(const std::filesystem::path& path, DecodedImage& picture, std::string& error) {
  if (!ReadMapPicture(path, picture, error)) return false;
  ExpandToRgba(picture);
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() < size_t(picture.width) * size_t(picture.height)) {
    error = "The picture data is incomplete.";
    return false;
  }
  return true;
}

// Makes every pixel of an RGBA picture in `colour` clear.
void ClearColour(DecodedImage& picture, Rgb colour) {
  const uint32_t rgb = uint32_t(colour.r) | uint32_t(colour.g) << 8 | uint32_t(colour.b) << 16;
  for (uint32_t& pixel : picture.rgba)
    if ((pixel & 0xFFFFFFu) == rgb) pixel = 0;
}

// Whether some pixel of an RGBA picture is neither clear nor opaque.
bool HasPartAlpha(const DecodedImage& picture) {
  if (picture.isPalette) return false;
  return std::any_of(picture.rgba.begin(), picture.rgba.end(), [](uint32_t c) {
    const uint32_t a = c >> 24;
    return a != 0 && a != 255;
  });
}

// A palette picture of `picture`'s size, every pixel colour number 0, the
// see-through one (black, alpha 0 in `alpha`).
DecodedImage ClearNumbers(const DecodedImage& picture, std::vector<uint8_t>& alpha) {
  DecodedImage numbered = DecodedImage::Prepared(picture.sizeLimit);
  numbered.width = picture.width;
  numbered.height = picture.height;
  numbered.isPalette = true;
  numbered.seeThrough = 0;
  numbered.indices.assign(size_t(picture.width) * size_t(picture.height), 0);
  numbered.palette.assign(1, Rgb{0, 0, 0});
  alpha.assign(1, 0);
  return numbered;
}

// An RGBA picture with partly clear pixels as colour numbers: 0 for its
// clear pixels, then each different colour with its alpha in the order met,
// `alpha` holding every number's alpha. False when they need more than 256
// numbers.
bool AlphaNumbers(const DecodedImage& picture, DecodedImage& numbered, std::vector<uint8_t>& alpha) {
  const size_t count = size_t(picture.width) * size_t(picture.height);
  numbered = ClearNumbers(picture, alpha);
  std::unordered_map<uint32_t, uint8_t> found;
  for (size_t i = 0; i < count && i < picture.rgba.size(); ++i) {
    const uint32_t c = picture.rgba[i];
    if ((c >> 24) == 0) continue;
    auto it = found.find(c);
    if (it == found.end()) {
      if (numbered.palette.size() == 256) return false;
      it = found.emplace(c, uint8_t(numbered.palette.size())).first;
      numbered.palette.push_back(Rgb{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
      alpha.push_back(uint8_t(c >> 24));
    }
    numbered.indices[i] = it->second;
  }
  return true;
}

// The palette document of colour numbers AlphaNumbers made, with their alphas.
std::unique_ptr<Document> AlphaNumberedDocument(DecodedImage&& numbered, std::vector<uint8_t>&& alpha,
                                                std::string& error) {
  PictureImportOptions options;
  options.keepTrueColour = false;
  std::unique_ptr<Document> document = PictureToDocument(std::move(numbered), options, nullptr, error, nullptr);
  if (document && !document->palettes.empty()) document->palettes.front().alpha = std::move(alpha);
  return document;
}

// Partly clear colours (PackRgba words with their pixel counts) reduced
// together, colour and alpha, to at most `limit` (1 or more): a median cut
// over red, green, blue and alpha (alpha counted twice, as a step in alpha
// shows over any ground), the box with the largest spread split first at
// its pixels' median, then refined by nearest colours (a few rounds of
// k-means). Each result's colour is the mean of its pixels' colours weighted
// by their alphas, its alpha their rounded mean alpha (held to 1..254).
// `boxOf` maps each colour to its result.
std::vector<uint32_t> ReduceRgba(const std::unordered_map<uint32_t, int64_t>& counted, int32_t limit,
                                 std::unordered_map<uint32_t, uint16_t>& boxOf) {
  struct Entry {
    uint32_t c;
    int64_t n;
  };
  std::vector<Entry> entries;
  entries.reserve(counted.size());
  for (const auto& [c, n] : counted) entries.push_back({c, n});
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.c < b.c; });
  const auto channel = [](uint32_t c, int k) { return int32_t((c >> (8 * k)) & 255u) * (k == 3 ? 2 : 1); };
  struct Box {
    size_t begin, end;
    double spread = 0;  // the largest sum of squared distances from the mean on one channel
    int axis = 0;
  };
  const auto measure = [&](Box& b) {
    b.spread = 0;
    if (b.end - b.begin < 2) return;
    for (int k = 0; k < 4; ++k) {
      double n = 0, sum = 0, squares = 0;
      for (size_t i = b.begin; i < b.end; ++i) {
        const double v = channel(entries[i].c, k), w = double(entries[i].n);
        n += w, sum += w * v, squares += w * v * v;
      }
      const double spread = squares - sum * sum / n;
      if (spread > b.spread) b.spread = spread, b.axis = k;
    }
  };
  std::vector<Box> boxes{{0, entries.size()}};
  measure(boxes[0]);
  while (int32_t(boxes.size()) < std::max(limit, 1)) {
    size_t pick = 0;
    for (size_t i = 1; i < boxes.size(); ++i)
      if (boxes[i].spread > boxes[pick].spread) pick = i;
    if (boxes[pick].spread <= 0) break;
    const Box b = boxes[pick];
    const int axis = b.axis;
    std::sort(entries.begin() + ptrdiff_t(b.begin), entries.begin() + ptrdiff_t(b.end),
              [&](const Entry& x, const Entry& y) { return channel(x.c, axis) < channel(y.c, axis); });
    // The cut: where half the box's pixels lie below, moved off a run of one
    // value on the axis (the box has more than one value there).
    int64_t total = 0, below = 0;
    for (size_t i = b.begin; i < b.end; ++i) total += entries[i].n;
    size_t cut = b.begin + 1;
    for (size_t i = b.begin; i + 1 < b.end; ++i) {
      below += entries[i].n;
      cut = i + 1;
      if (2 * below >= total) break;
    }
    const auto same = [&](size_t i) { return channel(entries[i].c, axis) == channel(entries[i - 1].c, axis); };
    size_t up = cut, down = cut;
    while (up < b.end && same(up)) ++up;
    while (down > b.begin + 1 && same(down)) --down;
    cut = up < b.end ? up : down;
    Box lower{b.begin, cut}, upper{cut, b.end};
    measure(lower);
    measure(upper);
    boxes[pick] = lower;
    boxes.push_back(upper);
  }
  // Each colour then goes to the nearest of the boxes' colours, which are
  // made again from the colours they took, a few times over (distances in
  // premultiplied channels, alpha counted twice).
  std::vector<uint16_t> group(entries.size());
  for (size_t k = 0; k < boxes.size(); ++k)
    for (size_t i = boxes[k].begin; i < boxes[k].end; ++i) group[i] = uint16_t(k);
  const auto premultiplied = [](uint32_t c) {
    const double a = double(c >> 24);
    return std::array<double, 4>{double(c & 255u) * a / 255.0, double((c >> 8) & 255u) * a / 255.0,
                                 double((c >> 16) & 255u) * a / 255.0, 2.0 * a};
  };
  std::vector<uint32_t> out(boxes.size());
  for (int round = 0; round < 4; ++round) {
    std::vector<std::array<double, 5>> sums(boxes.size(), {0, 0, 0, 0, 0});
    for (size_t i = 0; i < entries.size(); ++i) {
      const double w = double(entries[i].n), a = double(entries[i].c >> 24);
      std::array<double, 5>& s = sums[group[i]];
      for (int k = 0; k < 3; ++k) s[size_t(k)] += w * a * double((entries[i].c >> (8 * k)) & 255u);
      s[3] += w * a;
      s[4] += w;
    }
    for (size_t k = 0; k < boxes.size(); ++k) {
      const std::array<double, 5>& s = sums[k];
      const auto mean = [&](int c) { return uint8_t(std::lround(s[3] > 0 ? s[size_t(c)] / s[3] : 0)); };
      const uint8_t a = uint8_t(std::clamp<long>(std::lround(s[4] > 0 ? s[3] / s[4] : 0), 1, 254));
      if (s[4] > 0) out[k] = PackRgba(mean(0), mean(1), mean(2), a);
    }
    if (round == 3) break;
    std::vector<std::array<double, 4>> centres;
    for (const uint32_t c : out) centres.push_back(premultiplied(c));
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::array<double, 4> p = premultiplied(entries[i].c);
      double best = -1;
      for (size_t k = 0; k < centres.size(); ++k) {
        double d = 0;
        for (size_t c = 0; c < 4; ++c) d += (p[c] - centres[k][c]) * (p[c] - centres[k][c]);
        if (best < 0 || d < best) best = d, group[i] = uint16_t(k);
      }
    }
  }
  boxOf.clear();
  for (size_t i = 0; i < entries.size(); ++i) boxOf[entries[i].c] = group[i];
  return out;
}

// A picture with partly clear pixels whose colours with their alphas need
// more than 256 numbers. Its opaque pixels and its partly clear ones share
// the 255 numbers beside the clear one by their pixel counts (the partly
// clear ones at least 16 numbers when they have that many colours, at most
// 128): the opaque colours are merged to their share; the partly clear
// pixels' colours are merged, to fewer at each try, until each merged colour
// with each alpha of its pixels takes a number of its own, so that every
// alpha stays exact. When a few tries leave no room (soft edges of many
// alphas), the partly clear colours are reduced together with their alphas
// (ReduceRgba) to their share.
std::unique_ptr<Document> FittedAlphaDocument(const DecodedImage& picture, bool* fitted, std::string& error) {
  if (fitted) *fitted = true;
  const size_t count = size_t(picture.width) * size_t(picture.height);
  // RGBA bytes of the opaque pixels and of the partly clear ones (made
  // opaque), the others clear.
  std::vector<uint8_t> solid(count * 4, 0), part(count * 4, 0);
  std::unordered_set<uint32_t> partColours;
  int64_t solidPixels = 0, partPixels = 0;
  std::unordered_set<uint32_t> solidColours;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = picture.rgba[i], a = c >> 24;
    if (a == 0) continue;
    std::vector<uint8_t>& to = a == 255 ? solid : part;
    to[i * 4] = uint8_t(c), to[i * 4 + 1] = uint8_t(c >> 8), to[i * 4 + 2] = uint8_t(c >> 16), to[i * 4 + 3] = 255;
    if (a == 255) {
      ++solidPixels;
      solidColours.insert(c);
    } else {
      ++partPixels;
      partColours.insert(c);
    }
  }
  const int64_t least = std::min<int64_t>(int64_t(partColours.size()), 16);
  int64_t partShare = std::clamp<int64_t>(255 * partPixels / std::max<int64_t>(solidPixels + partPixels, 1), least, 128);
  if (int64_t(solidColours.size()) < 255 - partShare) partShare = 255 - int64_t(solidColours.size());
  const int64_t solidShare = 255 - partShare;
  ColourReduction solidMerge, partMerge;
  if ((solidPixels > 0 && !MergeAlikeColours(solid, int32_t(std::max<int64_t>(solidShare, 1)), {}, solidMerge))) {
    error = "The colours couldn't be reduced.";
    return nullptr;
  }
  // The partly clear pixels: each merged colour with its alpha, in the order met.
  std::unordered_map<uint32_t, uint8_t> pairs;
  std::vector<uint32_t> order;
  int64_t colours = partShare;
  for (int attempt = 0; attempt < 6 && partPixels > 0; ++attempt) {
    if (!MergeAlikeColours(part, int32_t(colours), {}, partMerge)) {
      error = "The colours couldn't be reduced.";
      return nullptr;
    }
    pairs.clear();
    order.clear();
    for (size_t i = 0; i < count; ++i) {
      const uint32_t c = picture.rgba[i], a = c >> 24;
      if (a == 0 || a == 255) continue;
      const uint32_t key = uint32_t(partMerge.IndexOf(Rgb{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)})) | a << 16;
      if (pairs.emplace(key, uint8_t(0)).second) order.push_back(key);
    }
    if (int64_t(order.size()) <= partShare || colours <= 1) break;
    colours = std::max<int64_t>(1, colours * partShare / int64_t(order.size()) - 1);
  }
  std::vector<uint8_t> alpha;
  DecodedImage numbered = ClearNumbers(picture, alpha);
  numbered.palette.insert(numbered.palette.end(), solidMerge.palette.begin(), solidMerge.palette.end());
  alpha.resize(numbered.palette.size(), 255);
  const size_t base = numbered.palette.size();
  if (int64_t(order.size()) > partShare) {
    // Too many still: colours and alphas reduced together.
    std::unordered_map<uint32_t, int64_t> counted;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t c = picture.rgba[i], a = c >> 24;
      if (a != 0 && a != 255) ++counted[c];
    }
    std::unordered_map<uint32_t, uint16_t> boxOf;
    const std::vector<uint32_t> reduced = ReduceRgba(counted, int32_t(partShare), boxOf);
    for (const uint32_t c : reduced) {
      numbered.palette.push_back(Rgb{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
      alpha.push_back(uint8_t(c >> 24));
    }
    for (size_t i = 0; i < count; ++i) {
      const uint32_t c = picture.rgba[i], a = c >> 24;
      if (a == 0) continue;
      if (a == 255) {
        const Rgb rgb{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
        numbered.indices[i] = uint8_t(1 + std::min<uint16_t>(solidMerge.IndexOf(rgb), uint16_t(solidShare - 1)));
      } else {
        numbered.indices[i] = uint8_t(base + boxOf[c]);
      }
    }
    return AlphaNumberedDocument(std::move(numbered), std::move(alpha), error);
  }
  for (size_t k = 0; k < order.size(); ++k) {
    pairs[order[k]] = uint8_t(base + k);
    numbered.palette.push_back(partMerge.palette[order[k] & 0xFFFFu]);
    alpha.push_back(uint8_t(order[k] >> 16));
  }
  for (size_t i = 0; i < count; ++i) {
    const uint32_t c = picture.rgba[i], a = c >> 24;
    if (a == 0) continue;
    const Rgb rgb{uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)};
    if (a == 255) {
      numbered.indices[i] = uint8_t(1 + std::min<uint16_t>(solidMerge.IndexOf(rgb), uint16_t(solidShare - 1)));
      continue;
    }
    numbered.indices[i] = pairs[uint32_t(partMerge.IndexOf(rgb)) | a << 16];
  }
  return AlphaNumberedDocument(std::move(numbered), std::move(alpha), error);
}

// A picture as a palette document whose see-through colour is none of the
// picture's own: an opaque picture of many colours is fitted to 255, so that
// opening has room for the spare see-through entry it gives such a picture.
// A picture with partly clear pixels keeps every pixel's alpha in the
// palette's alphas (FittedAlphaDocument when they need more than 256
// numbers).
std::unique_ptr<Document> PaletteDocument(DecodedImage&& picture, bool* fitted, std::string& error) {
  if (HasPartAlpha(picture) && picture.rgba.size() >= size_t(picture.width) * size_t(picture.height)) {
    DecodedImage numbered;
    std::vector<uint8_t> alpha;
    if (AlphaNumbers(picture, numbered, alpha)) {
      if (fitted) *fitted = false;
      return AlphaNumberedDocument(std::move(numbered), std::move(alpha), error);
    }
    if (std::unique_ptr<Document> document = FittedAlphaDocument(picture, fitted, error); document || !error.empty())
      return document;
  }
  PictureImportOptions options;
  options.keepTrueColour = false;
  bool opaque = !picture.isPalette;
  if (opaque) {
    const size_t count = size_t(picture.width) * size_t(picture.height);
    for (size_t i = 0; i < count && i < picture.rgba.size() && opaque; ++i) {
      const uint8_t* p = reinterpret_cast<const uint8_t*>(&picture.rgba[i]);
      opaque = p[3] >= 128;
    }
  }
  if (opaque) options.colours = 255;
  return PictureToDocument(std::move(picture), options, fitted, error, nullptr);
}

// The group's tile-set picture as a decoded RGBA picture.
DecodedImage GroupPicture(const TileSizeGroup& group) {
  const int64_t count = std::max<int64_t>(1, int64_t(group.tiles.size()));
  const int64_t across = std::min<int64_t>(count, kTilesPerRow);
  const int64_t down = (count + across - 1) / across;
  DecodedImage picture;
  const int64_t width = across * group.tileWidth, height = down * group.tileHeight;
  // Past the document's limit the conversion refuses it; keep the buffer small.
  if (width > kOpenedPictureLimit || height > kOpenedPictureLimit || width <= 0 || height <= 0) {
    picture.width = int32_t(std::min<int64_t>(width, INT32_MAX));
    picture.height = int32_t(std::min<int64_t>(height, INT32_MAX));
    return picture;
  }
  picture.width = int32_t(width);
  picture.height = int32_t(height);
  picture.rgba.assign(size_t(width) * size_t(height), 0);
  for (size_t i = 0; i < group.tiles.size(); ++i) {
    const int64_t x0 = int64_t(i % kTilesPerRow) * group.tileWidth, y0 = int64_t(i / kTilesPerRow) * group.tileHeight;
    const std::vector<uint32_t>& tile = group.tiles[i];
    for (int32_t y = 0; y < group.tileHeight; ++y)
      std::copy_n(tile.begin() + int64_t(y) * group.tileWidth, group.tileWidth,
                  picture.rgba.begin() + (y0 + y) * width + x0);
  }
  return picture;
}

void GiveTables(Document& document, TileSizeGroup& group) {
  document.tileProperties = std::move(group.tileProperties);
  document.wangSets = std::move(group.wangSets);
  document.tileAnimations = std::move(group.animations);
  document.tileCollisions = std::move(group.collisions);
}

int32_t OpacityPercent(float opacity) {
  const double percent = std::round(double(opacity) * 100.0);
  return int32_t(std::clamp(percent, 0.0, 100.0));
}

// Tiled's isometric coordinates as map pixels.
MapPoint IsometricToMap(const TiledMap& map, double x, double y) {
  const double tw = map.tileWidth, th = std::max(1, map.tileHeight);
  return MapPoint{(x - y) / th * tw / 2.0 + double(map.height) * tw / 2.0, (x + y) / 2.0};
}

// False with a sentence naming the tile set `name` that tips it over when a
// group of `count` tiles would make a tile-set picture past the largest a
// document takes (checked before the tiles are cut, so that no tile set can
// make memory run away).
bool GroupPictureFits(int64_t count, int32_t tileWidth, int32_t tileHeight, const std::string& name,
                      std::string& error) {
  const int64_t t = std::max<int64_t>(1, count);
  const int64_t across = std::min<int64_t>(t, kTilesPerRow), down = (t + across - 1) / across;
  const int64_t width = across * tileWidth, height = down * tileHeight;
  if (width <= kOpenedPictureLimit && height <= kOpenedPictureLimit) return true;
  error = "The tile set \"" + name + "\" brings the " + std::to_string(tileWidth) + " x " +
          std::to_string(tileHeight) + " tiles to " + std::to_string(count) + ": their picture, " +
          std::to_string(kTilesPerRow) + " a row, would be " + std::to_string(width) + " x " +
          std::to_string(height) + " pixels, past the most a picture may be (" +
          std::to_string(kOpenedPictureLimit) + " x " + std::to_string(kOpenedPictureLimit) + ").";
  return false;
}

}  // namespace

bool ResolveImportedGid(const std::vector<TileGroupRange>& ranges, uint32_t gid, int32_t& group, int32_t& tile) {
  const int64_t id = gid & kTiledIdMask;
  if (id == 0) return false;
  for (const TileGroupRange& r : ranges) {
    if (id >= r.firstGid && id < int64_t(r.firstGid) + r.count) {
      group = r.group;
      tile = int32_t(id - r.firstGid + r.base);
      return true;
    }
  }
  return false;
}

namespace {

// A tile object's global id made into its group's tile, with its flips and,
// when it has none, its group's tile size; a gid of no tile set leaves it no
// tile (-1).
void ResolveTileObject(MapObject& object, const std::vector<TileGroupRange>& ranges,
                       const std::vector<TileSizeGroup>& groups) {
  const uint32_t gid = uint32_t(object.tile);
  int32_t g = 0, t = 0;
  if (!ResolveImportedGid(ranges, gid, g, t)) {
    object.tile = -1;
    return;
  }
  object.tile = t;
  object.flipX = (gid & kTiledFlipX) != 0;
  object.flipY = (gid & kTiledFlipY) != 0;
  if (object.w <= 0) object.w = groups[size_t(g)].tileWidth;
  if (object.h <= 0) object.h = groups[size_t(g)].tileHeight;
}

}  // namespace

int32_t FindOrAddTileSizeGroup(std::vector<TileSizeGroup>& groups, int32_t tileWidth, int32_t tileHeight) {
  for (size_t i = 0; i < groups.size(); ++i)
    if (groups[i].tileWidth == tileWidth && groups[i].tileHeight == tileHeight) return int32_t(i);
  TileSizeGroup group;
  group.tileWidth = tileWidth;
  group.tileHeight = tileHeight;
  groups.push_back(std::move(group));
  return int32_t(groups.size()) - 1;
}

void MergeTilesetTileData(TileSizeGroup& group, const TiledTileset& tileset, int32_t count) {
  const int32_t base = int32_t(group.tiles.size());
  const auto inside = [count](uint32_t id) { return int64_t(id) < int64_t(count); };
  for (const auto& [id, list] : tileset.tileProperties)
    if (inside(id)) group.tileProperties[base + int32_t(id)] = list;
  for (const auto& [id, list] : tileset.collisions)
    if (inside(id)) group.collisions[base + int32_t(id)] = list;
  for (const auto& [id, frames] : tileset.animations) {
    if (!inside(id)) continue;
    TileAnimation animation;
    for (const TiledFrame& f : frames)
      if (f.tile >= 0 && f.tile < count) animation.frames.push_back({uint32_t(base + f.tile), f.duration});
    if (animation.frames.empty()) continue;
    group.animations[base + int32_t(id)] = std::move(animation);
  }
  for (const WangSet& set : tileset.wangSets) {
    WangSet copy = set;
    // The tiles that stand for the set and its terrains move with the tiles.
    const auto moved = [&](int32_t tile) { return tile >= 0 && inside(uint32_t(tile)) ? base + tile : -1; };
    copy.tile = moved(set.tile);
    for (WangColour& colour : copy.colours) colour.tile = moved(colour.tile);
    copy.wangIds.clear();
    copy.tileProbabilities.clear();
    for (const auto& [tile, wangId] : set.wangIds)
      if (inside(tile)) copy.wangIds[uint32_t(base) + tile] = wangId;
    for (const auto& [tile, probability] : set.tileProbabilities)
      if (inside(tile)) copy.tileProbabilities[uint32_t(base) + tile] = probability;
    group.wangSets.push_back(std::move(copy));
  }
}

void ExpandToRgba(DecodedImage& picture) {
  if (!picture.isPalette) return;
  const size_t count = size_t(std::max(0, picture.width)) * size_t(std::max(0, picture.height));
  picture.rgba.assign(count, 0);
  for (size_t i = 0; i < count && i < picture.indices.size(); ++i) {
    const uint8_t number = picture.indices[i];
    const Rgb colour = number < picture.palette.size() ? picture.palette[number] : Rgb{0, 0, 0};
    const uint32_t alpha = int32_t(number) == picture.seeThrough ? 0u : 255u;
    picture.rgba[i] = uint32_t(colour.r) | uint32_t(colour.g) << 8 | uint32_t(colour.b) << 16 | alpha << 24;
  }
  picture.isPalette = false;
  picture.indices.clear();
  picture.palette.clear();
  picture.seeThrough = -1;
}

namespace {

// A collection tile set's pictures into the group of its largest picture,
// each standing on the bottom-left corner of its tile. False (with the
// reason) when the group would grow past what a picture can hold.
bool AddCollectionTiles(const TiledTileset& tileset, const std::filesystem::path& folder,
                        std::vector<TileSizeGroup>& groups, std::vector<TileGroupRange>& ranges,
                        std::vector<std::string>& notes, std::string& error) {
  std::map<uint32_t, DecodedImage> pictures;
  int32_t widest = 0, tallest = 0;
  for (const auto& [id, path] : tileset.tileImages) {
    DecodedImage picture;
    std::string readError;
    if (!ReadRgbaPicture(PicturePath(folder, path), picture, readError)) {
      notes.push_back("The tile picture " + path + " couldn't be read: " + readError);
      continue;
    }
    widest = std::max(widest, picture.width);
    tallest = std::max(tallest, picture.height);
    pictures.emplace(id, std::move(picture));
  }
  if (pictures.empty()) {
    notes.push_back("The tile set \"" + tileset.name +
                    "\" is a collection of pictures, none of which could be read: left out.");
    return true;
  }
  const int32_t g = FindOrAddTileSizeGroup(groups, widest, tallest);
  TileSizeGroup& group = groups[size_t(g)];
  const int64_t n64 = int64_t(pictures.rbegin()->first) + 1;
  if (!GroupPictureFits(int64_t(group.tiles.size()) + n64, widest, tallest, tileset.name, error)) return false;
  const int32_t n = int32_t(n64);
  ranges.push_back({tileset.firstGid, n, int32_t(group.tiles.size()), g});
  MergeTilesetTileData(group, tileset, n);
  const size_t tileSize = size_t(widest) * size_t(tallest);
  for (int32_t i = 0; i < n; ++i) {
    std::vector<uint32_t> tile(tileSize, 0);
    auto found = pictures.find(uint32_t(i));
    if (found != pictures.end()) {
      const DecodedImage& p = found->second;
      const int32_t top = tallest - p.height;  // bottom-left corner
      for (int32_t y = 0; y < p.height; ++y)
        std::copy_n(p.rgba.begin() + int64_t(y) * p.width, p.width, tile.begin() + int64_t(top + y) * widest);
    }
    group.tiles.push_back(std::move(tile));
  }
  return true;
}

// A sheet tile set's tiles, cut from its picture by margin and spacing, into
// the group of its tile size. False (with the reason) when the group would
// grow past what a picture can hold.
bool AddSheetTiles(const TiledTileset& tileset, const std::filesystem::path& folder,
                   std::vector<TileSizeGroup>& groups, std::vector<TileGroupRange>& ranges,
                   std::vector<std::string>& notes, std::string& error) {
  const int32_t g = FindOrAddTileSizeGroup(groups, tileset.tileWidth, tileset.tileHeight);
  DecodedImage picture;
  std::string readError;
  if (!ReadRgbaPicture(PicturePath(folder, tileset.image), picture, readError)) {
    notes.push_back("The picture " + tileset.image + " of the tile set \"" + tileset.name +
                    "\" couldn't be read: " + readError);
    return true;
  }
  if (tileset.transparentColour) ClearColour(picture, *tileset.transparentColour);
  TileSizeGroup& group = groups[size_t(g)];
  const int64_t tw = tileset.tileWidth, th = tileset.tileHeight;
  const int64_t margin = tileset.margin, spacing = tileset.spacing;
  const int64_t marginY = tileset.marginY < 0 ? tileset.margin : tileset.marginY;
  const int64_t spacingY = tileset.spacingY < 0 ? tileset.spacing : tileset.spacingY;
  int64_t columns = tileset.columns;
  if (columns <= 0)
    columns = tw + spacing != 0 ? std::max<int64_t>(1, (picture.width - 2 * margin + spacing) / (tw + spacing)) : 1;
  int64_t count = tileset.tileCount;
  if (count <= 0)
    count = columns * (th + spacingY != 0
                           ? std::max<int64_t>(1, (picture.height - 2 * marginY + spacingY) / (th + spacingY))
                           : 1);
  // Tiles without a size, or more than the picture could ever hold, are
  // not cut (the sizes the readers accept keep this far from the limits).
  if (tw <= 0 || th <= 0) return true;
  if (!GroupPictureFits(int64_t(group.tiles.size()) + count, int32_t(tw), int32_t(th), tileset.name, error))
    return false;
  ranges.push_back({tileset.firstGid, int32_t(count), int32_t(group.tiles.size()), g});
  MergeTilesetTileData(group, tileset, int32_t(count));
  for (int64_t i = 0; i < count; ++i) {
    std::vector<uint32_t> tile(size_t(tw * th), 0);
    const int64_t left = margin + (i % columns) * (tw + spacing);
    const int64_t top = marginY + (i / columns) * (th + spacingY);
    for (int64_t y = 0; y < th; ++y) {
      const int64_t py = top + y;
      if (py < 0 || py >= picture.height) continue;
      for (int64_t x = 0; x < tw; ++x) {
        const int64_t px = left + x;
        if (px < 0 || px >= picture.width) continue;
        tile[size_t(y * tw + x)] = picture.rgba[size_t(py * picture.width + px)];
      }
    }
    group.tiles.push_back(std::move(tile));
  }
  return true;
}

// One palette document for each tile-size group, in group order; empty
// (with the reason) when a group's picture can't be made one.
std::vector<std::unique_ptr<Document>> MakeGroupDocuments(std::vector<TileSizeGroup>& groups,
                                                          std::vector<std::string>& notes, std::string& error) {
  std::vector<std::unique_ptr<Document>> groupDocuments;
  for (size_t g = 0; g < groups.size(); ++g) {
    TileSizeGroup& group = groups[g];
    DecodedImage picture = GroupPicture(group);
    bool fitted = false;
    std::string pictureError;
    std::unique_ptr<Document> document = PaletteDocument(std::move(picture), &fitted, pictureError);
    if (!document) {
      error = pictureError;
      return {};
    }
    if (fitted)
      notes.push_back(g == 0 ? "The tile sets have more than 256 colours between them: fitted to 256."
                             : "The " + std::to_string(group.tileWidth) + " x " + std::to_string(group.tileHeight) +
                                   " tiles have more than 256 colours: fitted to 256.");
    GiveTables(*document, group);
    groupDocuments.push_back(std::move(document));
  }
  return groupDocuments;
}

// A record's name for a tile-size group other than the map's own.
std::string GroupRecordName(const std::string& name, const TileSizeGroup& group) {
  return name + " (" + std::to_string(group.tileWidth) + " x " + std::to_string(group.tileHeight) + " tiles)";
}

// A cell from a tile id's flip and turn bits.
void SetCellTurns(TileCell& cell, uint32_t gid, bool hexagonal) {
  if (hexagonal) {
    // Tiled's hexagonal turns: bit 29 a 60-degree turn, bit 28 a
    // 120-degree one, after the flips.
    cell.turn = uint8_t(((gid & kTiledFlipDiagonal) ? kHexTurn60 : 0) | ((gid & kTiledTurn120) ? kHexTurn120 : 0));
    cell.flipX = (gid & kTiledFlipX) != 0 ? 1 : 0;
  } else {
    const bool diagonal = (gid & kTiledFlipDiagonal) != 0;
    cell.turn = diagonal ? 1 : 0;
    cell.flipX = (diagonal != ((gid & kTiledFlipX) != 0)) ? 1 : 0;
  }
  cell.flipY = (gid & kTiledFlipY) != 0 ? 1 : 0;
}

// Turns the map's layers into records, keeping what the records need to be
// linked and numbered once every layer is in.
struct LayerConversion {
  const TiledMap& map;
  const std::filesystem::path& folder;
  const std::vector<TileSizeGroup>& groups;
  const std::vector<TileGroupRange>& ranges;
  ImportedMapParts& out;
  int32_t reference = -1;              // the first layer that scrolls with the map
  std::vector<int32_t> firstRecordOf;  // per layer: its first record, -1 none
  std::vector<int32_t> wantsLink;      // per record: the layer position it follows, -1 none
  std::vector<std::unique_ptr<Document>> imageDocuments;
  int64_t leftOutCells = 0;
  bool uprightShapes = false;

  LayerConversion(const TiledMap& map, const std::filesystem::path& folder, const std::vector<TileSizeGroup>& groups,
                  const std::vector<TileGroupRange>& ranges, ImportedMapParts& out)
      : map(map), folder(folder), groups(groups), ranges(ranges), out(out), firstRecordOf(map.layers.size(), -1) {
    for (size_t i = 0; i < map.layers.size() && reference < 0; ++i)
      if (map.layers[i].parallaxX == 1.0f && map.layers[i].parallaxY == 1.0f) reference = int32_t(i);
  }

  void AddLayers() {
    for (size_t li = 0; li < map.layers.size(); ++li) {
      const TiledLayer& layer = map.layers[li];
      if (layer.isImageLayer)
        AddImageLayer(layer, li);
      else if (layer.isObjectLayer)
        AddObjectLayer(layer, li);
      else
        AddTileLayer(layer, li);
    }
  }

  // What every record of a layer shares.
  void Shared(const TiledLayer& layer, int32_t position, MapLayerInfo& record) {
    record.visible = layer.visible;
    record.locked = layer.locked;
    record.opacity = OpacityPercent(layer.opacity);
    record.tintColour = layer.tintColour;
    record.scrollX = -layer.offsetX;
    record.scrollY = -layer.offsetY;
    record.map.shape = map.shape;
    const bool parallax = !(layer.parallaxX == 1.0f && layer.parallaxY == 1.0f);
    if (parallax && reference >= 0 && reference != position) {
      record.ratioX = layer.parallaxX;
      record.ratioY = layer.parallaxY;
      wantsLink.push_back(reference);
    } else {
      wantsLink.push_back(-1);
    }
  }

  void AddImageLayer(const TiledLayer& layer, size_t li) {
    const int32_t position = int32_t(li);
    DecodedImage picture;
    std::string readError;
    if (!ReadMapPicture(PicturePath(folder, layer.image), picture, readError)) {
      out.notes.push_back("The image layer's picture " + layer.image + " couldn't be read: " + readError);
      return;
    }
    bool fitted = false;
    std::string pictureError;
    std::unique_ptr<Document> document = PaletteDocument(std::move(picture), &fitted, pictureError);
    if (!document) {
      out.notes.push_back("The image layer's picture " + layer.image + " couldn't be used: " + pictureError);
      return;
    }
    if (fitted) out.notes.push_back("The picture " + layer.image + " has more than 256 colours: fitted to 256.");
    MapLayerInfo record;
    Shared(layer, position, record);
    record.name = layer.name.empty() ? "Picture " + std::to_string(position + 1) : layer.name;
    record.content = ImageLayerPart{};
    record.ownColours = true;
    record.showGrid = false;
    record.wrap = layer.repeatX || layer.repeatY;
    record.wrapAxes = layer.repeatX && !layer.repeatY ? 1 : !layer.repeatX && layer.repeatY ? 2 : 3;
    record.map.tileWidth = document->width;
    record.map.tileHeight = document->height;
    record.map.Reset(1, 1);
    record.map.cells[0].tile = 0;
    record.properties = layer.properties;
    firstRecordOf[li] = int32_t(out.layers.size());
    out.layers.push_back(std::move(record));
    imageDocuments.push_back(std::move(document));
    // Image documents follow every group's: numbered once the groups are known.
    out.tileSetIndices.push_back(-int32_t(imageDocuments.size()));
  }

  // One record for each group its tile objects use (the group of the first
  // tile object first, with the other objects), so that every tile object
  // keeps its tile and its tile set's size.
  void AddObjectLayer(const TiledLayer& layer, size_t li) {
    const int32_t position = int32_t(li);
    std::vector<int32_t> layerGroups;
    for (const MapObject& object : layer.objects) {
      int32_t g = 0, t = 0;
      if (object.kind == MapObject::kTile && ResolveImportedGid(ranges, uint32_t(object.tile), g, t) &&
          std::find(layerGroups.begin(), layerGroups.end(), g) == layerGroups.end())
        layerGroups.push_back(g);
    }
    if (layerGroups.empty()) layerGroups.push_back(0);
    const std::string name = layer.name.empty() ? "Objects " + std::to_string(position + 1) : layer.name;
    for (size_t k = 0; k < layerGroups.size(); ++k) {
      const int32_t layerGroup = layerGroups[k];
      MapLayerInfo record;
      Shared(layer, position, record);
      if (k != 0) wantsLink.back() = -1;  // only the first record follows the reference
      record.name = k == 0 ? name : GroupRecordName(name, groups[size_t(layerGroup)]);
      ObjectLayerPart part;
      part.colour = layer.color;
      record.map.tileWidth = map.tileWidth;
      record.map.tileHeight = map.tileHeight;
      if (layerGroup != 0) {
        record.map.artWidth = groups[size_t(layerGroup)].tileWidth;
        record.map.artHeight = groups[size_t(layerGroup)].tileHeight;
      }
      record.map.Reset(std::max(1, map.width), std::max(1, map.height));
      if (k == 0) record.properties = layer.properties;
      for (size_t oi = 0; oi < layer.objects.size(); ++oi) {
        MapObject object = layer.objects[oi];
        int32_t g = 0, t = 0;
        const bool resolved = object.kind == MapObject::kTile && ResolveImportedGid(ranges, uint32_t(object.tile), g, t);
        // Each object goes to the record of its tile's group; the others
        // (and tiles of no tile set) to the first.
        if (resolved ? g != layerGroup : k != 0) continue;
        const std::string source = oi < layer.objectTemplates.size() ? layer.objectTemplates[oi] : std::string();
        PlaceObject(object, source);
        part.objects.push_back(std::move(object));
      }
      record.content = std::move(part);
      if (k == 0) firstRecordOf[li] = int32_t(out.layers.size());
      out.layers.push_back(std::move(record));
      out.tileSetIndices.push_back(layerGroup);
    }
  }

  // An object's template link, tile, and (on an isometric map) its place on
  // the map's own grid.
  void PlaceObject(MapObject& object, const std::string& source) {
    int32_t link = 0;
    if (!source.empty())
      for (size_t ti = 0; ti < map.templates.size(); ++ti)
        if (map.templates[ti].source == source) link = int32_t(ti) + 1;
    object.templateId = link;
    if (link == 0) {
      object.overrides = 0;
      object.ownProps.clear();
    }
    if (object.kind == MapObject::kTile) ResolveTileObject(object, ranges, groups);
    if (map.shape.kind != MapShape::kIsometric) return;
    const MapPoint place = IsometricToMap(map, object.x, object.y);
    for (MapPoint& p : object.points) {
      const MapPoint absolute = IsometricToMap(map, object.x + p.x, object.y + p.y);
      p = MapPoint{absolute.x - place.x, absolute.y - place.y};
    }
    object.x = place.x;
    object.y = place.y;
    if (object.kind == MapObject::kTile) object.x -= object.w / 2.0;
    if (object.kind == MapObject::kRectangle || object.kind == MapObject::kEllipse || object.kind == MapObject::kText)
      uprightShapes = true;
  }

  // A tile layer: one record for each group its cells use, group 0 first.
  void AddTileLayer(const TiledLayer& layer, size_t li) {
    const int32_t position = int32_t(li);
    // One record per group the cells use: a layer of tiles of one other
    // size is that size's layer alone (an empty record of the map's own
    // tiles beside it would be saved as a layer of its own); a layer of no
    // tiles at all keeps the map's.
    std::vector<bool> used(groups.size(), false);
    for (uint32_t gid : layer.cells) {
      int32_t g = 0, t = 0;
      if (ResolveImportedGid(ranges, gid, g, t)) used[size_t(g)] = true;
    }
    if (std::find(used.begin(), used.end(), true) == used.end()) used[0] = true;
    const size_t first = size_t(std::find(used.begin(), used.end(), true) - used.begin());
    const bool hexagonal = map.shape.kind == MapShape::kHexagonal;
    const std::string name = layer.name.empty() ? "Layer " + std::to_string(position + 1) : layer.name;
    for (size_t g = 0; g < groups.size(); ++g) {
      if (!used[g]) continue;
      MapLayerInfo record;
      Shared(layer, position, record);
      if (g != first) wantsLink.back() = -1;  // only the first record follows the reference
      record.name = g == first ? name : GroupRecordName(name, groups[g]);
      record.map.tileWidth = map.tileWidth;
      record.map.tileHeight = map.tileHeight;
      const int32_t width = std::max(0, layer.width), height = std::max(0, layer.height);
      record.map.width = width;
      record.map.height = height;
      record.map.cells.assign(size_t(width) * size_t(height), EmptyTileCell());
      for (size_t c = 0; c < record.map.cells.size() && c < layer.cells.size(); ++c) {
        const uint32_t gid = layer.cells[c];
        int32_t cg = 0, t = 0;
        if (!ResolveImportedGid(ranges, gid, cg, t)) {
          if (g == first && (gid & kTiledIdMask) != 0) ++leftOutCells;
          continue;
        }
        if (size_t(cg) != g) continue;
        TileCell& cell = record.map.cells[c];
        cell.tile = t;
        SetCellTurns(cell, gid, hexagonal);
        cell.bank = 0;
      }
      if (g == first) {
        record.properties = layer.properties;
        firstRecordOf[li] = int32_t(out.layers.size());
      }
      if (g != 0) {
        record.map.artWidth = groups[g].tileWidth;
        record.map.artHeight = groups[g].tileHeight;
        record.ownColours = true;
      }
      TakeTileOffset(layer, g, name, record);
      out.layers.push_back(std::move(record));
      out.tileSetIndices.push_back(int32_t(g));
    }
  }

  // The drawing offset of the tile sets that the record's cells (those of
  // group g) come from: the one most of them use, with a note when they
  // differ.
  void TakeTileOffset(const TiledLayer& layer, size_t g, const std::string& name, MapLayerInfo& record) {
    bool any = false;
    for (const TiledTileset& set : map.tilesets) any = any || set.tileOffsetX != 0 || set.tileOffsetY != 0;
    if (!any) return;
    std::map<std::pair<int32_t, int32_t>, int64_t> counts;
    for (uint32_t gid : layer.cells) {
      int32_t cg = 0, t = 0;
      if (!ResolveImportedGid(ranges, gid, cg, t) || size_t(cg) != g) continue;
      const uint32_t id = gid & kTiledIdMask;
      const TiledTileset* found = nullptr;
      for (const TiledTileset& set : map.tilesets)
        if (uint32_t(std::max(set.firstGid, 0)) <= id && (!found || set.firstGid >= found->firstGid)) found = &set;
      if (found) ++counts[{found->tileOffsetX, found->tileOffsetY}];
    }
    if (counts.empty()) return;
    auto most = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
      if (it->second > most->second) most = it;
    if (counts.size() > 1)
      out.notes.push_back("The tile sets of layer \"" + name +
                          "\" are drawn at different offsets: the layer draws them all at the one most of its "
                          "tiles use.");
    record.tileOffsetX = most->first.first;
    record.tileOffsetY = most->first.second;
  }

  // Links from layer positions to record positions; image documents
  // numbered after the groups' and moved after them.
  void Finish() {
    for (size_t r = 0; r < out.layers.size(); ++r) {
      const int32_t layer = wantsLink[r];
      out.layers[r].linkedLayer = layer >= 0 ? firstRecordOf[size_t(layer)] : -1;
      if (out.layers[r].linkedLayer < 0) out.layers[r].ratioX = out.layers[r].ratioY = 1.0f;
      if (out.tileSetIndices[r] < 0) out.tileSetIndices[r] = int32_t(groups.size()) - 1 - out.tileSetIndices[r];
    }
    for (auto& document : imageDocuments) out.furtherDocuments.push_back(std::move(document));
  }
};

}  // namespace

bool ConvertImportedMap(const TiledMap& map, const std::filesystem::path& folder, ImportedMapParts& out,
                        std::string& error) {
  out = ImportedMapParts();
  error.clear();
  out.notes = map.notes;
  std::vector<TileSizeGroup> groups;
  FindOrAddTileSizeGroup(groups, map.tileWidth, map.tileHeight);
  std::vector<TileGroupRange> ranges;

  for (const TiledTileset& tileset : map.tilesets) {
    const bool added = tileset.isCollection ? AddCollectionTiles(tileset, folder, groups, ranges, out.notes, error)
                                            : AddSheetTiles(tileset, folder, groups, ranges, out.notes, error);
    if (!added) {
      out = ImportedMapParts();
      return false;
    }
  }
  if (groups[0].tiles.empty() && groups.size() == 1) {
    // Why: what was said of each tile set.
    error = "None of the map's tile sets could be used.";
    for (size_t i = map.notes.size(); i < out.notes.size(); ++i) error += " " + out.notes[i];
    return false;
  }

  std::vector<std::unique_ptr<Document>> groupDocuments = MakeGroupDocuments(groups, out.notes, error);
  if (groupDocuments.empty()) {
    out = ImportedMapParts();
    return false;
  }
  out.mainTileSet = std::move(groupDocuments[0]);
  out.mainTileSet->properties = map.properties;
  out.mainTileSet->propertyTypes = map.propertyTypes;
  for (size_t g = 1; g < groupDocuments.size(); ++g) out.furtherDocuments.push_back(std::move(groupDocuments[g]));

  LayerConversion layers(map, folder, groups, ranges, out);
  layers.AddLayers();
  layers.Finish();
  if (layers.leftOutCells > 0)
    out.notes.push_back(std::to_string(layers.leftOutCells) +
                        " cells used tiles from tile sets that were left out: they're empty.");
  for (size_t i = 0; i < map.templates.size(); ++i) {
    MapObject object = map.templates[i].object;
    object.id = int32_t(i) + 1;
    object.x = object.y = 0;
    if (object.kind == MapObject::kTile) ResolveTileObject(object, ranges, groups);
    out.templates.push_back(std::move(object));
  }
  if (layers.uprightShapes)
    out.notes.push_back(
        "Rectangles, ellipses and text on an isometric map come in at their places, but upright (Tiled draws "
        "them along the diamond's sides).");
  if (out.layers.empty()) {
    error = "The map has no tile layers.";
    out = ImportedMapParts();
    return false;
  }
  return true;
}

}  // namespace qrl
