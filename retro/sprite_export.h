#pragma once
// A document's sprites as game data for a machine's sprite hardware: the
// patterns (every used cel in the machine's bit layout), the tables (poses
// and animations as 16-bit words that point into the patterns) and the
// palette in the machine's colour format.
//
// The tables, every value a 16-bit word (cut to its low 16 bits) in the
// format's byte order:
//   sprite count; then for each sprite: origin x, origin y, frame count,
//   animation count, its frames, its animations.
//   Frames: the poses in order, then one frame for each distinct cel that a
//   step without a pose shows (in order of first use), which holds that cel
//   at minus the origin. A frame is its piece count, then each piece as x,
//   y, the first pattern of its cel, a byte of flags (bit 0 flip x, bit 1
//   flip y) and a byte with its cel's palette group: 8 bytes a piece.
//   Animations: loop mode, step count, then each step as frame, length in
//   game frames (at least 1), offset x, offset y, move count, then each move
//   as piece, dx, dy.
// Colour numbers are taken as they are, in groups of the format's colours per
// group (4, 16, 2 ...): a cel takes one group, and the first colour of each
// group is transparent.
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

class Document;

// One row of the hardware sprite format table.
struct SpriteFormat {
  int32_t kind = 0;        // what ExportSprites takes
  std::string name;        // shown in the export dialog
  std::string machine;     // the SpriteHardwareRules row that applies; empty none
  bool bigEndian = false;  // the tables' words most significant byte first
};

// The thirteen formats: 0 raw bytes, 1 NES, 2 Game Boy, 3 Game Boy Color,
// 4 Master System, 5 Mega Drive, 6 SNES, 7 PC Engine, 8 C64 hires, 9 C64
// multicolour, 10 Amiga, 11 Spectrum Next 8-bit, 12 Spectrum Next 4-bit.
// Built on first use.
const std::vector<SpriteFormat>& SpriteFormats();

struct SpriteExportData {
  std::vector<uint8_t> patterns;
  std::vector<uint8_t> tables;
  std::vector<uint8_t> palette;  // empty when the machine keeps no palette file
  std::string summary;           // one line: format, pattern count, word order
  std::vector<std::string> notes;
};

// Every sprite of the document (cels read through CelPixels with
// `layerMask`) in format `kind`. False with one sentence in `error` for an
// unknown kind, a document without sprites, or the first cel whose size or
// colours the format cannot take; `out` is then partly filled and to be
// dropped.
bool ExportSprites(const Document& document, uint32_t layerMask, int32_t kind, SpriteExportData& out,
                   std::string& error);

// Appends one 8 x 8 tile of values (one byte a pixel, the top-left at
// `pixels`, rows `stride` bytes apart) in the layout of kinds 1 to 6; other
// kinds append nothing. A plane byte holds one row, the leftmost pixel in
// bit 7.
//   1 NES: plane 0 rows 0-7, then plane 1 rows 0-7 (16 bytes).
//   2, 3 Game Boy: each row as plane 0, plane 1 (16 bytes).
//   4 Master System: each row as planes 0 to 3 (32 bytes).
//   5 Mega Drive: each row as 4 bytes of two pixels, the left one high (32).
//   6 SNES: rows as planes 0 and 1, then rows as planes 2 and 3 (32 bytes).
void EncodeSpriteTile(int32_t kind, const uint8_t* pixels, int32_t stride, std::vector<uint8_t>& out);

}  // namespace qrl
