#pragma once
// The software rasteriser that turns a model into palette pixels: a depth
// buffer, flat shading under one directional light, nearest palette colours,
// ordered dither and a one-pixel outline.
#include <array>
#include <cstdint>
#include <vector>

#include "model3d/model3d.h"

namespace qrl {

struct ModelRenderSettings {
  bool fixedFraming = false;  // frame by framingCentre/Radius, not the model's bounds
  std::array<float, 3> framingCentre{0, 0, 0};
  float framingRadius = 1;
  int32_t width = 64, height = 64;
  float yaw = 0, pitch = 20;  // degrees
  float lightYaw = -40, lightPitch = 45;
  float ambient = 0.35f;
  float margin = 0.08f;  // share of the smaller side kept free each side (0..0.45)
  float zoom = 1;
  bool perspective = false;
  bool dither = true;
  int32_t outlineColour = -1;
  bool textureColourNumbers = false;  // textures' colour numbers pick palette colours
  bool workers = true;  // bands of rows drawn on the worker pool (off: all on the calling thread)
};

struct MaterialTexture {
  int32_t material = 0;
  Texture3D texture;
};

// Frame x, y (pixels from the top-left) and view depth (larger is nearer) of
// every vertex.
std::vector<std::array<float, 3>> ProjectModel(const Model3D& model, const ModelRenderSettings& settings);

// One frame of width x height colour numbers (each side at least 1). Empty
// pixels hold `seeThrough` (0 when negative), which the model never draws.
// `parts`, when given, gets the part seen at each pixel or -1.
std::vector<uint8_t> RasteriseModel(const Model3D& model, const ModelRenderSettings& settings,
                                    const std::vector<Rgb>& palette, int32_t seeThrough,
                                    std::vector<int32_t>* parts = nullptr);

// The nearest palette colour by 3 dr^2 + 4 dg^2 + 2 db^2, the first on a tie,
// never `skip`; 0 when every colour is skipped.
int32_t NearestPaletteColour(const std::vector<Rgb>& palette, int32_t skip, double r, double g, double b);

// The colour of `material` on `triangle` at barycentric weights w0, w1, w2;
// false where the texel is see-through.
bool SurfaceColour(const Model3D& model, const ModelRenderSettings& settings, const std::vector<Rgb>& palette,
                   int32_t seeThrough, const Material3D& material, const Triangle3D& triangle, float w0, float w1,
                   float w2, Rgb& colour);

// A palette for rendering the model where no palette is given: see-through
// magenta, black, then ramps from shadow to light of each used material's
// colours (its texture's main colours when textured). At most `count`
// colours (clamped to 2..256).
std::vector<Rgb> ModelColours(const Model3D& model, const ModelRenderSettings& settings, int32_t count);

}  // namespace qrl
