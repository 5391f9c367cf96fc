/*
 * Edits a document's palettes, with their bank colours and cycle ranges, and takes or writes back
 * the whole palette state. Apart from copying a palette, the edits check the index first and
 * return whether they changed something, so a caller can skip its follow-up work on false. Of the
 * functions here, only writing back a state raises the palette version directly.
 */
#include "document/palette_edit.h"

#include <algorithm>

#include "palette/colour_cycle.h"

namespace qrl {

namespace {
// The pointer holds only until the list of palettes grows or shrinks, so each edit fetches its
// own.
Palette* PaletteAt(Document& document, int32_t palette) {
  if (palette < 0 || size_t(palette) >= document.palettes.size()) return nullptr;
  return &document.palettes[size_t(palette)];
}
}  // namespace

PaletteState TakePaletteState(const Document& document) { return {document.palettes, document.seeThrough}; }

void WritePaletteState(Document& document, const PaletteState& state) {
  document.palettes = state.palettes;
  // Done before the assignment below, so the numbers are made while the old see-through number is
  // still in force.
  if (state.seeThrough != 0) document.MakeAbsentNumbers();  // zeros stop being see-through
  document.seeThrough = state.seeThrough;
  ++document.paletteVersion;
}

// The colon between the numbers keeps keys apart: palette 1, colour 23 gives "colour:1:23", and
// palette 12, colour 3 gives "colour:12:3".
std::string ColourEditKey(int32_t palette, int32_t colour) {
  return "colour:" + std::to_string(palette) + ":" + std::to_string(colour);
}

std::string CycleEditKey(int32_t palette, int32_t range) {
  return "cycle:" + std::to_string(palette) + ":" + std::to_string(range);
}

// The name follows the new count: with two palettes present the copy is called "Palette 3".
int32_t AddPaletteCopy(Document& document, int32_t source) {
  if (document.palettes.size() >= Document::kMaxPalettes) return -1;
  return document.AddPalette("Palette " + std::to_string(document.palettes.size() + 1), source);
}

// The last remaining palette can't be deleted. Palettes after the deleted one move down by one
// index.
bool DeletePalette(Document& document, int32_t palette) {
  if (document.palettes.size() < 2 || !PaletteAt(document, palette)) return false;
  document.palettes.erase(document.palettes.begin() + palette);
  return true;
}

bool RenamePalette(Document& document, int32_t palette, const std::string& name) {
  Palette* p = PaletteAt(document, palette);
  if (!p || p->name == name) return false;
  p->name = name;
  return true;
}

bool AddBankColours(Document& document, int32_t palette) {
  Palette* p = PaletteAt(document, palette);
  // Sixteen colours are added or none: a bank with room for 15 more is refused.
  if (!p || p->bank.size() + 16 > Palette::kMaxBankColours) return false;
  Rgb fill = !p->bank.empty() ? p->bank.back() : !p->colours.empty() ? p->colours.back() : Rgb{};
  p->bank.insert(p->bank.end(), 16, fill);
  return true;
}

bool RemoveBankColours(Document& document, int32_t palette) {
  Palette* p = PaletteAt(document, palette);
  if (!p || p->bank.empty()) return false;
  // The minimum keeps the unsigned size from wrapping below zero: a bank of 10 loses 10 and ends
  // up empty.
  p->bank.resize(p->bank.size() - std::min<size_t>(16, p->bank.size()));
  return true;
}

// The cycle ranges stay in place, so later cycling starts from the baked colours.
bool BakeColourCycling(Document& document, int32_t palette, double time) {
  Palette* p = PaletteAt(document, palette);
  if (!p) return false;
  std::vector<Rgb> shown = CyclePaletteAt(*p, time);
  if (shown == p->colours) return false;
  p->colours = std::move(shown);
  return true;
}

bool SetCycleRange(Document& document, int32_t palette, int32_t range, const CycleRange& value) {
  Palette* p = PaletteAt(document, palette);
  if (!p || range < 0 || size_t(range) >= p->cycles.size() || p->cycles[size_t(range)] == value) return false;
  p->cycles[size_t(range)] = value;
  return true;
}

// Later ranges move down: after removing range 1 of three, the old range 2 answers to index 1.
bool RemoveCycleRange(Document& document, int32_t palette, int32_t range) {
  Palette* p = PaletteAt(document, palette);
  if (!p || range < 0 || size_t(range) >= p->cycles.size()) return false;
  p->cycles.erase(p->cycles.begin() + range);
  return true;
}

bool AddCycleRange(Document& document, int32_t palette, const CycleRange& value) {
  Palette* p = PaletteAt(document, palette);
  if (!p || p->cycles.size() >= 256) return false;
  p->cycles.push_back(value);
  return true;
}

bool UsePaletteColours(Document& document, int32_t palette, const std::vector<Rgb>& colours) {
  if (!PaletteAt(document, palette)) return false;
  bool changedAny = false;
  // Given 6 colours for a palette of 4, the first four are overwritten where they differ and the
  // other two are added.
  for (size_t i = 0; i < colours.size(); ++i) {
    Palette& p = document.palettes[size_t(palette)];
    if (i < p.colours.size()) {
      if (p.colours[i] == colours[i]) continue;
      p.colours[i] = colours[i];
      changedAny = true;
    } else if (i < Palette::kMaxColours && document.AddColour(colours[i])) {
      changedAny = true;  // added to every palette, snapped to the machine
    } else {
      // The first colour that can't be added ends the work; those already written stay and still
      // count as a change.
      break;
    }
  }
  return changedAny;
}

}  // namespace qrl
