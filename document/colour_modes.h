#pragma once
// Converting whole documents, every layer and every frame, between palette
// pictures and true-colour pictures, and the palette lock. The Document
// members RememberOpenedPalette and MainPalette are declared in document.h and
// defined in colour_modes.cpp. None of these records an undo step: callers keep
// a copy of the document for that.
#include <cstdint>
#include <string>
#include <vector>

#include "filters/palette_fit.h"
#include "document/document.h"

namespace qrl {

// Makes a palette picture true colour: every colour number of every layer in
// every frame becomes its frame's colour, opaque; the see-through colour and
// numbers past the palette become 0 (transparent black); without
// `seeThroughClear` the see-through colour stays opaque as well. Keeps the
// opened palette first. Does nothing at all to a true-colour picture.
void ToTrueColour(Document& document, bool seeThroughClear = true);

// Makes a true-colour picture a palette picture of `colours` (clamped to
// 2..256) colours made from its own: one entry stays for the see-through
// colour, which does not change. Returns true without change for a palette
// picture; false with "The colours couldn't be reduced." (and the document
// untouched) when the reduction fails.
bool ToPalette(Document& document, int32_t colours, std::string& error);

// Makes the picture a palette picture using exactly `palette`, fitting every
// 32-bit plane with the dither kind; the see-through colour becomes
// `seeThrough` clamped into the palette. A palette picture goes through true
// colour first and keeps the opened palette it had. Fails, with the document
// untouched, with "There's no palette to keep to." for fewer than 2 colours or
// "A palette has 256 colours at most." for more than 256.
bool KeepToPalette(Document& document, const std::vector<Rgb>& palette, int32_t seeThrough, DitherKind dither,
                   std::string& error);

// The palette lock: limits the palettes to their first `colours` colours
// (at most 256) and moves pixels of the colours cut off to the nearest colour
// left. Returns the number of pixels whose colour number changed; 0 when
// unlocking (colours below 1). Returns -1 with a message, the document
// untouched, for exactly 1 colour or when the see-through colour lies past the
// colours kept.
int32_t SetPaletteSize(Document& document, int32_t colours, std::string& error);

}  // namespace qrl
