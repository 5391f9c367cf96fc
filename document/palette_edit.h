#pragma once
// Palette edits as undo steps: every change of a document's palette list or
// its see-through colour number is run through EditPaletteStep, which keeps
// the palette state before and after and pushes one step (merging runs of the
// same key, so a slider drag is one step).
#include <string>
#include <utility>

#include "document/document.h"
#include "document/undo_stack.h"
#include "palette/palette.h"

namespace qrl {

PaletteState TakePaletteState(const Document& document);
// Writes a state into the document and moves its palette version on.
void WritePaletteState(Document& document, const PaletteState& state);

// Runs `edit` on the document. When the palette state changed, moves the
// palette version on, marks the document changed and pushes one undo step
// with `label` and merge `key` (empty never merges); returns whether a step
// was made. An edit that changes nothing makes no step.
template <typename Edit>
bool EditPaletteStep(Document& document, UndoStack& undo, const std::string& label, const std::string& key,
                     Edit&& edit) {
  PaletteState before = TakePaletteState(document);
  std::forward<Edit>(edit)(document);
  PaletteState after = TakePaletteState(document);
  if (before == after) return false;
  ++document.paletteVersion;
  document.changed = true;
  undo.Push(
      label, [b = std::move(before), &d = document]() { WritePaletteState(d, b); },
      [a = std::move(after), &d = document]() { WritePaletteState(d, a); }, key);
  return true;
}

// The merge keys of keyed palette edits.
std::string ColourEditKey(int32_t palette, int32_t colour);  // "colour:P:C"
std::string CycleEditKey(int32_t palette, int32_t range);    // "cycle:P:R"

// The palette edits of the program, each returning whether it changed
// anything (they make no undo step themselves; run them inside
// EditPaletteStep with their label).
// "New palette": a copy of palette `source` named "Palette N"; its number,
// or -1 at 256 palettes.
int32_t AddPaletteCopy(Document& document, int32_t source);
// "Delete palette": removes the palette when at least two remain.
bool DeletePalette(Document& document, int32_t palette);
// "Rename palette".
bool RenamePalette(Document& document, int32_t palette, const std::string& name);
// "Add bank colours": 16 copies of the last bank colour (or last colour).
bool AddBankColours(Document& document, int32_t palette);
// "Remove bank colours": the last 16, or all when fewer.
bool RemoveBankColours(Document& document, int32_t palette);
// "Bake colour cycling": the palette's colours become those its cycling
// shows at `time` seconds; the ranges stay.
bool BakeColourCycling(Document& document, int32_t palette, double time);
// "Edit colour cycle" / "Remove colour cycle" / "Add colour cycle".
bool SetCycleRange(Document& document, int32_t palette, int32_t range, const CycleRange& value);
bool RemoveCycleRange(Document& document, int32_t palette, int32_t range);
bool AddCycleRange(Document& document, int32_t palette, const CycleRange& value);
// "Load palette" and "Use ...": colour i of the palette becomes colour i of
// the list; colours past the palette's size are appended to every palette
// (while the document may grow); the palette never shrinks.
bool UsePaletteColours(Document& document, int32_t palette, const std::vector<Rgb>& colours);

}  // namespace qrl
