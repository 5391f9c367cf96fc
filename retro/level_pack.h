#pragma once
#include <cstdint>
#include <vector>

namespace qrl {

// A level file's bytes packed by kind (0 plain, 1 Kosinski padded to an even
// length, 2 moduled Kosinski, 3 Enigma, 4 Nemesis; any other kind plain).
std::vector<uint8_t> PackLevelFile(int32_t kind, const std::vector<uint8_t>& bytes);
// Unpacks by kind into `out` (emptied first); false when the data doesn't
// decode. Plain (and unknown kinds) copy the bytes.
bool UnpackLevelFile(int32_t kind, const std::vector<uint8_t>& bytes, std::vector<uint8_t>& out);

}  // namespace qrl
