#pragma once
// What the engine's own files share: the LuaJIT headers, how a C function
// finds its engine, and the tables of C functions that make up `qrl`.
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <luajit-2.1/lauxlib.h>
#include <luajit-2.1/lua.h>
#include <luajit-2.1/luajit.h>
#include <luajit-2.1/lualib.h>
}

#include "script/luau_syntax.h"
#include "script/script_engine.h"

namespace qrl::script_internal {

extern char kEngineKey;
extern char kBufferMetaKey;

// Steady-clock seconds.
double Now();
ScriptEngine* EngineOf(lua_State* L);
// Raises `message` as a Luau error with the calling line in front.
int RaiseError(lua_State* L, const std::string& message);
// A new buffer of `size` bytes on the stack (not cleared, size not recorded:
// RecordBufferSize does that); returns its bytes.
void* PushBuffer(lua_State* L, size_t size);
void RecordBufferSize(lua_State* L, int index, size_t size);
bool IsBuffer(lua_State* L, int index, const uint8_t** data, size_t* size);

// LuaJIT's type number of its C data (not in its public headers).
constexpr int kCdataType = 10;
// The type of a value as Luau's typeof gives it ("vector", "buffer",
// "integer" and the rest).
std::string LuauTypeName(lua_State* L, int index);

void PushCommandFunction(lua_State* L, const std::string& fullName);
int ScriptIndex(lua_State* L);

struct HelperFunction {
  const char* name;
  lua_CFunction function;
};
// Every helper of `qrl`, in the order they are stored.
const std::vector<HelperFunction>& HelperFunctions();

// The lines of a script that hold code (every statement's line).
void CollectCodeLines(const luau::Block& block, std::set<int>& lines);

}  // namespace qrl::script_internal
