// The 3D-model and voxel commands: the model window's settings, its model
// into pictures, live 3D objects, and voxels as layers.
#include <cmath>
#include <cstdio>
#include <string>

#include "app/layer_steps.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/picture/picture_module.h"
#include "app/session.h"
#include "base/utf8.h"
#include "commands/command_line.h"
#include "commands/command_parts.h"
#include "commands/registry.h"
#include "app/content_kind.h"
#include "app/models/model_module.h"
#include "document/model_objects.h"

namespace qrl {

namespace {

using cmd::Args;
using cmd::ParamType;
using cmd::Result;

// Takes the range and choices before the required flag and default, the other way round from
// cmd::MakeParam. Most parameters here have no default, so a call can stop after its help text,
// its range or its choices.
cmd::Param ModelParam(std::string name, ParamType type, std::string help, double min = cmd::kNoMin,
             double max = cmd::kNoMax, std::vector<std::string> choices = {}, bool required = false,
             std::string defaultValue = {}) {
  return cmd::MakeParam(std::move(name), type, std::move(help), std::move(defaultValue), required, min, max,
                        std::move(choices));
}

// The order matches the numbers SetPoseFromArgs stores: middle 0, top 1, bottom 2. A pivot added
// here needs its own case there, or it is stored as 0, the middle.
const std::vector<std::string> kPivots = {"middle", "top", "bottom"};

std::string InQuotes(const std::string& text) { return "\"" + text + "\""; }

// The first material named `text` exactly, or numbered so; -1 when none.
int32_t FindModelMaterial(const Model3D& model, const std::string& text) {
  // Name and number are tried together on each material, so the lowest index wins. With materials
  // named "1" and "wood", the text "1" finds index 0 by its name and not index 1 by its number.
  // The match is case-sensitive, and a number must be written as std::to_string writes it, so "01"
  // finds nothing.
  for (size_t j = 0; j < model.materials.size(); ++j)
    if (model.materials[j].name == text || std::to_string(j) == text) return int32_t(j);
  return -1;
}

// Changes only the fields whose arguments were given, so a pose can be built up over several
// calls. model.pose and model.object_pose both use it, and it reads the same names that PoseParams
// declares. It checks no ranges itself.
void SetPoseFromArgs(PosePart& pose, const Args& a) {
  if (a.Given("x")) pose.x = float(a.Number("x"));
  if (a.Given("y")) pose.y = float(a.Number("y"));
  if (a.Given("z")) pose.z = float(a.Number("z"));
  if (a.Given("yaw")) pose.yaw = float(a.Number("yaw"));
  if (a.Given("pitch")) pose.pitch = float(a.Number("pitch"));
  if (a.Given("roll")) pose.roll = float(a.Number("roll"));
  if (a.Given("scale")) pose.scale = float(a.Number("scale"));
  if (a.Given("pivot")) {
    // The choice becomes a number: "top" is 1, "bottom" is 2, and other text falls to 0, the
    // middle.
    const std::string& p = a.Text("pivot");
    pose.pivot = p == "top" ? 1 : p == "bottom" ? 2 : 0;
  }
}

// Shared by model.pose and model.object_pose, which differ only in how they word z. A name changed
// here must change in SetPoseFromArgs too, or that argument is silently ignored. The lower bound
// on scale keeps a part from being shrunk to nothing or mirrored.
std::vector<cmd::Param> PoseParams(const char* zHelp) {
  return {ModelParam("x", ParamType::Number, "Moved across (the model's units)."),
          ModelParam("y", ParamType::Number, "Moved up."),
          ModelParam("z", ParamType::Number, zHelp),
          ModelParam("yaw", ParamType::Number, "Turned round up, degrees."),
          ModelParam("pitch", ParamType::Number, "Tipped forward, degrees."),
          ModelParam("roll", ParamType::Number, "Rolled, degrees."),
          ModelParam("scale", ParamType::Number, "Its size (1 as it is).", 0.01, 100),
          ModelParam("pivot", ParamType::Choice, "What it turns round: its middle, top (a shoulder, a hip) or bottom.",
            cmd::kNoMin, cmd::kNoMax, kPivots)};
}

// ---- The window's settings ----------------------------------------------------

Result ModelOpen(ModelModule& m, const Args& a) {
  // LoadModel3DPath fills in the error text, which becomes the command's failure message as it
  // stands. The counts in the reply are read from the window's state only after the load has
  // succeeded.
  std::string error;
  if (!m.LoadModel3DPath(a.Text("path"), error)) return Result::Fail(error);
  const ModelWindowState& w = m.window;
  // A model with no named parts is counted as one part, the whole model, so the reply says 1 and
  // not 0.
  return Result::Ok("Opened " + w.name + ": " + std::to_string(w.Model().triangles.size()) + " triangles, " +
                    std::to_string(std::max<size_t>(w.Model().parts.size(), 1)) + " parts, " +
                    std::to_string(w.scene->animations.size()) + " animations (model.info lists them).");
}

// Keeps only the low four bits, so a caller can pass a whole byte to get its second digit: 0xB4 &
// 15 is 4.
char ModelHexDigit(int v) { return "0123456789ABCDEF"[v & 15]; }

// Writes the colour as # and six capital digits, high half of each byte first. For r 255, g 128, b
// 0: 255 gives F and F, 128 gives 8 and 0, 0 gives 0 and 0, so the text is #FF8000.
std::string ModelHexColour(Rgb c) {
  std::string s = "#";
  for (uint8_t v : {c.r, c.g, c.b}) {
    s += ModelHexDigit(v >> 4);
    s += ModelHexDigit(v);
  }
  return s;
}

// Builds one line of text from the lists and then the render settings. The numbers printed before
// colours and animations are the zero-based indices that model.colour, model.texture and
// model.animation accept in place of a name, so listing and lookup must keep counting the same
// way.
Result ModelInfo(const ModelModule& m) {
  const ModelWindowState& w = m.window;
  std::string text = w.name + ": " + std::to_string(w.Model().triangles.size()) + " triangles. Parts: ";
  // Without named parts the list would be empty, so the whole model is shown under number 0.
  if (w.Model().parts.empty()) text += "0 (the whole model)";
  for (size_t i = 0; i < w.Model().parts.size(); ++i)
    text += (i ? ", " : "") + std::to_string(i) + " " + w.Model().parts[i];
  text += ". Colours: ";
  for (size_t j = 0; j < w.Model().materials.size(); ++j) {
    const Material3D& mat = w.Model().materials[j];
    text += (j ? ", " : "") + std::to_string(j) + " " + mat.name + " " + ModelHexColour(mat.colour);
    // A negative texture index means the material has none. An index past the end of the list is
    // treated the same way, so the size is read only from a texture that exists.
    if (mat.texture >= 0 && size_t(mat.texture) < w.Model().textures.size()) {
      const Texture3D& t = w.Model().textures[size_t(mat.texture)];
      text += " (textured " + std::to_string(t.width) + " x " + std::to_string(t.height) + ")";
    }
  }
  text += ". Animations: ";
  if (w.scene->animations.empty()) text += "none";
  for (size_t k = 0; k < w.scene->animations.size(); ++k) {
    char duration[64];
    std::snprintf(duration, sizeof duration, " (%.2f s)", double(w.scene->animations[k].duration));
    text += (k ? ", " : "") + std::to_string(k) + " " + w.scene->animations[k].name + duration;
  }
  // The index is checked at both ends before use: -1 is what model.animation stores for "none",
  // and a number too large for this scene's list also reads as "none".
  const std::string animation = w.animation >= 0 && size_t(w.animation) < w.scene->animations.size()
                                    ? w.scene->animations[size_t(w.animation)].name
                                    : std::string("none");
  // These numbers are the ones ModelStyle stores: 0 none, 1 darkest, 2 left.
  const char* outline = w.outline == 0 ? "none" : w.outline == 1 ? "darkest" : "left colour";
  // The animation's name can be of any length, so snprintf's size limit matters: a very long name
  // cuts this sentence short and doesn't run past the buffer. The lists above are in a std::string
  // and aren't affected.
  char sentence[400];
  std::snprintf(sentence, sizeof sentence,
                ". Rendering: %d x %d, %d direction(s) from %.0f deg, looking down %.0f deg, zoom %.2f, %s; light "
                "from %.0f deg, height %.0f, ambient %.2f; %s, outline %s; %s palette (%d colours); animation %s, %d "
                "frames.",
                w.settings.width, w.settings.height, w.DirectionCount(), double(w.startAngle),
                double(w.settings.pitch), double(w.settings.zoom),
                w.settings.perspective ? "perspective" : "straight on", double(w.settings.lightYaw),
                double(w.settings.lightPitch), double(w.settings.ambient),
                w.settings.dither ? "dithered" : "not dithered", outline,
                w.usePicturePalette ? "the picture's" : "its own", w.colourCount, animation.c_str(),
                w.framesPerDirection);
  return Result::Ok(text + sentence);
}

// Copies the given arguments into the window's settings and leaves the rest as they were. The
// limits on size, pitch and zoom are declared with the command in RegisterModelWindowCommands, not
// tested here.
Result ModelView(ModelWindowState& w, const Args& a) {
  if (a.Given("width")) w.settings.width = a.Int("width");
  if (a.Given("height")) w.settings.height = a.Int("height");
  if (a.Given("directions")) {
    const std::string& d = a.Text("directions");
    // Stores the place in the list of choices, not the count: "1" is 0, "4" is 1, "8" is 2 and
    // "16" is 3. ModelInfo therefore prints DirectionCount() and not this field.
    w.directions = d == "1" ? 0 : d == "4" ? 1 : d == "8" ? 2 : 3;
  }
  if (a.Given("start")) w.startAngle = float(a.Number("start"));
  if (a.Given("pitch")) w.settings.pitch = float(a.Number("pitch"));
  if (a.Given("zoom")) w.settings.zoom = float(a.Number("zoom"));
  if (a.Given("perspective")) w.settings.perspective = a.Bool("perspective");
  // The handlers that change the window's settings, colours or poses all reset this key when they
  // succeed, even if no argument was given. A new handler of that kind should do the same.
  w.renderKey = 0;
  return Result::Ok();
}

// This yaw and pitch are the light's and go to lightYaw and lightPitch. The pitch argument of
// model.view has the same name but sets the camera's angle.
Result ModelLight(ModelWindowState& w, const Args& a) {
  if (a.Given("yaw")) w.settings.lightYaw = float(a.Number("yaw"));
  if (a.Given("pitch")) w.settings.lightPitch = float(a.Number("pitch"));
  if (a.Given("ambient")) w.settings.ambient = float(a.Number("ambient"));
  w.renderKey = 0;
  return Result::Ok();
}

Result ModelStyle(const ModelModule& m, ModelWindowState& w, const Args& a) {
  if (a.Given("dither")) w.settings.dither = a.Bool("dither");
  if (a.Given("outline")) {
    const std::string& o = a.Text("outline");
    // Stored as 0, 1 or 2, which ModelInfo turns back into words. Both places need changing if an
    // outline is added.
    w.outline = o == "none" ? 0 : o == "darkest" ? 1 : 2;
  }
  if (a.Given("palette")) {
    if (a.Text("palette") == "picture") {
      // The picture's palette is accepted only if the picture in front has one to give. On failure
      // usePicturePalette keeps its earlier value.
      if (!m.PalettePictureInFront())
        return Result::Fail("the picture in front has no palette to use (a palette picture, not a map).");
      w.usePicturePalette = true;
    } else {
      w.usePicturePalette = false;
    }
  }
  if (a.Given("colours")) w.colourCount = a.Int("colours");
  w.renderKey = 0;
  return Result::Ok();
}

// The name is looked up before frames and loop are set, so an unknown animation fails with nothing
// changed.
Result ModelAnimation(ModelWindowState& w, const Args& a) {
  if (a.Given("name")) {
    const std::string& name = a.Text("name");
    // An empty name counts as "none", and both are tested before the search. An animation that is
    // really called "none" can therefore be chosen only by its number.
    if (name.empty() || name == "none") {
      w.animation = -1;
    } else {
      int32_t found = -1;
      // The search stops at the first match by name or zero-based number. An animation named "1"
      // at index 0 is taken before the one at index 1.
      for (size_t k = 0; k < w.scene->animations.size() && found < 0; ++k)
        if (w.scene->animations[k].name == name || std::to_string(k) == name) found = int32_t(k);
      // The message differs for a model without animations, where pointing to model.info's list
      // would be no help.
      if (found < 0)
        return Result::Fail("the model has no animation " + InQuotes(name) +
                            (w.scene->animations.empty() ? " (it has none)." : " (model.info lists them)."));
      w.animation = found;
    }
  }
  if (a.Given("frames")) w.framesPerDirection = a.Int("frames");
  if (a.Given("loop")) w.loops = a.Bool("loop");
  w.renderKey = 0;
  return Result::Ok();
}

Result ModelColour(ModelWindowState& w, const Args& a) {
  const int32_t j = FindModelMaterial(w.Model(), a.Text("material"));
  if (j < 0) return Result::Fail("the model has no colour " + InQuotes(a.Text("material")) + " (model.info lists them).");
  uint8_t rgb[3] = {};
  cmd::ParseColour(a.Text("colour"), rgb);
  // The index was found through Model() but is used on what EditModel() returns, so both must hold
  // the same materials in the same order.
  w.EditModel().materials[size_t(j)].colour = Rgb{rgb[0], rgb[1], rgb[2]};
  w.renderKey = 0;
  return Result::Ok();
}

// FindPart turns the name or number into an index, negative when there is no such part. The pose
// is then changed field by field, so raising an arm in one call and rolling it in the next keeps
// both.
Result ModelPose(ModelWindowState& w, const Args& a) {
  const int32_t part = w.Model().FindPart(a.Text("part"));
  if (part < 0) return Result::Fail("the model has no part " + InQuotes(a.Text("part")) + " (model.info lists them).");
  // The list grows only as far as the part being posed. Posing part 3 of an unposed model makes
  // four entries, with 0 to 2 left at the default pose. The list can thus be shorter than the
  // model's parts, and code that indexes it must check its size.
  if (w.poses.size() < size_t(part) + 1) w.poses.resize(size_t(part) + 1);
  SetPoseFromArgs(w.poses[size_t(part)], a);
  w.renderKey = 0;
  return Result::Ok();
}

Result ModelPoseReset(ModelWindowState& w, const Args& a) {
  if (!a.Given("part")) {
    // With no part named, the whole list is emptied, which puts every part back at once.
    w.poses.clear();
  } else {
    const int32_t part = w.Model().FindPart(a.Text("part"));
    if (part < 0) return Result::Fail("the model has no part " + InQuotes(a.Text("part")) + ".");
    // A part past the end of the list was never posed, so there is nothing to put back and the
    // command still succeeds.
    if (size_t(part) < w.poses.size()) w.poses[size_t(part)] = PosePart{};
  }
  w.renderKey = 0;
  return Result::Ok();
}

Result ModelFrames(ModelModule& m) {
  // The frames are rendered first because the check below and MakeModelFrames both depend on them.
  // An empty list afterwards is the only sign of failure looked at here.
  m.RenderModelFrames(false);
  if (m.window.frames.empty()) return Result::Fail("nothing rendered.");
  // The count is taken before MakeModelFrames runs, so the reply doesn't depend on what that call
  // leaves in the list.
  const size_t n = m.window.frames.size();
  m.MakeModelFrames();
  return Result::Ok("Made a picture of " + std::to_string(n) + (n == 1 ? " frame" : " frames") + " from " +
                    m.window.name + ".");
}

// ---- Live 3D objects ----------------------------------------------------------------

// The live object the command works on: its index in the current layer's
// list, or a failure.
Result ChooseLiveObject(const ModuleContext& context, const PaintTools& tools, const Args& a, int32_t& index) {
  // The callers rely on these checks: after a success they use the view, its session, the document
  // and the active layer without testing them again. Any check dropped here would have to be added
  // to both ModelObject and ModelObjectPose.
  const View* view = context.ActiveView();
  if (!view || !FrontWith(context, ContentPart::Pixels)) return Result::Fail("put a picture with a live 3D layer in front.");
  if (!CanvasToEdit(view->session, tools) || !view->session->document)
    return Result::Fail("the picture can't be changed now.");
  const Layer* layer = view->session->document->ActiveLayer();
  // Holds places in the layer's full object list, not a count of models. If only objects 1 and 3
  // are models, this is {1, 3}: n = 1 chooses object 1, n = 2 chooses object 3, and leaving n out
  // also chooses object 3, the topmost.
  std::vector<int32_t> candidates;
  if (layer)
    for (size_t i = 0; i < layer->objects.size(); ++i)
      if (layer->objects[i].kind == LayerObject::Model) candidates.push_back(int32_t(i));
  if (candidates.empty()) return Result::Fail("the active layer has no live 3D object (model.layer puts one in).");
  // Only the upper end is tested here. The lower end comes from the parameter's declared minimum
  // of 1, and without it the n - 1 below would go before the start of the list.
  if (a.Given("n") && size_t(a.Int("n")) > candidates.size())
    return Result::Fail("the layer has " + std::to_string(candidates.size()) + " model objects.");
  index = a.Given("n") ? candidates[size_t(a.Int("n") - 1)] : candidates.back();
  return Result::Ok();
}

// Returns a pointer into the document's own list, so it is good only until that list changes. An
// object can name an id that isn't there, and then the result is null.
const ModelAsset* FindModelAsset(const Document& d, int32_t id) {
  for (const ModelAsset& asset : d.modelAssets)
    if (asset.id == id) return &asset;
  return nullptr;
}

// Works on a copy of the object: the arguments are applied, checked and compared there, and only a
// copy that differs is handed to EditObjects. A failure on the way leaves the picture as it was.
Result ModelObject(const ModuleContext& context, const PaintTools& tools, PictureModule& picture, const Args& a) {
  int32_t index = 0;
  if (Result chosen = ChooseLiveObject(context, tools, a, index); !chosen.ok) return chosen;
  Session& session = *context.ActiveView()->session;
  Document& d = *session.document;
  const LayerObject& object = d.ActiveLayer()->objects[size_t(index)];
  LayerObject copy = object;
  if (a.Given("x")) copy.x = a.Int("x");
  if (a.Given("y")) copy.y = a.Int("y");
  if (a.Given("width")) copy.width = a.Int("width");
  if (a.Given("height")) copy.height = a.Int("height");
  if (a.Given("yaw")) {
    // Brings the angle above -180 and up to 180, so a script can keep adding to it. 270 becomes
    // -90; 540 leaves 180 after fmod and stays; -180 becomes 180, so half a turn has one form
    // only.
    double yaw = std::fmod(a.Number("yaw"), 360.0);
    if (yaw > 180) yaw -= 360;
    else if (yaw <= -180) yaw += 360;
    copy.yaw = float(yaw);
  }
  if (a.Given("pitch")) copy.pitch = float(a.Number("pitch"));
  if (a.Given("zoom")) copy.zoom = float(a.Number("zoom"));
  if (a.Given("light_yaw")) copy.lightYaw = float(a.Number("light_yaw"));
  if (a.Given("light_pitch")) copy.lightPitch = float(a.Number("light_pitch"));
  if (a.Given("ambient")) copy.ambient = float(a.Number("ambient"));
  // Callers count animations from 1 and use 0 for none; the object counts from 0 and uses -1. So 1
  // is stored as 0, and 0 as -1.
  if (a.Given("animation")) copy.animation = a.Int("animation") - 1;
  if (a.Given("time")) copy.time = float(a.Number("time"));
  if (a.Given("outline")) copy.outline = a.Int("outline");
  if (a.Given("dither")) copy.dither = a.Bool("dither");
  if (a.Given("perspective")) copy.perspective = a.Bool("perspective");
  if (a.Given("visible")) copy.visible = a.Bool("visible");
  // Runs even when neither animation nor time was given, so values already in the object are
  // checked as well. If the model isn't in the document, the object's other settings can still be
  // changed.
  if (const ModelAsset* asset = FindModelAsset(d, copy.modelId)) {
    const ModelParts listing = DescribeModelAsset(*asset);
    // The size is cast to a signed number on purpose. Compared unsigned, the -1 for "no animation"
    // would become a huge value and be refused.
    if (copy.animation >= int32_t(listing.animations.size()))
      return Result::Fail("its model has " + std::to_string(listing.animations.size()) + " animations.");
    if (copy.animation >= 0) {
      const float duration = listing.animations[size_t(copy.animation)].second;
      // The time wraps round the animation's length: 5.5 seconds into a 2 second animation is
      // stored as 1.5. A length of zero is skipped, because fmod by zero gives NaN, which is not
      // even equal to itself and would spoil the comparison below.
      if (duration > 0) copy.time = std::fmod(copy.time, duration);
    }
  }
  // Compared after the angle and time are wrapped, so a yaw of 360 on an object already at 0
  // counts as no change and makes no edit.
  if (copy == object) return Result::Ok("No change.");
  // The text built from the index is the same for repeated calls on one object and differs between
  // objects. It also differs from the one ModelObjectPose passes, so the two kinds of edit stay
  // distinct.
  picture.EditObjects(session, d.currentLayer, "Change 3D object", std::to_string(index) + ":cmd",
                  [index, copy](std::vector<LayerObject>& list) {
                    if (size_t(index) < list.size()) list[size_t(index)] = copy;
                  });
  return Result::Ok("Changed the live 3D object.");
}

// Part numbers of a live object count from 1, as the Layers panel shows them.
int32_t FindObjectPart(const std::vector<std::string>& parts, const std::string& text) {
  // Names are compared first, ignoring case, so a part named "2" is found by that name before "2"
  // is read as a number. The result counts from 0 although the typed numbers count from 1.
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string a = parts[i], b = text;
    // The cast is needed because tolower is undefined for negative values, which bytes of
    // non-ASCII letters have where char is signed.
    for (char& c : a) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : b) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (a == b) return int32_t(i);
  }
  // Only plain digits go on to stoi, which would throw on other text. Nine digits is the limit
  // because 999999999 still fits in 32 bits, while some ten-digit numbers don't. Signs are refused
  // too, so "-1" is no part.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return -1;
  const int32_t number = std::stoi(text);
  // "1" gives 0, and "0" gives -1, not found. A model without named parts still accepts "1",
  // meaning the whole model, which is why the limit is at least 1.
  return number >= 1 && size_t(number) <= std::max<size_t>(parts.size(), 1) ? number - 1 : -1;
}

// Follows the same path as ModelObject: choose the object, change a copy, compare, then hand it to
// EditObjects. The part is looked up in the listing of the object's own model, not in the model
// open in the window.
Result ModelObjectPose(const ModuleContext& context, const PaintTools& tools, PictureModule& picture,
                       const Args& a) {
  int32_t index = 0;
  if (Result chosen = ChooseLiveObject(context, tools, a, index); !chosen.ok) return chosen;
  Session& session = *context.ActiveView()->session;
  Document& d = *session.document;
  const LayerObject& object = d.ActiveLayer()->objects[size_t(index)];
  const ModelAsset* asset = FindModelAsset(d, object.modelId);
  // Unlike ModelObject, this can't go on without the model, because the part's name or number is
  // looked up in its list.
  if (!asset) return Result::Fail("its model is missing.");
  const ModelParts listing = DescribeModelAsset(*asset);
  const int32_t part = FindObjectPart(listing.parts, a.Text("part"));
  if (part < 0) {
    std::string names;
    for (size_t i = 0; i < listing.parts.size(); ++i) names += (i ? ", " : "") + listing.parts[i];
    return Result::Fail("the model has no part " + InQuotes(a.Text("part")) + " (its parts: " + names + ").");
  }
  LayerObject copy = object;
  // A reference into the copy, so the changes below reach the copy while the layer's object stays
  // untouched for the comparison.
  PosePart& pose = copy.PartPose(part);
  // The reset comes before the given values are applied. With reset and yaw = 30 the part ends up
  // turned by 30 and otherwise as the model has it; in the other order the yaw would be lost.
  if (a.Bool("reset")) pose = PosePart{};
  SetPoseFromArgs(pose, a);
  if (copy == object) return Result::Ok("No change.");
  picture.EditObjects(session, d.currentLayer, "Pose part", std::to_string(index) + ":cmdpose",
                  [index, copy](std::vector<LayerObject>& list) {
                    if (size_t(index) < list.size()) list[size_t(index)] = copy;
                  });
  // Part 0 of a model without named parts has no entry in the list, so the reply says "the model".
  const std::string name = size_t(part) < listing.parts.size() ? listing.parts[size_t(part)] : "the model";
  return Result::Ok("Posed " + name + ".");
}

// For module methods that return their error as text, where an empty string means success.
Result ResultOfText(const std::string& error) { return error.empty() ? Result::Ok() : Result::Fail(error); }

Result ModelStamp(ModelModule& m, const Args& a) {
  const int32_t x = a.Int("x"), y = a.Int("y");
  const std::string error = m.StampModel(x, y);
  if (!error.empty()) return Result::Fail(error);
  return Result::Ok("Put " + m.window.name + " into a new layer at " + std::to_string(x) + ", " + std::to_string(y) +
                    ".");
}

// Each axis is centred on its own: with only x = 10 given, the left edge goes to 10 and y is
// passed as kCentreObject.
Result ModelLayer(ModelModule& m, const Args& a) {
  const std::string error = m.Model3DToLayer(a.Given("x") ? a.Int("x") : kCentreObject,
                                             a.Given("y") ? a.Int("y") : kCentreObject);
  if (!error.empty()) return Result::Fail(error);
  return Result::Ok("Put " + m.window.name + " on a live 3D layer.");
}

Result ModelSetTexture(ModelModule& m, const Args& a) {
  const int32_t j = FindModelMaterial(m.window.Model(), a.Text("material"));
  if (j < 0)
    return Result::Fail("the model has no colour " + InQuotes(a.Text("material")) + " (model.info lists them).");
  const std::string& from = a.Text("from");
  // The path can't be declared as required, since only one of the three sources uses it, so it is
  // tested here before anything is changed.
  if (from == "file" && !a.Given("path")) return Result::Fail("give the image file's path.");
  // SetModelTexture takes the source as a number: 0 the picture in front, 1 a file, 2 no texture.
  return ResultOfText(m.SetModelTexture(j, from == "file" ? 1 : from == "none" ? 2 : 0, a.Text("path")));
}

}  // namespace

// Writes a cubes view as the tiles.blocks3d line that would make it again, the reverse of what
// that command's handler does with its arguments. The argument names and choice words must match
// those declared in RegisterVoxelCommands, and a field added to one side needs adding to the
// other.
std::string CubesLine(int32_t tileWidth, int32_t tileHeight, const CubesView& view) {
  // %g drops trailing zeros, so 0.55 is written as 0.55 where std::to_string would give 0.550000.
  // It keeps six significant digits, so a finer value is rounded.
  const auto number = [](float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(value));
    return std::string(text);
  };
  cmd::ArgMap args{{"tile_width", std::to_string(tileWidth)},
                   {"tile_height", std::to_string(tileHeight)},
                   {"view", view.view == 1 ? "three-quarter" : view.view == 2 ? "custom" : "isometric"},
                   {"height", number(view.height)},
                   {"sides", view.sides == 1 ? "below" : view.sides == 2 ? "plain" : "same"},
                   {"width", std::to_string(view.cellWidth)},
                   {"cell_height", std::to_string(view.cellHeight)},
                   {"outline", std::to_string(view.outline)},
                   {"dither", view.dither ? "true" : "false"},
                   {"top_as_drawn", view.topAsDrawn ? "true" : "false"},
                   {"light", number(view.lightYaw)},
                   {"ambient", number(view.ambient)}};
  // Only a custom view writes its angles. For the other two they are left out, and a command run
  // from the line falls back on its declared defaults, 45 and 30.
  if (view.view == 2) {
    args["yaw"] = number(view.yaw);
    args["pitch"] = number(view.pitch);
  }
  return cmd::FormatLine("tiles.blocks3d", args);
}

namespace {

// The model window's commands: opening a model, and how it is seen, lit,
// drawn, animated, coloured and posed.
void RegisterModelWindowCommands(cmd::Registry& registry, ModelModule& m, const cmd::ReadyCheck& ready) {
  // The handlers keep references to the module and its window state and read them each time they
  // run. The module must therefore outlive the commands, and its window must stay the same object.
  ModelWindowState& w = m.window;
  using cmd::MakeCommand;
  // Has no ready check, since it must work while no model is open. The others in this function
  // have one, so their handlers can count on a model with triangles.
  registry.Add(MakeCommand(
      "model.open", "Open a 3D model",
      "Opens a 3D model (STL, OBJ with its MTL, glTF / GLB, MagicaVoxel .vox) to render as sprites: File > 3D model "
      "to sprites shows it.",
      {ModelParam("path", ParamType::FilePath, "The model file.", cmd::kNoMin, cmd::kNoMax, {}, true)},
      [&m](const Args& a) { return ModelOpen(m, a); }));
  registry.Add(MakeCommand("model.info", "About the 3D model",
                           "Its parts, colours and animations, and how it's being rendered.", {},
                           [&m](const Args&) { return ModelInfo(m); }, ready, cmd::Flags::ChangesNothing));
  // The ranges given here are what limits the values, as ModelView stores what it gets. The
  // choices for directions must stay in step with the numbers it assigns to them.
  registry.Add(MakeCommand(
      "model.view", "3D model: view",
      "How the model is seen: the frame size, directions, angles, zoom and perspective (only those given change).",
      {ModelParam("width", ParamType::WholeNumber, "Frame width in pixels.", 8, 512),
       ModelParam("height", ParamType::WholeNumber, "Frame height in pixels.", 8, 512),
       ModelParam("directions", ParamType::Choice, "Frames turning round the model.", cmd::kNoMin, cmd::kNoMax,
         {"1", "4", "8", "16"}),
       ModelParam("start", ParamType::Number, "The first frame's angle, degrees (0: its front towards you).", -360, 360),
       ModelParam("pitch", ParamType::Number, "Looking down on it, degrees (0 level, 90 from above).", -10, 90),
       ModelParam("zoom", ParamType::Number, "Zoom (1 fits it).", 0.1, 8),
       ModelParam("perspective", ParamType::TrueOrFalse, "Perspective, or straight on (orthographic).")},
      [&w](const Args& a) { return ModelView(w, a); }, ready));
  registry.Add(MakeCommand(
      "model.light", "3D model: light",
      "Where the light comes from and how much light is everywhere (only those given change).",
      {ModelParam("yaw", ParamType::Number, "From, degrees round (relative to the view).", -180, 180),
       ModelParam("pitch", ParamType::Number, "Its height, degrees.", -10, 90),
       ModelParam("ambient", ParamType::Number, "Light everywhere, 0 to 1.", 0, 1)},
      [&w](const Args& a) { return ModelLight(w, a); }, ready));
  registry.Add(MakeCommand(
      "model.style", "3D model: style", "Dithering, the outline and the palette (only those given change).",
      {ModelParam("dither", ParamType::TrueOrFalse, "Ordered dithering between the shades."),
       ModelParam("outline", ParamType::Choice, "An outline round it.", cmd::kNoMin, cmd::kNoMax, {"none", "darkest", "left"}),
       ModelParam("palette", ParamType::Choice, "The picture in front's palette, or one made for the model.", cmd::kNoMin,
         cmd::kNoMax, {"model", "picture"}),
       ModelParam("colours", ParamType::WholeNumber, "Colours in a palette made for the model.", 4, 256)},
      [&m, &w](const Args& a) { return ModelStyle(m, w, a); }, ready));
  registry.Add(MakeCommand(
      "model.animation", "3D model: animation", "Which of a glTF model's animations to render, in how many frames.",
      {ModelParam("name", ParamType::Text,
         "Its name or number (model.info lists them); \"none\" for the model as it stands."),
       ModelParam("frames", ParamType::WholeNumber, "Frames for each direction.", 1, 64),
       ModelParam("loop", ParamType::TrueOrFalse, "It goes round (the last moment isn't made again).")},
      [&w](const Args& a) { return ModelAnimation(w, a); }, ready));
  registry.Add(MakeCommand(
      "model.colour", "3D model: a colour", "Changes one of the model's colours (its materials: model.info lists them).",
      {ModelParam("material", ParamType::Text, "Its name or number.", cmd::kNoMin, cmd::kNoMax, {}, true),
       ModelParam("colour", ParamType::Colour, "The new colour.", cmd::kNoMin, cmd::kNoMax, {}, true)},
      [&w](const Args& a) { return ModelColour(w, a); }, ready));
  std::vector<cmd::Param> poseParams = {
      ModelParam("part", ParamType::Text, "The part's name or number (model.info lists them).", cmd::kNoMin, cmd::kNoMax, {},
        true)};
  // The shared pose parameters follow the part's own, so the two pose commands keep the same names
  // and limits. They can be moved out because PoseParams returns a fresh vector on each call.
  for (cmd::Param& p : PoseParams("Moved towards you.")) poseParams.push_back(std::move(p));
  registry.Add(MakeCommand(
      "model.pose", "3D model: pose a part",
      "Moves, turns (round its own middle) or scales one of the model's parts - an arm raised, a head turned. What's "
      "given is set; the rest of its pose stays.",
      std::move(poseParams), [&w](const Args& a) { return ModelPose(w, a); }, ready));
  registry.Add(MakeCommand("model.pose_reset", "3D model: unpose",
                           "Puts a part (or every part) back as the model has it.",
                           {ModelParam("part", ParamType::Text, "The part's name or number (left out: every part).")},
                           [&w](const Args& a) { return ModelPoseReset(w, a); }, ready));
}

// The model into pictures: frames in a new picture, pixels on a new layer,
// or a live 3D layer.
void RegisterModelPictureCommands(cmd::Registry& registry, ModelModule& m, const cmd::ReadyCheck& ready) {
  using cmd::MakeCommand;
  registry.Add(MakeCommand(
      "model.frames", "3D model to frames",
      "Renders the model with the settings now into a new picture: a frame for each direction (and each moment of "
      "its animation).",
      {}, [&m](const Args&) { return ModelFrames(m); }, ready));
  registry.Add(MakeCommand(
      "model.stamp", "3D model into the picture",
      "Renders the model (its first frame: the start angle, the animation's first moment) in the picture in front's "
      "colours, onto a new layer at x, y (its top-left): a 3D object put into a scene.",
      {ModelParam("x", ParamType::WholeNumber, "Where its left edge goes."),
       ModelParam("y", ParamType::WholeNumber, "Where its top goes.")},
      [&m](const Args& a) { return ModelStamp(m, a); },
      ready));
  registry.Add(MakeCommand(
      "model.layer", "3D model on a live 3D layer",
      "Puts the model itself into the picture in front, on a new layer (its top-left at x, y; left out: centred), "
      "with the settings now. It stays 3D: model.object and the Layers panel change how it's turned, lit and posed; "
      "flattening the layer makes it pixels.",
      {ModelParam("x", ParamType::WholeNumber, "Where its left edge goes (left out: centred)."),
       ModelParam("y", ParamType::WholeNumber, "Where its top goes (left out: centred).")},
      [&m](const Args& a) { return ModelLayer(m, a); },
      ready));
  // Refers to the command just added by its name, so the two strings must change together.
  cmd::WholePictureStep(registry, "model.layer", cmd::FixedText("Live 3D layer"));
}

// The live 3D objects in the picture in front: changing one, and posing its
// parts.
void RegisterLiveObjectCommands(cmd::Registry& registry, const ModuleContext& context, const PaintTools& tools,
                                 PictureModule& picture) {
  using cmd::MakeCommand;
  // One declaration for both live object commands, so n means the same in each. The minimum of 1
  // is needed by ChooseLiveObject, which subtracts one from it.
  const cmd::Param whichObject =
      ModelParam("n", ParamType::WholeNumber, "Which model object on the layer, 1 the bottom (left out: the top one).", 1, 4096);
  // No ready check is passed: the command works on a model kept in the picture, so none has to be
  // open in the 3D window. ChooseLiveObject does the testing when the command runs.
  registry.Add(MakeCommand(
      "model.object", "Live 3D object: change it",
      "Turns, lights, animates or moves a live 3D object (model.layer) in the picture in front: the one on the active "
      "layer (the topmost, or number n from the bottom). Only those given change; calls in a row are one undo step. "
      "A script calling it each frame animates it.",
      {whichObject, ModelParam("x", ParamType::WholeNumber, "Its left edge."), ModelParam("y", ParamType::WholeNumber, "Its top."),
       ModelParam("width", ParamType::WholeNumber, "Its box, pixels.", 1, 2048),
       ModelParam("height", ParamType::WholeNumber, "Its box, pixels.", 1, 2048),
       ModelParam("yaw", ParamType::Number, "Turned round, degrees (0: its front towards you).", -100000, 100000),
       ModelParam("pitch", ParamType::Number, "Looking down on it, degrees.", -10, 90),
       ModelParam("zoom", ParamType::Number, "Zoom (1 fits it).", 0.1, 8),
       ModelParam("light_yaw", ParamType::Number, "The light from, degrees round.", -180, 180),
       ModelParam("light_pitch", ParamType::Number, "The light's height, degrees.", -10, 90),
       ModelParam("ambient", ParamType::Number, "Light everywhere, 0 to 1.", 0, 1),
       ModelParam("animation", ParamType::WholeNumber, "Its animation, 1 the first (0: none, as it stands).", 0, 1000),
       ModelParam("time", ParamType::Number, "The animation's moment, seconds (it loops).", 0, 100000),
       ModelParam("outline", ParamType::WholeNumber, "A colour number round it (-1: none).", -1, 255),
       ModelParam("dither", ParamType::TrueOrFalse, "Dither between shades."),
       ModelParam("perspective", ParamType::TrueOrFalse, "Perspective, or straight on."),
       ModelParam("visible", ParamType::TrueOrFalse, "Shown.")},
      [&context, &tools, &picture](const Args& a) { return ModelObject(context, tools, picture, a); }));
  std::vector<cmd::Param> objectPose = {
      ModelParam("part", ParamType::Text, "The part's name or number (1 the first).", cmd::kNoMin, cmd::kNoMax, {}, true),
      whichObject};
  for (cmd::Param& p : PoseParams("Moved towards the front.")) objectPose.push_back(std::move(p));
  // Added after the shared parameters because model.pose doesn't have it; the window's model is
  // put back with model.pose_reset.
  objectPose.push_back(ModelParam("reset", ParamType::TrueOrFalse, "Put the part back as the model has it first."));
  registry.Add(MakeCommand(
      "model.object_pose", "Live 3D object: pose a part",
      "Poses one part of a live 3D object (model.layer) on the active layer: moved, turned, scaled. What's given is "
      "set; the rest of its pose stays. Calls in a row are one undo step, so a script can animate an arm frame by "
      "frame.",
      std::move(objectPose), [&context, &tools, &picture](const Args& a) {
        return ModelObjectPose(context, tools, picture, a);
      }));
}

// A texture on one of the model's colours.
void RegisterModelTextureCommand(cmd::Registry& registry, ModelModule& m, const cmd::ReadyCheck& ready) {
  using cmd::MakeCommand;
  // The source defaults to the picture in front. The path is declared as optional, and
  // ModelSetTexture asks for it when the source is a file.
  registry.Add(MakeCommand(
      "model.texture", "3D model: a texture",
      "Puts a texture on one of the model's colours (its materials: model.info lists them): the picture in front as "
      "it is now (its selection, if it has one) - paint a texture in Quorel - or an image file; or takes it off. "
      "Models without texture coordinates get a box projection.",
      {ModelParam("material", ParamType::Text, "The material's name or number.", cmd::kNoMin, cmd::kNoMax, {}, true),
       ModelParam("from", ParamType::Choice, "Where the texture comes from.", cmd::kNoMin, cmd::kNoMax,
         {"picture", "file", "none"}, false, "picture"),
       ModelParam("path", ParamType::FilePath, "The image file (from = file).")},
      [&m](const Args& a) { return ModelSetTexture(m, a); },
      ready));
}

}  // namespace

// Adds the commands group by group. One ready check is shared by those that need the window's
// model; the live object commands get the context, paint tools and picture module in its place.
void ModelModule::RegisterModelCommands() {
  ModelModule& m = *this;
  ModelWindowState& w = m.window;
  cmd::Registry& registry = context_.Registry();
  // An empty string means ready, and other text is the reason the command can't run. The triangles
  // are looked at on each call, so the answer follows the model that is open at that moment.
  const cmd::ReadyCheck ready = [&w]() -> std::string {
    return w.Model().triangles.empty() ? "no 3D model is open (model.open first)." : "";
  };
  RegisterModelWindowCommands(registry, m, ready);
  RegisterModelPictureCommands(registry, m, ready);
  registry.Add(cmd::MakeCommand(
      "model.save", "Save the 3D model",
      "Writes the model open in the 3D window as an STL file, or as OBJ with its MTL beside it.",
      {ModelParam("format", ParamType::Choice, "The file's kind.", cmd::kNoMin, cmd::kNoMax, {"stl", "obj"}, false,
                  "stl"),
       ModelParam("path", ParamType::FilePath, "The file to write.", cmd::kNoMin, cmd::kNoMax, {}, true)},
      [this](const Args& a) {
        const std::string& path = a.Text("path");
        if (!WriteModelFile(path, a.Text("format") == "obj"))
          return Result::Fail("The file couldn't be written. Check the folder exists and the disk isn't full.");
        // On the status line also when the line ran as a button's choice.
        const std::string saved = "Saved " + PathToUtf8(PathFromUtf8(path).filename()) + ".";
        context_.SetStatus(saved);
        return Result::Ok(saved);
      },
      ready));
  // Must come after the Add above, since Find looks the command up by name. AskModelFile takes the
  // arguments by a reference it can write to, so it can fill in what is missing.
  if (cmd::Command* save = registry.Find("model.save"))
    save->invoke = [this](cmd::ArgMap& args) { return AskModelFile(args); };
  // model.open was added by RegisterModelWindowCommands, so that call has to stay ahead of this
  // one. If the name no longer matched, Find would give null and the command would just lack this
  // step.
  if (cmd::Command* open = registry.Find("model.open"))
    open->invoke = [this](cmd::ArgMap& args) { return AskModelToOpen(args); };
  RegisterLiveObjectCommands(registry, context_, tools_, picture_);
  RegisterModelTextureCommand(registry, m, ready);
}

// None of these commands has a ready check, as they start from a file or the picture in front and
// not from the window's model. The module's methods report trouble as text, which ResultOfText
// turns into the command's result.
void ModelModule::RegisterVoxelCommands() {
  ModelModule& m = *this;
  cmd::Registry& registry = context_.Registry();
  using cmd::MakeCommand;
  registry.Add(MakeCommand(
      "voxel.open_layers", "Open voxels as layers",
      "Opens a MagicaVoxel .vox model as a new picture, a layer for each slice (the bottom layer the lowest; up to "
      "32), in its colours. (Opening a .vox otherwise shows it as a 3D model.)",
      {ModelParam("path", ParamType::FilePath, "The .vox file.", cmd::kNoMin, cmd::kNoMax, {}, true)},
      [&m](const Args& a) { return ResultOfText(m.OpenVoxAsLayers(a.Text("path"))); }));
  registry.Add(MakeCommand(
      "voxel.save_layers", "Save layers as voxels",
      "Saves the picture in front's layers (those shown) as a MagicaVoxel .vox model, a layer a slice (the bottom "
      "layer the lowest), up to 256 x 256: palette pictures, the colours kept.",
      {ModelParam("path", ParamType::FilePath, "The .vox file to write.", cmd::kNoMin, cmd::kNoMax, {}, true)},
      [&m](const Args& a) { return ResultOfText(m.SaveLayersAsVox(a.Text("path"))); }));
  registry.Add(MakeCommand(
      "voxel.layers_to_model", "Layers as a 3D model",
      "The picture in front's layers (those shown) as a voxel model in the 3D window, a layer a slice: turn and light "
      "it, render frames, or put it on a live 3D layer.",
      {}, [&m](const Args&) { return ResultOfText(m.LayersToModel()); }));
  // Most parameters carry a default as text, so the handler can read them without asking whether
  // they were given. Dither and top_as_drawn have none, and the handler settles those itself.
  registry.Add(MakeCommand(
      "tiles.blocks3d", "3D cubes from tiles",
      "Each tile of the picture in front on the top and sides of a 3D cube, rendered in the same colours into a new "
      "picture of cubes, in the same order: isometric (2:1) or three-quarter view tiles.",
      {ModelParam("tile_width", ParamType::WholeNumber, "The tiles' width.", 1, 512, {}, false, "16"),
       ModelParam("tile_height", ParamType::WholeNumber, "The tiles' height.", 1, 512, {}, false, "16"),
       ModelParam("view", ParamType::Choice, "How the cubes are seen.", cmd::kNoMin, cmd::kNoMax,
         {"isometric", "three-quarter", "custom"}, false, "isometric"),
       ModelParam("yaw", ParamType::Number, "Custom view: turned, degrees.", -180, 180, {}, false, "45"),
       ModelParam("pitch", ParamType::Number, "Custom view: looking down, degrees.", 0, 90, {}, false, "30"),
       ModelParam("height", ParamType::Number, "The cube's height, as a fraction of its width.", 0.05, 8, {}, false, "1"),
       ModelParam("sides", ParamType::Choice, "The sides' tile.", cmd::kNoMin, cmd::kNoMax, {"same", "below", "plain"}, false,
         "same"),
       ModelParam("width", ParamType::WholeNumber, "Each cube's cell width (0: automatic).", 0, 1024, {}, false, "0"),
       ModelParam("cell_height", ParamType::WholeNumber, "Each cube's cell height (0: automatic).", 0, 1024, {}, false, "0"),
       ModelParam("outline", ParamType::WholeNumber, "A colour number round each cube (-1: none).", -1, 255, {}, false, "-1"),
       ModelParam("dither", ParamType::TrueOrFalse, "Dither between shades."),
       ModelParam("top_as_drawn", ParamType::TrueOrFalse, "The top exactly as the tile, not shaded (the default)."),
       ModelParam("light", ParamType::Number, "The light comes from, degrees round.", -180, 180, {}, false, "-40"),
       ModelParam("ambient", ParamType::Number, "The light everywhere, 0 to 1.", 0, 1, {}, false, "0.55")},
      [&m](const Args& a) {
        CubesView view;
        const std::string& kind = a.Text("view");
        // The words become the numbers CubesLine turns back into words: isometric 0, three-quarter
        // 1, custom 2. The sides below work alike, with same 0, below 1 and plain 2.
        view.view = kind == "three-quarter" ? 1 : kind == "custom" ? 2 : 0;
        view.yaw = float(a.Number("yaw"));
        view.pitch = float(a.Number("pitch"));
        view.height = float(a.Number("height"));
        const std::string& sides = a.Text("sides");
        view.sides = sides == "below" ? 1 : sides == "plain" ? 2 : 0;
        // The argument called width is the size of a cube's cell in the new picture, not of the
        // tile, which has tile_width. The 0 for automatic is passed on as it is.
        view.cellWidth = a.Int("width");
        view.cellHeight = a.Int("cell_height");
        view.outline = a.Int("outline");
        // The two switches default in opposite ways: dither is off unless given as true, while
        // top_as_drawn is on unless given as false.
        view.dither = a.Given("dither") && a.Bool("dither");
        view.topAsDrawn = !a.Given("top_as_drawn") || a.Bool("top_as_drawn");
        view.lightYaw = float(a.Number("light"));
        view.ambient = float(a.Number("ambient"));
        return ResultOfText(m.MakeCubes(a.Int("tile_width"), a.Int("tile_height"), view));
      }));
}

}  // namespace qrl
