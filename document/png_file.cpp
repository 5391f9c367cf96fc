#include "document/png_file.h"

#include <lodepng.h>

#include <algorithm>
#include <bit>
#include <cstring>

#include "document/document.h"
#include "platform/safe_file.h"

namespace qrl {
namespace {

static_assert(std::endian::native == std::endian::little,
              "32-bit colours are copied to and from RGBA bytes as they lie in memory");

bool RawSizeFits(size_t have, int32_t width, int32_t height, LodePNGColorType type) {
  if (width <= 0 || height <= 0) return false;
  LodePNGColorMode mode = lodepng_color_mode_make(type, 8);
  return lodepng_get_raw_size(unsigned(width), unsigned(height), &mode) <= have;
}

}  // namespace

unsigned InspectPng(const std::vector<uint8_t>& png, PngHeader& header) {
  lodepng::State state;
  unsigned w = 0, h = 0;
  const unsigned error = lodepng_inspect(&w, &h, &state, png.data(), png.size());
  if (error) return error;
  header.width = w;
  header.height = h;
  header.colourType = unsigned(state.info_png.color.colortype);
  header.bitDepth = state.info_png.color.bitdepth;
  header.interlace = state.info_png.interlace_method;
  return 0;
}

std::string PngErrorText(unsigned code) { return lodepng_error_text(code); }

unsigned DecodePngIndexed(const std::vector<uint8_t>& png, std::vector<uint8_t>& numbers,
                          std::vector<uint8_t>& paletteRgba, uint32_t& width, uint32_t& height) {
  // Decoded raw, without LodePNG's colour conversion: that maps pixels back to
  // palette entries by colour, which would renumber pixels of a palette that
  // holds one colour twice.
  lodepng::State state;
  state.decoder.color_convert = 0;
  std::vector<uint8_t> raw;
  unsigned w = 0, h = 0;
  unsigned error = lodepng::decode(raw, w, h, state, png);
  if (error) return error;
  const LodePNGColorMode& mode = state.info_png.color;
  if (mode.colortype != LCT_PALETTE) return 1;  // not a palette picture
  const size_t count = size_t(w) * size_t(h);
  const unsigned depth = mode.bitdepth;
  if (raw.size() * 8 < count * depth) return 1;
  numbers.resize(count);
  if (depth == 8) {
    std::memcpy(numbers.data(), raw.data(), count);
  } else {
    // LodePNG packs pixels below 8 bits with no padding at row ends, the
    // first pixel in the highest bits.
    const unsigned mask = (1u << depth) - 1;
    for (size_t i = 0; i < count; ++i) {
      const size_t bit = i * depth;
      numbers[i] = uint8_t((raw[bit / 8] >> (8 - depth - bit % 8)) & mask);
    }
  }
  paletteRgba.assign(mode.palette, mode.palette + mode.palettesize * 4);
  width = w;
  height = h;
  return 0;
}

unsigned DecodePngRgba(const std::vector<uint8_t>& png, std::vector<uint8_t>& rgba, uint32_t& width,
                       uint32_t& height) {
  unsigned w = 0, h = 0;
  const unsigned error = lodepng::decode(rgba, w, h, png, LCT_RGBA, 8);
  if (error) {
    rgba.clear();
    return error;
  }
  width = w;
  height = h;
  return 0;
}

bool EncodePngRgba8(const std::vector<uint8_t>& rgba, int32_t width, int32_t height,
                    std::vector<uint8_t>& png, std::string& error) {
  png.clear();
  if (!RawSizeFits(rgba.size(), width, height, LCT_RGBA)) {
    error = PngErrorText(84);
    return false;
  }
  lodepng::State state;
  state.info_raw.colortype = LCT_RGBA;
  state.info_raw.bitdepth = 8;
  state.info_png.color.colortype = LCT_RGBA;
  state.info_png.color.bitdepth = 8;
  state.encoder.auto_convert = 0;
  const unsigned code = lodepng::encode(png, rgba.data(), unsigned(width), unsigned(height), state);
  if (code) {
    png.clear();
    error = PngErrorText(code);
    return false;
  }
  return true;
}

bool EncodePngTrueColour(const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                         std::vector<uint8_t>& png, std::string& error) {
  png.clear();
  const size_t count = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
  if (count == 0 || pixels.size() < count) {
    error = PngErrorText(84);
    return false;
  }
  const bool seeThrough = std::any_of(pixels.begin(), pixels.begin() + ptrdiff_t(count),
                                      [](uint32_t c) { return (c >> 24) != 255; });
  std::vector<uint8_t> bytes;
  unsigned code = 0;
  if (seeThrough) {
    bytes.resize(count * 4);
    std::memcpy(bytes.data(), pixels.data(), count * 4);
    code = lodepng::encode(png, bytes, unsigned(width), unsigned(height), LCT_RGBA, 8);
  } else {
    bytes.resize(count * 3);
    for (size_t i = 0; i < count; ++i) {
      const uint32_t c = pixels[i];
      bytes[i * 3] = uint8_t(c);
      bytes[i * 3 + 1] = uint8_t(c >> 8);
      bytes[i * 3 + 2] = uint8_t(c >> 16);
    }
    code = lodepng::encode(png, bytes, unsigned(width), unsigned(height), LCT_RGB, 8);
  }
  if (code) {
    png.clear();
    error = PngErrorText(code);
    return false;
  }
  return true;
}

bool EncodePngIndexed(const std::vector<uint8_t>& numbers, int32_t width, int32_t height,
                      const std::vector<Rgb>& palette, int32_t transparent, std::vector<uint8_t>& png,
                      std::string& error) {
  png.clear();
  lodepng::State state;
  state.info_raw.colortype = LCT_PALETTE;
  state.info_raw.bitdepth = 8;
  state.info_png.color.colortype = LCT_PALETTE;
  state.info_png.color.bitdepth = 8;
  state.encoder.auto_convert = 0;
  const bool fits = RawSizeFits(numbers.size(), width, height, LCT_GREY);  // one byte a pixel
  // Every colour number in the pixels needs an entry, or readers refuse the
  // file: a palette shorter than the numbers used is padded with opaque black
  // up to the highest one. An empty palette stays empty and is refused.
  size_t entries = std::min<size_t>(palette.size(), 256);
  if (entries > 0 && fits) {
    const auto end = numbers.begin() + ptrdiff_t(size_t(width) * size_t(height));
    entries = std::max(entries, size_t(*std::max_element(numbers.begin(), end)) + 1);
  }
  for (size_t i = 0; i < entries; ++i) {
    const Rgb c = i < palette.size() ? palette[i] : Rgb{};
    const unsigned char alpha = int32_t(i) == transparent ? 0 : 255;
    lodepng_palette_add(&state.info_png.color, c.r, c.g, c.b, alpha);
    lodepng_palette_add(&state.info_raw, c.r, c.g, c.b, alpha);
  }
  const unsigned code = fits ? lodepng::encode(png, numbers.data(), unsigned(width), unsigned(height), state) : 84;
  if (code) {
    png.clear();
    error = "PNG encoding failed: " + PngErrorText(code);
    return false;
  }
  return true;
}

bool Document::EncodePng(const std::filesystem::path& file, bool seeThroughTransparent, int32_t paletteIndex,
                         uint32_t layerMask, std::string& error) const {
  std::vector<uint8_t> png;
  if (IsTrueColour()) {
    const std::vector<uint32_t> frame = FlattenFrameRgba(currentFrame, layerMask);
    if (!EncodePngTrueColour(frame, width, height, png, error)) return false;
  } else {
    const std::vector<uint8_t> frame = FlattenFrame(currentFrame, layerMask);
    static const std::vector<Rgb> kNoColours;
    const std::vector<Rgb>& colours =
        palettes.empty() ? kNoColours
                         : palettes[size_t(std::clamp<int32_t>(paletteIndex, 0, int32_t(palettes.size()) - 1))].colours;
    if (!EncodePngIndexed(frame, width, height, colours, seeThroughTransparent ? int32_t(seeThrough) : -1, png,
                          error))
      return false;
  }
  return WriteFileSafely(file, png, error);
}

}  // namespace qrl
