#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qrl {

// The animation of one tile: frames shown in order, then from the first again.
struct TileAnimation {
  struct Frame {
    uint32_t tile = 0;      // a tile of the same tile set, the animated one included
    int32_t duration = 100; // milliseconds; below 1 counts as 1 when timing
    bool operator==(const Frame&) const = default;
  };
  std::vector<Frame> frames;

  // The tile to show at `timeMs` (negative times wrap too): `self`, the
  // animated tile's own number, when there are no frames.
  uint32_t FrameTileAt(uint32_t self, double timeMs) const;

  bool operator==(const TileAnimation&) const = default;
};

// A tile set's animations by tile number, as the document keeps them.
using TileAnimationTable = std::map<int32_t, TileAnimation>;

// Durations from text and commands are held to this range.
constexpr int32_t kMaxTileFrameMs = 600000;

// Fills `out` with one entry per tile below `tileCount`: the tile each shows
// at `timeMs` (a frame naming a tile outside the set shows the animated tile
// itself). Returns false, leaving `out` alone, when no animated tile below the
// count has frames.
bool TileAnimationFrameTable(const TileAnimationTable& table, int32_t tileCount, double timeMs,
                             std::vector<int32_t>& out);

// Renumbers the table after tiles moved: `remap` gives the new number of each
// old number below its length (others keep theirs), for the keys and the
// frames alike. When two tiles land on one number the higher old number wins.
void MoveTileAnimations(TileAnimationTable& table, const std::vector<int32_t>& remap);

// Reads a frame list such as "12:100, 13:100, 14:200" (a frame without ":ms"
// takes `defaultMs`; durations are held to 1..600000). Returns false, with
// `frames` cleared, for a text that is not well formed or holds no frame.
bool ParseTileAnimationFrames(std::string_view text, int32_t defaultMs,
                              std::vector<TileAnimation::Frame>& frames);

// The text form of a frame list: "tile:ms" separated by ", ".
std::string FormatTileAnimationFrames(const std::vector<TileAnimation::Frame>& frames);

}  // namespace qrl
