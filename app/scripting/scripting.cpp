// The script engine's start and the road from script code back into the
// application: the host callbacks, the console's output log and key names.
#include "app/content_kind.h"
#include "app/scripting/script_module.h"
#include "app/session.h"

namespace qrl {

namespace {

// Key names as the key event gives them, by scan code (the USB keyboard
// usage numbers that SDL's scan codes are).
struct KeyName {
  int code;
  const char* name;
};

const std::vector<KeyName>& KeyNames() {
  static const std::vector<KeyName> names = [] {
    std::vector<KeyName> n = {
        {43, "Tab"}, {80, "Left"}, {79, "Right"}, {82, "Up"}, {81, "Down"}, {75, "PageUp"}, {78, "PageDown"},
        {74, "Home"}, {77, "End"}, {73, "Insert"}, {76, "Delete"}, {42, "Backspace"}, {44, "Space"},
        {40, "Enter"}, {41, "Escape"}, {224, "LeftCtrl"}, {225, "LeftShift"}, {226, "LeftAlt"},
        {227, "LeftSuper"}, {228, "RightCtrl"}, {229, "RightShift"}, {230, "RightAlt"}, {231, "RightSuper"},
        {101, "Menu"}, {39, "0"},
    };
    static const char* digits[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int i = 0; i < 9; ++i) n.push_back({30 + i, digits[i]});
    static const char* letters[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                    "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    for (int i = 0; i < 26; ++i) n.push_back({4 + i, letters[i]});
    static const char* functions[] = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12"};
    for (int i = 0; i < 12; ++i) n.push_back({58 + i, functions[i]});
    const KeyName rest[] = {
        {52, "Apostrophe"}, {54, "Comma"}, {45, "Minus"}, {55, "Period"}, {56, "Slash"}, {51, "Semicolon"},
        {46, "Equal"}, {47, "LeftBracket"}, {49, "Backslash"}, {48, "RightBracket"}, {53, "GraveAccent"},
        {57, "CapsLock"}, {71, "ScrollLock"}, {83, "NumLock"}, {70, "PrintScreen"}, {72, "Pause"},
        {98, "Keypad0"}, {89, "Keypad1"}, {90, "Keypad2"}, {91, "Keypad3"}, {92, "Keypad4"}, {93, "Keypad5"},
        {94, "Keypad6"}, {95, "Keypad7"}, {96, "Keypad8"}, {97, "Keypad9"}, {99, "KeypadDecimal"},
        {84, "KeypadDivide"}, {85, "KeypadMultiply"}, {86, "KeypadSubtract"}, {87, "KeypadAdd"},
        {88, "KeypadEnter"}, {103, "KeypadEqual"},
    };
    n.insert(n.end(), std::begin(rest), std::end(rest));
    return n;
  }();
  return names;
}

constexpr int kEscape = 41, kPause = 72, kF6 = 63;

}  // namespace

const char* KeyEventName(int scancode) {
  for (const KeyName& k : KeyNames()) {
    if (k.code == scancode) return k.name;
  }
  return "";
}

void ScriptingState::Log(std::string text, int kind) {
  log.push_back({std::move(text), kind});
  if (log.size() > kMaxLogLines) log.erase(log.begin(), log.begin() + kLogLinesDropped);
  scrollToEnd = true;
}

void ScriptModule::RegisterScriptCommands() { AddScriptCommands(*this); }

void ScriptModule::BuildScriptEngine() {
  ScriptEngine::Host host;
  host.registry = &context_.Registry();
  auto pictureSession = [this]() -> Session* { return FrontWith(context_, ContentPart::Pixels); };
  host.activeDocument = [pictureSession]() -> Document* {
    Session* s = pictureSession();
    return s ? s->document.get() : nullptr;
  };
  host.print = [this](const std::string& text) { ScriptLog(text, 0); };
  // The keyboard's live state: the window side reads it also while a script
  // holds the main thread and no events are handled.
  auto held = [this](int code) { return keyDown && keyDown(code); };
  host.stopRequest = [held] { return held(kEscape); };
  host.pauseRequest = [held] { return held(kPause) || held(kF6); };
  host.undoStack = [pictureSession]() -> UndoStack* {
    Session* s = pictureSession();
    return s ? &s->undo : nullptr;
  };
  host.selection = [this]() -> const Selection* {
    Session* s = context_.ActiveSession();
    return s ? &s->selection : nullptr;
  };
  host.redraw = [this] {
    Session* s = context_.ActiveSession();
    if (s) s->Head().changed = true;
  };
  host.key = [this, held](const std::string& name) {
    for (const auto& k : KeyNames()) {
      if (name != k.name) continue;
      // A key typed into a text box belongs to the box, not to scripts.
      bool typing = this->typing && this->typing();
      return held(k.code) && !typing ? 1 : 0;
    }
    return -1;
  };
  host.mapInfo = [this](ScriptEngine::Host::MapInfo& info) {
    const Session* s = FrontWith(context_, ContentPart::Map);
    if (!s) return false;
    const TileMap& grid = s->map->CellGrid();
    info.width = grid.width;
    info.height = grid.height;
    info.tileWidth = grid.tileWidth;
    info.tileHeight = grid.tileHeight;
    info.layers = s->map->LayerCount();
    info.activeLayer = s->map->activeLayer;
    return true;
  };
  for (const Extension& extension : extensions_)
    if (extension.fillHost) extension.fillHost(host);
  // The new engine takes the slot before the old one (if any) ends.
  std::unique_ptr<ScriptEngine> old = std::move(engine);
  engine = std::make_unique<ScriptEngine>(std::move(host));
  old.reset();
}

}  // namespace qrl
