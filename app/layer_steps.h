#pragma once
#include <cstdint>
#include <string>

#include "document/document.h"
#include "document/undo_stack.h"

namespace qrl {

// Pushes the step of a layer just added at `index`: undo removes the layer
// with its id and makes current min(currentBefore, layer count - 1); redo
// inserts a copy of it at `index` again.
void PushLayerAddStep(UndoStack& undo, const std::string& label, const Layer& added, int32_t index,
                      int32_t currentBefore);

}  // namespace qrl
