#pragma once
// The composite pass: one full-screen triangle that turns a session's layer
// textures into the picture one view shows, with the view's palette, layer
// mask, zoom step, tool preview, onion skins, adjustment layers, blend modes,
// filter preview, copper and the transparency checkerboard.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "render/canvas_textures.h"

namespace qrl {

// The multipliers of the hashes that tell whether what the passes upload changed.
inline constexpr uint64_t kFnvPrime = 1099511628211ull;
inline constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

// The composite shader's parameter block, byte for byte as the shader reads
// it (std140 uniform block at binding 0, 208 bytes). Scalars stand one after
// another; the per-layer blend words start on a 16-byte boundary.
struct CompositeParams {
  uint32_t LayerCount = 0;        // layers of the picture, at most 32
  uint32_t VisibleMask = 0;       // bit i: layer i shows
  uint32_t TransparentIndex = 0;  // the see-through colour number
  uint32_t ShowChecker = 0;       // see-through shows as a checkerboard, else as its colour
  uint32_t ActiveLayer = 0;       // the layer the tool and filter previews replace
  uint32_t OverlayOn = 0;         // this document shows the tool preview
  // Bit 0: slot 0 (frames before) present; bit 1: slot 1 (frames after)
  // present; bit 2: tint onion skins; bits 3 and 4: slot 0 / slot 1 holds
  // colours rather than colour numbers.
  uint32_t OnionOn = 0;
  uint32_t Step = 1;              // picture pixels per target pixel
  int32_t OriginX = 0;            // picture pixel of target pixel 0
  int32_t OriginY = 0;
  uint32_t OnionStrength = 0;     // per cent (0..100) x 10
  uint32_t TrueColour = 0;
  uint32_t AdjustOn = 0;          // filter preview: 0 none, 1 cube, 2 filtered pixels
  uint32_t AdjustLayer = 0;
  uint32_t AdjustSize = 0;        // edge of the filter-preview cube
  uint32_t AdjustSerial = 0;      // only changes the hash
  uint32_t AdjustRange = 0;       // first (bits 0-7) and last (8-15) colour a filtered colour may take
  uint32_t AdjustDither = 0;
  float AdjustSpread = 0;
  uint32_t AdjustMasked = 0;
  uint32_t AdjLayers = 0;         // bit i: layer i is an adjustment layer with a table
  uint32_t AdjSlots[4] = {};      // 4 bits a layer: its table slot
  uint32_t CopperOn = 0;
  uint32_t LineFxOn = 0;
  uint32_t ImageSize = 0;         // width (bits 0-15), height (16-31)
  uint32_t BlendLayers = 0;       // bit i: layer i blends by its mode and opacity
  uint32_t BlendSlots[4] = {};    // 4 bits a layer: its blend-table slot (palette pictures)
  uint32_t Padding[3] = {};
  uint32_t LayerBlend[16] = {};   // 16 bits a layer: opacity in the low byte, mode in the high

  // Layer i's 4-bit slot in one of the slot arrays.
  static void SetSlot(uint32_t (&slots)[4], int32_t layer, uint32_t slot) {
    slots[layer / 8] |= (slot & 15u) << (4 * (layer % 8));
  }
  void SetLayerBlend(int32_t layer, uint32_t opacity, uint32_t mode) {
    LayerBlend[layer / 2] &= ~(0xFFFFu << (16 * (layer % 2)));
    LayerBlend[layer / 2] |= ((opacity & 255u) | (mode & 255u) << 8) << (16 * (layer % 2));
  }
};
static_assert(sizeof(CompositeParams) == 208, "the shader reads 208 bytes");
static_assert(offsetof(CompositeParams, AdjLayers) == 80);
static_assert(offsetof(CompositeParams, CopperOn) == 100);
static_assert(offsetof(CompositeParams, BlendLayers) == 112);
static_assert(offsetof(CompositeParams, LayerBlend) == 144);

// Textures of the filter preview that the filter window lends the pass; 0
// when it has none.
struct FilterPreviewTextures {
  uint32_t cube = 0;      // 3D RGBA8, AdjustSize on a side
  uint32_t mask = 0;      // R8, picture size, non-zero where the filter applies
  uint32_t filtered = 0;  // RGBA32F, picture size, the filtered colours (0-255)
};

// Links the composite program from the pipeline's full-screen vertex shader
// and binds its texture units. Returns 0 with the compiler's words in error.
uint32_t MakeCompositeProgram(const GpuPipeline& pipeline, std::string& error);

// The 64-bit key of one pass: palette and upload counters, the copper and
// line-effect versions when they are on, every word of the block and the
// viewport's size.
uint64_t CompositeHash(const CompositeParams& params, uint64_t paletteUploads, uint64_t canvasUploads,
                       uint64_t copperVersion, uint64_t lineFxVersion, int32_t viewWidth, int32_t viewHeight);

// Draws the view's picture into the target's top-left corner at the smaller
// of the wanted and the target size: uploads the palette, then skips the draw
// when the hash of everything that affects the result is the one last drawn.
// Nothing happens without layer textures, a target, a program or a positive
// size. Main thread, with the context current.
//
// With the pipeline's cpuCanvas set, the picture is composited on the
// processor instead (cpu_composite.h) and goes up into the target: the whole
// view when anything but the picture's pixels changed, else only the target
// pixels showing what the uploads since the last pass changed. The lent
// filter-preview textures are then read back once for each serial. Nothing
// happens without the canvas's document (UploadLayers in the same frame).
//
// Either way the pass notes in the target what it changed there besides the
// frame parts it was given (CanvasTarget::changeKnown), where that is known.
//
// A palette picture's colours of alpha below 255 (`alphas`, the palette's
// alphas, Palette::alpha) are laid over the checkerboard or backdrop.
void Composite(CanvasTarget& target, const GpuPipeline& pipeline, uint32_t program, const GpuCanvas& canvas,
               int32_t wantedWidth, int32_t wantedHeight, const CompositeParams& params,
               const std::vector<Rgb>& colours, const FilterPreviewTextures& preview = {},
               const std::vector<uint8_t>* alphas = nullptr);

}  // namespace qrl
