#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/rgb.h"

namespace qrl {

enum class WangSetKind : uint8_t { Corner = 0, Edge = 1, Mixed = 2 };

// The terrain at each side and corner of a tile, in the order top, top-right,
// right, bottom-right, bottom, bottom-left, left, top-left; 0 is no terrain,
// n is terrain n (colour n - 1 of the set).
using WangId = std::array<uint8_t, 8>;

// One terrain of a set.
struct WangColour {
  std::string name;
  Rgb colour;
  float probability = 1.0f;
  int32_t tile = -1;  // the tile that stands for the terrain, -1 for none
  bool operator==(const WangColour&) const = default;
};

// A terrain (Wang) set of a tile set: its terrains and, for each member tile,
// which terrain lies at each of its sides and corners.
struct WangSet {
  static constexpr int kMaxColours = 255;

  std::string name;
  WangSetKind kind = WangSetKind::Corner;
  std::vector<WangColour> colours;
  int32_t tile = -1;  // the tile that stands for the set, -1 for none
  std::map<uint32_t, WangId> wangIds;             // a tile is a member when it has an entry
  std::map<uint32_t, float> tileProbabilities;    // a tile without an entry has 1

  // Picks the member tile that fits `wanted` best at cell (x, y), weighted by
  // the tile's and its terrains' probabilities; the same cell always gets the
  // same pick. Returns false when no member qualifies (every one clashes).
  bool ChooseTile(const WangId& wanted, int32_t x, int32_t y, uint32_t& tile) const;

  bool operator==(const WangSet&) const = default;
};

// "edge" for Edge, "mixed" for Mixed, "corner" for anything else.
const char* WangSetKindName(WangSetKind kind);

// True for the positions that count in a set of this kind: odd positions for
// Corner, even for Edge, all for Mixed.
bool WangPositionCounts(WangSetKind kind, int position);

// The 47 blob masks: the 8-bit values whose set corner bits all have both
// neighbouring side bits set, ascending. Bit k stands for Wang id position k.
const std::vector<uint8_t>& BlobMasks();

// Writes the Wang ids of a standard layout into `set` for the tiles from
// `firstTile` on, and sets its kind: layout 0 sixteen corner tiles, 1 sixteen
// edge tiles, 2 the 47 blob tiles. `a` is the terrain at a mask's set
// positions, `b` (0 for none) at the others. Other layouts do nothing.
void TerrainLayoutTiles(WangSet& set, int layout, uint32_t firstTile, uint8_t a, uint8_t b);

// The colour a new terrain takes when its set already has `count` terrains:
// six colours in turn, grass green first.
Rgb NewTerrainColour(size_t count);

// The terrain of `set` that `text` names: "none" or an empty text is 0; else
// the first terrain with exactly that name (its number from 1); else the
// text read whole as a number from 0 to the number of terrains. False when
// nothing fits.
bool FindTerrain(const WangSet& set, std::string_view text, uint8_t& terrain);

// Takes terrain `terrain` (from 1) out of the set: every member's byte equal
// to it becomes 0 and every byte above it drops by one. Nothing for a number
// the set doesn't have.
void RemoveTerrain(WangSet& set, int terrain);

}  // namespace qrl

namespace qrl {

// Turns the separate edge and corner colour lists of older files (each
// numbered from 1) into one list: the edge colours, then the corner colours,
// whose numbers at the corner positions of every member move up by the
// number of edge colours. The kind becomes Edge or Corner when only one list
// has colours, else Mixed. The set's own colours are replaced.
void MergeOldWangColours(WangSet& set, const std::vector<WangColour>& edges, const std::vector<WangColour>& corners);

// True when every number of `id` names a terrain of `set` (or is 0).
bool WangIdFits(const WangSet& set, const WangId& id);

}  // namespace qrl
