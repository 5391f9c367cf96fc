#include "palette/copper.h"

#include <algorithm>

namespace qrl {

void CopperList::Sort() {
  std::stable_sort(changes.begin(), changes.end(),
                   [](const CopperChange& a, const CopperChange& b) { return a.line < b.line; });
}

}  // namespace qrl
