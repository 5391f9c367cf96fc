/*
 * Turns each tile of a picture into a small shaded cube and lays the cubes out in the tiles' order
 * in a new picture. CubesFromTiles builds one cube model and one framing for the whole set, then
 * reads each tile as a texture, fits it to a copy of the cube, renders that and pastes the cell.
 * Palette pictures stay in colour numbers throughout, while true-colour ones get a palette for
 * each cube and are written back as RGBA. The size limit is checked after framing and before the
 * output is allocated.
 */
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
  // Each row lists a quad's four corners in texture order, then its material. The four upright
  // faces start at an upper vertex (2, 3, 6 or 7) so that v = 0 runs along their upper edge;
  // reordering a row turns or mirrors its texture.
  const int32_t faces[6][5] = {{3, 2, 6, 7, 0}, {7, 6, 5, 4, 1}, {2, 3, 0, 1, 1},
                               {3, 7, 4, 0, 1}, {6, 2, 1, 5, 1}, {0, 4, 5, 1, 1}};
  for (const auto& f : faces) {
    Triangle3D t;
    t.material = f[4];
    t.hasUv = true;
    // The quad splits from corner 0 to corner 2, and both halves give those corners the same uv,
    // so the texture runs on across the diagonal.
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

// The camera on the cube and the size of each cube's cell: the view's yaw
// and pitch, and the cell grown to hold the turned cube (or the cube shrunk
// into the cell the view asks for).
struct CubeFraming {
  float yaw = 0, pitch = 0;
  float scale = 1;  // screen pixels a cube unit
  int32_t cellWidth = 1, cellHeight = 1;
};

CubeFraming FrameCube(const Model3D& cube, const CubesView& view, int32_t tw, float h, float d) {
  CubeFraming f;
  f.yaw = view.view == 0 ? 45.0f : view.view == 1 ? 0.0f : view.yaw;
  f.pitch = view.view == 0 ? 30.0f : view.view == 1 ? 45.0f : view.pitch;
  const float ry = f.yaw * 0.017453292f, rp = f.pitch * 0.017453292f;
  float K = 0, J = 0;
  for (const Vec3& v : cube.vertices) {
    const float dx = v.x - 0.5f, dy = v.y - h / 2, dz = v.z - d / 2;
    K = std::max(K, std::fabs(dz * std::sin(ry) + dx * std::cos(ry)));
    J = std::max(J, std::fabs(dy * std::cos(rp) - (dz * std::cos(ry) - dx * std::sin(ry)) * std::sin(rp)));
  }
  // Both are divisors below, so neither may be zero.
  K = std::max(K, 1e-6f);
  J = std::max(J, 1e-6f);
  // The automatic cell is 2 * K * s wide, so dividing by K makes the isometric cell twice the
  // tile's width.
  float s = view.view == 0 ? float(tw) / K : float(tw);
  int32_t cw = view.cellWidth, ch = view.cellHeight;
  // With both sizes given, the smaller scale wins so the cube fits both ways. A width alone sets
  // the scale and the height follows, 40 giving 45 for the cube above; a height alone reaches the
  // last branch and is overwritten.
  if (cw > 0 && ch > 0) {
    s = std::min(float(ch) / (2 * J), float(cw) / (2 * K));
  } else if (cw > 0) {
    s = float(cw) / (2 * K);
    ch = int32_t(std::ceil(2 * J * s));
  } else {
    cw = int32_t(std::ceil(2 * K * s));
    ch = int32_t(std::ceil(2 * J * s));
  }
  f.scale = s;
  f.cellWidth = std::clamp(cw, 1, 1024);
  f.cellHeight = std::clamp(ch, 1, 1024);
  return f;
}

// The renderer's settings for one cube in its cell: fixed framing, the
// view's light, no perspective.
ModelRenderSettings CubeRenderSettings(const CubesView& view, const CubeFraming& f, float h, float d,
                                       bool trueColour) {
  ModelRenderSettings settings;
  settings.fixedFraming = true;
  settings.framingCentre = {0.5f, h / 2, d / 2};
  // Half the cell's shorter side in cube units, which carries FrameCube's scale over to the
  // renderer: 32 / (2 * 22.6) = 0.707 for a 32 x 36 cell.
  settings.framingRadius = float(std::min(f.cellWidth, f.cellHeight)) / (2 * f.scale);
  settings.width = f.cellWidth;
  settings.height = f.cellHeight;
  settings.yaw = f.yaw;
  settings.pitch = f.pitch;
  settings.lightYaw = view.lightYaw;
  settings.lightPitch = view.lightPitch;
  settings.ambient = view.ambient;
  settings.dither = view.dither;
  settings.margin = 0;
  settings.zoom = 1;
  settings.perspective = false;
  // In true colour the outline is only on or off, because each cube has its own palette and a
  // colour number from the view has no fixed meaning there.
  settings.outlineColour = trueColour ? (view.outline >= 0 ? 1 : -1) : view.outline;
  settings.textureColourNumbers = !trueColour;
  return settings;
}

// The new picture, `across` x `down` empty cells of cw x ch pixels, in the
// colours of `doc`.
std::unique_ptr<Document> NewCubesPicture(const Document& doc, int32_t cw, int32_t ch, int32_t across,
                                          int32_t down) {
  const bool trueColour = doc.IsTrueColour();
  ScreenMode mode;
  mode.name = "Cubes " + std::to_string(cw) + " x " + std::to_string(ch);
  mode.width = cw * std::max(across, 1);
  mode.height = ch * std::max(down, 1);
  mode.pixelWidth = mode.pixelHeight = 1;
  mode.maxColours = 256;
  const size_t pixels = size_t(mode.width) * size_t(mode.height);
  // Every pixel starts see-through, so skipped cells and the pixels PasteCubeCell leaves out need
  // no clearing later.
  std::unique_ptr<Document> out =
      trueColour ? MakeTrueColourDocument(BuiltInSystems()[0], mode, std::vector<uint32_t>(pixels, 0))
                 : MakeDocument(BuiltInSystems()[0], mode, std::vector<uint8_t>(pixels, doc.seeThrough));
  out->palettes = doc.palettes;
  out->seeThrough = doc.seeThrough;
  Layer& layer = out->layers[0];
  layer.name = "Cubes";
  if (trueColour && doc.seeThrough != 0) layer.pixels.assign(pixels, doc.seeThrough);
  return out;
}

// The picture's tiles, read as textures for the cubes from its visible
// layers flattened once.
class CubeTileTextures {
 public:
  CubeTileTextures(const Document& doc, int32_t tw, int32_t th)
      : doc_(doc), tw_(tw), th_(th), trueColour_(doc.IsTrueColour()) {
    // Only one of the two buffers is filled, and Read must pick it by the same trueColour_ test.
    const uint32_t shown = doc.VisibleLayerMask();
    if (trueColour_)
      colours_ = doc.FlattenCurrentFrameRgba(shown);
    else
      numbers_ = doc.FlattenCurrentFrame(shown);
    palette_ = doc.palettes.empty() ? std::vector<Rgb>() : doc.palettes[0].colours;
  }

  const std::vector<Rgb>& Palette() const { return palette_; }

  // Tile (c, r) as a texture; false when no pixel of it is opaque.
  bool Read(int32_t c, int32_t r, Texture3D& t) const {
    // The caller reuses one texture from tile to tile, so nothing of the last tile may stay in it.
    t = Texture3D{};
    t.width = tw_;
    t.height = th_;
    t.rgba.assign(size_t(tw_) * size_t(th_) * 4, 0);
    if (!trueColour_) {
      t.indices.resize(size_t(tw_) * size_t(th_));
      t.transparentIndex = doc_.seeThrough;
    }
    bool any = false;
    for (int32_t y = 0; y < th_; ++y)
      for (int32_t x = 0; x < tw_; ++x) {
        // No bounds check here: (c, r) must be a whole tile of the picture. Tile (1, 1) of 16 x 16
        // in a picture 64 wide starts at 16 * 64 + 16 = 1040.
        const size_t from = size_t(r * th_ + y) * size_t(doc_.width) + size_t(c * tw_ + x);
        const size_t i = size_t(y) * size_t(tw_) + size_t(x);
        uint8_t* p = &t.rgba[i * 4];
        if (trueColour_) {
          const uint32_t v = colours_[from];
          p[0] = RedOf(v);
          p[1] = GreenOf(v);
          p[2] = BlueOf(v);
          // Alpha becomes all or nothing: 127 turns see-through, 128 opaque.
          p[3] = AlphaOf(v) >= 128 ? 255 : 0;
        } else {
          const uint8_t n = numbers_[from];
          t.indices[i] = n;
          // A number past the palette's end turns black, yet still counts as opaque unless it is
          // the see-through number.
          const Rgb colour = n < palette_.size() ? palette_[n] : Rgb{0, 0, 0};
          p[0] = colour.r;
          p[1] = colour.g;
          p[2] = colour.b;
          p[3] = n == doc_.seeThrough ? 0 : 255;
        }
        any = any || p[3] == 255;
      }
    t.UpdateAverageColour();
    return any;
  }

 private:
  // Held by reference, so the document must outlive this object.
  const Document& doc_;
  const int32_t tw_, th_;
  const bool trueColour_;
  std::vector<uint8_t> numbers_;
  std::vector<uint32_t> colours_;
  std::vector<Rgb> palette_;
};

// The cube for one tile: `top` on its top, and on its sides `side` (or
// plain, in the top's average colour, when the view asks for plain sides).
Model3D CubeForTile(const Model3D& cube, const CubesView& view, const Texture3D& top, const Texture3D* side) {
  // Works on a copy, so the shared cube keeps its uv flags and untextured materials for the next
  // tile.
  Model3D model = cube;
  model.textures = {top};
  model.materials[0].texture = 0;
  model.materials[0].colour = top.average;
  model.materials[0].unlit = view.topAsDrawn;
  // Plain sides never read `side`; the other choices need it to be non-null.
  if (view.sides == 2) {
    model.materials[1].colour = top.average;
    for (Triangle3D& t : model.triangles)
      if (t.material == 1) t.hasUv = false;
  } else {
    model.textures.push_back(*side);
    model.materials[1].texture = 1;
    model.materials[1].colour = side->average;
  }
  return model;
}

// Copies a rendered cell (colour numbers into `palette`) to cell (c, r) of
// the layer, leaving its see-through pixels out.
void PasteCubeCell(Layer& layer, int32_t layerWidth, const std::vector<uint8_t>& cell, int32_t cw, int32_t ch,
                   int32_t c, int32_t r, bool trueColour, const std::vector<Rgb>& palette, int32_t seeThrough) {
  for (int32_t y = 0; y < ch; ++y)
    for (int32_t x = 0; x < cw; ++x) {
      const uint8_t n = cell[size_t(y) * size_t(cw) + size_t(x)];
      if (n == seeThrough) continue;
      // Cell (1, 1) of 32 x 36 in a layer 128 wide starts at 36 * 128 + 32 = 4640, so layerWidth
      // must be the new picture's width, not the source's.
      const size_t at = size_t(r * ch + y) * size_t(layerWidth) + size_t(c * cw + x);
      if (trueColour) {
        if (!palette.empty()) layer.rgba[at] = PackRgba(palette[std::min<size_t>(n, palette.size() - 1)], 255);
      } else {
        layer.pixels[at] = n;
      }
    }
}

}  // namespace

std::unique_ptr<Document> CubesFromTiles(const Document& doc, int32_t tw, int32_t th, const CubesView& view,
                                         std::string& error) {
  if (tw < 1 || th < 1 || tw > doc.width || th > doc.height) {
    error = "The tile size doesn't fit the picture.";
    return nullptr;
  }
  // Whole division drops part tiles: a width of 70 with 16-pixel tiles gives 4 across and leaves
  // out the last 6 columns.
  const int32_t across = doc.width / tw, down = doc.height / th;
  const bool trueColour = doc.IsTrueColour();
  const CubeTileTextures tiles(doc, tw, th);
  const std::vector<Rgb>& palette = tiles.Palette();

  // Depth follows the tile's shape so the top isn't stretched: a 16 x 32 tile gives a depth of 2.
  const float h = std::clamp(view.height, 0.05f, 8.0f), d = float(th) / float(tw);
  const Model3D cube = CubeModel(h, d);
  const CubeFraming framing = FrameCube(cube, view, tw, h, d);
  const int32_t cw = framing.cellWidth, ch = framing.cellHeight;
  // Multiplied in 64 bits, since a cell can be 1024 wide and there can be as many tiles across as
  // pixels. With 300 one-pixel tiles, a cell of 13 passes (3900) and 16 fails (4800).
  if (int64_t(cw) * across > 4096 || int64_t(ch) * down > 4096) {
    error = "The cubes would make a picture too big: use a smaller cell or fewer tiles.";
    return nullptr;
  }
  const ModelRenderSettings settings = CubeRenderSettings(view, framing, h, d, trueColour);
  std::unique_ptr<Document> out = NewCubesPicture(doc, cw, ch, across, down);
  Layer& layer = out->layers[0];
  const int32_t outWidth = cw * std::max(across, 1);

  Texture3D top, below;
  for (int32_t r = 0; r < down; ++r)
    for (int32_t c = 0; c < across; ++c) {
      const bool filled = tiles.Read(c, r, top);
      if (!filled && view.skipEmpty) continue;
      const Texture3D* side = &top;
      // The row test comes first so that Read isn't asked for a row past the last. A tile in the
      // bottom row, or with nothing opaque below it, wears its own picture on the sides.
      if (view.sides == 1 && r + 1 < down && tiles.Read(c, r + 1, below)) side = &below;
      const Model3D model = CubeForTile(cube, view, top, side);
      // The cell's numbers mean something only in this palette, so RasteriseModel and
      // PasteCubeCell must get the same one.
      const std::vector<Rgb> renderPalette = trueColour ? ModelColours(model, settings, 256) : palette;
      const int32_t seeThrough = trueColour ? 0 : doc.seeThrough;
      const std::vector<uint8_t> cell = RasteriseModel(model, settings, renderPalette, seeThrough);
      PasteCubeCell(layer, outWidth, cell, cw, ch, c, r, trueColour, renderPalette, seeThrough);
    }
  ++out->layersVersion;
  ++out->paletteVersion;
  return out;
}

}  // namespace qrl
