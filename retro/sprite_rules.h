#pragma once
// The sprite limits of the consoles and computers, and the checks of what an
// animation step draws against them: legal sizes, colours of one sprite
// palette, sprites, sprite pixels and eight-pixel slices on one scan line,
// and sprites in all. The checks never fail; everything they find is a
// message for the user.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qrl {

class Document;
struct Sprite;
struct AnimationStep;

// One machine's sprite limits. A limit of 0 is not checked.
struct SpriteRules {
  std::string name;                                // the key rows are found by
  std::vector<std::pair<int32_t, int32_t>> sizes;  // legal (width, height); empty: any size
  int32_t fixedWidth = 0;                          // not 0: legal exactly when the width is this (sizes not consulted)
  int32_t colours = 0;                             // colours besides transparent; 0: colours and palettes not checked
  int32_t paletteSize = 0;                         // colours of one palette group; a sprite takes one group
  int32_t perLine = 0;                             // sprites on one scan line
  int32_t pixelsPerLine = 0;                       // sprite pixels on one scan line
  int32_t slicesPerLine = 0;                       // eight-pixel slices on one scan line
  int32_t total = 0;                               // sprites in all
  std::string note;                                // one line of advice; may be empty
};

// The machines' rows: NES, Master System, Game Boy, Game Boy Color, Mega Drive
// (H40), SNES, PC Engine, C64 (multicolour), C64 (hires), Amiga OCS, Spectrum
// Next. Built on first use.
const std::vector<SpriteRules>& SpriteHardwareRules();

// The row named exactly `name`, or null.
const SpriteRules* FindSpriteRules(std::string_view name);

// One message of the animation checks and the first step that gave it.
struct SpriteIssue {
  std::string text;
  int32_t animation = 0;  // from 0
  int32_t step = 0;       // from 0
  bool operator==(const SpriteIssue&) const = default;
};
using SpriteCheckMessage = SpriteIssue;

// The messages about what one step draws (StepPieces), in this order: each
// piece's size and colours, the sprites in all, then sprites, pixels and
// slices on one line (each at most once, for the worst line). The colours are
// the cels' rectangles on their frames flattened with `layerMask`; flips and
// outlines change nothing. When `lines` is given, every line that is over a
// per-line limit is appended to it, counted from the sprite's origin. Pieces
// naming no cel of the sprite are counted but have no size or colours.
std::vector<std::string> CheckSpriteCel(const Document& document, const Sprite& sprite, const AnimationStep& step,
                                        const SpriteRules& rules, uint32_t layerMask,
                                        std::vector<int32_t>* lines = nullptr);

// Every step of every animation checked in turn; messages that differ only in
// their digits are listed once, at the first step that gave them, with
// " (n steps)" added when n messages were merged into it. Empty: every step
// fits.
std::vector<SpriteIssue> CheckSpriteAnimations(const Document& document, const Sprite& sprite, const SpriteRules& rules,
                                               uint32_t layerMask);

// The text without its digits 0 to 9.
std::string WithoutDigits(std::string_view text);

}  // namespace qrl
