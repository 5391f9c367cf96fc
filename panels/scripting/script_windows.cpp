// The scripts' work once a frame: the script events fired (changes, the
// frame step, keys), and the Game controllers window.
#include <imgui.h>
extern "C" {
#include <luajit-2.1/lua.h>
}

#include "app/app.h"
#include "app/scripting/script_module.h"
#include "panels/scripting/script_console_window.h"

namespace qrl {

bool FireScriptKeys(ScriptModule& scripts) {
  ScriptEngine* engine = scripts.engine.get();
  if (!engine || engine->HasScript()) return false;
  const bool downHandlers = engine->HasHandlers("key"), upHandlers = engine->HasHandlers("keyup");
  if (!downHandlers && !upHandlers) return false;
  const ImGuiIO& io = ImGui::GetIO();
  bool claimed = false;
  // The keys are scan codes here, as the window side hands them to Dear ImGui.
  for (int code = 0; code < 512; ++code) {
    const char* name = KeyEventName(code);
    if (!*name) continue;
    const bool wentDown = downHandlers && ImGui::IsKeyPressed(code, false);
    const bool wentUp = upHandlers && io.KeysDownDurationPrev[code] >= 0 && !io.KeysDown[code];
    if (!wentDown && !wentUp) continue;
    auto table = [name, &io](lua_State* L) {
      lua_createtable(L, 0, 4);
      lua_pushstring(L, name);
      lua_setfield(L, -2, "key");
      lua_pushboolean(L, io.KeyCtrl);
      lua_setfield(L, -2, "ctrl");
      lua_pushboolean(L, io.KeyShift);
      lua_setfield(L, -2, "shift");
      lua_pushboolean(L, io.KeyAlt);
      lua_setfield(L, -2, "alt");
      return 1;
    };
    if (wentDown && scripts.FireScriptEvent("key", table)) claimed = true;
    if (wentUp) scripts.FireScriptEvent("keyup", table);
  }
  return claimed;
}

}  // namespace qrl
