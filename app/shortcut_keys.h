#pragma once
// The keyboard shortcuts as rules over the keys pressed in a frame. Nothing
// here needs a window: the window side (panels/shell/shortcuts.cpp) tells which keys
// went down, and tests do the same on an App without one.
#include <cstdint>
#include <functional>
#include <span>

namespace qrl {

class App;

// The keys the shortcuts know. A key that types a character is named by that
// character as it is on the key's cap, lower case: 'a' to 'z', '0' to '9',
// '[', ']', ',', '.', '=', '-'. The others:
enum ShortcutKey : int32_t {
  kKeyEscape = 0x100,
  kKeyEnter,
  kKeyKeypadEnter,
  kKeyBackspace,
  kKeyDelete,
  kKeyTab,
  kKeyLeft,
  kKeyRight,
  kKeyUp,
  kKeyDown,
  kKeyKeypadPlus,
  kKeyKeypadMinus,
  kKeyF1,
  kKeyF9,
};

// The keyboard as a frame sees it.
struct KeyInput {
  bool ctrl = false, shift = false, alt = false;
  bool textField = false;  // a text field has the keyboard
  bool popupOpen = false;  // a menu, popup or modal dialog is open
  // Whether the key went down this frame; with `repeat`, also when it is held
  // long enough to repeat.
  std::function<bool(int32_t key, bool repeat)> pressed;
};

// Every key RunShortcuts may ask about.
std::span<const int32_t> ShortcutKeyList();

// Acts on the first shortcut of the frame's keys, in the fixed order of the
// rules (F1 aside, at most one action a frame). True when something acted.
// Nothing acts while a text field has the keyboard or a popup is open.
bool RunShortcuts(App& app, const KeyInput& keys);

}  // namespace qrl
