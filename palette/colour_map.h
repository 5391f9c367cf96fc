#pragma once
// Colour-number maps: entry i of a map is the new number of colour i. They
// move, swap, sort and gather the colours of a palette while the pixels
// follow, so that the picture keeps its look. Everything here is pure; the
// engine that applies a map to a whole document lives with the document.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "palette/palette.h"

namespace qrl {

using ColourNumberMap = std::vector<int32_t>;

// A new palette size clamped to 1..256.
int32_t ClampColourMapSize(int32_t newSize);

// The mapped value of an old colour number: its entry clamped into
// 0..newSize-1 when it lies inside the map, else the smaller of the number
// and newSize-1.
int32_t MapColourNumber(const ColourNumberMap& map, int32_t newSize, int32_t number);

// The 256-entry table of mapped values for one-byte colour numbers.
std::array<uint8_t, 256> ColourMapTable(const ColourNumberMap& map, int32_t newSize);

// Identity of `size` entries with `from` moved to `to` and the entries between
// shifted towards the gap; the identity when either is out of range.
ColourNumberMap MakeMoveColourMap(int32_t size, int32_t from, int32_t to);

// Identity of `size` entries with a and b exchanged when both are in range.
ColourNumberMap MakeSwapColourMap(int32_t size, int32_t a, int32_t b);

// The gather map of a palette of `size` colours: the colours whose use count
// is above 0, and the see-through colour, get 0, 1, 2 ... in order; `used`
// becomes their number; the others follow in order.
ColourNumberMap MakeGatherColourMap(const std::vector<uint64_t>& uses, int32_t size, int32_t seeThrough,
                              int32_t& used);

// How the Arrange popup sorts a run of colours.
enum class ColourSortKind : int32_t { Hue = 0, Brightness = 1, Saturation = 2, MostUsed = 3 };

// The menu text of a sort kind ("By hue (greys last)"); empty for others.
const char* ColourSortName(ColourSortKind kind);

// The ascending sort key of a colour: hue with greys (saturation below 0.08)
// last by value; brightness 0.299 r + 0.587 g + 0.114 b; saturation; or minus
// the colour's use count.
double ColourSortKey(Rgb colour, ColourSortKind kind, uint64_t uses);

// The map that sorts the run from..to (either order, each clamped into the
// first `size` colours) of `colours` by key, stably; numbers outside the run
// keep their own. `uses` may be shorter than the palette (missing counts 0).
ColourNumberMap MakeSortColourMap(const std::vector<Rgb>& colours, int32_t size, int32_t from, int32_t to,
                            ColourSortKind kind, const std::vector<uint64_t>& uses);

// Where each colour number of a list renumbered by the map comes from (-1:
// nowhere), by the rules of RemapColourList; `listSize` is the list's length.
std::vector<int32_t> ColourMapSources(size_t listSize, int32_t oldSize, const ColourNumberMap& map,
                                      int32_t newSize);

// A colour list renumbered by the map: newSize entries, black where no colour
// lands; old colours i below both oldSize and the list's length go to their
// mapped value unless their entry is at or past newSize (dropped); the lowest
// old number wins a contested slot.
std::vector<Rgb> RemapColourList(const std::vector<Rgb>& colours, int32_t oldSize, const ColourNumberMap& map,
                                 int32_t newSize);

// Renumbers the slots of a palette's cycle ranges. A range of slots whose
// colours move apart becomes a range of chosen slots; a hue shift keeps its
// ends. Each such range adds a sentence to `messages`.
void RemapCycleRanges(std::vector<CycleRange>& cycles, const ColourNumberMap& map, int32_t newSize,
                      std::vector<std::string>& messages);

// Checks a map before it is used: an empty map, one of more than 256
// entries, or an entry outside 0..255 (no colour number can be that) is
// refused with a sentence for the user. True when the map may be applied.
bool CheckColourMap(const ColourNumberMap& map, std::string& error);

}  // namespace qrl
