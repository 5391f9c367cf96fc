/*
 * Gives Lua scripts their functions for making images, queueing overlay items, reading the map and
 * camera, and drawing raycast, mode 7 and raised views. The helpers reach the engine through the
 * Lua state, take arguments from the Lua stack and get pictures, sprites and map data from the
 * Host callbacks. Images live in the engine's GameScreen under numbers, so an image has to be made
 * before another helper can show it or use it as a sprite. The view helpers share one path:
 * options table to struct, map snapshot, sprites, drawing, then storing under a reused or new
 * number.
 */
#include "script/game_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "games/gpu_raycast_data.h"

namespace qrl {

using script_internal::EngineOf;
using script_internal::HelperFunction;
using script_internal::RaiseError;

// The owner is stamped on new images and overlay items. An empty one ends the call with an error
// that begins with the helper's Lua name, so nothing is stored without an owner.
std::string RequireOwner(lua_State* L, const char* helper) {
  std::string owner = EngineOf(L)->CurrentOwner();
  if (owner.empty()) RaiseError(L, std::string(helper) + " is for scripts and plugins.");
  return owner;
}

namespace {

// Only the first "%s" is replaced, and no other printf code is understood; a pattern without one
// comes back unchanged.
std::string Format(const char* pattern, const std::string& a) {
  std::string out(pattern);
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, a);
  return out;
}

// A number held to the int range (NaN reads as 0).
int ClampToInt(double v) {
  // NaN is the one value that differs from itself. It has to be caught here because clamp would
  // let it through, and converting NaN to int is undefined.
  if (!(v == v)) return 0;
  // The lower bound is one above INT32_MIN, so a result can be negated without overflow.
  return int(std::clamp(v, -2147483647.0, 2147483647.0));
}

// The value of field `key` (or else element `element`, when above 0) of the
// table on top of the stack, pushed.
void PushFieldOr(lua_State* L, int table, const char* key, int element) {
  lua_getfield(L, table, key);
  // The named field wins over the position: {7, image = 3} gives 3 for image. One value is left
  // pushed in every case, nil when neither exists, and the caller pops it.
  if (lua_isnil(L, -1) && element > 0) {
    lua_pop(L, 1);
    lua_rawgeti(L, table, element);
  }
}

// Positions don't shift when an earlier field is named: in {image = 3, 10, 20} x is element 2, so
// 20. Numeric strings count as numbers; other types give the fallback.
double FieldNumber(lua_State* L, int table, const char* key, int element, double fallback) {
  PushFieldOr(L, table, key, element);
  const double v = lua_type(L, -1) == LUA_TNUMBER || lua_isnumber(L, -1) ? lua_tonumber(L, -1) : fallback;
  lua_pop(L, 1);
  return v;
}

// This is the raw length, without metamethods. For a list with nil holes Lua may report any
// border, so entries after a hole may be missed.
int Length(lua_State* L, int index) { return int(lua_objlen(L, index)); }

// Takes "#RRGGBB" or "#RRGGBBAA"; without the last pair alpha stays 255. "#FF8000" becomes 255,
// 128, 0, 255. The out value is written only when the whole text is valid.
bool ParseHexColour(const char* text, size_t size, uint32_t& out) {
  if (size != 7 && size != 9) return false;
  if (text[0] != '#') return false;
  uint32_t bytes[4] = {0, 0, 0, 255};
  // Size 7 gives three pairs and size 9 gives four. Pair i starts at character 1 + i * 2, just
  // past the '#'.
  for (size_t i = 0; i < (size - 1) / 2; ++i) {
    uint32_t v = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = text[1 + i * 2 + k];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      v = v * 16 + uint32_t(d);
    }
    bytes[i] = v;
  }
  out = RgbaColour(bytes[0], bytes[1], bytes[2], bytes[3]);
  return true;
}

// What comes back has a width and height above 0, so the renderers needn't handle an absent or
// empty map. The layer goes to the host unchanged, including the -1 that callers use when none was
// given.
SharedMapSnapshot FetchMapSnapshot(lua_State* L, const char* helper, int layer) {
  ScriptEngine::Host& host = EngineOf(L)->HostRef();
  if (!host.mapSnapshot) RaiseError(L, Format("%s: maps can't be read here.", helper));
  SharedMapSnapshot snapshot = host.mapSnapshot(layer);
  if (!snapshot || snapshot->width <= 0 || snapshot->height <= 0) {
    RaiseError(L, Format("%s needs a tile map in front.", helper));
  }
  return snapshot;
}

// The `sprites` option: image, x, y, size, lift by name or position.
std::vector<ViewSprite> ReadSprites(lua_State* L, int opts, const char* helper) {
  std::vector<ViewSprite> sprites;
  if (!lua_istable(L, opts)) return sprites;
  lua_getfield(L, opts, "sprites");
  const int list = lua_gettop(L);
  if (lua_istable(L, list)) {
    // Entries past 4096 are ignored. Entries that aren't tables are skipped but still counted, so
    // the number in an error message matches the position in the script's list.
    const int count = std::min(Length(L, list), 4096);
    const GameScreen& screen = EngineOf(L)->Screen();
    for (int i = 1; i <= count; ++i) {
      lua_rawgeti(L, list, i);
      const int entry = lua_gettop(L);
      if (lua_istable(L, entry)) {
        // A missing image field reads as 0 and goes through the same lookup as any other number.
        const int number = ClampToInt(std::trunc(FieldNumber(L, entry, "image", 1, 0)));
        const GameImage* image = screen.Find(number);
        if (!image) {
          RaiseError(L, Format("%s", helper) + ": sprite " + std::to_string(i) + "'s image (" +
                            std::to_string(number) + ") isn't one (qrl.image, qrl.model_image... make them).");
        }
        // Images stored by StoreGpuViewImage carry a view and no pixels, so there would be nothing
        // here to copy into another view.
        if (image->view) {
          RaiseError(L, Format("%s", helper) + ": sprite " + std::to_string(i) + "'s image (" +
                            std::to_string(number) + ") is a view drawn on the graphics card, which can't stand in another view.");
        }
        ViewSprite sp;
        sp.x = FieldNumber(L, entry, "x", 2, 0);
        sp.y = FieldNumber(L, entry, "y", 3, 0);
        sp.size = FieldNumber(L, entry, "size", 4, 1);
        sp.lift = FieldNumber(L, entry, "lift", 5, 0);
        // Four bytes per pixel: a 16 by 16 image needs 1024. With fewer, the sprite keeps its
        // default pixel fields. The pointer borrows the image's own buffer, so the sprites must be
        // used before that image is replaced, which an "into" naming the same image would do.
        if (image->pixels.size() >= size_t(image->width) * size_t(image->height) * 4) {
          sp.pixels = image->pixels.data();
          sp.width = image->width;
          sp.height = image->height;
        }
        sprites.push_back(sp);
      }
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  return sprites;
}

// The view result rule: into an existing image when `into` names one, else a
// new image of the running owner. Pushes the number.
int StoreViewImage(lua_State* L, int opts, const char* helper, int w, int h, const std::vector<uint32_t>& colours) {
  ScriptEngine* engine = EngineOf(L);
  // One 32-bit colour becomes four bytes: a 320 by 200 view has 64000 colours and 256000 bytes.
  std::vector<uint8_t> bytes(colours.size() * 4);
  std::memcpy(bytes.data(), colours.data(), bytes.size());  // little-endian: R, G, B, A
  const int into = ClampToInt(std::trunc(OptNumberField(L, opts, "into", 0)));
  // The buffer isn't moved here, because a false result falls through to the new image below,
  // which still needs it. An owner is required only on that second path.
  if (into > 0 && engine->Screen().ReplaceImage(into, w, h, bytes)) {
    lua_pushinteger(L, into);
    return 1;
  }
  GameImage image;
  image.owner = RequireOwner(L, helper);
  image.width = w;
  image.height = h;
  image.pixels = std::move(bytes);
  lua_pushinteger(L, engine->Screen().AddImage(std::move(image)));
  return 1;
}

// -1 stands for no layer given. Fractions are cut toward zero, so 1.9 is layer 1.
int Layer(lua_State* L, int opts) { return ClampToInt(std::trunc(OptNumberField(L, opts, "layer", -1))); }

// ---- images and the overlay ----

int ImageFromPicture(lua_State* L, const char* helper, const std::string& picture, int x, int y, int w, int h,
                     int tile) {
  ScriptEngine* engine = EngineOf(L);
  std::string owner = RequireOwner(L, helper);
  if (!engine->HostRef().imageSource) RaiseError(L, Format("%s: pictures can't be read here.", helper));
  GameImage image;
  std::string reason;
  // The host fills the pixels and size straight into the image, or gives the reason for its
  // failure. Image passes a rectangle with tile -1; TileImage passes a tile number with an
  // all-zero rectangle.
  if (!engine->HostRef().imageSource(picture, x, y, w, h, tile, image.pixels, image.width, image.height, reason)) {
    RaiseError(L, std::string(helper) + ": " + reason);
  }
  image.owner = std::move(owner);
  lua_pushinteger(L, engine->Screen().AddImage(std::move(image)));
  return 1;
}

// Absent and nil both give an empty string. The length comes from Lua, so text with zero bytes
// inside is kept whole.
std::string OptionalText(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return {};
  size_t size = 0;
  const char* text = luaL_checklstring(L, index, &size);
  return std::string(text, size);
}

int Image(lua_State* L) {
  const int x = int(luaL_checkinteger(L, 1)), y = int(luaL_checkinteger(L, 2));
  // w and h stay lua_Integer until the range check, so an outsized value isn't narrowed to int
  // before it is tested.
  const lua_Integer w = luaL_checkinteger(L, 3), h = luaL_checkinteger(L, 4);
  const std::string picture = OptionalText(L, 5);
  if (w < 1 || h < 1 || w > 1024 || h > 1024) return RaiseError(L, "qrl.image: w and h are 1 to 1024.");
  return ImageFromPicture(L, "qrl.image", picture, x, y, int(w), int(h), -1);
}

int TileImage(lua_State* L) {
  const lua_Integer n = luaL_checkinteger(L, 1);
  if (n < 0) return RaiseError(L, "qrl.tile_image: tiles are numbered from 0.");
  const std::string picture = OptionalText(L, 2);
  // The number is held to INT32_MAX before the cast so that it can't wrap to a negative tile,
  // which means "no tile" to ImageFromPicture.
  return ImageFromPicture(L, "qrl.tile_image", picture, 0, 0, 0, 0, int(std::min<lua_Integer>(n, INT32_MAX)));
}

// Floor rather than a plain cast keeps positions even across zero: -0.5 becomes -1, where a cast
// would give 0 and make pixel 0 twice as wide.
int32_t FloorArg(lua_State* L, int index) { return ClampToInt(std::floor(luaL_checknumber(L, index))); }

int Show(lua_State* L) {
  ScriptEngine* engine = EngineOf(L);
  const lua_Integer number = luaL_checkinteger(L, 1);
  const GameImage* image = engine->Screen().Find(int(number));
  if (!image) {
    return RaiseError(L, "qrl.show: there's no image " + std::to_string(number) + " (qrl.image makes one).");
  }
  // The item holds the image's number and its size at this moment, not its pixels.
  GameOverlayItem item;
  item.owner = RequireOwner(L, "qrl.show");
  // Kind 0 is an image, 1 a box (Box) and 2 text (Say). ShowScreen and ShowAnim leave the field at
  // its default.
  item.kind = 0;
  item.image = int(number);
  item.x = FloorArg(L, 2);
  item.y = FloorArg(L, 3);
  item.width = image->width;
  item.height = image->height;
  item.flipX = lua_toboolean(L, 4);
  item.flipY = lua_toboolean(L, 5);
  engine->Screen().Queue(std::move(item));
  return 0;
}

int ShowScreen(lua_State* L) {
  ScriptEngine* engine = EngineOf(L);
  const lua_Integer number = luaL_checkinteger(L, 1);
  const GameImage* image = engine->Screen().Find(int(number));
  if (!image) return RaiseError(L, "qrl.show_screen: there's no image " + std::to_string(number) + ".");
  GameOverlayItem item;
  item.owner = RequireOwner(L, "qrl.show_screen");
  item.image = int(number);
  // x and y are tested separately, so a script may give just one. kUnset keeps "not given" apart
  // from a real 0.
  item.x = lua_isnoneornil(L, 2) ? GameOverlayItem::kUnset : FloorArg(L, 2);
  item.y = lua_isnoneornil(L, 3) ? GameOverlayItem::kUnset : FloorArg(L, 3);
  item.width = image->width;
  item.height = image->height;
  item.screen = true;
  // A given scale is raised to at least 0.05, which leaves 0 free to mean that no scale was given.
  item.scale = lua_isnoneornil(L, 4) ? 0.0f : float(std::max(luaL_checknumber(L, 4), 0.05));
  engine->Screen().Queue(std::move(item));
  return 0;
}

int Box(lua_State* L) {
  GameOverlayItem item;
  item.owner = RequireOwner(L, "qrl.box");
  item.kind = 1;
  item.x = FloorArg(L, 1);
  item.y = FloorArg(L, 2);
  // Negative sizes become 0, so a box never extends left of or above its x and y.
  item.width = std::max(0, FloorArg(L, 3));
  item.height = std::max(0, FloorArg(L, 4));
  item.colour = ScriptColourArg(L, 5, 0xFFFFFFFFu);
  // For a box this flag carries the sixth argument instead of a mirroring: it is set only by an
  // explicit false, so nil, absent and other values leave it clear.
  item.flipX = lua_type(L, 6) == LUA_TBOOLEAN && !lua_toboolean(L, 6);
  EngineOf(L)->Screen().Queue(std::move(item));
  return 0;
}

int Say(lua_State* L) {
  GameOverlayItem item;
  item.owner = RequireOwner(L, "qrl.say");
  item.kind = 2;
  item.x = FloorArg(L, 1);
  item.y = FloorArg(L, 2);
  // A missing argument raises an error, while an explicit nil passes and is shown as "nil".
  luaL_checkany(L, 3);
  // Going through the global tostring lets tables, booleans and objects with __tostring be shown.
  // It also means that a script which replaces the global changes what appears here.
  lua_getglobal(L, "tostring");
  lua_pushvalue(L, 3);
  lua_call(L, 1, 1);
  size_t size = 0;
  const char* text = lua_tolstring(L, -1, &size);
  // The text is copied before the pop, since Lua guarantees the pointer only while the value is on
  // the stack. The limit counts bytes, not characters. If tostring returned something that isn't
  // text, the item is empty.
  item.text.assign(text ? text : "", std::min(size, GameScreen::kMaxTextBytes));
  lua_pop(L, 1);
  item.colour = ScriptColourArg(L, 4, 0xFFFFFFFFu);
  EngineOf(L)->Screen().Queue(std::move(item));
  return 0;
}

// ---- the camera and the map ----

int Camera(lua_State* L) {
  ScriptEngine::Host& host = EngineOf(L)->HostRef();
  // One function both reads and moves the camera. With fewer than two arguments, so also with just
  // one, it returns x, y, w and h, or a single nil when the host has no camera to report.
  if (lua_gettop(L) < 2) {
    double x = 0, y = 0, w = 0, h = 0;
    if (host.cameraGet && host.cameraGet(x, y, w, h)) {
      for (double v : {x, y, w, h}) lua_pushnumber(L, v);
      return 4;
    }
    lua_pushnil(L);
    return 1;
  }
  const double x = luaL_checknumber(L, 1), y = luaL_checknumber(L, 2);
  // NaN and infinite positions are dropped without an error, so the camera stays where it was.
  if (host.cameraSet && std::isfinite(x) && std::isfinite(y)) host.cameraSet(x, y);
  return 0;
}

int MapInfo(lua_State* L) {
  ScriptEngine::Host& host = EngineOf(L)->HostRef();
  ScriptEngine::Host::MapInfo info;
  if (!host.mapInfo || !host.mapInfo(info)) {
    lua_pushnil(L);
    return 1;
  }
  lua_createtable(L, 0, 6);
  const std::pair<const char*, int> fields[] = {{"width", info.width},         {"height", info.height},
                                                {"tile_w", info.tileWidth},    {"tile_h", info.tileHeight},
                                                {"layers", info.layers},       {"layer", info.activeLayer}};
  for (const auto& [key, value] : fields) {
    lua_pushinteger(L, value);
    lua_setfield(L, -2, key);
  }
  return 1;
}

// -1 stands for no layer given, and lower numbers are raised to it.
int OptionalLayer(lua_State* L, int index) {
  return lua_isnoneornil(L, index) ? -1 : int(std::clamp<lua_Integer>(luaL_checkinteger(L, index), -1, INT32_MAX));
}

int Cell(lua_State* L) {
  ScriptEngine::Host& host = EngineOf(L)->HostRef();
  if (!host.mapInfo) return RaiseError(L, "qrl.cell: maps can't be read here.");
  const lua_Integer cy = luaL_checkinteger(L, 2), cx = luaL_checkinteger(L, 1);
  const int layer = OptionalLayer(L, 3);
  ScriptEngine::Host::CellInfo cell;
  // The range tests come before the casts in the host call, so a huge coordinate gives nil instead
  // of wrapping onto a real cell. A host without maps raises an error above, but a cell that can't
  // be read is only nil.
  if (!host.cell || cx < INT32_MIN || cx > INT32_MAX || cy < INT32_MIN || cy > INT32_MAX ||
      !host.cell(layer, int(cx), int(cy), cell)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushinteger(L, cell.tile);
  lua_pushinteger(L, cell.attribute);
  lua_pushboolean(L, cell.flipX);
  lua_pushboolean(L, cell.flipY);
  return 4;
}

// Works like Cell but from a position in map pixels, and returns the cell's x and y in place of
// the flips.
int CellAt(lua_State* L) {
  ScriptEngine::Host& host = EngineOf(L)->HostRef();
  ScriptEngine::Host::MapInfo info;
  const double x = luaL_checknumber(L, 1), y = luaL_checknumber(L, 2);
  // The tile size tests also guard the divisions below against zero.
  if (!host.mapInfo || !host.mapInfo(info) || info.tileWidth <= 0 || info.tileHeight <= 0) {
    lua_pushnil(L);
    return 1;
  }
  // Floor puts positions left of the map in negative cells: with 16-pixel tiles, x = 35 is cell 2
  // and x = -1 is cell -1, not 0.
  const int cx = ClampToInt(std::floor(x / info.tileWidth)), cy = ClampToInt(std::floor(y / info.tileHeight));
  const int layer = OptionalLayer(L, 3);
  ScriptEngine::Host::CellInfo cell;
  if (!host.cell || !host.cell(layer, cx, cy, cell)) {
    lua_pushnil(L);
    return 1;
  }
  lua_pushinteger(L, cell.tile);
  lua_pushinteger(L, cell.attribute);
  lua_pushinteger(L, cx);
  lua_pushinteger(L, cy);
  return 4;
}

int Cycle(lua_State* L) {
  ScriptEngine::Host& host = EngineOf(L)->HostRef();
  // Only an explicit false turns cycling off; a call with no argument or with nil turns it on.
  const bool on = !(lua_type(L, 1) == LUA_TBOOLEAN && !lua_toboolean(L, 1));
  if (host.colourCycling) host.colourCycling(on);
  return 0;
}

// ---- sprites ----

int SpriteHelper(lua_State* L) {
  size_t size = 0;
  const char* name = luaL_checklstring(L, 1, &size);
  const std::string spriteName(name, size);
  const std::string anim = OptionalText(L, 2), picture = OptionalText(L, 3);
  ScriptEngine* engine = EngineOf(L);
  const std::string owner = RequireOwner(L, "qrl.sprite");
  if (!engine->HostRef().spriteFrames) return RaiseError(L, "qrl.sprite: sprites can't be read here.");
  ScriptEngine::Host::SpriteFrames frames;
  // Set beforehand so that a host which leaves the rate alone gets 50. A returned rate below 1
  // falls back to the same value further down, which keeps the division sound.
  frames.rate = 50;
  std::string reason;
  if (!engine->HostRef().spriteFrames(spriteName, anim, picture, frames, reason))
    return RaiseError(L, "qrl.sprite: " + reason);
  if (frames.frames.empty()) return RaiseError(L, "qrl.sprite: \"" + spriteName + "\" has no frames to show.");
  const double rate = frames.rate < 1 ? 50 : frames.rate;
  lua_createtable(L, 0, 5);
  lua_pushlstring(L, frames.name.data(), frames.name.size());
  lua_setfield(L, -2, "name");
  lua_pushlstring(L, frames.anim.data(), frames.anim.size());
  lua_setfield(L, -2, "anim");
  lua_pushstring(L, frames.loop == 1 ? "pingpong" : frames.loop == 2 ? "once" : "loop");
  lua_setfield(L, -2, "loop");
  lua_createtable(L, int(frames.frames.size()), 0);
  double length = 0;
  int index = 1;
  for (ScriptEngine::Host::SpriteFrame& f : frames.frames) {
    GameImage image;
    image.owner = owner;
    image.width = f.width;
    image.height = f.height;
    image.pixels = std::move(f.pixels);
    const int number = engine->Screen().AddImage(std::move(image));
    // A frame length of 5 at rate 50 gives a time of 0.1. Lengths below 1 count as 1, so no frame
    // takes zero time.
    const double time = std::max(1, f.length) / rate;
    length += time;
    lua_createtable(L, 0, 6);
    const std::pair<const char*, int> fields[] = {{"image", number}, {"x", f.x}, {"y", f.y}, {"w", f.width}, {"h", f.height}};
    for (const auto& [key, value] : fields) {
      lua_pushinteger(L, value);
      lua_setfield(L, -2, key);
    }
    lua_pushnumber(L, time);
    lua_setfield(L, -2, "time");
    lua_rawseti(L, -2, index++);
  }
  lua_setfield(L, -2, "frames");
  lua_pushnumber(L, length);
  lua_setfield(L, -2, "length");
  return 1;
}

// A whole-number read by name only, without the position fallback of FieldNumber. Missing or
// non-numeric fields give 0.
int FieldWhole(lua_State* L, int table, const char* key) {
  lua_getfield(L, table, key);
  const int v = lua_isnumber(L, -1) ? ClampToInt(std::trunc(lua_tonumber(L, -1))) : 0;
  lua_pop(L, 1);
  return v;
}

// Finds the frame for time t by walking the play order, then queues that frame's image. No state
// is kept between calls, so the script must advance t itself.
int ShowAnim(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const double x = luaL_checknumber(L, 2), y = luaL_checknumber(L, 3);
  const double t = lua_isnoneornil(L, 4) ? 0 : luaL_checknumber(L, 4);
  const bool flipX = lua_toboolean(L, 5) != 0;
  lua_getfield(L, 1, "frames");
  const int frames = lua_gettop(L);
  if (!lua_istable(L, frames)) return RaiseError(L, "qrl.show_anim: that isn't an animation from qrl.sprite.");
  const int n = Length(L, frames);
  if (n <= 0) return RaiseError(L, "qrl.show_anim: the animation has no frames.");
  const std::string mode = OptTextField(L, 1, "loop").empty() ? "loop" : OptTextField(L, 1, "loop");
  // Slot 0 is unused so that Lua's 1-based frame numbers index directly. The floor of 0.001 per
  // frame keeps the total above zero, which the fmod below depends on.
  std::vector<double> times(size_t(n) + 1, 0.001);
  for (int i = 1; i <= n; ++i) {
    lua_rawgeti(L, frames, i);
    double time = 0;
    if (lua_istable(L, -1)) {
      lua_getfield(L, -1, "time");
      time = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0;
      lua_pop(L, 1);
    }
    lua_pop(L, 1);
    times[size_t(i)] = std::max(time, 0.001);
  }
  std::vector<int> order;
  for (int i = 1; i <= n; ++i) order.push_back(i);
  // The way back leaves out both ends: four frames play as 1 2 3 4 3 2, so neither the last nor
  // the first frame is shown twice in a row.
  if (mode == "pingpong") {
    for (int i = n - 1; i >= 2; --i) order.push_back(i);
  }
  double total = 0;
  for (int i : order) total += times[size_t(i)];
  // Negative times and NaN both fail the test and play from the start.
  const double s = t > 0 ? t : 0;
  // "once" stops just short of the total, which holds the last frame; other modes wrap. With three
  // frames of 0.1 and t = 0.75, fmod leaves 0.15. Frame 1 uses up 0.1, and the remaining 0.05
  // falls in frame 2.
  double u = mode == "once" ? std::min(total - 0.000000001, s) : std::fmod(s, total);
  // Starts as the last frame in case rounding leaves u beyond every slot.
  int frame = order.back();
  for (int i : order) {
    if (u < times[size_t(i)]) {
      frame = i;
      break;
    }
    u -= times[size_t(i)];
  }
  lua_rawgeti(L, frames, frame);
  const int entry = lua_gettop(L);
  int number = 0, fx = 0, fy = 0, fw = 0;
  if (lua_istable(L, entry)) {
    number = FieldWhole(L, entry, "image");
    fx = FieldWhole(L, entry, "x");
    fy = FieldWhole(L, entry, "y");
    fw = FieldWhole(L, entry, "w");
  }
  ScriptEngine* engine = EngineOf(L);
  const GameImage* image = engine->Screen().Find(number);
  if (!image) return RaiseError(L, "qrl.show_anim: the animation's images have gone (made by a script that stopped?).");
  GameOverlayItem item;
  item.owner = RequireOwner(L, "qrl.show_anim");
  item.image = number;
  // Mirrors the frame about the pixel column at x. With fx = -8 and fw = 16 it covers -8 to 7
  // around x; flipped, the offset is 1 - 16 + 8 = -7, covering -7 to 8, so column 0 stays in
  // place.
  item.x = ClampToInt(std::floor(x)) + (flipX ? 1 - fw - fx : fx);
  item.y = ClampToInt(std::floor(y)) + fy;
  item.width = image->width;
  item.height = image->height;
  item.flipX = flipX;
  engine->Screen().Queue(std::move(item));
  return 0;
}

int Sprites(lua_State* L) {
  ScriptEngine::Host& host = EngineOf(L)->HostRef();
  // Without a host callback the script gets an empty list rather than nil, so it can loop over the
  // result without a check.
  const std::vector<std::string> names = host.spriteNames ? host.spriteNames() : std::vector<std::string>{};
  lua_createtable(L, int(names.size()), 0);
  for (size_t i = 0; i < names.size(); ++i) {
    lua_pushlstring(L, names[i].data(), names[i].size());
    lua_rawseti(L, -2, int(i + 1));
  }
  return 1;
}

int Gpu(lua_State* L) {
  lua_pushboolean(L, EngineOf(L)->HostRef().gpuViews);
  return 1;
}

// ---- the views ----

// A view the graphics card draws: into an existing image when `into` names
// one, else a new image of the running owner. Pushes the number.
int StoreGpuViewImage(lua_State* L, int opts, std::shared_ptr<GpuView> view) {
  ScriptEngine* engine = EngineOf(L);
  const int w = view->options.w, h = view->options.h;
  const int into = ClampToInt(std::trunc(OptNumberField(L, opts, "into", 0)));
  // The view is passed without a move, because a false result falls through to the new image
  // below, which takes it over.
  if (into > 0 && engine->Screen().ReplaceView(into, w, h, view)) {
    lua_pushinteger(L, into);
    return 1;
  }
  GameImage image;
  image.owner = RequireOwner(L, "qrl.raycast");
  image.width = w;
  image.height = h;
  image.view = std::move(view);
  lua_pushinteger(L, engine->Screen().AddImage(std::move(image)));
  return 1;
}

// Draws on the graphics card when the script asks for it and the host supports it, and otherwise
// on the processor. Either way the script gets an image number back.
int Raycast(lua_State* L) {
  const double x = luaL_checknumber(L, 1), y = luaL_checknumber(L, 2), angle = luaL_checknumber(L, 3);
  // Asking for gpu on a host without it isn't an error: the flag becomes false and the view is
  // drawn on the processor.
  const bool gpu = OptBoolField(L, 4, "gpu", false) && EngineOf(L)->HostRef().gpuViews;
  // The gpu flag also widens the allowed size, from 1920 by 1080 to 3840 by 2160.
  RaycastOptions o = ReadRaycastOptions(L, 4, gpu);
  SharedMapSnapshot snapshot = FetchMapSnapshot(L, "qrl.raycast", Layer(L, 4));
  const std::vector<ViewSprite> sprites = ReadSprites(L, 4, "qrl.raycast");
  // The card holds the cells as one texture of the map's size.
  if (gpu && (snapshot->width > kMaxGpuMapSide || snapshot->height > kMaxGpuMapSide))
    return luaL_error(L, "qrl.raycast: the map is too big to draw on the graphics card (16384 cells across or down "
                         "at most).");
  // The card draws at most 64 boxes: views with more are drawn here.
  if (gpu && o.doors.size() + 4 * o.moving.size() <= kMaxGpuBoxes) {
    // A door counts as one box and a moving wall as four: 24 doors and 10 walls make 64 and still
    // fit, while one door more sends the view to the processor path below.
    auto view = std::make_shared<GpuView>();
    view->snapshot = snapshot;
    view->x = x, view->y = y, view->angle = angle;
    // The sprites must be packed before the options are moved into the view on the next line,
    // since packing reads them.
    view->sprites = PackRaycastSprites(*snapshot, x, y, angle, o, sprites);
    view->options = std::move(o);
    return StoreGpuViewImage(L, 4, std::move(view));
  }
  // Reached with gpu set only when there were too many boxes. The options were read with the wider
  // limits, so each side is cut to the processor's limit on its own: 3840 by 1000 becomes 1920 by
  // 1000.
  if (gpu) {
    o.w = std::min(o.w, 1920);
    o.h = std::min(o.h, 1080);
  }
  const std::vector<uint32_t> colours = RenderRaycast(*snapshot, x, y, angle, o, sprites);
  return StoreViewImage(L, 4, "qrl.raycast", o.w, o.h, colours);
}

int Mode7(lua_State* L) {
  const double x = luaL_checknumber(L, 1), y = luaL_checknumber(L, 2), angle = luaL_checknumber(L, 3);
  const Mode7Options o = ReadMode7Options(L, 4);
  SharedMapSnapshot snapshot = FetchMapSnapshot(L, "qrl.mode7", Layer(L, 4));
  std::vector<uint32_t> colours = RenderMode7(*snapshot, x, y, angle, o);
  const std::vector<ViewSprite> sprites = ReadSprites(L, 4, "qrl.mode7");
  // Sprites are drawn over the finished ground in the same buffer, so this has to follow
  // RenderMode7.
  DrawMode7Sprites(colours, x, y, angle, o, sprites);
  return StoreViewImage(L, 4, "qrl.mode7", o.w, o.h, colours);
}

int Raised(lua_State* L) {
  const double x = luaL_checknumber(L, 1), y = luaL_checknumber(L, 2);
  const RaisedOptions o = ReadRaisedOptions(L, 3);
  SharedMapSnapshot snapshot = FetchMapSnapshot(L, "qrl.raised", Layer(L, 3));
  const std::vector<ViewSprite> sprites = ReadSprites(L, 3, "qrl.raised");
  const std::vector<uint32_t> colours = RenderRaised(*snapshot, x, y, o, sprites);
  return StoreViewImage(L, 3, "qrl.raised", o.w, o.h, colours);
}

// Tells where a map position lands in the picture that Raised draws. The script must pass the same
// x, y and options as it gave Raised, or the point won't match the picture. Returns the picture x
// and y, then the height of the cell.
int RaisedPoint(lua_State* L) {
  const double mx = luaL_checknumber(L, 1), my = luaL_checknumber(L, 2);
  const double x = luaL_checknumber(L, 3), y = luaL_checknumber(L, 4);
  const RaisedOptions o = ReadRaisedOptions(L, 5);
  SharedMapSnapshot snapshot = FetchMapSnapshot(L, "qrl.raised_point", Layer(L, 5));
  const MapSnapshot& s = *snapshot;
  // A tile size of 0 would divide by zero below, so each side counts as at least 1.
  const int tw = std::max(1, s.tileWidth), th = std::max(1, s.tileHeight);
  // From map pixels to cells, keeping the fraction: mx = 40 with 16-pixel tiles is 2.5, which lies
  // in cell 2.
  const double u = SaneViewNumber(mx) / tw, v = SaneViewNumber(my) / th;
  const int height = RaisedCellHeight(s, o, ClampToInt(std::floor(u)), ClampToInt(std::floor(v)));
  // The lift is in the same unit as cell heights and is added on top of the cell's own height.
  const double z = height + SaneViewNumber(OptNumberField(L, 5, "lift", 0));
  const auto [sx, sy] = MakeRaisedGeometry(s, o, x, y).Project(u, v, z);
  lua_pushnumber(L, sx);
  lua_pushnumber(L, sy);
  lua_pushinteger(L, height);
  return 3;
}

// Has two call forms: an options table like Raycast's, or plain solid and layer numbers. Only the
// table form can pass doors, moving walls and open tiles.
int WallAtHelper(lua_State* L) {
  const double x = luaL_checknumber(L, 1), y = luaL_checknumber(L, 2);
  RaycastOptions o;
  int layer = -1;
  if (lua_istable(L, 3)) {
    o = ReadRaycastOptions(L, 3, false);
    layer = Layer(L, 3);
  } else {
    if (!lua_isnoneornil(L, 3)) o.solid = int(std::clamp<lua_Integer>(luaL_checkinteger(L, 3), 0, INT32_MAX));
    if (!lua_isnoneornil(L, 4)) layer = int(std::clamp<lua_Integer>(luaL_checkinteger(L, 4), INT32_MIN, INT32_MAX));
  }
  SharedMapSnapshot snapshot = FetchMapSnapshot(L, "qrl.wall_at", layer);
  lua_pushboolean(L, WallAt(*snapshot, o, x, y));
  return 1;
}

// The fraction is cut before the range is applied: for w on the processor path, 5000.7 becomes
// 5000 and then 1920. NaN reads as 0 and then moves to the nearest bound.
int WholeField(lua_State* L, int opts, const char* key, int fallback, int lo, int hi) {
  const double v = OptNumberField(L, opts, key, fallback);
  return std::clamp(ClampToInt(std::trunc(v)), lo, hi);
}

}  // namespace

uint32_t ScriptColourArg(lua_State* L, int index, uint32_t fallback) {
  if (lua_isnoneornil(L, index)) return fallback;
  // Tests the exact type, not lua_isnumber, so that a string such as "12" is treated as colour
  // text and rejected instead of being taken as a palette number.
  if (lua_type(L, index) == LUA_TNUMBER) {
    const int n = ClampToInt(std::trunc(lua_tonumber(L, index)));
    ScriptEngine::Host& host = EngineOf(L)->HostRef();
    uint32_t colour = 0;
    if (host.paletteColour && host.paletteColour(n, colour)) return colour;
    RaiseError(L, "colour " + std::to_string(n) + " isn't in the palette.");
  }
  size_t size = 0;
  const char* text = luaL_checklstring(L, index, &size);
  uint32_t colour = 0;
  if (ParseHexColour(text, size, colour)) return colour;
  RaiseError(L, "a colour is a palette number or \"#RRGGBB\" (\"" + std::string(text, size) + "\" isn't).");
  return fallback;
}

// An index that doesn't hold a table gives the fallback, so the option readers work when the
// script leaves the options out. Numeric strings are accepted.
double OptNumberField(lua_State* L, int index, const char* key, double fallback) {
  if (!lua_istable(L, index)) return fallback;
  lua_getfield(L, index, key);
  const double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : fallback;
  lua_pop(L, 1);
  return v;
}

bool OptBoolField(lua_State* L, int index, const char* key, bool fallback) {
  if (!lua_istable(L, index)) return fallback;
  lua_getfield(L, index, key);
  // Only nil takes the fallback, so an explicit false is respected. By Lua's rules the number 0
  // counts as true.
  const bool v = lua_isnil(L, -1) ? fallback : lua_toboolean(L, -1) != 0;
  lua_pop(L, 1);
  return v;
}

uint32_t OptColourField(lua_State* L, int index, const char* key, uint32_t fallback) {
  if (!lua_istable(L, index)) return fallback;
  lua_getfield(L, index, key);
  // A nil field yields the fallback, but a malformed colour still raises an error. Once there is a
  // table, the fallback too passes through OpaqueColour.
  const uint32_t v = ScriptColourArg(L, lua_gettop(L), fallback);
  lua_pop(L, 1);
  return OpaqueColour(v);
}

std::string OptTextField(lua_State* L, int index, const char* key) {
  if (!lua_istable(L, index)) return {};
  lua_getfield(L, index, key);
  std::string text;
  // Other types are left as empty text, the same as an absent field. For a number, lua_tolstring
  // converts the pushed copy, so the script's table isn't changed.
  if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
    size_t size = 0;
    const char* s = lua_tolstring(L, -1, &size);
    text.assign(s, size);
  }
  lua_pop(L, 1);
  return text;
}

RaycastOptions ReadRaycastOptions(lua_State* L, int opts, bool wide) {
  RaycastOptions o;
  o.w = WholeField(L, opts, "w", 320, 16, wide ? 3840 : 1920);
  o.h = WholeField(L, opts, "h", 200, 16, wide ? 2160 : 1080);
  o.fov = OptNumberField(L, opts, "fov", 66);
  o.solid = WholeField(L, opts, "solid", 0, 0, INT32_MAX);
  if (lua_istable(L, opts)) {
    lua_getfield(L, opts, "open");
    const int open = lua_gettop(L);
    // "open" may be one tile or a list, so open = 5 and open = {5} mean the same. Values that
    // aren't numbers are skipped and negative ones become 0.
    auto add = [&](int index) {
      if (lua_isnumber(L, index)) o.open.push_back(std::max(0, ClampToInt(std::trunc(lua_tonumber(L, index)))));
    };
    if (lua_istable(L, open)) {
      const int count = std::min(Length(L, open), 4096);
      for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, open, i);
        add(lua_gettop(L));
        lua_pop(L, 1);
      }
    } else {
      add(open);
    }
    lua_pop(L, 1);
  }
  o.floorTiles = OptBoolField(L, opts, "floor_tiles", true);
  o.floor = OptColourField(L, opts, "floor", RgbaColour(64, 64, 64));
  o.ceiling = OptColourField(L, opts, "ceiling", RgbaColour(16, 24, 32));
  o.ceilingTile = WholeField(L, opts, "ceiling_tile", -1, -1, INT32_MAX);
  o.distance = std::clamp(OptNumberField(L, opts, "distance", 64), 1.0, 4096.0);
  o.fog = std::clamp(OptNumberField(L, opts, "fog", 0), 0.0, 1.0);
  o.fogColour = OptColourField(L, opts, "fog_colour", RgbaColour(0, 0, 0));
  o.eye = OptNumberField(L, opts, "eye", 0.5);
  o.shade = OptBoolField(L, opts, "shade", true);
  // The loop below uses lua_getfield directly, which needs a real table, so the defaults are
  // returned here.
  if (!lua_istable(L, opts)) return o;
  // Doors and moving walls share one loop, told apart by the first letter of the list name.
  // Renaming a list or adding one must keep that test working. Each list stops at 4096 entries.
  for (const char* list : {"doors", "moving"}) {
    lua_getfield(L, opts, list);
    const int table = lua_gettop(L);
    if (lua_istable(L, table)) {
      const int count = std::min(Length(L, table), 4096);
      for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, table, i);
        const int entry = lua_gettop(L);
        if (lua_istable(L, entry)) {
          const int cx = ClampToInt(std::floor(FieldNumber(L, entry, "x", 1, 0)));
          const int cy = ClampToInt(std::floor(FieldNumber(L, entry, "y", 2, 0)));
          if (list[0] == 'd') {
            // A door can be written {3, 4, 0.5}: cell 3, 4, half open. The last field stays 0
            // unless "along" is exactly "x" or "y".
            RaycastDoor door{cx, cy, std::clamp(FieldNumber(L, entry, "open", 3, 0), 0.0, 1.0), 0};
            const std::string along = OptTextField(L, entry, "along");
            if (along == "x" || along == "y") door.along = along[0];
            o.doors.push_back(door);
          } else {
            // A wall can be written {3, 4, 0.5, 0}: cell 3, 4, with dx 0.5 and dy 0. Offsets are
            // held to 64 either way.
            MovingWall wall{cx, cy, std::clamp(FieldNumber(L, entry, "dx", 3, 0), -64.0, 64.0),
                            std::clamp(FieldNumber(L, entry, "dy", 4, 0), -64.0, 64.0)};
            o.moving.push_back(wall);
          }
        }
        lua_pop(L, 1);
      }
    }
    lua_pop(L, 1);
  }
  return o;
}

Mode7Options ReadMode7Options(lua_State* L, int opts) {
  Mode7Options o;
  o.w = WholeField(L, opts, "w", 320, 16, 1920);
  o.h = WholeField(L, opts, "h", 200, 16, 1080);
  o.fov = OptNumberField(L, opts, "fov", 60);
  o.height = std::max(OptNumberField(L, opts, "height", 48), 1.0);
  // Nearly the whole int range is let through, so the horizon may lie above or below the picture.
  o.horizon = WholeField(L, opts, "horizon", -1, INT32_MIN, INT32_MAX);
  o.sky = OptColourField(L, opts, "sky", RgbaColour(32, 64, 128));
  o.outside = OptColourField(L, opts, "outside", RgbaColour(0, 0, 0));
  o.wrap = OptBoolField(L, opts, "wrap", false);
  o.fog = std::clamp(OptNumberField(L, opts, "fog", 0), 0.0, 1.0);
  return o;
}

RaisedOptions ReadRaisedOptions(lua_State* L, int opts) {
  RaisedOptions o;
  o.w = WholeField(L, opts, "w", 320, 16, 1920);
  o.h = WholeField(L, opts, "h", 200, 16, 1080);
  // Any view other than exactly "angle" is iso, including an absent or misspelt one.
  o.iso = OptTextField(L, opts, "view") != "angle";
  o.cellW = WholeField(L, opts, "cell_w", 0, 0, 512);
  o.cellH = WholeField(L, opts, "cell_h", 0, 0, 512);
  o.step = WholeField(L, opts, "step", 0, 0, 512);
  o.heightBits = WholeField(L, opts, "height_bits", 0, 0, INT32_MAX);
  o.background = OptColourField(L, opts, "background", RgbaColour(0, 0, 0));
  o.shade = OptBoolField(L, opts, "shade", true);
  if (!lua_istable(L, opts)) return o;
  lua_getfield(L, opts, "heights");
  if (lua_istable(L, -1)) {
    const int table = lua_gettop(L);
    // lua_next starts from nil and needs the previous key back on each round, so the loop pops
    // only the value. Keys are read with lua_tonumber, which leaves a string key as it is;
    // lua_tolstring could convert a number key in place and break the walk.
    lua_pushnil(L);
    while (lua_next(L, table) != 0) {
      // Pairs come in no fixed order and are appended without merging, up to 65536 of them. Others
      // are skipped.
      if (lua_isnumber(L, -2) && lua_isnumber(L, -1) && o.heights.size() < 65536) {
        const int tile = std::max(0, ClampToInt(std::trunc(lua_tonumber(L, -2))));
        const int height = std::clamp(ClampToInt(std::trunc(lua_tonumber(L, -1))), 0, 255);
        o.heights.emplace_back(tile, height);
      }
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  lua_getfield(L, opts, "cells");
  if (lua_istable(L, -1)) {
    const int table = lua_gettop(L);
    const int count = std::min(Length(L, table), 16777216);
    // Every cell starts at -1, so elements that aren't numbers keep that value. Lua's element 1
    // goes to cells[0].
    o.cells.assign(size_t(std::max(count, 0)), -1);
    for (int i = 1; i <= count; ++i) {
      lua_rawgeti(L, table, i);
      if (lua_type(L, -1) == LUA_TNUMBER) {
        // Held to -1 to 255 first, so the narrowing to int16_t can't lose anything.
        o.cells[size_t(i - 1)] = int16_t(std::clamp(ClampToInt(std::trunc(lua_tonumber(L, -1))), -1, 255));
      }
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  return o;
}

namespace script_internal {

// Pairs each Lua name with its function. "blocks" and "blocks_point" are second names for the
// raised helpers, so a change to Raised or RaisedPoint affects both.
const std::vector<HelperFunction>& GameHelperFunctions() {
  static const std::vector<HelperFunction> helpers = {
      {"image", Image},         {"tile_image", TileImage},
      {"show", Show},           {"box", Box},
      {"say", Say},             {"camera", Camera},
      {"map_info", MapInfo},    {"cell", Cell},
      {"show_screen", ShowScreen}, {"raycast", Raycast},
      {"gpu", Gpu},             {"wall_at", WallAtHelper},
      {"raised", Raised},       {"raised_point", RaisedPoint},
      {"mode7", Mode7},         {"cycle", Cycle},
      {"cell_at", CellAt},      {"blocks", Raised},
      {"blocks_point", RaisedPoint},
      {"sprite", SpriteHelper}, {"show_anim", ShowAnim},
      {"sprites", Sprites},
  };
  // Joined once, on the first call, with the model helpers placed after these. The lambda captures
  // nothing and can read the first list only because that list is static, and the returned
  // reference stays valid for later calls.
  static const std::vector<HelperFunction> all = [] {
    std::vector<HelperFunction> list = helpers;
    const std::vector<HelperFunction>& models = ModelHelperFunctions();
    list.insert(list.end(), models.begin(), models.end());
    return list;
  }();
  return all;
}

}  // namespace script_internal

}  // namespace qrl
