/*
 * Computes the per-layer parameters and lookup tables for compositing a document, along with
 * 64-bit keys that summarise the tables' inputs. FillLayerParams runs first: it gives layers their
 * table slots and returns a key, and BuildLayerTables then reads those slots back to place each
 * table. The Copper functions pair up in the same way, a key function beside a builder that
 * flattens per-line changes into integer texels. A key of 0 means there is nothing to build, so
 * real keys have their lowest bit set to stay non-zero.
 */
#include "render/composite_tables.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "filters/filter_engine.h"
#include "document/compositing.h"
#include "document/document.h"
#include "filters/filter_settings.h"

namespace qrl {

namespace {

constexpr int32_t kMaxTables = 8;

uint64_t Mix(uint64_t h, uint64_t v) { return (h ^ (v * kGolden)) * kFnvPrime; }

// Folds in the length last, which marks where one text ends and the next hashed value begins.
uint64_t MixText(uint64_t h, const std::string& text) {
  for (unsigned char c : text) h = (h ^ c) * kFnvPrime;
  return Mix(h, text.size());
}

// The range test must come first, because shifting a 32-bit value by 32 or more is undefined.
bool InMask(size_t i, uint32_t mask) { return i < 32 && (mask >> i & 1u) != 0; }

}  // namespace

// Fills params completely even when it returns 0, which only says that no adjustment or blend
// table is needed. The key covers the inputs of the tables, not every field of params.
uint64_t FillLayerParams(const Document& document, uint32_t mask, int32_t cubeSlots, CompositeParams& params) {
  const size_t count = std::min<size_t>(document.layers.size(), 32);
  const bool rgba = document.IsTrueColour();
  params.LayerCount = uint32_t(count);
  // Drops bits above the last layer: 3 layers keep mask & 7. A full 32 layers take the mask as it
  // is, since 1u << 32 is undefined.
  params.VisibleMask = count >= 32 ? mask : mask & ((1u << count) - 1u);
  params.TransparentIndex = document.seeThrough;
  params.ActiveLayer = uint32_t(std::max(document.currentLayer, 0));
  params.TrueColour = rgba ? 1u : 0u;
  // Height goes in the upper 16 bits and width in the lower: 320 by 200 gives 200 * 65536 + 320 =
  // 13107520.
  params.ImageSize = uint32_t(document.height & 0xFFFF) << 16 | uint32_t(document.width & 0xFFFF);
  // The layer bits are ORed in below, so leftovers from an earlier call have to be cleared first.
  params.AdjLayers = params.BlendLayers = 0;
  std::fill(std::begin(params.AdjSlots), std::end(params.AdjSlots), 0u);
  std::fill(std::begin(params.BlendSlots), std::end(params.BlendSlots), 0u);
  std::fill(std::begin(params.LayerBlend), std::end(params.LayerBlend), 0u);

  uint64_t h = kGolden;
  // True colour is also bound by the caller's cube slots. Layers past the limit get no bit, hence
  // no table.
  const int32_t adjustLimit = rgba ? std::clamp(cubeSlots, 0, kMaxTables) : kMaxTables;
  int32_t adjustTaken = 0, blendTaken = 0;
  for (size_t i = 0; i < count; ++i) {
    const Layer& l = document.layers[i];
    if (l.kind != LayerKind::Adjustment || !InMask(i, mask) || adjustTaken >= adjustLimit) continue;
    params.AdjLayers |= 1u << i;
    CompositeParams::SetSlot(params.AdjSlots, int32_t(i), uint32_t(adjustTaken));
    h = Mix(h, i);
    h = MixText(h, FilterSettingsToText(l.adjustment));
    h = Mix(h, l.adjustment.lutstamp);
    ++adjustTaken;
  }
  for (size_t i = 0; i < count; ++i) {
    const Layer& l = document.layers[i];
    // Runs before the skips below, so hidden and adjustment layers get their entry too.
    params.SetLayerBlend(int32_t(i), l.opacity, uint32_t(l.blend));
    if (l.kind == LayerKind::Adjustment || !InMask(i, mask)) continue;
    if (l.opacity == 255 && l.blend == BlendMode::Normal) continue;
    // True-colour blending takes no slot and adds nothing to the key, as BuildLayerTables makes
    // blend tables only for indexed images.
    if (rgba) {
      params.BlendLayers |= 1u << i;
    } else if (blendTaken < kMaxTables) {
      params.BlendLayers |= 1u << i;
      CompositeParams::SetSlot(params.BlendSlots, int32_t(i), uint32_t(blendTaken));
      // Layer numbers stay below 32, so adding 1000 keeps a blend entry distinct from an
      // adjustment entry for the same layer.
      h = Mix(Mix(Mix(h, i + 1000), l.opacity), uint64_t(l.blend));
      ++blendTaken;
    }
  }
  if (adjustTaken == 0 && blendTaken == 0) return 0;
  h = Mix(h, document.serial);
  h = Mix(h, document.paletteVersion);
  h = Mix(h, uint64_t(uint32_t(document.currentFrame)));
  h = Mix(h, uint64_t(uint32_t(document.colourMode)));
  return h | 1u;
}

std::vector<uint32_t> AdjustmentCube(const FilterSettings& settings) {
  FilterSettings unranged = settings;
  unranged.range = false;
  return FilterPreviewImage(unranged);
}

// Expects params filled by FillLayerParams for the same document state, as the slots are taken
// from it unchecked.
LayerTables BuildLayerTables(const Document& document, const CompositeParams& params) {
  LayerTables tables;
  const size_t count = std::min<size_t>(document.layers.size(), 32);
  const bool rgba = document.IsTrueColour();
  std::vector<Rgb> colours;
  if (!rgba) colours = document.FramePalette(document.currentFrame);
  for (size_t i = 0; i < count; ++i) {
    const Layer& l = document.layers[i];
    if (params.AdjLayers >> i & 1u) {
      // Slots are packed as 4 bits each, eight to a word: layer 10 is in word 1, shifted down by
      // 8.
      const size_t slot = params.AdjSlots[i / 8] >> (4 * (i % 8)) & 15u;
      if (rgba) {
        if (tables.cubes.size() <= slot) tables.cubes.resize(slot + 1);
        tables.cubes[slot] = AdjustmentCube(l.adjustment);
      } else {
        if (tables.maps.size() <= slot) tables.maps.resize(slot + 1);
        const ColourMap map = FilterColourMap(colours, l.adjustment, document.seeThrough);
        tables.maps[slot].assign(map.begin(), map.end());
      }
    }
    if (!rgba && (params.BlendLayers >> i & 1u)) {
      const size_t slot = params.BlendSlots[i / 8] >> (4 * (i % 8)) & 15u;
      if (tables.blends.size() <= slot) tables.blends.resize(slot + 1);
      tables.blends[slot] = BlendTableFor(colours, document.seeThrough, l.blend, l.opacity);
    }
  }
  return tables;
}

uint64_t CopperMix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h * 0x100000001B3ull;
}

// Returns 0 for true colour, since these changes act on palette entries. At most the first 256
// colours are hashed.
uint64_t CopperPaletteKey(const CanvasHead& document, const std::vector<Rgb>& colours, int32_t lines,
                          int32_t colourVision) {
  const CopperList& list = document.copper;
  if (!list.on || list.changes.empty() || document.IsTrueColour() || lines < 1) return 0;
  uint64_t h = CopperMix(uint64_t(int64_t(lines)), uint64_t(int64_t(colourVision) + 1));
  for (const CopperChange& c : list.changes) {
    uint64_t v = uint64_t(uint32_t(c.line)) << 8 | uint64_t(int64_t(c.index));
    v = ((v << 8 | c.colour.r) << 8 | c.colour.g) << 8 | c.colour.b;
    h = CopperMix(h, v);
  }
  for (size_t i = 0; i < std::min<size_t>(colours.size(), 256); ++i)
    h = CopperMix(h, uint64_t(colours[i].r) * 65536 + uint64_t(colours[i].g) * 256 + colours[i].b);
  return h | 1u;
}

uint64_t CopperLayerKey(const Document& document) {
  const CopperList& list = document.copper;
  const int32_t layers = int32_t(std::min<size_t>(document.layers.size(), 32));
  const int32_t height = document.height, width = document.width;
  if (!list.on || layers < 1 || height < 1 || list.changes.empty()) return 0;
  uint64_t h = CopperMix(uint64_t(int64_t(height)), uint64_t(int64_t(width | (layers << 20))));
  // Stays false when the list holds only colour changes or layers beyond the count, and the key is
  // then 0.
  bool counted = false;
  for (const CopperChange& c : list.changes) {
    if (c.kind == CopperKind::Colour || c.layer >= layers) continue;
    uint64_t v = (uint64_t(uint32_t(c.line)) << 4 | uint64_t(c.kind)) << 8 | uint64_t(int64_t(c.layer));
    v = (v << 20) ^ uint64_t(uint32_t(c.value));
    h = CopperMix(h, v);
    counted = true;
  }
  return counted ? (h | 1u) : 0;
}

// Gives one row per line and one four-integer texel per layer, with the fourth integer left at 0.
// The sizes go back through layers and lines.
std::vector<int32_t> CopperLayerTable(const Document& document, int32_t& layers, int32_t& lines) {
  layers = int32_t(std::min<size_t>(document.layers.size(), 32));
  lines = document.height;
  std::vector<int32_t> table(size_t(std::max(layers, 0)) * size_t(std::max(lines, 0)) * 4, 0);
  for (int32_t p = 0; p < layers; ++p) {
    const std::vector<CopperLayerLine> perLine = CopperLayerLines(document.copper, p, lines);
    // A result of another length is not copied, so that layer keeps zeros on every line.
    if (perLine.size() != size_t(lines)) continue;
    for (int32_t y = 0; y < lines; ++y) {
      int32_t* texel = table.data() + (size_t(y) * size_t(layers) + size_t(p)) * 4;
      texel[0] = perLine[size_t(y)].across;
      texel[1] = perLine[size_t(y)].down;
      texel[2] = perLine[size_t(y)].hidden;
    }
  }
  return table;
}

// Covers a single layer position, so changes aimed at other layers leave this key as it was.
uint64_t CopperMapLayerKey(const CopperList& list, int32_t position, int32_t lines) {
  if (position < 0 || lines < 1 || !list.on) return 0;
  uint64_t h = CopperMix(uint64_t(int64_t(lines)), uint64_t(int64_t(position) + 7));
  bool named = false;
  for (const CopperChange& c : list.changes) {
    if (c.kind == CopperKind::Colour || c.layer != position) continue;
    const uint64_t v = ((uint64_t(uint32_t(c.line)) << 4 | uint64_t(c.kind)) << 28) ^ uint64_t(uint32_t(c.value));
    h = CopperMix(h, v);
    named = true;
  }
  return named ? (h | 1u) : 0;
}

std::vector<int32_t> CopperMapLayerTable(const CopperList& list, int32_t position, int32_t lines, int32_t& rows) {
  rows = lines < 1 ? 0 : (lines + 255) / 256;
  std::vector<int32_t> table(size_t(rows) * 256 * 4, 0);
  const std::vector<CopperLayerLine> perLine = CopperLayerLines(list, position, lines);
  for (size_t i = 0; i < perLine.size(); ++i) {
    table[i * 4] = perLine[i].across;
    table[i * 4 + 1] = perLine[i].down;
    table[i * 4 + 2] = perLine[i].hidden;
  }
  return table;
}

}  // namespace qrl
