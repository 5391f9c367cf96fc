#include "retro/image.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "document/document.h"
#include "machines/data_text.h"

namespace qrl::exporter {

Image::Image(const Document* source, uint32_t layerMask, int32_t set) : document(source), paletteSet(set) {
  if (!source) return;
  width = source->width;
  height = source->height;
  pixels = source->FlattenFrame(source->currentFrame, layerMask);
  if (!source->palettes.empty()) palette = source->PaletteColours(set);
}

int32_t Image::BitsNeeded() const {
  const uint8_t highest = pixels.empty() ? 0 : *std::max_element(pixels.begin(), pixels.end());
  for (int32_t bits : {1, 2, 4})
    if (highest < (1 << bits)) return bits;
  return 8;
}

bool NeedExactSize(const Image& image, int32_t width, int32_t height, const char* what, std::string& error) {
  if (image.width == width && image.height == height) return true;
  char text[200];
  std::snprintf(text, sizeof text, "%s needs an image of exactly %d x %d pixels; this one is %d x %d.", what,
                int(width), int(height), int(image.width), int(image.height));
  error = text;
  return false;
}

std::vector<int32_t> CellColours(const Image& image, int32_t x, int32_t y, int32_t cellWidth, int32_t excluded) {
  // Only the part of the cell inside the picture is counted.
  const int32_t left = std::max(x, 0), right = std::min(x + cellWidth, image.width);
  const int32_t top = std::max(y, 0), bottom = std::min(y + 8, image.height);
  std::array<int32_t, 256> counts{};
  std::vector<int32_t> colours;
  for (int32_t row = top; row < bottom; ++row) {
    const uint8_t* line = image.pixels.data() + size_t(row) * size_t(image.width);
    for (int32_t column = left; column < right; ++column)
      if (counts[line[column]]++ == 0 && line[column] != excluded) colours.push_back(line[column]);
  }
  std::sort(colours.begin(), colours.end(), [&counts](int32_t a, int32_t b) {
    return counts[size_t(a)] != counts[size_t(b)] ? counts[size_t(a)] > counts[size_t(b)] : a < b;
  });
  return colours;
}

std::string CellClashMessage(int32_t count, const char* rule) {
  // Built whole: the longest rules (ULAplus) don't fit a fixed buffer.
  return std::to_string(count) + (count == 1 ? " cell uses" : " cells use") +
         " more colours than the hardware allows (" + rule +
         "). Use Fix in the Attribute cells section of the Tools panel, or repaint them, then export again.";
}

std::vector<uint8_t> WriteDataText(const std::vector<uint8_t>& bytes, int32_t kind, const std::string& name,
                                   const std::string& comment) {
  if (kind == 0) return bytes;
  const std::string text = DataFileText(bytes, kind == 1 ? DataForm::C : DataForm::Assembler, name, comment);
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<std::pair<std::string, std::string>> DataFileTypes() {
  static const std::vector<std::pair<std::string, std::string>> types = {
      {"Binary data (*.bin)", "*.bin"}, {"C array (*.h)", "*.h"}, {"Assembler data (*.asm)", "*.asm"}};
  return types;
}

}  // namespace qrl::exporter
