#pragma once
// Pictures for a machine: the colour cells of a document's active layer
// (clash fixing, painting by the cell rules), converting a picture to another
// machine and screen mode, fitting it onto a machine's screen for export, and
// the small makers that picture readers use. None of these records an undo
// step or changes the document it reads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/colour_span.h"
#include "document/document.h"
#include "machines/colour_cells.h"

namespace qrl {

class Progress;

// Fixes the clashing cells of the active layer (current frame) by the
// document's screen mode with the given palette (the colours being shown):
// appends the spans of the pixels that change. Nothing for a mode without
// cells, an empty palette or a layer without colour numbers.
void FixClashes(const Document& document, const std::vector<Rgb>& palette, std::vector<ColourSpan>& out,
                const ClashDither* dither);

// The clash map of the active layer (current frame) by the screen mode.
ClashMap FindClashes(const Document& document);

// Rewrites painted spans by the cell rules for a palette picture's active
// layer (CellRulesForSpans): appends to `out`.
void ApplyCellRulesToSpans(const Document& document, const std::vector<Rgb>& palette, CellPaintMode mode,
                           const std::vector<ColourSpan>& in, std::vector<ColourSpan>& out);

// How a picture is converted: the dither kind (a DitherKind number) and its
// strength, whether the colour cells are fixed afterwards, and the "Punch for
// few colours" adjustment made first (contrast, saturation, de-mud, 0..100;
// all 0 is off).
struct ConvertOptions {
  int32_t dither = 2;
  float strength = 1.0f;
  bool fixCells = true;
  float contrast = 0;
  float saturation = 0;
  float deMud = 0;
};

// The most pixels one conversion works on (4,096 x 4,096).
constexpr int64_t kMaxConvertPixels = 16777216;

// Makes, from the source's current frame (the layers of `layerMask`
// composited, palette set `paletteSet` clamped for a palette picture), a new
// picture for the machine and mode: one palette the machine can show, one
// layer "Converted" with every pixel fitted to it, the colour cells fixed when
// asked (an error-diffusing dither is then made again inside each cell, among
// the colours the fix gave it); the picture keeps its size. A palette picture
// whose chosen set has cycle ranges, going to a mode without cells that shows
// as many colours, keeps its colour numbers and its cycles, each colour made
// one the machine shows. On success `out` holds it and `message`
// is untouched; on failure or cancel `out` is empty and `message` says why in
// a sentence. The source never changes. With a progress object it reports its
// stages and stops ("Cancelled.") when asked to.
void ConvertToSystem(std::unique_ptr<Document>& out, const Document& source, uint32_t layerMask, int32_t paletteSet,
                     const SystemProfile& machine, const ScreenMode& mode, const ConvertOptions& options,
                     std::string& message, Progress* progress = nullptr);

// Why a machine and mode cannot take a picture at all (no colours to show),
// or empty when they can.
std::string ConvertTargetProblem(const SystemProfile& machine, const ScreenMode& mode);

// The picture fitted onto a screen of width x height (each clamped to
// 1..4096) whose pixels are shown pixelWidth x pixelHeight (1..16): the
// source's machine, its mode at that size and pixel shape without colour
// cells, one palette (the chosen set's colours and, for a palette picture,
// its cycle ranges), the composite scaled by nearest neighbour so that its
// shown shape (its own pixel shape counted) is kept, centred, the border
// see-through. A true-colour picture is fitted in its own colours and stays
// true colour.
void ConvertForExport(std::unique_ptr<Document>& out, const Document& source, uint32_t layerMask, int32_t paletteSet,
                      int32_t screenWidth, int32_t screenHeight, int32_t pixelWidth = 1, int32_t pixelHeight = 1);

// What "Convert and export" makes of a picture for a machine's screen mode:
// the picture fitted onto the mode's screen by its shown shape
// (ConvertForExport), then converted to the machine (ConvertToSystem), colour
// cycles carried through. Fails as ConvertToSystem does.
void ConvertForMachineExport(std::unique_ptr<Document>& out, const Document& source, uint32_t layerMask,
                             int32_t paletteSet, const SystemProfile& machine, const ScreenMode& mode,
                             const ConvertOptions& options, std::string& message);

// A new document for a machine in a mode made from these values, with no
// colour cells and no colours of its own.
std::unique_ptr<Document> NewDocumentForMode(const SystemProfile& machine, const std::string& modeName,
                                             int32_t width, int32_t height, int32_t pixelWidth, int32_t pixelHeight,
                                             int32_t colours);

// Gives the first palette the colours (when there are any), padded with black
// to 2 colours at least.
void SetImportedPalette(Document& document, const std::vector<Rgb>& colours);

// For a palette picture read from a file that has no transparency: makes
// its see-through colour number one that no pixel of any layer or frame
// holds, so that nothing it shows turns see-through. A spare black entry is
// added after the colours when the palette has room for it (every palette
// set grows alike); otherwise the first number no pixel uses is taken. With
// every one of 256 numbers in use, or for a true-colour picture, nothing
// changes. True when nothing the picture shows is see-through afterwards.
bool SeeThroughNoneOfItsOwn(Document& document);

// For a picture file without transparency (GIF, PNG, BMP and the like, whose
// colour numbers mean nothing but their colours): as SeeThroughNoneOfItsOwn,
// and when every one of 256 numbers is in use, the pixels of a colour that
// two numbers share take the first of them so that the second is free; when
// all 256 colours differ, the picture becomes true colour, every pixel
// opaque. Its changed flag stays as it was.
void NothingSeeThrough(Document& document);

}  // namespace qrl
