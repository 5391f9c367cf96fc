// Commands as Luau functions: qrl.<group>.<name>{ settings }, qrl.run,
// qrl.try, qrl.commands and the __index that serves groups made later; and
// how a Luau value becomes a setting's text or a debugger's line.
#include <cmath>
#include <cstdio>
#include <optional>

#include "script/script_internal.h"

namespace qrl {

using namespace script_internal;

namespace {

// Reads the settings table at `index` into command arguments. Returns an
// empty text, or the refusal.
std::string ReadSettings(lua_State* L, int index, const std::string& name, cmd::ArgMap& args) {
  // Settings left out count as an empty table, so a command can be called with plain parentheses.
  if (lua_isnoneornil(L, index)) return {};
  if (!lua_istable(L, index)) return name + ": the settings should be a table, like { x = 1, y = 2 }.";
  lua_pushnil(L);
  // `index` has to count from the bottom of the stack, as the callers' 1 and 2 do: the key and
  // value pushed by the walk would shift a negative one.
  while (lua_next(L, index) != 0) {
    // The type is checked before lua_tostring, which would turn a number key into text in place
    // and upset lua_next. A list such as { 5 } has the number key 1 and is refused here.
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
    // Takes off the value alone; lua_next needs the key to find the next pair.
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
  // Counted after the settings are accepted and before the command runs, so a command that then
  // fails is included and a refused table isn't.
  ++engine->CommandsRun();
  cmd::Registry& registry = *engine->HostRef().registry;
  // A handler or task an assistant's script left behind still runs as the
  // assistant: no user-only command, no question.
  std::optional<cmd::UnattendedScope> assistant;
  // The scope is held in a variable of the whole function, so it stays in place until Run has
  // returned.
  if (engine->OwnerUnattended(engine->CurrentOwner())) assistant.emplace(registry);
  return registry.Run(name, args);
}

int CommandCall(lua_State* L) {
  // The full name was stored as an upvalue by PushCommandFunction, which lets one C function serve
  // many commands.
  std::string name = lua_tostring(L, lua_upvalueindex(1));
  cmd::Result r = RunCommand(L, name, 1);
  // RaiseError puts the caller's place before the message, and RunResult::Line later reads the
  // line number back out of it.
  if (!r.ok) return RaiseError(L, r.message);
  lua_pushlstring(L, r.message.data(), r.message.size());
  return 1;
}

// The command name that `helper` ("qrl.run", "qrl.try") was given, or
// Luau's refusal naming the helper and the value's Luau type.
std::string CommandNameArg(lua_State* L, const char* helper) {
  if (lua_type(L, 1) != LUA_TSTRING && lua_type(L, 1) != LUA_TNUMBER) {
    // qrl.run() and qrl.run(nil) are told apart: the first reports "no value", the second "nil".
    const std::string got = lua_isnone(L, 1) ? "no value" : LuauTypeName(L, 1);
    RaiseError(L, std::string("invalid argument #1 to '") + helper + "' (string expected, got " + got + ")");
  }
  size_t size = 0;
  const char* text = lua_tolstring(L, 1, &size);
  return std::string(text, size);
}

}  // namespace

namespace script_internal {

void PushCommandFunction(lua_State* L, const std::string& fullName) {
  lua_pushlstring(L, fullName.data(), fullName.size());
  lua_pushcclosure(L, CommandCall, 1);
}

int ScriptRun(lua_State* L) {
  std::string name = CommandNameArg(L, "qrl.run");
  cmd::Result r = RunCommand(L, name, 2);
  if (!r.ok) return RaiseError(L, r.message);
  lua_pushlstring(L, r.message.data(), r.message.size());
  return 1;
}

// A command's failure comes back as false and its message. A first argument that can't be a name
// still raises an error, through CommandNameArg.
int ScriptTry(lua_State* L) {
  std::string name = CommandNameArg(L, "qrl.try");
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

// Lua calls this when a key isn't in the qrl table itself, with the table as argument 1 and the
// key as argument 2. The group it builds isn't stored, so the next lookup builds it again from the
// registry.
int ScriptIndex(lua_State* L) {
  // Called with a type it is known to refuse, so that Luau's usual argument error is raised.
  if (lua_type(L, 2) != LUA_TSTRING && lua_type(L, 2) != LUA_TNUMBER) luaL_checklstring(L, 2, nullptr);
  // The dot is part of the comparison: "layer" looks for "layer.", which matches "layer.add" but
  // not "layers.add".
  std::string prefix = std::string(lua_tostring(L, 2)) + ".";
  ScriptEngine* engine = EngineOf(L);
  if (!engine || !engine->HostRef().registry) return 0;
  bool any = false;
  for (const cmd::Command& c : engine->HostRef().registry->commands) {
    if (c.name.compare(0, prefix.size(), prefix) != 0) continue;
    // The table is made at the first match. Without one the stack stays as it was and 0 results
    // reach the script as nil.
    if (!any) lua_newtable(L);
    any = true;
    std::string rest = c.name.substr(prefix.size());
    lua_pushlstring(L, rest.data(), rest.size());
    PushCommandFunction(L, c.name);
    lua_rawset(L, -3);
  }
  return any ? 1 : 0;
}

}  // namespace script_internal

bool LuauValueText(lua_State* L, int index, std::string& out) {
  switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
      out = lua_toboolean(L, index) ? "true" : "false";
      return true;
    case LUA_TNUMBER: {
      double v = lua_tonumber(L, index);
      char buf[40];
      // Whole numbers below 1e15 take at most 15 digits and a sign. Other values get 17
      // significant digits, enough to read the same double back: 0.1 becomes 0.10000000000000001.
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

std::string LuauValueSummary(lua_State* L, int index, int depth) {
  // Made absolute because the table walk below pushes values: with 5 values on the stack, -1
  // becomes 5. Pseudo-indices stay as they are.
  index = index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
  switch (lua_type(L, index)) {
    case LUA_TNONE: return "no value";
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN:
    case LUA_TNUMBER: {
      std::string text;
      LuauValueText(L, index, text);
      return text;
    }
    case LUA_TSTRING: {
      size_t size = 0;
      const char* text = lua_tolstring(L, index, &size);
      std::string shown(text, std::min<size_t>(size, 80));
      for (char& c : shown) {
        if (c == '\n' || c == '\t' || c == '\r') c = ' ';
      }
      return "\"" + shown + (size > 80 ? "...\"" : "\"");
    }
    case LUA_TTABLE: {
      // Tables inside the table aren't opened, which also ends the walk of a table that holds
      // itself.
      if (depth >= 1) return "{...}";
      lua_checkstack(L, 4);
      std::string out = "{";
      int count = 0, written = 0;
      lua_pushnil(L);
      while (lua_next(L, index) != 0) {
        ++count;
        // Writing stops at 8 entries or 120 characters, but the walk goes on so that `count` is
        // the table's full size.
        if (written < 8 && out.size() < 120) {
          if (written) out += ", ";
          if (lua_type(L, -2) == LUA_TSTRING) {
            out += std::string(lua_tostring(L, -2)) + " = ";
          } else if (!(lua_type(L, -2) == LUA_TNUMBER && lua_tonumber(L, -2) == count)) {
            // Reached when the key isn't the entry's position: { 10, 20 } shows bare values, while
            // { [3] = 7 } shows [3] = 7.
            out += "[" + LuauValueSummary(L, -2, 1) + "] = ";
          }
          out += LuauValueSummary(L, -1, depth + 1);
          ++written;
        }
        lua_pop(L, 1);
      }
      if (written < count) out += written ? ", ..." : "...";
      out += "}";
      // Ten numbers from 1 show as {1, 2, 3, 4, 5, 6, 7, 8, ...} (10).
      if (count > 8) out += " (" + std::to_string(count) + ")";
      return out;
    }
    case LUA_TFUNCTION: {
      ScriptEngine* engine = EngineOf(L);
      const std::string name = engine ? engine->FunctionName(L, index) : std::string();
      return name.empty() ? "function" : "function " + name;
    }
    default:
      return LuauTypeName(L, index);
  }
}

std::string script_internal::LuauTypeName(lua_State* L, int index) {
  const int type = lua_type(L, index);
  // lua_getmetatable pushes nothing when there is no metatable, so the two pops below belong to
  // this branch alone. Buffers get their name here, from the "__type" that CreateState sets.
  if (type == LUA_TUSERDATA && lua_getmetatable(L, index)) {
    lua_pushstring(L, "__type");
    lua_rawget(L, -2);
    std::string name = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "userdata";
    lua_pop(L, 2);
    return name;
  }
  // The only values of LuaJIT's C types scripts can hold are Luau's integers.
  if (type == kCdataType) return "integer";
  return lua_typename(L, type);
}

}  // namespace qrl
