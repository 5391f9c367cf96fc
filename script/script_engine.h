#pragma once
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "commands/registry.h"

struct lua_State;

// The application's one scripting engine: a LuaJIT state behind our Luau front
// end. Scripts are Luau text; the front end parses it, translates it to Lua
// 5.1 that keeps every line where it was, and runs it on LuaJIT with the Luau
// libraries as scripts know them (script/luau_runtime.lua). LuaJIT's own
// extras (io, ffi, jit, package, require, the loaders, bit) are never
// reachable from a script.
//
// Every run has a deadline and honours the host's stop request: the
// translation counts loop turns and function entries and asks the engine
// every 1,024 counts, also in compiled code, where LuaJIT calls no debug
// hooks. A script's memory is bounded by the state's allocator; running out
// is an error the script sees ("not enough memory"), never an abort.

namespace qrl {

class ScriptEngine {
 public:
  struct Host {
    cmd::Registry* registry = nullptr;
    std::function<void(const std::string&)> print;  // one line of script output
    std::function<bool()> stopRequest;              // the user asks the running script to stop
  };

  struct RunResult {
    bool ok = true;
    std::string message;    // the error or refusal; empty when ok
    int line = 0;           // the line the message names; 0 when none
    std::string traceback;  // the call stack at the error; may be empty
    bool paused = false;
    int commands = 0;       // command calls the code made
    double seconds = 0;

    // The line a message names: the digits between the first pair of colons
    // that holds only digits ("name:12: text" gives 12); 0 when none.
    static int Line(std::string_view message);
  };

  // What one run may allocate beyond what the state holds when it starts,
  // when no other limit is given: generous for scripts, far below what would
  // trouble the editor.
  static constexpr size_t kDefaultMemoryLimit = size_t(1) << 30;

  explicit ScriptEngine(Host host, size_t memoryLimit = kDefaultMemoryLimit);
  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Runs a script's text to its end under a time limit in seconds (0 or
  // less: none). The script's globals are its own; the libraries and `qrl`
  // are shared and read-only.
  RunResult Run(std::string_view source, const std::string& name, double limit);

  // True when the state was made; when false, `StateError` says why and every
  // run fails with it.
  bool Ready() const { return L_ != nullptr; }
  const std::string& StateError() const { return stateError_; }

  // Compiled machine code for scripts (LuaJIT's JIT); the limits hold either way.
  bool useNativeCode = true;

  // The names scripts can reach, for suggestions and the checker: the empty
  // path lists the globals; "qrl", "string" and the like list a table's
  // members; "qrl.<group>" lists a command group's commands.
  const std::map<std::string, std::vector<std::string>>& Names() const { return names_; }
  // Adds the commands registered since the state was made to the names.
  void RefreshNames();

  // Bytes the state holds now.
  size_t MemoryInUse() const { return memory_.used; }

  // For the run-time hooks; not for other callers.
  struct Memory {
    size_t used = 0;
    size_t limit = 0;
  };
  const char* TickReason();
  RunResult& Current() { return current_; }
  Host& HostRef() { return host_; }

 private:
  void CreateState();
  void BuildQrlTable();
  void BuildNames();

  Host host_;
  Memory memory_;
  size_t scriptMemory_ = 0;  // what one run may add to the state
  lua_State* L_ = nullptr;
  std::string stateError_;
  int runtimeRef_ = 0;     // the table translated chunks receive
  int apiRef_ = 0;         // the runtime's own functions (new globals...)
  int tracebackRef_ = 0;   // debug.traceback, for errors
  double deadline_ = 0;    // steady-clock seconds; 0 = none
  bool stopped_ = false;   // the run was told to end; it stays ended
  std::string stopReason_;
  RunResult current_;
  std::map<std::string, std::vector<std::string>> names_;
  std::map<std::string, std::vector<std::string>> baseNames_;
};

// The text of a boolean, a number or a string as a command setting: whole
// numbers below 1e15 in magnitude without a fraction, other numbers with 17
// significant digits, booleans as true and false. False for other values.
bool LuauValueText(lua_State* L, int index, std::string& out);

}  // namespace qrl
