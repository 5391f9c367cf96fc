// Resizing the whole picture: every layer and every frame's stored planes,
// through pick lists (nearest neighbour, the shrink) or the Scale2x family,
// so that no colour that was not there before appears.
#include <string>

#include "document/document.h"
#include "machines/pixel_resize.h"

namespace qrl {
namespace {

template <class T>
std::vector<T> Picked(const std::vector<T>& plane, const std::vector<int32_t>& picks, T empty) {
  std::vector<T> out(picks.size());
  for (size_t i = 0; i < picks.size(); ++i) out[i] = picks[i] < 0 ? empty : plane[size_t(picks[i])];
  return out;
}

struct ResizeJob {
  ResizeKind kind;
  int32_t oldWidth, oldHeight, newWidth, newHeight, darkLines;
  const std::vector<Rgb>* palette;
  uint8_t seeThrough;

  size_t OldCount() const { return size_t(oldWidth) * size_t(oldHeight); }

  // A colour-number plane of the old size to the new one; others stay.
  void Numbers(std::vector<uint8_t>& plane) const {
    if (plane.size() != OldCount()) return;
    if (kind == ResizeKind::Scale2x || kind == ResizeKind::Scale3x || kind == ResizeKind::Scale4x) {
      int32_t w = newWidth, h = newHeight;
      plane = ScaleColourNumbers(plane, oldWidth, oldHeight, kind, w, h);
      return;
    }
    const auto picks =
        ResizePicks(plane, *palette, seeThrough, oldWidth, oldHeight, kind, newWidth, newHeight, darkLines);
    plane = Picked(plane, picks, seeThrough);
  }

  // The picks of a 32-bit plane (the shrink's for the enlargers, which only
  // palette pictures reach).
  std::vector<int32_t> ColourPicks(const std::vector<uint32_t>& plane) const {
    const ResizeKind k = kind == ResizeKind::Nearest ? kind : ResizeKind::Shrink;
    return ResizePicks(plane, oldWidth, oldHeight, k, newWidth, newHeight, darkLines);
  }

  void Colours(std::vector<uint32_t>& plane) const {
    if (plane.size() == OldCount()) plane = Picked(plane, ColourPicks(plane), 0u);
  }
};

}  // namespace

std::string ResizeSizeMessage(int32_t width, int32_t height) {
  return "The new size would be " + std::to_string(width) + " x " + std::to_string(height) + ": the most is " +
         std::to_string(kMaxResizeSide) + ".";
}

bool Document::Resize(ResizeKind kind, int32_t newWidth, int32_t newHeight, std::string& error,
                      int32_t darkLines) {
  ResizedSize(kind, width, height, newWidth, newHeight);
  if (newWidth < 1 || newHeight < 1 || newWidth > kMaxResizeSide || newHeight > kMaxResizeSide) {
    error = ResizeSizeMessage(newWidth, newHeight);
    return false;
  }
  if (IsTrueColour() && kind != ResizeKind::Nearest && kind != ResizeKind::Shrink) {
    error =
        "Scale2x, Scale3x and Scale4x work on colour numbers: convert the picture to a palette first (Image > "
        "Convert to a palette).";
    return false;
  }
  const std::vector<Rgb> palette = palettes.empty() ? std::vector<Rgb>{} : palettes[0].colours;
  const ResizeJob job{kind, width, height, newWidth, newHeight, darkLines, &palette, seeThrough};
  const size_t oldCount = job.OldCount();
  for (Layer& layer : layers) {
    if (IsTrueColour() && layer.rgba.size() == oldCount) {
      // Both planes take the picks of the colours, so they stay in step.
      const auto picks = job.ColourPicks(layer.rgba);
      if (AbsentNumbers(layer.pixels, oldCount)) {
        // Colour numbers not made yet are zeros, and stay unmade while
        // every pick gives zero.
        if (seeThrough == 0) layer.pixels.clear();
        else layer.pixels = Picked(std::vector<uint8_t>(oldCount, 0), picks, seeThrough);
      } else {
        layer.pixels = layer.pixels.size() == oldCount ? Picked(layer.pixels, picks, seeThrough)
                                                        : std::vector<uint8_t>(picks.size(), seeThrough);
      }
      layer.rgba = Picked(layer.rgba, picks, 0u);
    } else {
      job.Numbers(layer.pixels);
    }
    layer.dirty = IntRect{0, 0, newWidth - 1, newHeight - 1};
  }
  for (Frame& frame : frames) {
    for (auto& [id, cel] : frame.cels) job.Numbers(cel);
    for (auto& [id, cel] : frame.rgbaCels) job.Colours(cel);
  }
  const bool rgbaPreview = previewRgba.size() == oldCount;
  width = newWidth;
  height = newHeight;
  mode.width = newWidth;
  mode.height = newHeight;
  if (!IsTrueColour() || !preview.empty()) preview.assign(PixelCount(), 0);  // true colour makes it on use
  if (rgbaPreview) previewRgba.assign(PixelCount(), 0);
  else previewRgba.clear();
  previewUsed = IntRect{};
  previewDirty = IntRect{0, 0, width - 1, height - 1};
  layersVersion += 2;
  ++paletteVersion;
  changed = true;
  return true;
}

}  // namespace qrl
