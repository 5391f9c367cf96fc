/*
 * Renumbers colours across a whole document and makes that one undo step. Counting the uses feeds
 * the gather and sort maps, and ApplyPaletteMapStep takes any finished map, snapshots the
 * document, applies the map, carries the stencil and drawing colours along, and snapshots again.
 * Undo and redo write these snapshots back rather than working out a reverse map, since a map that
 * merges two colours could not be reversed. Pixels, palettes, objects, copper changes and the
 * see-through number must all be renumbered by the same map and size, or the picture would change
 * its look.
 */
#include "document/colour_map_step.h"

#include <algorithm>

#include "document/undo_stack.h"

namespace qrl {

namespace {

// Calls f on every plane of colour numbers the document holds: the live
// pixels of each layer and the stored pixels of every other frame.
template <typename Doc, typename F>
void ForEachPlane(Doc& document, F&& f) {
  for (auto& layer : document.layers) f(layer.pixels);
  // The current frame's stored planes are skipped because the layers' live pixels stand for it;
  // visiting both would count that frame twice.
  for (size_t i = 0; i < document.frames.size(); ++i) {
    if (int32_t(i) == document.currentFrame) continue;
    for (auto& [id, cel] : document.frames[i].cels) f(cel);
  }
}

void RemapObjects(std::vector<LayerObject>& objects, const ColourNumberMap& map, int32_t newSize) {
  for (LayerObject& object : objects) {
    object.colourIndex = MapColourNumber(map, newSize, object.colourIndex);
    // A negative outline is no colour number and stays as it is.
    if (object.outline >= 0) object.outline = MapColourNumber(map, newSize, object.outline);
  }
}

}  // namespace

std::vector<uint64_t> CountDocumentColourUses(const Document& document) {
  std::vector<uint64_t> uses(256, 0);
  const size_t count = document.PixelCount();
  ForEachPlane(document, [&](const std::vector<uint8_t>& plane) {
    // A true-colour layer's colour numbers not made yet are zeros.
    if (document.IsTrueColour() && AbsentNumbers(plane, count)) uses[0] += count;
    for (uint8_t v : plane) ++uses[v];
  });
  // Colours named by number elsewhere count as used too, so that removing
  // the unused colours never takes one that something still shows.
  auto name = [&](int32_t number) {
    // Numbers outside 0 to 255, such as a negative outline, have no counter and are passed over.
    if (number >= 0 && number < 256) ++uses[size_t(number)];
  };
  auto objects = [&](const std::vector<LayerObject>& list) {
    for (const LayerObject& o : list) {
      name(o.colourIndex);
      name(o.outline);
    }
  };
  for (const Layer& layer : document.layers) {
    if (layer.kind == LayerKind::Objects) objects(layer.objects);
    if (layer.kind == LayerKind::Adjustment) name(layer.adjustment.colour);
  }
  for (const Frame& frame : document.frames)
    for (const auto& [id, list] : frame.objectCels) objects(list);
  for (const CopperChange& change : document.copper.changes)
    if (change.kind == CopperKind::Colour) name(change.index);
  return uses;
}

ColourNumberMap MakeGatherColourMap(const Document& document, int32_t& used) {
  return MakeGatherColourMap(CountDocumentColourUses(document), document.PaletteSize(), document.seeThrough,
                             used);
}

ColourNumberMap ArrangeColours(const Document& document, int32_t palette, int32_t from, int32_t to,
                         ColourSortKind kind) {
  std::vector<uint64_t> uses;
  // Counting walks each plane's pixels, so it is done just for the sort that needs it; the other
  // kinds pass an empty list.
  if (kind == ColourSortKind::MostUsed) uses = CountDocumentColourUses(document);
  return MakeSortColourMap(document.PaletteColours(palette), document.PaletteSize(), from, to, kind, uses);
}

std::vector<std::string> ApplyColourMap(Document& document, const ColourNumberMap& map, int32_t newSize) {
  newSize = ClampColourMapSize(newSize);
  // One 256-entry table turns each pixel's renumbering into a plain lookup, and no byte value can
  // fall outside it.
  std::array<uint8_t, 256> table = ColourMapTable(map, newSize);
  if (table[0] != 0) document.MakeAbsentNumbers();  // their zeros become another number
  ForEachPlane(document, [&](std::vector<uint8_t>& plane) {
    for (uint8_t& v : plane) v = table[v];
  });
  // Taken before the loop below, because PaletteSize reads the first palette, which the loop
  // renumbers. The colour lists further down need the old length too.
  int32_t oldSize = document.PaletteSize();
  std::vector<std::string> messages;
  for (Palette& palette : document.palettes) {
    palette.RenumberColours(ColourMapSources(palette.colours.size(), oldSize, map, newSize));
    RemapCycleRanges(palette.cycles, map, newSize, messages);
  }
  // The colours that are not on show follow too, so that every frame keeps
  // its look and every colour list keeps one length.
  if (!document.stashedMainColours.empty())
    document.stashedMainColours = RemapColourList(document.stashedMainColours, oldSize, map, newSize);
  for (Frame& frame : document.frames) {
    // An empty list stays empty, so a frame without colours of its own does not gain any here.
    if (!frame.palette.empty()) frame.palette = RemapColourList(frame.palette, oldSize, map, newSize);
    for (auto& [id, objects] : frame.objectCels) RemapObjects(objects, map, newSize);
  }
  for (Layer& layer : document.layers) {
    RemapObjects(layer.objects, map, newSize);
    // Done whatever the layer's kind, while the counting above looks at this colour on adjustment
    // layers alone.
    layer.adjustment.colour = MapColourNumber(map, newSize, layer.adjustment.colour);
  }
  for (CopperChange& change : document.copper.changes)
    if (change.kind == CopperKind::Colour) change.index = MapColourNumber(map, newSize, change.index);
  document.seeThrough = table[document.seeThrough];
  ++document.layersVersion;
  ++document.paletteVersion;
  ++document.framesVersion;
  document.changed = true;
  return messages;
}

// Copies the planes, objects and palettes whole, so a snapshot stays valid however the document is
// edited later. With a null stencil its flags stay all false.
ColourMapSnapshot TakeColourMapSnapshot(const Document& document, const std::array<bool, 256>* stencil) {
  ColourMapSnapshot s;
  for (const Layer& layer : document.layers) {
    s.layerPixels.push_back(layer.pixels);
    s.layerObjects.push_back(layer.objects);
    s.layerAdjustments.push_back(layer.adjustment);
  }
  for (const Frame& frame : document.frames) {
    s.framePixels.push_back(frame.cels);
    s.frameObjects.push_back(frame.objectCels);
    s.framePalettes.push_back(frame.palette);
  }
  s.palettes = document.palettes;
  s.stashedMainColours = document.stashedMainColours;
  s.copper = document.copper;
  s.seeThrough = document.seeThrough;
  if (stencil) s.stencil = *stencil;
  return s;
}

void RestoreColourMapSnapshot(Document& document, const ColourMapSnapshot& s, std::array<bool, 256>* stencil) {
  // The per-layer lists of a snapshot have equal lengths, so the pixel list's size bounds them
  // all. Layers beyond the shorter side are left alone, and the same goes for frames below.
  size_t layers = std::min(document.layers.size(), s.layerPixels.size());
  for (size_t i = 0; i < layers; ++i) {
    Layer& layer = document.layers[i];
    layer.pixels = s.layerPixels[i];
    layer.objects = s.layerObjects[i];
    layer.adjustment = s.layerAdjustments[i];
    // Any pixel may differ after the swap, so the whole canvas area is marked.
    layer.dirty = IntRect{0, 0, document.width, document.height};
  }
  size_t frames = std::min(document.frames.size(), s.framePixels.size());
  for (size_t i = 0; i < frames; ++i) {
    document.frames[i].cels = s.framePixels[i];
    document.frames[i].objectCels = s.frameObjects[i];
    document.frames[i].palette = s.framePalettes[i];
  }
  document.palettes = s.palettes;
  document.stashedMainColours = s.stashedMainColours;
  document.copper = s.copper;
  document.seeThrough = s.seeThrough;
  if (stencil) *stencil = s.stencil;
  ++document.layersVersion;
  ++document.paletteVersion;
  ++document.framesVersion;
  document.changed = true;
}

bool ApplyPaletteMapStep(Document& document, UndoStack& undo, const ColourMapSession& session,
                         const ColourNumberMap& map, int32_t newSize, const std::string& label,
                         bool keepDrawingColours, std::string& status) {
  // Both refusals come before the first change, so a false return leaves the document, stencil and
  // undo stack untouched. The palette test also guards PaletteSize, which reads the first palette
  // without looking.
  if (!CheckColourMap(map, status)) return false;
  if (document.palettes.empty()) {
    status = "The picture has no palette to rearrange.";
    return false;
  }
  // Clamped here as well as in ApplyColourMap, because the stencil and drawing colours below are
  // held to the same last number.
  newSize = ClampColourMapSize(newSize);
  int32_t last = newSize - 1;
  auto before = std::make_shared<ColourMapSnapshot>(TakeColourMapSnapshot(document, session.stencil));
  std::vector<std::string> messages = ApplyColourMap(document, map, newSize);
  if (session.stencil) {
    std::array<bool, 256> flags{};
    // Flags move with their colours: with flag 3 set and map[3] = 7, new flag 7 is set. When
    // several old colours land on one number, a single flagged one is enough to set it. Targets
    // outside 0 to `last` are dropped.
    for (size_t i = 0; i < 256; ++i)
      if ((*session.stencil)[i] && i < map.size() && map[i] >= 0 && map[i] <= last) flags[size_t(map[i])] = true;
    *session.stencil = flags;
    if (session.stencilChanges) ++*session.stencilChanges;
  }
  // Kept colours are just held in range: with 16 colours, number 200 becomes 15. Otherwise each
  // follows its colour through the map, and a number the map does not cover stays put.
  for (int32_t* colour : {session.left, session.right}) {
    if (!colour) continue;
    if (keepDrawingColours)
      *colour = std::clamp(*colour, 0, last);
    else if (*colour >= 0 && size_t(*colour) < map.size())
      *colour = std::min(map[size_t(*colour)], last);
  }
  // Taken after the stencil was remapped, so that redo brings back the new flags along with the
  // new pixels.
  auto after = std::make_shared<ColourMapSnapshot>(TakeColourMapSnapshot(document, session.stencil));
  std::array<bool, 256>* stencil = session.stencil;
  // The functions share ownership of the snapshots but hold the document by reference, so it must
  // stay at the same address for as long as the step can be undone or redone.
  undo.Push(
      label, [before, stencil, &d = document]() { RestoreColourMapSnapshot(d, *before, stencil); },
      [after, stencil, &d = document]() { RestoreColourMapSnapshot(d, *after, stencil); });
  status = label + ": the picture looks the same.";
  if (keepDrawingColours) status += " The range stays where it was.";
  for (const std::string& m : messages) status += " " + m;
  return true;
}

}  // namespace qrl
