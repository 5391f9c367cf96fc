// Block 5 (layers with their planes, objects and adjustment settings) and
// block 14 (layer opacity and blend mode) of the project file.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/project_blocks.h"

namespace qrl {

namespace {

// Largest table side that goes to the file. PutFilterSettings drops a bigger table and
// ReadFilterSettings fails on one, so both must use the same limit. At 129 a table is 3 * 129^3 =
// 6440067 values of two bytes.
constexpr uint32_t kMaxLutSide = 129;

// Layer record flags.
constexpr uint8_t kVisible = 1;
constexpr uint8_t kLocked = 2;
// A second plane, one 32-bit word for each pixel, follows the colour numbers.
constexpr uint8_t kHasRgba = 4;
// With both this and kAdjustment set, the object list comes first and the filter settings after
// it.
constexpr uint8_t kObjects = 8;
constexpr uint8_t kAdjustment = 16;

// A value stored as value + 32768 in a u16.
uint16_t Biased16(int32_t v) { return uint16_t(std::clamp(v, -32768, 32767) + 32768); }
// Turns NaN and infinities into 0. ReadObject passes its pose, light and time floats through here,
// because a damaged file can hold any bit pattern.
float Finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Writes exactly n bytes of a plane: the buffer when it has n bytes, else
// what it has padded with `fill`, so that a malformed layer never shifts the
// fields after it.
void PutPlane(ByteSink& out, const uint8_t* data, size_t have, size_t n, uint8_t fill) {
  // With 10 bytes at hand and n = 35, 10 are copied and 25 filled; with 40 at hand, the last 5 are
  // dropped. As take is at most n, the subtraction below cannot wrap.
  const size_t take = std::min(have, n);
  PutBytes(out, data, take);
  out.Fill(n - take, fill);
}

// Writes one object in the newest layout, whatever it uses. The fields carry no tags, so
// ReadObject must take them in this same order, and a new field belongs at the end under a new
// version number.
void PutObject(ByteSink& out, const LayerObject& o) {
  out.push_back(o.kind);
  PutBool(out, o.visible);
  PutS32(out, o.x);
  PutS32(out, o.y);
  PutString(out, o.text);
  // 255 stands for "no pixel font" and comes back as -1 from version 25 on.
  out.push_back(o.pixelFont < 0 ? 255 : ClampU8(o.pixelFont));
  out.push_back(ClampU8(o.scale));
  // Stored with 128 added: a spacing of -3 is written as 125, and ReadObject takes the 128 off
  // again.
  out.push_back(uint8_t(std::clamp(o.letterSpacing, -128, 127) + 128));
  out.push_back(uint8_t(std::clamp(o.lineSpacing, -128, 127) + 128));
  PutU16(out, ClampU16(o.colourIndex));
  PutU32(out, o.colourRgba);
  // From version 25.
  PutString(out, o.fontName);
  PutU16(out, ClampU16(o.fontSize));
  out.push_back(uint8_t((o.bold ? 1 : 0) | (o.italic ? 2 : 0) | (o.smooth ? 4 : 0)));
  // 26.
  out.push_back(ClampU8(o.align));
  // 27 and 28.
  PutU16(out, ClampU16(o.stretchX));
  PutU16(out, ClampU16(o.stretchY));
  // The cleanRotation bit is read from version 28 only; the other three are read from version 27.
  out.push_back(uint8_t((o.flipX ? 1 : 0) | (o.flipY ? 2 : 0) | (o.bendDown ? 4 : 0) |
                        (o.cleanRotation ? 8 : 0)));
  PutU16(out, Biased16(o.shear));
  PutU16(out, Biased16(o.bend));
  PutU16(out, Biased16(o.tilt));
  PutU16(out, Biased16(o.turn));
  PutU16(out, Biased16(o.rotation));
  // 30.
  out.push_back(ClampU8(o.shape));
  PutU16(out, ClampU16(o.width));
  PutU16(out, ClampU16(o.height));
  PutBool(out, o.filled);
  out.push_back(ClampU8(o.thickness));
  // 36.
  PutU32(out, uint32_t(o.modelId));
  PutFloat32(out, o.yaw);
  PutFloat32(out, o.pitch);
  PutFloat32(out, o.zoom);
  PutFloat32(out, o.lightYaw);
  PutFloat32(out, o.lightPitch);
  PutFloat32(out, o.ambient);
  PutFloat32(out, o.time);
  // Stored one higher so that -1 becomes 0. The clamp stops at 65534 because 65535 + 1 would not
  // fit the field.
  PutPlusOneU16(out, std::clamp(o.animation, -1, 65534));
  out.push_back(uint8_t((o.perspective ? 1 : 0) | (o.dither ? 2 : 0)));
  PutPlusOneU16(out, std::clamp(o.outline, -1, 65534));
  // The same capped number governs the poses and the pivots after them; both loops must use it, or
  // the reader loses its place.
  const size_t parts = std::min<size_t>(o.parts.size(), 65535);
  PutU16(out, uint16_t(parts));
  for (size_t i = 0; i < parts; ++i) {
    const PosePart& p = o.parts[i];
    // Seven floats are 28 bytes a part, the size ReadObject gives Count16 when it checks the
    // number of parts.
    for (float v : {p.x, p.y, p.z, p.yaw, p.pitch, p.roll, p.scale}) PutFloat32(out, v);
  }
  // 37.
  for (size_t i = 0; i < parts; ++i) out.push_back(ClampU8(o.parts[i].pivot));
}

// Fills one object from a file of the given version. Fields newer than that version keep the
// values the caller's object came with. Nothing is returned on failure: the caller must look at
// in.ok before it keeps the object.
void ReadObject(ByteReader& in, LayerObject& o, uint32_t version) {
  const uint8_t kind = in.U8();
  o.visible = in.Bool();
  o.x = in.S32();
  o.y = in.S32();
  o.text = in.String();
  const uint8_t font = in.U8();
  // Before version 25 a stored 255 was an ordinary font number, so it is kept as 255 there.
  o.pixelFont = (version >= 25 && font == 255) ? -1 : font;
  // Sizes and scales that must not be 0 are raised to 1 here and below, rather than making the
  // file unreadable.
  o.scale = std::max<int32_t>(in.U8(), 1);
  o.letterSpacing = int32_t(in.U8()) - 128;
  o.lineSpacing = int32_t(in.U8()) - 128;
  o.colourIndex = in.U16();
  o.colourRgba = in.U32();
  if (version >= 25) {
    o.fontName = in.String();
    o.fontSize = in.U16();
    const uint8_t flags = in.U8();
    o.bold = (flags & 1) != 0;
    o.italic = (flags & 2) != 0;
    o.smooth = (flags & 4) != 0;
  }
  if (version >= 26) o.align = std::min<int32_t>(in.U8(), 2);
  if (version >= 27) {
    o.stretchX = std::max<int32_t>(in.U16(), 1);
    o.stretchY = std::max<int32_t>(in.U16(), 1);
    const uint8_t flags = in.U8();
    o.flipX = (flags & 1) != 0;
    o.flipY = (flags & 2) != 0;
    o.bendDown = (flags & 4) != 0;
    // A version 27 file has this byte but not this meaning for bit 8, so the bit is ignored there.
    o.cleanRotation = version >= 28 ? (flags & 8) != 0 : false;
    o.shear = int32_t(in.U16()) - 32768;
    o.bend = int32_t(in.U16()) - 32768;
    o.tilt = int32_t(in.U16()) - 32768;
    o.turn = int32_t(in.U16()) - 32768;
    o.rotation = int32_t(in.U16()) - 32768;
  }
  if (version >= 30) {
    o.shape = std::min<int32_t>(in.U8(), 2);
    o.width = std::max<int32_t>(in.U16(), 1);
    o.height = std::max<int32_t>(in.U16(), 1);
    o.filled = in.Bool();
    o.thickness = std::max<int32_t>(in.U8(), 1);
  }
  if (version >= 36) {
    o.modelId = int32_t(in.U32());
    o.yaw = Finite(in.Float32());
    o.pitch = Finite(in.Float32());
    o.zoom = Finite(in.Float32());
    o.lightYaw = Finite(in.Float32());
    o.lightPitch = Finite(in.Float32());
    o.ambient = Finite(in.Float32());
    o.time = Finite(in.Float32());
    o.animation = in.PlusOneU16();
    const uint8_t flags = in.U8();
    o.perspective = (flags & 1) != 0;
    o.dither = (flags & 2) != 0;
    o.outline = in.PlusOneU16();
    // The number of parts is held against the bytes left at 28 a part, before the list is sized
    // from it.
    const uint16_t parts = in.Count16(65535, 28);
    o.parts.assign(parts, PosePart{});
    for (auto& p : o.parts) {
      for (float* v : {&p.x, &p.y, &p.z, &p.yaw, &p.pitch, &p.roll, &p.scale}) *v = Finite(in.Float32());
      p.pivot = 0;
    }
    // The pivots form a run of their own after all the poses, which leaves the version 36 part
    // layout as it was.
    if (version >= 37)
      for (auto& p : o.parts) p.pivot = std::min<int32_t>(in.U8(), 2);
    // A read that failed midway would leave parts with made-up poses, so the whole list goes.
    if (!in.ok) o.parts.clear();
  }
  // Kinds 0 to 2 are known; a higher one becomes 0 and the object is kept.
  o.kind = kind > 2 ? 0 : kind;
}

}  // namespace

// Objects past the 65535th are left out, as the count has 16 bits.
void PutLayerObjects(ByteSink& out, const std::vector<LayerObject>& objects) {
  const size_t n = std::min<size_t>(objects.size(), 65535);
  PutU16(out, uint16_t(n));
  for (size_t i = 0; i < n; ++i) PutObject(out, objects[i]);
}

void ReadLayerObjects(ByteReader& in, std::vector<LayerObject>& objects, uint32_t version) {
  // An object takes at least 24 bytes even in the oldest files.
  const uint16_t n = in.Count16(65535, 24);
  // Stops at the first failed read, so a damaged count does not run on through thousands of empty
  // objects.
  for (uint16_t i = 0; i < n && in.ok; ++i) {
    LayerObject o;
    ReadObject(in, o, version);
    // An object cut off midway is dropped; the ones before it stay in the list.
    if (in.ok) objects.push_back(std::move(o));
  }
}

// Written for adjustment layers. The curve carries its own count, while the table values at the
// end carry none: the reader works out their number from the side.
void PutFilterSettings(ByteSink& out, const FilterSettings& f) {
  out.push_back(uint8_t(f.kind));
  PutFloat32(out, f.a);
  PutFloat32(out, f.b);
  PutFloat32(out, f.c);
  PutU16(out, ClampU16(f.n));
  PutBool(out, f.flag);
  PutFloat32(out, f.mix);
  out.push_back(ClampU8(f.channel));
  PutFloat32(out, f.inblack);
  PutFloat32(out, f.inwhite);
  PutFloat32(out, f.outblack);
  PutFloat32(out, f.outwhite);
  const size_t k = std::min<size_t>(f.curve.size(), 65535);
  PutU16(out, uint16_t(k));
  for (size_t i = 0; i < k; ++i) PutFloat32(out, f.curve[i]);
  // From version 31. A table the reader would refuse is left out.
  const bool lut = f.HasLut() && uint32_t(f.lutsize) <= kMaxLutSide;
  // A side of 0 tells the reader that no stamp or values follow. The name after it is written
  // either way.
  PutU16(out, lut ? uint16_t(f.lutsize) : 0);
  PutString(out, f.lut);
  if (lut) {
    PutU32(out, f.lutstamp);
    for (uint16_t v : f.lutdata) PutU16(out, v);
  }
}

// Reads what PutFilterSettings wrote. After a failure the curve or table being read is emptied, so
// no half-filled list is left behind.
void ReadFilterSettings(ByteReader& in, FilterSettings& f, uint32_t version) {
  f.kind = in.U8();
  f.a = in.Float32();
  f.b = in.Float32();
  f.c = in.Float32();
  f.n = in.U16();
  f.flag = in.Bool();
  f.mix = in.Float32();
  f.channel = in.U8();
  f.inblack = in.Float32();
  f.inwhite = in.Float32();
  f.outblack = in.Float32();
  f.outwhite = in.Float32();
  const uint16_t k = in.Count16(65535, 4);
  f.curve.assign(k, 0.0f);
  for (auto& v : f.curve) v = in.Float32();
  if (!in.ok) f.curve.clear();
  if (version < 31) return;
  const uint16_t side = in.U16();
  f.lut = in.String();
  // Cleared before the checks, so that every early return below leaves the settings without a
  // table.
  f.lutdata.clear();
  f.lutsize = 0;
  f.lutstamp = 0;
  if (side == 0 || !in.ok) return;
  // A side of 1 or above the limit counts as damage and fails the whole read, unlike 0, which is a
  // normal "none".
  if (side == 1 || side > kMaxLutSide) {
    in.Fail();
    return;
  }
  const uint32_t stamp = in.U32();
  // Three values for each point of a cube: side 33 gives 3 * 35937 = 107811 values, or 215622
  // bytes. They must fit in what is left before the list is sized.
  const uint64_t values = 3ull * side * side * side;
  if (!in.Fits(values, 2)) return;
  f.lutdata.resize(values);
  for (auto& v : f.lutdata) v = in.U16();
  if (!in.ok) {
    f.lutdata.clear();
    return;
  }
  // Set last, so a side other than 0 goes only with a table that was read to its end.
  f.lutsize = side;
  f.lutstamp = stamp;
}

// The layers that blocks 5 and 14 write, in file order. Both use this list, so a position in block
// 14 means the same layer as in block 5. The pointers lead into doc.layers and hold only while
// that vector is unchanged.
std::vector<const Layer*> WrittenLayers(const Document& doc) {
  static const Layer blank = [] {
    Layer l;
    l.name = "Background";
    return l;
  }();
  std::vector<const Layer*> list;
  const size_t n = std::min<size_t>(doc.layers.size(), Document::kMaxLayers);
  for (size_t i = 0; i < n; ++i) list.push_back(&doc.layers[i]);
  // A document without layers is written with one blank layer, so the layer count in the file is
  // at least 1.
  if (list.empty()) list.push_back(&blank);
  return list;
}

void WriteLayersBlock(ByteSink& out, const Document& doc) {
  const auto layers = WrittenLayers(doc);
  const size_t pixels = doc.PixelCount();
  PutU16(out, uint16_t(layers.size()));
  // Clamped to the layers really written, which may be fewer than the document has.
  PutU16(out, uint16_t(std::clamp<int32_t>(doc.currentLayer, 0, int32_t(layers.size()) - 1)));
  for (const Layer* layer : layers) {
    PutString(out, layer->name);
    // A true-colour document writes every layer's plane (zeros where a layer
    // lacks one), so the reader and the frames block agree on the mode.
    const bool rgba = doc.IsTrueColour();
    uint8_t flags = (layer->visible ? kVisible : 0) | (layer->locked ? kLocked : 0);
    if (rgba) flags |= kHasRgba;
    if (layer->kind == LayerKind::Objects) flags |= kObjects;
    if (layer->kind == LayerKind::Adjustment) flags |= kAdjustment;
    out.push_back(flags);
    // A true-colour layer's colour numbers not made yet are zeros.
    const bool zeros = rgba && !doc.layers.empty() && AbsentNumbers(layer->pixels, pixels);
    // Missing pixels of an indexed layer become the see-through colour; they become 0 where a
    // true-colour layer has no numbers yet.
    PutPlane(out, layer->pixels.data(), layer->pixels.size(), pixels, zeros ? 0 : doc.seeThrough);
    if (rgba)
      PutPlane(out, reinterpret_cast<const uint8_t*>(layer->rgba.data()), layer->rgba.size() * 4,
               pixels * 4, 0);
    if (flags & kObjects) PutLayerObjects(out, layer->objects);
    if (flags & kAdjustment) PutFilterSettings(out, layer->adjustment);
  }
}

// Appends count layers to doc. The storage of spare is handed to the first layer for its colour
// numbers. On false, doc may hold layers that are only partly filled and should not be used.
bool ReadLayerRecords(ByteReader& in, uint32_t version, Document& doc, uint32_t count,
                      std::string& error, std::vector<uint8_t> spare) {
  const size_t pixels = doc.PixelCount();
  // The planes are read together once every record has been walked: the
  // layers stay in place until then.
  doc.layers.reserve(doc.layers.size() + count);
  // From here Bytes and Words put off the planes, so the vectors they are given must not move. The
  // reserve above sees to that: without it, a growing doc.layers would relocate them.
  in.DeferRuns();
  for (uint32_t i = 0; i < count; ++i) {
    if (!in.ok) break;
    Layer& layer = doc.layers.emplace_back();
    if (i == 0) layer.pixels = std::move(spare);
    // The record holds no id, so a layer gets a fresh one at each load.
    layer.id = NextId(doc.nextLayerId);
    layer.name = in.String();
    const uint8_t flags = in.U8();
    layer.visible = (flags & kVisible) != 0;
    layer.locked = (flags & kLocked) != 0;
    in.Bytes(layer.pixels, pixels);
    if (flags & kObjects) layer.kind = LayerKind::Objects;
    if (flags & kHasRgba) {
      in.Words(layer.rgba, pixels);
      // One layer with a colour plane makes the whole picture true colour; layers without one are
      // given zeros at the end.
      if (in.ok) doc.colourMode = ColourMode::TrueColour;
    }
    if (flags & kObjects) ReadLayerObjects(in, layer.objects, version);
    if (flags & kAdjustment) {
      // Overrides Objects when both flags are set. The objects were still read above, since
      // skipping them would misplace the filter settings.
      layer.kind = LayerKind::Adjustment;
      ReadFilterSettings(in, layer.adjustment, version);
    }
  }
  // Fills the planes put off above. Pixel contents must not be looked at before this point.
  if (!in.ReadDeferred()) {
    error = "The file is damaged or incomplete.";
    return false;
  }
  // A layer without a plane of its own in a true-colour picture shows nothing.
  if (doc.IsTrueColour())
    for (auto& layer : doc.layers)
      if (layer.rgba.size() != pixels) layer.rgba.assign(pixels, 0);
  return true;
}

// Lists only layers that differ from opacity 255 and Normal. Of three layers with just the second
// at opacity 128, it writes a count of 1, then position 1, 128 and the blend mode.
void WriteLayerBlendBlock(ByteSink& out, const Document& doc) {
  const auto layers = WrittenLayers(doc);
  uint16_t n = 0;
  for (const Layer* l : layers) n += (l->opacity != 255 || l->blend != BlendMode::Normal) ? 1 : 0;
  PutU16(out, n);
  for (size_t i = 0; i < layers.size(); ++i) {
    const Layer* l = layers[i];
    // Must be the exact opposite of the test that counted n, or the count and the entries
    // disagree.
    if (l->opacity == 255 && l->blend == BlendMode::Normal) continue;
    PutU16(out, uint16_t(i));
    out.push_back(l->opacity);
    out.push_back(uint8_t(l->blend));
  }
}

// Needs the layers in place already, as entries refer to them by position. Layers without an entry
// are left alone, and the last of two entries for one layer wins.
void ReadLayerBlendBlock(ByteReader& in, Document& doc) {
  const uint16_t n = in.Count16(65535, 4);
  for (uint16_t i = 0; i < n && in.ok; ++i) {
    const uint16_t position = in.U16();
    const uint8_t opacity = in.U8();
    const uint8_t blend = in.U8();
    // An entry for a layer that is not there is passed over without an error; its four bytes are
    // already consumed, so the next entry still lines up.
    if (!in.ok || position >= doc.layers.size()) continue;
    doc.layers[position].opacity = opacity;
    // An unknown blend mode falls back to Normal, while the opacity read with it is kept.
    doc.layers[position].blend = blend < kBlendModeCount ? BlendMode(blend) : BlendMode::Normal;
  }
}

}  // namespace qrl
