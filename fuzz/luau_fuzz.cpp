// Any text as a Luau script: the parser and the translator, then a run under a
// short deadline and a small memory limit. Every input ends in a syntax error
// with its line, or a run that finishes, fails or is stopped; never a crash or
// a hang. LuaJIT's own reach (files, processes, loaders) is replaced by traps
// in the engine's real globals first, so a script that gets out of the
// sandbox by any road fails the target.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "script/luau_syntax.h"
#include "script/luau_to_lua.h"
#include "script/script_engine.h"

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lua.h>
}

// One engine serves every input. LuaJIT holds its objects through references
// the leak checker doesn't follow, so what the live state holds between
// inputs would read as leaked. (The fuzz program's one list: no other target
// runs LuaJIT.)
extern "C" const char* __lsan_default_suppressions() { return "leak:libluajit-5.1.so\n"; }

namespace {

int Trap(lua_State*) {
  qrl::fuzz::Fail("a script reached what the sandbox keeps from it");
  return 0;
}

qrl::ScriptEngine& Engine() {
  static std::unique_ptr<qrl::ScriptEngine> engine = [] {
    qrl::ScriptEngine::Host host;
    auto e = std::make_unique<qrl::ScriptEngine>(host, size_t(32) << 20);
    lua_State* L = e->MainState();
    const char* globals[] = {"require", "load", "loadstring", "loadfile", "dofile", "module"};
    for (const char* name : globals) {
      lua_pushcfunction(L, Trap);
      lua_setfield(L, LUA_GLOBALSINDEX, name);
    }
    const char* tables[][2] = {{"os", "execute"}, {"os", "remove"}, {"os", "rename"}, {"os", "exit"},
                               {"os", "getenv"},  {"io", "open"},   {"io", "popen"},  {"io", "lines"},
                               {"io", "write"},   {"string", "dump"}, {"debug", "sethook"}, {"debug", "getregistry"},
                               {"debug", "setupvalue"}, {"debug", "getupvalue"}, {"debug", "setfenv"}};
    for (const auto& entry : tables) {
      lua_getfield(L, LUA_GLOBALSINDEX, entry[0]);
      if (lua_istable(L, -1)) {
        lua_pushcfunction(L, Trap);
        lua_setfield(L, -2, entry[1]);
      }
      lua_pop(L, 1);
    }
    return e;
  }();
  return *engine;
}

}  // namespace

QRL_FUZZ_TARGET(luau_fuzz) {
  using namespace qrl;
  if (size > 64 * 1024) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  luau::ParseResult parsed = luau::Parse(text);
  for (const luau::SyntaxError& e : parsed.errors) {
    if (e.message.empty() || e.line < 1) fuzz::Fail("a syntax error has a sentence and a line");
  }
  if (parsed.errors.empty()) {
    std::string lua = luau::ToLua(*parsed.root);
    if (lua.rfind("local __q = ...; local __qf, __qs = __q.flag, __q.sink;", 0) != 0) fuzz::Fail("the translation begins with the run-time line");
  }
  ScriptEngine::RunResult r = Engine().Run(text, "fuzz", 0.05);
  if (!r.ok && r.message.empty()) fuzz::Fail("a failed run says why");
  return 0;
}
