#pragma once
// Colour cycling turned into frames, for machines without palette animation:
// one frame a step of the loop, the palette fixed and the pixels changed.
#include <cstdint>
#include <memory>
#include <string>

#include "document/document.h"

namespace qrl {

class Progress;

// A new picture of the document's machine, screen mode and size with one
// frame for each step of palette set `paletteSet`'s cycling (sampled at `rate`
// frames a second, MakeCycleSteps), each the current frame flattened through
// `layerMask` with every cycled colour number replaced by the number of the
// nearest colour of the fixed palette, and lasting its step's time. Null with
// a sentence in `error` when nothing cycles, when there are more than 256
// steps, or ("Cancelled.") when `progress` (may be null) asks to stop.
// `notes` says when cycled colours are not in the palette and when the loop
// was cut at 4,096 frames.
std::unique_ptr<Document> MakeCycleFrames(const Document& document, uint32_t layerMask, int32_t paletteSet,
                                          int32_t rate, std::string& notes, std::string& error,
                                          Progress* progress = nullptr);

}  // namespace qrl
