/*
 * Fills, edits and searches terrain sets, in which a Wang id holds 0 or a colour's index plus one
 * at each position. TerrainLayoutTiles turns bit patterns into ids, and ChooseTile scores those
 * ids against a wanted one at the positions that count for the set's kind. Since ids refer to
 * colours by number, RemoveTerrain and MergeOldWangColours change the colour list and renumber the
 * ids in the same call.
 */
#include "tileset/wang_set.h"

#include <algorithm>

#include "base/hash.h"

namespace qrl {

const char* WangSetKindName(WangSetKind kind) {
  switch (kind) {
    case WangSetKind::Edge: return "edge";
    case WangSetKind::Mixed: return "mixed";
    default: return "corner";
  }
}

bool WangPositionCounts(WangSetKind kind, int position) {
  switch (kind) {
    case WangSetKind::Edge: return position % 2 == 0;
    case WangSetKind::Mixed: return true;
    default: return position % 2 == 1;
  }
}

const std::vector<uint8_t>& BlobMasks() {
  static const std::vector<uint8_t> masks = [] {
    std::vector<uint8_t> out;
    for (int m = 0; m < 256; ++m) {
      bool keep = true;
      for (int j = 1; j < 8; j += 2) {
        if (!(m & (1 << j))) continue;
        // The remainder wraps corner 7 round to side 0, so top-left needs left (6) and top (0).
        // Mask 2 has a corner without sides and is dropped; mask 7 is kept.
        if (!(m & (1 << (j - 1))) || !(m & (1 << ((j + 1) % 8)))) keep = false;
      }
      if (keep) out.push_back(uint8_t(m));
    }
    return out;
  }();
  return masks;
}

void TerrainLayoutTiles(WangSet& set, int layout, uint32_t firstTile, uint8_t a, uint8_t b) {
  if (layout == 0 || layout == 1) {
    // Corner tiles fill the odd positions, edge tiles the even ones.
    int offset = layout == 0 ? 1 : 0;
    set.kind = layout == 0 ? WangSetKind::Corner : WangSetKind::Edge;
    for (uint32_t i = 0; i < 16; ++i) {
      WangId id{};
      // Bit k of the tile's index picks the terrain: index 5 in layout 0 puts `a` at positions 1
      // and 5 and `b` at 3 and 7.
      for (int k = 0; k < 4; ++k) id[size_t(offset + 2 * k)] = (i & (1u << k)) ? a : b;
      set.wangIds[firstTile + i] = id;
    }
  } else if (layout == 2) {
    set.kind = WangSetKind::Mixed;
    const std::vector<uint8_t>& masks = BlobMasks();
    for (uint32_t i = 0; i < masks.size(); ++i) {
      WangId id{};
      for (int k = 0; k < 8; ++k) id[size_t(k)] = (masks[i] & (1 << k)) ? a : b;
      set.wangIds[firstTile + i] = id;
    }
  }
}

Rgb NewTerrainColour(size_t count) {
  static constexpr Rgb kColours[6] = {{60, 180, 60},   {220, 190, 90},  {60, 110, 220},
                                      {140, 90, 50},   {150, 150, 150}, {220, 80, 80}};
  return kColours[count % 6];
}

bool FindTerrain(const WangSet& set, std::string_view text, uint8_t& terrain) {
  if (text.empty() || text == "none") {
    terrain = 0;
    return true;
  }
  // Names are tried before numbers, so a terrain named "2" hides terrain number 2.
  for (size_t i = 0; i < set.colours.size() && i < size_t(WangSet::kMaxColours); ++i)
    if (set.colours[i].name == text) {
      terrain = uint8_t(i + 1);
      return true;
    }
  // Four digits at most keep the value far inside int; "0002" is read as 2, but "00002" is
  // refused.
  if (text.size() > 4) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value > int(set.colours.size()) || value > WangSet::kMaxColours) return false;
  terrain = uint8_t(value);
  return true;
}

void RemoveTerrain(WangSet& set, int terrain) {
  if (terrain < 1 || size_t(terrain) > set.colours.size()) return;
  set.colours.erase(set.colours.begin() + (terrain - 1));
  for (auto& [tile, id] : set.wangIds)
    for (uint8_t& b : id) {
      if (b == terrain) b = 0;
      else if (b > terrain) --b;
    }
}

// Equal terrains score 2, two different ones cost 1, and a difference with none on either side
// costs nothing. Starting from -1 refuses any member with a lower total, such as -4 for four
// clashing corners.
bool WangSet::ChooseTile(const WangId& wanted, int32_t x, int32_t y, uint32_t& tile) const {
  struct Candidate {
    uint32_t tile;
    float weight;
  };
  std::vector<Candidate> candidates;
  int best = -1;
  for (const auto& [t, id] : wangIds) {
    int score = 0;
    for (int k = 0; k < 8; ++k) {
      if (!WangPositionCounts(kind, k)) continue;
      uint8_t have = id[size_t(k)], want = wanted[size_t(k)];
      if (have == want) score += 2;
      else if (have != 0 && want != 0) score -= 1;
    }
    if (score < best) continue;
    // A better score drops the earlier candidates, so those left at the end all tie.
    if (score > best) {
      candidates.clear();
      best = score;
    }
    auto p = tileProbabilities.find(t);
    float weight = p != tileProbabilities.end() ? p->second : 1.0f;
    for (int k = 0; k < 8; ++k) {
      if (!WangPositionCounts(kind, k)) continue;
      uint8_t c = id[size_t(k)];
      // The factor applies once per position: a terrain of probability 0.5 at four corners gives
      // 0.0625. Numbers without a colour are passed over.
      if (c != 0 && c <= colours.size()) weight *= colours[c - 1].probability;
    }
    candidates.push_back({t, weight < 0 ? 0.0f : weight});
  }
  if (candidates.empty()) return false;
  float sum = 0;
  for (const Candidate& c : candidates) sum += c.weight;
  // With no positive sum there is nothing to draw from, so the lowest tile number wins, the map
  // being in ascending order.
  if (!(sum > 0)) {
    tile = candidates.front().tile;
    return true;
  }
  // Hashing the position instead of keeping random state gives a cell the same pick on every call.
  // The unsigned casts let negative coordinates wrap.
  const uint32_t h = MixBits(uint32_t(x) * 0x9E3779B1u ^ uint32_t(y) * 0x85EBCA77u);
  float r = float(h % 1000000u) / 1000000.0f * sum;
  for (const Candidate& c : candidates) {
    // With weights 1 and 3, r = 0.5 takes the first, while r = 2.5 drops to 1.5 and takes the
    // second. The strict comparison passes over weights of 0.
    if (c.weight > r) {
      tile = c.tile;
      return true;
    }
    r -= c.weight;
  }
  // Reached only if rounding leaves r at or above the last weight.
  tile = candidates.back().tile;
  return true;
}

}  // namespace qrl

namespace qrl {

void MergeOldWangColours(WangSet& set, const std::vector<WangColour>& edges, const std::vector<WangColour>& corners) {
  set.colours = edges;
  set.colours.insert(set.colours.end(), corners.begin(), corners.end());
  set.kind = corners.empty() ? WangSetKind::Edge : edges.empty() ? WangSetKind::Corner : WangSetKind::Mixed;
  const int shift = int(edges.size());
  for (auto& [tile, id] : set.wangIds)
    for (size_t position = 1; position < id.size(); position += 2)
      if (id[position] != 0) id[position] = uint8_t(std::min(int(id[position]) + shift, 255));
}

bool WangIdFits(const WangSet& set, const WangId& id) {
  for (uint8_t terrain : id)
    if (terrain > set.colours.size()) return false;
  return true;
}

}  // namespace qrl
