#pragma once
#include <string>
#include <vector>

#include "palette/rgb.h"

namespace qrl {

// One colour-cycle range of a palette.
struct CycleRange {
  int32_t first = 0;          // first slot
  int32_t last = 0;           // last slot
  float stepsPerSecond = 4.0f;
  bool reverse = false;
  bool on = true;
  uint8_t kind = 0;           // 0 range of slots, 1 chosen slots, 2 one slot with its own colours, 3 hue shift
  bool bounce = false;
  bool smooth = false;
  int32_t framesPerStep = 0;  // 0: timed by stepsPerSecond
  int32_t rateHz = 50;        // display rate, 50 or 60
  float phase = 0.0f;         // steps in
  std::string name;
  std::vector<int32_t> slots; // chosen slots (kind 1)
  std::vector<Rgb> colours;   // own colours (kind 2)
  bool throughHue = false;
  float hueTurn = 360.0f;     // degrees a loop
  float saturationPulse = 0.0f;
  float brightnessPulse = 0.0f;
  int32_t hueSteps = 24;      // steps a loop
  bool operator==(const CycleRange&) const = default;
};

// One palette set of a document.
struct Palette {
  static constexpr size_t kMaxColours = 256;
  static constexpr size_t kMaxBankColours = 3840;

  std::string name;
  std::vector<Rgb> colours;      // at most 256
  std::vector<CycleRange> cycles;
  std::vector<Rgb> bankColours;  // at most 3,840: colour numbers 256 and up

  // Splits a flat colour list: the first 256 go to colours, the rest (cut to
  // 3,840) to bankColours.
  void SetColours(const std::vector<Rgb>& list);
  bool operator==(const Palette&) const = default;
};

}  // namespace qrl
