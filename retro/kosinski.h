#pragma once
// Kosinski, the byte-oriented LZ77 compression Mega Drive games keep level
// data and art in, and the moduled form that cuts a file into modules of
// 4,096 bytes compressed one after another.
//
// A stream is 16-bit descriptor words (low byte first, used from bit 0 up)
// mixed with data bytes. Tokens: 1 = a literal byte; 0 0 h l + byte b = an
// inline copy of 2 + (h x 2 + l) bytes from 256 - b back (b = 0: 256);
// 0 1 + lo, hi [, c] = a full copy from 8192 - (((hi & 0xF8) << 5) | lo)
// back, of (hi & 7) + 2 bytes, or when hi & 7 is 0 of c + 1 bytes (c = 0 ends
// the stream, c = 1 does nothing). The next descriptor is read as soon as the
// 16th bit of one is used, before that token's data bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qrl::codec {

// The matches found at one input position: the longest (nearest among equal
// lengths) within 8,192 bytes back, and the longest within 256 bytes back.
// Zeros mean no match. Lengths are 2 to 256.
struct KosinskiMatch {
  int32_t length = 0;
  int32_t distance = 0;
  int32_t nearLength = 0;
  int32_t nearDistance = 0;
};

// One record a position. Candidates come from chains of equal two-byte
// values, latest first, at most 4,096 a position; a match stops at 256 bytes
// or the end of the input. The last position's record is always empty.
std::vector<KosinskiMatch> KosinskiFindMatches(const uint8_t* data, size_t size);

// Appends the shortest stream the matches allow (literal 9 bits, inline copy
// 12, full copy 18 up to 9 bytes and 26 beyond) after whatever `out` holds,
// ending with the end marker 0 1 00 F0 00. Never fails.
void KosinskiCompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

// Clears `out` and decodes one stream from the start of `data`. True only when
// it reaches its end marker; false for an input shorter than its first
// descriptor, a stream that runs out first, or a copy reaching back before
// the first output byte, with `out` holding what was decoded until then.
// Never reads past `size` and never reads after the end marker. `used`, when
// given, receives the bytes the stream took (up to and including the end
// marker; `size` when it ran out); it is left alone when a copy is refused.
bool KosinskiDecompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out, size_t* used = nullptr);

// Unpacked bytes in one module of the moduled form.
constexpr size_t kKosinskiModuleSize = 4096;

// The moduled form: a big-endian word holding the unpacked length (its low 16
// bits; the form keeps 65,535 bytes at most), then one stream a module of
// 4,096 bytes (the last shorter; an empty input still has one, of nothing),
// each but the last followed by zero bytes until its end lies a multiple of
// 16 bytes after the header; one more zero byte when the total is odd.
std::vector<uint8_t> KosinskiModuledCompress(const uint8_t* data, size_t size);

// Clears `out` and decodes a moduled file: true when the modules decode and
// give exactly the length of the header. Stops after the module that reaches
// that length; a file that ends first, a damaged module, or a module that runs
// past the length is refused, with `out` holding what was decoded.
bool KosinskiModuledDecompress(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

}  // namespace qrl::codec
