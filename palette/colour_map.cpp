/*
 * Builds and applies tables that renumber palette colours. Each Make function returns a
 * permutation of the first `size` numbers, so no two colours share a place until a smaller palette
 * size forces it. MapColourNumber does the clamping for one-byte tables, colour lists and cycle
 * ranges alike, which keeps their numbering in step. Colour lists differ in one way:
 * ColourMapSources drops a colour whose entry is past the new size instead of clamping it. Nothing
 * is stored between calls, and CheckColourMap is a separate step that the other functions do not
 * run.
 */
#include "palette/colour_map.h"

#include <algorithm>
#include <numeric>

#include "palette/colour_convert.h"

namespace qrl {

int32_t ClampColourMapSize(int32_t newSize) { return std::clamp(newSize, 1, 256); }

int32_t MapColourNumber(const ColourNumberMap& map, int32_t newSize, int32_t number) {
  int32_t last = ClampColourMapSize(newSize) - 1;
  if (number >= 0 && size_t(number) < map.size()) return std::clamp(map[size_t(number)], 0, last);
  // Only the upper end is bounded here, so a negative number comes back unchanged.
  return std::min(number, last);
}

std::array<uint8_t, 256> ColourMapTable(const ColourNumberMap& map, int32_t newSize) {
  std::array<uint8_t, 256> table{};
  // The cast loses nothing: i is never negative and the size is at most 256, so the value fits
  // 0..255.
  for (int32_t i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(MapColourNumber(map, newSize, i));
  return table;
}

static ColourNumberMap Identity(int32_t size) {
  ColourNumberMap map(size_t(std::max(size, 0)));
  std::iota(map.begin(), map.end(), 0);
  return map;
}

ColourNumberMap MakeMoveColourMap(int32_t size, int32_t from, int32_t to) {
  ColourNumberMap map = Identity(size);
  if (from < 0 || to < 0 || from >= size || to >= size || from == to) return map;
  // The colours between the two places each shift by one to close the gap: for a move from 2 to 5,
  // entries 3, 4 and 5 become 2, 3 and 4, and entry 2 then becomes 5.
  if (from < to)
    for (int32_t i = from + 1; i <= to; ++i) map[size_t(i)] = i - 1;
  else
    for (int32_t i = to; i < from; ++i) map[size_t(i)] = i + 1;
  map[size_t(from)] = to;
  return map;
}

ColourNumberMap MakeSwapColourMap(int32_t size, int32_t a, int32_t b) {
  ColourNumberMap map = Identity(size);
  if (a >= 0 && b >= 0 && a < size && b < size) std::swap(map[size_t(a)], map[size_t(b)]);
  return map;
}

ColourNumberMap MakeGatherColourMap(const std::vector<uint64_t>& uses, int32_t size, int32_t seeThrough,
                              int32_t& used) {
  ColourNumberMap map(size_t(std::max(size, 0)));
  // A number past the end of `uses` counts as unused. A see-through number outside the palette is
  // never reached by the loops, so it adds nothing to `used`.
  auto kept = [&](int32_t i) { return i == seeThrough || (size_t(i) < uses.size() && uses[size_t(i)] > 0); };
  used = 0;
  for (int32_t i = 0; i < size; ++i)
    if (kept(i)) map[size_t(i)] = used++;
  // The unused colours continue from `used`. If that count is then taken as the new size, their
  // entries lie at or past it and ColourMapSources drops them.
  int32_t next = used;
  for (int32_t i = 0; i < size; ++i)
    if (!kept(i)) map[size_t(i)] = next++;
  return map;
}

const char* ColourSortName(ColourSortKind kind) {
  switch (kind) {
    case ColourSortKind::Hue: return "By hue (greys last)";
    case ColourSortKind::Brightness: return "By brightness";
    case ColourSortKind::Saturation: return "By saturation";
    case ColourSortKind::MostUsed: return "Most used first";
  }
  return "";
}

double ColourSortKey(Rgb colour, ColourSortKind kind, uint64_t uses) {
  Hsv hsv = RgbToHsv(colour);
  switch (kind) {
    // Hues are in degrees, so 1000 puts greys behind every colour. The small value term only
    // orders colours of equal hue, darker first.
    case ColourSortKind::Hue: return hsv.s < 0.08f ? 1000.0 + hsv.v : hsv.h + 0.001 * hsv.v;
    case ColourSortKind::Brightness: return 0.299 * colour.r + 0.587 * colour.g + 0.114 * colour.b;
    case ColourSortKind::Saturation: return hsv.s;
    case ColourSortKind::MostUsed: return -double(uses);
  }
  return 0;
}

ColourNumberMap MakeSortColourMap(const std::vector<Rgb>& colours, int32_t size, int32_t from, int32_t to,
                            ColourSortKind kind, const std::vector<uint64_t>& uses) {
  ColourNumberMap map = Identity(size);
  // Without this return, an empty palette would give std::clamp an upper bound of -1, below its
  // lower bound.
  if (size <= 0) return map;
  int32_t lo = std::clamp(std::min(from, to), 0, size - 1);
  int32_t hi = std::clamp(std::max(from, to), 0, size - 1);
  std::vector<std::pair<double, int32_t>> run;
  for (int32_t i = lo; i <= hi; ++i) {
    Rgb c = size_t(i) < colours.size() ? colours[size_t(i)] : Rgb{};
    uint64_t n = size_t(i) < uses.size() ? uses[size_t(i)] : 0;
    run.push_back({ColourSortKey(c, kind, n), i});
  }
  std::stable_sort(run.begin(), run.end(), [](auto& a, auto& b) { return a.first < b.first; });
  // The run holds old numbers in their new order, and the map needs the reverse: the old number is
  // the index and its place in the run is the entry.
  for (size_t j = 0; j < run.size(); ++j) map[size_t(run[j].second)] = lo + int32_t(j);
  return map;
}

std::vector<int32_t> ColourMapSources(size_t listSize, int32_t oldSize, const ColourNumberMap& map,
                                      int32_t newSize) {
  newSize = ClampColourMapSize(newSize);
  std::vector<int32_t> from(size_t(newSize), -1);
  const int32_t n = int32_t(std::min<int64_t>(oldSize, int64_t(listSize)));
  for (int32_t i = 0; i < n; ++i) {
    // This must look at the raw entry, because MapColourNumber would clamp it onto the last slot.
    // A number beyond the map's end is not dropped and does get clamped.
    if (size_t(i) < map.size() && map[size_t(i)] >= newSize) continue;  // dropped
    const int32_t target = MapColourNumber(map, newSize, i);
    if (from[size_t(target)] < 0) from[size_t(target)] = i;
  }
  return from;
}

std::vector<Rgb> RemapColourList(const std::vector<Rgb>& colours, int32_t oldSize, const ColourNumberMap& map,
                                 int32_t newSize) {
  Palette list;
  list.colours = colours;
  list.RenumberColours(ColourMapSources(colours.size(), oldSize, map, newSize), Rgb{0, 0, 0});
  // A member of a local is not moved implicitly on return, so std::move avoids copying the list.
  return std::move(list.colours);
}

void RemapCycleRanges(std::vector<CycleRange>& cycles, const ColourNumberMap& map, int32_t newSize,
                      std::vector<std::string>& messages) {
  for (CycleRange& range : cycles) {
    std::string shown = range.name.empty() ? "a colour cycle" : "\"" + range.name + "\"";
    if (range.kind == 1) {
      for (uint8_t& slot : range.slots) slot = uint8_t(MapColourNumber(map, newSize, slot));
      continue;
    }
    if (range.kind == 2) {
      if (range.firstSlot >= 0) range.firstSlot = MapColourNumber(map, newSize, range.firstSlot);
      continue;
    }
    int32_t lo = std::min(range.firstSlot, range.lastSlot);
    int32_t hi = std::max(range.firstSlot, range.lastSlot);
    std::vector<int32_t> mapped;
    for (int32_t i = lo; i <= hi; ++i) mapped.push_back(MapColourNumber(map, newSize, i));
    // The new numbers must rise by exactly one. Reversed neighbours, or two colours clamped onto
    // one slot, therefore count as apart. Ends given high to low come back low to high.
    bool together = true;
    for (size_t j = 1; j < mapped.size(); ++j)
      if (mapped[j] != mapped[j - 1] + 1) together = false;
    if (mapped.empty()) continue;
    if (together) {
      range.firstSlot = mapped.front();
      range.lastSlot = mapped.back();
    } else if (range.kind == 0) {
      range.kind = 1;
      // The slots stay in old slot order, so each colour still has the same neighbours in the
      // cycle.
      range.slots.assign(mapped.begin(), mapped.end());
      messages.push_back(shown + " now uses chosen slots, since its colours moved apart.");
    } else {
      messages.push_back(shown + " covers colours that moved apart; check its range.");
    }
  }
}

// Stops at the first problem found and leaves `error` untouched when the map passes.
bool CheckColourMap(const ColourNumberMap& map, std::string& error) {
  if (map.empty()) {
    error = "The colour map is empty, so no colour would have a place to go.";
    return false;
  }
  if (map.size() > 256) {
    error = "The colour map has " + std::to_string(map.size()) +
            " entries, but a palette holds at most 256 colours.";
    return false;
  }
  for (size_t i = 0; i < map.size(); ++i)
    if (map[i] < 0 || map[i] > 255) {
      error = "The colour map sends colour " + std::to_string(i) + " to " + std::to_string(map[i]) +
              ", which is not a colour number (0 to 255).";
      return false;
    }
  return true;
}

}  // namespace qrl
