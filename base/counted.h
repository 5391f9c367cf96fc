#pragma once
// A count with its noun, for messages: "1 pixel", "0 pixels", "12 pixels".
#include <string>
#include <string_view>

namespace qrl {

inline std::string CountOf(long long n, std::string_view one, std::string_view many) {
  std::string text = std::to_string(n);
  text += ' ';
  text += n == 1 ? one : many;
  return text;
}

}  // namespace qrl
