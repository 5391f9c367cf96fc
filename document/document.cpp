/*
 * Keeps a picture's layers, palettes, frames, tool preview and pixel tiles consistent while they
 * are edited, and builds new documents. The current frame's content lives in the layers and in
 * palette set 0; other frames hold theirs in cels keyed by layer id, and SetCurrentFrame moves
 * planes between the two. In true colour an empty plane of colour numbers stands for all zeros,
 * which holds only while 0 is the see-through number. Version counters and dirty rectangles record
 * what has to be shown again.
 */
#include "document/document.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/large_pages.h"
#include "document/frame_difference.h"

namespace qrl {

namespace {
std::atomic<uint64_t> g_serial{1};  // 0 is no serial

// A negative index fails before the cast to size_t, and with n = 0 nothing is in range, so this
// also serves as the check for an empty list.
template <class T>
bool InRange(T i, size_t n) {
  return i >= 0 && size_t(i) < n;
}
}  // namespace

// Reading and stepping the counter is one atomic action, so two threads cannot get the same
// serial.
uint64_t NextSerial() { return g_serial.fetch_add(1); }

std::unique_ptr<Document> HeadOnlyDocument(const CanvasHead& head) {
  auto document = std::make_unique<Document>();
  // Assigning through the base reference copies the head alone; layers and pixels stay as the
  // constructor left them.
  static_cast<CanvasHead&>(*document) = head;
  Layer layer;
  layer.id = NextId(document->nextLayerId);
  layer.name = kHeadOnlyLayer;
  layer.locked = true;
  document->layers.push_back(std::move(layer));
  return document;
}

Document::Document() {
  // A picture's copper starts switched off; the copper list itself defaults to
  // on so that a list the user builds shows at once.
  copper.on = false;
  // A new picture starts with one frame, and DeleteFrame refuses to remove the last, so there is a
  // current frame to work on.
  Frame first;
  first.id = 1;
  frames.push_back(std::move(first));
}

// Shares a budget of 2^29 pixels among the layers: 8192 x 8192 allows 8 and 16384 x 16384 allows
// 2. The product is taken in 64 bits, a size of zero counts as one pixel so that the division
// holds, and one layer is allowed however large the picture is.
int32_t Document::LayerLimit(int32_t width, int32_t height) {
  int64_t pixels = int64_t(width) * int64_t(height);
  if (pixels < 2) pixels = 1;
  int64_t byPixels = std::max<int64_t>(1, (int64_t(1) << 29) / pixels);
  return int32_t(std::min<int64_t>(kMaxLayers, byPixels));
}

int32_t Document::FindLayer(int32_t id) const {
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i].id == id) return int32_t(i);
  return -1;
}

// ---- Layers ----

int32_t Document::AddLayerObject(int32_t layer, LayerObject object) {
  if (!InRange(layer, layers.size())) return -1;
  Layer& l = layers[size_t(layer)];
  // The limit counts the objects of the current frame, because other frames keep theirs in
  // objectCels. Success returns the new object's index.
  if (l.kind != LayerKind::Objects || l.objects.size() >= kMaxLayerObjects) return -1;
  l.objects.push_back(std::move(object));
  changed = true;
  return int32_t(l.objects.size()) - 1;
}

std::string Document::ObjectLimitMessage() {
  return "An object layer holds up to " + std::to_string(kMaxLayerObjects) +
         " objects in a frame, and this one is full: put more on another object layer.";
}

std::string Document::NewLayerName() const {
  // Starts at the layer count plus one and goes up past names in use: with three layers, one of
  // them called "Layer 4", the result is "Layer 5". It ends because the names in use are finite.
  for (size_t n = layers.size() + 1;; ++n) {
    std::string name = "Layer " + std::to_string(n);
    bool taken = std::any_of(layers.begin(), layers.end(), [&](const Layer& l) { return l.name == name; });
    if (!taken) return name;
  }
}

int32_t Document::AddLayer(const std::string& name) {
  if (int32_t(layers.size()) >= LayerLimit()) return -1;
  Layer layer;
  layer.id = NextId(nextLayerId);
  layer.name = name.empty() ? NewLayerName() : name;
  // The new layer starts see-through. Other frames get no cel for it, and SetCurrentFrame treats a
  // missing cel as blank.
  ClearNumbers(layer);
  if (IsTrueColour()) layer.rgba.assign(PixelCount(), 0u);
  // Goes directly above the current layer.
  int32_t position = layers.empty() ? 0 : currentLayer + 1;
  InsertLayer(position, std::move(layer));
  return position;
}

int32_t Document::DuplicateLayer(int32_t index) {
  if (!InRange(index, layers.size())) return -1;
  if (int32_t(layers.size()) >= LayerLimit()) return -1;  // never above 32
  Layer copy = layers[index];
  int32_t sourceId = copy.id;
  copy.id = NextId(nextLayerId);
  copy.name += " copy";
  copy.dirty.Clear();
  // Other frames find their content by layer id, so each stored cel is copied under the new id as
  // well; without this the copy would be blank in every frame but the current one.
  for (Frame& f : frames) {
    if (auto it = f.cels.find(sourceId); it != f.cels.end()) f.cels[copy.id] = it->second;
    if (auto it = f.rgbaCels.find(sourceId); it != f.rgbaCels.end()) f.rgbaCels[copy.id] = it->second;
    if (auto it = f.objectCels.find(sourceId); it != f.objectCels.end()) f.objectCels[copy.id] = it->second;
  }
  InsertLayer(index + 1, std::move(copy));
  return index + 1;
}

// The inserted layer becomes the current one. The position is clamped, so one past the end
// appends.
void Document::InsertLayer(int32_t position, Layer layer) {
  position = std::clamp(position, 0, int32_t(layers.size()));
  layers.insert(layers.begin() + position, std::move(layer));
  currentLayer = position;
  ++layersVersion;
  changed = true;
}

bool Document::DeleteLayer(int32_t index) {
  if (layers.size() < 2 || !InRange(index, layers.size())) return false;
  layers.erase(layers.begin() + index);
  // Deleting layer 2 while it is current selects layer 1. Deleting layer 0 while it is current
  // gives -1, which the clamp turns back into 0.
  if (currentLayer >= index) --currentLayer;
  currentLayer = std::clamp(currentLayer, 0, int32_t(layers.size()) - 1);
  ++layersVersion;
  changed = true;
  return true;
}

// Swaps two layers, so with an offset beyond one the layers between them stay where they are;
// MoveLayerTo shifts them instead. The selection follows the layer it was on.
bool Document::MoveLayer(int32_t index, int32_t offset) {
  int32_t other = index + offset;
  if (!InRange(index, layers.size()) || !InRange(other, layers.size())) return false;
  std::swap(layers[index], layers[other]);
  if (currentLayer == index) currentLayer = other;
  else if (currentLayer == other) currentLayer = index;
  ++layersVersion;
  changed = true;
  return true;
}

bool Document::MoveLayerTo(int32_t from, int32_t to) {
  if (!InRange(from, layers.size()) || !InRange(to, layers.size()) || from == to) return false;
  // The active layer is remembered by id, since taking one layer out and putting it back shifts
  // the indices between `from` and `to`.
  int32_t activeId = InRange(currentLayer, layers.size()) ? layers[currentLayer].id : 0;
  Layer moving = std::move(layers[from]);
  layers.erase(layers.begin() + from);
  // `to` is the index after the removal: moving A from 0 to 2 in A B C D gives B C A D.
  layers.insert(layers.begin() + to, std::move(moving));
  int32_t found = FindLayer(activeId);
  if (found >= 0) currentLayer = found;
  ++layersVersion;
  changed = true;
  return true;
}

// ---- Palettes ----

void Document::SetSeeThrough(uint8_t number) {
  if (number == seeThrough) return;
  if (number != 0) MakeAbsentNumbers();  // zeros stop being see-through
  seeThrough = number;
  ++paletteVersion;
  changed = true;
}

bool Document::AddColour(Rgb colour) {
  if (palettes.empty()) return false;
  int32_t held = int32_t(palettes[0].colours.size());
  // Set 0 decides for all sets whether there is room: the mode's limit, never above 256 because
  // pixels are bytes, and then the locked count if there is one.
  if (held >= std::min(mode.maxColours, 256)) return false;
  if (lockedColours > 0 && held >= lockedColours) return false;
  Rgb snapped = SnapToSystemColour(system, colour);
  // Each set grows by one, so the new colour number exists in all of them.
  for (Palette& p : palettes) p.ResizeColours(p.colours.size() + 1, snapped);
  // Set 0 may hold the current frame's own colours: the main colours waiting
  // aside and every other frame's own colours take the colour as well.
  const bool currentOwn = InRange(currentFrame, frames.size()) && frames[size_t(currentFrame)].hasPalette;
  if (currentOwn) stashedMainColours.push_back(snapped);
  for (size_t i = 0; i < frames.size(); ++i)
    if (frames[i].hasPalette && int32_t(i) != currentFrame) frames[i].palette.push_back(snapped);
  ++paletteVersion;
  changed = true;
  return true;
}

int32_t Document::AddPalette(const std::string& name, int32_t source) {
  if (palettes.size() >= kMaxPalettes || palettes.empty()) return -1;
  source = std::clamp(source, 0, int32_t(palettes.size()) - 1);
  // A copy of set 0 takes the colours on show, which are the current frame's own if it has a
  // palette.
  Palette copy = palettes[source];
  copy.name = name;
  palettes.push_back(std::move(copy));
  ++paletteVersion;
  changed = true;
  return int32_t(palettes.size()) - 1;
}

// Set 0 holds what the current frame shows. Another frame uses its own palette if it has one and
// the main colours otherwise, and those wait in stashedMainColours while the current frame has a
// palette of its own.
std::vector<Rgb> Document::FramePalette(int32_t frame) const {
  if (palettes.empty() || !InRange(frame, frames.size())) return {};
  if (frame == currentFrame) return palettes[0].colours;
  const Frame& f = frames[frame];
  if (f.hasPalette) return f.palette;
  if (InRange(currentFrame, frames.size()) && frames[currentFrame].hasPalette) return stashedMainColours;
  return palettes[0].colours;
}

// ---- Frames ----

void Document::StoreFrameContent(Frame& into) const {
  // Copies and leaves the layers as they are, unlike SetCurrentFrame, which moves the planes.
  for (const Layer& l : layers) {
    into.cels[l.id] = l.pixels;
    if (IsTrueColour()) into.rgbaCels[l.id] = l.rgba;
    if (l.kind == LayerKind::Objects) into.objectCels[l.id] = l.objects;
  }
  // While a frame is current its own colours sit in set 0 and not in its palette field, so they
  // are read from there.
  if (InRange(currentFrame, frames.size()) && frames[currentFrame].hasPalette && !palettes.empty()) {
    into.hasPalette = true;
    into.palette = palettes[0].colours;
  }
}

void Document::SetCurrentFrame(int32_t n) {
  if (!InRange(n, frames.size()) || n == currentFrame) return;
  // `o` is the frame being left and `c` the one being entered. Both are references into `frames`,
  // so nothing below may add or remove a frame.
  Frame& o = frames[currentFrame];
  Frame& c = frames[n];
  const size_t pixelCount = PixelCount();

  // Puts the outgoing planes away by swapping, which costs no pixel copy. What the layers hold
  // after this is replaced in the next loop.
  for (Layer& l : layers) {
    std::swap(l.pixels, o.cels[l.id]);
    if (l.kind == LayerKind::Objects) std::swap(l.objects, o.objectCels[l.id]);
    if (IsTrueColour()) std::swap(l.rgba, o.rgbaCels[l.id]);
  }
  // With own colours A on show and main colours M stashed, the first swap returns A to the frame
  // and the second brings M back to set 0. This must come before the incoming palette is handled,
  // which expects M in set 0.
  if (o.hasPalette && !palettes.empty()) {
    std::swap(o.palette, palettes[0].colours);
    std::swap(palettes[0].colours, stashedMainColours);
    stashedMainColours.clear();
  }

  for (Layer& l : layers) {
    auto it = c.cels.find(l.id);
    const bool found = it != c.cels.end();
    // A plane is taken over only if it has the full size or, in true colour, stands for absent
    // numbers. Any other size would break code that indexes by pixel, so the layer is cleared
    // instead.
    if (found && (it->second.size() == pixelCount || (IsTrueColour() && AbsentNumbers(it->second, pixelCount)))) {
      l.pixels = std::move(it->second);
      c.cels.erase(it);
    } else {
      ClearNumbers(l);
    }
    if (l.kind == LayerKind::Objects) {
      auto ot = c.objectCels.find(l.id);
      if (ot != c.objectCels.end()) {
        l.objects = std::move(ot->second);
        c.objectCels.erase(ot);
      } else {
        l.objects.clear();
      }
    }
    if (IsTrueColour()) {
      auto rt = c.rgbaCels.find(l.id);
      // A missing or wrongly sized plane becomes fully transparent.
      if (rt != c.rgbaCels.end() && rt->second.size() == pixelCount) l.rgba = std::move(rt->second);
      else l.rgba.assign(pixelCount, 0u);
      if (rt != c.rgbaCels.end()) c.rgbaCels.erase(rt);
    }
  }
  // The reverse of the step above: the main colours go to the stash, then the frame's own colours
  // go to set 0.
  if (c.hasPalette && !palettes.empty()) {
    std::swap(palettes[0].colours, stashedMainColours);
    std::swap(palettes[0].colours, c.palette);
    c.palette.clear();
  }

  // What the canvas must show anew: where each layer's plane differs from the
  // outgoing frame's.
  for (Layer& l : layers) {
    // The outgoing plane now lies in `o`, so both versions can be compared without a copy.
    if (IsTrueColour()) IncludeDifferences(o.rgbaCels[l.id], l.rgba, 0u, width, height, l.dirty);
    else IncludeDifferences(o.cels[l.id], l.pixels, seeThrough, width, height, l.dirty);
  }
  // Successive frame changes form one run of versions. If the last one ended at version 8 and
  // nothing has raised it since, the start stays; after any other layer change a new run starts at
  // the present version.
  if (layersDirtyTo != layersVersion) layersDirtyFrom = layersVersion;
  if (o.hasPalette || c.hasPalette) ++paletteVersion;
  ++framesVersion;
  ++layersVersion;
  layersDirtyTo = layersVersion;
  ++paletteVersion;
  currentFrame = n;
}

// Returns the position after clamping, or -1 at the frame limit. The new frame does not become
// current.
int32_t Document::AddFrame(int32_t position, bool copy) {
  if (FrameCount() >= kMaxFrames) return -1;
  position = std::clamp(position, 0, int32_t(frames.size()));
  Frame f;
  f.id = NextId(nextFrameId);
  // Takes over the current frame's duration.
  f.duration = frames.empty() ? 100 : frames[currentFrame].duration;
  // Without a copy the frame has no cels and turns up blank when it is first made current.
  if (copy) StoreFrameContent(f);
  InsertFrame(position, std::move(f));
  return position;
}

Frame Document::CopyFrame(int32_t index) const {
  if (!InRange(index, frames.size())) return Frame{};
  Frame copy = frames[index];
  // The current frame's entry does not hold its live planes, so they are filled in from the
  // layers.
  if (index == currentFrame) StoreFrameContent(copy);
  return copy;
}

bool Document::InsertFrame(int32_t position, Frame frame) {
  if (FrameCount() >= kMaxFrames) return false;
  position = std::clamp(position, 0, int32_t(frames.size()));
  frames.insert(frames.begin() + position, std::move(frame));
  // Keeps the same frame current: with frame 2 current, inserting at 2 moves it to 3, while
  // inserting at 3 leaves it at 2.
  if (currentFrame >= position) ++currentFrame;
  ++framesVersion;
  changed = true;
  return true;
}

std::string Document::FrameLimitMessage() {
  return "A picture can have up to " + std::to_string(kMaxFrames) + " frames, and this one has that many.";
}

bool Document::DeleteFrame(int32_t index) {
  if (frames.size() < 2 || !InRange(index, frames.size())) return false;
  // The layers hold the current frame's content, so another frame has to be brought in before this
  // one is erased: the one before it, or frame 1 when the first goes.
  if (index == currentFrame) SetCurrentFrame(index == 0 ? 1 : index - 1);
  frames.erase(frames.begin() + index);
  // After leaving frame 0 for frame 1, the erase moves that frame down to index 0.
  if (currentFrame > index) --currentFrame;
  ++framesVersion;
  changed = true;
  return true;
}

bool Document::MoveFrame(int32_t index, int32_t offset) {
  int32_t other = index + offset;
  if (!InRange(index, frames.size()) || !InRange(other, frames.size())) return false;
  // Only the entries trade places. The layers need no change because the current index follows its
  // frame.
  std::swap(frames[index], frames[other]);
  if (currentFrame == index) currentFrame = other;
  else if (currentFrame == other) currentFrame = index;
  ++framesVersion;
  changed = true;
  return true;
}

// Null means that the frame stores no full plane for the layer. For the current frame the live
// plane is returned without a size check, and in true colour it may be empty.
const std::vector<uint8_t>* Document::CelPixels(int32_t frame, int32_t layer) const {
  if (!InRange(frame, frames.size()) || !InRange(layer, layers.size())) return nullptr;
  if (frame == currentFrame) return &layers[layer].pixels;
  const Frame& f = frames[frame];
  auto it = f.cels.find(layers[layer].id);
  if (it == f.cels.end() || it->second.size() != PixelCount()) return nullptr;
  return &it->second;
}

// Swapping with a temporary gives the memory back, which clear() would not do.
void Document::ClearNumbers(Layer& layer) const {
  // A true-colour layer's colour numbers wait until something writes them,
  // unless they must hold a see-through number other than zero.
  if (IsTrueColour() && seeThrough == 0) std::vector<uint8_t>().swap(layer.pixels);
  else layer.pixels.assign(PixelCount(), seeThrough);
}

namespace {

// Compares in blocks of 4096 bytes and stops at the first that differs. The rest is shorter than a
// block, so it fits the zero buffer: 10,000 bytes are two blocks and 1,808 bytes.
bool PlaneAllZero(const std::vector<uint8_t>& plane) {
  constexpr size_t kBlock = 4096;
  static const uint8_t zeros[kBlock] = {};
  size_t i = 0;
  for (; i + kBlock <= plane.size(); i += kBlock)
    if (std::memcmp(plane.data() + i, zeros, kBlock) != 0) return false;
  return std::memcmp(plane.data() + i, zeros, plane.size() - i) == 0;
}

}  // namespace

void Document::ReleaseUnusedPlanes() {
  if (!IsTrueColour()) return;
  // FillPreviewSpan makes the plane again when a tool next draws.
  if (previewUsed.Empty()) std::vector<uint16_t>().swap(preview);
  // An absent plane reads as zeros, so it can replace a real one only while zero is see-through.
  if (seeThrough != 0) return;
  const size_t count = PixelCount();
  for (Layer& l : layers)
    if (l.pixels.size() == count && PlaneAllZero(l.pixels)) std::vector<uint8_t>().swap(l.pixels);
  for (size_t f = 0; f < frames.size(); ++f) {
    // The current frame's numbers are in the layers, which the loop above has dealt with.
    if (int32_t(f) == currentFrame) continue;
    for (auto& [id, cel] : frames[f].cels)
      if (cel.size() == count && PlaneAllZero(cel)) std::vector<uint8_t>().swap(cel);
  }
}

// The counterpart of ReleaseUnusedPlanes: writes the implied zeros out, in the layers and in the
// stored frames. It must run before the see-through number moves away from 0, or empty pixels
// would take on the new number.
void Document::MakeAbsentNumbers() {
  if (!IsTrueColour()) return;
  const size_t count = PixelCount();
  for (Layer& l : layers) l.EnsurePixels(count);
  for (size_t f = 0; f < frames.size(); ++f) {
    if (int32_t(f) == currentFrame) continue;
    for (auto& [id, cel] : frames[f].cels)
      if (AbsentNumbers(cel, count)) cel.assign(count, 0);
  }
}

// ---- Tool-preview overlay ----

void Document::FillPreviewSpan(int32_t y, int32_t x0, int32_t x1, int32_t colour) {
  if (y < 0 || y >= height) return;
  // The ends may come in either order and both are included. In a picture 10 wide, 12 and -3
  // become 0 to 9, ten pixels.
  int32_t left = std::max(std::min(x0, x1), 0);
  int32_t right = std::min(std::max(x0, x1), width - 1);
  if (left > right) return;
  if (preview.size() != PixelCount()) preview.assign(PixelCount(), 0);
  // Stored one higher so that 0 can mean no preview here. Colour 255 becomes 256, which is why the
  // plane has 16 bits a pixel.
  std::fill_n(preview.begin() + size_t(y) * width + left, right - left + 1, uint16_t(colour + 1));
  previewDirty.Include(IntRect{left, y, right, y});
  previewUsed.Include(IntRect{left, y, right, y});
}

void Document::FillPreviewRgbaSpan(int32_t y, int32_t x0, int32_t x1, uint32_t colour) {
  if (y < 0 || y >= height) return;
  int32_t left = std::max(std::min(x0, x1), 0);
  int32_t right = std::min(std::max(x0, x1), width - 1);
  if (left > right) return;
  if (previewRgba.size() != PixelCount()) previewRgba.assign(PixelCount(), 0u);
  // 0 marks a pixel without preview, so a colour of 0 is stored as 1 to still count as drawn.
  std::fill_n(previewRgba.begin() + size_t(y) * width + left, right - left + 1, colour == 0 ? 1u : colour);
  previewDirty.Include(IntRect{left, y, right, y});
  previewUsed.Include(IntRect{left, y, right, y});
}

void Document::ClearPreview() {
  if (previewUsed.Empty()) return;
  // Only the rectangle drawn since the last clear is wiped, not the whole plane.
  IntRect r = previewUsed.Intersect(IntRect{0, 0, width - 1, height - 1});
  bool rgbaSized = previewRgba.size() == PixelCount();
  for (int32_t y = r.y0; y <= r.y1 && !r.Empty(); ++y) {
    size_t row = size_t(y) * width;
    // Either plane may not have been made yet, so each is wiped only at its full size.
    if (preview.size() == PixelCount()) std::fill_n(preview.begin() + row + r.x0, r.Width(), uint16_t(0));
    if (rgbaSized) std::fill_n(previewRgba.begin() + row + r.x0, r.Width(), 0u);
  }
  // The wiped area must be shown again, without the preview.
  previewDirty.Include(previewUsed);
  previewUsed.Clear();
}

// ---- Pixel tiles ----

IntRect Document::TileRect(int32_t tx, int32_t ty) const {
  // In 64 bits, so that a tile number far outside the picture cannot wrap
  // round into it.
  const int64_t x0 = int64_t(tx) * kTileSize, y0 = int64_t(ty) * kTileSize;
  if (x0 < 0 || y0 < 0 || x0 >= width || y0 >= height) return IntRect{};
  // The corners are inclusive, hence the -1, and tiles at the right and bottom edges are cut to
  // the picture.
  return IntRect{int32_t(x0), int32_t(y0), int32_t(std::min<int64_t>(x0 + kTileSize, width) - 1),
                 int32_t(std::min<int64_t>(y0 + kTileSize, height) - 1)};
}

void Document::GetPixelTile(const Layer& layer, int32_t tx, int32_t ty, std::vector<uint8_t>& out) const {
  if (IsTrueColour())
    ReadTile(reinterpret_cast<const uint8_t*>(layer.rgba.data()), layer.rgba.size(), tx, ty, out);
  else
    ReadTile(layer.pixels.data(), layer.pixels.size(), tx, ty, out);
}

void Document::GetFrameTile(int32_t frame, const Layer& layer, int32_t tx, int32_t ty,
                            std::vector<uint8_t>& out) const {
  // The current frame's pixels are in the layer itself; a frame number out of range is read the
  // same way.
  if (!InRange(frame, frames.size()) || frame == currentFrame) {
    GetPixelTile(layer, tx, ty, out);
    return;
  }
  const Frame& f = frames[size_t(frame)];
  if (IsTrueColour()) {
    const auto it = f.rgbaCels.find(layer.id);
    const bool stored = it != f.rgbaCels.end();
    // A frame without a cel passes length 0, which ReadTile answers with zeros.
    ReadTile(stored ? reinterpret_cast<const uint8_t*>(it->second.data()) : nullptr, stored ? it->second.size() : 0,
             tx, ty, out);
  } else {
    const auto it = f.cels.find(layer.id);
    const bool stored = it != f.cels.end();
    ReadTile(stored ? it->second.data() : nullptr, stored ? it->second.size() : 0, tx, ty, out);
  }
}

void Document::ReadTile(const uint8_t* src, size_t have, int32_t tx, int32_t ty, std::vector<uint8_t>& out) const {
  IntRect r = TileRect(tx, ty);
  const size_t bpp = IsTrueColour() ? 4 : 1;
  // The buffer is sized and zeroed first, so a plane that is absent or of the wrong size reads as
  // an all-zero tile.
  out.assign(size_t(r.Width()) * size_t(r.Height()) * bpp, 0);
  if (r.Empty() || have != PixelCount()) return;
  const size_t rowBytes = size_t(r.Width()) * bpp;
  for (int32_t y = r.y0; y <= r.y1; ++y)
    std::memcpy(out.data() + size_t(y - r.y0) * rowBytes, src + (size_t(y) * width + r.x0) * bpp, rowBytes);
}

// Writes back what GetPixelTile read. Bytes of the wrong length or a plane that is not there leave
// the layer untouched. Only the layer's dirty rectangle is updated, not `changed` or the version
// counters.
void Document::PutPixelTile(Layer& layer, int32_t tx, int32_t ty, const std::vector<uint8_t>& bytes) const {
  IntRect r = TileRect(tx, ty);
  if (r.Empty()) return;
  const size_t bpp = IsTrueColour() ? 4 : 1;
  if (bytes.size() != size_t(r.Width()) * r.Height() * bpp) return;
  uint8_t* dst;
  if (IsTrueColour()) {
    if (layer.rgba.size() != PixelCount()) return;
    dst = reinterpret_cast<uint8_t*>(layer.rgba.data());
  } else {
    if (layer.pixels.size() != PixelCount()) return;
    dst = layer.pixels.data();
  }
  const size_t rowBytes = size_t(r.Width()) * bpp;
  for (int32_t y = r.y0; y <= r.y1; ++y)
    std::memcpy(dst + (size_t(y) * width + r.x0) * bpp, bytes.data() + size_t(y - r.y0) * rowBytes, rowBytes);
  layer.dirty.Include(r);
}

// ---- Making documents ----

namespace {

// MakeDocument's work; a true-colour picture takes `rgba` as its background
// and makes neither colour numbers nor a preview plane, a palette picture
// takes `numbers` when they fit.
std::unique_ptr<Document> NewDocument(const SystemProfile& system, const ScreenMode& mode, bool trueColour,
                                      std::vector<uint32_t>* rgba, std::vector<uint8_t>* numbers) {
  auto doc = std::make_unique<Document>();
  doc->serial = NextSerial();
  doc->system = system;
  doc->mode = mode;
  // A mode with colours of its own replaces the machine's colour model, and this must happen
  // before the start palette is drawn from the system.
  if (!mode.colours.empty()) {
    doc->system.model = ColourModel::Table;
    doc->system.table = mode.colours;
  }
  // The size is clamped before anything is allocated, since the pixel count and all planes follow
  // from it.
  doc->mode.width = std::clamp(mode.width, 1, Document::kMaxSide);
  doc->mode.height = std::clamp(mode.height, 1, Document::kMaxSide);
  doc->mode.pixelWidth = std::clamp(mode.pixelWidth, 1, 4);
  doc->mode.pixelHeight = std::clamp(mode.pixelHeight, 1, 4);
  doc->width = doc->mode.width;
  doc->height = doc->mode.height;

  Palette main;
  main.name = "Main";
  main.colours = doc->system.StartPalette(doc->system.ColoursForMode(doc->mode));
  doc->palettes.push_back(std::move(main));

  Layer background;
  background.id = NextId(doc->nextLayerId);
  background.name = "Background";
  const size_t count = doc->PixelCount();
  if (trueColour) {
    doc->colourMode = ColourMode::TrueColour;
    // The caller's plane is moved in only if it matches the clamped size; otherwise the picture
    // starts transparent.
    if (rgba->size() == count) background.rgba = std::move(*rgba);
    else background.rgba.assign(count, 0u);
  } else if (numbers && numbers->size() == count) {
    background.pixels = std::move(*numbers);
  } else {
    // Reserving first lets assign fill memory that is already there instead of allocating its own.
    ReserveLarge(background.pixels, count);
    background.pixels.assign(count, 0);
  }
  doc->layers.push_back(std::move(background));
  doc->currentLayer = 0;
  if (!trueColour) {
    ReserveLarge(doc->preview, count);
    doc->preview.assign(count, 0);
  }
  return doc;
}

}  // namespace

std::unique_ptr<Document> MakeDocument(const SystemProfile& system, const ScreenMode& mode) {
  return NewDocument(system, mode, false, nullptr, nullptr);
}

std::unique_ptr<Document> MakeDocument(const SystemProfile& system, const ScreenMode& mode,
                                       std::vector<uint8_t> numbers) {
  // The parameter is this call's own copy, so NewDocument may empty it. Numbers that do not fit
  // the clamped size are ignored and the picture starts as all zeros.
  return NewDocument(system, mode, false, nullptr, &numbers);
}

std::unique_ptr<Document> MakeTrueColourDocument(const SystemProfile& system, const ScreenMode& mode,
                                                 std::vector<uint32_t> rgba) {
  return NewDocument(system, mode, true, &rgba, nullptr);
}

}  // namespace qrl
