#pragma once
#include <cstdint>
#include <string>

#include "document/document.h"

namespace qrl {

// Merges layer `layerIndex` onto the layer below it in every frame and removes
// it: an adjustment layer is applied to the pixels beneath, two object layers
// pool their objects (still editable), anything else is composited with the
// upper layer's opacity and blend mode baked in. Records no undo step. False,
// with the document untouched and a sentence in `error`, when there is no
// layer below or the layer below is an adjustment layer.
bool MergeDown(Document& document, int32_t layerIndex, std::string& error);

}  // namespace qrl
