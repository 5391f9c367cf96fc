#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/int_rect.h"
#include "base/pixel_scale.h"
#include "document/model_asset.h"
#include "base/span.h"
#include "document/canvas_head.h"
#include "filters/filter_settings.h"
#include "machines/system_profile.h"
#include "mapobjects/map_object.h"
#include "mapobjects/property.h"
#include "document/layer_object.h"
#include "palette/copper.h"
#include "palette/palette.h"
#include "sprites/sprite_set.h"
#include "tileset/tile_animation.h"
#include "tileset/wang_set.h"

namespace qrl {

class UndoStack;

enum class LayerKind : uint8_t { Pixels = 0, Objects = 1, Adjustment = 2 };

enum class BlendMode : uint8_t {
  Normal = 0, Multiply, Screen, Overlay, Add, Subtract, Darken, Lighten, Difference
};
constexpr int kBlendModeCount = 9;

struct Layer {
  int32_t id = 0;
  std::string name;
  bool visible = true;
  bool locked = false;
  // Colour numbers of the current frame. A true-colour picture makes this
  // plane only when something first writes colour numbers into it: until
  // then it is empty and reads as all zeros (so does an empty stored cel).
  std::vector<uint8_t> pixels;
  std::vector<uint32_t> rgba;   // 32-bit colours of the current frame (true colour)
  LayerKind kind = LayerKind::Pixels;
  FilterSettings adjustment;
  std::vector<LayerObject> objects;
  IntRect dirty;                // changed since the canvas last uploaded this layer
  uint8_t opacity = 255;
  BlendMode blend = BlendMode::Normal;

  // The colour numbers to write into: `count` zeros first when the plane is
  // still to be made.
  std::vector<uint8_t>& EnsurePixels(size_t count) {
    if (pixels.empty()) pixels.assign(count, 0);
    return pixels;
  }
  // One colour number, read as zero from a plane not made yet.
  uint8_t NumberAt(size_t i) const { return pixels.empty() ? 0 : pixels[i]; }
  // Writes one colour number; a zero into a plane not made yet needs none.
  void SetNumber(size_t i, uint8_t value, size_t count) {
    if (value != 0 || !pixels.empty()) EnsurePixels(count)[i] = value;
  }
};

// A plane of colour numbers that a true-colour layer has not made yet (or a
// frame's stored cel of one), which reads as `count` zeros.
inline bool AbsentNumbers(const std::vector<uint8_t>& plane, size_t count) {
  return plane.empty() && count != 0;
}

// A plane of colour numbers to read: `zeros`, made `count` zeros, stands in
// for one not made yet.
inline const std::vector<uint8_t>& NumbersOrZeros(const std::vector<uint8_t>& plane, size_t count,
                                                  std::vector<uint8_t>& zeros) {
  if (!AbsentNumbers(plane, count)) return plane;
  zeros.assign(count, 0);
  return zeros;
}

struct Frame {
  int32_t id = 0;
  int32_t duration = 100;  // milliseconds
  std::unordered_map<int32_t, std::vector<uint8_t>> cels;  // by layer id, while not current
  bool hasPalette = false;
  std::vector<Rgb> palette;  // own colours while not current
  std::unordered_map<int32_t, std::vector<uint32_t>> rgbaCels;
  std::unordered_map<int32_t, std::vector<LayerObject>> objectCels;
};

// Returns the counter's value and then increases it.
inline int32_t NextId(int32_t& counter) { return counter++; }
// The next value of the process-wide serial that tells documents and reference
// images apart for caches.
uint64_t NextSerial();

// "The new size would be 5000 x 20: the most is 4096."
std::string ResizeSizeMessage(int32_t width, int32_t height);

inline bool IsEmptySize(int32_t width, int32_t height) { return width <= 0 || height <= 0; }

// The content of one canvas. A plain record with value semantics: copies keep
// the serial and the version stamps, so a copy is the same picture for caches
// until it changes.
class Document : public CanvasHead {
 public:
  static constexpr int32_t kMaxSide = 8192;
  static constexpr int32_t kMaxLayers = 32;
  static constexpr size_t kMaxPalettes = 256;
  // What a project file keeps: frames, and objects in one list of an objects
  // layer. The document refuses to grow past them, so a save loses nothing.
  static constexpr int32_t kMaxFrames = 4096;
  static constexpr size_t kMaxLayerObjects = 65535;

  std::vector<Layer> layers;
  int32_t currentLayer = 0;
  std::vector<Frame> frames;
  int32_t currentFrame = 0;
  SpriteSet sprites;
  std::vector<ModelAsset> modelAssets;
  uint64_t framesVersion = 1;
  uint64_t layersVersion = 1;
  // The layer-list versions from which to which every change is in the
  // layers' dirty rectangles (frame changes): a canvas that uploaded at a
  // version in [from, to) while layersVersion is still `to` needs only those.
  uint64_t layersDirtyFrom = 0, layersDirtyTo = 0;
  // Colour number + 1 per pixel, 0 nothing. A true-colour picture makes it
  // on first use; empty reads as nothing.
  std::vector<uint16_t> preview;
  IntRect previewDirty;
  IntRect previewUsed;
  std::vector<uint32_t> previewRgba;  // 0 nothing
  uint8_t hamDepth = 0;
  uint8_t hamDither = 0;   // the HAM encoding dithers
  bool hamOwnBase = false;
  bool wrapAround = false;
  std::vector<Rgb> openedPalette;
  uint8_t openedSeeThrough = 0;
  int32_t lockedColours = 0;
  std::vector<WangSet> wangSets;
  std::map<int32_t, TileAnimation> tileAnimations;
  std::map<int32_t, std::vector<MapObject>> tileCollisions;
  std::vector<Rgb> stashedMainColours;
  int32_t nextFrameId = 2;
  int32_t nextLayerId = 1;

  Document();


  // The most layers a picture of this size may have: 32, fewer for big pictures
  // (all layers together hold at most 2^29 pixels).
  static int32_t LayerLimit(int32_t width, int32_t height);
  int32_t LayerLimit() const { return LayerLimit(width, height); }

  int32_t FrameCount() const { return int32_t(frames.size()); }
  // The layer painting goes to, or null when currentLayer is out of range.
  Layer* ActiveLayer() { return InRange(currentLayer, layers.size()) ? &layers[currentLayer] : nullptr; }
  const Layer* ActiveLayer() const {
    return InRange(currentLayer, layers.size()) ? &layers[currentLayer] : nullptr;
  }

  // Layers. None of these records an undo step; refusals return false or -1.
  std::string NewLayerName() const;
  int32_t AddLayer(const std::string& name);
  int32_t DuplicateLayer(int32_t index);
  void InsertLayer(int32_t position, Layer layer);
  bool DeleteLayer(int32_t index);
  bool MoveLayer(int32_t index, int32_t offset);
  bool MoveLayerTo(int32_t from, int32_t to);
  // Index of the layer with this id, -1 when none.
  int32_t FindLayer(int32_t id) const;
  // Appends an object to the current frame's objects of an objects layer;
  // its index, or -1 when the index is out of range, the layer is not an
  // objects layer or its list holds kMaxLayerObjects (ObjectLimitMessage).
  int32_t AddLayerObject(int32_t layer, LayerObject object);
  static std::string ObjectLimitMessage();

  // Palettes. Each write of a colour (CanvasHead::SetPaletteColour) or of
  // the see-through number bumps paletteVersion.
  // Makes `number` the see-through colour (changed), unless it already is.
  void SetSeeThrough(uint8_t number);
  // Appends a colour to every palette set, to the main colours set aside while
  // the current frame shows its own, and to every other frame's own colours,
  // so all of them keep one length.
  bool AddColour(Rgb colour);
  int32_t AddPalette(const std::string& name, int32_t source);
  std::vector<Rgb> FramePalette(int32_t frame) const;

  // Frames.
  void SetCurrentFrame(int32_t n);
  // -1 when the picture already has kMaxFrames frames (FrameLimitMessage
  // says so to the user).
  int32_t AddFrame(int32_t position, bool copy);
  Frame CopyFrame(int32_t index) const;
  // False, and the frame dropped, when the picture already has kMaxFrames.
  bool InsertFrame(int32_t position, Frame frame);
  static std::string FrameLimitMessage();
  bool DeleteFrame(int32_t index);
  bool MoveFrame(int32_t index, int32_t offset);
  // Colour numbers of a layer in a frame, or null when an index is out of
  // range or the frame stores nothing of the right size (a true-colour
  // layer's plane not made yet is not: AbsentNumbers).
  const std::vector<uint8_t>* CelPixels(int32_t frame, int32_t layer) const;
  // Sets every colour number of the layer to the see-through one; a
  // true-colour layer then holds no plane when that number is zero.
  void ClearNumbers(Layer& layer) const;
  // Gives up what a true-colour picture makes only on use: its preview plane
  // while nothing is previewed, and colour-number planes (and stored cels)
  // that hold only zeros while zero is the see-through number.
  void ReleaseUnusedPlanes();
  // Makes every colour-number plane not made yet (of the layers and of the
  // frames' stored cels) as the zeros it stands for.
  void MakeAbsentNumbers();

  // Tool-preview overlay.
  void FillPreviewSpan(int32_t y, int32_t x0, int32_t x1, int32_t colour);
  void FillPreviewRgbaSpan(int32_t y, int32_t x0, int32_t x1, uint32_t colour);
  void ClearPreview();

  // 64 x 64 pixel tiles for the undo stack: 1 byte a pixel in a palette
  // picture, 4 in a true-colour one.
  static constexpr int32_t kTileSize = 64;
  IntRect TileRect(int32_t tx, int32_t ty) const;
  void GetPixelTile(const Layer& layer, int32_t tx, int32_t ty, std::vector<uint8_t>& out) const;
  // The same from a frame's content of the layer: the live layer for the
  // current frame (or a bad index), the frame's stored cel otherwise (zeros
  // when it stores none of the picture's size).
  void GetFrameTile(int32_t frame, const Layer& layer, int32_t tx, int32_t ty, std::vector<uint8_t>& out) const;
  void PutPixelTile(Layer& layer, int32_t tx, int32_t ty, const std::vector<uint8_t>& bytes) const;

  // Compositing (compositing.h). Bit i of a layer mask lets layer i take part.
  // Bits of every visible layer among the first 32.
  uint32_t VisibleLayerMask() const;
  // The colour number seen at (x, y) by colour numbers alone (no blending, no
  // adjustments): the top masked layer whose pixel there is not see-through;
  // the see-through number when none is, or outside the picture.
  uint8_t ColourAt(int32_t x, int32_t y, uint32_t mask) const;
  // The colour map of adjustment layer `layer` over the current frame's
  // colours; the identity when the index is out of range.
  std::array<uint8_t, 256> AdjustmentIndexMap(int32_t layer) const;
  // One colour number a pixel; all see-through for a bad frame index.
  std::vector<uint8_t> FlattenFrame(int32_t frame, uint32_t mask) const;
  std::vector<uint8_t> FlattenCurrentFrame(uint32_t mask) const { return FlattenFrame(currentFrame, mask); }
  // One 32-bit colour a pixel; all transparent black for a bad frame index.
  std::vector<uint32_t> FlattenFrameRgba(int32_t frame, uint32_t mask) const;
  std::vector<uint32_t> FlattenCurrentFrameRgba(uint32_t mask) const { return FlattenFrameRgba(currentFrame, mask); }
  // The same into a buffer the caller keeps: resized to the picture, so that
  // compositing again and again needs no new memory.
  void FlattenFrame(int32_t frame, uint32_t mask, std::vector<uint8_t>& out) const;
  void FlattenFrameRgba(int32_t frame, uint32_t mask, std::vector<uint32_t>& out) const;

  // Writes the current frame of the layers in `layerMask` as a PNG file
  // (png_file.cpp): a true-colour picture as RGB, or RGBA when any pixel is
  // not opaque; a palette picture as an 8-bit palette PNG of its colour
  // numbers with palette set `paletteIndex` (clamped), the see-through colour
  // transparent when asked. False with a sentence in `error` when encoding or
  // writing fails; the file is then unchanged.
  bool EncodePng(const std::filesystem::path& path, bool seeThroughTransparent, int32_t paletteIndex,
                 uint32_t layerMask, std::string& error) const;
  // The current frame of the visible layers as an RGBA PNG (colour type 6),
  // each pixel an f x f square (scaled_png.cpp): f is `scale`, or below 1 the
  // least that makes the longer side at least 256; never more than `bound`
  // over the longer side, and at least 1. False with a sentence in `error`.
  bool ScaledPng(int32_t scale, int32_t bound, std::vector<uint8_t>& png, std::string& error, int32_t& pngWidth,
                 int32_t& pngHeight) const;

  // Resizes every layer and frame in place (document_resize.cpp): the
  // enlargers take the multiple of the old size, the others the size given;
  // `darkLines` (0..100) is used by the shrink only. False with a sentence in
  // `error`, nothing changed, for a size outside 1..4096 or an enlarger on a
  // true-colour picture. Records no undo step.
  bool Resize(ResizeKind kind, int32_t newWidth, int32_t newHeight, std::string& error, int32_t darkLines = 0);

  // Colour modes (colour_modes.h).
  // Keeps the current frame's colours as the opened palette, once, while the
  // picture is a palette picture.
  void RememberOpenedPalette();
  // The main palette's colours as the palette lock leaves them.
  std::vector<Rgb> MainPalette() const;

  // Makes a true-colour picture an Amiga HAM picture of `depth` 6 or 8
  // (ham_reencode.cpp): base colours chosen for the current frame of all
  // layers go over the first 16 (64) colours of the first palette (every
  // palette lengthened to that many with black first), the HAM depth is set
  // and dithering switched off. False, nothing changed, for a palette
  // picture or another depth. Records no undo step.
  bool ReencodeHam(int32_t depth);

  // Paints spans in one colour number into the active layer inside the open
  // undo stroke (painting's span writer). False when the layer is locked.
  bool FillSpansWithColour(UndoStack& undo, const std::vector<Span>& spans, int32_t colour);

  // Object layers (object_layers.h). Makes the current frame's pixels of an
  // object layer from its objects; nothing for another kind or a bad index.
  void RenderGeneratedLayer(int32_t index);
  // Makes an object layer a pixel layer that keeps what every frame shows,
  // dropping its objects in every frame.
  void RasteriseLayer(int32_t index);

 private:
  static bool InRange(int32_t i, size_t n) { return i >= 0 && size_t(i) < n; }
  // A tile's bytes out of a plane of `have` values (1 or 4 bytes each).
  void ReadTile(const uint8_t* src, size_t have, int32_t tx, int32_t ty, std::vector<uint8_t>& out) const;
  void StoreFrameContent(Frame& into) const;
};

// The name of the one layer of a picture that stands in for a canvas without
// one: a map's, which is drawn from its tile set.
inline constexpr char kHeadOnlyLayer[] = "Map (drawn from the tile set)";
// A picture of a canvas's head that holds no pixels: the head with one
// locked layer kHeadOnlyLayer whose planes are empty, for the writers and
// checks that take a Document and read only what a head keeps (a map's
// exports).
std::unique_ptr<Document> HeadOnlyDocument(const CanvasHead& head);

// Makes a new document for a machine and screen mode: palette "Main" and one
// layer "Background". Sizes out of range are clamped.
std::unique_ptr<Document> MakeDocument(const SystemProfile& system, const ScreenMode& mode);
// The same with `numbers` as the background's colour numbers when they are
// the picture's size (zeros otherwise), so that none are made only to be
// replaced.
std::unique_ptr<Document> MakeDocument(const SystemProfile& system, const ScreenMode& mode,
                                       std::vector<uint8_t> numbers);
// The same as a true-colour picture whose background layer holds `rgba`
// (transparent black when it is not the picture's size): no colour-number
// plane and no preview plane until something needs them.
std::unique_ptr<Document> MakeTrueColourDocument(const SystemProfile& system, const ScreenMode& mode,
                                                 std::vector<uint32_t> rgba);

}  // namespace qrl
