#include "script/script_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <set>

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lua.h>
#include <luajit-2.1/luajit.h>
#include <luajit-2.1/lualib.h>
}

#include "script/luau_to_lua.h"

namespace qrl::resources {
extern const unsigned char luau_runtime_lua[];
extern const std::size_t luau_runtime_luaSize;
}  // namespace qrl::resources

namespace qrl {

namespace {

// The registry key under which each state keeps its engine.
char kEngineKey;

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ScriptEngine* EngineOf(lua_State* L) {
  lua_pushlightuserdata(L, &kEngineKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* engine = static_cast<ScriptEngine*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return engine;
}

// The state's allocator: refuses to grow past the limit, never refuses to shrink.
void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* memory = static_cast<ScriptEngine::Memory*>(ud);
  size_t old = ptr ? osize : 0;
  if (nsize == 0) {
    std::free(ptr);
    memory->used -= std::min(memory->used, old);
    return nullptr;
  }
  if (nsize > old && memory->used - old + nsize > memory->limit) return nullptr;
  void* grown = std::realloc(ptr, nsize);
  if (!grown) return nullptr;
  memory->used = memory->used - old + nsize;
  return grown;
}

// Reads the settings table at `index` into command arguments. Returns an
// empty text, or the refusal.
std::string ReadSettings(lua_State* L, int index, const std::string& name, cmd::ArgMap& args) {
  if (lua_isnoneornil(L, index)) return {};
  if (!lua_istable(L, index)) return name + ": the settings should be a table, like { x = 1, y = 2 }.";
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    if (lua_type(L, -2) != LUA_TSTRING) {
      lua_pop(L, 2);
      return name + ": settings are named, like { x = 1 }.";
    }
    std::string key = lua_tostring(L, -2);
    std::string value;
    if (!LuauValueText(L, -1, value)) {
      lua_pop(L, 2);
      return name + ": " + key + " should be a number, true/false or text.";
    }
    args[key] = value;
    lua_pop(L, 1);
  }
  return {};
}

// Runs command `name` with the settings at `index`; the outcome, never raised.
cmd::Result RunCommand(lua_State* L, const std::string& name, int index) {
  ScriptEngine* engine = EngineOf(L);
  if (!engine || !engine->HostRef().registry) return cmd::Result::Fail("There's no command \"" + name + "\".");
  cmd::ArgMap args;
  std::string refusal = ReadSettings(L, index, name, args);
  if (!refusal.empty()) return cmd::Result::Fail(refusal);
  ++engine->Current().commands;
  return engine->HostRef().registry->Run(name, args);
}

// Raises a command's failure as a Luau error with the caller's place in front.
int RaiseFailure(lua_State* L, const std::string& message) {
  luaL_where(L, 1);
  lua_pushlstring(L, message.data(), message.size());
  lua_concat(L, 2);
  return lua_error(L);
}

int CommandCall(lua_State* L) {
  std::string name = lua_tostring(L, lua_upvalueindex(1));
  cmd::Result r = RunCommand(L, name, 1);
  if (!r.ok) return RaiseFailure(L, r.message);
  lua_pushlstring(L, r.message.data(), r.message.size());
  return 1;
}

std::string CommandNameArg(lua_State* L) {
  size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  return std::string(text, size);
}

int ScriptRun(lua_State* L) {
  std::string name = CommandNameArg(L);
  cmd::Result r = RunCommand(L, name, 2);
  if (!r.ok) return RaiseFailure(L, r.message);
  lua_pushlstring(L, r.message.data(), r.message.size());
  return 1;
}

int ScriptTry(lua_State* L) {
  std::string name = CommandNameArg(L);
  cmd::Result r = RunCommand(L, name, 2);
  lua_pushboolean(L, r.ok);
  lua_pushlstring(L, r.message.data(), r.message.size());
  return 2;
}

int ScriptCommands(lua_State* L) {
  ScriptEngine* engine = EngineOf(L);
  lua_newtable(L);
  if (!engine || !engine->HostRef().registry) return 1;
  int i = 1;
  for (const cmd::Command& c : engine->HostRef().registry->commands) {
    lua_pushlstring(L, c.name.data(), c.name.size());
    lua_rawseti(L, -2, i++);
  }
  return 1;
}

// qrl's __index: a table of command functions for a group made after the
// state was built (a plugin's), or nil.
int ScriptIndex(lua_State* L) {
  if (lua_type(L, 2) != LUA_TSTRING && lua_type(L, 2) != LUA_TNUMBER) {
    luaL_checklstring(L, 2, nullptr);
  }
  std::string prefix = std::string(lua_tostring(L, 2)) + ".";
  ScriptEngine* engine = EngineOf(L);
  if (!engine || !engine->HostRef().registry) return 0;
  bool any = false;
  for (const cmd::Command& c : engine->HostRef().registry->commands) {
    if (c.name.compare(0, prefix.size(), prefix) != 0) continue;
    if (!any) lua_newtable(L);
    any = true;
    std::string rest = c.name.substr(prefix.size());
    lua_pushlstring(L, rest.data(), rest.size());
    lua_pushlstring(L, c.name.data(), c.name.size());
    lua_pushcclosure(L, CommandCall, 1);
    lua_rawset(L, -3);
  }
  return any ? 1 : 0;
}

int NativePrint(lua_State* L) {
  ScriptEngine* engine = EngineOf(L);
  size_t size = 0;
  const char* text = lua_tolstring(L, 1, &size);
  if (engine && engine->HostRef().print) engine->HostRef().print(std::string(text ? text : "", size));
  return 0;
}

int NativeTick(lua_State* L) {
  ScriptEngine* engine = EngineOf(L);
  const char* why = engine ? engine->TickReason() : nullptr;
  if (!why) return 0;
  lua_pushstring(L, why);
  return 1;
}

int OpenState(lua_State* L) {
  luaL_openlibs(L);
  return 0;
}

}  // namespace

bool LuauValueText(lua_State* L, int index, std::string& out) {
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
      out = lua_toboolean(L, index) ? "true" : "false";
      return true;
    case LUA_TNUMBER: {
      double v = lua_tonumber(L, index);
      char buf[40];
      if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15) {
        std::snprintf(buf, sizeof buf, "%.0f", v);
      } else {
        std::snprintf(buf, sizeof buf, "%.17g", v);
      }
      out = buf;
      return true;
    }
    case LUA_TSTRING: {
      size_t size = 0;
      const char* text = lua_tolstring(L, index, &size);
      out.assign(text, size);
      return true;
    }
    default:
      return false;
  }
}

int ScriptEngine::RunResult::Line(std::string_view message) {
  for (size_t i = 0; i < message.size(); ++i) {
    if (message[i] != ':') continue;
    size_t j = i + 1;
    long value = 0;
    int digits = 0;
    while (j < message.size() && message[j] >= '0' && message[j] <= '9' && digits < 8) {
      value = value * 10 + (message[j] - '0');
      ++j;
      ++digits;
      if (value > 9999999) break;
    }
    if (digits > 0 && j < message.size() && message[j] == ':') return int(value);
  }
  return 0;
}

ScriptEngine::ScriptEngine(Host host, size_t memoryLimit) : host_(std::move(host)), scriptMemory_(memoryLimit) {
  memory_.limit = SIZE_MAX;
  CreateState();
}

ScriptEngine::~ScriptEngine() {
  if (L_) lua_close(L_);
}

const char* ScriptEngine::TickReason() {
  if (stopped_) return stopReason_.c_str();
  if (host_.stopRequest && host_.stopRequest()) {
    stopped_ = true;
    stopReason_ = "stopped.";
    return stopReason_.c_str();
  }
  if (deadline_ > 0 && Now() > deadline_) {
    stopped_ = true;
    stopReason_ = "the script took too long and was stopped.";
    return stopReason_.c_str();
  }
  return nullptr;
}

void ScriptEngine::CreateState() {
  L_ = lua_newstate(Allocate, &memory_);
  if (!L_) {
    stateError_ = "the scripting engine couldn't start: not enough memory.";
    return;
  }
  lua_pushlightuserdata(L_, &kEngineKey);
  lua_pushlightuserdata(L_, this);
  lua_rawset(L_, LUA_REGISTRYINDEX);
  if (lua_cpcall(L_, OpenState, nullptr) != 0) {
    stateError_ = "the scripting engine couldn't start: " + std::string(lua_tostring(L_, -1));
    lua_close(L_);
    L_ = nullptr;
    return;
  }

  // The runtime: called with the full globals and the native hooks.
  const char* runtime = reinterpret_cast<const char*>(resources::luau_runtime_lua);
  if (luaL_loadbuffer(L_, runtime, resources::luau_runtime_luaSize, "=runtime") != 0) {
    stateError_ = "the scripting engine couldn't start: " + std::string(lua_tostring(L_, -1));
    lua_close(L_);
    L_ = nullptr;
    return;
  }
  lua_pushvalue(L_, LUA_GLOBALSINDEX);
  lua_newtable(L_);
  lua_pushcfunction(L_, NativePrint);
  lua_setfield(L_, -2, "print");
  lua_pushcfunction(L_, NativeTick);
  lua_setfield(L_, -2, "tick");
  if (lua_pcall(L_, 2, 3, 0) != 0) {
    stateError_ = "the scripting engine couldn't start: " + std::string(lua_tostring(L_, -1));
    lua_close(L_);
    L_ = nullptr;
    return;
  }
  // Stack: rt, shared, api.
  apiRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);
  int sharedIndex = lua_gettop(L_);
  lua_pushvalue(L_, sharedIndex - 1);
  runtimeRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);

  lua_getfield(L_, LUA_GLOBALSINDEX, "debug");
  lua_getfield(L_, -1, "traceback");
  tracebackRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);
  lua_pop(L_, 1);

  BuildQrlTable();  // leaves qrl on the stack
  lua_setfield(L_, sharedIndex, "qrl");
  lua_pop(L_, 2);  // shared, rt

  BuildNames();
  baseNames_ = names_;
  lua_gc(L_, LUA_GCCOLLECT, 0);
}

void ScriptEngine::BuildQrlTable() {
  lua_newtable(L_);
  int qrl = lua_gettop(L_);
  if (host_.registry) {
    // Groups in text order, each group's commands in registration order.
    std::map<std::string, std::vector<const cmd::Command*>> groups;
    for (const cmd::Command& c : host_.registry->commands) {
      size_t dot = c.name.find('.');
      groups[dot == std::string::npos ? std::string() : c.name.substr(0, dot)].push_back(&c);
    }
    for (const auto& [group, commands] : groups) {
      if (!group.empty()) lua_newtable(L_);
      for (const cmd::Command* c : commands) {
        size_t dot = c->name.find('.');
        std::string shortName = dot == std::string::npos ? c->name : c->name.substr(dot + 1);
        lua_pushlstring(L_, shortName.data(), shortName.size());
        lua_pushlstring(L_, c->name.data(), c->name.size());
        lua_pushcclosure(L_, CommandCall, 1);
        lua_rawset(L_, group.empty() ? qrl : -3);
      }
      if (!group.empty()) lua_setfield(L_, qrl, group.c_str());
    }
  }
  lua_pushcfunction(L_, ScriptRun);
  lua_setfield(L_, qrl, "run");
  lua_pushcfunction(L_, ScriptTry);
  lua_setfield(L_, qrl, "try");
  lua_pushcfunction(L_, ScriptCommands);
  lua_setfield(L_, qrl, "commands");

  lua_newtable(L_);
  lua_pushcfunction(L_, ScriptIndex);
  lua_setfield(L_, -2, "__index");
  lua_setmetatable(L_, qrl);

  // qrl itself is read-only; its group tables stay writable.
  lua_rawgeti(L_, LUA_REGISTRYINDEX, apiRef_);
  lua_getfield(L_, -1, "freeze");
  lua_pushvalue(L_, qrl);
  lua_call(L_, 1, 0);
  lua_pop(L_, 1);
}

void ScriptEngine::BuildNames() {
  names_.clear();
  // Walk the shared globals through the runtime's view of them.
  lua_rawgeti(L_, LUA_REGISTRYINDEX, apiRef_);
  lua_getfield(L_, -1, "contents");
  lua_rawgeti(L_, LUA_REGISTRYINDEX, apiRef_);
  lua_getfield(L_, -1, "newglobals");
  lua_call(L_, 0, 1);
  lua_getmetatable(L_, -1);
  lua_getfield(L_, -1, "__index");  // shared
  int shared = lua_gettop(L_);
  int contents = shared - 4;
  auto keys = [&](int table, const std::string& path) {
    std::vector<std::string>& list = names_[path];
    lua_pushvalue(L_, contents);
    lua_pushvalue(L_, table);
    lua_call(L_, 1, 1);
    int inner = lua_gettop(L_);
    lua_pushnil(L_);
    while (lua_next(L_, inner) != 0) {
      if (lua_type(L_, -2) == LUA_TSTRING) list.push_back(lua_tostring(L_, -2));
      lua_pop(L_, 1);
    }
    lua_pop(L_, 1);
    std::sort(list.begin(), list.end());
  };
  keys(shared, "");
  for (const std::string& global : std::vector<std::string>(names_[""])) {
    lua_getfield(L_, shared, global.c_str());
    if (lua_istable(L_, -1) && global != "_G") {
      int t = lua_gettop(L_);
      keys(t, global);
      if (global == "qrl") {
        for (const std::string& member : std::vector<std::string>(names_["qrl"])) {
          lua_pushvalue(L_, contents);
          lua_pushvalue(L_, t);
          lua_call(L_, 1, 1);
          lua_getfield(L_, -1, member.c_str());
          if (lua_istable(L_, -1)) keys(lua_gettop(L_), "qrl." + member);
          lua_pop(L_, 2);
        }
      }
    }
    lua_pop(L_, 1);
  }
  lua_settop(L_, 0);
}

void ScriptEngine::RefreshNames() {
  names_ = baseNames_;
  if (!host_.registry) return;
  for (const cmd::Command& c : host_.registry->commands) {
    size_t dot = c.name.find('.');
    if (dot == std::string::npos) continue;
    std::string group = c.name.substr(0, dot);
    if (!baseNames_.count("qrl." + group)) names_["qrl"].push_back(group);
    names_["qrl." + group].push_back(c.name.substr(dot + 1));
  }
  for (auto& [path, list] : names_) {
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
}

ScriptEngine::RunResult ScriptEngine::Run(std::string_view source, const std::string& name, double limit) {
  current_ = RunResult{};
  double start = Now();
  auto finish = [&]() {
    current_.seconds = Now() - start;
    deadline_ = 0;
    return current_;
  };
  if (!L_) {
    current_.ok = false;
    current_.message = stateError_;
    return finish();
  }
  std::string lua, error;
  if (!luau::TranslateLuau(source, name, lua, error)) {
    current_.ok = false;
    current_.message = error;
    current_.line = RunResult::Line(error);
    return finish();
  }
  lua_settop(L_, 0);
  lua_State* co = lua_newthread(L_);
  int threadRef = luaL_ref(L_, LUA_REGISTRYINDEX);
  lua_rawgeti(co, LUA_REGISTRYINDEX, apiRef_);
  lua_getfield(co, -1, "runchunk");
  lua_remove(co, -2);
  std::string chunk = "=" + name;
  if (luaL_loadbuffer(co, lua.data(), lua.size(), chunk.c_str()) != 0) {
    const char* text = lua_tostring(co, -1);
    current_.ok = false;
    current_.message = text ? text : "the script couldn't be read.";
    current_.line = RunResult::Line(current_.message);
    luaL_unref(L_, LUA_REGISTRYINDEX, threadRef);
    return finish();
  }
  // The script's own globals, reading through to the shared ones.
  lua_rawgeti(co, LUA_REGISTRYINDEX, apiRef_);
  lua_getfield(co, -1, "newglobals");
  lua_remove(co, -2);
  lua_call(co, 0, 1);
  lua_setfenv(co, -2);
  lua_rawgeti(co, LUA_REGISTRYINDEX, runtimeRef_);
  lua_pushinteger(co, 0);

  luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | (useNativeCode ? LUAJIT_MODE_ON : LUAJIT_MODE_OFF));
  stopped_ = false;
  deadline_ = limit > 0 ? Now() + limit : 0;
  // Only the script's own work counts against the limit: the engine's
  // housekeeping before and after always has the memory it needs.
  memory_.limit = memory_.used + scriptMemory_;
  int status = lua_resume(co, 3);
  memory_.limit = SIZE_MAX;
  auto setError = [&](int index, int errorStatus) {
    current_.ok = false;
    int type = lua_type(co, index);
    if (type == LUA_TSTRING || type == LUA_TNUMBER) {
      current_.message = lua_tostring(co, index);
    } else if (errorStatus == LUA_ERRMEM) {
      current_.message = "not enough memory";
    } else {
      current_.message = "the script stopped with an error.";
    }
    current_.line = RunResult::Line(current_.message);
  };
  if (status == LUA_YIELD) {
    current_.ok = false;
    current_.message = name + ": coroutine.yield is only for inside a coroutine (coroutine.wrap / coroutine.create).";
  } else if (status != 0) {
    // Out of memory where no handler could run.
    setError(-1, status);
  } else if (lua_gettop(co) >= 2 && !lua_toboolean(co, 2)) {
    setError(3, LUA_ERRRUN);
    if (lua_type(co, 1) == LUA_TSTRING) {
      current_.traceback = lua_tostring(co, 1);
      while (!current_.traceback.empty() && (current_.traceback.back() == '\n' || current_.traceback.front() == '\n')) {
        if (current_.traceback.back() == '\n') current_.traceback.pop_back();
        else current_.traceback.erase(0, 1);
      }
    }
  }
  luaL_unref(L_, LUA_REGISTRYINDEX, threadRef);
  lua_settop(L_, 0);
  lua_gc(L_, LUA_GCCOLLECT, 0);
  return finish();
}

}  // namespace qrl
