#pragma once
// Amiga Hold-And-Modify pictures: each pixel is one of a few base colours, or
// the colour of the pixel to its left with one of red, green or blue changed.
// HAM6 (OCS/ECS): 16 base colours, changes in 16 steps a gun. HAM8 (AGA): 64
// base colours, changes in 64 steps a gun (the gun's lowest two bits are held).
// Pixels are RGBA bytes (4 a pixel); each row starts from base colour 0.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/rgb.h"

namespace qrl {

struct HamOptions {
  bool first = true;    // the row's first pixel takes a base colour
  bool dither = false;  // spread each pixel's error to its neighbours
};

// The palette's first 16 (HAM6) or 64 (HAM8) colours with each gun snapped
// to the machine's steps (HAM6: 4 bits a gun; HAM8 keeps 8 bits).
std::vector<Rgb> HamBasePalette(const std::vector<Rgb>& palette, bool ham8);

// Base colours for the picture: the commonest colours, snapped, that the
// modifying reaches least well first. Fewer when the picture has fewer.
std::vector<Rgb> ChooseHamPalette(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool ham8);

// The HAM pixel values (control in the top two bits of a 6- or 8-bit value).
// With no base colours they are chosen first. Empty when the sizes don't
// match the pixels.
std::vector<uint8_t> EncodeHam(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, bool ham8,
                               std::vector<Rgb> base, const HamOptions& options);

// The RGBA pixels an Amiga shows for HAM values (alpha 255).
std::vector<uint8_t> DecodeHam(const std::vector<uint8_t>& values, int32_t width, int32_t height,
                               const std::vector<Rgb>& base, bool ham8);

// The number of distinct colours among pixels whose alpha is 128 or more.
size_t CountOpaqueColours(const std::vector<uint8_t>& rgba);

}  // namespace qrl
