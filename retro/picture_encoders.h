#pragma once
// Picture files that any machine's picture can become: IFF ILBM, GIF (still,
// animated, or the palette's colour cycling as frames), a sheet of every
// frame, and raw packed pixels; and the Atari ST's Degas and the C64's Koala
// and Art Studio pictures.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "retro/image.h"

namespace qrl {

class Document;

namespace exporter {

// Appends one row compressed as PackBits (ByteRun1): runs of three or more
// equal bytes (up to 128) as 1 - n and the byte, everything else as literals
// of up to 128 bytes (length - 1, then the bytes). -128 is never written.
void PackBits(const std::vector<uint8_t>& row, std::vector<uint8_t>& out);

// A Degas picture of 320 x 200 (16 colours), 640 x 200 (4) or 640 x 400 (2):
// the resolution word (bit 15 when compressed), 16 palette words of 3 bits a
// gun, the planes (interleaved words, or each plane row PackBits-compressed),
// then the Elite colour-cycling block from the first four cycle ranges.
bool WriteDegas(const Image& image, bool compressed, std::vector<uint8_t>& out, std::string& error);

// FORM ILBM with BMHD, CMAP, CAMG, CRNG and BODY; at most 256 colours.
bool WriteIlbm(const Image& image, std::vector<uint8_t>& out, std::string& error);

// A GIF89a of the document's frames with their durations (one frame: a
// still picture). `transparent` is a colour number or -1. The first frame
// is whole; each after it is the rectangle that changed, its pixels that
// stay the same see-through, so players show exactly the document's frames.
// The first frame keeps the document's colour numbers; in the others, numbers
// that look the same in the frame's table are written as the lowest of them
// that the frames use (with colours all different, the numbers stay the
// document's). With `mergeColours`, colour numbers that look the same (in every frame's
// table) become one and numbers no frame uses are dropped, the rest
// renumbered from 0: a smaller file that shows the same frames, but whose
// colour numbers are no longer the document's.
bool WriteAnimatedGif(const Document& document, uint32_t layerMask, int32_t paletteSet, int32_t transparent,
                      std::vector<uint8_t>& out, std::string& error, bool mergeColours = false);
// A GIF89a of a true-colour document's frames in their own colours, every
// one exact and nothing transparent, as WriteAnimatedGif writes frames: for
// frames that show at most 256 colours and no see-through pixel (alpha below
// 128). False otherwise, `out` untouched and `error` saying which ("It shows
// more than 256 colours." or "Some of its pixels are see-through."): such a
// picture is written from a palette copy, one entry kept for see-through.
bool WriteTrueColourGif(const Document& document, uint32_t layerMask, std::vector<uint8_t>& out, std::string& error);
// A GIF89a whose frames show the chosen palette's colour cycling: the first
// frame whole, each after it only where colours changed, as above.
bool WriteCyclingGif(const Document& document, uint32_t layerMask, int32_t paletteSet, int32_t transparent,
                     std::vector<uint8_t>& out, std::string& error);

// The C64's Koala multicolour picture (160 x 200, 10,003 bytes): at most
// three colours a 4 x 8 cell besides the background, the screen mode's
// shared colour (0 when it has none).
bool WriteKoala(const Image& image, std::vector<uint8_t>& out, std::string& error);

// The C64's Art Studio hires picture (320 x 200, 9,009 bytes): at most two
// colours an 8 x 8 cell.
bool WriteArtStudio(const Image& image, std::vector<uint8_t>& out, std::string& error);

// Every frame composited with `layerMask` and laid out in reading order, as
// many across as fit in 4096 pixels; `columns` receives how many across. The
// sheet is at most 4096 rows high; frames that do not fit under them are left
// out. Its palettes and see-through colour are the document's.
std::unique_ptr<Document> WriteFrameSheet(const Document& document, uint32_t layerMask, int32_t& columns);

// The pixels packed at `bits` (1, 2, 4 or 8) a pixel from the high bit down,
// each row starting a new byte.
bool WriteRawPixels(const Image& image, int32_t bits, std::vector<uint8_t>& out, std::string& error);

}  // namespace exporter
}  // namespace qrl
