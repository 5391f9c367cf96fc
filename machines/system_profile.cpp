/*
 * Answers questions about a machine's colours and screen modes, and judges whether a cell's
 * colours fit a mode. Names are matched exactly and a miss gives index 0, the same answer as a
 * match on the first entry, so a caller that must tell them apart has to check the name itself.
 * BrokenCellRule works from pixel counts alone and looks only at which colour numbers are present,
 * not how often.
 */
#include "machines/system_profile.h"

#include <algorithm>
#include <cstdio>

namespace qrl {

std::string SystemProfile::FullName() const {
  return group.empty() ? name : group + " " + name;
}

std::string SystemProfile::DescribeColours() const {
  char text[96];
  if (model == ColourModel::Table) {
    std::snprintf(text, sizeof text, "a fixed table of %d colours", int(table.size()));
  } else if (model == ColourModel::Hsv) {
    std::snprintf(text, sizeof text, "%d hues, %d saturation and %d brightness levels", hues,
                  saturations, brightnesses);
  } else {
    int32_t r = RedBits(), g = GreenBits(), b = BlueBits();
    if (r > 7 && g > 7 && b > 7) return "any 24-bit colour";
    // Damaged profiles may hold silly bit counts; keep the shift defined.
    int32_t sum = std::clamp(r, 0, 20) + std::clamp(g, 0, 20) + std::clamp(b, 0, 20);
    std::snprintf(text, sizeof text, "RGB%d%d%d (%lld colours)", r, g, b, 1LL << sum);
  }
  return text;
}

int32_t SystemProfile::ColoursForMode(const ScreenMode& mode) const {
  int32_t n = std::clamp(mode.maxColours, 2, 256);
  // The table limit comes after the clamp, so a table of one colour gives 1, below the usual 2.
  if (model == ColourModel::Table && !table.empty())
    n = std::min(n, int32_t(table.size()));
  return n;
}

int32_t SystemProfile::FindMode(const std::string& modeName) const {
  for (size_t i = 0; i < modes.size(); ++i)
    if (modes[i].name == modeName) return int32_t(i);
  return 0;
}

int32_t FindSystemIndex(const std::vector<SystemProfile>& systems, const std::string& fullName) {
  for (size_t i = 0; i < systems.size(); ++i)
    if (systems[i].FullName() == fullName) return int32_t(i);
  return 0;
}

std::string ExportIdForSystem(const SystemProfile& system) {
  if (!system.exports.empty()) return system.exports;
  if (system.name == "ZX Spectrum") return "spectrum";
  if (system.name == "ZX Spectrum Next") return "next";
  if (system.group == "Commodore" && system.name == "64") return "c64";
  if (system.group == "Atari" && system.name == "ST") return "atari";
  return "";
}

ScreenMode StandardScreenMode() {
  ScreenMode m;
  m.name = "Standard";
  m.width = 320;
  m.height = 200;
  m.maxColours = 16;
  return m;
}

SystemProfile FreshSystemProfile() {
  SystemProfile system;
  system.model = ColourModel::Bits;
  // The separate gun fields stay 0, so all three guns take these 3 bits: 512 colours.
  system.bits = 3;
  system.modes.push_back(StandardScreenMode());
  return system;
}

int32_t BrokenCellRule(const ScreenMode& mode, const CellHistogram& histogram) {
  const int32_t groupSize = mode.groupSize;
  const bool groups = groupSize > 0;
  const bool freeColour = groups && mode.freeColour >= 0;
  const int32_t freeKey = freeColour ? mode.freeColour % groupSize : -1;
  auto isFreeCopy = [&](int32_t c) { return freeColour && c % groupSize == freeKey; };

  bool keySeen[256] = {};
  int32_t keys = 0;
  int32_t firstGroup = -1;
  int32_t firstHalf = 0, secondHalf = 0;
  for (int32_t c = 0; c < 256; ++c) {
    if (histogram[size_t(c)] == 0 || c == mode.sharedColour) continue;
    // Copies of the free colour share one key: in groups of 8 with free colour 0, numbers 0, 8 and
    // 16 count once.
    int32_t key = isFreeCopy(c) ? freeKey : c;
    if (!keySeen[key]) {
      keySeen[key] = true;
      ++keys;
    }
    // Free copies neither set nor break the group. A second group returns at once, so 4 wins over
    // 3 when both apply.
    if (groups && !isFreeCopy(c)) {
      if (firstGroup < 0)
        firstGroup = c / groupSize;
      else if (c / groupSize != firstGroup)
        return 4;
    }
    if (groups) {
      if (c % groupSize < groupSize / 2)
        ++firstHalf;
      else
        ++secondHalf;
    }
  }
  if (keys > mode.cellColours) return 3;
  // Applies to exactly two counted colours: in groups of 4, numbers 1 and 2 pass, while 0 and 1
  // give 5.
  if (mode.halves && groupSize > 1 && keys == 2 && (firstHalf != 1 || secondHalf != 1)) return 5;
  return 0;
}

}  // namespace qrl
