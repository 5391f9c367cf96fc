#pragma once
// Picture files that any machine's picture can become: IFF ILBM, GIF (still,
// animated, or the palette's colour cycling as frames), a sheet of every
// frame, and raw packed pixels.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "retro/image.h"

namespace qrl {

class Document;

namespace exporter {

// FORM ILBM with BMHD, CMAP, CAMG, CRNG and BODY; at most 256 colours.
bool WriteIlbm(const Image& image, std::vector<uint8_t>& out, std::string& error);

// A GIF89a of the document's frames with their durations (one frame: a
// still picture). `transparent` is a colour number or -1.
bool WriteAnimatedGif(const Document& document, uint32_t layerMask, int32_t paletteSet, int32_t transparent,
                      std::vector<uint8_t>& out, std::string& error);
// A GIF89a whose frames show the chosen palette's colour cycling.
bool WriteCyclingGif(const Document& document, uint32_t layerMask, int32_t paletteSet, int32_t transparent,
                     std::vector<uint8_t>& out, std::string& error);

// Every frame composited with `layerMask` and laid out in reading order, as
// many across as fit in 4096 pixels; `columns` receives how many across.
std::unique_ptr<Document> WriteFrameSheet(const Document& document, uint32_t layerMask, int32_t& columns);

// The pixels packed at `bits` (1, 2, 4 or 8) a pixel from the high bit down,
// each row starting a new byte.
bool WriteRawPixels(const Image& image, int32_t bits, std::vector<uint8_t>& out, std::string& error);

}  // namespace exporter
}  // namespace qrl
