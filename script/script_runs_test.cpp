// The engine's runs over time: the debugger, protected calls, plugin
// environments, events and tasks, and the picture helpers.
#include <gtest/gtest.h>

#include <thread>

#include "document/selection.h"
#include "document/tests/test_pictures.h"
#include "document/undo_stack.h"
#include "script/script_engine.h"
#include "script/script_internal.h"

namespace qrl {
namespace {

struct Fixture {
  std::string out;
  cmd::Registry registry;
  std::unique_ptr<Document> doc;
  UndoStack undo;
  Selection selection;
  int redraws = 0;
  int grants = 0;  // runs of test.grant, a command only the person may run
  std::unique_ptr<ScriptEngine> engine;

  Fixture() {
    registry.Add(cmd::MakeCommand("test.ping", "Ping", "Answers.", {}, [](const cmd::Args&) { return cmd::Result::Ok("pong"); }));
    cmd::Command grant = cmd::MakeCommand("test.grant", "Grant", "Only the person's.", {}, [this](const cmd::Args&) {
      ++grants;
      return cmd::Result::Ok();
    });
    grant.user_only = true;
    registry.Add(grant);
    ScriptEngine::Host host;
    host.registry = &registry;
    host.print = [this](const std::string& line) { out += line + "\n"; };
    host.activeDocument = [this] { return doc.get(); };
    host.undoStack = [this] { return &undo; };
    host.selection = [this] { return &selection; };
    host.redraw = [this] { ++redraws; };
    engine = std::make_unique<ScriptEngine>(host);
  }
};

// The locals shown are those of the line the run paused on, at every level
// of the call stack, however far into its function that line is.
TEST(ScriptDebugger, LocalsAreThoseOfThePausedLine) {
  Fixture f;
  const char* source =
      "local function inner(x)\n"          // 1
      "  local y = x * 2\n"                // 2
      "  local z = y + 1\n"                // 3
      "  return z\n"                       // 4
      "end\n"                              // 5
      "local before = 'b'\n"               // 6
      "local got = inner(20)\n"            // 7
      "local after = got\n";               // 8
  f.engine->SetBreakpoint(4, true);
  auto r = f.engine->Start(source, "locals", 30, true, false);
  ASSERT_TRUE(r.paused) << r.message;
  EXPECT_EQ(r.line, 4);
  auto text = [](const std::vector<ScriptEngine::PausedVariable>& vars) {
    std::string t;
    for (const auto& v : vars) t += v.name + "=" + v.value + ";";
    return t;
  };
  EXPECT_EQ(text(f.engine->PausedLocals(0)), "x=20;y=40;z=41;");
  auto stack = f.engine->PausedStack();
  ASSERT_EQ(stack.size(), 2u);
  EXPECT_EQ(stack[0].line, 4);
  EXPECT_EQ(stack[1].line, 7);
  EXPECT_EQ(text(f.engine->PausedLocals(1)), "inner=function inner;before=\"b\";");
  EXPECT_TRUE(f.engine->PausedLocals(2).empty());
  f.engine->Stop();
}

// The value line names functions and shows the types Luau's typeof gives.
TEST(ScriptDebugger, ValueLinesNameFunctionsAndLuauTypes) {
  Fixture f;
  const char* source =
      "local t = {}\n"                              // 1
      "function t.method() end\n"                   // 2
      "local anon = function() end\n"               // 3
      "local v, n = vector.create(1, 2, 3), integer.create(5)\n"  // 4
      "local b, lib, helper, command = buffer.create(2), print, qrl.width, qrl.test.ping\n"  // 5
      "local m, nameless = t.method, (function() return function() end end)()\n"  // 6
      "local done = true\n";                        // 7
  f.engine->SetBreakpoint(7, true);
  auto r = f.engine->Start(source, "values", 30, true, false);
  ASSERT_TRUE(r.paused) << r.message;
  std::string shown;
  for (const auto& v : f.engine->PausedLocals(0)) shown += v.name + ":" + v.type + "=" + v.value + ";";
  EXPECT_EQ(shown,
            "t:table={method = function method};anon:function=function anon;v:vector=vector;n:integer=integer;"
            "b:buffer=buffer;lib:function=function print;helper:function=function width;"
            "command:function=function test.ping;m:function=function method;nameless:function=function;");
  f.engine->Stop();
}

TEST(ScriptDebugger, BreakpointsAndStepsPauseWhereAsked) {
  Fixture f;
  const char* source =
      "local function add(a, b)\n"   // 1
      "  local s = a + b\n"          // 2
      "  return s\n"                 // 3
      "end\n"                        // 4
      "\n"                           // 5
      "local total = 0\n"            // 6
      "for i = 1, 3 do\n"            // 7
      "  total = add(total, i)\n"    // 8
      "end\n"                        // 9
      "shown = total\n"              // 10
      "print(total)\n";              // 11
  f.engine->SetBreakpoint(5, true);  // a blank line: the next line with code
  auto r = f.engine->Start(source, "dbg", 30, true, false);
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_TRUE(r.paused);
  EXPECT_EQ(r.line, 6);
  EXPECT_EQ(f.engine->PauseReason(), "breakpoint");
  EXPECT_EQ(f.engine->SetBreakpoint(5, true), 6);

  f.engine->SetBreakpoint(5, false);
  f.engine->SetBreakpoint(8, true);
  r = f.engine->Continue(0);
  ASSERT_TRUE(r.paused) << r.message;
  EXPECT_EQ(r.line, 8);
  // Continuing from the breakpoint doesn't stop there again at once, but the
  // loop's next turn does.
  r = f.engine->Continue(0);
  ASSERT_TRUE(r.paused);
  EXPECT_EQ(r.line, 8);
  auto locals = f.engine->PausedLocals(0);
  bool sawTotal = false;
  for (const auto& v : locals) {
    if (v.name == "total") {
      sawTotal = true;
      EXPECT_EQ(v.value, "1");
      EXPECT_EQ(v.type, "number");
    }
  }
  EXPECT_TRUE(sawTotal);

  // Into the function, then out to the caller.
  r = f.engine->Continue(1);
  ASSERT_TRUE(r.paused);
  EXPECT_EQ(r.line, 2);
  auto stack = f.engine->PausedStack();
  ASSERT_GE(stack.size(), 2u);
  EXPECT_EQ(stack[0].name, "add");
  EXPECT_EQ(stack[0].line, 2);
  EXPECT_EQ(stack.back().name, "(the script)");
  r = f.engine->Continue(2);  // over: the next line of the same function
  ASSERT_TRUE(r.paused);
  EXPECT_EQ(r.line, 3);
  r = f.engine->Continue(3);  // out: back in the caller
  ASSERT_TRUE(r.paused);
  EXPECT_GE(r.line, 7);
  EXPECT_LE(r.line, 8);

  f.engine->breakpointLines.clear();
  r = f.engine->Continue(0);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_FALSE(r.paused);
  EXPECT_EQ(f.out, "6\n");
  EXPECT_EQ(f.engine->Continue(0).message, "no script is paused.");
}

TEST(ScriptDebugger, PausesAtTheFirstLineAndKeepsItsOwnGlobals) {
  Fixture f;
  auto r = f.engine->Start("\nx = 1\ny = {1, 2}\nprint(x)\n", "dbg", 30, true, true);
  ASSERT_TRUE(r.paused) << r.message;
  EXPECT_EQ(r.line, 2);
  r = f.engine->Continue(1);
  r = f.engine->Continue(1);
  ASSERT_TRUE(r.paused);
  EXPECT_EQ(r.line, 4);
  auto globals = f.engine->PausedVariables();
  ASSERT_EQ(globals.size(), 2u);
  EXPECT_EQ(globals[0].name, "x");
  EXPECT_EQ(globals[1].value, "{1, 2}");
  f.engine->Stop();
  EXPECT_FALSE(f.engine->HasScript());
}

TEST(ScriptDebugger, APauseInsideALibraryCallbackWaitsForAPlaceThatCanPause) {
  Fixture f;
  // A breakpoint inside table.sort's comparison function is passed over.
  f.engine->SetBreakpoint(3, true);
  auto r = f.engine->Start("local t = {3, 1, 2}\ntable.sort(t, function(a, b)\n  return a < b\nend)\nprint(t[1])\n",
                           "dbg", 30, true, false);
  EXPECT_TRUE(r.ok) << r.message;
  EXPECT_EQ(f.out, "1\n");
}

TEST(ScriptProtectedCalls, HaveTheirOwnDeadlineAndNeverRunScripts) {
  Fixture f;
  int env = f.engine->MakeEnvironment();
  ASSERT_EQ(env, 1);
  EXPECT_EQ(f.engine->MakeEnvironment(), 2);
  auto r = f.engine->LoadIntoEnvironment(env, "counter = 0 function bump() counter += 1 return counter end", "plug", 5);
  ASSERT_TRUE(r.ok) << r.message;

  // A stored function, called inside its environment.
  lua_State* thread = f.engine->EnvironmentThread(env);
  ASSERT_NE(thread, nullptr);
  lua_getfield(thread, LUA_GLOBALSINDEX, "bump");
  int ref = luaL_ref(thread, LUA_REGISTRYINDEX);
  double value = 0;
  r = f.engine->CallStored(env, ref, {}, 1, [&](lua_State* t) { value = lua_tonumber(t, -1); }, 1, true);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(value, 1);
  f.engine->CallStored(env, ref, {}, 1, [&](lua_State* t) { value = lua_tonumber(t, -1); }, 1, true);
  EXPECT_EQ(value, 2);

  // Another environment and a script see nothing of it.
  r = f.engine->LoadIntoEnvironment(2, "print(counter)", "other", 5);
  EXPECT_TRUE(r.ok);
  f.engine->Run("print(counter, bump)", "s", 5);
  EXPECT_EQ(f.out, "nil\nnil\tnil\n");

  // Runaway plugin code ends at its limit, compiled or not, at load and when
  // a function it left is called.
  for (bool jit : {true, false}) {
    SCOPED_TRACE(jit ? "compiled" : "interpreted");
    f.engine->useNativeCode = jit;
    r = f.engine->LoadIntoEnvironment(env, "while true do end", "loop", 0.1);
    EXPECT_NE(r.message.find("the script took too long and was stopped."), std::string::npos) << r.message;
    r = f.engine->LoadIntoEnvironment(env, "function spin() local n = 0 while true do n += 1 end end", "spin", 1);
    ASSERT_TRUE(r.ok) << r.message;
    lua_State* t = f.engine->EnvironmentThread(env);
    lua_getfield(t, LUA_GLOBALSINDEX, "spin");
    int spin = luaL_ref(t, LUA_REGISTRYINDEX);
    r = f.engine->CallStored(env, spin, {}, 0, {}, 0.1, true);
    EXPECT_NE(r.message.find("the script took too long and was stopped."), std::string::npos) << r.message;
    // Scripts still run afterwards, at the speed they asked for.
    EXPECT_TRUE(f.engine->Run("local s = 0 for i = 1, 1000 do s += i end", "after", 5).ok);
  }
  f.engine->useNativeCode = true;
  r = f.engine->LoadIntoEnvironment(env, "local = 1", "broken", 5);
  EXPECT_EQ(r.message.rfind("broken:1:", 0), 0u) << r.message;
  EXPECT_EQ(r.line, 1);

  f.engine->RemoveEnvironment(env);
  EXPECT_EQ(f.engine->CallStored(env, ref, {}, 0, {}, 1, true).message, "no such environment.");
  EXPECT_EQ(f.engine->CallStored(2, 999999, {}, 0, {}, 1, true).message,
            "that function has gone (the plugin was reloaded?).");
  EXPECT_EQ(f.engine->MakeEnvironment(), 3);
}

TEST(ScriptEvents, HandlersRunForTheirOwnerAndOneFailureStopsIt) {
  Fixture f;
  auto r = f.engine->Run(
      "frames = 0\n"
      "qrl.on('frame', function(dt, t) frames += 1 print('frame', dt) end)\n"
      "qrl.on('key', function(e) print('first', e) return true end)\n"
      "qrl.on('key', function(e) print('second') end)\n"
      "qrl.on('stop', function() print('tidy') end)\n"
      "print(qrl.live())\n",
      "ev", 5);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(f.out, "3\n");
  EXPECT_EQ(f.engine->Owners(), std::vector<std::string>{"script:ev"});
  std::vector<ScriptEngine::EventError> errors;
  f.out.clear();
  bool swallowed = f.engine->Fire("key", [](lua_State* t) {
    lua_pushstring(t, "A");
    return 1;
  }, errors, 0.25);
  EXPECT_TRUE(swallowed);
  EXPECT_EQ(f.out, "first\tA\n");
  f.out.clear();
  f.engine->Tick(0.5, errors, 0.25);
  EXPECT_EQ(f.out, "frame\t0.5\n");
  EXPECT_TRUE(errors.empty());

  auto bad = f.engine->Run("qrl.on('Frame', print)", "x", 5);
  EXPECT_NE(bad.message.find("qrl.on: there's no \"Frame\" event (there are: frame, key, keyup, mouse, pad, picture, "
                             "layer, colour, palette, selection, open, save, stop)."),
            std::string::npos)
      << bad.message;

  // A handler that runs too long stops its owner; its stop handler runs.
  f.engine->Run("qrl.on('frame', function() while true do end end)", "ev", 5);
  f.out.clear();
  f.engine->Tick(0.1, errors, 0.1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].owner, "script:ev");
  EXPECT_NE(errors[0].message.find("on \"frame\": "), std::string::npos);
  EXPECT_NE(errors[0].message.find("the script took too long and was stopped."), std::string::npos);
  EXPECT_TRUE(f.engine->Owners().empty());
}

// Handlers and tasks keep their limits with native code on and off; with it
// off they run as an interpreted script does, without the count hook that
// slows every instruction, asked by the watchdog's interrupts instead.
TEST(ScriptEvents, HandlersKeepTheirLimitsWithAndWithoutNativeCode) {
  for (bool native : {true, false}) {
    SCOPED_TRACE(native ? "native code" : "interpreted");
    Fixture f;
    f.engine->useNativeCode = native;
    bool countHook = false;
    // Any thread of the state reads the state's one hook.
    lua_State* L = f.engine->EnvironmentThread(f.engine->MakeEnvironment());
    ASSERT_NE(L, nullptr);
    f.registry.Add(cmd::MakeCommand("probe.hook", "Hook", "Tells whether the count hook is set.", {},
                                    [&](const cmd::Args&) {
                                      countHook = (lua_gethookmask(L) & LUA_MASKCOUNT) && lua_gethookcount(L) == 1000;
                                      return cmd::Result::Ok();
                                    }));
    auto r = f.engine->Run(
        "qrl.on('key', function() local t = os.clock() while os.clock() - t < 0.1 do end qrl.probe.hook() end)\n"
        "qrl.spawn(function() qrl.probe.hook() qrl.wait() while true do end end)",
        "ev", 5);
    ASSERT_TRUE(r.ok) << r.message;
    std::vector<ScriptEngine::EventError> errors;
    const uint64_t raises = f.engine->WatchdogRaises();
    f.engine->Fire("key", {}, errors, 5);
    EXPECT_TRUE(errors.empty()) << errors[0].message;
    // Compiled, the count hook stays for code translated without checks.
    EXPECT_EQ(countHook, native);
    if (!native) {
      EXPECT_GT(f.engine->WatchdogRaises(), raises);  // interrupted while it ran
    }
    countHook = !native;
    f.engine->Tick(0.016, errors, 0.1);
    EXPECT_EQ(countHook, native);
    EXPECT_TRUE(errors.empty());
    // The task's endless loop ends at the limit, and so does a handler's.
    f.engine->Tick(0.016, errors, 0.1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find("in a task: "), std::string::npos) << errors[0].message;
    EXPECT_NE(errors[0].message.find("the script took too long and was stopped."), std::string::npos);
    errors.clear();
    r = f.engine->Run("qrl.on('frame', function() local n = 0 while true do n += 1 end end)", "spin", 5);
    ASSERT_TRUE(r.ok) << r.message;
    f.engine->Tick(0.016, errors, 0.1);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].message.find("the script took too long and was stopped."), std::string::npos);
    // Nothing is left armed or hooked once they are done: scripts run after.
    EXPECT_EQ(lua_gethook(L), nullptr);
    EXPECT_TRUE(f.engine->Run("local s = 0 for i = 1, 1000 do s += i end", "after", 5).ok);
  }
}

// What an assistant's script leaves behind (a handler, a task) runs later
// as the assistant did: a user-only command refuses there. The person's own
// run of the same script runs it.
TEST(ScriptEvents, WhatAnAssistantsScriptLeavesBehindRunsAsTheAssistant) {
  Fixture f;
  const char* script =
      "qrl.on('key', function() qrl.test.grant() end)\n"
      "qrl.spawn(function() qrl.wait() qrl.test.grant() end)\n";
  const auto later = [&f] {
    std::vector<ScriptEngine::EventError> errors;
    f.engine->Fire("key", {}, errors, 1);
    f.engine->Tick(0.016, errors, 1);
    f.engine->Tick(0.016, errors, 1);
    return errors.size();
  };
  f.registry.unattended = true;
  ASSERT_TRUE(f.engine->Run(script, "left", 5).ok);
  f.registry.unattended = false;
  EXPECT_GE(later(), 1u);  // the refusal stops the script's owner
  EXPECT_EQ(f.grants, 0);
  EXPECT_FALSE(f.registry.unattended);
  ASSERT_TRUE(f.engine->Run(script, "left", 5).ok);
  EXPECT_EQ(later(), 0u);
  EXPECT_EQ(f.grants, 2);
}

TEST(ScriptEvents, TasksWaitAcrossFrames) {
  Fixture f;
  auto r = f.engine->Run(
      "qrl.spawn(function(a, b)\n"
      "  print('start', a, b)\n"
      "  qrl.wait()\n"
      "  print('next frame')\n"
      "  local waited = qrl.wait(0.05)\n"
      "  print('waited', waited >= 0.05)\n"
      "end, 1, 2)\n",
      "task", 5);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(f.out, "");
  std::vector<ScriptEngine::EventError> errors;
  f.engine->Tick(0.016, errors, 0.25);
  EXPECT_EQ(f.out, "start\t1\t2\n");
  f.engine->Tick(0.016, errors, 0.25);
  EXPECT_EQ(f.out, "start\t1\t2\nnext frame\n");
  EXPECT_EQ(f.engine->TaskCount("script:task"), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  f.engine->Tick(0.06, errors, 0.25);
  EXPECT_EQ(f.out, "start\t1\t2\nnext frame\nwaited\ttrue\n");
  EXPECT_EQ(f.engine->TaskCount("script:task"), 0);
  EXPECT_TRUE(errors.empty());

  // Waiting outside a task, or where the library is calling, is refused.
  r = f.engine->Run("qrl.wait(1)", "w", 5);
  EXPECT_NE(r.message.find("qrl.wait only works inside a task"), std::string::npos) << r.message;
  f.engine->Run("qrl.spawn(function() table.sort({2, 1}, function(a, b) qrl.wait() return a < b end) end)", "w", 5);
  f.engine->Tick(0.016, errors, 0.25);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find("in a task: "), std::string::npos);
  EXPECT_NE(errors[0].message.find("qrl.wait can't wait here"), std::string::npos) << errors[0].message;
}

TEST(ScriptHelpers, ReadAndWriteTheActiveLayer) {
  Fixture f;
  auto r = f.engine->Run("qrl.width()", "h", 5);
  EXPECT_NE(r.message.find("there's no picture open."), std::string::npos) << r.message;

  f.doc = qrl::testing::PalettePicture(4, 3, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}});
  r = f.engine->Run(
      "print(qrl.width(), qrl.height(), qrl.colours(), qrl.layers(), qrl.active_layer(), qrl.transparent())\n"
      "print(qrl.pixel(-1, 0), qrl.pixel(4, 0), qrl.pixel(0, 0), qrl.colour(1))\n"
      "print(pcall(qrl.colour, 3))\n",
      "h", 5);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(f.out, "4\t3\t3\t1\t0\t0\n-1\t-1\t0\t#FF0000\nfalse\tthe palette has 3 colours.\n");

  // Writing back what was read makes no step; one changed byte makes one.
  r = f.engine->Run("local b = qrl.pixels() qrl.set_pixels(b)", "h", 5);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_TRUE(f.undo.UndoList().empty());
  r = f.engine->Run("local b, w, h = qrl.pixels() buffer.writeu8(b, 1 * w + 2, 2) qrl.set_pixels(b)", "h", 5);
  ASSERT_TRUE(r.ok) << r.message;
  ASSERT_EQ(f.undo.UndoList().size(), 1u);
  EXPECT_EQ(f.undo.UndoList()[0].label, "Script: pixels");
  EXPECT_EQ(f.doc->layers[0].pixels[1 * 4 + 2], 2);

  struct Case {
    const char* code;
    const char* message;
  } refusals[] = {
      {"qrl.set_pixels(buffer.create(13))", "the pixels should be 12 bytes (4 x 3, 1 a pixel), not 13."},
      {"local b = buffer.create(12) buffer.writeu8(b, 5, 3) qrl.set_pixels(b)",
       "colour 3 isn't in the palette (it has 3), at 1, 1."},
      // A wrong value is named by its Luau type, never by the runtime's own.
      {"qrl.set_pixels('text')", "invalid argument #1 to 'set_pixels' (buffer expected, got string)"},
      {"qrl.set_pixels(vector.create(1, 2, 3))", "(buffer expected, got vector)"},
      {"qrl.set_pixels(integer.create(7))", "(buffer expected, got integer)"},
      {"qrl.set_pixels()", "(buffer expected, got no value)"},
  };
  for (const Case& c : refusals) {
    SCOPED_TRACE(c.code);
    r = f.engine->Run(c.code, "h", 5);
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
  }
  EXPECT_EQ(f.undo.UndoList().size(), 1u);

  // With a selection only the selected pixels change.
  f.selection = Selection::Rectangle(0, 0, 0, 0, 4, 3);
  r = f.engine->Run("local b = buffer.create(12) buffer.fill(b, 0, 1) qrl.set_pixels(b)", "h", 5);
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(f.doc->layers[0].pixels[0], 1);
  EXPECT_EQ(f.doc->layers[0].pixels[1], 0);

  f.doc->layers[0].locked = true;
  r = f.engine->Run("qrl.set_pixels(qrl.pixels())", "h", 5);
  EXPECT_NE(r.message.find("the active layer is locked."), std::string::npos);
}

TEST(ScriptValues, SummariesAreOneShortLine) {
  Fixture f;
  lua_State* L = f.engine->MainState();
  struct Case {
    const char* code;
    const char* summary;
  } cases[] = {
      {"return {10, 20, 30}", "{10, 20, 30}"},
      {"return {x = 1}", "{x = 1}"},
      {"return {1,2,3,4,5,6,7,8,9,10,11,12}", "{1, 2, 3, 4, 5, 6, 7, 8, ...} (12)"},
      {"return {{1}}", "{{...}}"},
      {"return string.rep('a', 100)", "\"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa...\""},
      {"return 'a\\tb'", "\"a b\""},
      {"return 2.5", "2.5"},
      {"return nil", "nil"},
      {"return function() end", "function"},
      {"return {}", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_EQ(luaL_loadstring(L, c.code), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(LuauValueSummary(L, -1, 0), c.summary);
    lua_pop(L, 1);
  }
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

// A buffer is found as one whether its place is counted from the bottom of
// the stack or from the top.
TEST(ScriptBuffers, FoundAtAnyStackPlace) {
  Fixture f;
  lua_State* L = f.engine->MainState();
  const int top = lua_gettop(L);
  void* bytes = script_internal::PushBuffer(L, 6);
  script_internal::RecordBufferSize(L, -1, 6);
  lua_pushnil(L);
  const uint8_t* data = nullptr;
  size_t size = 0;
  for (int index : {-2, top + 1}) {
    SCOPED_TRACE(index);
    data = nullptr;
    size = 0;
    ASSERT_TRUE(script_internal::IsBuffer(L, index, &data, &size));
    EXPECT_EQ(data, bytes);
    EXPECT_EQ(size, 6u);
  }
  EXPECT_FALSE(script_internal::IsBuffer(L, -1, &data, &size));
  lua_settop(L, top);
}

}  // namespace
}  // namespace qrl
