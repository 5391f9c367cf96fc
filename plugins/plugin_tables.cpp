// The `plugin` table a plugin's main file declares its additions with, and
// the `ui` table its panels lay themselves out with.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "plugins/plugin_manager.h"
#include "plugins/plugin_ui.h"
#include "script/script_internal.h"

namespace qrl {

namespace {

using script_internal::RaiseError;
using Setting = PluginManager::Setting;
using SettingType = PluginManager::SettingType;

// A number as Luau's tostring writes it: the shortest text that reads back.
std::string NumberText(double v) {
  // NaN equals nothing, not even itself, so the read-back test below could not accept it; it and
  // the infinities get their fixed texts first.
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  // 17 significant digits read any finite double back exactly, so the loop ends on a match. 0.25
  // fails at one digit ("0.2") and stops at two.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(buf, sizeof buf, "%.*g", digits, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}

// The text of a value that is a string or a number; false for others.
bool TextOf(lua_State* L, int index, std::string& out) {
  // The exact type is tested because lua_isstring also accepts numbers, and lua_tolstring would
  // turn a number into a string in place on the stack.
  if (lua_type(L, index) == LUA_TSTRING) {
    size_t size = 0;
    const char* s = lua_tolstring(L, index, &size);
    out.assign(s, size);
    return true;
  }
  if (lua_type(L, index) == LUA_TNUMBER) {
    out = NumberText(lua_tonumber(L, index));
    return true;
  }
  return false;
}

// A missing field, a boolean or a table gives the fallback; an empty string is text and comes back
// empty. The stack is left as it was found.
std::string TextField(lua_State* L, int table, const char* key, const std::string& fallback) {
  lua_getfield(L, table, key);
  std::string text;
  if (!TextOf(L, -1, text)) text = fallback;
  lua_pop(L, 1);
  return text;
}

// Booleans read as 1 and 0, so `open = false` and `default = true` work as numbers. lua_isnumber
// also takes strings that convert, so "12" gives 12; other values give the fallback.
double NumberField(lua_State* L, int table, const char* key, double fallback) {
  lua_getfield(L, table, key);
  double v = fallback;
  if (lua_type(L, -1) == LUA_TBOOLEAN) {
    v = lua_toboolean(L, -1) ? 1 : 0;
  } else if (lua_isnumber(L, -1)) {
    v = lua_tonumber(L, -1);
  }
  lua_pop(L, 1);
  return v;
}

// Stores the function in a field in the registry for the plugin; raises the
// "needs ... = function" message when the field holds none.
int32_t FunctionField(lua_State* L, PluginManager::Plugin& plugin, const char* what, const char* key) {
  // Index 1 is the declaring function's argument, which Loading has already checked to be a table.
  lua_getfield(L, 1, key);
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    RaiseError(L, std::string(what) + " needs " + key + " = function(...) ... end.");
    return 0;
  }
  // The registry reference keeps the function alive after the declaring table is collected.
  // luaL_ref takes the function off the stack, so this path needs no pop.
  int32_t ref = luaL_ref(L, LUA_REGISTRYINDEX);
  plugin.references.push_back(ref);
  return ref;
}

// The plugin being loaded, when it is the one whose table this function
// belongs to; raises the loading message otherwise.
PluginManager::Plugin& Loading(lua_State* L, const char* what) {
  // Upvalue 1 is the plugin id that SetClosure bound to the function. The ids must match, so a
  // function kept from one plugin raises when it is called while another loads, and also once
  // loading has ended.
  const char* id = lua_tostring(L, lua_upvalueindex(1));
  if (!LoadingPlugin || !id || LoadingPlugin->id != id) {
    // The return below counts on RaiseError not coming back, since LoadingPlugin may be null here.
    RaiseError(L, std::string(what) + " can only be used while the plugin loads (at the top of main.luau).");
  }
  luaL_checktype(L, 1, LUA_TTABLE);
  return *LoadingPlugin;
}

int PluginMenu(lua_State* L) {
  PluginManager::Plugin& plugin = Loading(L, "plugin.menu");
  PluginManager::MenuItem item;
  item.label = TextField(L, 1, "label", "");
  if (item.label.empty()) return RaiseError(L, "plugin.menu needs label = \"...\".");
  item.help = TextField(L, 1, "help", "");
  // The function is referenced after the label has passed, so an item refused for its label adds
  // nothing to plugin.references.
  item.run = FunctionField(L, plugin, "plugin.menu", "run");
  plugin.menuItems.push_back(std::move(item));
  return 0;
}

// The title falls back to the plugin's name. `open` is true unless the field reads as zero, as
// `open = false` or `open = 0` do.
int PluginPanel(lua_State* L) {
  PluginManager::Plugin& plugin = Loading(L, "plugin.panel");
  PluginManager::Panel panel;
  panel.title = TextField(L, 1, "title", plugin.name);
  panel.draw = FunctionField(L, plugin, "plugin.panel", "draw");
  panel.open = NumberField(L, 1, "open", 1) != 0;
  plugin.panels.push_back(std::move(panel));
  return 0;
}

// Builds one setting from the table at the given index, which must be absolute because values are
// pushed above it. `number` counts from 1 and serves the message for a setting that has no name to
// be called by.
Setting ReadSetting(lua_State* L, int table, int number) {
  Setting s;
  s.name = TextField(L, table, "name", "");
  if (s.name.empty()) RaiseError(L, "plugin.filter: setting " + std::to_string(number) + " needs a name.");
  s.label = TextField(L, table, "label", s.name);
  s.help = TextField(L, table, "help", "");
  const std::string type = TextField(L, table, "type", "number");
  if (type == "number") s.type = SettingType::Number;
  else if (type == "int") s.type = SettingType::Int;
  else if (type == "bool") s.type = SettingType::Bool;
  else if (type == "colour" || type == "color") s.type = SettingType::Colour;
  else if (type == "choice") s.type = SettingType::Choice;
  else {
    RaiseError(L, "plugin.filter: setting " + s.name + "'s type should be number, int, bool, colour or choice (not " +
                      type + ").");
  }
  s.min = NumberField(L, table, "min", 0);
  // Set after the type is known, since the default upper limit depends on it: 255 for colours, 100
  // otherwise.
  s.max = NumberField(L, table, "max", s.type == SettingType::Colour ? 255 : 100);
  if (s.type == SettingType::Choice) {
    lua_getfield(L, table, "choices");
    if (lua_istable(L, -1)) {
      // The list ends at the first entry that is neither string nor number, so a gap cuts off what
      // follows it.
      for (int i = 1;; ++i) {
        lua_rawgeti(L, -1, i);
        std::string text;
        bool ok = TextOf(L, -1, text);
        lua_pop(L, 1);
        if (!ok) break;
        s.choices.push_back(std::move(text));
      }
    }
    lua_pop(L, 1);
    if (s.choices.empty()) RaiseError(L, "plugin.filter: setting " + s.name + " needs choices = { \"...\", ... }.");
    // A choice's default is given as text but kept as a position from 0. With choices "a", "b",
    // "c", default "b" gives value 1 and the range 0 to 2. An unknown default leaves the first
    // choice, and of equal texts the last one wins. A default of 2 is compared as the text "2",
    // not used as a position.
    const std::string def = TextField(L, table, "default", s.choices[0]);
    s.value = 0;
    for (size_t c = 0; c < s.choices.size(); ++c) {
      if (s.choices[c] == def) s.value = double(c);
    }
    s.min = 0;
    s.max = double(s.choices.size() - 1);
    return s;
  }
  double def = NumberField(L, table, "default", s.min);
  // With 0 to 100, a default of 150 becomes 100 and -5 becomes 0. std::max keeps its first
  // argument when the comparison fails, so a NaN default ends as min.
  s.value = def > s.max ? s.max : std::max(s.min, def);
  if (s.type == SettingType::Bool) {
    s.min = 0;
    s.max = 1;
  }
  return s;
}

// The filter is put together in a local and added to the plugin at the end, so an error in one of
// its settings leaves plugin.filters unchanged.
int PluginFilter(lua_State* L) {
  PluginManager::Plugin& plugin = Loading(L, "plugin.filter");
  PluginManager::Filter filter;
  filter.name = TextField(L, 1, "name", "");
  if (filter.name.empty()) return RaiseError(L, "plugin.filter needs name = \"...\".");
  filter.help = TextField(L, 1, "help", "");
  filter.apply = FunctionField(L, plugin, "plugin.filter", "apply");
  lua_getfield(L, 1, "settings");
  if (lua_istable(L, -1)) {
    // The absolute index stays right while entries are pushed above the list; -1 would move with
    // them.
    int list = lua_gettop(L);
    for (int i = 1;; ++i) {
      lua_rawgeti(L, list, i);
      // Only nil ends this list. Any other value that isn't a table raises an error, unlike in a
      // list of choices, which simply stops there.
      if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        break;
      }
      if (!lua_istable(L, -1)) {
        return RaiseError(L, "plugin.filter: each setting is a table, like { name = \"amount\", min = 0, max = 100 }.");
      }
      filter.settings.push_back(ReadSetting(L, lua_gettop(L), i));
      lua_pop(L, 1);
    }
  }
  // Pops the settings value whatever its type; a filter without a settings table has no settings.
  lua_pop(L, 1);
  plugin.filters.push_back(std::move(filter));
  return 0;
}

// ---- ui ----

PluginUi& Ui(lua_State* L) {
  // Each widget function comes through here first, so a call outside a panel's draw raises an
  // error instead of using a null pointer.
  if (!CurrentPluginUi) RaiseError(L, "ui is only there while a panel draws.");
  return *CurrentPluginUi;
}

std::string Label(lua_State* L) {
  size_t size = 0;
  const char* s = luaL_checklstring(L, 1, &size);
  return std::string(s, size);
}

int UiText(lua_State* L) {
  PluginUi& ui = Ui(L);
  // Counted before the loop, because the pushes inside it change the stack top.
  int n = lua_gettop(L);
  std::string text;
  for (int i = 1; i <= n; ++i) {
    // Going through the global tostring makes __tostring metamethods count. The parts are joined
    // with single spaces: ui.text("x", 3) draws "x 3".
    lua_getfield(L, LUA_GLOBALSINDEX, "tostring");
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t size = 0;
    const char* s = lua_tolstring(L, -1, &size);
    if (i > 1) text += ' ';
    if (s) text.append(s, size);
    lua_pop(L, 1);
  }
  ui.Text(text);
  return 0;
}

int UiButton(lua_State* L) {
  PluginUi& ui = Ui(L);
  lua_pushboolean(L, ui.Button(Label(L)));
  return 1;
}

int UiCheckbox(lua_State* L) {
  PluginUi& ui = Ui(L);
  std::string label = Label(L);
  bool value = lua_toboolean(L, 2) != 0;
  // The widget may replace value, and the script gets the value back rather than the changed flag.
  // It therefore has to store the result, as in `on = ui.checkbox("Grid", on)`.
  ui.Checkbox(label, value);
  lua_pushboolean(L, value);
  return 1;
}

int Slider(lua_State* L, bool integer) {
  PluginUi& ui = Ui(L);
  std::string label = Label(L);
  double value = luaL_optnumber(L, 2, 0);
  double min = luaL_optnumber(L, 3, 0);
  double max = luaL_optnumber(L, 4, 100);
  ui.Slider(label, value, min, max, integer);
  // Rounds halves upwards: 2.5 gives 3 and -2.5 gives -2.
  if (integer) lua_pushinteger(L, lua_Integer(std::floor(value + 0.5)));
  else lua_pushnumber(L, value);
  return 1;
}
int UiSlider(lua_State* L) { return Slider(L, false); }
int UiSliderInt(lua_State* L) { return Slider(L, true); }

int UiColour(lua_State* L) {
  PluginUi& ui = Ui(L);
  std::string label = Label(L);
  int32_t index = int32_t(luaL_optinteger(L, 2, 0));
  ui.Colour(label, index);
  lua_pushinteger(L, index);
  return 1;
}

int UiChoice(lua_State* L) {
  PluginUi& ui = Ui(L);
  std::string label = Label(L);
  // Scripts count choices from 1 and PluginUi from 0, so one is taken off here and added again on
  // return. A missing index means the first choice.
  int32_t index = int32_t(luaL_optinteger(L, 2, 1)) - 1;
  luaL_checktype(L, 3, LUA_TTABLE);
  std::vector<std::string> choices;
  for (int i = 1;; ++i) {
    lua_rawgeti(L, 3, i);
    std::string text;
    bool ok = TextOf(L, -1, text);
    lua_pop(L, 1);
    if (!ok) break;
    choices.push_back(std::move(text));
  }
  ui.Choice(label, index, choices);
  lua_pushinteger(L, lua_Integer(index) + 1);
  return 1;
}

int UiInput(lua_State* L) {
  PluginUi& ui = Ui(L);
  std::string label = Label(L);
  std::string value;
  // nil or a missing value starts as empty text, so a script can pass a variable it hasn't set
  // yet.
  if (!lua_isnoneornil(L, 2)) {
    size_t size = 0;
    const char* s = luaL_checklstring(L, 2, &size);
    value.assign(s, size);
  }
  ui.Input(label, value);
  lua_pushlstring(L, value.data(), value.size());
  return 1;
}

int UiSeparator(lua_State* L) {
  Ui(L).Separator();
  return 0;
}

int UiSameLine(lua_State* L) {
  Ui(L).SameLine();
  return 0;
}

// Expects the table on top of the stack; the pushed value moves it to -2.
void SetString(lua_State* L, const char* key, const std::string& value) {
  lua_pushlstring(L, value.data(), value.size());
  lua_setfield(L, -2, key);
}

void SetClosure(lua_State* L, const char* key, lua_CFunction f, const std::string& id) {
  lua_pushlstring(L, id.data(), id.size());
  lua_pushcclosure(L, f, 1);
  lua_setfield(L, -2, key);
}

// Runs inside the lua_pcall of PushPluginTables, so errors raised here are caught there. It sets
// the global `plugin` and returns the registry reference of the ui table as an integer.
int MakeTables(lua_State* L) {
  auto* plugin = static_cast<PluginManager::Plugin*>(lua_touserdata(L, 1));
  lua_createtable(L, 0, 7);
  SetString(L, "name", plugin->name);
  SetString(L, "version", plugin->version);
  SetString(L, "id", plugin->id);
  // The declaring functions know their plugin: a main file that runs another
  // plugin's command can't add to that plugin.
  SetClosure(L, "menu", PluginMenu, plugin->id);
  SetClosure(L, "panel", PluginPanel, plugin->id);
  SetClosure(L, "filter", PluginFilter, plugin->id);
  // plugin.on is the helper's own function and, unlike the three declaring functions, carries no
  // plugin id.
  for (const script_internal::HelperFunction& h : script_internal::HelperFunctions()) {
    if (std::string_view(h.name) != "on") continue;
    lua_pushcfunction(L, h.function);
    lua_setfield(L, -2, "on");
  }
  lua_setfield(L, LUA_GLOBALSINDEX, "plugin");

  const struct {
    const char* key;
    lua_CFunction f;
  } widgets[] = {{"text", UiText},       {"button", UiButton},         {"checkbox", UiCheckbox},
                 {"slider", UiSlider},   {"slider_int", UiSliderInt},  {"colour", UiColour},
                 {"color", UiColour},    {"choice", UiChoice},         {"input", UiInput},
                 {"separator", UiSeparator}, {"same_line", UiSameLine}};
  // Leaves table.freeze on the stack under the new ui table, ready for the call after the widgets
  // are filled in.
  lua_getfield(L, LUA_GLOBALSINDEX, "table");
  lua_getfield(L, -1, "freeze");
  lua_remove(L, -2);
  lua_createtable(L, 0, 11);
  for (const auto& w : widgets) {
    lua_pushcfunction(L, w.f);
    lua_setfield(L, -2, w.key);
  }
  lua_call(L, 1, 1);  // table.freeze: the ui table is read-only
  // luaL_ref runs first and takes the frozen table off the stack; then its number is pushed as the
  // result.
  lua_pushinteger(L, luaL_ref(L, LUA_REGISTRYINDEX));
  return 1;
}

}  // namespace

bool PushPluginTables(ScriptEngine&, lua_State* thread, PluginManager::Plugin& plugin) {
  int top = lua_gettop(thread);
  lua_pushcfunction(thread, MakeTables);
  lua_pushlightuserdata(thread, &plugin);
  bool ok = lua_pcall(thread, 1, 1, 0) == 0;
  if (ok) plugin.ui = int32_t(lua_tointeger(thread, -1));
  // Drops the result or the error message, so the thread's stack is as before on both paths.
  // References that luaL_ref gives for real values are positive, hence the test below.
  lua_settop(thread, top);
  return ok && plugin.ui > 0;
}

}  // namespace qrl
