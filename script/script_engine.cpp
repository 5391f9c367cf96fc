#include "script/script_engine.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <pthread.h>
#include <signal.h>

#include "script/luau_syntax.h"
#include "script/luau_to_lua.h"
#include "script/script_internal.h"

namespace qrl::resources {
extern const unsigned char luau_runtime_lua[];
extern const std::size_t luau_runtime_luaSize;
}  // namespace qrl::resources

namespace qrl {

namespace script_internal {

char kEngineKey;
char kBufferMetaKey;

double Now() {
  using namespace std::chrono;
  return double(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count()) / 1e9;
}

ScriptEngine* EngineOf(lua_State* L) {
  lua_pushlightuserdata(L, &kEngineKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* engine = static_cast<ScriptEngine*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return engine;
}

int RaiseError(lua_State* L, const std::string& message) {
  luaL_where(L, 1);
  lua_pushlstring(L, message.data(), message.size());
  lua_concat(L, 2);
  return lua_error(L);
}

void* PushBuffer(lua_State* L, size_t size) {
  void* data = lua_newuserdata(L, size ? size : 1);
  // The userdata's own size is its byte count; an empty buffer keeps one
  // spare byte that no one reads.
  lua_pushlightuserdata(L, &kBufferMetaKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_setmetatable(L, -2);
  return data;
}

void RecordBufferSize(lua_State* L, int index, size_t size) {
  index = index < 0 ? lua_gettop(L) + index + 1 : index;
  lua_pushlightuserdata(L, &kBufferMetaKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_getfield(L, -1, "__sizes");
  lua_pushvalue(L, index);
  lua_pushnumber(L, double(size));
  lua_rawset(L, -3);
  lua_pop(L, 2);
}

bool IsBuffer(lua_State* L, int index, const uint8_t** data, size_t* size) {
  // Values are pushed below, so a place counted from the top is made absolute.
  if (index < 0 && index > LUA_REGISTRYINDEX) index = lua_gettop(L) + index + 1;
  if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return false;
  lua_pushlightuserdata(L, &kBufferMetaKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  bool same = lua_rawequal(L, -1, -2);
  lua_pop(L, 2);
  if (!same) return false;
  // The byte count sits in the metatable-side table of sizes.
  lua_pushlightuserdata(L, &kBufferMetaKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  lua_getfield(L, -1, "__sizes");
  lua_pushvalue(L, index);
  lua_rawget(L, -2);
  *size = size_t(lua_tonumber(L, -1));
  lua_pop(L, 3);
  *data = static_cast<const uint8_t*>(lua_touserdata(L, index));
  return true;
}

}  // namespace script_internal

using namespace script_internal;

namespace {

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The name a line of Luau gives the first function it defines: "local
// function f", "function t.f" or "function t:f" (the last part), or "f =
// function"; empty when it names none.
std::string DefinedName(std::string_view line) {
  for (size_t at = line.find("function"); at != std::string_view::npos; at = line.find("function", at + 1)) {
    if ((at > 0 && IsNameChar(line[at - 1])) || (at + 8 < line.size() && IsNameChar(line[at + 8]))) continue;
    size_t p = at + 8;
    while (p < line.size() && line[p] == ' ') ++p;
    size_t start = p;
    while (p < line.size() && (IsNameChar(line[p]) || line[p] == '.' || line[p] == ':')) ++p;
    std::string_view name = line.substr(start, p - start);
    if (!name.empty()) {
      size_t last = name.find_last_of(".:");
      return std::string(last == std::string_view::npos ? name : name.substr(last + 1));
    }
    // An anonymous function: the name it is assigned to, if any.
    size_t q = at;
    while (q > 0 && line[q - 1] == ' ') --q;
    if (q == 0 || line[q - 1] != '=' || (q > 1 && (line[q - 2] == '=' || line[q - 2] == '~' || line[q - 2] == '<' || line[q - 2] == '>'))) return {};
    --q;
    while (q > 0 && line[q - 1] == ' ') --q;
    size_t end = q;
    while (q > 0 && IsNameChar(line[q - 1])) --q;
    return std::string(line.substr(q, end - q));
  }
  return {};
}

// A traceback as the script's writer wants it: the script's own frames and
// the functions it called, without the engine's runtime, and without blank
// lines at either end.
std::string ScriptTraceback(const std::string& trace) {
  std::string out;
  size_t at = 0;
  while (at < trace.size()) {
    size_t end = trace.find('\n', at);
    if (end == std::string::npos) end = trace.size();
    const std::string line = trace.substr(at, end - at);
    at = end + 1;
    const bool engine = line.find("\truntime:") == 0;
    if (line.empty() || engine) continue;
    if (!out.empty()) out += '\n';
    out += line;
  }
  return out;
}

// The state's allocator: never refuses to shrink, and leaves the work to
// LuaJIT's own allocator, which is quicker with the many small blocks of
// strings and tables than the C library's. Growing past the limit tells the
// run to end at its next check of the limits ("not enough memory"), where an
// error is safe: LuaJIT's compiled code doesn't survive every allocation
// that fails under it. Only what would pass the ceiling above the limit is
// refused at once.
void* Allocate(void* ud, void* ptr, size_t osize, size_t nsize) {
  auto* memory = static_cast<ScriptEngine::Memory*>(ud);
  size_t old = ptr ? osize : 0;
  if (nsize > old && memory->used - old + nsize > memory->limit) {
    memory->over = true;
    if (memory->used - old + nsize > memory->ceiling) return nullptr;
    if (memory->flag) memory->flag->store(1, std::memory_order_relaxed);
  }
  void* result = memory->base(memory->baseData, ptr, osize, nsize);
  if (!result && nsize != 0) return nullptr;
  memory->used = memory->used - std::min(memory->used, old) + nsize;
  return result;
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
  if (!why) {
    if (engine) engine->ArmWatchdog();
    return 0;
  }
  lua_pushstring(L, why);
  return 1;
}

// A new buffer of n bytes, all zero.
int NativeNewBuffer(lua_State* L) {
  double n = luaL_checknumber(L, 1);
  if (!(n >= 0 && n <= 1073741824.0)) return luaL_error(L, "invalid argument #1 to 'create' (size out of range)");
  size_t size = size_t(n);
  void* data = PushBuffer(L, size);
  std::memset(data, 0, size ? size : 1);
  RecordBufferSize(L, -1, size);
  return 1;
}

int NativeBufferSize(lua_State* L) {
  const uint8_t* data = nullptr;
  size_t size = 0;
  if (!IsBuffer(L, 1, &data, &size)) return 0;
  lua_pushnumber(L, double(size));
  return 1;
}

int FullCollection(lua_State* L) {
  lua_gc(L, LUA_GCCOLLECT, 0);
  return 0;
}

// A full collection that can't end in an error outside a protected call
// (LuaJIT has no other answer to one than ending the program).
void CollectGarbage(lua_State* L) {
  if (lua_cpcall(L, FullCollection, nullptr) != 0) lua_pop(L, 1);
}

int OpenState(lua_State* L) {
  luaL_openlibs(L);
  return 0;
}

// Interpreted code without checks is stopped through a signal that the
// watchdog sends to the thread running it every 10 ms (as LuaJIT's own
// program stops a script at Ctrl+C): the handler only sets a hook, which
// runs at the next instruction where the interpreter may call one. Hooks
// that the engine changes on that thread meanwhile are changed with the
// signal's work held off, so the two never change them at once.
// The signal is SIGURG, which nothing else here uses: its default is to be
// ignored, so a stray one can do no harm, and instances that come while one
// is pending merge into it instead of queueing up.
thread_local ScriptEngine* tArmedEngine = nullptr;
thread_local volatile sig_atomic_t tChangingHooks = 0;

constexpr int kInterruptSignal = SIGURG;

void SetHook(lua_State* L, lua_Hook hook, int mask, int count) {
  tChangingHooks = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  lua_sethook(L, hook, mask, count);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tChangingHooks = 0;
}

void OnSignal(int) {
  ScriptEngine* engine = tArmedEngine;
  if (engine && !tChangingHooks) engine->OnInterruptSignal();
}

void InterruptHookEntry(lua_State* L, lua_Debug*) {
  if (ScriptEngine* engine = EngineOf(L)) engine->InterruptHook(L);
}

// The hook of interpreted code: every 1,000 instructions the limits are
// asked, as the flag checks of compiled code do; while debugging, every new
// line goes to the debugger too.
void EngineHook(lua_State* L, lua_Debug* ar) {
  ScriptEngine* engine = EngineOf(L);
  if (!engine) return;
  if (ar->event == LUA_HOOKCOUNT) {
    if (const char* why = engine->TickReason()) {
      // From here on every instruction asks, so code that catches the error
      // with pcall can't go on looping.
      SetHook(L, EngineHook, lua_gethookmask(L), 1);
      luaL_error(L, "%s", why);
    }
  } else if (ar->event == LUA_HOOKLINE) {
    engine->LineHook(L, ar->currentline, -1);
  }
}

}  // namespace

ScriptEngine::RunResult ScriptEngine::RunResult::Failed(std::string message) {
  RunResult r;
  r.ok = false;
  r.line = Line(message);
  r.message = std::move(message);
  return r;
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
  EnableLuauFlags();
  memory_.limit = memory_.ceiling = SIZE_MAX;
  memory_.flag = &tickFlag_;
  CreateState();
  // Compiled code reads the tick flag at its loops and calls; raising it a
  // hundred times a second while such code runs lets the limits be asked
  // without a hook. An editor with no script running wakes for nothing.
  watchdog_ = std::thread([this] {
    std::unique_lock<std::mutex> lock(watchdogMutex_);
    while (!watchdogStop_) {
      if (interruptsArmed_) {
        watchdogWake_.wait_for(lock, std::chrono::milliseconds(10));
        if (watchdogStop_ || !interruptsArmed_) continue;
        pthread_kill(interruptThread_, kInterruptSignal);
        watchdogRaises_.fetch_add(1, std::memory_order_relaxed);
        continue;
      }
      if (tickFlag_.load(std::memory_order_relaxed) != 0) {
        watchdogParked_ = true;
        watchdogWake_.wait(lock);
        watchdogParked_ = false;
        continue;
      }
      watchdogWake_.wait_for(lock, std::chrono::milliseconds(10));
      if (watchdogStop_) break;
      tickFlag_.store(1, std::memory_order_relaxed);
      watchdogRaises_.fetch_add(1, std::memory_order_relaxed);
    }
  });
}

void ScriptEngine::ArmWatchdog() {
  // Under the lock: the watchdog looks at the flag and parks in one step.
  std::lock_guard<std::mutex> lock(watchdogMutex_);
  if (watchdogParked_) watchdogWake_.notify_all();
}

ScriptEngine::~ScriptEngine() {
  {
    std::lock_guard<std::mutex> lock(watchdogMutex_);
    watchdogStop_ = true;
  }
  watchdogWake_.notify_all();
  if (watchdog_.joinable()) watchdog_.join();
  Stop();
  CloseState();
}

// LuaJIT gives its own allocator's memory back only when it closes with it.
void ScriptEngine::CloseState() {
  if (!L_) return;
  lua_setallocf(L_, memory_.base, memory_.baseData);
  lua_close(L_);
  L_ = nullptr;
}

void ScriptEngine::SetMemoryLimit() {
  memory_.limit = memory_.used + scriptMemory_;
  memory_.ceiling = memory_.limit + scriptMemory_;
  memory_.over = false;
}

// LuaJIT's compiled code isn't always sound after running out of memory
// under it: it is thrown away, and made again as the code runs.
void ScriptEngine::ForgetCompiledCode() {
  luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_FLUSH);
}

void ScriptEngine::SetJit(bool on) {
  if (!L_ || on == jitOn_) return;
  tChangingHooks = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  luaJIT_setmode(L_, 0, LUAJIT_MODE_ENGINE | (on ? LUAJIT_MODE_ON : LUAJIT_MODE_OFF));
  std::atomic_signal_fence(std::memory_order_seq_cst);
  tChangingHooks = 0;
  jitOn_ = on;
}

void ScriptEngine::InstallHook(bool debugLines) {
  SetHook(L_, EngineHook, LUA_MASKCOUNT | (debugLines ? LUA_MASKLINE : 0), 1000);
}

void ScriptEngine::ArmInterrupts(bool on) {
  if (on) {
    static std::once_flag installed;
    std::call_once(installed, [] {
      struct sigaction action {};
      action.sa_handler = OnSignal;
      action.sa_flags = SA_RESTART;
      sigemptyset(&action.sa_mask);
      sigaction(kInterruptSignal, &action, nullptr);
    });
    tArmedEngine = this;
    std::lock_guard<std::mutex> lock(watchdogMutex_);
    interruptThread_ = pthread_self();
    interruptsArmed_ = true;
    watchdogWake_.notify_all();
  } else {
    // A signal already on its way finds no engine armed and does nothing.
    tArmedEngine = nullptr;
    std::lock_guard<std::mutex> lock(watchdogMutex_);
    interruptsArmed_ = false;
  }
}

// In the signal handler: only LuaJIT's hook fields change (as its own
// program's Ctrl+C handler changes them); a hook already waiting stays.
void ScriptEngine::OnInterruptSignal() {
  if (!L_ || lua_gethook(L_) == InterruptHookEntry) return;
  interruptedHook_ = lua_gethook(L_);
  interruptedMask_ = lua_gethookmask(L_);
  interruptedCount_ = lua_gethookcount(L_);
  lua_sethook(L_, InterruptHookEntry, LUA_MASKCOUNT, 1);
}

void ScriptEngine::InterruptHook(lua_State* L) {
  SetHook(L, interruptedHook_, interruptedMask_, interruptedCount_);
  if (const char* why = TickReason()) {
    // From here on every instruction asks, as the count hook does.
    SetHook(L, EngineHook, LUA_MASKCOUNT, 1);
    lua_pushstring(L, why);
    lua_error(L);
  }
}

const char* ScriptEngine::TickReason() {
  if (stopped_) return stopReason_.c_str();
  if (memory_.over) {
    stopped_ = true;
    stopReason_ = "not enough memory";
    return stopReason_.c_str();
  }
  if (!stopIgnored_ && host_.stopRequest && host_.stopRequest()) {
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
  L_ = luaL_newstate();
  if (L_) {
    memory_.base = lua_getallocf(L_, &memory_.baseData);
    lua_setallocf(L_, Allocate, &memory_);
  }
  if (!L_) {
    stateError_ = "the scripting engine couldn't start: not enough memory.";
    return;
  }
  auto fail = [&](const char* what) {
    stateError_ = std::string("the scripting engine couldn't start: ") + what;
    CloseState();
  };
  lua_pushlightuserdata(L_, &kEngineKey);
  lua_pushlightuserdata(L_, this);
  lua_rawset(L_, LUA_REGISTRYINDEX);
  if (lua_cpcall(L_, OpenState, nullptr) != 0) return fail(lua_tostring(L_, -1));

  // The buffer metatable, shared by the C side and the library.
  lua_pushlightuserdata(L_, &kBufferMetaKey);
  lua_newtable(L_);
  lua_pushstring(L_, "buffer");
  lua_setfield(L_, -2, "__type");
  lua_pushstring(L_, "The metatable is locked");
  lua_setfield(L_, -2, "__metatable");
  lua_newtable(L_);  // buffer -> size, weak keys
  lua_newtable(L_);
  lua_pushstring(L_, "k");
  lua_setfield(L_, -2, "__mode");
  lua_setmetatable(L_, -2);
  lua_setfield(L_, -2, "__sizes");
  lua_rawset(L_, LUA_REGISTRYINDEX);

  for (const char* name : {"pcall", "xpcall"}) {
    lua_getfield(L_, LUA_GLOBALSINDEX, name);
    (name[0] == 'p' ? pcallRef_ : xpcallRef_) = luaL_ref(L_, LUA_REGISTRYINDEX);
  }

  // The runtime: called with the full globals and the native hooks.
  const char* runtime = reinterpret_cast<const char*>(resources::luau_runtime_lua);
  if (luaL_loadbuffer(L_, runtime, resources::luau_runtime_luaSize, "=runtime") != 0) return fail(lua_tostring(L_, -1));
  lua_pushvalue(L_, LUA_GLOBALSINDEX);
  lua_newtable(L_);
  lua_pushcfunction(L_, NativePrint);
  lua_setfield(L_, -2, "print");
  lua_pushcfunction(L_, NativeTick);
  lua_setfield(L_, -2, "tick");
  lua_pushcfunction(L_, NativeNewBuffer);
  lua_setfield(L_, -2, "newbuffer");
  lua_pushcfunction(L_, NativeBufferSize);
  lua_setfield(L_, -2, "buffersize");
  lua_pushlightuserdata(L_, &tickFlag_);
  lua_setfield(L_, -2, "flag");
  lua_pushlightuserdata(L_, &tickSink_);
  lua_setfield(L_, -2, "sink");
  lua_pushlightuserdata(L_, &kBufferMetaKey);
  lua_rawget(L_, LUA_REGISTRYINDEX);
  lua_setfield(L_, -2, "buffermeta");
  lua_getfield(L_, LUA_GLOBALSINDEX, "require");
  lua_pushstring(L_, "ffi");
  if (lua_pcall(L_, 1, 1, 0) != 0) return fail(lua_tostring(L_, -1));
  lua_setfield(L_, -2, "ffi");
  if (lua_pcall(L_, 2, 3, 0) != 0) return fail(lua_tostring(L_, -1));
  // Stack: rt, shared, api.
  int apiIndex = lua_gettop(L_);
  lua_pushvalue(L_, apiIndex);
  apiRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);
  lua_pushvalue(L_, apiIndex - 2);
  runtimeRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);

  BuildQrlTable(apiIndex);  // leaves qrl on the stack
  lua_setfield(L_, apiIndex - 1, "qrl");
  lua_getfield(L_, apiIndex, "namefunctions");
  lua_call(L_, 0, 0);
  lua_settop(L_, 0);

  BuildNames();
  baseNames_ = names_;
  lua_gc(L_, LUA_GCCOLLECT, 0);
}

namespace {
// The __call of a command group that is also a helper: the group table
// itself (argument 1) is dropped and the helper runs on the rest.
int CallGroupHelper(lua_State* L) {
  const lua_CFunction helper = lua_tocfunction(L, lua_upvalueindex(1));
  lua_remove(L, 1);
  return helper(L);
}
}  // namespace

void ScriptEngine::BuildQrlTable(int apiIndex) {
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
        PushCommandFunction(L_, c->name);
        lua_rawset(L_, group.empty() ? qrl : -3);
      }
      if (!group.empty()) lua_setfield(L_, qrl, group.c_str());
    }
  }
  // Helpers after the groups. A helper named as a group keeps the group's
  // commands: the group table becomes callable and calling it runs the
  // helper (qrl.model("robot") beside qrl.model.open{...}).
  for (const HelperFunction& h : HelperFunctions()) {
    lua_getfield(L_, qrl, h.name);
    if (lua_istable(L_, -1)) {
      lua_createtable(L_, 0, 1);
      lua_pushcfunction(L_, h.function);
      lua_pushcclosure(L_, CallGroupHelper, 1);
      lua_setfield(L_, -2, "__call");
      // Shared by every script's copy of the group: no script may change it.
      lua_pushboolean(L_, 0);
      lua_setfield(L_, -2, "__metatable");
      lua_setmetatable(L_, -2);
      lua_pop(L_, 1);
      continue;
    }
    lua_pop(L_, 1);
    lua_pushcfunction(L_, h.function);
    lua_setfield(L_, qrl, h.name);
  }

  lua_newtable(L_);
  lua_pushcfunction(L_, ScriptIndex);
  lua_setfield(L_, -2, "__index");
  lua_setmetatable(L_, qrl);

  // qrl itself is read-only; its group tables stay writable.
  lua_getfield(L_, apiIndex, "freeze");
  lua_pushvalue(L_, qrl);
  lua_call(L_, 1, 0);
}

void ScriptEngine::BuildNames() {
  names_.clear();
  lua_rawgeti(L_, LUA_REGISTRYINDEX, apiRef_);
  int api = lua_gettop(L_);
  lua_getfield(L_, api, "contents");
  int contents = lua_gettop(L_);
  lua_getfield(L_, api, "shared");
  int shared = lua_gettop(L_);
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

void ScriptEngine::ReleaseRef(int& ref) {
  if (L_ && ref > 0) luaL_unref(L_, LUA_REGISTRYINDEX, ref);
  ref = 0;
}

void ScriptEngine::ReadError(lua_State* thread, int index, int status, RunResult& result, const char* fallback) const {
  result.ok = false;
  int type = lua_type(thread, index);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    result.message = lua_tostring(thread, index);
  } else if (status == LUA_ERRMEM) {
    result.message = "not enough memory";
  } else {
    result.message = fallback;
  }
  result.line = RunResult::Line(result.message);
}

// ---- running a script ----

ScriptEngine::RunResult ScriptEngine::Start(std::string_view source, const std::string& name, double limit, bool debug,
                                            bool pauseAtFirstLine) {
  RunResult result;
  if (protectedDepth_ > 0) {
    result.ok = false;
    result.message = name + ": a script can't run while a plugin's code is running.";
    return result;
  }
  if (!L_) {
    result.ok = false;
    result.message = stateError_;
    return result;
  }
  Stop();
  StopOwner("script:" + name);
  if (host_.registry && host_.registry->unattended)
    unattendedOwners_.insert("script:" + name);
  else
    unattendedOwners_.erase("script:" + name);

  commandsRun_ = 0;
  startTime_ = Now();
  pausedTotal_ = 0;
  deadline_ = limit > 0 ? startTime_ + limit : 0;
  debugging_ = debug;
  stepMode_ = 0;
  skipOnce_ = false;
  pausedLine_ = 0;
  pauseReason_.clear();
  pausedInHook_ = false;
  scriptName_ = name;
  chunkName_ = "=" + name;
  scriptSource_ = source;
  stopped_ = false;
  stopIgnored_ = false;
  nativeUsed_ = false;

  luau::ParseResult parsed = luau::Parse(source);
  if (!parsed.errors.empty()) {
    result.ok = false;
    result.message = name + ":" + std::to_string(parsed.errors[0].line) + ": " + parsed.errors[0].message;
    result.line = parsed.errors[0].line;
    result.seconds = Now() - startTime_;
    debugging_ = false;
    return result;
  }
  codeLines_.clear();
  if (debug) CollectCodeLines(*parsed.root, codeLines_);
  // Compiled code reads the watchdog's flag; interpreted code is interrupted
  // by the watchdog, or goes through the count and line hooks while debugging.
  nativeUsed_ = !debug && useNativeCode && NativeCodeSupported();
  interrupted_ = !debug && !nativeUsed_;
  luau::TranslateOptions translation;
  translation.checks = nativeUsed_ ? luau::Checks::Flag : luau::Checks::None;
  std::string lua = luau::ToLua(*parsed.root, translation);

  lua_settop(L_, 0);
  scriptThread_ = lua_newthread(L_);
  scriptThreadRef_ = luaL_ref(L_, LUA_REGISTRYINDEX);
  lua_State* co = scriptThread_;
  // The script's own globals, reading through to the shared ones.
  lua_rawgeti(co, LUA_REGISTRYINDEX, apiRef_);
  lua_getfield(co, -1, "newglobals");
  lua_call(co, 0, 1);
  lua_pushvalue(co, -1);
  scriptGlobalsRef_ = luaL_ref(co, LUA_REGISTRYINDEX);
  lua_replace(co, LUA_GLOBALSINDEX);
  lua_pop(co, 1);
  if (luaL_loadbuffer(co, lua.data(), lua.size(), chunkName_.c_str()) != 0) {
    ReadError(co, -1, LUA_ERRSYNTAX, result, "the script couldn't be read.");
    Stop();
    result.seconds = Now() - startTime_;
    return result;
  }
  // Code without checks never runs compiled, whoever calls it later.
  if (!nativeUsed_) luaJIT_setmode(co, -1, LUAJIT_MODE_ALLFUNC | LUAJIT_MODE_OFF);
  if (debug) {
    lua_pushvalue(co, -1);
    mainFunctionRef_ = luaL_ref(co, LUA_REGISTRYINDEX);
    if (pauseAtFirstLine) {
      stepMode_ = 1;
      stepDepth_ = -1;
      stepLine_ = -1;
    }
  }
  lua_rawgeti(co, LUA_REGISTRYINDEX, runtimeRef_);
  return Resume();
}

ScriptEngine::RunResult ScriptEngine::Resume() {
  RunResult result;
  lua_State* co = scriptThread_;
  // The chunk's argument (the runtime) on the first resume; nothing when
  // going on from a pause.
  int nargs = pausedInHook_ ? 0 : 1;
  pausedInHook_ = false;
  SetJit(nativeUsed_);
  if (debugging_) {
    lineEvents_ = 0;
    lastEventDepth_ = 0;
  }
  if (debugging_) InstallHook(true);
  if (interrupted_) ArmInterrupts(true);
  const ScriptEngine::Memory saved = memory_;
  // Only the script's own work counts against the limit: the engine's
  // housekeeping before and after always has the memory it needs.
  SetMemoryLimit();
  int status = lua_resume(co, nargs);
  if (interrupted_) ArmInterrupts(false);
  if (memory_.over || status == LUA_ERRMEM) ForgetCompiledCode();
  memory_.limit = saved.limit;
  memory_.ceiling = saved.ceiling;
  memory_.over = saved.over;
  SetHook(L_, nullptr, 0, 0);
  result.commands = commandsRun_;

  if (status == LUA_YIELD && pausedInHook_) {
    pauseBegan_ = Now();
    result.paused = true;
    result.line = pausedLine_;
    result.seconds = pauseBegan_ - startTime_ - pausedTotal_;
    return result;
  }
  if (status == LUA_YIELD) {
    result.ok = false;
    result.message = scriptName_ + ": coroutine.yield is only for inside a coroutine (coroutine.wrap / coroutine.create).";
  } else if (status != 0) {
    // The error is read where it was raised (so a stack overflow still names
    // its line), and the failed thread keeps its frames for the traceback.
    ReadError(co, -1, status, result, "the script stopped with an error.");
    luaL_traceback(L_, co, nullptr, 0);
    if (lua_type(L_, -1) == LUA_TSTRING) result.traceback = ScriptTraceback(lua_tostring(L_, -1));
    lua_pop(L_, 1);
    // The innermost frame of the script lost its line with the unwinding:
    // it is the line the message names.
    const std::string lineless = "\n\t" + scriptName_ + ": in ";
    size_t at = result.traceback.find(lineless);
    if (result.line > 0 && at != std::string::npos && result.traceback.rfind("\n\t" + scriptName_ + ":", at - 1) == std::string::npos) {
      result.traceback.insert(at + 2 + scriptName_.size(), ":" + std::to_string(result.line));
    }
  }
  result.seconds = Now() - startTime_ - pausedTotal_;
  Stop();
  return result;
}

ScriptEngine::RunResult ScriptEngine::Continue(int stepMode) {
  RunResult result;
  if (!scriptThread_ || !pausedInHook_) {
    result.ok = false;
    result.message = "no script is paused.";
    return result;
  }
  double pause = Now() - pauseBegan_;
  pausedTotal_ += pause;
  if (deadline_ > 0) deadline_ += pause;
  stepMode_ = stepMode;
  stepDepth_ = CallDepth(scriptThread_);
  stepLine_ = pausedLine_;
  skipOnce_ = pauseReason_ == "breakpoint" || stepMode != 0;
  skipDepth_ = stepDepth_;
  skipLine_ = pausedLine_;
  stopped_ = false;
  return Resume();
}

void ScriptEngine::Stop() {
  if (!L_) return;
  ReleaseRef(mainFunctionRef_);
  ReleaseRef(scriptGlobalsRef_);
  bool had = scriptThread_ != nullptr;
  ReleaseRef(scriptThreadRef_);
  scriptThread_ = nullptr;
  pausedInHook_ = false;
  debugging_ = false;
  if (had) CollectGarbage(L_);
}

int ScriptEngine::SetBreakpoint(int line, bool on) {
  if (on) breakpointLines.insert(line);
  else breakpointLines.erase(line);
  if (!scriptThread_ || !mainFunctionRef_) return line;
  auto at = codeLines_.lower_bound(line);
  return at == codeLines_.end() ? -1 : *at;
}

int ScriptEngine::CallDepth(lua_State* L) const {
  lua_Debug ar;
  int depth = 0;
  while (lua_getstack(L, depth, &ar)) ++depth;
  return depth;
}

// A pause yields the script's thread from inside the line hook; that can only
// happen where nothing but pcall and xpcall stands between the thread's base
// and the running function (a comparison function that table.sort calls,
// for one, can't yield).
bool ScriptEngine::CanYield(lua_State* L, int fromLevel) const {
  lua_Debug ar;
  for (int level = fromLevel; lua_getstack(L, level, &ar); ++level) {
    if (!lua_getinfo(L, "Sf", &ar)) return false;
    bool c = std::strcmp(ar.what, "C") == 0;
    if (c) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, pcallRef_);
      lua_rawgeti(L, LUA_REGISTRYINDEX, xpcallRef_);
      bool protectedCall = lua_rawequal(L, -1, -3) || lua_rawequal(L, -2, -3);
      lua_pop(L, 3);
      if (!protectedCall) return false;
    } else {
      lua_pop(L, 1);
    }
  }
  return true;
}

void ScriptEngine::LineHook(lua_State* L, int line, int) {
  if (L != scriptThread_ || protectedDepth_ > 0 || !debugging_) return;
  lua_Debug ar;
  if (!lua_getstack(L, 0, &ar) || !lua_getinfo(L, "S", &ar)) return;
  if (chunkName_ != ar.source) return;  // the runtime's own lines
  // Returning from a call into the line that made it is no new line: only
  // entering a line counts for breakpoints and steps.
  int d0 = CallDepth(L);
  bool continuation = d0 < lastEventDepth_ && size_t(d0) < lineAtDepth_.size() && lineAtDepth_[size_t(d0)] == line;
  lastEventDepth_ = d0;
  lineAtDepth_.resize(size_t(d0) + 1, 0);
  lineAtDepth_[size_t(d0)] = line;
  bool pause = false;
  // A plain pointer: the yield below leaves this frame without unwinding it.
  const char* reason = "";
  if (++lineEvents_ % 1024 == 0 && host_.pauseRequest && host_.pauseRequest()) {
    pause = true;
    reason = "paused";
  }
  // The line the script was continued from is passed over once.
  bool skip = false;
  if (skipOnce_) {
    skipOnce_ = false;
    skip = d0 == skipDepth_ && line == skipLine_;
  }
  bool codeLine = codeLines_.count(line) > 0;
  if (!pause && stepMode_ != 0 && !continuation && codeLine) {
    if (!skip) {
      int d = d0;
      if ((stepMode_ == 1 && (d != stepDepth_ || line != stepLine_)) ||
          (stepMode_ == 2 && (d < stepDepth_ || (d == stepDepth_ && line != stepLine_))) ||
          (stepMode_ == 3 && d < stepDepth_)) {
        pause = true;
        reason = "step";
      }
    }
  }
  if (!pause && !breakpointLines.empty() && !continuation) {
    // A breakpoint acts on the first line holding code at or after it.
    bool hit = false;
    for (int b : breakpointLines) {
      auto at = codeLines_.lower_bound(b);
      if (at != codeLines_.end() && *at == line) hit = true;
    }
    if (hit) {
      if (!skip) {
        pause = true;
        reason = "breakpoint";
      }
    }
  }
  if (!pause || line < 1 || !CanYield(L, 0)) return;
  pausedLine_ = line;
  pauseReason_ = reason;
  stepMode_ = 0;
  pausedInHook_ = true;
  // What the debugger shows is taken now: once the hook has yielded, LuaJIT
  // reports the innermost frame as standing at its first line, which hides
  // the locals made since.
  SnapshotPausedStack(L);
  lua_yield(L, 0);
}

ScriptEngine::Bracket::Bracket(ScriptEngine& e, double limit, bool stoppable)
    : engine(e),
      deadline(e.deadline_),
      debugging(e.debugging_),
      ignored(e.stopIgnored_),
      stopped(e.stopped_),
      reason(e.stopReason_),
      commands(e.commandsRun_),
      memoryLimit(e.memory_.limit),
      memoryCeiling(e.memory_.ceiling),
      memoryOver(e.memory_.over),
      hook(lua_gethook(e.L_)),
      hookMask(lua_gethookmask(e.L_)),
      hookCount(lua_gethookcount(e.L_)),
      armed(e.interruptsArmed_) {
  // An interrupt's hook still waiting is put back as the hook it stood in
  // for; the next interrupt comes soon enough.
  if (hook == InterruptHookEntry) {
    hook = e.interruptedHook_;
    hookMask = e.interruptedMask_;
    hookCount = e.interruptedCount_;
  }
  // Handlers, tasks and plugin code run compiled where they were translated
  // with their checks and native code is on; the count hook asks the limits
  // of code translated without them. With native code off they run as an
  // interpreted script does: without a hook, asked by the watchdog's
  // interrupts.
  const bool native = e.useNativeCode && NativeCodeSupported();
  jit = e.jitOn_;
  e.SetJit(native);
  if (native) {
    e.InstallHook(false);
  } else {
    SetHook(e.L_, nullptr, 0, 0);
    e.ArmInterrupts(true);
  }
  e.stopIgnored_ = !stoppable;
  ++e.protectedDepth_;
  e.deadline_ = limit > 0 ? Now() + limit : 0;
  e.debugging_ = false;
  e.commandsRun_ = 0;
  e.stopped_ = false;
  if (memoryLimit == SIZE_MAX) e.SetMemoryLimit();
}

ScriptEngine::Bracket::~Bracket() {
  int own = engine.commandsRun_;
  if (engine.memory_.over) engine.ForgetCompiledCode();
  // An interrupt on its way once they are off does nothing.
  if (!armed) engine.ArmInterrupts(false);
  SetHook(engine.L_, hook, hookMask, hookCount);
  engine.SetJit(jit);
  engine.memory_.limit = memoryLimit;
  engine.memory_.ceiling = memoryCeiling;
  engine.memory_.over = memoryOver;
  --engine.protectedDepth_;
  engine.deadline_ = deadline;
  engine.debugging_ = debugging;
  engine.stopIgnored_ = ignored;
  engine.stopped_ = stopped;
  engine.stopReason_ = reason;
  engine.commandsRun_ = commands + own;
}

ScriptEngine::RunResult ScriptEngine::CallProtected(lua_State* thread, int nargs, int nresults, double limit,
                                                    const ResultReader& reader, bool stoppable) {
  RunResult result;
  Bracket bracket(*this, limit, stoppable);
  double start = Now();
  if (nresults > nargs + 1) lua_checkstack(thread, nresults - nargs);
  int status = lua_pcall(thread, nargs, nresults, 0);
  result.commands = commandsRun_;
  result.seconds = Now() - start;
  if (status != 0) {
    ReadError(thread, -1, status, result, "an error.");
    lua_pop(thread, 1);
  } else {
    if (reader) reader(thread);
    if (nresults == LUA_MULTRET) lua_settop(thread, 0);
    else lua_pop(thread, nresults);
  }
  return result;
}

std::string ScriptEngine::FunctionName(lua_State* L, int index) const {
  if (!apiRef_) return {};
  index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
  lua_checkstack(L, 4);
  // The library functions and helpers by their names in their tables.
  lua_rawgeti(L, LUA_REGISTRYINDEX, apiRef_);
  lua_getfield(L, -1, "fnames");
  lua_pushvalue(L, index);
  lua_rawget(L, -2);
  std::string name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
  lua_pop(L, 3);
  if (!name.empty()) return name;
  // A script's own function by what its first line says.
  lua_Debug ar;
  lua_pushvalue(L, index);
  if (!lua_getinfo(L, ">S", &ar) || !ar.source || chunkName_ != ar.source || ar.linedefined < 1) return {};
  size_t at = 0;
  for (int line = 1; line < ar.linedefined && at != std::string::npos; ++line) {
    at = scriptSource_.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return {};
  return DefinedName(std::string_view(scriptSource_).substr(at, scriptSource_.find('\n', at) - at));
}

std::vector<ScriptEngine::PausedFrame> ScriptEngine::PausedStack() const {
  if (!scriptThread_ || !pausedInHook_) return {};
  return pausedStack_;
}

std::vector<ScriptEngine::PausedVariable> ScriptEngine::PausedLocals(int level) const {
  if (!scriptThread_ || !pausedInHook_ || level < 0 || size_t(level) >= pausedLocals_.size()) return {};
  return pausedLocals_[size_t(level)];
}

// Takes the script's frames, innermost first, and each frame's locals as
// they stand inside the line hook (a built-in function's frame has none).
void ScriptEngine::SnapshotPausedStack(lua_State* L) {
  pausedStack_.clear();
  pausedLocals_.clear();
  lua_Debug ar;
  lua_checkstack(L, 8);
  for (int level = 0; lua_getstack(L, level, &ar); ++level) {
    if (!lua_getinfo(L, "Sln", &ar)) break;
    if (std::strcmp(ar.source, "=runtime") == 0) continue;
    bool c = std::strcmp(ar.what, "C") == 0;
    if (c && pausedStack_.empty()) continue;  // the hook's own frame
    PausedFrame f;
    f.name = ar.name ? ar.name : (c ? "(built in)" : "(function)");
    f.line = c ? 0 : ar.currentline;
    pausedStack_.push_back(f);
    std::vector<PausedVariable>& locals = pausedLocals_.emplace_back();
    for (int n = 1; !c; ++n) {
      const char* name = lua_getlocal(L, &ar, n);
      if (!name) break;
      if (name[0] != '(' && std::strncmp(name, "__q", 3) != 0) {
        PausedVariable v;
        v.name = name;
        v.type = LuauTypeName(L, -1);
        v.value = LuauValueSummary(L, -1, 0);
        locals.push_back(v);
      }
      lua_pop(L, 1);
    }
    if (std::strcmp(ar.what, "main") == 0) break;  // below it: the engine's own frames
  }
  if (!pausedStack_.empty() && pausedStack_.back().name == "(function)") pausedStack_.back().name = "(the script)";
}

std::vector<ScriptEngine::PausedVariable> ScriptEngine::PausedVariables() const {
  std::vector<PausedVariable> out;
  if (!scriptThread_ || !scriptGlobalsRef_) return out;
  lua_State* L = L_;
  lua_rawgeti(L, LUA_REGISTRYINDEX, scriptGlobalsRef_);
  int t = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, t) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      PausedVariable v;
      v.name = lua_tostring(L, -2);
      v.type = LuauTypeName(L, -1);
      v.value = LuauValueSummary(L, -1, 0);
      out.push_back(v);
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  std::sort(out.begin(), out.end());
  return out;
}

// ---- plugin environments ----

int ScriptEngine::MakeEnvironment() {
  if (!L_) return 0;
  lua_State* thread = lua_newthread(L_);
  int ref = luaL_ref(L_, LUA_REGISTRYINDEX);
  lua_rawgeti(thread, LUA_REGISTRYINDEX, apiRef_);
  lua_getfield(thread, -1, "newglobals");
  lua_call(thread, 0, 1);
  lua_replace(thread, LUA_GLOBALSINDEX);
  lua_settop(thread, 0);
  int number = nextEnvironment_++;
  environments_[number] = ref;
  return number;
}

lua_State* ScriptEngine::EnvironmentThread(int number) const {
  auto it = environments_.find(number);
  if (it == environments_.end() || !L_) return nullptr;
  lua_rawgeti(L_, LUA_REGISTRYINDEX, it->second);
  lua_State* thread = lua_type(L_, -1) == LUA_TTHREAD ? lua_tothread(L_, -1) : nullptr;
  lua_pop(L_, 1);
  return thread;
}

void ScriptEngine::RemoveEnvironment(int number) {
  auto it = environments_.find(number);
  if (it == environments_.end()) return;
  int ref = it->second;
  ReleaseRef(ref);
  environments_.erase(it);
  if (L_) CollectGarbage(L_);
}

ScriptEngine::RunResult ScriptEngine::LoadIntoEnvironment(int number, std::string_view source, const std::string& name,
                                                          double limit) {
  RunResult result;
  lua_State* env = EnvironmentThread(number);
  if (!env) return RunResult::Failed("no such environment.");
  std::string lua, error;
  luau::TranslateOptions translation;
  // Compiled, plugin code keeps its limits through the checks; interpreted,
  // through the count hook of every protected call.
  bool native = useNativeCode && NativeCodeSupported();
  translation.checks = native ? luau::Checks::Flag : luau::Checks::None;
  if (!luau::TranslateLuau(source, name, lua, error, translation)) return RunResult::Failed(error);
  lua_State* thread = lua_newthread(env);
  std::string chunk = "=" + name;
  if (luaL_loadbuffer(thread, lua.data(), lua.size(), chunk.c_str()) != 0) {
    ReadError(thread, -1, LUA_ERRSYNTAX, result, "it couldn't be read.");
    lua_pop(env, 1);
    return result;
  }
  if (!native) luaJIT_setmode(thread, -1, LUAJIT_MODE_ALLFUNC | LUAJIT_MODE_OFF);
  lua_rawgeti(thread, LUA_REGISTRYINDEX, runtimeRef_);
  result = CallProtected(thread, 1, 0, limit, {}, true);
  lua_pop(env, 1);
  return result;
}

ScriptEngine::RunResult ScriptEngine::CallStored(int number, int functionRef, const ArgPusher& pusher, int nresults,
                                                 const ResultReader& reader, double limit, bool stoppable) {
  lua_State* env = EnvironmentThread(number);
  if (!env) return RunResult::Failed("no such environment.");
  lua_State* thread = lua_newthread(env);
  lua_checkstack(thread, 32);
  lua_rawgeti(thread, LUA_REGISTRYINDEX, functionRef);
  if (!lua_isfunction(thread, -1)) {
    lua_pop(env, 1);
    return RunResult::Failed("that function has gone (the plugin was reloaded?).");
  }
  RunResult result;
  int nargs = pusher ? pusher(thread) : 0;
  result = CallProtected(thread, nargs, nresults, limit, reader, stoppable);
  lua_pop(env, 1);
  return result;
}

}  // namespace qrl
