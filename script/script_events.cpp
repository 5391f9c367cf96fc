// Events, handlers and tasks: qrl.on, qrl.off, qrl.spawn, qrl.wait, qrl.stop
// and qrl.live; firing an event, the frame step and stopping owners.
#include <algorithm>
#include <cstring>

#include "script/script_internal.h"

namespace qrl {

using namespace script_internal;

// Built once, on the first call. A name has to be in this table for ScriptOn to accept it, and the
// table's order is the order of the names in that error message.
const std::vector<ScriptEvent>& ScriptEvents() {
  static const std::vector<ScriptEvent> events = {
      {"frame", "dt, t", "Every frame (about 60 a second): dt is the seconds since the last frame, t the seconds since the script started."},
      {"key", "e: key, ctrl, shift, alt", "A key went down (not while typing in a box). e.key is its name: \"A\", \"7\", \"Space\", \"Enter\", \"Left\", \"F5\"... Return true and Quorel doesn't act on it."},
      {"keyup", "e: key, ctrl, shift, alt", "A key was let go."},
      {"mouse", "e: x, y, left, right, middle, pressed, released, wheel", "The pointer moved over the picture, a button went down or up, or the wheel turned. x, y are the picture's pixels; pressed / released name the button (\"left\", \"right\", \"middle\"). Return true on a press and the tool doesn't paint."},
      {"pad", "e: pad, button, pressed, connected", "A game controller's button went down (pressed = true) or up (false), or a controller was plugged in or out (connected = true / false; button is nil). e.pad is its number for qrl.pad."},
      {"picture", "e: name, width, height, map", "Another picture (or map) became the active one."},
      {"layer", "e: index, name", "Another layer became the active one (0 is the bottom)."},
      {"colour", "e: left, right", "The left or right colour changed."},
      {"palette", "e: colours", "The active picture's palette changed."},
      {"selection", "e: empty, x, y, w, h", "The selection changed (x, y, w, h: the box round it)."},
      {"open", "e: path", "A file was opened."},
      {"save", "e: path", "The active picture was saved."},
      {"stop", "", "This script (or plugin) is stopping: tidy up. (Its last chance: it can't start anything new.)"},
  };
  return events;
}

namespace script_internal {

int ScriptOn(lua_State* L) {
  luaL_checklstring(L, 1, nullptr);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  std::string name = lua_tostring(L, 1);
  bool known = false;
  std::string all;
  for (const ScriptEvent& e : ScriptEvents()) {
    // The loop runs to the end even after a match, because the error message needs the complete
    // list.
    known = known || name == e.name;
    all += (all.empty() ? "" : ", ") + std::string(e.name);
  }
  if (!known) return RaiseError(L, "qrl.on: there's no \"" + name + "\" event (there are: " + all + ").");
  ScriptEngine* engine = EngineOf(L);
  return engine->OnHandler(L, name, 2);
}

int ScriptOff(lua_State* L) { return EngineOf(L)->OnOff(L); }
int ScriptSpawn(lua_State* L) { return EngineOf(L)->OnSpawn(L); }
int ScriptWait(lua_State* L) { return EngineOf(L)->OnWait(L); }

// With no current owner this does nothing. Otherwise the caller's "stop" handlers run and its
// handlers and tasks are dropped before this returns, and then the calling function carries on.
int ScriptStop(lua_State* L) {
  ScriptEngine* engine = EngineOf(L);
  engine->StopOwner(engine->CurrentOwner());
  return 0;
}

int ScriptLive(lua_State* L) {
  ScriptEngine* engine = EngineOf(L);
  std::string owner = engine->CurrentOwner();
  // A task that calls this counts itself. "stop" handlers don't count.
  lua_pushinteger(L, owner.empty() ? 0 : engine->TaskCount(owner) + engine->HandlerCount(owner));
  return 1;
}

}  // namespace script_internal

// The owner set by SwapOwner around a handler or task wins over the script thread. An empty result
// means nobody owns the running code, and qrl.on and qrl.spawn refuse it.
std::string ScriptEngine::CurrentOwner() const {
  if (!currentOwner_.empty()) return currentOwner_;
  if (scriptThread_) return "script:" + scriptName_;
  return {};
}

// Hands back the previous owner, which the caller must swap in again afterwards, so that nested
// calls unwind to the right one.
std::string ScriptEngine::SwapOwner(std::string owner) {
  std::swap(owner, currentOwner_);
  return owner;
}

bool ScriptEngine::HasHandlers(std::string_view event) const {
  return std::any_of(handlers_.begin(), handlers_.end(), [&](const Handler& h) { return h.event == event; });
}

// "stop" handlers are left out because they don't keep an owner going: one "key" and one "stop"
// handler give 1.
int ScriptEngine::HandlerCount(std::string_view owner) const {
  return int(std::count_if(handlers_.begin(), handlers_.end(),
                           [&](const Handler& h) { return h.owner == owner && h.event != "stop"; }));
}

int ScriptEngine::TaskCount(std::string_view owner) const {
  return int(std::count_if(tasks_.begin(), tasks_.end(), [&](const Task& t) { return t.owner == owner; }));
}

// Each owner appears once. One that has only "stop" handlers is missing, which
// StopOwnersWithPrefix makes up for. The names are copies, so owners may be stopped while looping
// over the result.
std::vector<std::string> ScriptEngine::Owners() const {
  std::vector<std::string> out;
  auto add = [&](const std::string& owner) {
    if (std::find(out.begin(), out.end(), owner) == out.end()) out.push_back(owner);
  };
  for (const Handler& h : handlers_) {
    if (h.event != "stop") add(h.owner);
  }
  for (const Task& t : tasks_) add(t.owner);
  return out;
}

int ScriptEngine::OnHandler(lua_State* L, const std::string& event, int functionIndex) {
  std::string owner = CurrentOwner();
  if (owner.empty()) return RaiseError(L, "qrl.on is for scripts and plugins.");
  if (stopping_) return RaiseError(L, "qrl.on: it's stopping, so nothing new can start.");
  lua_pushvalue(L, functionIndex);
  Handler h;
  h.functionRef = luaL_ref(L, LUA_REGISTRYINDEX);
  // Handlers and tasks draw from the same counter, so OnOff can tell from a bare number which one
  // is meant.
  h.id = nextId_++;
  h.event = event;
  h.owner = owner;
  handlers_.push_back(h);
  // emplace leaves an existing entry alone, so the clock runs from the owner's first handler or
  // task. With qrl.on at 10.0 and qrl.spawn at 12.5, a frame at 13.0 passes t = 3.0.
  ownerStart_.emplace(owner, Now());
  lua_pushinteger(L, h.id);
  return 1;
}

int ScriptEngine::OnOff(lua_State* L) {
  lua_Integer id = luaL_checkinteger(L, 1);
  for (auto it = handlers_.begin(); it != handlers_.end(); ++it) {
    if (it->id == id) {
      ReleaseRef(it->functionRef);
      handlers_.erase(it);
      lua_pushboolean(L, 1);
      return 1;
    }
  }
  for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
    if (it->id == id) {
      if (it->thread == L) return RaiseError(L, "qrl.off: a task can't take itself away (return from its function instead).");
      ReleaseRef(it->threadRef);
      tasks_.erase(it);
      lua_pushboolean(L, 1);
      return 1;
    }
  }
  lua_pushboolean(L, 0);
  return 1;
}

// Nothing runs here: the function and its arguments are parked on a new thread until Tick starts
// it. For qrl.spawn(f, 5, 6) n is 3, the thread holds f, 5, 6, and Tick later passes 2 arguments.
int ScriptEngine::OnSpawn(lua_State* L) {
  luaL_checktype(L, 1, LUA_TFUNCTION);
  std::string owner = CurrentOwner();
  if (owner.empty()) return RaiseError(L, "qrl.spawn is for scripts and plugins.");
  if (stopping_) return RaiseError(L, "qrl.spawn: it's stopping, so nothing new can start.");
  int n = lua_gettop(L);
  lua_State* thread = lua_newthread(L);
  lua_checkstack(thread, n + 1);
  for (int i = 1; i <= n; ++i) {
    // Each copy is moved off again at once, so the new thread stays on top of L for luaL_ref.
    lua_pushvalue(L, i);
    lua_xmove(L, thread, 1);
  }
  Task t;
  t.threadRef = luaL_ref(L, LUA_REGISTRYINDEX);  // pops the thread
  t.thread = thread;
  t.id = nextId_++;
  t.owner = owner;
  tasks_.push_back(t);
  ownerStart_.emplace(owner, Now());
  lua_pushinteger(L, t.id);
  return 1;
}

int ScriptEngine::OnWait(lua_State* L) {
  Task* task = nullptr;
  for (auto it = tasks_.rbegin(); it != tasks_.rend(); ++it) {
    if (it->thread == L) {
      task = &*it;
      break;
    }
  }
  if (!task) return RaiseError(L, "qrl.wait only works inside a task: qrl.spawn(function() ... qrl.wait(1) ... end).");
  if (!CanYield(L, 1)) {
    return RaiseError(L, "qrl.wait can't wait here (inside a function that Luau's own library is calling, such as table.sort's).");
  }
  double seconds = lua_isnoneornil(L, 1) ? 0 : luaL_checknumber(L, 1);
  // Zero, negative or missing seconds store 0, which is due at the next Tick. At 20.0,
  // qrl.wait(1.5) stores 21.5, and the first Tick at or after that resumes the task.
  task->wake = seconds > 0 ? Now() + seconds : 0;
  // Yields no values. What qrl.wait returns to the script is the number Tick pushes when it
  // resumes the thread.
  return lua_yield(L, 0);
}

// Runs the handlers in the order they were added, until one returns a true value. "stop" is
// refused because StopOwner alone runs those handlers.
bool ScriptEngine::Fire(std::string_view event, const ArgPusher& pusher, std::vector<EventError>& errors,
                        double limit) {
  if (!L_ || event == "stop") return false;
  // Handlers may add or remove handlers while they run, so the loop goes by a list of ids taken
  // beforehand. Ones added during the round wait for the next event.
  std::vector<int32_t> ids;
  for (const Handler& h : handlers_) {
    if (h.event == event) ids.push_back(h.id);
  }
  for (int32_t id : ids) {
    auto it = std::find_if(handlers_.begin(), handlers_.end(), [&](const Handler& h) { return h.id == id; });
    if (it == handlers_.end()) continue;
    // A copy, because the call may change handlers_ and leave the iterator dangling. StopOwner
    // below also needs an owner name that outlives the erased entry.
    Handler h = *it;
    // The thread stays on L_'s stack during the call, which keeps it from being collected.
    lua_State* thread = lua_newthread(L_);
    lua_checkstack(thread, 32);
    lua_rawgeti(thread, LUA_REGISTRYINDEX, h.functionRef);
    int count = pusher ? pusher(thread) : 0;
    if (event == "frame") {
      auto start = ownerStart_.find(h.owner);
      // t differs from owner to owner, so it's added here, after the dt that the pusher left.
      lua_pushnumber(thread, start == ownerStart_.end() ? 0 : Now() - start->second);
      ++count;
    }
    std::string kept = SwapOwner(h.owner);
    bool truthy = false;
    RunResult r = CallProtected(thread, count, 1, limit, [&](lua_State* t) { truthy = lua_toboolean(t, -1) != 0; }, false);
    SwapOwner(kept);
    lua_pop(L_, 1);
    if (!r.ok) {
      errors.push_back({h.owner, "on \"" + std::string(event) + "\": " + r.message});
      StopOwner(h.owner);
      continue;
    }
    if (truthy) return true;
  }
  return false;
}

void ScriptEngine::Tick(double dt, std::vector<EventError>& errors, double limit) {
  if (!L_) return;
  Fire("frame", [dt](lua_State* t) {
    lua_pushnumber(t, dt);
    return 1;
  }, errors, limit);
  double now = Now();
  // Chosen after the frame handlers ran, so a task they spawn starts in this Tick. One spawned by
  // another task isn't in the list and starts in the next.
  std::vector<int32_t> due;
  for (const Task& t : tasks_) {
    if (!t.started || now >= t.wake) due.push_back(t.id);
  }
  for (int32_t id : due) {
    auto find = [&] { return std::find_if(tasks_.begin(), tasks_.end(), [&](const Task& t) { return t.id == id; }); };
    auto it = find();
    if (it == tasks_.end()) continue;
    lua_rawgeti(L_, LUA_REGISTRYINDEX, it->threadRef);  // keeps the thread alive while it runs
    lua_State* thread = it->thread;
    std::string owner = it->owner;
    int nargs;
    if (it->started) {
      // Becomes the result of qrl.wait: the time since the previous resume, so a task resumed at
      // 5.0 and again at 6.02 gets 1.02.
      lua_pushnumber(thread, Now() - it->lastResume);
      nargs = 1;
    } else {
      it->started = true;
      nargs = lua_gettop(thread) - 1;  // the values after the function
    }
    // -1 means that qrl.wait hasn't been called in this run. A task that yields some other way
    // keeps it, and it's turned into 0 below.
    it->wake = -1;
    it->lastResume = Now();
    std::string kept = SwapOwner(owner);

    // Resumed under the same bracket as a protected call.
    int status;
    RunResult r;
    {
      Bracket bracket(*this, limit, false);
      status = lua_resume(thread, nargs);
      if (status != 0 && status != LUA_YIELD) ReadError(thread, -1, status, r, "an error.");
    }

    SwapOwner(kept);
    lua_pop(L_, 1);
    // The task may have spawned or removed others, or stopped its own owner, so the old iterator
    // can't be used.
    it = find();
    if (r.ok) {
      if (it == tasks_.end()) continue;
      if (status == 0) {
        ReleaseRef(it->threadRef);
        tasks_.erase(it);
      } else {
        // Drops any yielded values, leaving just the elapsed time for the next resume.
        lua_settop(thread, 0);
        if (it->wake < 0) it->wake = 0;
      }
    } else {
      errors.push_back({owner, "in a task: " + r.message});
      StopOwner(owner);
    }
  }
}

// The name must not refer into handlers_ or tasks_, since it's still compared while their entries
// are erased.
void ScriptEngine::StopOwner(const std::string& owner) {
  if (!L_ || owner.empty()) return;
  // While "stop" handlers run, the flag makes qrl.on and qrl.spawn fail. A nested call, such as
  // qrl.stop in a "stop" handler, skips to the removal instead of running them again.
  if (!stopping_) {
    stopping_ = true;
    std::vector<Handler> stops;
    for (const Handler& h : handlers_) {
      if (h.owner == owner && h.event == "stop") stops.push_back(h);
    }
    for (const Handler& h : stops) {
      lua_State* thread = lua_newthread(L_);
      lua_rawgeti(thread, LUA_REGISTRYINDEX, h.functionRef);
      std::string kept = SwapOwner(owner);
      // The result is ignored, so a failing "stop" handler doesn't prevent the removal below.
      CallProtected(thread, 0, 0, 0.25, {}, false);
      SwapOwner(kept);
      lua_pop(L_, 1);
    }
    stopping_ = false;
  }
  for (auto it = handlers_.begin(); it != handlers_.end();) {
    if (it->owner == owner) {
      ReleaseRef(it->functionRef);
      it = handlers_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = tasks_.begin(); it != tasks_.end();) {
    if (it->owner == owner) {
      // This may be the task that is running now. Tick holds its thread on L_'s stack, so it can
      // still finish.
      ReleaseRef(it->threadRef);
      it = tasks_.erase(it);
    } else {
      ++it;
    }
  }
  // If the same owner starts again, its t begins from zero.
  ownerStart_.erase(owner);
  screen_.RemoveOwner(owner);
}

void ScriptEngine::StopOwnersWithPrefix(std::string_view prefix) {
  for (const std::string& owner : Owners()) {
    if (owner.compare(0, prefix.size(), prefix) == 0) StopOwner(owner);
  }
  // Picks up owners that had only "stop" handlers. One with two of them is listed twice, and the
  // second StopOwner finds nothing left to remove.
  std::vector<std::string> rest;
  for (const Handler& h : handlers_) {
    if (h.owner.compare(0, prefix.size(), prefix) == 0) rest.push_back(h.owner);
  }
  for (const std::string& owner : rest) StopOwner(owner);
}

}  // namespace qrl
