#pragma once
// Nemesis, the compression Mega Drive games keep tile art in: 8 x 8 tiles of
// 4-bit pixels, 32 bytes each, as runs of 1 to 8 equal nibbles coded with a
// table of prefix codes of at most 8 bits, optionally after XORing each 4-byte
// pixel row with the one above.
//
// Stream: a big-endian word (bit 15 the XOR mode, bits 0-14 the tile count);
// the code table, ended by FF: a value byte 8v sets the nibble value v of the
// entries after it, an entry is ((run length - 1) << 4 | code length) and the
// code, right-aligned; then the codes, most significant bit first, the last
// byte filled with zero bits. 111111 escapes a run without a code: 3 bits of
// run length - 1 and 4 bits of the value follow.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace qrl::codec {

// One run before coding; ordered by value, then length.
struct NemesisRun {
  uint8_t value = 0;        // the nibble, 0 to 15
  uint8_t lengthLess1 = 0;  // run length - 1, 0 to 7
  auto operator<=>(const NemesisRun&) const = default;
};

// A code: its bits, right-aligned, and its length (1 to 8).
struct NemesisCode {
  int32_t bits = 0;
  int32_t length = 0;
  bool operator==(const NemesisCode&) const = default;
};

using NemesisFrequencies = std::map<NemesisRun, uint32_t>;
using NemesisCodes = std::map<NemesisRun, NemesisCode>;

struct NemesisTable {
  NemesisCodes codes;
  uint64_t bits = 0;  // the stream's length for that table, without padding
};

// How a run without a code of its own is written: the lengths of the pieces
// (each coded) in the order they are written, or none for the escape; and
// the bits it takes (13 for the escape).
struct NemesisSplit {
  std::vector<int32_t> pieces;
  uint32_t bits = 0;
};

// The stream for `data`, padded with zero bytes to whole tiles, in whichever
// mode gives the shorter stream (the plain one on a tie); no input gives
// 00 00 FF. Never fails; more than 32,767 tiles (1,048,544 bytes) is beyond
// the format, whose tile count then keeps only its low 15 bits.
std::vector<uint8_t> NemesisCompress(const uint8_t* data, size_t size);

// The stream in one mode, for input already a whole number of tiles.
std::vector<uint8_t> NemesisCompressMode(const std::vector<uint8_t>& tiles, bool xorMode);

// The table that gives the shortest stream of those tried: for each i from
// the number of runs that occur more than once down to 1, codes for the i most
// frequent of them, lengths by LimitedCodeLengths, codes handed out length by
// length around the escape. The empty table stands unless beaten.
NemesisTable NemesisBuildCodes(const NemesisFrequencies& frequencies);

// Code lengths of at most 8 bits for the frequencies, in their order (an
// optimal length-limited prefix code by package-merge); one frequency gets 1.
std::vector<int32_t> LimitedCodeLengths(const std::vector<uint32_t>& frequencies);

// The stream's length in bits with `codes`: header and end byte, the table,
// and every run coded by its code, its pieces or the escape.
uint64_t NemesisStreamBits(const NemesisFrequencies& frequencies, const NemesisCodes& codes);

// The cheapest way to write `run` (which has no code) as coded pieces of the
// same value, when that is under the escape's 13 bits.
NemesisSplit NemesisSplitRun(const NemesisCodes& codes, NemesisRun run);

// Clears `out` and decodes: true with 32 bytes a tile when the table and the
// codes decode to every tile (no tiles: true at once). The byte after a value
// byte is always read as an entry. False for an input under 2 bytes, a table
// that runs out or has a code length outside 1 to 8, a code matching nothing
// within 8 bits, or codes that run out before the last tile; `out` is then
// empty. Never reads past `size`; bytes after the last code are not looked
// at.
bool NemesisDecompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

}  // namespace qrl::codec
