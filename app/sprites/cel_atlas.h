#pragma once
// The cel thumbnails of a sprite in one picture: where each cel sits in it
// (LayOutCelAtlas) and its pixels as the picture shows them (PaintCelAtlas).
// App::PrepareCelAtlas (app/sprites/cel_atlas.cpp) keeps the App's atlas up to date
// from these; the window side turns the pixels into a texture
// (sprite_panels::RefreshCelAtlas, panels/sprites/sprite_hardware_panels.cpp).
#include <cstdint>
#include <vector>

#include "app/sprites/sprite_edits.h"
#include "sprites/sprite_set.h"

namespace qrl {

class Document;

// The largest atlas: a box is at most this wide and high, and nothing is laid
// out below the atlas height.
inline constexpr int32_t kCelAtlasMaxWidth = 2048;
inline constexpr int32_t kCelAtlasMaxHeight = 4096;

struct CelAtlasLayout {
  int32_t width = 1, height = 1;      // at least 1 x 1
  std::vector<CelAtlas::Box> boxes;  // one per cel; empty (x0 >= x1) when it found no place
};

// Rows as wide as the widest cel as shown (turned cels swapped), cels left to
// right and one pixel apart; a cel that would reach below 4096 pixels and all
// after it stay without a box.
CelAtlasLayout LayOutCelAtlas(const std::vector<Cel>& cels);

// The atlas's RGBA pixels (4 bytes a pixel, rows width x 4 bytes): each cel
// with a box composited from the document's visible layers among the first
// 32, turned back upright and cut to its outline. See-through colour numbers
// (palette pictures) and alpha-0 pixels (true colour) stay transparent;
// `palette` is the palette set the colours come from (clamped).
std::vector<uint8_t> PaintCelAtlas(const Document& document, const std::vector<Cel>& cels,
                                   const CelAtlasLayout& layout, int32_t palette);

}  // namespace qrl
