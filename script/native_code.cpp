// Whether scripts may run compiled, and the front end's feature switches.
#include <algorithm>
#include <mutex>

#include "script/script_engine.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <luajit.h>
#include <lualib.h>
}

namespace qrl {

bool NativeCodeSupported() {
  // LuaJIT compiles for x86-64 processors with SSE2, which every one has; it
  // can still be built or started without its compiler, so a state is asked
  // once whether the compiler runs.
  static const bool supported = [] {
#if defined(__x86_64__) || defined(__i386__)
    if (!__builtin_cpu_supports("sse2")) return false;
#endif
    lua_State* L = luaL_newstate();
    if (!L) return false;
    bool on = luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_ON) != 0;
    lua_close(L);
    return on;
  }();
  return supported;
}

namespace {

// The Luau language features and libraries our front end reads; each is on
// once the flags are enabled.
std::vector<std::pair<std::string, bool>>& Flags() {
  static std::vector<std::pair<std::string, bool>> flags = {
      {"buffer library", false},
      {"compound assignment (+= -= *= /= //= %= ^= ..=)", false},
      {"continue", false},
      {"floor division (//)", false},
      {"function attributes (@native, @checked)", false},
      {"generalised iteration", false},
      {"if-then-else expressions", false},
      {"integer library", false},
      {"number separators (_) and binary numbers (0b)", false},
      {"string interpolation", false},
      {"table.create, table.find, table.clear, table.freeze", false},
      {"type annotations, type aliases and typeof", false},
      {"vector library", false},
  };
  return flags;
}

std::once_flag flagsOnce;

}  // namespace

void EnableLuauFlags() {
  std::call_once(flagsOnce, [] {
    for (auto& [name, on] : Flags()) {
      if (name.find("Experimental") == std::string::npos) on = true;
    }
  });
}

std::vector<std::pair<std::string, bool>> LuauFlags() {
  EnableLuauFlags();
  auto list = Flags();
  std::sort(list.begin(), list.end());
  return list;
}

}  // namespace qrl
