// Loading a model into the 3D model window, rendering its frames and the
// preview sheet, making a picture of them, and saving the model.
#include "app/models/model_module.h"

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <system_error>

#include "base/thread_guard.h"
#include "app/command_invoke.h"
#include "app/content_kind.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/window_hooks.h"
#include "formats/file_kinds.h"
#include "app/file_type.h"
#include "base/utf8.h"
#include "base/worker_pool.h"
#include "export/gif_reader.h"
#include "formats/registry.h"
#include "export/platform_codecs.h"
#include "machines/builtin_systems.h"
#include "model3d/gltf.h"
#include "model3d/pose.h"
#include "model3d/read_model.h"
#include "model3d/stl_obj.h"
#include "platform/safe_file.h"

namespace qrl {

namespace {

// Extensions are compared as lower-case text, so ".STL" and ".stl" pick the same reader. The cast
// to unsigned char matters: std::tolower is undefined for negative values, which a plain char can
// hold for UTF-8 bytes.
std::string LowerCaseText(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The frames' palette's darkest colour other than the see-through one; -1
// when there is none.
int32_t DarkestPaletteColour(const std::vector<Rgb>& palette, int32_t seeThrough) {
  // -1 doubles as "nothing found yet", so the first colour that counts is taken whatever its
  // brightness.
  int32_t best = -1;
  int32_t bestValue = 0;
  for (size_t i = 0; i < palette.size(); ++i) {
    if (int32_t(i) == seeThrough) continue;
    // Weighted brightness, with green counting most: pure blue gives 255, pure red 765 and pure
    // green 1530, so blue counts as darkest of the three. On a tie the lower number stays, since
    // only a smaller value replaces the best.
    const int32_t value = 3 * palette[i].r + 6 * palette[i].g + palette[i].b;
    if (best < 0 || value < bestValue) {
      best = int32_t(i);
      bestValue = value;
    }
  }
  return best;
}

// A running hash of everything a render depends on. Each value is mixed in by xor and multiply, so
// the order of the Add calls matters as well as the values.
struct RenderFingerprint {
  uint64_t h = 14695981039346656037ull;
  void Add(uint32_t value) { h = (h ^ value) * 1099511628211ull; }
  // Floats go in by their bit pattern, so no change is too small to count; 0.0 and -0.0 also count
  // as different.
  void Add(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    Add(bits);
  }
  void Add(int32_t value) { Add(uint32_t(value)); }
  // True and false get words of their own, so a flag does not hash like the integers 1 and 0.
  void Add(bool value) { Add(uint32_t(value ? 0x5A000001u : 0x5A000000u)); }
};

}  // namespace

// Copy on write: while a render or another holder shares the model, the change goes to a fresh
// copy and the holder keeps the old one unchanged. Changing the model by another path would alter
// it under a render running on its own thread.
Model3D& ModelWindowState::EditModel() {
  if (model_.use_count() > 1) model_ = std::make_shared<Model3D>(*model_);
  return *model_;
}

int32_t ModelWindowState::DirectionCount() const {
  // Settings 0, 1 and 2 give 1, 4 and 8 directions; every other value gives 16.
  return directions == 0 ? 1 : directions == 1 ? 4 : directions == 2 ? 8 : 16;
}

bool IsModelFile(const std::string& path) {
  return FindFormatForPath(PathFromUtf8(path), Contents(FileContent::Model), FormatUse::Read) != nullptr;
}

// The see-through colour number a GIF's first image names; -1 for none.
int32_t GifSeeThrough(const std::vector<uint8_t>& b) {
  // The fixed part of a GIF, its header and screen descriptor, takes 13 bytes; the blocks start
  // after it and after the global colour table, if there is one.
  if (b.size() < 13) return -1;
  size_t at = 13;
  // The low three bits give the table's size: 7 means 2^8 = 256 colours of 3 bytes, and 3 << 8 is
  // those 768 bytes.
  if (b[10] & 0x80) at += 3u << ((b[10] & 7) + 1);
  // Walks the extension blocks that come before the first image. Anything else, such as the image
  // itself, ends the search with -1.
  while (at + 1 < b.size() && b[at] == 0x21) {
    // A graphic control extension has four data bytes; bit 0 of the first says whether the last
    // one names a see-through colour.
    if (b[at + 1] == 0xF9 && at + 6 < b.size() && b[at + 2] == 4) return (b[at + 3] & 1) ? b[at + 6] : -1;
    at += 2;
    while (at < b.size() && b[at] != 0) at += size_t(b[at]) + 1;
    // Steps over the zero byte that closes the chain of sub-blocks, so that the next extension is
    // looked for in the right place.
    ++at;
  }
  return -1;
}

// Texture kinds besides PNG and BMP (which DecodeTexture reads itself): GIF
// through our own reader, JPEG, TIFF, WebP and HEIC (and a BMP our reader
// refused) through the system's libraries.
bool DecodeOtherTexture(const std::vector<uint8_t>& bytes, Texture3D& texture) {
  // Cleared first, so a picture that can't be read leaves an empty texture and not the caller's
  // earlier one.
  texture = Texture3D{};
  DecodedImage picture = DecodedImage::Prepared(4096);
  std::string error;
  // The four letters are shared by both GIF kinds, GIF87a and GIF89a.
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "GIF8", 4) == 0) {
    std::unique_ptr<Document> gif = ReadGif(bytes, error);
    // The same limit of 4096 that the other kinds get through Prepared is checked by hand here,
    // since the GIF reader isn't given it.
    if (!gif || gif->width > 4096 || gif->height > 4096) return false;
    picture.width = gif->width;
    picture.height = gif->height;
    picture.isPalette = true;
    picture.indices = gif->FlattenCurrentFrame(gif->VisibleLayerMask());
    picture.palette = gif->palettes[0].colours;
    picture.seeThrough = GifSeeThrough(bytes);
  } else if (!codec::ReadPictureBytes(bytes, picture, error)) {
    return false;
  }
  return TextureFromPicture(picture.width, picture.height, picture.isPalette, picture.indices, picture.palette,
                            picture.seeThrough, picture.rgba, texture);
}

void TurnZUpToYUp(Model3D& model) {
  // A quarter turn about the x axis: up, (0, 0, 1), becomes (0, 1, 0), and (0, 1, 0) becomes (0,
  // 0, -1). It is a turn and not a mirror image, so triangles keep their winding. Calling it twice
  // would turn the model upside down.
  for (Vec3& v : model.vertices) v = {v.x, v.z, -v.y};
}

// ---- Loading ----------------------------------------------------------------

void ModelModule::MenuOpenModel() {
  cmd::ArgMap args;
  if (!AskModelToOpen(args)) return;
  OpenModel(args["path"]);
}

// On success the chosen file is in args["path"], where MenuOpenModel picks it up; false means that
// there is nothing to open.
bool ModelModule::AskModelToOpen(cmd::ArgMap& args) const {
  PathQuestion q;
  q.title = "Open a 3D model";
  q.types = {{"3D models (*.stl, *.obj, *.gltf, *.glb, *.vox)", "*.stl;*.obj;*.gltf;*.glb;*.vox"}, {"All files", "*.*"}};
  q.save = false;
  return AskForPath(context_, std::move(q))(args);
}

void ModelModule::OpenModel(const std::string& path) {
  std::string error;
  if (!LoadModel3DPath(path, error)) context_.ShowWarning("Couldn't open the model", error);
}

// Reads the file and works out its extension, name and folder, then leaves the rest to
// LoadModel3DData, which knows nothing of paths and gets side files through the reader passed to
// it.
bool ModelModule::LoadModel3DPath(const std::string& pathText, std::string& error) {
  const std::filesystem::path path = PathFromUtf8(pathText);
  std::vector<uint8_t> bytes;
  std::string readError;
  if (!ReadFileBytes(path, bytes, readError)) {
    error = "The file couldn't be read.";
    return false;
  }
  // The extension keeps its leading dot, as in ".glb"; LoadModel3DData compares it in that form.
  const std::string extension = LowerCaseText(PathToUtf8(path.extension()));
  const std::string name = PathToUtf8(path.stem());
  const std::filesystem::path folder = path.parent_path();
  // Side files come from the model's folder tree only.
  const ModelFileReader files = [folder](const std::string& sideName, std::vector<uint8_t>& out) {
    if (sideName.size() >= 2 && sideName.find("..") != std::string::npos) return false;
    std::string local = sideName;
    // Model files often name textures with backslashes; "skins\a.png" is looked up as
    // "skins/a.png".
    std::replace(local.begin(), local.end(), '\\', '/');
    std::string ignored;
    return ReadFileBytes(folder / PathFromUtf8(local), out, ignored);
  };
  return LoadModel3DData(std::move(bytes), extension, name, files, error);
}

namespace {

// A model as a window showed it, with its scene and file.
struct ShownModel {
  std::shared_ptr<const Model3D> model;
  std::shared_ptr<const Scene3D> scene;
  ModelAsset asset;
};

// Drops `shown` on a thread of its own, once the one before has ended; here
// when no thread can be had.
void FreeOffThread(std::future<void>& released, std::shared_ptr<ShownModel> shown) {
  // One release at a time, so loading several large models in a row doesn't pile up threads and
  // memory.
  if (released.valid()) released.wait();
  try {
    // The reset inside the call is what puts the work on the new thread. Left to the closure's own
    // end, the last share could go when the future is replaced, on the thread that loads. If the
    // thread can't start, the closure is destroyed here and frees the model with it.
    released = std::async(std::launch::async, [shown = std::move(shown)]() mutable { shown.reset(); });
  } catch (const std::system_error&) {
  }
}

}  // namespace

bool ModelModule::LoadModel3DData(std::vector<uint8_t> bytes, const std::string& extension,
                                  const std::string& name, const ModelFileReader& files, std::string& error) {
  // Everything is read into locals first. The window is changed only once the model has been read,
  // so every failing return leaves the model it shows as it was.
  ModelAsset asset;
  asset.name = name;
  asset.extension = extension;
  // These two kinds are taken as Z up; the turn to Y up is made later, on copies, and the loaded
  // vertices stay as read.
  asset.zUp = extension == ".stl" || extension == ".vox";
  // Every side file the reader asks for is kept with the asset, once.
  const ModelFileReader recording = [&asset, &files](const std::string& sideName, std::vector<uint8_t>& out) {
    // A missing reader counts as a missing file, so a model can be loaded from bytes alone as long
    // as it needs nothing else.
    if (!files || !files(sideName, out)) return false;
    const bool known = std::any_of(asset.sideFiles.begin(), asset.sideFiles.end(),
                                   [&](const auto& side) { return side.first == sideName; });
    if (!known) asset.sideFiles.emplace_back(sideName, out);
    return true;
  };
  // A glTF's buffers read the side files where the asset keeps them.
  const ModelFileLender lending = [&asset, &files](const std::string& sideName) -> const std::vector<uint8_t>* {
    // A side file asked for twice is lent from the asset, without being read again.
    for (const auto& side : asset.sideFiles)
      if (side.first == sideName) return &side.second;
    std::vector<uint8_t> out;
    if (!files || !files(sideName, out)) return nullptr;
    asset.sideFiles.emplace_back(sideName, std::move(out));
    return &asset.sideFiles.back().second;
  };
  Model3D model;
  Scene3D scene;
  if (extension == ".gltf" || extension == ".glb") {
    if (!LoadGltfLent(bytes, extension == ".glb", lending, scene, error)) return false;
    // With -1, no animation, the scene gives the model as it stands still; the animated moments
    // are posed from the same scene when frames are rendered.
    model = PoseScene(scene, -1, 0);
    if (model.triangles.empty()) {
      error = "That glTF file has no triangles in its scene.";
      return false;
    }
  } else if (!ReadModelFile(bytes, extension, recording, model, error)) {
    return false;
  }
  // Moved only now, since the readers above still needed the bytes.
  asset.data = std::move(bytes);
  ModelWindowState& w = window;
  // What the window showed is freed on a thread of its own: giving a large
  // model's memory back takes about as long as reading one. A render under
  // way keeps its share of it until it ends.
  auto shown = std::make_shared<ShownModel>(ShownModel{w.SharedModel(), std::move(w.scene), std::move(w.asset)});
  // The old model, scene and file are already held by `shown`, so these replacements free nothing
  // large here.
  w.SetModel(std::move(model));
  w.scene = std::make_shared<const Scene3D>(std::move(scene));
  w.asset = std::move(asset);
  FreeOffThread(released_, std::move(shown));
  // The first animation is chosen when there is one. For files other than glTF the scene is empty,
  // which gives -1.
  w.animation = w.scene->animations.empty() ? -1 : 0;
  w.name = name;
  w.zUp = w.asset.zUp;
  // No render has the key 0, so the next call to RenderModelFrames is sure to see a change.
  w.renderKey = 0;
  // Poses and textures belong to the model before; kept, they would be applied to parts and
  // materials of the new one.
  w.poses.clear();
  w.userTextures.clear();
  w.liveTextures.clear();
  w.open = true;
  const size_t materials = w.Model().materials.size();
  const size_t animations = w.scene->animations.size();
  std::string text = "Loaded " + name + extension + ": " + std::to_string(w.Model().triangles.size()) +
                     " triangles, " + std::to_string(materials) + (materials == 1 ? " colour" : " colours");
  if (animations == 0)
    text += ".";
  else
    text += ", " + std::to_string(animations) + (animations == 1 ? " animation." : " animations.");
  context_.SetStatus(text);
  return true;
}

// ---- Rendering ----------------------------------------------------------------

View* ModelModule::PictureInFront() const {
  View* view = context_.ActiveView();
  const Session* picture = FrontWith(context_, ContentPart::Pixels);
  return view && picture && picture->document ? view : nullptr;
}

// Null also for a true-colour picture, since it has no palette that frames could be drawn in.
View* ModelModule::PalettePictureInFront() const {
  View* view = PictureInFront();
  return view && !view->session->Head().IsTrueColour() ? view : nullptr;
}

Model3D ModelModule::StillModel() const {
  Model3D still = window.Model();
  // The turn comes before the poses, as in RenderFrames, so that a part's moves and angles mean
  // the same in both.
  if (window.zUp) TurnZUpToYUp(still);
  still.ApplyPartPoses(window.poses);
  return still;
}

// Gives the outline's colour number in the given palette, or -1 for no outline. With no usable
// darkest colour a stamp goes without an outline, while other callers get 0. The left colour is
// held inside the palette only for a stamp: with 16 colours, 200 becomes 15 for a stamp and stays
// 200 otherwise.
int32_t ModelModule::PictureOutlineColour(const std::vector<Rgb>& palette, int32_t seeThrough, bool forStamp) const {
  if (window.outline == 1) {
    const int32_t darkest = DarkestPaletteColour(palette, seeThrough);
    return darkest >= 0 ? darkest : forStamp ? -1 : 0;
  }
  if (window.outline == 2) {
    const int32_t left = std::max(tools_.leftColour, 0);
    return forStamp ? std::min(left, std::max(int32_t(palette.size()) - 1, 0)) : left;
  }
  return -1;
}

namespace {

// What one render of the window's frames needs, copied so that it can run
// on a thread of its own while the window goes on drawing.
struct FramesJob {
  // A share and not a copy. It also raises the use count, which makes ModelWindowState::EditModel
  // work on a copy while this job lives.
  std::shared_ptr<const Model3D> model;
  // Set only for an animated job; nothing may read it otherwise.
  std::shared_ptr<const Scene3D> scene;
  std::vector<PosePart> poses;
  bool zUp = false;
  bool animated = false;
  int32_t animation = -1;
  int32_t moments = 1;
  bool loops = true;
  int32_t directions = 1;
  float startAngle = 0;
  bool partsOnLayers = false;
  bool pictureColours = false;
  std::vector<Rgb> picturePalette;
  int32_t pictureSeeThrough = 0;
  int32_t outline = 0;
  int32_t leftColour = 0;
  int32_t colourCount = 32;
  ModelRenderSettings settings;
};

// Works from the job alone and touches no window state, which is what lets it run on another
// thread. Frames come out direction by direction, with the moments of one direction side by side.
RenderedModelFrames RenderFrames(const FramesJob& job, bool parallel) {
  RenderedModelFrames out;
  // The shared model as it is, or a copy turned and posed.
  Model3D turned;
  // With no poses at all this is true as well, so a plain Y-up model is rendered in place without
  // copying it.
  const bool asIs = !job.zUp && std::all_of(job.poses.begin(), job.poses.end(),
                                            [](const PosePart& p) { return p.IsIdentity(); });
  if (!asIs) {
    turned = *job.model;
    if (job.zUp) TurnZUpToYUp(turned);
    turned.ApplyPartPoses(job.poses);
  }
  const Model3D& still = asIs ? *job.model : turned;
  std::vector<Model3D> models;
  if (job.animated) {
    const float duration = job.scene->animations[size_t(job.animation)].duration;
    // A loop leaves out its end, which looks like its start. For 2 seconds and 4 moments it shows
    // 0, 0.5, 1 and 1.5; without looping the steps are 3 and the last moment falls on 2. The lower
    // limit of 1 avoids a division by zero for a single moment.
    const int32_t steps = job.loops ? job.moments : std::max(job.moments - 1, 1);
    for (int32_t i = 0; i < job.moments; ++i) {
      Model3D posed = PoseScene(*job.scene, job.animation, float(i) / float(steps) * duration);
      // The posed model is built afresh from the scene, so the looks of the window's model have to
      // be brought over to it.
      posed.CopyLooksFrom(*job.model);
      if (job.zUp) TurnZUpToYUp(posed);
      posed.ApplyPartPoses(job.poses);
      models.push_back(std::move(posed));
    }
  }
  ModelRenderSettings settings = job.settings;
  // Off the frame thread the pool stays free for the frame's own work.
  settings.workers = parallel;
  if (job.pictureColours) {
    out.palette = job.picturePalette;
    out.seeThrough = job.pictureSeeThrough;
  } else {
    // The colours are picked once, from the still model, so that all moments and directions share
    // one palette.
    out.palette = ModelColours(still, settings, job.colourCount);
  }
  settings.textureColourNumbers = job.pictureColours;
  settings.outlineColour = -1;
  // The outline needs the finished palette, so it is settled after the colours. The user's left
  // colour means something only in the picture's palette; with the model's own colours, setting 2
  // uses colour number 1.
  if (job.outline == 1)
    settings.outlineColour = DarkestPaletteColour(out.palette, out.seeThrough);
  else if (job.outline == 2)
    settings.outlineColour =
        job.pictureColours ? std::clamp(job.leftColour, 0, std::max(int32_t(out.palette.size()) - 1, 0)) : 1;
  // What is rendered: the posed moments, or the still model.
  std::vector<const Model3D*> shown;
  // Pointers into `models` are taken only now that it has stopped growing; another push_back could
  // move its elements.
  for (const Model3D& m : models) shown.push_back(&m);
  if (!job.animated) shown.push_back(&still);
  Vec3 centre;
  float radius = 1;
  // One centre and radius for all the moments. Framed one by one, the model would change size and
  // jump about as the animation plays.
  if (job.animated) ModelBounds(models, centre, radius);
  else ModelBoundsOf(still, centre, radius);
  settings.fixedFraming = true;
  settings.framingCentre = {centre.x, centre.y, centre.z};
  settings.framingRadius = radius;

  const size_t count = size_t(job.directions) * shown.size();
  // Sized before the rendering starts, so each frame writes to its own slot and the workers need
  // no lock.
  out.frames.resize(count);
  if (job.partsOnLayers) out.partMaps.resize(count);
  auto render = [&](int k0, int k1) {
    // Each run of frames has its own copy, since the yaw changes from frame to frame and runs may
    // go on at the same time.
    ModelRenderSettings s = settings;
    for (int k = k0; k < k1; ++k) {
      // With 8 directions of 4 moments, frame 13 is direction 3, moment 1, and its yaw is 3 * 360
      // / 8 = 135 degrees plus the start angle.
      const size_t direction = size_t(k) / shown.size(), moment = size_t(k) % shown.size();
      s.yaw = float(direction) * 360.0f / float(job.directions) + job.startAngle;
      out.frames[size_t(k)] = RasteriseModel(*shown[moment], s, out.palette, out.seeThrough,
                                             job.partsOnLayers ? &out.partMaps[size_t(k)] : nullptr);
    }
  };
  // Off the frame thread the pool stays free for the frame's own work.
  if (parallel)
    ParallelFor(int(count), 1, render);
  else
    render(0, int(count));
  out.directions = job.directions;
  out.moments = int32_t(shown.size());
  out.width = std::max(settings.width, 1);
  out.height = std::max(settings.height, 1);
  return out;
}

}  // namespace

ModelModule::~ModelModule() {
  // A render still running is waited for before the module's members go.
  if (pending_.valid()) pending_.wait();
}

// Moves a finished render into the window and rebuilds the preview. True means only that one is
// still running and wasn't waited for; false covers both "taken" and "there was none".
bool ModelModule::TakeRenderedFrames(bool wait) {
  if (!pending_.valid()) return false;
  if (!wait && pending_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return true;
  // This empties pending_, so a result is taken once. For a deferred render, this call is also
  // what runs it, on the calling thread.
  RenderedModelFrames done = pending_.get();
  ModelWindowState& w = window;
  w.frames = std::move(done.frames);
  w.partMaps = std::move(done.partMaps);
  w.renderedDirections = done.directions;
  w.renderedMoments = done.moments;
  w.palette = std::move(done.palette);
  w.seeThrough = done.seeThrough;
  // Comes last because the preview is made from the window fields set just above.
  BuildPreview(done.width, done.height);
  return false;
}

// Brings the frames up to date if anything they depend on has changed. A call from the window
// starts a render and returns, and a later call picks up the result; a command gets its frames
// before this returns.
void ModelModule::RenderModelFrames(bool fromWindow) {
  ModelWindowState& w = window;
  // A render of the window's still running is shown when it ends; a render
  // asked for by a command waits for it.
  if (TakeRenderedFrames(!fromWindow)) return;
  if (!w.Loaded()) return;
  View* picture = PalettePictureInFront();
  // The choice is switched off for good, not just for this render, when no palette picture is in
  // front.
  if (!picture) w.usePicturePalette = false;
  const bool pictureColours = w.usePicturePalette && picture;
  const int32_t n = w.DirectionCount();
  const bool animated = w.animation >= 0 && size_t(w.animation) < w.scene->animations.size();
  const int32_t moments = animated ? std::clamp(w.framesPerDirection, 1, 64) : 1;
  const ModelRenderSettings& settings = w.settings;

  // Everything the frames are made from; the model is copied only when it changed.
  RenderFingerprint key;
  key.Add(w.colourCount);
  key.Add(pictureColours);
  key.Add(n);
  key.Add(w.zUp);
  for (float v : {float(settings.width), float(settings.height), settings.yaw, settings.pitch, settings.lightYaw,
                  settings.lightPitch, settings.ambient, settings.margin, settings.zoom, w.startAngle})
    key.Add(v);
  key.Add(settings.perspective);
  key.Add(settings.dither);
  key.Add(w.outline);
  // The left colour counts only when the outline uses it; otherwise picking another colour would
  // start a needless render.
  if (w.outline == 2 && pictureColours) key.Add(tools_.leftColour);
  for (const Material3D& m : w.Model().materials) {
    key.Add(m.texture);
    key.Add(uint32_t(m.colour.r) | uint32_t(m.colour.g) << 8 | uint32_t(m.colour.b) << 16);
  }
  key.Add(uint32_t(w.Model().textures.size()));
  // An edit, a palette change or another picture in front gives another key. The 64-bit edit
  // counter goes in as two halves.
  if (picture) {
    key.Add(uint32_t(picture->session->editCounter));
    key.Add(uint32_t(picture->session->editCounter >> 32));
    key.Add(uint32_t(picture->session->Head().paletteVersion));
    key.Add(uint32_t(picture->session->Head().serial));
    key.Add(picture->paletteSet);
  }
  key.Add(w.animation);
  key.Add(moments);
  key.Add(w.partsOnLayers);
  key.Add(w.loops);
  for (const PosePart& p : w.poses) {
    for (float v : {p.x, p.y, p.z, p.yaw, p.pitch, p.roll, p.scale}) key.Add(v);
    key.Add(p.pivot);
  }
  // 0 is kept to mean "must render", as set by a load, so a hash that happens to be 0 becomes 1.
  if (key.h == 0) key.h = 1;
  if (key.h == w.renderKey) return;
  // While the button is held, as in dragging, no new render is started. The key isn't stored yet,
  // so the change is still noticed after the button is let go.
  if (fromWindow && leftButtonHeld) return;
  // Stored before the render starts, so window calls made in the meantime don't ask for the same
  // frames again.
  w.renderKey = key.h;

  FramesJob job;
  job.model = w.SharedModel();
  if (animated) job.scene = w.scene;
  job.poses = w.poses;
  job.zUp = w.zUp;
  job.animated = animated;
  job.animation = w.animation;
  job.moments = moments;
  job.loops = w.loops;
  job.directions = n;
  job.startAngle = w.startAngle;
  job.partsOnLayers = w.partsOnLayers;
  job.pictureColours = pictureColours;
  if (pictureColours) {
    job.picturePalette = context_.ShownPalette(picture);
    job.pictureSeeThrough = picture->session->Head().seeThrough;
  }
  job.outline = w.outline;
  job.leftColour = tools_.leftColour;
  job.colourCount = w.colourCount;
  job.settings = settings;
  if (fromWindow) {
    // The window goes on drawing while its frames are made; they show when ready.
    // Out of memory on that thread, no frames come (and the program goes on).
    pending_ = std::async(std::launch::async, [job = std::move(job)] {
      RenderedModelFrames frames;
      // Rendered without the worker pool. If drawing fails, `frames` stays as it was made, with no
      // frames in it.
      RunGuarded("Drawing the model's frames", [&] { frames = RenderFrames(job, false); });
      return frames;
    });
    return;
  }
  // Deferred, so nothing runs until the next line asks for the result. That is why the job can be
  // captured by reference: it outlives the call. Both kinds of render then reach the window
  // through TakeRenderedFrames.
  pending_ = std::async(std::launch::deferred, [&job] { return RenderFrames(job, true); });
  TakeRenderedFrames(true);
}

void ModelModule::BuildPreview(int32_t width, int32_t height) {
  ModelWindowState& w = window;
  const int32_t moments = w.renderedMoments, n = w.renderedDirections;
  int32_t columns, rows;
  // An animation gets a row for each direction and a column for each moment, cut to 16 by 8. Still
  // frames run on from row to row, up to 8 across: 16 directions make 2 rows of 8.
  if (moments > 1) {
    columns = std::min(moments, 16);
    rows = std::min(n, 8);
  } else {
    columns = std::min(n, 8);
    rows = (n + columns - 1) / columns;
  }
  const int32_t sheetW = std::max(columns * width, 1), sheetH = std::max(rows * height, 1);
  w.previewPixels.assign(size_t(sheetW) * size_t(sheetH) * 4, 0);
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) {
      // The step between rows is the number of moments, not of columns shown. With 20 moments and
      // 16 columns, the second row starts at frame 20.
      const size_t k = moments > 1 ? size_t(r) * size_t(moments) + size_t(c) : size_t(r) * size_t(columns) + size_t(c);
      if (k >= w.frames.size() || (moments <= 1 && int32_t(k) >= n)) continue;
      const std::vector<uint8_t>& frame = w.frames[k];
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
          const size_t i = size_t(y) * size_t(width) + size_t(x);
          if (i >= frame.size()) continue;
          Rgb colour;
          // See-through pixels show a grey checkerboard of 4 by 4 squares, because bit 2 of x xor
          // y flips every four pixels either way. It starts afresh in each frame.
          if (frame[i] == w.seeThrough)
            colour = ((y ^ x) & 4) ? Rgb{205, 205, 205} : Rgb{160, 160, 160};
          else if (!w.palette.empty())
            colour = w.palette[std::min<size_t>(frame[i], w.palette.size() - 1)];
          uint8_t* p = &w.previewPixels[(size_t(r * height + y) * size_t(sheetW) + size_t(c * width + x)) * 4];
          p[0] = colour.r;
          p[1] = colour.g;
          p[2] = colour.b;
          p[3] = 255;
        }
    }
  w.previewWidth = columns * width;
  w.previewHeight = rows * height;
  ++w.previewVersion;
}

// ---- Making the frames ----------------------------------------------------------

void ModelModule::MakeModelFrames() {
  ModelWindowState& w = window;
  // A render from the window that is still under way is waited for, and a new one is made if
  // anything has changed, so the document matches the current settings.
  RenderModelFrames(false);
  if (w.frames.empty()) return;
  // Asked only after the render, which may have switched the picture's palette off.
  View* picture = PalettePictureInFront();
  const bool pictureColours = w.usePicturePalette && picture;
  const Document* source = pictureColours ? picture->session->document.get() : nullptr;
  ScreenMode mode;
  if (source) {
    mode = source->mode;
  } else {
    mode.name = "Sprites";
    mode.pixelWidth = mode.pixelHeight = 1;
    mode.maxColours = 256;
  }
  mode.name = w.name + " sprites";
  mode.width = w.settings.width;
  mode.height = w.settings.height;
  mode.ClearCellRules();
  const SystemProfile& system = source ? source->system : BuiltInSystems()[0];
  std::unique_ptr<Document> doc = MakeDocument(system, mode);
  doc->mode = mode;
  if (source) {
    doc->palettes = source->palettes;
  } else {
    // Filled up with black to at least two colours, even if the model gave only one or none.
    std::vector<Rgb> colours = w.palette;
    while (colours.size() < 2) colours.push_back(Rgb{0, 0, 0});
    for (Palette& p : doc->palettes) p.SetColours(colours);
  }
  doc->seeThrough = uint8_t(std::clamp(w.seeThrough, 0, 255));
  doc->layers[0].name = w.name;
  const size_t pixels = doc->PixelCount();
  const std::vector<std::string>& partNames = w.Model().parts;
  // Part maps belong to the last render, so they are used only when there is one for every frame;
  // otherwise the frames go on a single layer.
  const bool partsOnLayers = w.partsOnLayers && partNames.size() >= 2 && w.partMaps.size() == w.frames.size();
  // The layer each part goes on.
  std::vector<int32_t> partLayer;
  if (partsOnLayers) {
    doc->ClearNumbers(doc->layers[0]);
    doc->layers[0].name = partNames[0];
    partLayer.push_back(0);
    for (size_t p = 1; p < partNames.size(); ++p) {
      const int32_t added = doc->AddLayer(partNames[p]);
      // When no further layer can be added, the part shares the layer of the part before it, so
      // partLayer keeps one entry for each part.
      partLayer.push_back(added >= 0 ? added : partLayer.back());
    }
    doc->currentLayer = 0;
  }
  int32_t duration = 100;
  if (w.renderedMoments > 1 && w.animation >= 0 && size_t(w.animation) < w.scene->animations.size()) {
    const double seconds = w.scene->animations[size_t(w.animation)].duration;
    if (seconds > 0) {
      // The same steps as in RenderFrames, so the frames play at the animation's own speed: 2
      // seconds in 8 moments gives 250 ms each in a loop, and 2000 / 7, rounded to 286, otherwise.
      // The result is held between 10 ms and 10 seconds.
      const double steps = w.loops ? w.renderedMoments : std::max(w.renderedMoments - 1, 1);
      duration = int32_t(std::clamp(std::round(seconds * 1000.0 / steps), 10.0, 10000.0));
    }
  }
  const int32_t width = w.settings.width, height = w.settings.height;
  for (size_t k = 0; k < w.frames.size(); ++k) {
    if (k > 0) {
      const int32_t added = doc->AddFrame(int32_t(k), false);
      // When no more frames can be added, those made so far are kept, and the status text counts
      // only them.
      if (added < 0) break;
      doc->SetCurrentFrame(added);
    }
    doc->frames[size_t(doc->currentFrame)].duration = duration;
    // A copy, since the window goes on showing its own frames.
    std::vector<uint8_t> frame = w.frames[k];
    frame.resize(pixels, doc->seeThrough);
    if (!partsOnLayers) {
      doc->layers[0].pixels = std::move(frame);
      continue;
    }
    // Every part's layer starts see-through, as each pixel below is written to one layer only.
    for (int32_t layer : partLayer) doc->layers[size_t(layer)].pixels.assign(pixels, doc->seeThrough);
    const std::vector<int32_t>& parts = w.partMaps[k];
    const auto partAt = [&](int32_t x, int32_t y) -> int32_t {
      if (x < 0 || y < 0 || x >= width || y >= height) return -1;
      const size_t i = size_t(y) * size_t(width) + size_t(x);
      return i < parts.size() ? parts[i] : -1;
    };
    for (int32_t y = 0; y < height; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const size_t i = size_t(y) * size_t(width) + size_t(x);
        if (frame[i] == doc->seeThrough) continue;
        int32_t part = partAt(x, y);
        // An outline pixel takes the part of a neighbour.
        for (const auto& [dx, dy] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
          if (part >= 0) break;
          part = partAt(x + dx, y + dy);
        }
        // With no part next to it either, a pixel goes to the first part, so that nothing drawn is
        // lost.
        part = std::clamp(part, 0, int32_t(partLayer.size()) - 1);
        doc->layers[size_t(partLayer[size_t(part)])].pixels[i] = frame[i];
      }
  }
  doc->SetCurrentFrame(0);
  doc->changed = true;
  ++doc->layersVersion;
  ++doc->framesVersion;
  // Counted before the document is handed over, because `doc` is empty after the move.
  const size_t made = size_t(doc->FrameCount());
  context_.OpenCanvas(std::move(doc), w.name + " sprites");
  context_.SetStatus("Made " + std::to_string(made) + (made == 1 ? " frame" : " frames") + " from " + w.name +
                 ". Play them in the Frames panel, or export them as a sprite sheet.");
}

// ---- Saving the model -------------------------------------------------------------

bool ModelModule::WriteModelFile(const std::string& pathText, bool obj) {
  const std::filesystem::path path = PathFromUtf8(pathText);
  Model3D model = window.Model();
  // Through the safe writer: a failed write leaves any old file whole.
  const auto write = [](const std::filesystem::path& to, const void* data, size_t size) {
    std::string error;
    return WriteFileSafely(to, std::string_view(static_cast<const char*>(data), size), error);
  };
  if (!obj) {
    // STL is written in the axes the model was loaded with; only the OBJ branch below turns a Z-up
    // model to Y up.
    const std::vector<uint8_t> bytes = WriteStl(model);
    return write(path, bytes.data(), bytes.size());
  }
  if (window.zUp) TurnZUpToYUp(model);
  std::filesystem::path mtlPath = path;
  // The materials go beside the model under the same stem, "cat.obj" with "cat.mtl", and the OBJ
  // text is given only the file name, so the pair can be moved together.
  mtlPath.replace_extension(".mtl");
  std::string objText, mtlText;
  WriteObj(model, PathToUtf8(mtlPath.filename()), objText, mtlText);
  // The material file is written only once the OBJ has been, and both must succeed for true.
  return write(path, objText.data(), objText.size()) && write(mtlPath, mtlText.data(), mtlText.size());
}

bool ModelModule::AskModelFile(cmd::ArgMap& args) const {
  // A path already given, as by a command, is used without asking.
  if (args.count("path")) return true;
  const auto format = args.find("format");
  // STL is the choice when no format is named or it isn't exactly "obj".
  const bool obj = format != args.end() && format->second == "obj";
  PathQuestion q;
  q.title = obj ? "Save the model as OBJ" : "Save the model as STL";
  q.types = {obj ? FileType{"OBJ model (*.obj)", "*.obj"} : FileType{"STL model (*.stl)", "*.stl"}};
  q.extension = obj ? "obj" : "stl";
  q.start = [name = window.name + (obj ? ".obj" : ".stl")](const cmd::ArgMap&) { return name; };
  return AskForPath(context_, std::move(q))(args);
}

}  // namespace qrl
