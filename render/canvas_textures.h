#pragma once
// A picture's textures on the graphics card, and one canvas window's composite
// target. Layers go up as texture arrays, once per change and only by their
// dirty rectangles; each view composites them into its own colour texture with
// the composite pass (composite_pass.h), which the window then shows.
//
// Where the driver draws with the processor anyway (GpuPipeline::cpuCanvas),
// nothing but the targets lives on the "graphics card": the holders keep the
// document and copies of the small tables instead of textures, count every
// upload as before and note which part of the picture it changed, and the
// composite pass works the view's picture out on the processor
// (cpu_composite.h) and uploads what changed as one texture.
//
// Everything here runs on the main thread with the interface's OpenGL context
// current. Texture and buffer names are plain numbers so that this header
// needs no OpenGL header; 0 means "not made". A failed creation leaves the
// name at 0 and the next frame tries again.
#include <array>
#include <cstdint>
#include <vector>

#include "base/int_rect.h"
#include "base/rgb.h"
#include "render/map_view_picture.h"

namespace qrl {

class Document;
struct GpuPipeline;

// What the driver allows, read once from the current context. OpenGL 3.3
// promises only 16 fragment texture units, 1,024-texel 2D textures and
// 256-texel 3D textures; the canvas textures are laid out to live within that,
// and the few sizes that can exceed it (the picture itself, the composite
// target, the copper rows) are clamped to what the driver reports.
struct GpuLimits {
  int32_t maxTextureSize = 1024;      // GL_MAX_TEXTURE_SIZE
  int32_t max3dTextureSize = 256;     // GL_MAX_3D_TEXTURE_SIZE
  int32_t maxArrayLayers = 256;       // GL_MAX_ARRAY_TEXTURE_LAYERS
  int32_t maxFragmentUnits = 16;      // GL_MAX_TEXTURE_IMAGE_UNITS
  bool read = false;
};
// The limits of the current context (read on the first call, or again when
// `refresh` is set). Needs a current context.
const GpuLimits& QueryGpuLimits(bool refresh = false);

// How many 33 x 33 x 33 colour cubes the driver's 3D textures hold (at most 8).
int32_t AdjustmentCubeSlots();

// Makes a 2D texture of `width` x `height` texels in the given internal format
// from `pixels` (rows of width texels, tightly packed; null fills with zeros),
// point-sampled and clamped. Returns 0 when OpenGL refuses.
uint32_t MakeFilledTexture(int32_t internalFormat, int32_t format, int32_t type, int32_t width,
                           int32_t height, const void* pixels);

// Deletes a texture and sets its name to 0; nothing for 0.
void ReleaseTexture(uint32_t& texture);

// One onion-skin slot: the frames before (slot 0) or after (slot 1) the
// current one. A colour slot holds RGBA bytes with the frame distance in
// alpha; a colour-number slot holds distance x 256 + colour number.
struct OnionSlot {
  uint32_t texture = 0;
  int32_t width = 0, height = 0;
  bool colours = false;
  uint64_t stamp = 0;
  // The software canvas keeps the plane here in place of the texture.
  std::vector<uint32_t> rgba;
  std::vector<uint16_t> indexed;

  // The slot holds a picture (a texture, or the software canvas's plane).
  bool Present() const { return width > 0; }
};

// The textures of one picture session: its layers, the tool-preview planes,
// the onion skins and the adjustment and blend tables.
struct GpuCanvas {
  static constexpr int32_t kMaxSlots = 32;
  static constexpr int32_t kCubeEdge = 33;
  static constexpr int32_t kMaxTables = 8;

  uint32_t layers = 0;       // R8UI array: one slot per layer, its colour numbers
  uint32_t layersRgba = 0;   // RGBA8 array (true colour only)
  uint32_t overlay = 0;      // R16UI: colour number + 1 of the tool preview, 0 none
  uint32_t overlayRgba = 0;  // RGBA8 (true colour only), 0 none
  OnionSlot onion[2];
  // R8UI array of 256 x 256 x 9: layer 0 holds the colour maps of up to eight
  // adjustment layers in its rows 0 to 7; layer 1 + s holds blend table s, the
  // texel at (above, below) being the colour number shown.
  uint32_t adjMap = 0;
  // RGBA8 3D texture 33 x 33 x (33 x adjCubes): one colour cube per adjustment
  // layer of a true-colour picture, stacked in depth.
  uint32_t adjLut = 0;
  int32_t adjCubes = 0;      // cubes that fit the driver's 3D size (8, fewer on small drivers)
  uint64_t adjustmentHash = 0;
  uint64_t uploads = 0;      // raised by every upload into any texture here
  int32_t slotCount = 0, width = 0, height = 0;  // slotCount 0: nothing made yet
  bool trueColour = false;
  uint64_t serial = 0;       // the document the textures were made for
  uint64_t refreshSeen = 0;  // the document's layer-list version at the last upload

  // The part of the picture that uploads up to `upload` changed (oldest
  // first); long lists are shortened by joining their oldest entries, which
  // only ever widens what a view composites again.
  struct Change {
    uint64_t upload = 0;
    IntRect rect;
    bool frameChange = false;  // a change of frames sent it up (UploadLayerRect)
  };
  std::vector<Change> changes;
  const uint64_t id;  // tells holders apart, also one made where another was freed

  // The software canvas: the document of the last UploadLayers, which its
  // composite reads (so the composite must follow the upload in the same
  // frame), and the tables of the last UploadAdjustments.
  const Document* document = nullptr;
  std::vector<std::vector<uint8_t>> cpuMaps;
  std::vector<std::vector<uint32_t>> cpuCubes;
  std::vector<std::vector<uint8_t>> cpuBlends;

  GpuCanvas();
  ~GpuCanvas();
  GpuCanvas(const GpuCanvas&) = delete;
  GpuCanvas& operator=(const GpuCanvas&) = delete;

  // Releases the layer and preview textures and makes them again for a
  // picture of this size; false at the first failure (or when the picture
  // exceeds the driver's texture size), with nothing left made.
  bool Resize(const GpuPipeline& pipeline, int32_t width, int32_t height, int32_t slots,
              bool trueColour);

  // The per-frame upload: remakes the arrays when the picture changed shape,
  // serial, colour mode or outgrew its slots; then uploads each layer's dirty
  // rectangle (the whole layer after a remake or when the document's layer-list
  // version moved) and resets it, and the preview planes' dirty rectangle.
  void UploadLayers(const GpuPipeline& pipeline, Document& document);

  // Copies rectangle r (inclusive, clamped to the picture) of layer `layer`
  // into its slot: 32-bit colours for a true-colour picture whose layer holds
  // a whole picture of them, else colour numbers. Nothing for a bad index.
  // `frameChange`: a change of the current frame alone made it differ.
  void UploadLayerRect(const GpuPipeline& pipeline, const Document& document, int32_t layer,
                       IntRect r, bool frameChange = false);

  // Makes the tables on first use and uploads colour map s (256 bytes), blend
  // table s (65,536 bytes, below x 256 + above) and cube s (35,937 colours,
  // red fastest) for s below 8; entries of any other size are skipped, and so
  // are cubes past adjCubes. Then counts one upload and keeps the hash.
  void UploadAdjustments(const GpuPipeline& pipeline, const std::vector<std::vector<uint8_t>>& maps,
                         const std::vector<std::vector<uint32_t>>& cubes, uint64_t hash,
                         const std::vector<std::vector<uint8_t>>& blendTables);

  // Puts an onion-skin picture into slot 0 or 1, or empties the slot when
  // `picture` is null or not width x height. A colour slot uploads on every
  // call; a colour-number slot only when the stamp differs.
  void SetOnionRgba(const GpuPipeline& pipeline, int32_t slot, const std::vector<uint32_t>* picture,
                    int32_t width, int32_t height, uint64_t stamp);
  void SetOnionIndexed(const GpuPipeline& pipeline, int32_t slot, const std::vector<uint16_t>* picture,
                       int32_t width, int32_t height, uint64_t stamp);

  // The part of the picture changed by the uploads after `seen` (empty when
  // none came since).
  IntRect ChangedSince(uint64_t seen) const;
  // The same in two: what the uploads of frame changes alone changed, and
  // what the others did.
  void ChangedSince(uint64_t seen, IntRect& frames, IntRect& others) const;

  // Deletes every texture and drops the software canvas's copies. Safe to
  // call twice.
  void Release();

 private:
  // Counts one upload that changed rectangle r of the picture.
  void Count(const IntRect& r, bool frameChange = false);
};

// What a view keeps for the software canvas: the copper and line tables, what
// its last composite was made from, and the working buffers, kept from frame
// to frame so that a frame touches no fresh memory.
struct CpuTarget {
  std::vector<std::array<uint32_t, 256>> copperPalettes;  // RGBA, through the colour vision
  std::vector<uint16_t> copperRows;                       // palette row of each line
  std::vector<int32_t> lineFx;                            // as the LineFx texture holds it
  int32_t lineFxLayers = 0, lineFxLines = 0;
  // The filter preview read back from the textures the filter window lends,
  // for the names and serial they were read with.
  std::vector<uint32_t> previewCube;
  std::vector<uint8_t> previewMask;
  std::vector<float> previewFiltered;
  uint32_t previewNames[3] = {};
  uint32_t previewSerial = 0;
  // The last composite (of a picture on either path, or a map on the
  // processor): the canvas, its upload count, and the key of all else.
  uint64_t canvasId = 0, uploadsSeen = 0, key = 0;
  // A map's brush preview in that composite: its key and the canvas pixels
  // it covers (known false: not simply known, so a move redraws all).
  uint64_t brushKey = 0;
  IntRect brushPixels;
  bool brushKnown = true;
  std::vector<uint8_t> numbers;   // colour numbers of the composited points
  std::vector<uint32_t> colours;  // or their 32-bit colours
  std::vector<uint32_t> pixels;   // what goes up (the last rectangle of a pass)
  size_t sentPoints = 0;          // the points the last pass composited and sent, in all its rectangles
  MapViewPicture map;             // a map view's whole picture
};

// A map view's picture on the graphics card, kept from one frame to the next
// so that a scroll copies what both frames show and draws only what came
// into view; with the texture that copy goes through.
struct GpuMapPicture {
  uint64_t key = 0;                  // what its passes drew but the place; 0: nothing kept
  int64_t originX = 0, originY = 0;  // the canvas pixel its pixel (0, 0) shows
  int32_t width = 0, height = 0;
  uint32_t copy = 0, copyFramebuffer = 0;  // RGBA8, the kept part on its way
  int32_t copyWidth = 0, copyHeight = 0;
  uint64_t scrolls = 0;              // frames drawn by a move and strips (tests count them)
};

// One view's composite target with its palette, copper and line textures and
// the hash that skips a pass when nothing changed.
struct CanvasTarget {
  // The palette texture is 256 x 16 (colour number n at n mod 256, n / 256),
  // 4,096 colours in a shape every OpenGL 3.3 driver takes.
  static constexpr int32_t kPaletteColours = 4096;
  static constexpr int32_t kMaxTargetSide = 16384;
  static constexpr int32_t kMaxCopperRows = 16384;

  uint64_t lastHash = 0;  // 0: draw next time
  uint64_t paletteUploads = 0;
  uint32_t palette = 0;
  std::vector<uint8_t> paletteCopy;  // the 16,384 bytes last uploaded
  bool paletteValid = false;
  uint32_t target = 0;       // RGBA8, render target and texture
  uint32_t framebuffer = 0;  // the framebuffer that draws into it
  int32_t width = 0, height = 0;
  uint32_t compositeParams = 0;  // uniform buffer of the composite pass
  uint32_t mapParams = 0;        // uniform buffer of the tile-map pass
  uint32_t copperPal = 0;        // RGBA8, 256 wide, one row per per-line palette
  uint32_t copperRow = 0;        // R16UI, 256 wide, the palette of each line
  uint64_t copperVersion = 0;
  uint32_t lineFx = 0;           // RGBA32I, one column per layer, one row per line
  uint64_t lineFxVersion = 0;
  uint64_t draws = 0;            // composite passes drawn (skipped ones do not count)
  int32_t viewWidth = 0, viewHeight = 0;  // the part of the target the last pass drew
  // What this frame's pass changed in the target besides the frame parts it
  // was given, in texels from its corner (x1 and y1 inclusive; empty:
  // nothing), when the pass knows it exactly (the software map canvas and
  // the pictures' composite on either path do). False before every frame's
  // passes, so a pass that doesn't say leaves the whole picture counted as
  // changed.
  bool changeKnown = false;
  IntRect changedTexels;
  // Set for the next composite only (it empties them): the picture's pixels
  // that may differ between the frame the last composite showed and the
  // current one (FrameDifferenceParts), so that of what frame changes sent
  // up, only these are composited and sent again on the processor, and only
  // the rest counts in changedTexels.
  bool framePartsKnown = false;
  std::vector<IntRect> frameParts;
  CpuTarget cpu;                 // the software canvas's part
  GpuMapPicture gpuMap;          // a map view's picture on the card (lastHash 0: not to be moved)

  CanvasTarget() = default;
  ~CanvasTarget();
  CanvasTarget(const CanvasTarget&) = delete;
  CanvasTarget& operator=(const CanvasTarget&) = delete;

  // True at once when the target is at least width x height; otherwise grows
  // it to the larger of each side and the wanted side rounded up to 256
  // (capped at 16,384 and the driver's limit). False when it cannot be made.
  bool ReserveTarget(const GpuPipeline& pipeline, int32_t width, int32_t height);

  // Makes the target anew at exactly this size (and on first use the palette
  // texture and the parameter buffer); clears the last hash.
  bool MakeTarget(const GpuPipeline& pipeline, int32_t width, int32_t height);

  // Uploads the first 4,096 colours (as the pipeline's colour vision shows
  // them) when they differ from the last upload. True when it uploaded.
  // Colour k is opaque but with `alphas`, whose entry k (when it has one) is
  // its alpha.
  bool UploadPalette(const GpuPipeline& pipeline, const std::vector<Rgb>& colours,
                     const std::vector<uint8_t>* alphas = nullptr);

  // The per-line palettes (each up to 256 colours, through the colour vision)
  // and the palette number of each line. Nothing when the version is
  // unchanged and the textures exist; with no palettes or no lines the version
  // becomes 0.
  void SetCopper(const GpuPipeline& pipeline, const std::vector<std::array<Rgb, 256>>& palettes,
                 const std::vector<uint16_t>& lines, uint64_t version);

  // The per-line layer table: `layers` columns x `lines` rows of (across,
  // down, hidden, 0). Made anew when the version differs.
  void SetLineFx(const GpuPipeline& pipeline, const std::vector<int32_t>& table, int32_t layers, int32_t lines,
                 uint64_t version);

  // The copper tables, and the line table, are in place (as textures or, for
  // the software canvas, as copies).
  bool HasCopper() const { return (copperPal && copperRow) || !cpu.copperRows.empty(); }
  bool HasLineFx() const { return lineFx || !cpu.lineFx.empty(); }

  // Reads back the part of the target the last pass drew, RGBA rows from the
  // top (tests and pictures of the canvas). False without a target.
  bool ReadPixels(std::vector<uint8_t>& rgba, int32_t& width, int32_t& height) const;

  void Release();
};

}  // namespace qrl
