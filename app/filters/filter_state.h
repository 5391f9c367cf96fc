#pragma once
// What the filter windows keep for the life of the program: the Filter
// window's settings and canvas, its live preview (the processor's result, the
// palette shown in place of the canvas's, and what the canvas render pass
// needs for a preview on the graphics card), the last filter applied for
// Repeat, and the recipes. The filter module holds one (FilterModule::state,
// app/filters/filter_module.h); the drawing is in panels/filters/.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/background_jobs.h"
#include "base/rgb.h"
#include "filters/filter_engine.h"
#include "filters/filter_settings.h"

namespace qrl {

struct Session;
struct View;

// A filter's settings kept under a name (Image > Recipes). The name never
// holds "|".
struct FilterRecipe {
  std::string name;
  FilterSettings settings;
};

// What the preview asks of the graphics card for a filter that looks at
// neighbouring pixels: the layer as float RGBA (0..255 colour, alpha 0 or 1),
// the pass number and the settings' values, and the area (the selection's
// rectangle clamped to the picture, or the whole picture).
struct GpuFilterRequest {
  const std::vector<float>* rgba = nullptr;
  int32_t width = 0, height = 0;
  int32_t pass = 0;  // Blur 0, Sharpen 1, Pixelate 2, Film grain 3 ... Posterise smoothly 10
  float a = 0, b = 0, mix = 1, c = 0;
  int32_t n = 0;
  uint32_t seed = 0;
  bool flag = false;
  int32_t areaX0 = 0, areaY0 = 0, areaX1 = 0, areaY1 = 0;  // inclusive-exclusive
};

// The graphics card's side of the preview, set by the window side; each is
// empty without a window (and on a driver that draws with the processor, where
// the preview is worked out by the filter engine as the canvas is composited
// on the processor). Each returns whether it worked.
struct GpuFilterHooks {
  std::function<bool(const GpuFilterRequest&)> run;                                  // into the FilterOut target
  std::function<bool(const std::vector<uint8_t>& mask, int32_t w, int32_t h)> uploadMask;  // 1 inside, 0 outside
  std::function<bool(const std::vector<uint32_t>& cube)> uploadCube;                // 33 x 33 x 33, red fastest
  bool Usable() const { return run && uploadMask && uploadCube; }
};

struct FilterWindowState {
  // The Filter window.
  bool filterOpen = false;
  FilterSettings filterSettings;
  Session* filterSession = nullptr;  // the canvas it works on (not owned)
  bool filterToPalette = true;       // "Apply to:": the palette (true) or the pixels
  bool filterShowOriginal = false;   // "Show original" is held this frame
  bool shownBefore = false;          // the interface has drawn the window
  bool focusRequest = false;         // bring it to the front on the next frame

  // Repeat.
  FilterSettings lastFilterSettings;
  bool hasLastFilter = false;

  // Recipes.
  std::vector<FilterRecipe> recipes;
  bool recipesLoaded = false;
  bool recipePopupRequested = false;
  std::array<char, 64> recipeName{};

  // The preview.
  uint64_t previewKey = 0;
  FilterSettings previewSettings;
  std::vector<uint8_t> previewPixels;
  std::vector<uint32_t> previewRgba;
  std::vector<Rgb> previewPalette;
  View* previewPaletteView = nullptr;
  size_t previewChangeCount = 0;
  bool previewWaitsForRelease = false;
  bool previewOnGpu = false;
  int32_t gpuPreviewMode = 1;  // 1 colour cube, 2 filtered picture
  int32_t gpuPreviewRange = 0;
  int32_t gpuPreviewOrdered = 0;
  float gpuPreviewSpread = 0;
  int32_t gpuPreviewMasked = 0;
  uint32_t gpuCubeVersion = 0;  // raised each time the cube is filled
  std::unique_ptr<BgTask> previewTask;
  FilterSettings previewTaskSettings;
  FilterSettings previewResultSettings;
  uint64_t previewResultKey = 0;

  // The curve point being dragged in the Curves editor; -1 none.
  int32_t curveDragPoint = -1;

  GpuFilterHooks gpu;

  // A control of the interface is held this frame (set by the window side
  // before the preview is brought up to date): large previews wait for it.
  bool controlHeld = false;
  // What FilterWindowImage points the image's selection at.
  mutable FilterSelection imageArea;
  // The colour numbers of a layer that has none yet (all zeros), for the same.
  mutable std::vector<uint8_t> imageZeros;
};

}  // namespace qrl
