#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

// One filter's kind and parameters. Adjustment layers, recipes and scripts keep
// these; the filter engine reads them.
struct FilterSettings {
  uint8_t kind = 0;
  float a = 0, b = 0, c = 0;
  int32_t n = 0;
  bool flag = false;
  float mix = 1.0f;
  int32_t channel = 0;
  float inBlack = 0, inWhite = 1, outBlack = 0, outWhite = 1;
  std::vector<float> curve;
  int32_t lutSize = 0;  // 0 none, else 2..129 steps an axis
  std::string lutPath;
  uint32_t lutFingerprint = 0;
  std::vector<uint16_t> lut;  // 3 x size^3 values
  // Not kept in project files.
  uint32_t colour = 0;
  int32_t dx = 0, dy = 0;
  bool eight = false;
  int32_t dither = 0;
  float strength = 1.0f;
  bool range = false;
  int32_t first = 0, last = 255;
  uint32_t seed = 0;
  std::vector<std::pair<int32_t, int32_t>> replacePairs;
  bool operator==(const FilterSettings&) const = default;
};

}  // namespace qrl
