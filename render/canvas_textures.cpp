/*
 * Keeps a document's layers, preview, onion skins and adjustment tables in OpenGL textures or,
 * when pipeline.cpuCanvas is set, as plain data for a software canvas. GpuCanvas::UploadLayers
 * makes new storage through Resize when the document no longer fits it, then sends the changed
 * rectangles. Uploads are numbered by Count, and ChangedSince turns a number a reader has seen
 * into the area changed after it. CanvasTarget owns the texture that is drawn into, with the
 * palette and per-line tables used beside it, and skips tables whose bytes or version it already
 * holds. The OpenGL calls, those in the destructors included, need a current context.
 */
#include "render/canvas_textures.h"

#include <algorithm>
#include <cstring>

#include "document/document.h"
#include "palette/colour_convert.h"
#include "render/gl.h"
#include "render/gpu_pipeline.h"
#include "render/rgba_texture.h"

namespace qrl {

namespace {

constexpr int32_t kPaletteWide = 256;
// The palette texture is folded into rows of 256: colour i sits at column i % 256, row i / 256, so
// colour 300 is at column 44 of row 1.
constexpr int32_t kPaletteRows = CanvasTarget::kPaletteColours / kPaletteWide;
// Layer 0 holds the 256-byte maps, one per row; layer 1 + s holds the 256 x 256 blend table of
// slot s.
constexpr int32_t kAdjMapLayers = 1 + GpuCanvas::kMaxTables;

// Texel fetches need a complete texture: one level, no mipmap filter.
void PointSampled(GLenum target) { SetTextureSampling(target, TextureSampling::Nearest); }

uint32_t MakeArray(GLint internalFormat, GLenum format, GLenum type, int32_t w, int32_t h, int32_t layers) {
  // Old errors are cleared first, so that the check after glTexImage3D speaks for this allocation
  // alone. On failure the texture is deleted and 0 returned; on success its contents are undefined
  // until something is uploaded.
  ClearGlErrors();
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D_ARRAY, texture);
  PointSampled(GL_TEXTURE_2D_ARRAY);
  glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, internalFormat, w, h, layers, 0, format, type, nullptr);
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
  if (glGetError() != GL_NO_ERROR) {
    glDeleteTextures(1, &texture);
    return 0;
  }
  return texture;
}

// A zero-filled 2D texture: uploading zeros once is what "made filled with 0"
// needs, since OpenGL leaves new storage undefined.
uint32_t MakeZeroed(GLint internalFormat, GLenum format, GLenum type, int32_t w, int32_t h,
                    size_t bytesPerTexel) {
  // bytesPerTexel must match format and type, or OpenGL would read past the end of the vector. The
  // factors are widened to size_t before multiplying, so a large picture doesn't overflow 32 bits.
  std::vector<uint8_t> zeros(size_t(w) * size_t(h) * bytesPerTexel, 0);
  return MakeFilledTexture(internalFormat, GLint(format), GLint(type), w, h, zeros.data());
}

// Tells OpenGL how source rows lie in memory. With rowLength set to the full plane's width, a
// rectangle can be sent straight from the plane without copying it out first. Alignment must suit
// the pixel size: rows of 5 one-byte pixels need 1, since with 4 each would be read as 8 bytes
// long. The skip values are context state too and are cleared in case other code set them.
void UnpackRows(int32_t rowLength, int32_t alignment) {
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
  glPixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
}

// Back to OpenGL's defaults, so uploads elsewhere in the same context aren't read with this row
// length. The values UnpackRows set to 0 are at their defaults already.
void ResetUnpack() {
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// Rectangles include their last column and row, so a 10 x 10 picture runs from 0,0 to 9,9.
IntRect ClampToPicture(IntRect r, int32_t w, int32_t h) { return r.Intersect(IntRect{0, 0, w - 1, h - 1}); }

IntRect WholePicture(int32_t w, int32_t h) { return IntRect{0, 0, w - 1, h - 1}; }

// Change notes beyond this many are joined, oldest first.
constexpr size_t kMaxChanges = 64;

// Ids start at 1 and are not handed out twice in a run.
uint64_t NextCanvasId() {
  static uint64_t next = 0;
  return ++next;
}

}  // namespace

// Asks the driver once and keeps the answer, so the first call already needs a current context;
// refresh asks again. The reference is to the one shared copy, so a later refresh also changes
// what earlier callers hold.
const GpuLimits& QueryGpuLimits(bool refresh) {
  static GpuLimits limits;
  if (limits.read && !refresh) return limits;
  GLint v = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &v);
  // A query that gives nothing usable leaves the limit at the value it had.
  if (v > 0) limits.maxTextureSize = v;
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &v);
  if (v > 0) limits.max3dTextureSize = v;
  glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &v);
  if (v > 0) limits.maxArrayLayers = v;
  glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &v);
  if (v > 0) limits.maxFragmentUnits = v;
  limits.read = true;
  return limits;
}

// How many cubes fit when stacked along the depth of one 3D texture. With 33 texels to an edge and
// a depth limit of 256, 256 / 33 gives 7.
int32_t AdjustmentCubeSlots() {
  return std::clamp(QueryGpuLimits().max3dTextureSize / GpuCanvas::kCubeEdge, 0, GpuCanvas::kMaxTables);
}

uint32_t MakeFilledTexture(int32_t internalFormat, int32_t format, int32_t type, int32_t width,
                           int32_t height, const void* pixels) {
  // Returns 0 for an empty size. pixels may be null, which leaves the contents undefined;
  // MakeTarget does that and clears the texture itself.
  if (width < 1 || height < 1) return 0;
  return MakeGlTexture(internalFormat, uint32_t(format), uint32_t(type), width, height, pixels, 1);
}

// Zeroing the handle makes a second release harmless and lets callers test for a missing texture.
void ReleaseTexture(uint32_t& texture) {
  if (texture) glDeleteTextures(1, &texture);
  texture = 0;
}

// ---- GpuCanvas ----

GpuCanvas::GpuCanvas() : id(NextCanvasId()) {}

GpuCanvas::~GpuCanvas() { Release(); }

// Gives the upload the next number and notes its area. A repeat of the last note's rectangle and
// kind only moves that note's number on, so drawing in one place doesn't fill the list.
void GpuCanvas::Count(const IntRect& r, bool frameChange) {
  ++uploads;
  if (!changes.empty() && changes.back().rect == r && changes.back().frameChange == frameChange) {
    changes.back().upload = uploads;
    return;
  }
  changes.push_back({uploads, r, frameChange});
  if (changes.size() > kMaxChanges) {
    // The second-oldest note takes in the oldest one's area. A reader may then be told of more
    // than changed, but no change is lost. The joined note counts as a frame change only if both
    // were.
    changes[1].rect.Include(changes[0].rect);
    changes[1].frameChange = changes[1].frameChange && changes[0].frameChange;
    changes.erase(changes.begin());
  }
}

IntRect GpuCanvas::ChangedSince(uint64_t seen) const {
  IntRect frames, others;
  ChangedSince(seen, frames, others);
  others.Include(frames);
  return others;
}

// Walks the notes from newest to oldest and sorts their areas by kind. With notes numbered 3, 7
// and 9 and seen = 5, notes 9 and 7 are taken; the walk then stops, because note 7 starts after 3
// and so covers upload 5 as well. seen = 0 collects the whole list.
void GpuCanvas::ChangedSince(uint64_t seen, IntRect& frames, IntRect& others) const {
  frames.Clear();
  others.Clear();
  for (auto it = changes.rbegin(); it != changes.rend(); ++it) {
    // An entry covers the uploads after the one before it, up to its own.
    const uint64_t before = std::next(it) == changes.rend() ? 0 : std::next(it)->upload;
    if (it->upload <= seen) break;
    (it->frameChange ? frames : others).Include(it->rect);
    if (before <= seen) break;
  }
}

// Frees the textures and forgets the document. uploads and changes are kept, so numbers that
// readers remember stay comparable. slotCount = 0 makes the next UploadLayers build everything
// again.
void GpuCanvas::Release() {
  ReleaseTexture(layers);
  ReleaseTexture(layersRgba);
  ReleaseTexture(overlay);
  ReleaseTexture(overlayRgba);
  for (OnionSlot& slot : onion) {
    // Must come before the slot is overwritten, which would lose the handle.
    ReleaseTexture(slot.texture);
    slot = OnionSlot{};
  }
  ReleaseTexture(adjMap);
  ReleaseTexture(adjLut);
  adjCubes = 0;
  adjustmentHash = 0;
  slotCount = width = height = 0;
  document = nullptr;
  cpuMaps.clear();
  cpuCubes.clear();
  cpuBlends.clear();
}

bool GpuCanvas::Resize(const GpuPipeline& pipeline, int32_t w, int32_t h, int32_t slots, bool rgba) {
  ReleaseTexture(layers);
  ReleaseTexture(layersRgba);
  ReleaseTexture(overlay);
  ReleaseTexture(overlayRgba);
  // The sizes stay 0 until everything has been made, so after a failure the next UploadLayers
  // tries again.
  slotCount = width = height = 0;
  if (pipeline.cpuCanvas) {
    // The software canvas reads the document itself: nothing to make.
    if (w < 1 || h < 1) return false;
    slotCount = std::clamp(slots, 1, kMaxSlots);
    width = w;
    height = h;
    trueColour = rgba;
    return true;
  }
  const GpuLimits& limits = QueryGpuLimits();
  if (w < 1 || h < 1 || w > limits.maxTextureSize || h > limits.maxTextureSize) return false;
  slots = std::clamp(slots, 1, std::min(kMaxSlots, limits.maxArrayLayers));
  // Frees whatever was made before the step that failed, so a canvas has its full set of textures
  // or none of them.
  auto fail = [&] {
    ReleaseTexture(layers);
    ReleaseTexture(layersRgba);
    ReleaseTexture(overlay);
    ReleaseTexture(overlayRgba);
    return false;
  };
  // The array of colour numbers is made for true-colour documents too; layersRgba comes in
  // addition. Both are left undefined here, because UploadLayers sends whole layers after a
  // resize.
  layers = MakeArray(GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, w, h, slots);
  if (!layers) return fail();
  overlay = MakeZeroed(GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, w, h, 2);
  if (!overlay) return fail();
  if (rgba) {
    layersRgba = MakeArray(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, w, h, slots);
    if (!layersRgba) return fail();
    overlayRgba = MakeZeroed(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, w, h, 4);
    if (!overlayRgba) return fail();
  }
  slotCount = slots;
  width = w;
  height = h;
  trueColour = rgba;
  return true;
}

void GpuCanvas::UploadLayerRect(const GpuPipeline& pipeline, const Document& document, int32_t layer,
                                IntRect r, bool frameChange) {
  // Layers beyond the slots have no place in the texture and are skipped.
  if (layer < 0 || layer >= slotCount || size_t(layer) >= document.layers.size()) return;
  if (!layers && !pipeline.cpuCanvas) return;
  r = ClampToPicture(r, document.width, document.height);
  // The storage must have the document's size; after a size change UploadLayers has to run Resize
  // first.
  if (r.Empty() || document.width != width || document.height != height) return;
  if (pipeline.cpuCanvas) {
    Count(r, frameChange);
    return;
  }
  const Layer& l = document.layers[size_t(layer)];
  // Index of the rectangle's top left pixel in the plane: at x 5, y 2 of a picture 100 wide it is
  // 205.
  const size_t first = size_t(r.y0) * size_t(document.width) + size_t(r.x0);
  // A layer without a whole plane (an adjustment layer, a plane of another
  // size) shows nothing: its slot is filled see-through, since new texture
  // storage holds no defined values.
  if (document.IsTrueColour()) {
    if (!layersRgba) return;
    glBindTexture(GL_TEXTURE_2D_ARRAY, layersRgba);
    if (l.rgba.size() == document.PixelCount()) {
      // Rows are the whole picture's width apart in memory although only r.Width() pixels of each
      // are sent.
      UnpackRows(document.width, 4);
      glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, r.x0, r.y0, layer, r.Width(), r.Height(), 1, GL_RGBA,
                      GL_UNSIGNED_BYTE, l.rgba.data() + first);
    } else {
      std::vector<uint32_t> clear(size_t(r.Width()) * size_t(r.Height()), 0u);
      UnpackRows(r.Width(), 4);
      glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, r.x0, r.y0, layer, r.Width(), r.Height(), 1, GL_RGBA,
                      GL_UNSIGNED_BYTE, clear.data());
    }
  } else {
    glBindTexture(GL_TEXTURE_2D_ARRAY, layers);
    if (l.pixels.size() == document.PixelCount()) {
      UnpackRows(document.width, 1);
      glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, r.x0, r.y0, layer, r.Width(), r.Height(), 1, GL_RED_INTEGER,
                      GL_UNSIGNED_BYTE, l.pixels.data() + first);
    } else {
      // In an indexed document see-through is a colour number of its own, so the filler is
      // document.seeThrough rather than 0.
      std::vector<uint8_t> clear(size_t(r.Width()) * size_t(r.Height()), document.seeThrough);
      UnpackRows(r.Width(), 1);
      glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, r.x0, r.y0, layer, r.Width(), r.Height(), 1, GL_RED_INTEGER,
                      GL_UNSIGNED_BYTE, clear.data());
    }
  }
  ResetUnpack();
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
  // Counted last, so a call that returned early leaves no note of an upload.
  Count(r, frameChange);
}

// Brings the canvas up to date with the document. The dirty marks are cleared once their areas are
// sent, which is why the document isn't const.
void GpuCanvas::UploadLayers(const GpuPipeline& pipeline, Document& document) {
  const int32_t layerCount = int32_t(document.layers.size());
  const int32_t need = std::clamp(layerCount, 1, kMaxSlots);
  const bool rgba = document.IsTrueColour();
  if (slotCount == 0 || document.serial != serial || document.width != width || document.height != height ||
      rgba != trueColour || slotCount < need) {
    // Slots are made in steps of four, up to kMaxSlots: 5 layers get (5 + 3) / 4 * 4 = 8, so
    // adding the sixth to eighth layer needs no new textures. Having more slots than layers is no
    // reason to rebuild.
    const int32_t slots = std::min(kMaxSlots, (need + 3) / 4 * 4);
    // Cleared before Resize, because the return after a failure would otherwise leave the software
    // canvas pointing at the earlier document.
    this->document = nullptr;
    if (!Resize(pipeline, document.width, document.height, slots, rgba)) return;
    Count(WholePicture(width, height));
    serial = document.serial;
    refreshSeen = 0;  // the layer-list version starts at 1, so every layer goes up whole
    // The new overlay holds zeros, so a preview the document already has must be sent again in
    // full.
    document.previewDirty.Include(IntRect{0, 0, document.width - 1, document.height - 1});
  }
  // Frame changes since the last upload name what they changed; any other
  // change of the layer list sends every layer up whole.
  const bool described = document.layersDirtyTo == document.layersVersion && refreshSeen != 0 &&
                         refreshSeen >= document.layersDirtyFrom && refreshSeen < document.layersDirtyTo;
  const bool whole = document.layersVersion != refreshSeen && !described;
  const IntRect all{0, 0, document.width - 1, document.height - 1};
  for (int32_t i = 0; i < std::min(layerCount, kMaxSlots); ++i) {
    Layer& l = document.layers[size_t(i)];
    // When the version hasn't moved, the dirty marks are used as well, but the upload isn't noted
    // as a frame change.
    const IntRect r = whole ? all : ClampToPicture(l.dirty, document.width, document.height);
    if (!r.Empty()) UploadLayerRect(pipeline, document, i, r, !whole && described);
    l.dirty.Clear();
  }
  refreshSeen = document.layersVersion;

  // A borrowed pointer: the document must outlive its use by the software canvas. With textures it
  // stays null.
  this->document = pipeline.cpuCanvas ? &document : nullptr;

  if (!document.previewDirty.Empty()) {
    // The marked area may reach beyond the picture, so it is cut to it before it is used as an
    // offset and size.
    const IntRect r = ClampToPicture(document.previewDirty, document.width, document.height);
    if (!r.Empty() && pipeline.cpuCanvas) {
      Count(r);
    } else if (!r.Empty()) {
      const size_t first = size_t(r.y0) * size_t(document.width) + size_t(r.x0);
      if (document.preview.size() == document.PixelCount()) {
        glBindTexture(GL_TEXTURE_2D, overlay);
        UnpackRows(document.width, 2);
        glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, r.Width(), r.Height(), GL_RED_INTEGER,
                        GL_UNSIGNED_SHORT, document.preview.data() + first);
      } else {
        // No preview plane yet: the texture shows none there.
        std::vector<uint16_t> zeros(size_t(r.Width()) * size_t(r.Height()), 0);
        glBindTexture(GL_TEXTURE_2D, overlay);
        UnpackRows(r.Width(), 2);
        glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, r.Width(), r.Height(), GL_RED_INTEGER,
                        GL_UNSIGNED_SHORT, zeros.data());
      }
      if (rgba && overlayRgba && document.previewRgba.size() == document.PixelCount()) {
        glBindTexture(GL_TEXTURE_2D, overlayRgba);
        UnpackRows(document.width, 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, r.Width(), r.Height(), GL_RGBA, GL_UNSIGNED_BYTE,
                        document.previewRgba.data() + first);
      }
      ResetUnpack();
      glBindTexture(GL_TEXTURE_2D, 0);
      Count(r);
    }
    // Cleared even when nothing of the area lay inside the picture, or it would be looked at again
    // on each call.
    document.previewDirty.Clear();
  }
}

// Stores the tables by slot: maps of 256 bytes, cubes of kCubeEdge cubed colours and blend tables
// of 256 x 256 bytes. hash isn't compared here, only remembered once the tables are in place; the
// early returns leave the old value, so it doesn't vouch for tables that weren't sent.
void GpuCanvas::UploadAdjustments(const GpuPipeline& pipeline, const std::vector<std::vector<uint8_t>>& maps,
                                  const std::vector<std::vector<uint32_t>>& cubes, uint64_t hash,
                                  const std::vector<std::vector<uint8_t>>& blendTables) {
  if (pipeline.cpuCanvas) {
    // Entries of the wrong size stay empty, as their texture rows would stay unwritten.
    auto keep = [](const auto& from, auto& to, size_t size) {
      to.assign(std::min(from.size(), size_t(kMaxTables)), {});
      for (size_t s = 0; s < to.size(); ++s)
        if (from[s].size() == size) to[s] = from[s];
    };
    keep(maps, cpuMaps, 256);
    keep(cubes, cpuCubes, size_t(kCubeEdge) * kCubeEdge * kCubeEdge);
    keep(blendTables, cpuBlends, 65536);
    // Plain memory has no depth limit, so the software canvas has the full number of cubes.
    adjCubes = kMaxTables;
    Count(WholePicture(width, height));
    adjustmentHash = hash;
    return;
  }
  // Both textures are made on first use and kept until Release; later calls only overwrite their
  // contents.
  if (!adjMap) {
    adjMap = MakeArray(GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 256, 256, kAdjMapLayers);
    if (!adjMap) return;
  }
  if (!adjLut) {
    // Eight cubes need a depth of 264; a driver that allows less gets fewer.
    const int32_t cubesFit = AdjustmentCubeSlots();
    if (cubesFit < 1) return;
    ClearGlErrors();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_3D, texture);
    PointSampled(GL_TEXTURE_3D);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, kCubeEdge, kCubeEdge, kCubeEdge * cubesFit, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_3D, 0);
    if (glGetError() != GL_NO_ERROR) {
      glDeleteTextures(1, &texture);
      return;
    }
    adjLut = texture;
    adjCubes = cubesFit;
  }
  glBindTexture(GL_TEXTURE_2D_ARRAY, adjMap);
  UnpackRows(256, 1);
  for (size_t s = 0; s < maps.size() && s < size_t(kMaxTables); ++s) {
    // An entry of another size is passed over, since OpenGL would read a full row whatever the
    // vector holds. Its row keeps what it had.
    if (maps[s].size() != 256) continue;
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, GLint(s), 0, 256, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_BYTE,
                    maps[s].data());
  }
  for (size_t s = 0; s < blendTables.size() && s < size_t(kMaxTables); ++s) {
    if (blendTables[s].size() != 65536) continue;
    glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, GLint(1 + s), 256, 256, 1, GL_RED_INTEGER,
                    GL_UNSIGNED_BYTE, blendTables[s].data());
  }
  glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
  const size_t cubeSize = size_t(kCubeEdge) * kCubeEdge * kCubeEdge;
  glBindTexture(GL_TEXTURE_3D, adjLut);
  UnpackRows(kCubeEdge, 4);
  for (size_t s = 0; s < cubes.size() && s < size_t(adjCubes); ++s) {
    if (cubes[s].size() != cubeSize) continue;
    // Cube s starts at depth s * kCubeEdge: with an edge of 33, cube 2 fills depths 66 to 98.
    glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, GLint(s) * kCubeEdge, kCubeEdge, kCubeEdge, kCubeEdge, GL_RGBA,
                    GL_UNSIGNED_BYTE, cubes[s].data());
  }
  glBindTexture(GL_TEXTURE_3D, 0);
  ResetUnpack();
  Count(WholePicture(width, height));
  adjustmentHash = hash;
}

namespace {

// Prepares a slot for a picture of this kind and size; true when the texture
// was made anew.
bool RemakeOnion(OnionSlot& slot, bool colours, int32_t w, int32_t h) {
  // The texture is kept while kind and size stay the same, so a new picture of the same shape
  // costs an upload but no allocation.
  if (slot.texture && slot.colours == colours && slot.width == w && slot.height == h) return false;
  ReleaseTexture(slot.texture);
  slot.texture = colours ? MakeZeroed(GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, w, h, 4)
                         : MakeZeroed(GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, w, h, 2);
  slot.colours = colours;
  slot.width = slot.texture ? w : 0;
  slot.height = slot.texture ? h : 0;
  // The new texture holds zeros, so the old stamp must not match any more. 0 stands for nothing
  // uploaded, so pictures need stamps other than 0.
  slot.stamp = 0;
  return true;
}

}  // namespace

namespace {

// Puts one onion-skin plane (colours or colour numbers) into its slot, or
// empties the slot when there is no plane of the picture's size. The software
// canvas keeps a copy of the plane instead of a texture. True when what the
// slot holds changed.
template <class T>
bool SetOnion(OnionSlot& s, bool software, bool colours, const std::vector<T>* picture, int32_t w, int32_t h,
              uint64_t stamp) {
  // A missing picture or one of the wrong length empties the slot. The result is true only if it
  // held something, so emptying an empty slot notes no change.
  if (!picture || w < 1 || h < 1 || picture->size() != size_t(w) * size_t(h)) {
    const bool had = s.Present();
    ReleaseTexture(s.texture);
    s = OnionSlot{};
    return had;
  }
  if (software) {
    // Another kind or size starts from a fresh slot, which also drops the copy of the other kind.
    if (s.colours != colours || s.width != w || s.height != h) {
      s = OnionSlot{};
      s.colours = colours;
      s.width = w;
      s.height = h;
    }
  } else {
    RemakeOnion(s, colours, w, h);
    if (!s.texture) return false;
  }
  // The stamp stands for the picture's contents: the same stamp means no copy and no upload, so
  // callers must change it whenever the pixels change.
  if (s.stamp == stamp) return false;
  s.stamp = stamp;
  if (software) {
    // if constexpr is needed because only one of the two vectors has the element type T; the other
    // assignment wouldn't compile. Four-byte elements are colours, two-byte ones colour numbers.
    if constexpr (sizeof(T) == 4) s.rgba = *picture;
    else s.indexed = *picture;
    return true;
  }
  glBindTexture(GL_TEXTURE_2D, s.texture);
  UnpackRows(w, colours ? 4 : 2);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, colours ? GL_RGBA_INTEGER : GL_RED_INTEGER,
                  colours ? GL_UNSIGNED_BYTE : GL_UNSIGNED_SHORT, picture->data());
  ResetUnpack();
  glBindTexture(GL_TEXTURE_2D, 0);
  return true;
}

}  // namespace

void GpuCanvas::SetOnionRgba(const GpuPipeline& pipeline, int32_t slot, const std::vector<uint32_t>* picture,
                             int32_t w, int32_t h, uint64_t stamp) {
  if (slot < 0 || slot > 1) return;
  // The whole canvas is noted as changed, whatever the onion picture's own size.
  if (SetOnion(onion[slot], pipeline.cpuCanvas, true, picture, w, h, stamp)) Count(WholePicture(width, height));
}

void GpuCanvas::SetOnionIndexed(const GpuPipeline& pipeline, int32_t slot, const std::vector<uint16_t>* picture,
                                int32_t w, int32_t h, uint64_t stamp) {
  if (slot < 0 || slot > 1) return;
  if (SetOnion(onion[slot], pipeline.cpuCanvas, false, picture, w, h, stamp)) Count(WholePicture(width, height));
}

// ---- CanvasTarget ----

CanvasTarget::~CanvasTarget() { Release(); }

// Deletes the OpenGL objects before the structs holding their names are reset. With paletteValid
// off and the versions at 0, the tables are sent again after the next MakeTarget.
void CanvasTarget::Release() {
  ReleaseTexture(palette);
  ReleaseTexture(target);
  if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
  framebuffer = 0;
  if (compositeParams) glDeleteBuffers(1, &compositeParams);
  if (mapParams) glDeleteBuffers(1, &mapParams);
  compositeParams = mapParams = 0;
  ReleaseTexture(copperPal);
  ReleaseTexture(copperRow);
  ReleaseTexture(lineFx);
  copperVersion = lineFxVersion = 0;
  paletteValid = false;
  paletteCopy.clear();
  width = height = 0;
  lastHash = 0;
  cpu = CpuTarget{};
  ReleaseTexture(gpuMap.copy);
  if (gpuMap.copyFramebuffer) glDeleteFramebuffers(1, &gpuMap.copyFramebuffer);
  gpuMap = GpuMapPicture{};
}

bool CanvasTarget::MakeTarget(const GpuPipeline&, int32_t w, int32_t h) {
  lastHash = 0;
  ReleaseTexture(target);
  if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
  framebuffer = 0;
  // Zero until the framebuffer is complete, so a failed call doesn't leave the old size standing.
  width = height = 0;
  // The palette and the parameter buffer don't depend on the target's size, so they are made once
  // and outlast later targets. paletteValid is turned off because a new palette texture holds
  // zeros, whatever was sent before.
  if (!palette) {
    std::vector<uint8_t> zeros(size_t(kPaletteColours) * 4, 0);
    palette = MakeFilledTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, kPaletteWide, kPaletteRows, zeros.data());
    paletteValid = false;
  }
  if (!compositeParams) {
    glGenBuffers(1, &compositeParams);
    glBindBuffer(GL_UNIFORM_BUFFER, compositeParams);
    glBufferData(GL_UNIFORM_BUFFER, 208, nullptr, GL_DYNAMIC_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);
  }
  if (!palette || !compositeParams) return false;
  target = MakeFilledTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, w, h, nullptr);
  if (!target) return false;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete) {
    // New storage holds no defined values; a window may show the target
    // before its first pass has drawn.
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (!complete) {
    glDeleteFramebuffers(1, &framebuffer);
    framebuffer = 0;
    ReleaseTexture(target);
    return false;
  }
  width = w;
  height = h;
  return true;
}

// Grows the target to at least w x h where the limits allow. Sides go up in steps of 256, so 300
// gives (300 + 255) / 256 * 256 = 512 and small changes of a window need no new texture. True
// means that there is a target, not that it is as large as asked: beyond the cap it stays smaller,
// so callers go by width and height.
bool CanvasTarget::ReserveTarget(const GpuPipeline& pipeline, int32_t w, int32_t h) {
  w = std::max(w, 1);
  h = std::max(h, 1);
  if (target && width >= w && height >= h) return true;
  const int32_t cap = std::min(kMaxTargetSide, QueryGpuLimits().maxTextureSize);
  // The current width takes part so that growing one side doesn't shrink the other.
  const int32_t newW = std::min(cap, std::max(width, (w + 255) / 256 * 256));
  const int32_t newH = std::min(cap, std::max(height, (h + 255) / 256 * 256));
  if (target && newW == width && newH == height) return true;  // already as large as it may be
  return MakeTarget(pipeline, newW, newH);
}

bool CanvasTarget::UploadPalette(const GpuPipeline& pipeline, const std::vector<Rgb>& colours,
                                 const std::vector<uint8_t>* alphas) {
  // The full table is built each time, with zeros after the last colour, so entries of a longer
  // earlier palette don't linger.
  std::vector<uint8_t> bytes(size_t(kPaletteColours) * 4, 0);
  const size_t n = std::min(colours.size(), size_t(kPaletteColours));
  const ColourVision vision = ColourVision(pipeline.colourVision);
  for (size_t i = 0; i < n; ++i) {
    // Applied before the comparison below, so switching the colour-vision setting changes the
    // bytes and leads to an upload.
    const Rgb c = SimulateColourVision(colours[i], vision);
    bytes[i * 4] = c.r;
    bytes[i * 4 + 1] = c.g;
    bytes[i * 4 + 2] = c.b;
    // Colours without an alpha of their own are opaque.
    bytes[i * 4 + 3] = alphas && i < alphas->size() ? (*alphas)[i] : 255;
  }
  if (!palette) return false;
  // Returns true only when new bytes went up; an equal palette costs the comparison alone.
  if (paletteValid && bytes == paletteCopy) return false;
  glBindTexture(GL_TEXTURE_2D, palette);
  UnpackRows(kPaletteWide, 4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPaletteWide, kPaletteRows, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  ResetUnpack();
  glBindTexture(GL_TEXTURE_2D, 0);
  // Keeps what was just sent for the next comparison without copying it.
  paletteCopy.swap(bytes);
  ++paletteUploads;
  paletteValid = true;
  return true;
}

void CanvasTarget::SetCopper(const GpuPipeline& pipeline, const std::vector<std::array<Rgb, 256>>& palettes,
                             const std::vector<uint16_t>& lines, uint64_t version) {
  // Empty input only resets the version; existing textures stay until the next tables or Release.
  if (palettes.empty() || lines.empty()) {
    copperVersion = 0;
    return;
  }
  // Only the version is compared, so callers must pass a new one whenever the palettes, the lines
  // or the colour-vision setting change.
  if (version == copperVersion && HasCopper()) return;
  copperVersion = version;
  const int32_t cap = std::min(kMaxCopperRows, QueryGpuLimits().maxTextureSize);
  const int32_t count = int32_t(std::min<size_t>(palettes.size(), size_t(cap)));
  const ColourVision vision = ColourVision(pipeline.colourVision);
  std::vector<uint8_t> colours(size_t(count) * 256 * 4, 0);
  for (int32_t p = 0; p < count; ++p) {
    // One palette is a row of 256 colours of 4 bytes, 1024 in all, so palette 3 starts at byte
    // 3072.
    uint8_t* row = colours.data() + size_t(p) * 1024;
    const std::array<Rgb, 256>& list = palettes[size_t(p)];
    for (size_t c = 0; c < list.size(); ++c) {
      const Rgb s = SimulateColourVision(list[c], vision);
      row[c * 4] = s.r;
      row[c * 4 + 1] = s.g;
      row[c * 4 + 2] = s.b;
      row[c * 4 + 3] = 255;
    }
  }
  const int32_t rows = int32_t((lines.size() + 255) / 256);
  std::vector<uint16_t> table(size_t(rows) * 256, 0);
  // Palettes beyond the cap were dropped, so a line that names one uses the last kept: with 3
  // palettes, 7 becomes 2. Without this the lookup could leave the texture.
  for (size_t i = 0; i < lines.size(); ++i) table[i] = std::min<uint16_t>(lines[i], uint16_t(count - 1));
  ReleaseTexture(copperPal);
  ReleaseTexture(copperRow);
  if (pipeline.cpuCanvas) {
    cpu.copperPalettes.resize(size_t(count));
    // Copies 1024 bytes per palette, so the elements of copperPalettes must be plain data of that
    // size.
    std::memcpy(cpu.copperPalettes.data(), colours.data(), colours.size());
    cpu.copperRows = std::move(table);
    lastHash = 0;
    return;
  }
  copperPal = MakeFilledTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 256, count, colours.data());
  copperRow = MakeFilledTexture(GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 256, rows, table.data());
  lastHash = 0;
}

void CanvasTarget::SetLineFx(const GpuPipeline& pipeline, const std::vector<int32_t>& table, int32_t layers,
                             int32_t lines, uint64_t version) {
  if (version == lineFxVersion && HasLineFx()) return;
  // The old table goes first, so input of the wrong size leaves no line table rather than a stale
  // one.
  ReleaseTexture(lineFx);
  cpu.lineFx.clear();
  cpu.lineFxLayers = cpu.lineFxLines = 0;
  lineFxVersion = version;
  if (layers < 1 || lines < 1 || table.size() != size_t(layers) * size_t(lines) * 4) return;
  if (pipeline.cpuCanvas) {
    cpu.lineFx = table;
    cpu.lineFxLayers = layers;
    cpu.lineFxLines = lines;
    lastHash = 0;
    return;
  }
  lineFx = MakeFilledTexture(GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, layers, lines, table.data());
  lastHash = 0;
}

// Reads back only the viewWidth x viewHeight part, since ReserveTarget may have made the texture
// larger. When it returns false the outputs are untouched. glReadPixels waits until earlier
// drawing is done, so this is slow to call per frame.
bool CanvasTarget::ReadPixels(std::vector<uint8_t>& rgba, int32_t& w, int32_t& h) const {
  if (!framebuffer || viewWidth < 1 || viewHeight < 1) return false;
  w = viewWidth;
  h = viewHeight;
  rgba.assign(size_t(w) * size_t(h) * 4, 0);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
  // Rows are packed without gaps, to match the w * h * 4 bytes reserved above.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  // Picture row 0 sits in the texture's first row, which OpenGL reads first.
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return true;
}

}  // namespace qrl
