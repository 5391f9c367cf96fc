#pragma once
// Between sheet data and sprites: the placements of a packed or opened sheet
// become sprites with cels and animations, and a picture's sprites become
// placements and frame tags again for saving in another tool's format.
#include <cstdint>
#include <string>
#include <vector>

#include "sprites/sheet_data.h"
#include "sprites/sprite_set.h"

namespace qrl {

// Appends to `set` the sprites made from the placements on sheet `sheet` (-1:
// every placement). Without frame tags (or for one sheet of several),
// numbered frames such as walk_0001, walk_0002 become one sprite "walk" with
// an animation of that name, and every other frame a sprite of its own with a
// "Still" animation; with frame tags and every sheet, one sprite for the
// whole sheet with an animation per tag. Every new cel shows `frame`.
void SheetDataToSprites(const SheetData& data, int32_t frame, SpriteSet& set, int32_t sheet);

// A sprite named `name` with one cel per listed placement, its origin at the
// first placement's pivot.
Sprite SpriteFromPlacements(const SheetData& data, int32_t frame, const std::string& name,
                            const std::vector<int32_t>& placements);

// The cel of one placement, showing `frame`.
Cel CelFromPlacement(int32_t frame, const SheetSprite& placement);

// Replaces `data` by the placements and frame tags of `set`; the picture's
// name stays empty and the size 0 x 0 for the caller to fill.
void SpritesToSheetData(SheetData& data, const SpriteSet& set);

// The first two placements (in data order, on one sheet) whose rectangles
// overlap without being the same rectangle: true with their names. Writers of
// formats that hold only rectangles refuse sheets packed by outlines with it.
inline bool FindOverlappingPlacements(const SheetData& data, std::string& first, std::string& second) {
  return data.FindOverlap(first, second);
}

// Steps of a placement's duration in milliseconds at `frameRate` frames a
// second: at least 1, halves rounded up; `none` for a duration of 0 or less.
int32_t DurationToFrames(int32_t milliseconds, int32_t frameRate, int32_t none);

}  // namespace qrl
