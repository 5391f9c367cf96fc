#pragma once
#include <string>

namespace qrl {

// One row of a file dialog's type list: a label and one or more masks
// separated by semicolons ("*.png;*.gif"). The first row is the one chosen at
// first.
struct FileType {
  std::string label;
  std::string patterns;
};

}  // namespace qrl
