#pragma once
// Applying colour-number maps to a whole document, and the undo step that
// wraps it: the colours move to new slots and everything that names a colour
// by its number follows, so that the picture looks the same.
#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/document.h"
#include "palette/colour_map.h"

namespace qrl {

class UndoStack;

// How many pixels use each colour number (256 counts) over every layer of
// every frame: the live pixels of the current frame and the stored pixels of
// the others; each object colour and outline, adjustment colour and copper
// colour change counts one use more.
std::vector<uint64_t> CountDocumentColourUses(const Document& document);

// The gather map of the document's first palette (see MakeGatherColourMap);
// `used` gets the number of colours used or see-through.
ColourNumberMap MakeGatherColourMap(const Document& document, int32_t& used);

// The map that sorts colours from..to of palette `palette` (clamped into the
// list) by the kind's key, over the first palette's colour count.
ColourNumberMap ArrangeColours(const Document& document, int32_t palette, int32_t from, int32_t to,
                         ColourSortKind kind);

// Renumbers the document by the map: pixels of every layer and frame, every
// palette's colours and cycle ranges (bank colours stay), the frames' own
// palettes and the main colours kept aside while a frame shows its own, the
// see-through number, copper colour changes, the colours of objects and
// outlines and the colour of adjustment settings. Moves the layer and palette
// versions on and marks the document changed. Returns the sentences about
// cycle ranges whose colours moved apart. The map must have passed
// CheckColourMap.
std::vector<std::string> ApplyColourMap(Document& document, const ColourNumberMap& map, int32_t newSize);

// Everything a map step changes, taken before and after it.
struct ColourMapSnapshot {
  std::vector<std::vector<uint8_t>> layerPixels;        // by layer, current frame
  std::vector<std::vector<LayerObject>> layerObjects;   // by layer, current frame
  std::vector<FilterSettings> layerAdjustments;         // by layer
  std::vector<std::unordered_map<int32_t, std::vector<uint8_t>>> framePixels;  // by frame
  std::vector<std::unordered_map<int32_t, std::vector<LayerObject>>> frameObjects;
  std::vector<std::vector<Rgb>> framePalettes;          // by frame
  std::vector<Palette> palettes;
  std::vector<Rgb> stashedMainColours;
  CopperList copper;
  uint8_t seeThrough = 0;
  std::array<bool, 256> stencil{};
};

ColourMapSnapshot TakeColourMapSnapshot(const Document& document, const std::array<bool, 256>* stencil);
// Writes the snapshot back; layers and frames that both have are matched by
// position. Moves the document's versions on and marks it changed.
void RestoreColourMapSnapshot(Document& document, const ColourMapSnapshot& snapshot,
                              std::array<bool, 256>* stencil);

// What a map step touches besides the document: the session's stencil flags
// (with their change counter) and the left and right drawing colours. Any of
// them may be null.
struct ColourMapSession {
  std::array<bool, 256>* stencil = nullptr;
  uint64_t* stencilChanges = nullptr;
  int32_t* left = nullptr;
  int32_t* right = nullptr;
};

// One undoable map step: checks the map (a refusal changes nothing and
// returns false with the sentence in `status`), applies it, remaps the
// stencil and the drawing colours (kept in place, clamped, with
// `keepDrawingColours`), pushes one step labelled `label` and returns true
// with the status-line text ("Sort colours: the picture looks the same. ...").
// The undo functions hold the session's stencil, which must live as long as
// the undo stack.
bool ApplyPaletteMapStep(Document& document, UndoStack& undo, const ColourMapSession& session,
                         const ColourNumberMap& map, int32_t newSize, const std::string& label,
                         bool keepDrawingColours, std::string& status);

}  // namespace qrl
