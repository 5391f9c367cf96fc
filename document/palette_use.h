#pragma once
// Bringing colours into a document from outside its palette and back out:
// fitting a list of colours to what a palette may hold, the status sentence of
// using one, the user's palette library on disk, the machine's colour depth
// as an undo step, and the colour editor's palette edits.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "document/document.h"
#include "palette/palette_file.h"

namespace qrl {

class UndoStack;

// The colours palette `palette` (clamped) of the document can hold when
// `colours` are put in from colour 0: a copy of that palette with given
// colour j (below the limit) snapped to the machine at position j, appended
// when the copy is shorter. The limit is min(256, max(m, the screen mode's
// colour limit)) with m the palette's count, lowered to max(m, locked count)
// while a lock is set. `changed` gets how many colours the snapping moved,
// `dropped` how many given colours lay past the limit; either may be null.
std::vector<Rgb> FitColoursToDocument(const Document& document, int32_t palette, const std::vector<Rgb>& colours,
                                      int32_t* changed, int32_t* dropped);

// The status line after using a palette: "<label>: <n> colours." with n the
// smaller of the fitted and given counts, then " <c> snapped to what <machine>
// can show." when colours were snapped and " <d> left out: this screen mode
// has <fitted>." when some were left out.
std::string UsePaletteReport(const std::string& label, size_t given, size_t fitted, int32_t changed,
                             int32_t dropped, const std::string& machine);

// The library folder's file name for a palette name: every byte that is not a
// letter, digit, space or "-" becomes "_"; "Palette" for an empty result.
std::string LibraryFileStem(const std::string& paletteName);
// The first free path for the name in the folder: "<stem>.gpl", then
// "<stem> 2.gpl", "<stem> 3.gpl", ...
std::filesystem::path FreeLibraryPath(const std::filesystem::path& folder, const std::string& paletteName);

// The user's palettes: every regular file in the folder and in its
// sub-folders (at most 4 deep, links to folders not followed) that the
// palette reader knows; group "Yours" for the folder itself and "Yours / "
// with the sub-folder's path (separated by "/") for the others; name = the
// file name without its extension, description = the file name; unreadable
// files are skipped without a word. Sorted by group, then name, comparing
// UTF-8 bytes. Empty when the folder does not exist.
std::vector<PalettePreset> ReadPaletteLibrary(const std::filesystem::path& folder);

// Makes `system` the document's machine as one undo step `label` with the
// merge key "colour-depth", snapping every colour of every palette (not the
// bank colours) to it when `snap` is set. The step keeps the machine and the
// palette list before and after; its undo and redo write them back and move
// the palette version on. Returns whether anything changed (no step when not).
bool SetDocumentSystemStep(Document& document, UndoStack& undo, const SystemProfile& system, bool snap,
                           const std::string& label);

// Palette edits of the colour editor, each to be run inside EditPaletteStep.
// Sets colour `number` (256 and up: bank colour number - 256) of palette
// `palette`; false when either is out of range.
bool SetPaletteEntry(Document& document, int32_t palette, int32_t number, Rgb colour);
// "Colour ramp": the colours strictly between a and b of palette `palette`
// (clamped) from its colours a and b, straight or round the hue, each
// snapped to the machine. False when b - a < 2 or b is not a colour.
bool RampPaletteColours(Document& document, int32_t palette, int32_t a, int32_t b, bool roundTheHue);

}  // namespace qrl
