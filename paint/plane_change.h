#pragma once
// A whole new plane for the active layer at once (a filter's result): the
// changed 64 x 64 tiles found in one pass, each touched once for the undo
// step, the plane swapped in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

class Document;
class UndoStack;

// Makes `plane` (width x height values: colour numbers in a palette picture,
// 32-bit colours in a true-colour one) the active layer's plane on the
// current frame as one undo step labelled `label`, holding the 64 x 64 tiles
// whose values changed, before and after; the layer's dirty rectangle grows
// over the changed pixels and the document is marked changed. `changed` is
// the number of pixels whose value changed. When none did nothing happens;
// otherwise `plane` takes the layer's old plane, a buffer for the next
// change. False, with nothing changed, when there is no active layer, it is
// locked, or `plane` or the layer's plane of this kind is not of the
// picture's size.
bool ReplaceLayerPlane(Document& doc, UndoStack& undo, const std::string& label, std::vector<uint8_t>& plane,
                       size_t& changed);
bool ReplaceLayerPlane(Document& doc, UndoStack& undo, const std::string& label, std::vector<uint32_t>& plane,
                       size_t& changed);

}  // namespace qrl
