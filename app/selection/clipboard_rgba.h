#pragma once
// The pictures the clipboard commands put on the system clipboard: pixels
// turned into RGBA by the copy rule, and the picture put there.
#include <cstdint>
#include <vector>

#include "base/rgb.h"

namespace qrl {

struct EditState;

// Says in the status line that copying failed.
inline constexpr const char* kCopyFailed = "Couldn't copy to the clipboard. Another program may be using it.";

// RGBA pixels on the system clipboard (or on the stand-in `edit` holds for
// tests); false when it refused them.
bool PutClipboardRgba(EditState& edit, const std::vector<uint8_t>& rgba, uint32_t w, uint32_t h);

// Colour numbers as RGBA by the copy rule: negative numbers, and the
// see-through number when it copies as transparent, give (0, 0, 0, 0);
// others take the shown colour (the last one past the end), opaque.
std::vector<uint8_t> NumbersToClipboardRgba(const std::vector<int32_t>& numbers, const std::vector<Rgb>& palette,
                                            int32_t seeThrough, bool seeThroughTransparent);
// Packed colours (red low) as RGBA bytes.
std::vector<uint8_t> ColoursToClipboardRgba(const std::vector<uint32_t>& colours);

}  // namespace qrl
