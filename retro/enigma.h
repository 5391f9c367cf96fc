#pragma once
// Enigma, the compression Mega Drive games keep tables of 16-bit tile words
// in (plane maps, block definitions).
//
// A 6-byte header: the inline width n (low bits of an inline value), the flag
// mask (bits 4..0 for word bits 15..11 that inline values carry), the
// incrementing value and the constant value (both big-endian). Then a bit
// stream, most significant bit first, of entries: 00 kkkk = k + 1 words
// counting up from the incrementing value (which keeps counting for later
// entries); 01 kkkk = k + 1 constant values; 100 / 101 / 110 kkkk v = k + 1
// words from the inline value v, repeated / rising / falling by 1; 111 kkkk
// (k < 15) and k + 1 inline values = those values; 1111111 ends. The stream is
// padded with zero bits, then zero bytes to an even length after the header.
// Words are written high byte first; all arithmetic wraps at 16 bits.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qrl::codec {

// The header and stream of the big-endian words of `data` (an odd last byte is
// dropped). The constant value is the most frequent word (the smallest of
// equals), the incrementing value the word starting the longest counting
// chain (the smallest of equals); no input gives 00 00 00 00 00 00 FE 00.
// Never fails.
std::vector<uint8_t> EnigmaCompress(const uint8_t* data, size_t size);

// Decodes a stream into words, high byte first. False, with `out` untouched,
// for an input of 5 bytes or fewer or an inline width above 16. Otherwise
// `out` is cleared and true returned when the stream reaches its end entry;
// a stream that runs out first is refused with `out` holding what was
// decoded (the entry cut short decoded with zero bits). Never reads past
// `size`.
bool EnigmaDecompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

}  // namespace qrl::codec
