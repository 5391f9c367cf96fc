#pragma once
#include <string>

namespace qrl {

// The status line at the foot of the window (Shell::status): the last message
// and the interface time until which it shows (App::SetStatus sets both).
struct StatusLine {
  std::string text;
  double until = 0;
};

}  // namespace qrl
