/*
 * Paints brushes and stamps into a document's frames, and renders new documents from a source: a
 * camera move or a sheet of labelled frames. The two painters share ForFramesFrom, which adds
 * frames, makes each one current, gets its planes from ActivePlanes and hands them to a lambda,
 * then restores the starting frame and layer. The two makers only read the source: they begin with
 * NewPictureLike, flatten the wanted layers into a buffer and sample that. Throughout, the
 * picture's colour mode decides whether the result goes into the 8-bit `pixels` or the 32-bit
 * `rgba` plane.
 */
#include "paint/animation_helpers.h"

#include <algorithm>
#include <cmath>

#include "base/pixel_fonts.h"
#include "paint/motion_paths.h"
#include "document/document.h"
#include "document/jobs.h"
#include "platform/memory_room.h"

namespace qrl {
namespace {

// The active layer's planes of the current frame, or false.
bool ActivePlanes(Document& doc, std::vector<uint8_t>*& numbers, std::vector<uint32_t>*& colours) {
  // The pointers handed out point into the layer itself, so they are fetched anew for each frame.
  // `colours` stays null for a picture of colour numbers, which is how the painters tell the two
  // kinds apart.
  Layer* layer = doc.ActiveLayer();
  if (!layer) return false;
  // A true-colour layer makes its colour numbers (zeros) when first needed.
  if (doc.IsTrueColour()) layer->EnsurePixels(doc.PixelCount());
  if (layer->pixels.size() != doc.PixelCount()) return false;
  numbers = &layer->pixels;
  colours = nullptr;
  if (doc.IsTrueColour()) {
    if (layer->rgba.size() != doc.PixelCount()) layer->rgba.assign(doc.PixelCount(), 0u);
    colours = &layer->rgba;
  }
  return true;
}

// Runs `paint(i)` with frame start + i current for every i below count,
// adding frames past the end, and makes the start current again.
template <typename Paint>
bool ForFramesFrom(Document& doc, int32_t count, Paint&& paint) {
  const int32_t start = doc.currentFrame;
  const int32_t layer = doc.currentLayer;
  if (!doc.ActiveLayer() || count < 1) return false;
  // Frames are all added before the first is painted. Added frames are copies of the last one, so
  // adding them between paint steps would copy each step's paint into the next frame and leave a
  // trail.
  if (!EnsureFramesFrom(doc, start, count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    doc.SetCurrentFrame(start + i);
    // Set again after each frame change so that the same layer index is painted throughout.
    doc.currentLayer = layer;
    std::vector<uint8_t>* numbers = nullptr;
    std::vector<uint32_t>* colours = nullptr;
    // A frame whose layer has no plane of the right size is passed over, and the result is still
    // true.
    if (ActivePlanes(doc, numbers, colours)) paint(i, *numbers, colours);
  }
  doc.SetCurrentFrame(start);
  doc.currentLayer = layer;
  ++doc.layersVersion;
  ++doc.paletteVersion;
  doc.changed = true;
  return true;
}

// A new picture of W x H for the source's machine with its palettes and
// see-through number; true colour when the source is, its plane cleared.
std::unique_ptr<Document> NewPictureLike(const Document& source, int32_t W, int32_t H) {
  ScreenMode mode = source.mode;
  mode.width = W;
  mode.height = H;
  std::unique_ptr<Document> doc = MakeDocument(source.system, mode);
  doc->palettes = source.palettes;
  doc->seeThrough = source.seeThrough;
  doc->colourMode = source.colourMode;
  // The colour mode was copied only after MakeDocument ran, so the 32-bit plane is sized here; 0
  // is fully transparent.
  if (doc->IsTrueColour()) doc->layers[0].rgba.assign(doc->PixelCount(), 0u);
  return doc;
}

}  // namespace

bool FramesFit(int32_t start, int32_t count) {
  // The sum is made in 64 bits because two large int32 values could overflow. A run ending exactly
  // at the limit fits.
  return start >= 0 && count >= 0 && int64_t(start) + count <= Document::kMaxFrames;
}

std::string FramesPastLimitMessage(int32_t start, int32_t count) {
  // `start` counts from 0 and the sentence from 1: start 4 with count 3 reads "frames 5 to 7".
  return "That needs frames " + std::to_string(int64_t(start) + 1) + " to " + std::to_string(int64_t(start) + count) +
         ", and a picture can have up to " + std::to_string(Document::kMaxFrames) +
         " frames. Start from an earlier frame, or make it shorter.";
}

bool EnsureFramesFrom(Document& doc, int32_t start, int32_t count) {
  if (!FramesFit(start, count)) return false;
  // With 6 frames, start 5 and count 3, two copies are added to reach 8. Adding moves the current
  // frame, so a caller that needs the old one must remember it, as ForFramesFrom does.
  while (doc.FrameCount() < int64_t(start) + count) {
    doc.SetCurrentFrame(doc.FrameCount() - 1);
    if (doc.AddFrame(doc.FrameCount(), true) < 0) return false;
  }
  return true;
}

uint32_t SpanColour(const ColourSpan& span, const std::vector<Rgb>& palette, uint32_t left, uint32_t right) {
  // Tested first, since a span marked rgb holds a colour and not a palette number: 0x102030
  // becomes 0xFF102030.
  if (span.rgb) return uint32_t(span.colour) | 0xFF000000u;
  if (span.colour == -2) return left;
  if (span.colour == -3) return right;
  // The negative test must come before the cast to size_t, which would turn a negative number into
  // a huge one.
  if (span.colour < 0 || size_t(span.colour) >= palette.size()) return 0;
  const Rgb c = palette[size_t(span.colour)];
  return PackRgba(c.r, c.g, c.b, 255);
}

bool CarryBrushAcrossFrames(Document& doc, const std::vector<MoveStep>& path, const Brush& brush) {
  if (!brush.Valid()) return false;
  return ForFramesFrom(doc, int32_t(path.size()), [&](int32_t i, std::vector<uint8_t>& numbers,
                                                        std::vector<uint32_t>* colours) {
    const MoveStep& s = path[size_t(i)];
    int32_t w = 0, h = 0;
    // w and h receive the size of the turned brush, which can differ from the brush's own, and are
    // what the pixel walk below needs.
    const std::vector<int32_t> turned = TurnBrushPixels(brush.pixels, brush.width, brush.height, s.turn, s.size, w, h);
    // Read once the frame is current. The conditional yields a copy, which the reference keeps
    // alive until this step ends.
    const std::vector<Rgb>& palette = doc.palettes.empty() ? std::vector<Rgb>{} : doc.palettes[0].colours;
    ForEachFadedPixel(doc.width, doc.height, s.x, s.y, turned, w, h, s.fade, [&](size_t at, int32_t v) {
      if (!colours) {
        numbers[at] = uint8_t(v & 255);
      } else if (brush.trueColour) {
        (*colours)[at] = uint32_t(v) | 0xFF000000u;
      } else {
        // A number past the palette's end paints a default Rgb, opaque, whereas SpanColour gives
        // transparent for the same case.
        const Rgb c = size_t(v & 255) < palette.size() ? palette[size_t(v & 255)] : Rgb{};
        (*colours)[at] = PackRgba(c.r, c.g, c.b, 255);
      }
    });
  });
}

bool WriteStampsIntoFrames(Document& doc, const std::vector<std::vector<ColourSpan>>& stamps, uint32_t left,
                           uint32_t right) {
  return ForFramesFrom(doc, int32_t(stamps.size()), [&](int32_t i, std::vector<uint8_t>& numbers,
                                                         std::vector<uint32_t>* colours) {
    const std::vector<Rgb>& palette = doc.palettes.empty() ? std::vector<Rgb>{} : doc.palettes[0].colours;
    for (const ColourSpan& span : stamps[size_t(i)]) {
      if (span.y < 0 || span.y >= doc.height) continue;
      // The ends may come in either order. In a picture 10 wide, a span from 12 to -3 paints 0 to
      // 9; one from 15 to 20 becomes 15 to 9, and the loops below do nothing.
      const int32_t x0 = std::max(std::min(span.x0, span.x1), 0);
      const int32_t x1 = std::min(std::max(span.x0, span.x1), doc.width - 1);
      const size_t row = size_t(span.y) * size_t(doc.width);
      if (colours) {
        const uint32_t c = SpanColour(span, palette, left, right);
        for (int32_t x = x0; x <= x1; ++x) (*colours)[row + size_t(x)] = c;
      } else {
        for (int32_t x = x0; x <= x1; ++x) numbers[row + size_t(x)] = uint8_t(span.colour & 255);
      }
    }
  });
}

void SetUpCameraMove(CameraMove& move, int32_t W, int32_t H) {
  // A 320 x 200 picture gets a 160 x 100 frame whose centre goes from (80, 100) to (240, 100), so
  // the view starts flush left and ends flush right.
  move.frameWidth = std::max(W / 2, 16);
  move.frameHeight = std::max(H / 2, 16);
  move.start = {move.frameWidth * 0.5, H * 0.5, 1};
  move.end = {W - move.frameWidth * 0.5, H * 0.5, 1};
  move.setUp = true;
}

std::vector<CameraPoint> CameraPath(const CameraMove& move) {
  const int32_t count = std::max(move.frames, 1);
  // Kept above zero because z0 is a divisor below and MakeCameraMove divides by the resulting
  // zoom.
  const double z0 = std::max(move.start.zoom, 0.01), z1 = std::max(move.end.zoom, 0.01);
  // A single frame returns early; the loop would divide by count - 1, which is 0.
  if (count < 2) return {CameraPoint{move.start.x, move.start.y, z0}};
  std::vector<CameraPoint> out;
  out.reserve(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    // The centre moves by addition, the zoom by ratio: from 1 to 4, e = 0.5 gives zoom 2, not 2.5,
    // so the magnification seems to change at an even pace.
    const double e = Ease(double(i) / (count - 1), move.easeIn, move.easeOut);
    out.push_back({move.start.x + (move.end.x - move.start.x) * e, move.start.y + (move.end.y - move.start.y) * e,
                   z0 * std::pow(z1 / z0, e)});
  }
  return out;
}

std::unique_ptr<Document> MakeCameraMove(const Document& source, uint32_t layerMask, const CameraMove& move,
                                         Progress* progress) {
  // CameraMoveBytes uses the same limits; change them together or its estimate no longer matches
  // the frames made here.
  const int32_t W = std::clamp(move.frameWidth, 1, 4096), H = std::clamp(move.frameHeight, 1, 4096);
  std::unique_ptr<Document> doc = NewPictureLike(source, W, H);
  const bool rgba = source.IsTrueColour();
  std::vector<uint8_t> numbers;
  std::vector<uint32_t> colours;
  // Flattened once, before the loop, since every frame looks at the same source picture.
  if (rgba) source.FlattenFrameRgba(source.currentFrame, layerMask, colours);
  else source.FlattenFrame(source.currentFrame, layerMask, numbers);
  const int64_t SW = source.width, SH = source.height;
  const std::vector<CameraPoint> path = CameraPath(move);
  for (size_t i = 0; i < path.size() && i < size_t(Document::kMaxFrames); ++i) {
    if (progress && !progress->Report(double(i) / double(path.size()))) return nullptr;
    // The new document already has its first frame, so only later ones are added.
    if (i > 0) {
      doc->AddFrame(int32_t(i), false);
      doc->SetCurrentFrame(int32_t(i));
    }
    doc->frames[i].duration = std::max(move.milliseconds, 1);
    const CameraPoint& p = path[i];
    // Fetched in each round, because the layers belong to the frame that is current.
    Layer& layer = doc->layers[0];
    if (rgba && layer.rgba.size() != doc->PixelCount()) layer.rgba.assign(doc->PixelCount(), 0u);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        // Maps the centre of a target pixel back to the source. With W 160, centre 80 and zoom 2,
        // x = 0 and 1 give 40.25 and 40.75, both source column 40, and x = 2 gives column 41. The
        // tiny addition keeps a result that rounding left just under a whole number from falling
        // into the pixel before.
        int64_t sx = int64_t(std::floor((x + 0.5 - W * 0.5) / p.zoom + p.x + 1e-9));
        int64_t sy = int64_t(std::floor((y + 0.5 - H * 0.5) / p.zoom + p.y + 1e-9));
        if (move.wrap) {
          // The remainder of a negative number is negative in C++, hence the second step: with SW
          // 320, -1 becomes 319.
          sx = ((sx % SW) + SW) % SW;
          sy = ((sy % SH) + SH) % SH;
        }
        const bool inside = sx >= 0 && sy >= 0 && sx < SW && sy < SH;
        // `from` is 0 outside the source merely to have a value; the lines below do not read it
        // then.
        const size_t at = size_t(y) * size_t(W) + size_t(x), from = inside ? size_t(sy * SW + sx) : 0;
        if (rgba) layer.rgba[at] = inside ? colours[from] : 0u;
        else layer.pixels[at] = inside ? numbers[from] : source.seeThrough;
      }
  }
  doc->SetCurrentFrame(0);
  ++doc->layersVersion;
  ++doc->paletteVersion;
  doc->changed = true;
  return doc;
}

std::string StoryboardLabel(int32_t index, int32_t duration, bool numbers, bool times) {
  // Index 2 with 100 ms gives "3  100ms" with both parts on, and an empty string with both off.
  std::string text = numbers ? std::to_string(index + 1) : std::string();
  if (times) text += (text.empty() ? "" : "  ") + std::to_string(duration) + "ms";
  return text;
}

std::unique_ptr<Document> MakeStoryboardSheet(const Document& source, uint32_t layerMask, const StoryboardSheet& sheet) {
  const int32_t n = std::max(source.FrameCount(), 1);
  const int32_t s = std::clamp(sheet.scale, 1, 16), g = std::clamp(sheet.gap, 0, 256);
  // Rounds up, so 10 frames at 4 across need 3 rows.
  const int32_t a = std::clamp(sheet.across, 1, n), rows = (n + a - 1) / a;
  const int32_t band = sheet.frameNumbers || sheet.times ? 10 : 0;
  const int64_t cw = int64_t(source.width) * s, ch = int64_t(source.height) * s;
  // Worked out in 64 bits and then cut to 4096; the loops below clip whatever no longer fits. Four
  // frames of 160 across with gap 4 need 5 * 4 + 640 = 660.
  const int32_t W = int32_t(std::min<int64_t>(int64_t(g) * (a + 1) + cw * a, 4096));
  const int32_t H = int32_t(std::min<int64_t>(int64_t(g) * (rows + 1) + rows * (band + ch), 4096));
  std::unique_ptr<Document> doc = NewPictureLike(source, std::max(W, 1), std::max(H, 1));
  if (!doc->palettes.empty()) doc->palettes[0].colours = source.FramePalette(0);
  const std::vector<Rgb> current = source.FramePalette(source.currentFrame);
  auto colourOf = [&](uint8_t number) {
    const Rgb c = number < current.size() ? current[number] : Rgb{};
    return PackRgba(c.r, c.g, c.b, 255);
  };
  const bool rgba = doc->IsTrueColour();
  const uint32_t backgroundRgba = colourOf(sheet.background), labelRgba = colourOf(sheet.label);
  Layer& layer = doc->layers[0];
  layer.pixels.assign(doc->PixelCount(), sheet.background);
  if (rgba) layer.rgba.assign(doc->PixelCount(), backgroundRgba);
  const PixelFont& font = PixelFonts().front();
  std::vector<uint8_t> numbers;
  std::vector<uint32_t> colours;
  for (int32_t i = 0; i < source.FrameCount(); ++i) {
    // With 4 across, gap 4, cells of 160 x 100 and a band of 10, frame 5 lands in column 1, row 1,
    // at left 168 and top 118.
    const int64_t left = g + (cw + g) * (i % a), top = g + (band + ch + g) * (i / a);
    if (rgba) source.FlattenFrameRgba(i, layerMask, colours);
    else source.FlattenFrame(i, layerMask, numbers);
    for (int64_t y = 0; y < ch && top + y < doc->height; ++y)
      for (int64_t x = 0; x < cw && left + x < doc->width; ++x) {
        // Dividing by the scale repeats each source pixel s times both ways.
        const size_t from = size_t(y / s) * size_t(source.width) + size_t(x / s);
        const size_t at = size_t(top + y) * size_t(doc->width) + size_t(left + x);
        // Only fully transparent pixels take the background; partly transparent ones are copied
        // without blending.
        if (rgba) layer.rgba[at] = (colours[from] >> 24) == 0 ? backgroundRgba : colours[from];
        else layer.pixels[at] = numbers[from];
      }
    if (band == 0) continue;
    int32_t tw = 0, th = 0;
    const std::vector<uint8_t> ink =
        LayoutText(font, StoryboardLabel(i, source.frames[size_t(i)].duration, sheet.frameNumbers, sheet.times), 0, 0,
                   tw, th);
    const int64_t labelTop = top + ch + 2;
    for (int32_t y = 0; y < th; ++y)
      for (int32_t x = 0; x < tw && x < cw; ++x) {
        const int64_t px = left + x, py = labelTop + y;
        if (!ink[size_t(y) * size_t(tw) + size_t(x)] || px >= doc->width || py >= doc->height) continue;
        const size_t at = size_t(py) * size_t(doc->width) + size_t(px);
        layer.pixels[at] = sheet.label;
        if (rgba) layer.rgba[at] = labelRgba;
      }
  }
  ++doc->layersVersion;
  ++doc->paletteVersion;
  doc->changed = true;
  return doc;
}

uint64_t CameraMoveBytes(const CameraMove& move, bool trueColour) {
  // Even the largest int32 frame count at 4096 x 4096 and 4 bytes stays below 2^57, so the product
  // cannot overflow. 160 x 100 with 16 frames is 256000 bytes, or four times that in true colour.
  const uint64_t w = uint64_t(std::clamp(move.frameWidth, 1, 4096)), h = uint64_t(std::clamp(move.frameHeight, 1, 4096));
  return w * h * uint64_t(std::max(move.frames, 1)) * (trueColour ? 4 : 1);
}

std::string CameraMoveRefusal(const CameraMove& move, bool trueColour, uint64_t room) {
  const uint64_t bytes = CameraMoveBytes(move, trueColour);
  // The fixed limit comes before the memory test. True-colour frames of 4096 x 4096 take 64 MB
  // each, so 32 reach the limit exactly and pass, while 33 are refused as 2112 MB.
  if (bytes > kCameraMoveMaxBytes)
    return "A camera move of " + std::to_string(std::max(move.frames, 1)) + " frames of " +
           std::to_string(std::clamp(move.frameWidth, 1, 4096)) + " x " +
           std::to_string(std::clamp(move.frameHeight, 1, 4096)) + " would take " + std::to_string(bytes >> 20) +
           " MB; the most is " + std::to_string(kCameraMoveMaxBytes >> 20) +
           " MB. Make fewer or smaller frames.";
  return MemoryRefusal(bytes, room, "This camera move");
}

}  // namespace qrl
