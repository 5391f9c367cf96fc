#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "commands/registry.h"
#include "games/view_common.h"
#include "script/game_screen.h"
#include "script/pad_state.h"

struct lua_State;
struct lua_Debug;
typedef void (*lua_Hook)(lua_State*, lua_Debug*);

namespace qrl {

class Document;
class UndoStack;
class Selection;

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
// hooks. The debugger runs scripts interpreted, driven by line hooks, and
// pauses by yielding the script's thread from the hook. A script's memory is
// bounded by the state's allocator; running out is an error the script sees
// ("not enough memory"), never an abort.
//
// Everything runs on the main thread. Handlers and tasks belong to owners
// ("script:<name>", "plugin:<id>"); plugins run in environments of their own
// that share the libraries and `qrl`.
class ScriptEngine {
 public:
  struct Host {
    struct MapInfo {
      int width = 0, height = 0;          // cells
      int tileWidth = 0, tileHeight = 0;  // pixels
      int layers = 0;
      int activeLayer = 0;                // from 0
    };

    cmd::Registry* registry = nullptr;
    std::function<Document*()> activeDocument;      // the picture in front, or null
    std::function<void(const std::string&)> print;  // one line of script output
    std::function<bool()> stopRequest;              // the user asks the running script to stop
    std::function<bool()> pauseRequest;             // the user asks a debugged script to pause
    std::function<UndoStack*()> undoStack;          // the active canvas's undo stack, or null
    std::function<const Selection*()> selection;    // the active canvas's selection, or null
    std::function<void()> redraw;                   // script code changed the picture
    std::function<const pad::State*(int)> pad;      // controller n from 1, or null
    std::function<int()> padCount;
    std::function<int(const std::string&)> key;     // <0 no such key, 0 up, >0 held
    std::function<bool(MapInfo&)> mapInfo;          // false when no tile map is in front

    // ---- game views ----
    struct CellInfo {
      int tile = -1;  // -1 empty
      int attribute = 0;
      bool flipX = false, flipY = false;
    };
    // Cuts a rectangle (tile < 0) or tile `tile` from an open picture (empty
    // name: the map's tile set with a map in front, else the picture in
    // front) as RGBA bytes with their size; false with the reason.
    std::function<bool(const std::string& picture, int x, int y, int w, int h, int tile, std::vector<uint8_t>& out,
                       int& width, int& height, std::string& reason)>
        imageSource;
    std::function<bool(int layer, int cx, int cy, CellInfo&)> cell;  // false outside the map or without one
    std::function<void(double x, double y)> cameraSet;                // centres the view on picture pixel x, y
    std::function<bool(double& x, double& y, double& w, double& h)> cameraGet;
    std::function<bool(int n, uint32_t& colour)> paletteColour;       // colour n of the canvas's first palette
    std::function<void(bool on)> colourCycling;                       // the view's colour cycling
    std::function<SharedMapSnapshot(int layer)> mapSnapshot;          // <0: the active layer; empty: none
    bool gpuViews = false;                                            // views can be drawn on the graphics card
    // One animation of a sprite of the open pictures as RGBA frames placed
    // from the sprite's origin, each `length` game frames long at `rate`.
    struct SpriteFrame {
      std::vector<uint8_t> pixels;
      int width = 0, height = 0, x = 0, y = 0, length = 1;
    };
    struct SpriteFrames {
      std::string name, anim;
      int loop = 0;  // 0 loop, 1 ping-pong, 2 once
      int rate = 50;
      std::vector<SpriteFrame> frames;
    };
    std::function<bool(const std::string& sprite, const std::string& anim, const std::string& picture,
                       SpriteFrames& out, std::string& reason)>
        spriteFrames;
    std::function<std::vector<std::string>()> spriteNames;  // "picture: sprite (animation, ...)"
    // A 3D model of the open pictures, as a game script sees it.
    struct ModelInfo {
      std::string name, source;        // the model's name; the picture it was found in
      std::vector<std::string> anims;  // its animations' names
      std::vector<float> lengths;      // their lengths, seconds
      int w = 0, h = 0;                // the size it is drawn at; 0 none given
      float yaw = 0, pitch = 20;       // degrees
    };
    // A turn and moment of a model asked to be drawn.
    struct ModelPose {
      std::string name, source;
      float yaw = 0, pitch = 20;
      int anim = -1;  // from 0; -1 none
      float time = 0;
      int w = 0, h = 0;  // 0: the model's own size
    };
    std::function<bool(const std::string& name, const std::string& picture, ModelInfo& out, std::string& reason)>
        model;
    // Draws a pose as RGBA bytes (rows from the top) with their size.
    std::function<bool(const ModelPose& pose, std::vector<uint8_t>& rgba, int& width, int& height,
                       std::string& reason)>
        modelImage;
  };

  struct RunResult {
    bool ok = true;
    std::string message;    // the error or refusal; empty when ok
    int line = 0;           // the line the message names, or the paused line; 0 when none
    std::string traceback;  // the call stack at the error; may be empty
    bool paused = false;    // stopped in the debugger; Continue goes on
    int commands = 0;       // command calls the code made
    double seconds = 0;     // running time, time spent paused left out

    // The line a message names: after a colon, up to 8 digits followed by a
    // colon ("name:12: text" gives 12); 0 when none.
    static int Line(std::string_view message);
    // A failure with this message and the line it names.
    static RunResult Failed(std::string message);
  };

  struct PausedFrame {
    std::string name;
    int line = 0;
  };
  struct PausedVariable {
    std::string name, type, value;
    bool operator<(const PausedVariable& o) const { return name < o.name; }
  };

  struct Handler {
    int32_t id = 0;
    std::string event;
    std::string owner;
    int functionRef = 0;
  };
  struct Task {
    int32_t id = 0;
    std::string owner;
    int threadRef = 0;
    lua_State* thread = nullptr;
    double wake = 0;        // steady seconds; 0 due at the next step; -1 while resumed
    double lastResume = 0;
    bool started = false;
  };
  struct EventError {
    std::string owner;
    std::string message;
  };

  // Pushes a call's arguments onto the thread and returns how many.
  using ArgPusher = std::function<int(lua_State*)>;
  // Reads a call's results while they are on the thread's stack.
  using ResultReader = std::function<void(lua_State*)>;

  // What one run may allocate beyond what the state holds when it starts,
  // when no other limit is given: generous for scripts, far below what would
  // trouble the editor.
  static constexpr size_t kDefaultMemoryLimit = size_t(1) << 30;

  explicit ScriptEngine(Host host, size_t memoryLimit = kDefaultMemoryLimit);
  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // True when the state was made; when false, `StateError` says why and every
  // run fails with it.
  bool Ready() const { return L_ != nullptr; }
  const std::string& StateError() const { return stateError_; }

  // Compiled machine code for scripts (LuaJIT's JIT); the limits hold either
  // way. Debugged scripts always run interpreted.
  bool useNativeCode = true;
  // Lines of the console's script that carry a breakpoint.
  std::set<int> breakpointLines;

  // ---- running scripts ----

  // Runs a script's text under a time limit in seconds (0 or less: none),
  // until it ends, fails or (debugging) pauses. The script's globals are its
  // own; the libraries and `qrl` are shared and read-only. Starting stops the
  // previous script and the owner "script:" + name.
  RunResult Start(std::string_view source, const std::string& name, double limit, bool debug, bool pauseAtFirstLine);
  RunResult Run(std::string_view source, const std::string& name, double limit) {
    return Start(source, name, limit, false, false);
  }
  // Goes on from a pause: 0 continue, 1 step into, 2 step over, 3 step out.
  RunResult Continue(int stepMode);
  // Drops the running or paused script (its handlers and tasks go on).
  void Stop();
  // Sets or clears a breakpoint; the line it acts on (the first line at or
  // after it that holds code while a debugged script exists, -1 when none).
  int SetBreakpoint(int line, bool on);
  // Calls the function below `nargs` arguments on top of `thread`, protected,
  // under its own deadline; the stop request counts only when `stoppable`.
  RunResult CallProtected(lua_State* thread, int nargs, int nresults, double limit, const ResultReader& reader,
                          bool stoppable);

  bool HasScript() const { return scriptThread_ != nullptr; }
  bool Paused() const { return scriptThread_ != nullptr && pausedInHook_; }
  bool Debugging() const { return debugging_; }
  int PausedLine() const { return pausedLine_; }
  const std::string& PauseReason() const { return pauseReason_; }
  const std::string& ScriptName() const { return scriptName_; }
  bool NativeUsed() const { return nativeUsed_; }

  // The paused script's call stack (innermost first) and the locals of one
  // of its levels, and its own globals, sorted.
  std::vector<PausedFrame> PausedStack() const;
  std::vector<PausedVariable> PausedLocals(int level) const;
  std::vector<PausedVariable> PausedVariables() const;

  // ---- plugin environments ----
  int MakeEnvironment();
  lua_State* EnvironmentThread(int number) const;
  RunResult LoadIntoEnvironment(int number, std::string_view source, const std::string& name, double limit);
  RunResult CallStored(int number, int functionRef, const ArgPusher& pusher, int nresults, const ResultReader& reader,
                       double limit, bool stoppable);
  void RemoveEnvironment(int number);

  // ---- events, handlers and tasks ----
  std::string CurrentOwner() const;
  std::string SwapOwner(std::string owner);
  // An owner started for a caller who can't answer (an assistant): what its
  // handlers, tasks and commands run later is that caller's, not the
  // person's (cmd::Registry::unattended).
  bool OwnerUnattended(std::string_view owner) const { return unattendedOwners_.count(std::string(owner)) > 0; }
  bool HasHandlers(std::string_view event) const;
  int HandlerCount(std::string_view owner) const;
  int TaskCount(std::string_view owner) const;
  std::vector<std::string> Owners() const;
  // Calls the event's handlers; true when one returned a true value (the
  // event is swallowed and later handlers aren't called).
  bool Fire(std::string_view event, const ArgPusher& pusher, std::vector<EventError>& errors, double limit);
  // Fires "frame", then resumes every due task.
  void Tick(double dt, std::vector<EventError>& errors, double limit);
  void StopOwner(const std::string& owner);
  void StopOwnersWithPrefix(std::string_view prefix);
  const std::vector<Handler>& Handlers() const { return handlers_; }
  const std::vector<Task>& Tasks() const { return tasks_; }

  // ---- names ----

  // The names scripts can reach, for suggestions and the checker: the empty
  // path lists the globals; "qrl", "string" and the like list a table's
  // members; "qrl.<group>" lists a command group's commands.
  const std::map<std::string, std::vector<std::string>>& Names() const { return names_; }
  // Adds the commands registered since the state was made to the names.
  void RefreshNames();

  // Bytes the state holds now.
  size_t MemoryInUse() const { return memory_.used; }

  // The game screen: script images and the overlay shown over the canvas.
  GameScreen& Screen() { return screen_; }
  const GameScreen& Screen() const { return screen_; }

  // ---- for the engine's own C functions; not for other callers ----
  struct Memory {
    size_t used = 0;
    size_t limit = 0;    // past it the running code is ended at its next check
    size_t ceiling = 0;  // past it an allocation fails
    bool over = false;   // the running code went past the limit
    std::atomic<int32_t>* flag = nullptr;  // raised when it does, so compiled code checks soon
    // LuaJIT's own allocator, which does the work.
    void* (*base)(void* ud, void* ptr, size_t osize, size_t nsize) = nullptr;
    void* baseData = nullptr;
  };
  const char* TickReason();
  // Compiled code lowered the tick flag and goes on running: the watchdog
  // raises it again in 10 ms.
  void ArmWatchdog();
  // How often the watchdog has raised the flag (or interrupted interpreted
  // code) so far.
  uint64_t WatchdogRaises() const { return watchdogRaises_.load(std::memory_order_relaxed); }
  // The interrupt of interpreted code, on the thread that runs it: sets a
  // hook for the next instruction, which asks the limits (`InterruptHook`).
  void OnInterruptSignal();
  void InterruptHook(lua_State* L);
  Host& HostRef() { return host_; }
  int& CommandsRun() { return commandsRun_; }
  lua_State* MainState() const { return L_; }
  int OnHandler(lua_State* L, const std::string& event, int functionIndex);
  int OnSpawn(lua_State* L);
  int OnWait(lua_State* L);
  int OnOff(lua_State* L);
  bool CanYield(lua_State* L, int fromLevel) const;
  // The name the debugger shows for the function at `index`: a library
  // function's or helper's own, or the one a script's line gives it; empty
  // when it has none.
  std::string FunctionName(lua_State* L, int index) const;
  void LineHook(lua_State* L, int line, int depth);
  bool stopping() const { return stopping_; }

 private:
  // What a protected call or a task's resume runs under: its own deadline
  // and stop handling, no debugging, the memory limit, the limits asked as a
  // script's run asks them (compiled: the flag's checks, with the count hook
  // for code translated without them; interpreted: the watchdog's
  // interrupts, no hook), and its commands added to the outer count;
  // everything put back when it ends.
  struct Bracket {
    Bracket(ScriptEngine& engine, double limit, bool stoppable);
    ~Bracket();
    ScriptEngine& engine;
    double deadline;
    bool debugging, ignored, stopped;
    std::string reason;
    int commands;
    size_t memoryLimit, memoryCeiling;
    bool memoryOver;
    lua_Hook hook;
    int hookMask, hookCount;
    bool jit = true;
    bool armed = false;  // the watchdog's interrupts were armed before
  };
  void InstallHook(bool debugLines);
  // While interpreted code without checks runs, the watchdog interrupts
  // this thread every 10 ms; the hook it sets asks the limits once and puts
  // back the hook that was there. So the interpreter runs without a hook.
  void ArmInterrupts(bool on);
  lua_Hook interruptedHook_ = nullptr;
  int interruptedMask_ = 0, interruptedCount_ = 0;
  // The running code may allocate what the state holds now plus its share.
  void SetMemoryLimit();
  void ForgetCompiledCode();
  // Switches LuaJIT's compiler for the whole state (functions loaded
  // without checks stay interpreted either way).
  void SetJit(bool on);
  bool jitOn_ = true;

  void CreateState();
  void CloseState();
  void BuildQrlTable(int apiIndex);
  void BuildNames();
  RunResult Resume();
  void ReadError(lua_State* thread, int index, int status, RunResult& result, const char* fallback) const;
  void ReleaseRef(int& ref);
  int CallDepth(lua_State* L) const;

  Host host_;
  GameScreen screen_;
  Memory memory_;
  size_t scriptMemory_ = 0;
  lua_State* L_ = nullptr;
  std::string stateError_;
  int runtimeRef_ = 0;   // the table translated chunks receive
  int apiRef_ = 0;       // the runtime's own functions (new globals...)
  int pcallRef_ = 0, xpcallRef_ = 0;  // the C functions a pause may yield across

  // the script being run
  lua_State* scriptThread_ = nullptr;
  int scriptThreadRef_ = 0;
  int mainFunctionRef_ = 0;
  int scriptGlobalsRef_ = 0;
  std::string scriptName_;
  std::string chunkName_;
  std::string scriptSource_;  // the text of the script being run
  bool debugging_ = false;
  bool nativeUsed_ = false;
  bool interrupted_ = false;  // interpreted, stopped through the watchdog's interrupts
  bool pausedInHook_ = false;
  int stepMode_ = 0, stepDepth_ = 0, stepLine_ = 0;
  bool skipOnce_ = false;
  int skipDepth_ = 0, skipLine_ = 0;
  int pausedLine_ = 0;
  // The stack and each frame's locals where the run paused, taken in the
  // line hook: once the hook has yielded, LuaJIT reports the innermost frame
  // as standing at its first line, which would hide the locals made since.
  std::vector<PausedFrame> pausedStack_;
  std::vector<std::vector<PausedVariable>> pausedLocals_;
  void SnapshotPausedStack(lua_State* L);
  std::string pauseReason_;
  std::set<int> codeLines_;  // lines of the debugged script that hold code
  double startTime_ = 0, pauseBegan_ = 0, pausedTotal_ = 0;
  int lineEvents_ = 0;
  std::vector<int> lineAtDepth_;  // the last line seen at each call depth
  int lastEventDepth_ = 0;

  // limits
  double deadline_ = 0;  // steady-clock seconds; 0 = none
  bool stopIgnored_ = false;
  bool stopped_ = false;  // the current bracket was told to end; it stays ended
  std::string stopReason_;
  int protectedDepth_ = 0;
  int commandsRun_ = 0;

  // environments
  std::map<int, int> environments_;
  int nextEnvironment_ = 1;

  // events
  std::vector<Handler> handlers_;
  std::vector<Task> tasks_;
  std::map<std::string, double> ownerStart_;
  int32_t nextId_ = 1;
  std::string currentOwner_;
  std::set<std::string> unattendedOwners_;
  bool stopping_ = false;

  std::map<std::string, std::vector<std::string>> names_;
  std::map<std::string, std::vector<std::string>> baseNames_;

  // Raised by the watchdog 10 ms after the tick lowered it, so a hundred
  // times a second while compiled code runs; compiled code's checks read it
  // and the tick lowers it. While it stays raised no compiled code is
  // running, and the watchdog sleeps until a tick lowers it again.
  std::atomic<int32_t> tickFlag_{1};
  std::atomic<uint64_t> watchdogRaises_{0};
  bool watchdogParked_ = false;
  int32_t tickSink_ = 0;  // written by the checks, read by no one
  std::mutex watchdogMutex_;
  std::condition_variable watchdogWake_;
  bool watchdogStop_ = false;
  bool interruptsArmed_ = false;  // under the watchdog's mutex
  std::thread::native_handle_type interruptThread_{};
  std::thread watchdog_;
};

// The text of a boolean, a number or a string as a command setting: whole
// numbers below 1e15 in magnitude without a fraction, other numbers with 17
// significant digits, booleans as true and false. False for other values.
bool LuauValueText(lua_State* L, int index, std::string& out);

// Any value as one short line, for the debugger's views: texts quoted and cut
// at 80 bytes, tables with their first entries ("{...}" inside another).
std::string LuauValueSummary(lua_State* L, int index, int depth);

// The active layer's pixels as bytes: 1 a pixel (colour numbers), or 4 (R, G,
// B, A) in a true-colour picture; zeros where the layer's buffer is short.
bool ActiveLayerBytes(const Document& document, std::vector<uint8_t>& out);
// Writes bytes of that form into the active layer (only the selected pixels
// when there is a selection), as one undo step named `label` when a label
// and an undo stack are there. Empty on success, else why not; nothing
// changes on a refusal.
std::string SetActiveLayerBytes(const ScriptEngine::Host& host, const uint8_t* bytes, size_t count,
                                const char* label);

// Whether this processor and LuaJIT build can run scripts compiled to
// machine code; asked once, then remembered.
bool NativeCodeSupported();
// Switches on the front end's Luau features, once a process.
void EnableLuauFlags();
// The Luau features the front end reads, by name, sorted, each with whether
// it is on (after EnableLuauFlags).
std::vector<std::pair<std::string, bool>> LuauFlags();

// The script events: name, the handler's arguments, help.
struct ScriptEvent {
  const char* name;
  const char* arguments;
  const char* help;
};
const std::vector<ScriptEvent>& ScriptEvents();

// The qrl helpers: name, call shape, description.
struct ScriptHelperDoc {
  std::string name, call, description;
};
const std::vector<ScriptHelperDoc>& ScriptHelperDocs();

}  // namespace qrl
