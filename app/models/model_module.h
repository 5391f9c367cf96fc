#pragma once
// The 3D model window's state and the operations on it: loading a model,
// rendering its frames and the preview sheet, making a picture of the frames,
// saving the model, putting it into a picture (stamped or as a live 3D
// layer), its textures, the live 3D objects' edits, and voxels as picture
// layers. The window (panels/models/model_windows.cpp) and the model and voxel
// commands (app/models/model_commands.cpp) both work through it; nothing here needs
// a window.
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "document/model_asset.h"
#include "document/tile_cubes.h"
#include "model3d/model3d.h"
#include "model3d/rasteriser.h"

#include "app/module.h"
#include "commands/arg_map.h"

namespace qrl {

class Document;
class PictureModule;
class SelectionModule;
struct EditState;
struct PaintTools;
struct View;

struct ModelWindowState {
  ModelAsset asset;  // the loaded file kept whole, with the side files read while loading
  std::vector<MaterialTexture> userTextures;  // textures put on materials by hand
  std::vector<PosePart> poses;                // by part number
  bool open = false;
  bool zUp = false;
  bool usePicturePalette = false;
  std::string name;
  ModelRenderSettings settings;
  int32_t directions = 2;  // 0, 1, 2, 3: 1, 4, 8, 16 directions
  int32_t outline = 1;     // 0 none, 1 darkest colour, 2 left colour
  int32_t colourCount = 32;
  int32_t seeThrough = 0;
  float startAngle = 0;
  uint64_t renderKey = 0;
  std::vector<std::vector<uint8_t>> frames;   // direction after direction, its moments together
  std::vector<std::vector<int32_t>> partMaps; // filled only with partsOnLayers
  // The glTF scene as read, for its animations; shared with the renders of
  // its frames under way, never changed once read.
  std::shared_ptr<const Scene3D> scene = std::make_shared<const Scene3D>();
  int32_t animation = -1;
  int32_t framesPerDirection = 8;
  int32_t renderedDirections = 1;
  int32_t renderedMoments = 1;
  bool loops = true;
  bool partsOnLayers = false;
  std::vector<Rgb> palette;
  // The preview sheet as RGBA rows from the top; the window puts it on the
  // graphics card whenever `previewVersion` moves.
  std::vector<uint8_t> previewPixels;
  int32_t previewWidth = 0, previewHeight = 0;
  uint64_t previewVersion = 0;
  // The sheet on the graphics card (made by the window) and the version it shows.
  uint32_t preview = 0;
  uint64_t previewShown = 0;
  // Materials whose texture is the picture in front: the texture follows the
  // picture while it is painted (session id, its edit counter when taken).
  struct LiveTexture {
    int32_t material = 0;
    int32_t sessionId = 0;
    uint64_t editCounter = 0;
    uint64_t paletteVersion = 0;
  };
  std::vector<LiveTexture> liveTextures;

  // The open model, shared with the renders of its frames under way: an edit
  // copies it first while a render still holds it.
  const Model3D& Model() const { return *model_; }
  Model3D& EditModel();
  void SetModel(Model3D model) { model_ = std::make_shared<Model3D>(std::move(model)); }
  std::shared_ptr<const Model3D> SharedModel() const { return model_; }

  bool Loaded() const { return !model_->triangles.empty(); }
  // 1, 4, 8 or 16.
  int32_t DirectionCount() const;

 private:
  std::shared_ptr<Model3D> model_ = std::make_shared<Model3D>();
};

// True when the extension, lower-cased, is .stl, .obj, .gltf, .glb or .vox.
bool IsModelFile(const std::string& path);

// The tiles.blocks3d line that makes the cubes of `view` from tiles of this
// size (the 3D cubes window's Make the cubes).
std::string CubesLine(int32_t tileWidth, int32_t tileHeight, const CubesView& view);

// The value of x or y that centres a live 3D object on that axis.
inline constexpr int32_t kCentreObject = std::numeric_limits<int32_t>::min();

// The window's frames as one render made them.
struct RenderedModelFrames {
  std::vector<std::vector<uint8_t>> frames;
  std::vector<std::vector<int32_t>> partMaps;
  int32_t directions = 1, moments = 1;
  std::vector<Rgb> palette;
  int32_t seeThrough = 0;
  int32_t width = 1, height = 1;
};

class ModelModule : public Module {
 public:
  // Its commands, menu entries and frame parts (app/module.h).
  void Register(ModuleContext& context) override;
  // Its file kinds (formats/file_kinds.h), added through the context as the
  // App is made, in the registry's order (AddModuleFileKinds).
  void AddFileKinds();

  // It reaches the program through `context`; it reads the drawing colours
  // and waits for a held stroke (`tools`), sets the chosen object (`edit`),
  // edits a layer's objects through `picture` and places a render as a layer
  // through `selection`.
  ModelModule(ModuleContext& context, PaintTools& tools, EditState& edit, PictureModule& picture,
              SelectionModule& selection)
      : context_(context), tools_(tools), edit_(edit), picture_(picture), selection_(selection) {}
  ~ModelModule();
  ModelModule(const ModelModule&) = delete;
  ModelModule& operator=(const ModelModule&) = delete;

  // The model and voxel commands.
  void RegisterModelCommands();
  void RegisterVoxelCommands();

  ModelWindowState window;
  // Set by the window each frame: the left mouse button is held (a slider
  // being dragged), so its render waits for the release.
  bool leftButtonHeld = false;

  // Loading (the Open dialog, a path, bytes with a side-file reader). The
  // loaders answer false with a sentence in `error` and keep the model the
  // window held.
  void MenuOpenModel();
  void OpenModel(const std::string& path);
  bool LoadModel3DPath(const std::string& path, std::string& error);
  // The bytes are kept with the model (moved in, not copied).
  bool LoadModel3DData(std::vector<uint8_t> bytes, const std::string& extension, const std::string& name,
                       const ModelFileReader& files, std::string& error);

  // Renders every frame the settings ask for when an input changed. A
  // window's call waits while the left mouse button is held, and renders on
  // a thread of its own: the frames show at a later call once made. Any
  // other call renders at once (after the window's render in progress).
  void RenderModelFrames(bool fromWindow);
  // A new picture of the rendered frames, opened in a new canvas.
  void MakeModelFrames();
  // The invoke step of model.save: asks for the file to save the model in,
  // as OBJ (format=obj) or STL; false when the question was given up.
  bool AskModelFile(cmd::ArgMap& args) const;
  // model.open's invoke step: the Open dialog for a model when no path is given.
  bool AskModelToOpen(cmd::ArgMap& args) const;
  // The model written to `path` as OBJ (with its MTL beside it) or STL; false
  // when a write failed.
  bool WriteModelFile(const std::string& path, bool obj);

  // The model as a live 3D object on a new layer of the picture in front;
  // empty on success, else the reason.
  std::string Model3DToLayer(int32_t x, int32_t y);
  // The model rendered once into a new layer at (x, y); empty or the reason.
  std::string StampModel(int32_t x, int32_t y);
  // Material `material`'s texture from the picture in front (0), an image
  // file (1) or none (2); empty or the reason.
  std::string SetModelTexture(int32_t material, int32_t source, const std::string& path);
  // Takes the picture-in-front textures again when their picture changed.
  void FollowLiveTextures();

  // The "3D cubes from tiles" window's settings, and making the cubes of the
  // picture in front as a new canvas (an empty text, or the reason).
  bool cubesOpen = false;
  int32_t cubesTileWidth = 16, cubesTileHeight = 16;
  CubesView cubes;
  std::string MakeCubes(int32_t tileWidth, int32_t tileHeight, const CubesView& view);

  // Voxels and picture layers; each answers an empty text or the reason.
  std::string OpenVoxAsLayers(const std::string& path);
  std::string SaveLayersAsVox(const std::string& path);
  std::string LayersToModel();

  // The still model as rendered: Z turned up when asked, parts posed.
  Model3D StillModel() const;
  // The outline colour number of a render in the picture in front
  // (forStamp: the left colour capped to the palette; "darkest" with no
  // candidate gives -1 for a stamp, 0 for a live layer).
  int32_t PictureOutlineColour(const std::vector<Rgb>& palette, int32_t seeThrough, bool forStamp) const;

  // The active view when it shows a picture (not a map), or null.
  View* PictureInFront() const;
  // The active view when it shows a palette picture (not a map, not true
  // colour), or null.
  View* PalettePictureInFront() const;

 private:
  void BuildPreview(int32_t width, int32_t height);
  // Shows the window's render in progress when it has ended (or, with
  // `wait`, once it ends); true while it is still running.
  bool TakeRenderedFrames(bool wait);

  ModuleContext& context_;
  PaintTools& tools_;
  EditState& edit_;
  PictureModule& picture_;
  SelectionModule& selection_;
  std::future<RenderedModelFrames> pending_;
  // The model, scene and file the window showed before the last open, being
  // freed on a thread of their own.
  std::future<void> released_;
};

// Decodes a texture of a kind other than PNG and BMP (GIF, JPEG, TIFF, WebP,
// HEIC), up to 4096 a side; the models' texture decoder hook.
bool DecodeOtherTexture(const std::vector<uint8_t>& bytes, Texture3D& texture);

// Turns every vertex (x, y, z) into (x, z, -y): a Z-up model Y up.
void TurnZUpToYUp(Model3D& model);

}  // namespace qrl
