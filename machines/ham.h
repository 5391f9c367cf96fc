#pragma once
// Amiga Hold-And-Modify pictures: each pixel is one of a few base colours, or
// the colour of the pixel to its left with one of red, green or blue changed.
// HAM6 (OCS/ECS): 16 base colours, 4-bit guns. HAM8 (AGA): 64 base colours,
// 6-bit changes. Pixels are RGBA bytes (4 a pixel, rows from the top; opaque
// when alpha is 128 or more); each row starts from base colour 0.
//
// A HAM value is one byte a pixel: control x 2^d + data, with d 4 (HAM6) or
// 6 (HAM8) data bits. Control 0 takes base colour `data`; 1 sets blue, 2 red,
// 3 green to the data's shown value and keeps the other two guns.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/rgb.h"

namespace qrl {

struct HamOptions {
  // On: the best path through each row (or, with dither, a look-ahead of one
  // pixel); off: the plain greedy pass.
  bool search = true;
  bool dither = false;  // spread each pixel's error to its neighbours
};

// One step of the best-path search: the colour shown so far, the cost so far,
// the state of the previous pixel it came from (-1 for none) and its value.
struct HamState {
  Rgb colour;
  int64_t cost = 0;
  int32_t parent = -1;
  uint8_t value = 0;
};

// A gun (0-255) reduced to HAM depth (0-15 or 0-63), and a reduced value as
// the machine shows it (q x 17, or q x 4 + q / 16).
int32_t HamReduce(int32_t gun, bool ham8);
uint8_t HamShown(int32_t reduced, bool ham8);

// The palette's first 16 (HAM6) or 64 (HAM8) colours, black past its end,
// each gun at the HAM depth. Always 16 or 64 colours.
std::vector<Rgb> HamBasePalette(const std::vector<Rgb>& palette, bool ham8);

// A median cut of the opaque pixels to 16 (64) colours at the HAM depth,
// without repeats, sorted by 3 r + 6 g + b; black alone when none is opaque.
std::vector<Rgb> QuantiseHamBase(const std::vector<uint8_t>& rgba, bool ham8);

// Base colours for the picture: the median cut of all its pixels, or that of
// a sample weighted towards the pixels the first encoding showed worst,
// whichever encodes with the lower cost.
std::vector<Rgb> ChooseHamPalette(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool ham8);

// The weighted colour distance (3, 4, 2) over opaque pixels between the
// picture and its best-path encoding with `base`; `decoded` (may be null)
// receives the decoded pixels.
int64_t HamCost(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool ham8,
                const std::vector<Rgb>& base, std::vector<uint8_t>* decoded = nullptr);

// The HAM values of the picture. `base` is in and out: when empty it is
// chosen (ChooseHamPalette), black alone when still empty, cut to 16 (64);
// the colours as used are left in it. Empty when a side is below 1 or the
// pixels are fewer than width x height.
std::vector<uint8_t> EncodeHam(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool ham8,
                               std::vector<Rgb>& base, const HamOptions& options);

// The RGBA pixels an Amiga shows for HAM values (alpha 255). Empty when the
// values are fewer than width x height.
std::vector<uint8_t> DecodeHam(const std::vector<uint8_t>& values, int32_t width, int32_t height,
                               const std::vector<Rgb>& base, bool ham8);

// The greedy pass's look-ahead: how near the next wanted colour `next` can
// come from `candidate`, by one modify step or by a base colour at
// `bestBaseCost`.
int64_t HamNextPixelCost(bool ham8, Rgb next, Rgb candidate, int64_t bestBaseCost);

// Adds a candidate to a search list; a state of the same colour already
// there takes the candidate's cost, parent and value only when it is cheaper.
void HamAddState(std::vector<HamState>& states, Rgb colour, int64_t cost, int32_t parent, uint8_t value);

// The number of distinct colours among pixels whose alpha is 128 or more.
size_t CountRgbaColours(const std::vector<uint8_t>& rgba);

}  // namespace qrl
