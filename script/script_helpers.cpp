// The qrl helpers that read the picture in front and write its active layer,
// read keys and game controllers, and the table that describes them all.
#include <cstdio>
#include <cstring>
#include <string>

#include "document/document.h"
#include "document/selection.h"
#include "document/undo_stack.h"
#include "script/game_helpers.h"
#include "script/script_internal.h"

namespace qrl {

using namespace script_internal;

namespace script_internal {
// Declared so that the table in HelperFunctions can hold their addresses; the linker joins them to
// their definitions, so each name and signature must match exactly.
int ScriptRun(lua_State* L);
int ScriptTry(lua_State* L);
int ScriptCommands(lua_State* L);
int ScriptOn(lua_State* L);
int ScriptOff(lua_State* L);
int ScriptSpawn(lua_State* L);
int ScriptWait(lua_State* L);
int ScriptStop(lua_State* L);
int ScriptLive(lua_State* L);
}  // namespace script_internal

namespace {

// Picture raises this in place of the plain sentence, so a script run over a map learns which
// helpers to use instead.
constexpr const char* kMapInFront =
    "a tile map is in front: that's for pictures (for maps: qrl.map_info, qrl.cell, qrl.cell_at; qrl.width and "
    "qrl.height work).";

// The picture in front, or raises the right sentence.
Document* Picture(lua_State* L) {
  ScriptEngine* engine = EngineOf(L);
  // Each host callback may be unset, so it is tested before it is called; an unset one counts as
  // no picture.
  Document* doc = engine->HostRef().activeDocument ? engine->HostRef().activeDocument() : nullptr;
  if (doc) return doc;
  ScriptEngine::Host::MapInfo info;
  if (engine->HostRef().mapInfo && engine->HostRef().mapInfo(info)) {
    RaiseError(L, kMapInFront);
  } else {
    RaiseError(L, "there's no picture open.");
  }
  // Not reached, as RaiseError leaves through a Lua error; that is why callers use the returned
  // pointer without testing it.
  return nullptr;
}

// Goes round Picture on purpose: with a map in front it still answers, where Picture would raise
// an error.
int Size(lua_State* L, bool width) {
  ScriptEngine* engine = EngineOf(L);
  Document* doc = engine->HostRef().activeDocument ? engine->HostRef().activeDocument() : nullptr;
  if (doc) {
    lua_pushinteger(L, width ? doc->width : doc->height);
    return 1;
  }
  ScriptEngine::Host::MapInfo info;
  if (engine->HostRef().mapInfo && engine->HostRef().mapInfo(info)) {
    // A map is measured in pixels, not cells: 32 cells across with tiles 8 wide gives 256.
    lua_pushinteger(L, width ? info.width * info.tileWidth : info.height * info.tileHeight);
    return 1;
  }
  return RaiseError(L, "there's no picture open.");
}

int Width(lua_State* L) { return Size(L, true); }
int Height(lua_State* L) { return Size(L, false); }

int Colours(lua_State* L) {
  lua_pushinteger(L, Picture(L)->PaletteSize());
  return 1;
}

int Layers(lua_State* L) {
  lua_pushinteger(L, lua_Integer(Picture(L)->layers.size()));
  return 1;
}

int ActiveLayer(lua_State* L) {
  // Counts from 0, since currentLayer is used directly as an index into layers.
  lua_pushinteger(L, Picture(L)->currentLayer);
  return 1;
}

int Transparent(lua_State* L) {
  lua_pushinteger(L, Picture(L)->seeThrough);
  return 1;
}

// Eight bytes are exactly enough for "#", six hex digits and the closing zero; 255, 136, 0 gives
// "#FF8800".
void PushHex(lua_State* L, uint8_t r, uint8_t g, uint8_t b) {
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", r, g, b);
  lua_pushstring(L, text);
}

// Answers in four ways: -1 outside the picture or with no layers, nil for a fully clear
// true-colour pixel, "#RRGGBB" for other true-colour pixels, and the colour number in a palette
// picture.
int Pixel(lua_State* L) {
  lua_Integer x = luaL_checkinteger(L, 1);
  lua_Integer y = luaL_checkinteger(L, 2);
  Document* doc = Picture(L);
  // Also guards the index below, as an empty layer list has no current layer to read.
  if (x < 0 || y < 0 || x >= doc->width || y >= doc->height || doc->layers.empty()) {
    lua_pushinteger(L, -1);
    return 1;
  }
  const Layer& layer = doc->layers[size_t(doc->currentLayer)];
  size_t at = size_t(y) * size_t(doc->width) + size_t(x);
  if (doc->IsTrueColour()) {
    // The top byte is alpha. A layer with fewer pixels than the picture reads as clear past its
    // end instead of being read out of bounds.
    if (at >= layer.rgba.size() || (layer.rgba[at] >> 24) == 0) {
      lua_pushnil(L);
      return 1;
    }
    uint32_t c = layer.rgba[at];
    // Red sits in the lowest byte, so 0xFF0088FF is red FF, green 88, blue 00.
    PushHex(L, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    return 1;
  }
  lua_pushinteger(L, at < layer.pixels.size() ? layer.pixels[at] : 0);
  return 1;
}

int Colour(lua_State* L) {
  lua_Integer i = luaL_checkinteger(L, 1);
  Document* doc = Picture(L);
  int count = doc->PaletteSize();
  // The message gives the size, not the last index: with 16 colours, 0 to 15 are accepted.
  if (i < 0 || i >= count) return RaiseError(L, "the palette has " + std::to_string(count) + " colours.");
  const Rgb& c = doc->palettes[0].colours[size_t(i)];
  PushHex(L, c.r, c.g, c.b);
  return 1;
}

// Returns the buffer, then width and height. The buffer is a copy, so changing it leaves the
// picture alone until set_pixels writes it back.
int Pixels(lua_State* L) {
  Document* doc = Picture(L);
  std::vector<uint8_t> bytes;
  ActiveLayerBytes(*doc, bytes);
  void* data = PushBuffer(L, bytes.size());
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  // Must come before the two pushes below, because -1 means the buffer only while it is on top of
  // the stack.
  RecordBufferSize(L, -1, bytes.size());
  lua_pushinteger(L, doc->width);
  lua_pushinteger(L, doc->height);
  return 3;
}

int SetPixels(lua_State* L) {
  const uint8_t* data = nullptr;
  size_t size = 0;
  // On success data points at the buffer's own bytes, which stay on the Lua stack as argument 1
  // until the write is done.
  if (!IsBuffer(L, 1, &data, &size)) {
    const std::string got = lua_isnone(L, 1) ? "no value" : LuauTypeName(L, 1);
    return luaL_error(L, "invalid argument #1 to 'set_pixels' (buffer expected, got %s)", got.c_str());
  }
  // Called only for its errors: over a map it raises the fuller sentence, which
  // SetActiveLayerBytes doesn't have.
  Picture(L);
  std::string error = SetActiveLayerBytes(EngineOf(L)->HostRef(), data, size, "Script: pixels");
  if (!error.empty()) return RaiseError(L, error);
  return 0;
}

int Key(lua_State* L) {
  size_t size = 0;
  const char* name = luaL_checklstring(L, 1, &size);
  ScriptEngine* engine = EngineOf(L);
  if (!engine->HostRef().key) return RaiseError(L, "qrl.key: the keyboard can't be read here.");
  int held = engine->HostRef().key(std::string(name, size));
  // The host's answer has three cases: below 0 is an unknown name, 0 is not held, above 0 is held.
  // The unknown name raises an error, so a misspelling isn't taken for a key at rest.
  if (held < 0) {
    return RaiseError(L, "qrl.key: there's no key called \"" + std::string(name, size) +
                             "\" (names as the key event gives them: \"A\", \"7\", \"Space\", \"Left\", \"LeftShift\", \"F5\"...).");
  }
  lua_pushboolean(L, held > 0);
  return 1;
}

int Pad(lua_State* L) {
  // Without an argument, or with nil, the first pad is read.
  lua_Integer n = lua_isnoneornil(L, 1) ? 1 : luaL_checkinteger(L, 1);
  ScriptEngine* engine = EngineOf(L);
  const pad::State* state = engine->HostRef().pad ? engine->HostRef().pad(int(n)) : nullptr;
  if (!state || !state->connected) {
    lua_pushnil(L);
    return 1;
  }
  lua_newtable(L);
  lua_pushlstring(L, state->name.data(), state->name.size());
  lua_setfield(L, -2, "name");
  const std::pair<const char*, float> axes[] = {{"lx", state->lx}, {"ly", state->ly}, {"rx", state->rx},
                                                {"ry", state->ry}, {"lt", state->lt}, {"rt", state->rt}};
  for (const auto& [name, value] : axes) {
    lua_pushnumber(L, value);
    lua_setfield(L, -2, name);
  }
  // These two subtables hold just the buttons whose bit is set, so looking up another name gives
  // nil; the first letter picks which bits are read.
  for (const char* set : {"pressed", "released"}) {
    uint32_t bits = set[0] == 'p' ? state->pressed : state->released;
    lua_newtable(L);
    for (const pad::ButtonName& b : pad::ButtonNames()) {
      if (bits & b.bit) {
        lua_pushboolean(L, 1);
        lua_setfield(L, -2, b.name);
      }
    }
    lua_setfield(L, -2, set);
  }
  // Held buttons go straight into the main table, each with an explicit true or false.
  for (const pad::ButtonName& b : pad::ButtonNames()) {
    lua_pushboolean(L, (state->buttons & b.bit) != 0);
    lua_setfield(L, -2, b.name);
  }
  return 1;
}

int Pads(lua_State* L) {
  ScriptEngine* engine = EngineOf(L);
  lua_pushinteger(L, engine->HostRef().padCount ? engine->HostRef().padCount() : 0);
  return 1;
}

// Declared ahead because blocks, functions and expressions contain one another, so the three
// walkers call each other.
void Collect(const luau::Block& block, std::set<int>& lines);

void CollectFunction(const luau::FunctionBody& f, std::set<int>& lines) {
  if (f.body) Collect(*f.body, lines);
}

// Expressions add no line themselves; they are walked because a function written inside one, such
// as a call's argument or a table field, has statements of its own.
void CollectExpr(const luau::Expr& e, std::set<int>& lines) {
  if (e.function) CollectFunction(*e.function, lines);
  for (const auto& k : e.kids) CollectExpr(*k, lines);
  for (const auto& f : e.fields) {
    if (f.key) CollectExpr(*f.key, lines);
    if (f.value) CollectExpr(*f.value, lines);
  }
}

void Collect(const luau::Block& block, std::set<int>& lines) {
  for (const auto& s : block.stats) {
    // Type aliases and unparsed statements are left out of the set, but whatever they contain is
    // still walked. Two statements on one line leave a single entry.
    if (s->kind != luau::StatKind::TypeAlias && s->kind != luau::StatKind::Error) lines.insert(s->line);
    for (const auto& b : s->blocks) Collect(*b, lines);
    if (s->function) CollectFunction(*s->function, lines);
    for (const auto& e : s->exprs) CollectExpr(*e, lines);
    for (const auto& e : s->targets) CollectExpr(*e, lines);
  }
}

}  // namespace

namespace script_internal {

void CollectCodeLines(const luau::Block& block, std::set<int>& lines) { Collect(block, lines); }

const std::vector<HelperFunction>& HelperFunctions() {
  // Built once, on the first call, and kept for the life of the program, so the returned reference
  // stays valid.
  static const std::vector<HelperFunction> helpers = [] {
    std::vector<HelperFunction> all = {
      {"run", ScriptRun},       {"try", ScriptTry},
      {"width", Width},         {"height", Height},
      {"colours", Colours},     {"layers", Layers},
      {"active_layer", ActiveLayer}, {"transparent", Transparent},
      {"pixel", Pixel},         {"colour", Colour},
      {"commands", ScriptCommands}, {"pixels", Pixels},
      {"set_pixels", SetPixels}, {"on", ScriptOn},
      {"off", ScriptOff},       {"spawn", ScriptSpawn},
      {"wait", ScriptWait},     {"stop", ScriptStop},
      {"live", ScriptLive},     {"pad", Pad},
      {"pads", Pads},           {"key", Key},
    };
    // The game helpers follow the ones above, so the stored order is this list and then theirs.
    const std::vector<HelperFunction>& games = GameHelperFunctions();
    all.insert(all.end(), games.begin(), games.end());
    return all;
  }();
  return helpers;
}

}  // namespace script_internal

// Gives a full-size result in every case: with no layer, or a layer shorter than the picture, the
// bytes stay zero. One byte a pixel for a palette picture, four for true colour.
bool ActiveLayerBytes(const Document& document, std::vector<uint8_t>& out) {
  size_t count = document.PixelCount();
  const Layer* layer = document.layers.empty() ? nullptr : &document.layers[size_t(document.currentLayer)];
  if (document.IsTrueColour()) {
    out.assign(count * 4, 0);
    if (layer && layer->rgba.size() >= count) {
      for (size_t i = 0; i < count; ++i) {
        uint32_t c = layer->rgba[i];
        // Splits the lowest byte first, giving R, G, B, A: 0x80332211 becomes 11 22 33 80.
        // SetActiveLayerBytes joins them in the same order.
        out[i * 4] = uint8_t(c);
        out[i * 4 + 1] = uint8_t(c >> 8);
        out[i * 4 + 2] = uint8_t(c >> 16);
        out[i * 4 + 3] = uint8_t(c >> 24);
      }
    }
  } else {
    out.assign(count, 0);
    if (layer && layer->pixels.size() >= count) std::memcpy(out.data(), layer->pixels.data(), count);
  }
  return true;
}

// Returns an empty string on success, otherwise the reason. Every check comes before the first
// write, so a refusal leaves the picture unchanged.
std::string SetActiveLayerBytes(const ScriptEngine::Host& host, const uint8_t* bytes, size_t count, const char* label) {
  Document* doc = host.activeDocument ? host.activeDocument() : nullptr;
  if (!doc || doc->layers.empty()) return "there's no picture open.";
  Layer& layer = doc->layers[size_t(doc->currentLayer)];
  if (layer.locked) return "the active layer is locked.";
  if (layer.kind != LayerKind::Pixels) return "the active layer isn't a pixel layer.";
  bool rgba = doc->IsTrueColour();
  size_t pixels = doc->PixelCount();
  size_t expected = pixels * (rgba ? 4 : 1);
  // A 16 x 8 picture needs 128 bytes with a palette and 512 in true colour.
  if (count != expected) {
    return "the pixels should be " + std::to_string(expected) + " bytes (" + std::to_string(doc->width) + " x " +
           std::to_string(doc->height) + (rgba ? ", 4 a pixel" : ", 1 a pixel") + "), not " + std::to_string(count) + ".";
  }
  if (!rgba) {
    int colours = doc->PaletteSize();
    // Looks at the whole input, even pixels the selection will keep out. In a picture 16 wide, a
    // bad byte at 35 is reported at 3, 2.
    for (size_t i = 0; i < count; ++i) {
      if (bytes[i] >= colours) {
        return "colour " + std::to_string(bytes[i]) + " isn't in the palette (it has " + std::to_string(colours) +
               "), at " + std::to_string(i % size_t(doc->width)) + ", " + std::to_string(i / size_t(doc->width)) + ".";
      }
    }
    if (layer.pixels.size() < pixels) layer.pixels.resize(pixels, 0);
  } else if (layer.rgba.size() < pixels) {
    layer.rgba.resize(pixels, 0);
  }
  const Selection* selection = host.selection ? host.selection() : nullptr;
  // An empty selection means no limit, not that nothing may be painted.
  if (selection && selection->Empty()) selection = nullptr;
  // A null label means the caller wants no undo step recorded here.
  UndoStack* undo = label && host.undoStack ? host.undoStack() : nullptr;
  // Both corners are inside the rectangle, hence the minus 1: 16 x 8 gives 0, 0 to 15, 7.
  IntRect whole{0, 0, doc->width - 1, doc->height - 1};
  if (undo) {
    // The stroke is opened over the whole picture before any pixel changes and closed after the
    // last one, so the write is a single step.
    undo->BeginStroke(*doc, label);
    undo->TouchRect(*doc, whole);
  }
  for (int32_t y = 0; y < doc->height; ++y) {
    for (int32_t x = 0; x < doc->width; ++x) {
      if (selection && !selection->Selected(x, y)) continue;
      size_t at = size_t(y) * size_t(doc->width) + size_t(x);
      if (rgba) {
        const uint8_t* p = bytes + at * 4;
        layer.rgba[at] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      } else {
        layer.pixels[at] = bytes[at];
      }
    }
  }
  // Marks the whole layer, even when a selection limited the write.
  layer.dirty.Include(whole);
  if (undo) undo->EndStroke(*doc);
  if (host.redraw) host.redraw();
  return {};
}

}  // namespace qrl
