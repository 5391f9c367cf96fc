#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "document/document.h"
#include "document/undo_stack.h"

namespace qrl {

// Pushes the step of a layer just added at `index`: undo removes the layer
// with its id and makes current min(currentBefore, layer count - 1); redo
// inserts a copy of it at `index` again.
void PushLayerAddStep(UndoStack& undo, const std::string& label, const Layer& added, int32_t index,
                      int32_t currentBefore);

// Pushes a whole-document step: undo (redo) replaces the document with the
// copy before (after), keeping the document's file, bumping the layer-list
// and palette versions so every cached view is rebuilt, and marking it changed.
void PushDocumentStep(UndoStack& undo, const std::string& label, std::shared_ptr<const Document> before,
                      std::shared_ptr<const Document> after);

}  // namespace qrl
