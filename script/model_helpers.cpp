// The 3D models of the open pictures as game sprites: qrl.model describes
// one, qrl.model_image draws it turned and posed into a script image, and
// qrl.show_model shows that image over the canvas. Drawing a model takes far
// longer than a frame can spare, so every pose is drawn once and found again
// by its key: the turn is snapped to whole degrees (or to 8 or 16
// directions), the tilt to whole degrees and the time to thirtieths of a
// second, and a walking character reuses a small set of images.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "script/game_helpers.h"
#include "script/model_helpers.h"

namespace qrl {

using script_internal::EngineOf;
using script_internal::HelperFunction;
using script_internal::RaiseError;

namespace {

// A field of the table at `index` when it is a number (not a numeric text).
bool NumberField(lua_State* L, int index, const char* key, double& out) {
  // An options argument left out or nil ends here with false and `out` untouched, so callers put
  // their default in `out` first and need no check of their own.
  if (!lua_istable(L, index)) return false;
  lua_getfield(L, index, key);
  const bool number = lua_type(L, -1) == LUA_TNUMBER;
  if (number) out = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return number;
}

// A string field's bytes, or an empty string for a missing field or another type. It indexes
// without looking first, so the caller must know there is a table at `index`; ModelPoseImage
// checks argument 1 before it calls ModelPoseFrom.
std::string TextField(lua_State* L, int index, const char* key) {
  lua_getfield(L, index, key);
  std::string out;
  if (lua_type(L, -1) == LUA_TSTRING) {
    size_t size = 0;
    const char* text = lua_tolstring(L, -1, &size);
    out.assign(text, size);
  }
  lua_pop(L, 1);
  return out;
}

// A whole number of an options field, held to the int range (NaN: 0).
int WholeField(lua_State* L, int index, const char* key) {
  double v = 0;
  if (!NumberField(L, index, key, v) || !(v == v)) return 0;
  return int(std::clamp(std::trunc(v), -2147483647.0, 2147483647.0));
}

void SetStringField(lua_State* L, const char* key, const std::string& value) {
  lua_pushlstring(L, value.data(), value.size());
  lua_setfield(L, -2, key);
}

void SetNumberField(lua_State* L, const char* key, double value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, key);
}

int ScriptModel(lua_State* L) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  const std::string name(text, size);
  std::string picture;
  if (!lua_isnoneornil(L, 2)) {
    text = luaL_checklstring(L, 2, &size);
    picture.assign(text, size);
  }
  const ScriptEngine::Host& host = EngineOf(L)->HostRef();
  if (!host.model) return RaiseError(L, "qrl.model: 3D models can't be read here.");
  ScriptEngine::Host::ModelInfo info;
  std::string reason;
  if (!host.model(name, picture, info, reason)) return RaiseError(L, "qrl.model: " + reason);
  lua_createtable(L, 0, 8);
  SetStringField(L, "name", info.name);
  SetStringField(L, "source", info.source);
  // Both lists are written from 1 in the host's order. ModelPoseFrom takes an animation's place in
  // `anims` as its place in `lengths`, so the two must stay in step.
  lua_createtable(L, int(info.anims.size()), 0);
  for (size_t i = 0; i < info.anims.size(); ++i) {
    lua_pushlstring(L, info.anims[i].data(), info.anims[i].size());
    lua_rawseti(L, -2, int(i) + 1);
  }
  lua_setfield(L, -2, "anims");
  lua_createtable(L, int(info.lengths.size()), 0);
  for (size_t i = 0; i < info.lengths.size(); ++i) {
    lua_pushnumber(L, info.lengths[i]);
    lua_rawseti(L, -2, int(i) + 1);
  }
  lua_setfield(L, -2, "lengths");
  SetNumberField(L, "w", info.w);
  SetNumberField(L, "h", info.h);
  SetNumberField(L, "yaw", info.yaw);
  SetNumberField(L, "pitch", info.pitch);
  return 1;
}

int ScriptModelImage(lua_State* L) {
  const PoseImage image = ModelPoseImage(L, 2);
  lua_pushinteger(L, image.number);
  lua_pushinteger(L, image.width);
  lua_pushinteger(L, image.height);
  return 3;
}

int ScriptShowModel(lua_State* L) {
  // Read before the image is asked for, so a missing or bad coordinate raises without a pose being
  // drawn.
  const double x = luaL_checknumber(L, 2), y = luaL_checknumber(L, 3);
  const PoseImage image = ModelPoseImage(L, 4);
  GameOverlayItem item;
  item.owner = RequireOwner(L, "qrl.show_model");
  item.kind = 0;
  item.image = image.number;
  // The field stays on the stack for the pop on the next line, which must keep the same table
  // condition. Whatever Lua counts as true sets it, 0 included.
  const bool feet = lua_istable(L, 4) && (lua_getfield(L, 4, "feet"), lua_toboolean(L, -1));
  if (lua_istable(L, 4)) lua_pop(L, 1);
  auto whole = [](double v) { return v == v ? int32_t(std::clamp(std::floor(v), -2147483647.0, 2147483647.0)) : 0; };
  item.x = whole(x - image.width / 2.0);
  // With `feet` the image's bottom edge is at y, else its middle: for y = 50 and a height of 10
  // the top is 40 or 45.
  item.y = whole(feet ? y - image.height : y - image.height / 2.0);
  item.width = image.width;
  item.height = image.height;
  EngineOf(L)->Screen().Queue(std::move(item));
  lua_pushinteger(L, image.number);
  return 1;
}

}  // namespace

ScriptEngine::Host::ModelPose ModelPoseFrom(lua_State* L, int opts) {
  ScriptEngine::Host::ModelPose pose;
  pose.name = TextField(L, 1, "name");
  pose.source = TextField(L, 1, "source");

  double yaw = 0, v = 0;
  // Later sources win: the model's own turn, then `facing`, then `yaw`. A field that isn't a
  // number leaves the value before it standing. `facing` runs the other way round, so 0 becomes a
  // yaw of 90 and 90 becomes 0.
  NumberField(L, 1, "yaw", yaw);
  if (NumberField(L, opts, "facing", v)) yaw = 90 - v;
  NumberField(L, opts, "yaw", yaw);
  if (!(yaw == yaw) || std::isinf(yaw)) yaw = 0;
  const int directions = WholeField(L, opts, "directions");
  if (directions >= 1) {
    // For 8 directions the step is 45: a yaw of 100 is 2.22 steps, rounded to 2, so 90.
    const double step = 360.0 / directions;
    yaw = std::round(yaw / step) * step;
  } else {
    yaw = std::round(yaw);
  }
  // The inner fmod can give a negative turn; adding 360 lifts it above 0 and the outer fmod brings
  // a full 360 back to 0. So -45 becomes 315, and equal turns get equal keys.
  yaw = std::fmod(std::fmod(yaw, 360.0) + 360.0, 360.0);
  pose.yaw = float(yaw);

  double pitch = 20;
  if (!NumberField(L, opts, "pitch", pitch)) NumberField(L, 1, "pitch", pitch);
  pose.pitch = pitch == pitch && !std::isinf(pitch) ? float(std::round(pitch)) : 20.0f;

  if (lua_istable(L, opts)) {
    lua_getfield(L, opts, "anim");
    if (lua_type(L, -1) == LUA_TNUMBER) {
      const double n = lua_tonumber(L, -1);
      // Scripts count animations from 1 and the pose from 0, with -1 for none; NaN fails both
      // comparisons and gives -1 too.
      pose.anim = n >= 1 && n < 2147483647.0 ? int(std::trunc(n)) - 1 : -1;
    } else if (lua_type(L, -1) == LUA_TSTRING) {
      size_t size = 0;
      const char* text = lua_tolstring(L, -1, &size);
      const std::string wanted(text, size);
      lua_getfield(L, 1, "anims");
      if (lua_istable(L, -1)) {
        const int count = int(lua_objlen(L, -1));
        for (int i = 1; i <= count; ++i) {
          lua_rawgeti(L, -1, i);
          size_t s = 0;
          const char* name = lua_type(L, -1) == LUA_TSTRING ? lua_tolstring(L, -1, &s) : nullptr;
          // There is no break, so the last of several animations with the same name wins.
          if (name && std::string(name, s) == wanted) pose.anim = i - 1;
          lua_pop(L, 1);
        }
      }
      lua_pop(L, 1);
      if (pose.anim < 0) RaiseError(L, "the model has no animation called \"" + wanted + "\".");
    }
    lua_pop(L, 1);
  }

  double time = 0;
  NumberField(L, opts, "time", time);
  if (!(time == time) || std::isinf(time)) time = 0;
  if (pose.anim >= 0) {
    lua_getfield(L, 1, "lengths");
    if (lua_istable(L, -1)) {
      lua_rawgeti(L, -1, pose.anim + 1);
      const double length = lua_type(L, -1) == LUA_TNUMBER ? lua_tonumber(L, -1) : 0;
      // Only a length above 0 wraps the time, and a negative time then starts at 0: 2.5 in a 1
      // second animation gives 0.5, while a length of 0 leaves 7.01 as it is.
      if (length > 0) time = std::fmod(std::max(time, 0.0), length);
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
  }
  // Times within the same thirtieth share a pose: 0.40 and 0.41 both come down to 12/30, 0.45 to
  // 13/30.
  pose.time = float(std::floor(time * 30) / 30);
  pose.w = WholeField(L, opts, "w");
  pose.h = WholeField(L, opts, "h");
  return pose;
}

std::string PoseKey(const std::string& owner, const ScriptEngine::Host::ModelPose& pose) {
  char key[512];
  // The owner leads, so two scripts asking for the same pose each get their own image; four
  // decimals tell neighbouring thirtieths apart (0.4000 and 0.4333).
  std::snprintf(key, sizeof key, "%s|%s|%s|%.0f|%.0f|%d|%.4f|%dx%d", owner.c_str(), pose.source.c_str(),
                pose.name.c_str(), double(pose.yaw), double(pose.pitch), pose.anim, double(pose.time), pose.w, pose.h);
  return key;
}

PoseImage ModelPoseImage(lua_State* L, int opts) {
  ScriptEngine* engine = EngineOf(L);
  std::string owner = RequireOwner(L, "qrl.model_image");
  luaL_checktype(L, 1, LUA_TTABLE);
  if (TextField(L, 1, "name").empty()) RaiseError(L, "that isn't a model from qrl.model.");
  const ScriptEngine::Host& host = engine->HostRef();
  if (!host.modelImage) RaiseError(L, "3D models can't be drawn here.");
  const ScriptEngine::Host::ModelPose pose = ModelPoseFrom(L, opts);

  GameScreen& screen = engine->Screen();
  const std::string key = PoseKey(owner, pose);
  if (const int number = screen.FindPose(key)) {
    // The pointer is used unchecked: FindPose must only answer with the number of an image the
    // screen still has, and 0 otherwise.
    const GameImage* image = screen.Find(number);
    return {number, image->width, image->height};
  }
  GameImage image;
  std::string reason;
  if (!host.modelImage(pose, image.pixels, image.width, image.height, reason)) RaiseError(L, reason);
  // Four bytes a pixel, so 24 by 32 needs 3072; multiplied as size_t since the product can pass
  // int's range. Checked before AddImage, so a failed draw leaves neither image nor key.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != size_t(image.width) * size_t(image.height) * 4) {
    RaiseError(L, "\"" + pose.name + "\" couldn't be drawn.");
  }
  image.owner = std::move(owner);
  PoseImage result{0, image.width, image.height};
  result.number = screen.AddImage(std::move(image));
  screen.RememberPose(key, result.number);
  return result;
}

namespace script_internal {

const std::vector<HelperFunction>& ModelHelperFunctions() {
  static const std::vector<HelperFunction> helpers = {
      {"model", ScriptModel}, {"model_image", ScriptModelImage}, {"show_model", ScriptShowModel}};
  return helpers;
}

}  // namespace script_internal

}  // namespace qrl
