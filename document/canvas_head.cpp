/*
 * Copies a canvas's custom properties out for undo and moves them back, and reads or changes
 * single palette colours. Both writers set the changed mark.
 */
#include "document/canvas_head.h"

#include <algorithm>
#include <utility>

namespace qrl {

DocProperties CanvasHead::TakeProperties() const {
  return DocProperties{properties, propertyTypes, tileProperties, attributeEnum};
}

void CanvasHead::AssignProperties(DocProperties from) {
  properties = std::move(from.properties);
  propertyTypes = std::move(from.types);
  tileProperties = std::move(from.tileProperties);
  attributeEnum = std::move(from.attributeEnum);
  changed = true;
}

const std::vector<Rgb>& CanvasHead::PaletteColours(int32_t i) const {
  i = std::clamp(i, 0, int32_t(palettes.size()) - 1);
  return palettes[size_t(i)].colours;
}

void CanvasHead::SetPaletteColour(int32_t set, int32_t number, Rgb colour) {
  if (set < 0 || size_t(set) >= palettes.size() || number < 0) return;
  Palette& p = palettes[size_t(set)];
  Rgb* slot = nullptr;
  if (number < 256) {
    // A number below 256 that is past the end of the colours finds no slot; it never runs on into
    // the bank, whose entry 0 is number 256.
    if (size_t(number) < p.colours.size()) slot = &p.colours[size_t(number)];
  } else if (size_t(number - 256) < p.bank.size()) {
    slot = &p.bank[size_t(number - 256)];
  }
  if (!slot || *slot == colour) return;
  *slot = colour;
  ++paletteVersion;
  changed = true;
}

}  // namespace qrl
