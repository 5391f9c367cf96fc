// The blocks that later versions added after the session-state area: HAM,
// copper, 3D-model assets (blocks 7 to 9), then wrap-around, property texts,
// terrain sets, reference images, object templates, the palette kept from
// before true colour, the palette lock, tile animations, tile collision
// objects, the palettes' alphas, the map layers' tints with an infinite map's
// place, and the map layers' tile drawing offsets (blocks 15 to 26).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "document/byte_io.h"
#include "document/png_file.h"
#include "document/project_blocks.h"
#include "mapobjects/map_object_json.h"
#include "mapobjects/property_json.h"
#include "tileset/tile_animation.h"
#include "tileset/wang_set_json.h"

namespace qrl {
namespace {

static_assert(std::endian::native == std::endian::little,
              "texture colours are copied to and from the file's RGBA bytes as they lie in memory");

constexpr uint32_t kMaxCopperChanges = 1000000;
constexpr uint32_t kMaxModelFileBytes = 536870912;
constexpr int32_t kMaxTextureSide = 4096;
constexpr uint32_t kMaxAnimationFrames = 65536;
constexpr int32_t kMaxFrameMs = 600000;
constexpr size_t kMaxOpenedColours = 256;
// A reference image is decoded only up to this size, so that a hostile
// header cannot ask for gigabytes.
constexpr uint32_t kMaxReferenceSide = 16384;
constexpr uint64_t kMaxReferencePixels = uint64_t(1) << 26;

// ---------------------------------------------------------------------------
// Block 7: HAM

void WriteHam(ByteSink& out, const Document& doc) {
  out.push_back(doc.hamDepth == 6 || doc.hamDepth == 8 ? doc.hamDepth : 0);
  PutBool(out, doc.hamOwnBase);
}

void ReadHam(ByteReader& in, Document& doc) {
  const uint8_t depth = in.U8();
  doc.hamDepth = depth == 6 || depth == 8 ? depth : 0;
  doc.hamOwnBase = in.Bool();
}

// ---------------------------------------------------------------------------
// Block 8: copper list

void WriteCopper(ByteSink& out, const CopperList& copper) {
  PutBool(out, copper.on);
  const size_t n = std::min<size_t>(copper.changes.size(), kMaxCopperChanges);
  PutU32(out, uint32_t(n));
  for (size_t i = 0; i < n; ++i) {
    const CopperChange& c = copper.changes[i];
    PutU16(out, uint16_t(std::clamp(c.line, 0, 65535)));
    out.push_back(uint8_t(std::clamp(c.index, 0, 255)));
    PutRgb(out, c.colour);
  }
  PutU16(out, uint16_t(std::clamp(copper.maxPerLine, 0, 65535)));
  for (size_t i = 0; i < n; ++i) {
    const CopperChange& c = copper.changes[i];
    out.push_back(std::min<uint8_t>(uint8_t(c.kind), 3));
    out.push_back(uint8_t(std::clamp(c.layer, 0, 255)));
    PutS32(out, c.value);
  }
}

void ReadCopper(ByteReader& in, uint32_t version, CopperList& copper) {
  copper.on = in.Bool();
  const uint32_t n = in.Count(kMaxCopperChanges, 6);
  copper.changes.assign(n, CopperChange{});
  for (CopperChange& c : copper.changes) {
    if (!in.ok) break;
    c.line = in.U16();
    c.index = in.U8();
    c.colour = in.Rgb();
  }
  if (version >= 34) {
    copper.maxPerLine = in.U16();
    if (in.Fits(n, 6)) {
      for (CopperChange& c : copper.changes) {
        c.kind = CopperKind(std::min<uint8_t>(in.U8(), 3));
        c.layer = in.U8();
        c.value = in.S32();
      }
    }
  }
  if (!in.ok) {
    copper.changes.clear();
    return;
  }
  copper.Sort();
}

// ---------------------------------------------------------------------------
// Block 9: 3D-model assets

// The assets that model objects use, once each, in the order they are first
// met: the live objects of every layer, then the stored objects of every
// frame. A frame's stores are walked in layer order (then any left by layers
// since deleted, by id), so that writing the same document twice gives the
// same bytes.
std::vector<const ModelAsset*> AssetsInUse(const Document& doc) {
  std::vector<const ModelAsset*> used;
  auto collect = [&](const std::vector<LayerObject>& objects) {
    for (const LayerObject& o : objects) {
      if (o.kind != LayerObject::Model) continue;
      auto it = std::find_if(doc.modelAssets.begin(), doc.modelAssets.end(),
                             [&](const ModelAsset& a) { return a.id == o.modelId; });
      if (it != doc.modelAssets.end() && std::find(used.begin(), used.end(), &*it) == used.end())
        used.push_back(&*it);
    }
  };
  for (const Layer& layer : doc.layers)
    if (layer.kind == LayerKind::Objects) collect(layer.objects);
  for (const Frame& frame : doc.frames) {
    std::vector<int32_t> ids;
    for (const auto& [id, objects] : frame.objectCels) ids.push_back(id);
    std::vector<int32_t> order;
    for (const Layer& layer : doc.layers)
      if (frame.objectCels.count(layer.id)) order.push_back(layer.id);
    std::sort(ids.begin(), ids.end());
    for (int32_t id : ids)
      if (std::find(order.begin(), order.end(), id) == order.end()) order.push_back(id);
    for (int32_t id : order) collect(frame.objectCels.at(id));
  }
  return used;
}

bool TextureWritable(const ModelTexture& t) {
  return t.width >= 0 && t.width <= kMaxTextureSide && t.height >= 0 && t.height <= kMaxTextureSide;
}

// The reader refuses model files past its bound; such an asset is not
// written rather than making the whole file unreadable.
bool AssetWritable(const ModelAsset& a) {
  if (a.data.size() > kMaxModelFileBytes) return false;
  for (const auto& side : a.sideFiles)
    if (side.second.size() > kMaxModelFileBytes) return false;
  return true;
}

void WriteTexture(ByteSink& out, const ModelTexture& t) {
  PutU16(out, uint16_t(std::clamp(t.index, 0, 65535)));
  PutU16(out, uint16_t(t.width));
  PutU16(out, uint16_t(t.height));
  const size_t count = size_t(t.width) * size_t(t.height);
  const bool numbers = count > 0 && t.colourNumbers.size() == count;
  PutBool(out, numbers);
  PutPlusOneU16(out, -1);  // the texture's extra number: none kept yet
  const size_t have = std::min(t.rgba.size(), count);
  PutBytes(out, t.rgba.data(), have * 4);
  out.Fill((count - have) * 4, 0);
  if (numbers) PutBytes(out, t.colourNumbers.data(), count);
}

void WriteAssets(ByteSink& out, const Document& doc) {
  std::vector<const ModelAsset*> assets = AssetsInUse(doc);
  std::erase_if(assets, [](const ModelAsset* a) { return !AssetWritable(*a); });
  if (assets.size() > 65535) assets.resize(65535);
  PutU16(out, uint16_t(assets.size()));
  for (const ModelAsset* a : assets) {
    PutU32(out, uint32_t(a->id));
    PutString(out, a->name);
    PutString(out, a->extension);
    PutBool(out, a->zUp);
    PutU32(out, uint32_t(a->data.size()));
    PutBytes(out, a->data.data(), a->data.size());
    const size_t sides = std::min<size_t>(a->sideFiles.size(), 65535);
    PutU16(out, uint16_t(sides));
    for (size_t i = 0; i < sides; ++i) {
      PutString(out, a->sideFiles[i].first);
      PutU32(out, uint32_t(a->sideFiles[i].second.size()));
      PutBytes(out, a->sideFiles[i].second.data(), a->sideFiles[i].second.size());
    }
    PutRgbList(out, a->colours);
    std::vector<const ModelTexture*> textures;
    for (const ModelTexture& t : a->textures)
      if (TextureWritable(t) && textures.size() < 65535) textures.push_back(&t);
    PutU16(out, uint16_t(textures.size()));
    for (const ModelTexture* t : textures) WriteTexture(out, *t);
  }
}

void ReadBlob(ByteReader& in, std::vector<uint8_t>& bytes) {
  const uint32_t n = in.U32();
  if (!in.ok) return;
  if (n > kMaxModelFileBytes) {
    in.Fail();
    return;
  }
  in.Bytes(bytes, n);
}

void ReadTexture(ByteReader& in, ModelTexture& t) {
  t.index = in.U16();
  t.width = in.U16();
  t.height = in.U16();
  const bool numbers = in.Bool();
  in.PlusOneU16();  // the texture's extra number
  if (!in.ok) return;
  if (t.width > kMaxTextureSide || t.height > kMaxTextureSide) {
    in.Fail();
    return;
  }
  const size_t count = size_t(t.width) * size_t(t.height);
  if (!in.Fits(count, numbers ? 5 : 4)) return;
  t.rgba.resize(count);
  in.Bytes(t.rgba.data(), count * 4);
  if (numbers) in.Bytes(t.colourNumbers, count);
}

void ReadAssets(ByteReader& in, uint32_t version, Document& doc) {
  const uint16_t count = in.U16();
  for (uint16_t i = 0; i < count && in.ok; ++i) {
    ModelAsset a;
    a.id = int32_t(in.U32());
    a.name = in.String();
    a.extension = in.String();
    a.zUp = in.Bool();
    ReadBlob(in, a.data);
    const uint16_t sides = in.U16();
    for (uint16_t s = 0; s < sides && in.ok; ++s) {
      std::string name = in.String();
      std::vector<uint8_t> bytes;
      ReadBlob(in, bytes);
      if (in.ok) a.sideFiles.emplace_back(std::move(name), std::move(bytes));
    }
    ReadRgbList(in, a.colours);
    if (version >= 38) {
      const uint16_t textures = in.U16();
      for (uint16_t t = 0; t < textures && in.ok; ++t) {
        ModelTexture texture;
        ReadTexture(in, texture);
        if (in.ok) a.textures.push_back(std::move(texture));
      }
    }
    if (in.ok) doc.modelAssets.push_back(std::move(a));
  }
}

// ---------------------------------------------------------------------------
// Block 16: property texts

std::string PropertiesText(const std::vector<Property>& list) {
  return list.empty() ? std::string() : PropertiesToJson(list);
}

void WritePropertyTexts(ByteSink& out, const Document& doc, const SavedSessionState* state) {
  PutString(out, PropertiesText(doc.properties));
  const bool types = !doc.propertyTypes.enums.empty() || !doc.propertyTypes.classes.empty();
  PutString(out, types ? PropertyTypesToJson(doc.propertyTypes) : std::string());
  uint32_t entries = 0;
  for (const auto& [tile, list] : doc.tileProperties) entries += list.empty() ? 0 : 1;
  PutU32(out, entries);
  for (const auto& [tile, list] : doc.tileProperties) {
    if (list.empty()) continue;
    PutU32(out, uint32_t(tile));
    PutString(out, PropertiesToJson(list));
  }
  PutString(out, doc.attributeEnum);
  // One list for each map layer the tile-map block wrote.
  const size_t layers =
      state ? std::min(state->map.layers.size(), size_t(MapLayerInfo::kMaxLayers)) : 0;
  PutU16(out, uint16_t(layers));
  for (size_t i = 0; i < layers; ++i) PutString(out, PropertiesText(state->map.layers[i].properties));
}

void ReadPropertyTexts(ByteReader& in, Document& doc, SavedSessionState* state) {
  const std::string properties = in.String();
  const std::string types = in.String();
  if (in.ok) {
    PropertiesFromJson(properties, doc.properties);
    PropertyTypesFromJson(types, doc.propertyTypes);
  }
  const uint32_t entries = in.Count(UINT32_MAX, 8);
  for (uint32_t i = 0; i < entries && in.ok; ++i) {
    const int32_t tile = int32_t(in.U32());
    const std::string json = in.String();
    if (!in.ok) break;
    std::vector<Property> list;
    PropertiesFromJson(json, list);
    if (!list.empty()) doc.tileProperties[tile] = std::move(list);
  }
  doc.attributeEnum = in.String();
  const uint16_t layers = in.Count16(65535, 4);
  for (uint16_t i = 0; i < layers && in.ok; ++i) {
    const std::string json = in.String();
    if (!in.ok || !state || i >= state->map.layers.size()) continue;
    PropertiesFromJson(json, state->map.layers[i].properties);
  }
}

// ---------------------------------------------------------------------------
// Block 18: reference images

// The PNG files of reference images, kept from one save to the next so that
// a reference that has not changed is not encoded again. An entry is found by
// the image's serial, size and a hash of its pixels; the few most recently
// used are kept.
class EncodedReferences {
 public:
  static EncodedReferences& Instance() {
    static EncodedReferences kept;
    return kept;
  }

  std::vector<uint8_t> Png(const ReferenceImage& r) {
    const Key key{r.serial, r.width, r.height, PixelHash(r.pixels)};
    {
      std::lock_guard lock(mutex_);
      for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (!(it->key == key)) continue;
        std::rotate(entries_.begin(), it, it + 1);  // most recently used first
        return entries_.front().png;
      }
    }
    Entry made{key, {}};
    std::string error;
    EncodePngRgba8(r.pixels, r.width, r.height, made.png, error);
    std::lock_guard lock(mutex_);
    entries_.insert(entries_.begin(), made);
    if (entries_.size() > kKept) entries_.pop_back();
    return made.png;
  }

 private:
  struct Key {
    uint64_t serial = 0;
    int32_t width = 0, height = 0;
    uint64_t hash = 0;
    bool operator==(const Key&) const = default;
  };
  struct Entry {
    Key key;
    std::vector<uint8_t> png;
  };
  static constexpr size_t kKept = 16;

  // 64 bits of the pixels, eight bytes at a step.
  static uint64_t PixelHash(const std::vector<uint8_t>& pixels) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ pixels.size();
    size_t i = 0;
    for (; i + 8 <= pixels.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, pixels.data() + i, 8);
      h = (std::rotl(h, 29) ^ w) * 0xBF58476D1CE4E5B9ull;
    }
    for (; i < pixels.size(); ++i) h = (std::rotl(h, 29) ^ pixels[i]) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
  }

  std::mutex mutex_;
  std::vector<Entry> entries_;
};

void WriteReferences(ByteSink& out, const Document& doc) {
  const size_t count = std::min<size_t>(doc.references.size(), 65535);
  PutU16(out, uint16_t(count));
  for (size_t i = 0; i < count; ++i) {
    const ReferenceImage& r = doc.references[i];
    PutString(out, r.name);
    PutU32(out, uint32_t(std::max(r.width, 0)));
    PutU32(out, uint32_t(std::max(r.height, 0)));
    PutS32(out, r.x);
    PutS32(out, r.y);
    PutFloat32(out, r.scale);
    out.push_back(r.opacity);
    PutBool(out, r.shown);
    std::vector<uint8_t> png;
    if (r.width >= 1 && r.height >= 1) png = EncodedReferences::Instance().Png(r);
    PutU32(out, uint32_t(png.size()));
    PutBytes(out, png.data(), png.size());
  }
}

// The image of an entry, or false when it is to be dropped: a PNG that does
// not decode, or one whose size is not the size stored beside it.
bool DecodeReference(const std::vector<uint8_t>& png, uint32_t width, uint32_t height,
                     std::vector<uint8_t>& pixels) {
  if (png.empty() || width < 1 || height < 1) return false;
  PngHeader header;
  if (InspectPng(png, header) != 0) return false;
  if (header.width != width || header.height != height) return false;
  if (width > kMaxReferenceSide || height > kMaxReferenceSide ||
      uint64_t(width) * height > kMaxReferencePixels)
    return false;
  uint32_t w = 0, h = 0;
  if (DecodePngRgba(png, pixels, w, h) != 0) return false;
  return w == width && h == height;
}

void ReadReferences(ByteReader& in, Document& doc) {
  const uint16_t count = in.U16();
  for (uint16_t i = 0; i < count && in.ok; ++i) {
    ReferenceImage r;
    r.name = in.String();
    const uint32_t width = in.U32();
    const uint32_t height = in.U32();
    r.x = in.S32();
    r.y = in.S32();
    const float scale = in.Float32();
    r.scale = scale > 0.0001f && scale < 10000.0f ? scale : 1.0f;  // NaN fails both tests
    r.opacity = in.U8();
    r.shown = in.Bit0();
    const uint32_t n = in.U32();
    std::vector<uint8_t> png;
    in.Bytes(png, n);
    if (!in.ok) break;
    if (width > uint32_t(INT32_MAX) || height > uint32_t(INT32_MAX)) continue;
    if (!DecodeReference(png, width, height, r.pixels)) continue;
    r.width = int32_t(width);
    r.height = int32_t(height);
    r.serial = NextSerial();
    doc.references.push_back(std::move(r));
  }
}

// ---------------------------------------------------------------------------
// Blocks 22 and 23: tile animations and tile collision objects

void WriteTileAnimations(ByteSink& out, const Document& doc) {
  PutU32(out, uint32_t(doc.tileAnimations.size()));
  for (const auto& [tile, animation] : doc.tileAnimations) {
    PutU32(out, uint32_t(tile));
    const size_t frames = std::min<size_t>(animation.frames.size(), kMaxAnimationFrames);
    PutU32(out, uint32_t(frames));
    for (size_t i = 0; i < frames; ++i) {
      PutU32(out, animation.frames[i].tile);
      PutU32(out, uint32_t(std::max(animation.frames[i].duration, 1)));
    }
  }
}

void ReadTileAnimations(ByteReader& in, Document& doc) {
  const uint32_t count = in.Count(UINT32_MAX, 8);
  for (uint32_t i = 0; i < count && in.ok; ++i) {
    const int32_t tile = int32_t(in.U32());
    const uint32_t frames = in.Count(kMaxAnimationFrames, 8);
    TileAnimation animation;
    animation.frames.resize(frames);
    for (TileAnimation::Frame& f : animation.frames) {
      f.tile = in.U32();
      const uint32_t ms = in.U32();
      f.duration = int32_t(std::clamp<uint32_t>(ms, 1, kMaxFrameMs));
    }
    if (in.ok) doc.tileAnimations[tile] = std::move(animation);
  }
}

void WriteTileCollisions(ByteSink& out, const Document& doc) {
  uint32_t entries = 0;
  for (const auto& [tile, shapes] : doc.tileCollisions) entries += shapes.empty() ? 0 : 1;
  PutU32(out, entries);
  for (const auto& [tile, shapes] : doc.tileCollisions) {
    if (shapes.empty()) continue;
    PutU32(out, uint32_t(tile));
    PutString(out, MapObjectsToJson(shapes));
  }
}

void ReadTileCollisions(ByteReader& in, Document& doc) {
  const uint32_t count = in.Count(UINT32_MAX, 8);
  for (uint32_t i = 0; i < count && in.ok; ++i) {
    const int32_t tile = int32_t(in.U32());
    const std::string json = in.String();
    if (!in.ok) break;
    std::vector<MapObject> shapes;
    if (MapObjectsFromJson(json, shapes) && !shapes.empty()) doc.tileCollisions[tile] = std::move(shapes);
  }
}

// Block 24: the alphas of each palette set's colour numbers.

// A count of sets (0 when every colour is opaque), then each set's count of
// alphas and the alphas.
void WritePaletteAlphas(ByteSink& out, const Document& doc) {
  const bool any = std::any_of(doc.palettes.begin(), doc.palettes.end(), [](const Palette& p) { return p.HasAlpha(); });
  const size_t sets = any ? std::min(doc.palettes.size(), Document::kMaxPalettes) : 0;
  PutU16(out, uint16_t(sets));
  for (size_t i = 0; i < sets; ++i) {
    const Palette& p = doc.palettes[i];
    const size_t n = p.HasAlpha() ? std::min(p.alpha.size(), Palette::kMaxColours) : 0;
    PutU16(out, uint16_t(n));
    PutBytes(out, p.alpha.data(), n);
  }
}

void ReadPaletteAlphas(ByteReader& in, Document& doc) {
  const uint16_t sets = in.Count16(uint32_t(Document::kMaxPalettes), 2);
  for (uint16_t i = 0; i < sets && in.ok; ++i) {
    const uint16_t n = in.Count16(uint32_t(Palette::kMaxColours), 1);
    std::vector<uint8_t> alpha;
    in.Bytes(alpha, n);
    if (in.ok && i < doc.palettes.size()) doc.palettes[i].alpha = std::move(alpha);
  }
}

// ---------------------------------------------------------------------------
// Block 25: map layers' tints and where an infinite map lay in its file

// One tint a map layer the tile-map block wrote (empty for none), then the
// place: a flags byte (bit 0 infinite), its origin, stated size and the move
// made since, each s32. Without a state: no tints and a finite place.
void WriteMapLayerTints(ByteSink& out, const SavedSessionState* state) {
  const size_t layers =
      state ? std::min(state->map.layers.size(), size_t(MapLayerInfo::kMaxLayers)) : 0;
  PutU16(out, uint16_t(layers));
  for (size_t i = 0; i < layers; ++i) PutString(out, state->map.layers[i].tintColour);
  const InfiniteMapPlace place = state ? state->map.infinite : InfiniteMapPlace();
  out.push_back(place.infinite ? 1 : 0);
  for (const int32_t v : {place.originX, place.originY, place.width, place.height, place.movedX, place.movedY})
    PutU32(out, uint32_t(v));
}

void ReadMapLayerTints(ByteReader& in, SavedSessionState* state) {
  const uint16_t layers = in.Count16(65535, 4);
  for (uint16_t i = 0; i < layers && in.ok; ++i) {
    std::string tint = in.String();
    if (in.ok && state && i < state->map.layers.size()) state->map.layers[i].tintColour = std::move(tint);
  }
  InfiniteMapPlace place;
  place.infinite = in.Bit0();
  for (int32_t* v : {&place.originX, &place.originY, &place.width, &place.height, &place.movedX, &place.movedY})
    *v = in.S32();
  // A size or move past what a map can be is read as none.
  place.width = std::max(place.width, 0);
  place.height = std::max(place.height, 0);
  place.movedX = std::max(place.movedX, -INT32_MAX);
  place.movedY = std::max(place.movedY, -INT32_MAX);
  if (in.ok && state) state->map.infinite = place;
}

// ---------------------------------------------------------------------------
// Block 26: where map layers draw their tiles from their cells

// One pair of s32 a map layer the tile-map block wrote: its tiles' drawing
// offset. Without a state: none.
void WriteMapLayerTileOffsets(ByteSink& out, const SavedSessionState* state) {
  const size_t layers =
      state ? std::min(state->map.layers.size(), size_t(MapLayerInfo::kMaxLayers)) : 0;
  PutU16(out, uint16_t(layers));
  for (size_t i = 0; i < layers; ++i) {
    PutU32(out, uint32_t(state->map.layers[i].tileOffsetX));
    PutU32(out, uint32_t(state->map.layers[i].tileOffsetY));
  }
}

void ReadMapLayerTileOffsets(ByteReader& in, SavedSessionState* state) {
  const uint16_t layers = in.Count16(65535, 8);
  for (uint16_t i = 0; i < layers && in.ok; ++i) {
    const int32_t x = in.S32(), y = in.S32();
    // An offset past what a map can be drawn at is read as none.
    const bool held = x > -(1 << 20) && x < (1 << 20) && y > -(1 << 20) && y < (1 << 20);
    if (in.ok && held && state && i < state->map.layers.size()) {
      state->map.layers[i].tileOffsetX = x;
      state->map.layers[i].tileOffsetY = y;
    }
  }
}

}  // namespace

void WriteLaterBlocks(ByteSink& out, const Document& doc, const SavedSessionState*) {
  WriteHam(out, doc);
  WriteCopper(out, doc.copper);
  WriteAssets(out, doc);
}

void ReadLaterBlocks(ByteReader& in, uint32_t version, Document& doc, SavedSessionState*) {
  if (version >= 32) ReadHam(in, doc);
  if (version >= 33) ReadCopper(in, version, doc.copper);
  if (version >= 36) ReadAssets(in, version, doc);
}

void WriteLastBlocks(ByteSink& out, const Document& doc, const SavedSessionState* state) {
  PutBool(out, doc.wrapAround);                                          // 15
  WritePropertyTexts(out, doc, state);                                   // 16
  PutString(out, doc.wangSets.empty() ? std::string() : WriteWangSetsJson(doc.wangSets));  // 17
  WriteReferences(out, doc);                                             // 18
  PutString(out, doc.templates.empty() ? std::string() : MapObjectsToJson(doc.templates));  // 19
  const size_t opened = std::min(doc.openedPalette.size(), kMaxOpenedColours);  // 20
  PutU16(out, uint16_t(opened));
  out.push_back(doc.openedSeeThrough);
  for (size_t i = 0; i < opened; ++i) PutRgb(out, doc.openedPalette[i]);
  PutU16(out, uint16_t(std::clamp(doc.lockedColours, 0, 256)));        // 21
  WriteTileAnimations(out, doc);                                         // 22
  WriteTileCollisions(out, doc);                                         // 23
  WritePaletteAlphas(out, doc);                                          // 24
  WriteMapLayerTints(out, state);                                        // 25
  WriteMapLayerTileOffsets(out, state);                                  // 26
}

void ReadLastBlocks(ByteReader& in, uint32_t version, Document& doc, SavedSessionState* state) {
  if (version >= 47) doc.wrapAround = in.Bit0();
  if (version >= 49) ReadPropertyTexts(in, doc, state);
  if (version >= 50) {
    const std::string json = in.String();
    if (in.ok) ReadWangSetsJson(json, doc.wangSets);
  }
  if (version >= 48) ReadReferences(in, doc);
  if (version >= 59) {
    const std::string json = in.String();
    if (in.ok) MapObjectsFromJson(json, doc.templates);
  }
  if (version >= 60) {
    const uint16_t n = in.Count16(kMaxOpenedColours, 3);
    doc.openedSeeThrough = in.U8();
    doc.openedPalette.resize(n);
    for (Rgb& c : doc.openedPalette) c = in.Rgb();
    if (!in.ok) doc.openedPalette.clear();
  }
  if (version >= 61) doc.lockedColours = std::min<int32_t>(in.U16(), 256);
  if (version >= 62) ReadTileAnimations(in, doc);
  if (version >= 63) ReadTileCollisions(in, doc);
  if (version >= 64) ReadPaletteAlphas(in, doc);
  if (version >= 65) ReadMapLayerTints(in, state);
  if (version >= 66) ReadMapLayerTileOffsets(in, state);
}

}  // namespace qrl
