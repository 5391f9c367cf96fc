#pragma once
#include <string>
#include <vector>

#include "palette/colour_reduction.h"

namespace qrl::testing {

// A progress listener for tests: keeps every fraction reported and asks to
// stop once one reaches `stopAt`.
struct RecordingProgress : ReductionProgress {
  double stopAt = 2;
  std::vector<double> heard;
  void SetText(const std::string&) override {}
  bool Report(double fraction) override {
    heard.push_back(fraction);
    return fraction < stopAt;
  }
};

}  // namespace qrl::testing
