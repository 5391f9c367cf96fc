#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

// A terrain set of a tile set.
struct WangSet {
  std::string name;
  int32_t kind = 0;  // 0 edge, 1 corner, 2 mixed
  bool operator==(const WangSet&) const = default;
};

}  // namespace qrl
