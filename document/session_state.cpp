// The canvas's saved state inside a project file (block 6): stencil,
// selection, colour mixer, view layouts and embedded projects.
#include "document/session_state.h"

#include <algorithm>

#include "document/project_blocks.h"

namespace qrl {

namespace {

// Caps the product of the mixer's two sides, which at 65535 each would pass four thousand million
// colours. MixerBlockNeeded and ReadMixerBlock share it, so a surface the first accepts is within
// the second's limit.
constexpr uint64_t kMaxMixerColours = 16777216;

// Corners are inclusive, hence the - 1: a 320 x 200 document gives 0, 0 to 319, 199.
IntRect PictureRect(const Document& doc) { return IntRect{0, 0, doc.width - 1, doc.height - 1}; }

}  // namespace

bool SavedSessionState::HasMap() const {
  const TileMap* first = map.LayerGrid(0);
  return first && !first->cells.empty();
}

void WriteStencilBlock(ByteSink& out, const SavedSessionState& state) {
  PutBool(out, state.stencilOn);
  uint8_t bits[32] = {};
  // Flags are packed lowest bit first, so colour 10 lands in byte 1 as bit 2 (value 4).
  // ReadStencilBlock unpacks in the same order; change both together or old stencils move to other
  // colours.
  for (size_t i = 0; i < 256; ++i)
    if (state.stencil[i]) bits[i / 8] |= uint8_t(1u << (i % 8));
  PutBytes(out, bits, sizeof bits);
}

void ReadStencilBlock(ByteReader& in, SavedSessionState& state) {
  state.stencilOn = in.Bool();
  uint8_t bits[32];
  in.Bytes(bits, sizeof bits);
  for (size_t i = 0; i < 256; ++i) state.stencil[i] = (bits[i / 8] >> (i % 8)) & 1;
}

// False also for a selection lying wholly outside the picture. WriteSelectionBlock does not test
// for that itself, and ReadSelectionBlock fails on an empty rectangle, so a block is only worth
// writing when this is true.
bool SelectionBlockNeeded(const SavedSessionState& state, const Document& doc) {
  return !state.selection.Empty() && !state.selection.bounds.Intersect(PictureRect(doc)).Empty();
}

void WriteSelectionBlock(ByteSink& out, const SavedSessionState& state,
                         const Document& doc) {
  // The reader refuses a rectangle outside the picture, so the writer keeps
  // only the part inside it.
  const Selection& sel = state.selection;
  const IntRect r = sel.bounds.Intersect(PictureRect(doc));
  PutS32(out, r.x0);
  PutS32(out, r.y0);
  PutS32(out, r.x1);
  PutS32(out, r.y1);
  // The bits run on from row to row without padding: a 3 x 3 selection takes 9 bits, so 2 bytes,
  // and the second row starts at bit 3 of the first byte.
  const size_t bits = size_t(r.Width()) * size_t(r.Height());
  std::vector<uint8_t> packed((bits + 7) / 8, 0);
  size_t i = 0;
  for (int32_t y = r.y0; y <= r.y1; ++y)
    for (int32_t x = r.x0; x <= r.x1; ++x, ++i)
      if (sel.Selected(x, y)) packed[i / 8] |= uint8_t(1u << (i % 8));
  PutBytes(out, packed);
}

void ReadSelectionBlock(ByteReader& in, SavedSessionState& state, int32_t width, int32_t height) {
  IntRect r;
  r.x0 = in.S32();
  r.y0 = in.S32();
  r.x1 = in.S32();
  r.y1 = in.S32();
  if (!in.ok) return;
  // Checked before any size is worked out: once this passes, both sides are positive and the area
  // is no larger than the picture's. A refused rectangle leaves state.selection as it was.
  if (r.x0 < 0 || r.y0 < 0 || r.x1 >= width || r.y1 >= height || r.Empty()) {
    in.Fail();
    return;
  }
  const size_t bits = size_t(r.Width()) * size_t(r.Height());
  const size_t bytes = (bits + 7) / 8;
  if (!in.Fits(bytes, 1)) return;
  std::vector<uint8_t> packed;
  in.Bytes(packed, bytes);
  std::vector<uint8_t> mask(bits);
  for (size_t i = 0; i < bits; ++i) mask[i] = (packed[i / 8] >> (i % 8)) & 1;
  state.selection = Selection::FromBoundsAndMask(r, std::move(mask));
}

bool MixerBlockNeeded(const SavedSessionState& state) {
  // Widened to 64 bits because 65535 x 65535 does not fit in 32. Width 0, the mark for no surface,
  // gives false, while height 0 passes if there are no colours.
  const int64_t w = state.mixerWidth, h = state.mixerHeight;
  return w >= 1 && w <= 65535 && h >= 0 && h <= 65535 && uint64_t(w * h) <= kMaxMixerColours &&
         state.mixerColours.size() == uint64_t(w * h);
}

void WriteMixerBlock(ByteSink& out, const SavedSessionState& state) {
  PutU16(out, uint16_t(state.mixerWidth));
  PutU16(out, uint16_t(state.mixerHeight));
  out.push_back(state.mixerSetting);
  // No colour count is written. The reader works it out from width x height, which is why
  // MixerBlockNeeded demands that the list has exactly that length.
  for (const Rgb& c : state.mixerColours) PutRgb(out, c);
}

void ReadMixerBlock(ByteReader& in, SavedSessionState& state) {
  const uint16_t w = in.U16();
  const uint16_t h = in.U16();
  const uint8_t setting = in.U8();
  if (!in.ok) return;
  // One side is widened first, as two 16-bit values would otherwise be multiplied as int and could
  // overflow.
  const uint64_t n = uint64_t(w) * h;
  // Must come before the resize, so that a damaged size fails the read instead of reserving memory
  // for colours the file does not hold.
  if (n > kMaxMixerColours || !in.Fits(n, 3)) {
    in.Fail();
    return;
  }
  state.mixerWidth = w;
  state.mixerHeight = h;
  // The setting picks one of three mixing rules.
  state.mixerSetting = std::min<uint8_t>(setting, 2);
  state.mixerColours.resize(n);
  for (auto& c : state.mixerColours) c = in.Rgb();
}

void WriteViewLayoutsBlock(ByteSink& out, const SavedSessionState& state,
                           const Document& doc) {
  const auto layers = WrittenLayers(doc);
  const size_t n = std::min<size_t>(state.viewLayouts.size(), 65535);
  PutU16(out, uint16_t(n));
  for (size_t i = 0; i < n; ++i) {
    const ViewLayout& v = state.viewLayouts[i];
    // Values outside the field's range are saved as the nearest allowed one: zoom -3 becomes 0 and
    // 20 becomes 15.
    PutU16(out, uint16_t(std::clamp(v.zoom, 0, ViewLayout::kZoomLevels - 1)));
    PutFixedS32(out, v.panX, 16);
    PutFixedS32(out, v.panY, 16);
    out.push_back(uint8_t((v.fit ? 1 : 0) | (v.ownVisibility ? 2 : 0)));
    PutU16(out, uint16_t(std::clamp(v.paletteSet, 0, 65535)));
    // The reader numbers the layers 1, 2, ... in file order; hidden layers are
    // written in those numbers so that they name the same layers again.
    std::vector<uint32_t> hidden;
    // With written layers of ids 7, 3 and 9, hiding layer 9 writes 3. An id that matches no
    // written layer is dropped.
    for (int32_t id : v.hiddenLayers)
      for (size_t k = 0; k < layers.size(); ++k)
        if (layers[k]->id == id && hidden.size() < 65535) hidden.push_back(uint32_t(k + 1));
    PutU16(out, uint16_t(hidden.size()));
    for (uint32_t id : hidden) PutU32(out, id);
  }
}

// The document must already have its layers and palettes, because the layer ids and the palette
// set are checked against them here.
void ReadViewLayoutsBlock(ByteReader& in, SavedSessionState& state, const Document& doc) {
  // A layout takes at least 15 bytes.
  const uint16_t n = in.Count16(65535, 15);
  state.viewLayouts.clear();
  // At least 1, so that sets - 1 below cannot become -1 when there are no palettes.
  const int32_t sets = std::max<int32_t>(int32_t(doc.palettes.size()), 1);
  for (uint16_t i = 0; i < n && in.ok; ++i) {
    ViewLayout v;
    v.zoom = std::min<int32_t>(in.U16(), ViewLayout::kZoomLevels - 1);
    v.panX = in.FixedS32(16);
    v.panY = in.FixedS32(16);
    const uint8_t flags = in.U8();
    v.fit = (flags & 1) != 0;
    v.ownVisibility = (flags & 2) != 0;
    v.paletteSet = std::min<int32_t>(in.U16(), sets - 1);
    const uint16_t k = in.Count16(65535, 4);
    for (uint16_t h = 0; h < k && in.ok; ++h) {
      const int32_t id = int32_t(in.U32());
      // An unknown id is skipped without failing, but its four bytes are still consumed, so the
      // next layout starts at the right place.
      if (in.ok && doc.FindLayer(id) >= 0) v.hiddenLayers.push_back(id);
    }
    // A layout cut short by a failed read is dropped; those read before it stay.
    if (in.ok) state.viewLayouts.push_back(std::move(v));
  }
}

void WriteEmbeddedBlock(ByteSink& out, const SavedSessionState& state) {
  // The count field has 16 bits, so entries past the first 65535 are not saved.
  const size_t n = std::min<size_t>(state.embeddedProjects.size(), 65535);
  PutU16(out, uint16_t(n));
  for (size_t i = 0; i < n; ++i) {
    const EmbeddedTileSet& e = state.embeddedProjects[i];
    PutString(out, e.name);
    // A project too long for the length field is left empty rather than
    // written with a wrong length.
    const bool fits = e.bytes.size() <= 0xffffffffu;
    PutU32(out, fits ? uint32_t(e.bytes.size()) : 0);
    if (fits) PutBytes(out, e.bytes);
  }
}

void ReadEmbeddedBlock(ByteReader& in, SavedSessionState& state) {
  const uint16_t n = in.Count16(65535, 8);
  state.embeddedProjects.clear();
  for (uint16_t i = 0; i < n && in.ok; ++i) {
    EmbeddedTileSet e;
    e.name = in.String();
    const uint32_t length = in.U32();
    // A length of 0 gives an entry with a name and no bytes, which is also how the writer stores a
    // project too long for the field.
    in.Bytes(e.bytes, length);
    if (in.ok) state.embeddedProjects.push_back(std::move(e));
  }
}

}  // namespace qrl
