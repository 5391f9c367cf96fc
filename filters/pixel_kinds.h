#pragma once
// The kinds whose result depends on a pixel's neighbours or place: they run
// once over the whole picture (the filter engine calls them).
#include <cstdint>
#include <vector>

#include "filters/filter_engine.h"

namespace qrl {

// The largest radius or size any neighbourhood kind works with. Every kind
// bounds its radius by its own range first and by this in any case, before it
// allocates anything that grows with the radius.
constexpr int32_t kMaxFilterRadius = 256;

// Blur, Sharpen, Noise, Pixelate, Film grain, Vignette and the artistic
// kinds over the float pixels with the opaque mask (Pixelate may change it).
// Any other kind changes nothing.
void RunPixelKind(const FilterSettings& settings, std::vector<Rgbf>& pixels, std::vector<uint8_t>& opaque,
                  const FilterImage& image);

// Blur and Sharpen on width x height colours and opaque bytes; false (and
// nothing done) for any other kind.
bool RunBlurKind(const FilterSettings& settings, Rgbf* pixels, const uint8_t* opaque, int32_t width, int32_t height);

// Outline, Drop shadow, Clean up stray pixels and Grow or shrink on the
// colour numbers (`out` starts as a copy of the input). False for any other
// kind.
bool RunColourNumberKind(const FilterSettings& settings, const FilterImage& image, std::vector<uint8_t>& out);

}  // namespace qrl
