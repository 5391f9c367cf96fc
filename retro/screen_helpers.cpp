#include "retro/screen_helpers.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "document/document.h"
#include "machines/builtin_systems.h"
#include "retro/packed_words.h"

namespace qrl::exporter {

std::bitset<256> UsedColours(const Image& image) {
  std::array<bool, 256> seen{};
  for (uint8_t colour : image.pixels) seen[colour] = true;
  std::bitset<256> used;
  for (size_t i = 0; i < seen.size(); ++i) used[i] = seen[i];
  return used;
}

int32_t CountUsedColours(const Image& image) { return int32_t(UsedColours(image).count()); }

bool MapToModeColours(const Image& image, int32_t modeColours, const std::vector<Rgb>* table, ColourMap& map,
                      std::string& error) {
  // A machine whose fixed table is exactly the mode's colours needs no range
  // check: every palette colour has a machine colour to go to.
  if (table == nullptr && image.document != nullptr) {
    const SystemProfile& machine = image.document->system;
    if (machine.model == ColourModel::Table && int32_t(machine.table.size()) == modeColours) table = &machine.table;
  }
  if (table != nullptr) {
    for (size_t i = 0; i < map.size(); ++i)
      map[i] = i < image.palette.size() ? NearestColour(*table, image.palette[i]) : 0;
    return true;
  }
  for (size_t i = 0; i < map.size(); ++i) map[i] = int32_t(i);
  const std::bitset<256> used = UsedColours(image);
  for (int32_t i = std::max(modeColours, 0); i < 256; ++i) {
    if (!used[size_t(i)]) continue;
    char text[160];
    std::snprintf(text, sizeof text, "This mode has %d colours (palette colours 0-%d), and the picture uses colour %d.",
                  int(modeColours), int(modeColours - 1), int(i));
    error = text;
    return false;
  }
  return true;
}

std::string ScreenModeName(const Image& image) { return image.document ? image.document->mode.name : std::string(); }

std::vector<uint8_t> PackPixels(const Image& image, const ColourMap& map, int32_t bits) {
  const size_t width = size_t(std::max(image.width, 0)), height = size_t(std::max(image.height, 0));
  const size_t rowBytes = (width * size_t(bits) + 7) / 8;
  const uint32_t mask = (1u << bits) - 1;
  std::vector<uint8_t> out(rowBytes * height);
  // The map as bytes; where it leaves every colour number's low bits as they
  // are, the rows are packed as they stand.
  std::array<uint8_t, 256> table;
  bool same = true;
  for (size_t i = 0; i < table.size(); ++i) {
    table[i] = uint8_t(uint32_t(map[i]) & mask);
    same = same && table[i] == (i & mask);
  }
  std::vector<uint8_t> mapped(same ? 0 : width);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = image.pixels.data() + y * width;
    if (!same) {
      for (size_t x = 0; x < width; ++x) mapped[x] = table[row[x]];
      row = mapped.data();
    }
    words::PackRow(row, width, bits, out.data() + y * rowBytes);
  }
  return out;
}

std::vector<Rgb> MachineColours(std::string_view group, std::string_view name, std::string_view modePrefix) {
  for (const SystemProfile& machine : BuiltInSystems()) {
    if (machine.group != group || machine.name != name) continue;
    if (!modePrefix.empty()) {
      for (const ScreenMode& mode : machine.modes) {
        if (std::string_view(mode.name).starts_with(modePrefix) && !mode.colours.empty()) return mode.colours;
      }
    }
    return machine.table;
  }
  return {};
}

int32_t NearestColour(const std::vector<Rgb>& table, Rgb colour) {
  int32_t best = 0;
  int64_t bestDistance = -1;
  for (size_t i = 0; i < table.size(); ++i) {
    const int64_t dr = int64_t(table[i].r) - colour.r;
    const int64_t dg = int64_t(table[i].g) - colour.g;
    const int64_t db = int64_t(table[i].b) - colour.b;
    const int64_t distance = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
    if (bestDistance < 0 || distance < bestDistance) {
      best = int32_t(i);
      bestDistance = distance;
    }
  }
  return best;
}

GroupColourCounts TwoMostUsedColours(const int32_t* eight) {
  std::array<int32_t, 16> counts{};
  GroupColourCounts group;
  for (size_t k = 0; k < 8; ++k)
    if (counts[size_t(eight[k] & 15)]++ == 0) ++group.different;
  int32_t firstCount = 0, secondCount = 0;
  for (int32_t c = 0; c < 16; ++c) {
    const int32_t n = counts[size_t(c)];
    if (n > firstCount) {
      group.second = group.first;
      secondCount = firstCount;
      group.first = c;
      firstCount = n;
    } else if (n > secondCount) {
      group.second = c;
      secondCount = n;
    }
  }
  return group;
}

std::string ScreenSizeMessage(const char* what, const char* sizes, const Image& image) {
  return std::string(what) + " needs an image of " + sizes + "; this one is " + std::to_string(image.width) + " x " +
         std::to_string(image.height) + ".";
}

int32_t ModeNumberAfter(std::string_view modeName, std::string_view word) {
  if (!modeName.starts_with(word)) return -1;
  const std::string rest(modeName.substr(word.size()));
  int number = -1;
  if (std::sscanf(rest.c_str(), " %d", &number) != 1 || number < 0) return -1;
  return number;
}

}  // namespace qrl::exporter
