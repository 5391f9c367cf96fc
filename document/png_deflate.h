#pragma once
// A deflate writer of our own for the large colour-number pictures PNG
// writing deflates in pieces (a map's picture): much of such a picture is
// rows of tiles seen before, so a match is looked for first among the
// places whose next 32 bytes hash the same (the same tile row, and after it
// the row of the next cell), and only when none reaches that far among the
// last few places that share four bytes. Blocks are coded with Huffman codes
// made for each block, or stored when that is smaller.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qrl {

// Appends to `out` the raw deflate blocks (no zlib header) of in[from, to):
// matches may reach back into the 32 KB before `from`, as when the bytes
// before it were deflated into the same stream. With `last` the stream
// ends there (the final block); otherwise it ends with an empty stored
// block, so that the next piece's blocks start on a whole byte and pieces
// made side by side join into one stream. `in` holds at least `to` bytes
// and is read no further; to - from stays below 1 GB.
void DeflatePiece(const uint8_t* in, size_t from, size_t to, bool last, std::vector<uint8_t>& out);

}  // namespace qrl
