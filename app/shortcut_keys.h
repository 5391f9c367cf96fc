#pragma once
// The keyboard shortcuts as a table of bindings over the keys pressed in a
// frame: every key runs a command line, as the menus do. Nothing here needs a
// window: the window side (panels/shell/shortcuts.cpp) tells which keys went
// down, and tests do the same on an App without one.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "commands/registry.h"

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

// A binding's key that stands for the four arrows together: the binding's
// arguments say which way they point.
inline constexpr int32_t kArrowKeys = 0x200;

// Whether a binding wants a modifier held, not held, or either.
enum class Held : uint8_t { Either, Yes, No };

// Where a binding applies, besides its keys.
enum class KeyWhen : uint8_t {
  Always,
  View,            // a canvas is in front
  Map,             // a tile map is in front
  Frames,          // a picture with two frames or more is in front (not a map)
  Selection,       // the canvas in front has a selection
  Transforming,    // a selection transform is under way and nothing is held down
  Drawing,         // a press is held (a stroke or a drag)
  ScriptsRunning,  // scripts run on after their last line
  ObjectChosen,    // an object on the active object layer of the map in front is chosen, nothing held down
};

// One shortcut: its key and modifiers, where it applies, and what it runs.
// What it runs is one of: a command line (`line`; with `args`, the command's
// name, its arguments made when the key goes down), the main menu's entry
// (`menu`, `label`, `prefix`) as choosing it runs it, or a step of what is
// being drawn (`inStroke`: a drag abandoned, a polygon's corners), which looks
// at the keys itself and is no command: those steps belong to the stroke in
// progress, which only becomes a command when it ends.
struct KeyBinding {
  int32_t key = 0;      // a key of ShortcutKeyList, or kArrowKeys; 0 for `inStroke`
  int32_t alsoKey = 0;  // another key that does the same (the keypad's), 0 for none
  Held ctrl = Held::Either, shift = Held::Either, alt = Held::Either;
  bool idle = false;     // only while nothing is held down
  bool repeats = false;  // a key held down acts again as it repeats
  KeyWhen when = KeyWhen::Always;
  std::string line;
  cmd::ArgMap (*args)(const App&, const KeyInput&) = nullptr;
  std::string menu, label;
  bool prefix = false;
  bool (*inStroke)(App&, const KeyInput&) = nullptr;  // true when it acted
  // The status line's words for the outcome in the key's own terms, after
  // the command ran (null: the command's own message).
  std::string (*words)(const App&, const KeyBinding&, const cmd::Result&) = nullptr;
  bool goesOn = false;  // the bindings after it still look at the keys (F1)
};

// Every binding, in the order they are tried: the first whose keys went down
// and that applies acts, the others after it don't.
const std::vector<KeyBinding>& KeyBindings();

// The command a binding runs: its line's command, or its menu entry's in the
// menus as they are now; empty for a step of what is being drawn, or an entry
// the menus lack.
std::string BindingCommand(App& app, const KeyBinding& binding);

// Acts on the first shortcut of the frame's keys, in the fixed order of the
// bindings (F1 aside, at most one action a frame). True when something acted.
// Nothing acts while a text field has the keyboard or a popup is open.
bool RunShortcuts(App& app, const KeyInput& keys);

}  // namespace qrl
