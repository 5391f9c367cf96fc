// The 3D model window's model in pictures: stamped into a new layer, put on a
// live 3D layer, textured from the picture in front or an image file; and
// voxels as picture layers.
#include <algorithm>

#include "app/edit_state.h"
#include "app/paint_tools.h"
#include "app/selection/selection_module.h"
#include "app/session.h"
#include "app/module.h"
#include "app/content_kind.h"
#include "app/layer_steps.h"
#include "app/models/model_module.h"
#include "base/utf8.h"
#include "document/model_objects.h"
#include "document/voxel_layers.h"
#include "model3d/pose.h"
#include "model3d/vox.h"
#include "platform/safe_file.h"

namespace qrl {

namespace {

// Repacks the texture's bytes, four to a pixel, into one packed value each, the form an asset
// keeps. Dividing by 4 drops a trailing part pixel, so the reads at i * 4 + 3 stay inside the
// source. The index is the material's number, not a slot in the model's texture list.
ModelTexture ToAssetTexture(const MaterialTexture& from) {
  ModelTexture t;
  t.index = from.material;
  t.width = from.texture.width;
  t.height = from.texture.height;
  const std::vector<uint8_t>& rgba = from.texture.rgba;
  t.rgba.resize(rgba.size() / 4);
  for (size_t i = 0; i < t.rgba.size(); ++i)
    t.rgba[i] = PackRgba(rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]);
  t.colourNumbers = from.texture.indices;
  return t;
}

// The picture in front (its selection, if it has one) as a texture; empty
// text when it worked.
std::string TextureFromPicture(const ModuleContext& context, const View* view, Texture3D& texture) {
  if (!view) return "put a picture in front to use as the texture.";
  const Document& d = *view->session->document;
  // One bit for each layer to flatten. The loop clears the bit of a layer that holds a model
  // object, so live 3D layers stay out of the texture: with four layers shown and a model on layer
  // 3, 0b1111 becomes 0b0111. It stops at 32 because shifting a 32-bit value further is undefined.
  uint32_t mask = context.ViewLayerMask(view);
  for (size_t i = 0; i < d.layers.size() && i < 32; ++i)
    for (const LayerObject& o : d.layers[i].objects)
      if (o.kind == LayerObject::Model) mask &= ~(1u << i);
  // Both corners are inside the rectangle, so a picture 640 wide runs from 0 to 639.
  IntRect r{0, 0, d.width - 1, d.height - 1};
  const Selection& selection = view->session->selection;
  if (!selection.Empty()) {
    r = selection.bounds;
    // Clips the selection to the picture, as the pixel reads below have no bounds check. In a
    // picture 16 wide, a selection from -5 to 20 becomes 0 to 15.
    r.x0 = std::max(r.x0, 0);
    r.y0 = std::max(r.y0, 0);
    r.x1 = std::min(r.x1, d.width - 1);
    r.y1 = std::min(r.y1, d.height - 1);
  }
  // A selection wholly outside ends up inverted by the clipping: 20 to 30 in a picture 16 wide
  // becomes 20 to 15, so its width is below 1 and it is refused here.
  if (r.Width() < 1 || r.Height() < 1) return "the selection is outside the picture.";
  if (r.Width() > 4096 || r.Height() > 4096) return "a texture can be up to 4096 x 4096.";
  texture.width = int32_t(r.Width());
  texture.height = int32_t(r.Height());
  texture.rgba.assign(size_t(texture.width) * size_t(texture.height) * 4, 0);
  // Drops palette data left from an earlier use of the texture. A true colour picture leaves the
  // numbers empty and the see-through number at -1.
  texture.indices.clear();
  texture.transparentIndex = -1;
  if (d.IsTrueColour()) {
    const std::vector<uint32_t> flat = d.FlattenCurrentFrameRgba(mask);
    for (int32_t y = 0; y < texture.height; ++y)
      for (int32_t x = 0; x < texture.width; ++x) {
        // The flattened picture has rows of the document's width, the texture rows of its own.
        // With a picture 100 wide and the rectangle starting at (10, 20), texture pixel (2, 1)
        // reads 21 * 100 + 12 = 2112.
        const uint32_t c = flat[size_t(r.y0 + y) * size_t(d.width) + size_t(r.x0 + x)];
        uint8_t* p = &texture.rgba[(size_t(y) * size_t(texture.width) + size_t(x)) * 4];
        p[0] = RedOf(c);
        p[1] = GreenOf(c);
        p[2] = BlueOf(c);
        p[3] = AlphaOf(c);
      }
  } else {
    const std::vector<uint8_t> flat = d.FlattenCurrentFrame(mask);
    const std::vector<Rgb> palette = context.ShownPalette(view);
    // A palette picture fills both forms, the colour numbers and the RGBA made from them, so the
    // numbers are still there for a render that works in palette numbers.
    texture.indices.resize(size_t(texture.width) * size_t(texture.height));
    texture.transparentIndex = d.seeThrough;
    for (int32_t y = 0; y < texture.height; ++y)
      for (int32_t x = 0; x < texture.width; ++x) {
        const uint8_t n = flat[size_t(r.y0 + y) * size_t(d.width) + size_t(r.x0 + x)];
        const size_t i = size_t(y) * size_t(texture.width) + size_t(x);
        texture.indices[i] = n;
        // A number past the end of the palette becomes black instead of reading outside it.
        const Rgb c = n < palette.size() ? palette[n] : Rgb{0, 0, 0};
        uint8_t* p = &texture.rgba[i * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        // The see-through number keeps its palette colour and gets alpha 0; other numbers are
        // fully opaque.
        p[3] = n == d.seeThrough ? 0 : 255;
      }
  }
  // Has to come after the pixels are filled in. SetModelTexture takes this average as the
  // material's colour.
  texture.UpdateAverageColour();
  return {};
}

}  // namespace

// ---- The model in the picture -----------------------------------------------------

std::string ModelModule::StampModel(int32_t x, int32_t y) {
  View* view = PalettePictureInFront();
  if (!view) return "put a palette picture in front to stamp the model into.";
  const ModelWindowState& w = window;
  Model3D model = w.Model();
  // With an animation chosen, the model is posed afresh from the scene at time 0, so the looks set
  // in the window have to be copied onto it. A number outside the scene's animations leaves the
  // window's model as it is.
  if (w.animation >= 0 && size_t(w.animation) < w.scene->animations.size()) {
    model = PoseScene(*w.scene, w.animation, 0);
    model.CopyLooksFrom(w.Model());
  }
  // The turn comes after the animation pose and before the part poses, so the part poses act on
  // the model already turned.
  if (w.zUp) TurnZUpToYUp(model);
  model.ApplyPartPoses(w.poses);
  const Document& d = *view->session->document;
  const std::vector<Rgb> palette = context_.ShownPalette(view);
  // Works on a copy, so the angle, outline and colour number choices for the stamp don't change
  // the window's own settings.
  ModelRenderSettings settings = w.settings;
  settings.yaw = w.startAngle;
  settings.outlineColour = PictureOutlineColour(palette, d.seeThrough, true);
  settings.textureColourNumbers = true;
  const std::vector<uint8_t> numbers = RasteriseModel(model, settings, palette, d.seeThrough);
  const int32_t width = std::max(settings.width, 1), height = std::max(settings.height, 1);
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4, 0);
  for (size_t i = 0; i < numbers.size() && i * 4 < rgba.size(); ++i) {
    // See-through pixels keep the zeros of the buffer and so stay transparent. Skipping on an
    // empty palette also keeps size() - 1 below from wrapping round.
    if (numbers[i] == d.seeThrough || palette.empty()) continue;
    // Numbers past the palette take its last colour: 200 with 16 colours uses entry 15.
    const Rgb c = palette[std::min<size_t>(numbers[i], palette.size() - 1)];
    rgba[i * 4] = c.r;
    rgba[i * 4 + 1] = c.g;
    rgba[i * 4 + 2] = c.b;
    rgba[i * 4 + 3] = 255;
  }
  if (!selection_.PlaceRgbaAsLayer(*view, rgba, uint32_t(width), uint32_t(height), x, y, w.name,
                             "3D model into the picture"))
    return "it couldn't be put in (the picture's layers are full?).";
  return {};
}

// Puts a live model object on a new layer. The object refers by id to an asset in the document,
// which holds the model's data with the window's current colours and textures; an equal asset
// already there is reused. Passing kCentreObject for x or y centres that direction. Returns empty
// text when it worked.
std::string ModelModule::Model3DToLayer(int32_t x, int32_t y) {
  const ModelWindowState& w = window;
  if (!w.open || !w.Loaded() || w.asset.data.empty()) return "open a 3D model first.";
  View* view = context_.ActiveView();
  if (!view || !CanvasToEdit(view->session, tools_))
    return "the picture can't be changed now.";
  if (!view->session->Kind().Has(ContentPart::Pixels) || !view->session->document)
    return "put a picture in front to put the model in.";
  Session& session = *view->session;
  Document& d = *session.document;

  // The copy takes its colours and textures from the window's present state, so changes made since
  // loading go with it. Colours are pushed in material order, so a colour's position is its
  // material's number.
  ModelAsset asset = w.asset;
  asset.colours.clear();
  for (const Material3D& m : w.Model().materials) asset.colours.push_back(m.colour);
  asset.textures.clear();
  for (const MaterialTexture& t : w.userTextures) asset.textures.push_back(ToAssetTexture(t));
  // The new layer is one step of the whole picture.
  std::string refusal;
  // The code inside can't return the message itself, so it leaves it in refusal, which is checked
  // after the step ends.
  context_.UndoAround(cmd::UndoScope::Document, &session, "Live 3D layer", {}, [&] {
    int32_t assetId = 0;
    for (const ModelAsset& existing : d.modelAssets) {
      // Takes on the candidate's id before comparing, so a difference in ids alone can't make two
      // equal assets look different.
      asset.id = existing.id;
      if (asset == existing) {
        assetId = existing.id;
        break;
      }
    }

    LayerObject object;
    object.kind = LayerObject::Model;
    object.width = std::clamp(w.settings.width, 1, 2048);
    object.height = std::clamp(w.settings.height, 1, 2048);
    // Halves the space left over: a 200 wide object in a 320 wide picture starts at 60, and a 400
    // wide one at -40, overhanging both sides alike.
    object.x = x == kCentreObject ? (d.width - object.width) / 2 : x;
    object.y = y == kCentreObject ? (d.height - object.height) / 2 : y;
    object.yaw = w.startAngle;
    object.pitch = w.settings.pitch;
    object.zoom = w.settings.zoom;
    object.lightYaw = w.settings.lightYaw;
    object.lightPitch = w.settings.lightPitch;
    object.ambient = w.settings.ambient;
    object.animation = w.animation >= 0 && size_t(w.animation) < w.scene->animations.size() ? w.animation : -1;
    object.time = 0;
    object.perspective = w.settings.perspective;
    object.dither = w.settings.dither;
    object.outline = PictureOutlineColour(context_.ShownPalette(view), d.seeThrough, false);
    object.parts = w.poses;

    // Done before the asset is stored, so a full picture is refused without leaving an unused
    // asset in the document.
    const int32_t layer = d.AddLayer(w.name.empty() ? "3D model" : w.name);
    if (layer < 0) {
      refusal = "the picture has as many layers as it can have.";
      return;
    }
    // Zero means no equal asset was found. A new one gets the highest id plus one, so ids 1, 2 and
    // 5 give 6, and the first asset of a document gets 1.
    if (assetId == 0) {
      for (const ModelAsset& existing : d.modelAssets) assetId = std::max(assetId, existing.id);
      ++assetId;
      asset.id = assetId;
      d.modelAssets.push_back(std::move(asset));
    }
    object.modelId = assetId;
    d.layers[size_t(layer)].kind = LayerKind::Objects;
    d.RenderGeneratedLayer(layer);
    ++d.layersVersion;
    d.layers[size_t(layer)].objects.push_back(object);
    d.RenderGeneratedLayer(layer);
    // FollowLiveTextures compares this counter, so textures that follow this picture are read
    // again after the change.
    ++session.editCounter;
  });
  if (!refusal.empty()) return refusal;
  // The model is the first object on its new layer.
  edit_.selectedObject = 0;
  context_.SetStatus("Put " + w.name +
                 " on a live 3D layer: turn, light or pose it any time in the Layers panel (Flatten makes it pixels).");
  return {};
}

// ---- Textures -------------------------------------------------------------------

std::string ModelModule::SetModelTexture(int32_t material, int32_t source, const std::string& path) {
  ModelWindowState& w = window;
  if (!w.Loaded()) return "open a 3D model first.";
  if (material < 0 || size_t(material) >= w.Model().materials.size())
    return "the model has no colour " + std::to_string(material) + ".";
  // Source 0 reads the picture in front and 1 reads the file at path. Taking a texture off, source
  // 2, leaves this one unfilled, which the size check below turns into texture -1.
  MaterialTexture choice;
  choice.material = material;
  const View* view = PictureInFront();
  if (source == 1) {
    std::vector<uint8_t> bytes;
    std::string ignored;
    if (!ReadFileBytes(PathFromUtf8(path), bytes, ignored)) return "the file couldn't be read.";
    if (!DecodeTexture(bytes, choice.texture))
      return "that image couldn't be read (PNG, JPEG, BMP, GIF or TIFF, up to 4096 x 4096).";
  } else if (source == 0) {
    // A missing view comes back as an error here, so the live entry below can use the view without
    // checking it again.
    const std::string error = TextureFromPicture(context_, view, choice.texture);
    if (!error.empty()) return error;
  }
  // Each material has one entry at most, so the old one goes before the new one is added. The live
  // entry goes too, whatever the source, so a material given a file or no texture stops following
  // a picture.
  std::erase_if(w.userTextures, [material](const MaterialTexture& t) { return t.material == material; });
  std::erase_if(w.liveTextures, [material](const ModelWindowState::LiveTexture& t) { return t.material == material; });
  if (source == 0)
    w.liveTextures.push_back({material, view->session->id, view->session->editCounter,
                              view->session->Head().paletteVersion});
  w.userTextures.push_back(choice);
  Model3D& model = w.EditModel();
  Material3D& m = model.materials[size_t(material)];
  const Texture3D& texture = choice.texture;
  if (texture.width < 1 || texture.height < 1) {
    m.texture = -1;
  } else {
    // Adds a slot instead of writing over the old one, so another material using that slot keeps
    // its texture. With three textures already there, the new index is 3.
    model.textures.push_back(texture);
    m.texture = int32_t(model.textures.size()) - 1;
    m.colour = texture.average;
    // The model's own texture coordinates are kept if even one triangle of the material has them;
    // box projection is only for a material with none.
    const bool anyUv = std::any_of(model.triangles.begin(), model.triangles.end(), [material](const Triangle3D& t) {
      return t.material == material && t.hasUv;
    });
    if (!anyUv) model.BoxProjectUVs(material, w.zUp);
  }
  w.renderKey = 0;
  context_.SetStatus(source == 2 ? "Took the texture off " + m.name + "."
                             : "Put a " + std::to_string(texture.width) + " x " + std::to_string(texture.height) +
                                   " texture on " + m.name + ".");
  return {};
}

// Brings textures taken from open pictures up to date. Each live entry remembers the session's
// edit counter and palette version, and the pixels are read again only when either has moved on.
void ModelModule::FollowLiveTextures() {
  ModelWindowState& w = window;
  if (!w.Loaded()) return;
  for (ModelWindowState::LiveTexture& live : w.liveTextures) {
    View* view = nullptr;
    // One session can be in several views. The first match is taken, but the active view replaces
    // it if it shows the same session, since the layer mask and shown palette are asked for by
    // view.
    for (const auto& v : context_.Views())
      if (v->session && v->session->id == live.sessionId && (!view || v.get() == context_.ActiveView())) view = v.get();
    // With its picture closed, the texture keeps its last pixels and the entry stays in the list.
    if (!view || !view->session->document) continue;
    if (view->session->editCounter == live.editCounter &&
        view->session->Head().paletteVersion == live.paletteVersion)
      continue;
    // Noted before the update is tried, so one that fails, say with the selection outside the
    // picture, waits for the next change instead of being tried on every call.
    live.editCounter = view->session->editCounter;
    live.paletteVersion = view->session->Head().paletteVersion;
    if (size_t(live.material) >= w.Model().materials.size()) continue;
    // The slot is -1 for a material without a texture, and then there is nothing to update.
    const int32_t slot = w.Model().materials[size_t(live.material)].texture;
    if (slot < 0 || size_t(slot) >= w.Model().textures.size()) continue;
    Texture3D texture;
    if (!TextureFromPicture(context_, view, texture).empty()) continue;
    // The material keeps its texture slot; only the pixels follow.
    w.EditModel().textures[size_t(slot)] = texture;
    // Model3DToLayer builds its asset from this list, so it needs the new pixels as well as the
    // model.
    for (MaterialTexture& t : w.userTextures)
      if (t.material == live.material) t.texture = texture;
    w.renderKey = 0;
  }
}

// ---- Cubes from tiles --------------------------------------------------------------

std::string ModelModule::MakeCubes(int32_t tileWidth, int32_t tileHeight, const CubesView& view) {
  const View* front = PictureInFront();
  if (!front) return "put a picture of tiles in front.";
  const Document& source = *front->session->document;
  std::string error;
  std::unique_ptr<Document> doc = CubesFromTiles(source, tileWidth, tileHeight, view, error);
  if (!doc) return error;
  // Reached only once CubesFromTiles has accepted the tile size. Part tiles at the edge don't
  // count: a picture 130 x 64 with 16 x 16 tiles has 8 across and 4 down, so 32 cubes.
  const int32_t across = source.width / tileWidth, down = source.height / tileHeight;
  // The new document is divided by the same counts, so a result 256 wide with 8 across has cells
  // 32 wide. The grid set below then falls on the cubes' edges.
  const int32_t cellWidth = doc->width / std::max(across, 1), cellHeight = doc->height / std::max(down, 1);
  // Has to be set before the move, after which doc no longer holds the document.
  doc->changed = true;
  Session* session = context_.OpenCanvas(std::move(doc), "Cubes");
  session->gridWidth = cellWidth;
  session->gridHeight = cellHeight;
  session->gridShown = true;
  context_.SetStatus("Made " + std::to_string(across * down) + " cubes, " + std::to_string(cellWidth) + " x " +
                 std::to_string(cellHeight) +
                 " each, in the same order as the tiles (Tiles > Make tile set from this image cuts them into a set).");
  return {};
}

// ---- Voxels and picture layers ----------------------------------------------------

std::string ModelModule::OpenVoxAsLayers(const std::string& pathText) {
  const std::filesystem::path path = PathFromUtf8(pathText);
  std::vector<uint8_t> bytes;
  std::string error;
  if (!ReadFileBytes(path, bytes, error)) return "the file couldn't be read.";
  VoxFile file;
  if (!LoadVox(bytes, file, error)) return error;
  std::unique_ptr<Document> doc = VoxToLayers(file, error);
  if (!doc) return error;
  doc->changed = true;
  const std::string stem = PathToUtf8(path.stem());
  // Counted now because the document is moved into the canvas on the next line, and the status
  // text still needs the number.
  const size_t layers = doc->layers.size();
  context_.OpenCanvas(std::move(doc), stem + " slices");
  context_.SetStatus("Opened " + stem + ".vox as " + std::to_string(layers) +
                 " layers, a layer a slice (the bottom layer the lowest)" +
                 (file.models.size() == 1
                      ? std::string(".")
                      : " (its first model of " + std::to_string(file.models.size()) + ")."));
  return {};
}

// Turns the picture in front into voxels, builds the whole file in memory and only then writes it,
// so a picture that can't be converted never touches the file on disk.
std::string ModelModule::SaveLayersAsVox(const std::string& pathText) {
  const View* view = PictureInFront();
  if (!view) return "put a picture in front.";
  VoxFile file;
  std::string error;
  if (!LayersToVox(*view->session->document, file, error)) return error;
  const std::vector<uint8_t> bytes = WriteVox(file);
  const std::filesystem::path path = PathFromUtf8(pathText);
  // Through the safe writer, so a failed save leaves the file that was there whole.
  std::string writeError;
  if (!WriteFileSafely(path, bytes, writeError)) return "the file couldn't be written.";
  const VoxModel& m = file.models[0];
  context_.SetStatus("Saved " + PathToUtf8(path.filename()) + ": " + std::to_string(m.size[0]) + " x " +
                 std::to_string(m.size[1]) + " x " + std::to_string(m.size[2]) +
                 " voxels, a slice for each layer shown.");
  return {};
}

// Builds the same .vox bytes as SaveLayersAsVox, but hands them straight to the model loader. The
// ".vox" tells it the format, and the file reader is left empty as the bytes come from memory.
std::string ModelModule::LayersToModel() {
  const View* view = PictureInFront();
  if (!view) return "put a picture in front.";
  const Session& session = *view->session;
  VoxFile file;
  std::string error;
  if (!LayersToVox(*session.document, file, error)) return error;
  // The file's name comes first, then the session's, then "Layers": a picture saved as tree.png
  // gives "tree voxels".
  std::string name = !session.Head().path.empty() ? PathToUtf8(session.Head().path.stem())
                     : !session.name.empty()         ? session.name
                                                     : std::string("Layers");
  name += " voxels";
  if (!LoadModel3DData(WriteVox(file), ".vox", name, ModelFileReader(), error)) return error;
  // Set only after a successful load, so a refused one leaves the window's palette choice alone.
  window.usePicturePalette = true;
  context_.SetStatus(
      "The picture's layers as a 3D model, a layer a slice: turn it, light it, make frames, or put it on a live 3D "
      "layer.");
  return {};
}

}  // namespace qrl
