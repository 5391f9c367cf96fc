#include "document/tile_cubes.h"

#include <algorithm>
#include <cmath>

#include "machines/builtin_systems.h"
#include "model3d/rasteriser.h"

namespace qrl {

namespace {

// The cube every tile is drawn on: 1 wide, h high, d deep, y up; the top
// is material 0, every other face material 1.
Model3D CubeModel(float h, float d) {
  Model3D m;
  m.vertices = {{0, 0, 0}, {1, 0, 0}, {1, h, 0}, {0, h, 0}, {0, 0, d}, {1, 0, d}, {1, h, d}, {0, h, d}};
  const int32_t faces[6][5] = {{3, 2, 6, 7, 0}, {7, 6, 5, 4, 1}, {2, 3, 0, 1, 1},
                               {3, 7, 4, 0, 1}, {6, 2, 1, 5, 1}, {0, 4, 5, 1, 1}};
  for (const auto& f : faces) {
    Triangle3D t;
    t.material = f[4];
    t.hasUv = true;
    t.corners = {f[0], f[1], f[2]};
    t.uv = {{{0, 0}, {1, 0}, {1, 1}}};
    m.triangles.push_back(t);
    t.corners = {f[0], f[2], f[3]};
    t.uv = {{{0, 0}, {1, 1}, {0, 1}}};
    m.triangles.push_back(t);
  }
  m.parts = {"Cube"};
  m.materials = {Material3D{"Top", Rgb{200, 200, 200}, -1, false}, Material3D{"Sides", Rgb{160, 160, 160}, -1, false}};
  return m;
}

}  // namespace

std::unique_ptr<Document> CubesFromTiles(const Document& doc, int32_t tw, int32_t th, const CubesView& view,
                                         std::string& error) {
  if (tw < 1 || th < 1 || tw > doc.width || th > doc.height) {
    error = "The tile size doesn't fit the picture.";
    return nullptr;
  }
  const int32_t across = doc.width / tw, down = doc.height / th;
  const bool trueColour = doc.IsTrueColour();
  const uint32_t shown = doc.VisibleLayerMask();
  std::vector<uint8_t> numbers;
  std::vector<uint32_t> colours;
  if (trueColour)
    colours = doc.FlattenCurrentFrameRgba(shown);
  else
    numbers = doc.FlattenCurrentFrame(shown);
  const std::vector<Rgb> palette = doc.palettes.empty() ? std::vector<Rgb>() : doc.palettes[0].colours;

  const float h = std::clamp(view.height, 0.05f, 8.0f), d = float(th) / float(tw);
  const Model3D cube = CubeModel(h, d);
  const float yaw = view.view == 0 ? 45.0f : view.view == 1 ? 0.0f : view.yaw;
  const float pitch = view.view == 0 ? 30.0f : view.view == 1 ? 45.0f : view.pitch;
  const float ry = yaw * 0.017453292f, rp = pitch * 0.017453292f;
  float K = 0, J = 0;
  for (const Vec3& v : cube.vertices) {
    const float dx = v.x - 0.5f, dy = v.y - h / 2, dz = v.z - d / 2;
    K = std::max(K, std::fabs(dz * std::sin(ry) + dx * std::cos(ry)));
    J = std::max(J, std::fabs(dy * std::cos(rp) - (dz * std::cos(ry) - dx * std::sin(ry)) * std::sin(rp)));
  }
  K = std::max(K, 1e-6f);
  J = std::max(J, 1e-6f);
  float s = view.view == 0 ? float(tw) / K : float(tw);
  int32_t cw = view.cellWidth, ch = view.cellHeight;
  if (cw > 0 && ch > 0) {
    s = std::min(float(ch) / (2 * J), float(cw) / (2 * K));
  } else if (cw > 0) {
    s = float(cw) / (2 * K);
    ch = int32_t(std::ceil(2 * J * s));
  } else {
    cw = int32_t(std::ceil(2 * K * s));
    ch = int32_t(std::ceil(2 * J * s));
  }
  cw = std::clamp(cw, 1, 1024);
  ch = std::clamp(ch, 1, 1024);
  if (int64_t(cw) * across > 4096 || int64_t(ch) * down > 4096) {
    error = "The cubes would make a picture too big: use a smaller cell or fewer tiles.";
    return nullptr;
  }

  ModelRenderSettings settings;
  settings.fixedFraming = true;
  settings.framingCentre = {0.5f, h / 2, d / 2};
  settings.framingRadius = float(std::min(cw, ch)) / (2 * s);
  settings.width = cw;
  settings.height = ch;
  settings.yaw = yaw;
  settings.pitch = pitch;
  settings.lightYaw = view.lightYaw;
  settings.lightPitch = view.lightPitch;
  settings.ambient = view.ambient;
  settings.dither = view.dither;
  settings.margin = 0;
  settings.zoom = 1;
  settings.perspective = false;
  settings.outlineColour = trueColour ? (view.outline >= 0 ? 1 : -1) : view.outline;
  settings.textureColourNumbers = !trueColour;

  ScreenMode mode;
  mode.name = "Cubes " + std::to_string(cw) + " x " + std::to_string(ch);
  mode.width = cw * std::max(across, 1);
  mode.height = ch * std::max(down, 1);
  mode.pixelWidth = mode.pixelHeight = 1;
  mode.maxColours = 256;
  const size_t pixels = size_t(mode.width) * size_t(mode.height);
  std::unique_ptr<Document> out =
      trueColour ? MakeTrueColourDocument(BuiltInSystems()[0], mode, std::vector<uint32_t>(pixels, 0))
                 : MakeDocument(BuiltInSystems()[0], mode, std::vector<uint8_t>(pixels, doc.seeThrough));
  out->palettes = doc.palettes;
  out->seeThrough = doc.seeThrough;
  Layer& layer = out->layers[0];
  layer.name = "Cubes";
  if (trueColour && doc.seeThrough != 0) layer.pixels.assign(pixels, doc.seeThrough);

  // A tile as a texture; false when no pixel of it is opaque.
  const auto tileTexture = [&](int32_t c, int32_t r, Texture3D& t) {
    t = Texture3D{};
    t.width = tw;
    t.height = th;
    t.rgba.assign(size_t(tw) * size_t(th) * 4, 0);
    if (!trueColour) {
      t.indices.resize(size_t(tw) * size_t(th));
      t.transparentIndex = doc.seeThrough;
    }
    bool any = false;
    for (int32_t y = 0; y < th; ++y)
      for (int32_t x = 0; x < tw; ++x) {
        const size_t from = size_t(r * th + y) * size_t(doc.width) + size_t(c * tw + x);
        const size_t i = size_t(y) * size_t(tw) + size_t(x);
        uint8_t* p = &t.rgba[i * 4];
        if (trueColour) {
          const uint32_t v = colours[from];
          p[0] = RedOf(v);
          p[1] = GreenOf(v);
          p[2] = BlueOf(v);
          p[3] = AlphaOf(v) >= 128 ? 255 : 0;
        } else {
          const uint8_t n = numbers[from];
          t.indices[i] = n;
          const Rgb colour = n < palette.size() ? palette[n] : Rgb{0, 0, 0};
          p[0] = colour.r;
          p[1] = colour.g;
          p[2] = colour.b;
          p[3] = n == doc.seeThrough ? 0 : 255;
        }
        any = any || p[3] == 255;
      }
    t.UpdateAverageColour();
    return any;
  };

  Texture3D top, below;
  for (int32_t r = 0; r < down; ++r)
    for (int32_t c = 0; c < across; ++c) {
      const bool filled = tileTexture(c, r, top);
      if (!filled && view.skipEmpty) continue;
      Model3D model = cube;
      model.textures = {top};
      model.materials[0].texture = 0;
      model.materials[0].colour = top.average;
      model.materials[0].unlit = view.topAsDrawn;
      if (view.sides == 2) {
        model.materials[1].colour = top.average;
        for (Triangle3D& t : model.triangles)
          if (t.material == 1) t.hasUv = false;
      } else {
        const Texture3D* side = &top;
        if (view.sides == 1 && r + 1 < down && tileTexture(c, r + 1, below)) side = &below;
        model.textures.push_back(*side);
        model.materials[1].texture = 1;
        model.materials[1].colour = side->average;
      }
      const std::vector<Rgb> renderPalette = trueColour ? ModelColours(model, settings, 256) : palette;
      const int32_t seeThrough = trueColour ? 0 : doc.seeThrough;
      const std::vector<uint8_t> cell = RasteriseModel(model, settings, renderPalette, seeThrough);
      for (int32_t y = 0; y < ch; ++y)
        for (int32_t x = 0; x < cw; ++x) {
          const uint8_t n = cell[size_t(y) * size_t(cw) + size_t(x)];
          if (n == seeThrough) continue;
          const size_t at = size_t(r * ch + y) * size_t(mode.width) + size_t(c * cw + x);
          if (trueColour) {
            if (!renderPalette.empty())
              layer.rgba[at] = PackRgba(renderPalette[std::min<size_t>(n, renderPalette.size() - 1)], 255);
          } else {
            layer.pixels[at] = n;
          }
        }
    }
  ++out->layersVersion;
  ++out->paletteVersion;
  return out;
}

}  // namespace qrl
