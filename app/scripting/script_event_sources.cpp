// Where script events come from: changes of the picture in front seen frame
// to frame, the frame step, files opened or saved and the pointer over a
// canvas, all fired through one door that groups the undo steps handlers
// push and reports their errors.
extern "C" {
#include <luajit-2.1/lua.h>
}

#include "app/content_kind.h"
#include "app/paint_tools.h"
#include "app/scripting/script_module.h"
#include "app/session.h"
#include "base/utf8.h"

namespace qrl {

namespace {

// Both hashes start from this value, and an empty selection hashes to exactly it.
constexpr uint64_t kHashStart = 0x14650FB0739D0383ull;
constexpr uint64_t kHashPrime = 0x100000001B3ull;
// Given to both Fire and Tick, so event handlers and per-frame work run under the same limit.
constexpr double kHandlerLimit = 0.25;

// Each step depends on the result so far, so the same values in another order hash differently.
// The unsigned product wraps on overflow by definition.
uint64_t Mix(uint64_t h, uint64_t value) { return (h ^ value) * kHashPrime; }

// The setters expect the event's table on top of the stack. The pushed value moves it to index -2,
// and lua_setfield pops the value again, so calls can follow one another. Taking a double keeps a
// fractional wheel movement.
void SetInt(lua_State* L, const char* field, double value) {
  lua_pushnumber(L, value);
  lua_setfield(L, -2, field);
}
void SetBool(lua_State* L, const char* field, bool value) {
  lua_pushboolean(L, value);
  lua_setfield(L, -2, field);
}
void SetText(lua_State* L, const char* field, const std::string& value) {
  lua_pushlstring(L, value.data(), value.size());
  lua_setfield(L, -2, field);
}

// The label the undo steps of event work take: the one running owner's, or
// "Script events" when several run.
std::string EventLabel(const ScriptEngine& engine) {
  // No owners also gives the general label. "plugin:demo" becomes "Plugin: demo"; an owner without
  // a colon keeps its whole name, because npos + 1 wraps to 0.
  const std::vector<std::string> owners = engine.Owners();
  if (owners.size() != 1) return "Script events";
  const std::string& owner = owners[0];
  const std::string name = owner.substr(owner.find(':') + 1);
  return (owner.starts_with("plugin:") ? "Plugin: " : "Script: ") + name;
}

// Opens the joining undo group of event work on the picture in front (not
// on a tile map); the session it opened on, or null.
Session* BeginEventGroup(const ModuleContext& context, const ScriptEngine& engine) {
  Session* s = FrontWith(context, ContentPart::Pixels);
  if (!s) return nullptr;
  s->undo.BeginGroup(EventLabel(engine), true);
  return s;
}

// A handler may have closed the session since the group was opened, so the pointer is checked
// against the open sessions before it is used.
void EndEventGroup(const ModuleContext& context, Session* s) {
  if (s && SessionStillOpen(context, s)) s->undo.EndGroup();
}

}  // namespace

// Covers the first palette only. The size goes in first, then each colour packed into one number:
// {1, 2, 3} gives 1 + 512 + 196608 = 197121. No palette and an empty one hash alike.
uint64_t ScriptPaletteHash(const Document& document) {
  if (document.palettes.empty()) return Mix(kHashStart, 0);
  const Palette& p = document.palettes[0];
  uint64_t h = Mix(kHashStart, uint64_t(int64_t(int32_t(p.colours.size()))));
  for (const Rgb& c : p.colours) h = Mix(h, uint64_t(c.r) + uint64_t(c.g) * 256 + uint64_t(c.b) * 65536);
  return h;
}

// Mixes the bounds, every 61st mask entry and the mask's size, so 4096 entries take 68 reads each
// frame. Equal hashes therefore don't prove equal masks.
uint64_t ScriptSelectionHash(const Selection& selection) {
  const IntRect& b = selection.bounds;
  if (b.Empty()) return kHashStart;
  uint64_t h = kHashStart;
  for (int32_t v : {b.x0, b.y0, b.x1, b.y1}) h = Mix(h, uint32_t(v));
  for (size_t i = 0; i < selection.mask.size(); i += 61) h = Mix(h, selection.mask[i]);
  return Mix(h, selection.mask.size());
}

// Returns whether a handler swallowed the event. An event raised while handlers or tasks are
// already running is dropped, not queued, which keeps handlers from setting each other off without
// end.
bool ScriptModule::FireScriptEvent(std::string_view event, const ScriptEngine::ArgPusher& pusher) {
  ScriptEngine* engine = this->engine.get();
  if (!engine || firingEvents || engine->HasScript() || !engine->HasHandlers(event)) return false;
  Session* grouped = BeginEventGroup(context_, *engine);
  firingEvents = true;
  std::vector<ScriptEngine::EventError> errors;
  const bool swallowed = engine->Fire(event, pusher, errors, kHandlerLimit);
  firingEvents = false;
  EndEventGroup(context_, grouped);
  ReportEventErrors(errors);
  return swallowed;
}

// Every error gets its own log line, while the status bar keeps only the last one.
void ScriptModule::ReportEventErrors(const std::vector<ScriptEngine::EventError>& errors) {
  for (const ScriptEngine::EventError& e : errors) {
    const std::string name = e.owner.substr(e.owner.find(':') + 1);
    const bool plugin = e.owner.starts_with("plugin:");
    ScriptLog(name + ": " + e.message +
                  (plugin ? " (its events stopped; Reload starts them again)" : " (it was stopped)"),
              1);
    context_.SetStatus(name + " stopped: " + e.message);
  }
}

void ScriptModule::ScriptEventsStep(double dt) {
  ScriptEngine* engine = this->engine.get();
  if (!engine || engine->HasScript()) return;
  // Runs even when no script has handlers or tasks, unlike afterTasks below.
  for (const Extension& extension : extensions_)
    if (extension.frameStart) extension.frameStart();
  ScriptWatch& old = watch;
  // Forgetting the snapshot makes the next owner's first frame only record the state, so changes
  // made while nothing listened aren't announced.
  if (engine->Owners().empty()) {
    old.valid = false;
    return;
  }
  Session* s = context_.ActiveSession();
  const Document* d = s ? s->document.get() : nullptr;
  ScriptWatch now;
  now.session = s ? s->id : 0;
  if (d) {
    now.layer = d->currentLayer;
    now.palette = ScriptPaletteHash(*d);
    now.selection = ScriptSelectionHash(s->selection);
  }
  now.left = tools_.leftColour;
  now.right = tools_.rightColour;
  if (old.valid) {
    // After a switch the layer, palette and selection belong to another picture, so they aren't
    // compared. With no picture left in front, nothing fires.
    if (now.session != old.session) {
      if (s) {
        const bool map = FrontWith(context_, ContentPart::Map) != nullptr;
        FireScriptEvent("picture", [s, d, map](lua_State* L) {
          lua_createtable(L, 0, 4);
          std::string name = d && !d->path.empty() ? PathToUtf8(d->path.filename()) : s->name;
          SetText(L, "name", name);
          SetInt(L, "width", d ? d->width : 0);
          SetInt(L, "height", d ? d->height : 0);
          SetBool(L, "map", map);
          return 1;
        });
      }
    } else if (d) {
      if (now.layer != old.layer && now.layer >= 0 && now.layer < int32_t(d->layers.size())) {
        FireScriptEvent("layer", [d](lua_State* L) {
          lua_createtable(L, 0, 2);
          SetInt(L, "index", d->currentLayer);
          SetText(L, "name", d->layers[size_t(d->currentLayer)].name);
          return 1;
        });
      }
      if (now.palette != old.palette) {
        FireScriptEvent("palette", [d](lua_State* L) {
          lua_createtable(L, 0, 1);
          SetInt(L, "colours", d->palettes.empty() ? 0 : double(d->palettes[0].colours.size()));
          return 1;
        });
      }
      if (now.selection != old.selection) {
        FireScriptEvent("selection", [this](lua_State* L) {
          lua_createtable(L, 0, 5);
          const Session* active = context_.ActiveSession();
          const IntRect b = active ? active->selection.bounds : IntRect{};
          SetBool(L, "empty", b.Empty());
          // For an empty selection the position and size stay unset, and handlers read them as
          // nil.
          if (!b.Empty()) {
            SetInt(L, "x", b.x0);
            SetInt(L, "y", b.y0);
            SetInt(L, "w", double(b.Width()));
            SetInt(L, "h", double(b.Height()));
          }
          return 1;
        });
      }
    }
    // The colours belong to the tools, not the picture, so they are compared after a switch too.
    if (now.left != old.left || now.right != old.right) {
      FireScriptEvent("colour", [this](lua_State* L) {
        lua_createtable(L, 0, 2);
        SetInt(L, "left", tools_.leftColour);
        SetInt(L, "right", tools_.rightColour);
        return 1;
      });
    }
  }
  // The snapshot was taken before any handler ran, so a change made by a handler or task differs
  // from it and is announced on the next frame.
  now.valid = true;
  watch = now;
  // The handlers above may have failed and stopped the last owner.
  if (engine->Owners().empty()) return;
  Session* grouped = BeginEventGroup(context_, *engine);
  // Set during Tick as well, so work done there can't fire events from inside it.
  firingEvents = true;
  std::vector<ScriptEngine::EventError> errors;
  engine->Tick(dt, errors, kHandlerLimit);
  firingEvents = false;
  EndEventGroup(context_, grouped);
  ReportEventErrors(errors);
  if (engine->Owners().empty()) return;
  for (const Extension& extension : extensions_)
    if (extension.afterTasks) extension.afterTasks();
}

bool ScriptModule::NeedsFrames() const {
  return engine && (engine->HasHandlers("frame") || !engine->Tasks().empty());
}

void ScriptModule::ScriptFileEvent(std::string_view event, const std::filesystem::path& path) {
  const std::string text = PathToUtf8(path);
  // Capturing by reference is enough because the event is fired before this function returns.
  FireScriptEvent(event, [&text](lua_State* L) {
    lua_createtable(L, 0, 1);
    SetText(L, "path", text);
    return 1;
  });
}

bool ScriptModule::ScriptMouseEvent(int32_t view, int32_t x, int32_t y, int32_t buttons, float wheel) {
  ScriptEngine* engine = this->engine.get();
  if (!engine || engine->HasScript() || !engine->HasHandlers("mouse")) return false;
  // Buttons last seen over another view don't count, so one already held when the pointer arrives
  // here is reported as pressed.
  const int32_t before = view == mouseView ? mouseButtons : 0;
  // A resting pointer fires nothing, but each wheel movement does, even at the same spot.
  if (view == mouseView && x == mouseX && y == mouseY && buttons == before &&
      wheel == 0)
    return false;
  mouseView = view;
  mouseX = x;
  mouseY = y;
  mouseButtons = buttons;
  static const char* const kButtons[] = {"left", "right", "middle"};
  const char* pressed = nullptr;
  const char* released = nullptr;
  for (int b = 0; b < 3; ++b) {
    // Bits 0, 1 and 2 are left, right and middle: going from 1 to 3 reports "right" as pressed.
    const bool down = buttons & (1 << b), was = before & (1 << b);
    if (down && !was) pressed = kButtons[b];
    if (!down && was) released = kButtons[b];
  }
  const bool swallowed = FireScriptEvent("mouse", [=](lua_State* L) {
    lua_createtable(L, 0, 8);
    SetInt(L, "x", x);
    SetInt(L, "y", y);
    SetBool(L, "left", buttons & 1);
    SetBool(L, "right", buttons & 2);
    SetBool(L, "middle", buttons & 4);
    if (pressed) SetText(L, "pressed", pressed);
    if (released) SetText(L, "released", released);
    if (wheel != 0) SetInt(L, "wheel", wheel);
    return 1;
  });
  // Only a press or a wheel movement can be claimed; moves and releases return false whatever the
  // handler answers.
  return swallowed && (pressed || wheel != 0);
}

}  // namespace qrl
