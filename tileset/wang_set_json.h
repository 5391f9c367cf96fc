#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "tileset/wang_set.h"

namespace qrl {

// A tile set's terrain sets as the compact JSON text the project file keeps:
// an array of {"name","type","colours","tiles"} objects, each tile an array of
// its number, the eight Wang-id bytes and, when it has one, its probability.
// A set or terrain with a tile that stands for it ends with "tile", its
// number (read back as -1 where missing). An empty list gives "[]".
std::string WriteWangSetsJson(const std::vector<WangSet>& sets);

// Reads a text written by WriteWangSetsJson into `sets` (emptied first). An
// empty text is no sets. Returns false, with no sets and `error` (when given)
// set to the reason, when the text is not JSON or not an array; members of the
// wrong type fall back to their defaults.
bool ReadWangSetsJson(std::string_view text, std::vector<WangSet>& sets,
                      std::string* error = nullptr);

}  // namespace qrl
