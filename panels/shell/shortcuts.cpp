// The keyboard shortcuts, looked at once a frame before any window is drawn.
// The rules are app/shortcut_keys.cpp's; this tells them which keys went down.
//
// Dear ImGui 1.86 keeps the keys by SDL scan code (the key's place on the
// board). A letter shortcut follows the letter on the key's cap: Ctrl+Z is the
// key that types z in the user's layout (on a German board the one where a US
// board has Y), so its scan code is asked of SDL from the key code each frame.
// A key whose character the layout does not type without a modifier (the
// brackets on a German or French board, the digits on a French one) falls
// back to the key at that place on a US board, so every shortcut reaches a
// key on every layout.
#include <SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/shortcut_keys.h"
#include "panels/shell/shell_windows.h"
#include "panels/scripting/script_console_window.h"
#include "app/scripting/script_module.h"

namespace qrl {

namespace {

SDL_Scancode UsPlace(int32_t key) {
  if (key >= 'a' && key <= 'z') return SDL_Scancode(SDL_SCANCODE_A + (key - 'a'));
  if (key >= '1' && key <= '9') return SDL_Scancode(SDL_SCANCODE_1 + (key - '1'));
  switch (key) {
    case '0': return SDL_SCANCODE_0;
    case '[': return SDL_SCANCODE_LEFTBRACKET;
    case ']': return SDL_SCANCODE_RIGHTBRACKET;
    case ',': return SDL_SCANCODE_COMMA;
    case '.': return SDL_SCANCODE_PERIOD;
    case '=': return SDL_SCANCODE_EQUALS;
    case '-': return SDL_SCANCODE_MINUS;
    case kKeyEscape: return SDL_SCANCODE_ESCAPE;
    case kKeyEnter: return SDL_SCANCODE_RETURN;
    case kKeyKeypadEnter: return SDL_SCANCODE_KP_ENTER;
    case kKeyBackspace: return SDL_SCANCODE_BACKSPACE;
    case kKeyDelete: return SDL_SCANCODE_DELETE;
    case kKeyTab: return SDL_SCANCODE_TAB;
    case kKeyLeft: return SDL_SCANCODE_LEFT;
    case kKeyRight: return SDL_SCANCODE_RIGHT;
    case kKeyUp: return SDL_SCANCODE_UP;
    case kKeyDown: return SDL_SCANCODE_DOWN;
    case kKeyKeypadPlus: return SDL_SCANCODE_KP_PLUS;
    case kKeyKeypadMinus: return SDL_SCANCODE_KP_MINUS;
    case kKeyF1: return SDL_SCANCODE_F1;
    case kKeyF9: return SDL_SCANCODE_F9;
    default: return SDL_SCANCODE_UNKNOWN;
  }
}

}  // namespace

SDL_Scancode ShortcutScancode(int32_t key) {
  if (key < 0x100) {
    // Keys that type a character: where the layout has that character.
    const SDL_Scancode placed = SDL_GetScancodeFromKey(SDL_Keycode(key));
    if (placed != SDL_SCANCODE_UNKNOWN) return placed;
  }
  return UsPlace(key);
}

void shell::DrawShortcuts(App& app) {
  const ImGuiIO& io = ImGui::GetIO();
  ImGuiContext& g = *ImGui::GetCurrentContext();
  KeyInput keys;
  keys.ctrl = io.KeyCtrl;
  keys.shift = io.KeyShift;
  keys.alt = io.KeyAlt;
  keys.textField = io.WantTextInput;
  // Popups opened in an earlier frame and not yet begun in this one: a menu,
  // popup or modal dialog is open.
  keys.popupOpen = g.OpenPopupStack.Size > g.BeginPopupStack.Size;
  keys.pressed = [](int32_t key, bool repeat) {
    const SDL_Scancode code = ShortcutScancode(key);
    return code != SDL_SCANCODE_UNKNOWN && ImGui::IsKeyPressed(int(code), repeat);
  };
  app.shell.menuRequests.keysBlocked = keys.textField || keys.popupOpen;
  // A key that a script's handler claimed runs no shortcut.
  if (keys.textField || !FireScriptKeys(*app.scripts)) RunShortcuts(app, keys);
  if (app.shell.menuRequests.guide) {
    app.shell.menuRequests.guide = false;
    if (!app.shell.hooks.openExternal || !app.shell.hooks.openExternal(kGuideAddress)) app.SetStatus("The web browser couldn't be started.");
  }
}

}  // namespace qrl
