// The keyboard shortcuts' bindings. See app/shortcut_keys.h. An action that
// the main menu also offers runs through the menu's entry (RunMenuEntry), so a
// key and its menu item never differ, and a key whose part of the program is
// not built yet says so in the status line as the item's tooltip does.
#include "app/shortcut_keys.h"

#include <array>
#include <string>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "app/scripting/script_module.h"
#include "app/maps/map_grid.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/menu_items.h"
#include "app/selection/selection_module.h"
#include "app/strokes/strokes_module.h"
#include "commands/command_line.h"

namespace qrl {

namespace {

constexpr auto kKeys = [] {
  std::array<int32_t, 26 + 10 + 6 + 14> keys{};
  size_t n = 0;
  for (int32_t c = 'a'; c <= 'z'; ++c) keys[n++] = c;
  for (int32_t c = '0'; c <= '9'; ++c) keys[n++] = c;
  for (int32_t c : {'[', ']', ',', '.', '=', '-'}) keys[n++] = c;
  for (int32_t k = kKeyEscape; k <= kKeyF9; ++k) keys[n++] = k;
  return keys;
}();

bool HasSelection(const App& app) {
  const Session* session = app.ActiveSession();
  return session && !session->selection.Empty();
}

bool OnMap(const App& app) {
  return app.workspace.activeView && FrontWith(app, ContentPart::Map);
}

Document* ActivePicture(const App& app) {
  Session* session = FrontWith(app, ContentPart::Pixels);
  return app.workspace.activeView && session ? session->document.get() : nullptr;
}

bool Applies(const App& app, KeyWhen when) {
  const PaintTools& tools = app.strokes->tools;
  switch (when) {
    case KeyWhen::Always: return true;
    case KeyWhen::View: return app.workspace.activeView != nullptr;
    case KeyWhen::Map: return OnMap(app);
    case KeyWhen::Frames: {
      const Document* d = ActivePicture(app);
      return d && d->FrameCount() >= 2;
    }
    case KeyWhen::Selection: return HasSelection(app);
    case KeyWhen::Transforming: return app.selection->transform.on && !tools.strokeActive;
    case KeyWhen::Drawing: return tools.strokeActive;
    case KeyWhen::ScriptsRunning: return !RunningScriptNames(app.scripts->engine.get()).empty();
    case KeyWhen::ObjectChosen: return app.mapObjects->ChosenForKeys().object != nullptr;
  }
  return false;
}

bool HeldAsWanted(Held wanted, bool held) { return wanted == Held::Either || (wanted == Held::Yes) == held; }

bool KeysDown(const KeyBinding& b, const KeyInput& k) {
  if (b.key == kArrowKeys)
    return k.pressed(kKeyUp, true) || k.pressed(kKeyDown, true) || k.pressed(kKeyLeft, true) ||
           k.pressed(kKeyRight, true);
  return k.pressed(b.key, b.repeats) || (b.alsoKey != 0 && k.pressed(b.alsoKey, b.repeats));
}

// ---- The bindings' arguments and words -----------------------------------

// The arrows as a move: `step` pixels a press; where two opposite arrows are
// down together, Up and Left win, or with `rightAndDownWin` Right and Down.
cmd::ArgMap Arrows(const KeyInput& k, int32_t step, bool rightAndDownWin) {
  auto down = [&k](int32_t key) { return k.pressed(key, true); };
  const int32_t forward = rightAndDownWin ? 1 : -1;
  const int32_t dx = down(rightAndDownWin ? kKeyRight : kKeyLeft)   ? forward * step
                     : down(rightAndDownWin ? kKeyLeft : kKeyRight) ? -forward * step
                                                                    : 0;
  const int32_t dy = down(rightAndDownWin ? kKeyDown : kKeyUp)   ? forward * step
                     : down(rightAndDownWin ? kKeyUp : kKeyDown) ? -forward * step
                                                                 : 0;
  return {{"dx", std::to_string(dx)}, {"dy", std::to_string(dy)}};
}

// The selection transform under way and the chosen map object move by a
// pixel, or 10 with Shift.
cmd::ArgMap TransformArrows(const App&, const KeyInput& k) { return Arrows(k, k.shift ? 10 : 1, true); }
// The selected pixels move by a pixel, or 8 with Shift.
cmd::ArgMap SelectionArrows(const App&, const KeyInput& k) { return Arrows(k, k.shift ? 8 : 1, false); }

// 1 and 2 on a picture with frames: the frame before and after, wrapping round.
cmd::ArgMap FrameStep(const App& app, int32_t step) {
  const Document& d = *ActivePicture(app);
  const int32_t n = d.FrameCount();
  return {{"index", std::to_string((d.currentFrame + step + n) % n)}};
}
cmd::ArgMap FrameBefore(const App& app, const KeyInput&) { return FrameStep(app, -1); }
cmd::ArgMap FrameAfter(const App& app, const KeyInput&) { return FrameStep(app, 1); }

// Delete on a map object: the chosen one.
cmd::ArgMap ChosenObject(const App& app, const KeyInput&) {
  return {{"id", std::to_string(uint32_t(app.mapObjects->ChosenForKeys().object->id))}};
}

cmd::ArgMap FocusFlipped(const App& app, const KeyInput&) {
  return {{"on", app.maps->layersPanel.focusActiveLayer ? "false" : "true"}};
}

std::string FocusWords(const App& app, const KeyBinding&, const cmd::Result&) {
  return app.maps->layersPanel.focusActiveLayer
             ? "Focus: the other layers are dimmed (Ctrl+H again to show them as they are)."
             : "Focus off.";
}

std::string TileNumbersWords(const App& app, const KeyBinding&, const cmd::Result&) {
  return MapTileNumbersNote(app.maps->grid.settings.numbers);
}

// The digit alone on a map: a kept quick stamp becomes the brush.
std::string QuickStampWords(const App&, const KeyBinding& b, const cmd::Result& result) {
  const std::string n(1, char(b.key));
  return result.ok ? "Brush: quick stamp " + n + "." : "Quick stamp " + n + " is empty: Ctrl+" + n + " keeps the brush there.";
}

// ---- The steps of what is being drawn --------------------------------------

bool CancelDrag(App& app, const KeyInput&) { return app.strokes->CancelStroke(), true; }

// A curve waiting for its bend or a polygon under way takes Escape, Enter and
// Backspace.
bool PendingShapeKeys(App& app, const KeyInput& k) {
  for (int32_t key : {kKeyEscape, kKeyEnter, kKeyKeypadEnter, kKeyBackspace})
    if (k.pressed(key, false) && app.strokes->PendingShapeKey(key)) return true;
  return false;
}

bool ObjectShapeKeys(App& app, const KeyInput& k) { return app.mapObjects->ObjectShapeKeys(k); }

// ---- The table ------------------------------------------------------------

KeyBinding Line(int32_t key, std::string line) {
  KeyBinding b;
  b.key = key;
  b.line = std::move(line);
  return b;
}

KeyBinding Made(int32_t key, std::string name, cmd::ArgMap (*args)(const App&, const KeyInput&)) {
  KeyBinding b = Line(key, std::move(name));
  b.args = args;
  return b;
}

KeyBinding Entry(int32_t key, std::string menu, std::string label, bool prefix = false) {
  KeyBinding b;
  b.key = key;
  b.menu = std::move(menu);
  b.label = std::move(label);
  b.prefix = prefix;
  return b;
}

KeyBinding InStroke(bool (*step)(App&, const KeyInput&)) {
  KeyBinding b;
  b.inStroke = step;
  return b;
}

KeyBinding When(KeyBinding b, KeyWhen when) {
  b.when = when;
  return b;
}

KeyBinding Shift(KeyBinding b, bool held) {
  b.shift = held ? Held::Yes : Held::No;
  return b;
}

KeyBinding Repeating(KeyBinding b) {
  b.repeats = true;
  return b;
}

KeyBinding Also(KeyBinding b, int32_t key) {
  b.alsoKey = key;
  return b;
}

KeyBinding Said(KeyBinding b, std::string (*words)(const App&, const KeyBinding&, const cmd::Result&)) {
  b.words = words;
  return b;
}

// Keys held with Ctrl (not Alt).
KeyBinding Ctrl(KeyBinding b) {
  b.ctrl = Held::Yes;
  b.alt = Held::No;
  return b;
}

// Keys alone (Shift aside), while nothing is held down.
KeyBinding Plain(KeyBinding b) {
  b.ctrl = Held::No;
  b.alt = Held::No;
  b.idle = true;
  return b;
}

std::vector<KeyBinding> MakeBindings() {
  std::vector<KeyBinding> t;
  auto digit = [](int32_t n) { return int32_t('0' + n); };

  // Whatever the modifiers. Escape stops the scripts that run on after their
  // last line; F9 plays the last played level again.
  t.push_back(When(Line(kKeyEscape, "script.stop"), KeyWhen::ScriptsRunning));
  t.push_back(Line(kKeyF9, "script.play_again"));
  // The object tool's keys on an object layer: a shape under way takes
  // Escape, Enter and Backspace; then the chosen object's Escape lets it go,
  // Delete (or Backspace) deletes it and the arrows nudge it.
  t.push_back(InStroke(ObjectShapeKeys));
  t.push_back(When(Line(kKeyEscape, "map.object_deselect"), KeyWhen::ObjectChosen));
  KeyBinding objectDelete =
      When(Also(Made(kKeyDelete, "map.object_delete", ChosenObject), kKeyBackspace), KeyWhen::ObjectChosen);
  objectDelete.ctrl = Held::No;
  t.push_back(objectDelete);
  t.push_back(When(Made(kArrowKeys, "map.object_nudge", TransformArrows), KeyWhen::ObjectChosen));
  // The selection transform under way: Enter applies it, Escape puts it back
  // and the arrows move it (not in the middle of a handle drag: the drag ends
  // first).
  t.push_back(When(Also(Line(kKeyEnter, "select.transform_apply"), kKeyKeypadEnter), KeyWhen::Transforming));
  t.push_back(When(Line(kKeyEscape, "select.transform_cancel"), KeyWhen::Transforming));
  t.push_back(When(Made(kArrowKeys, "select.nudge", TransformArrows), KeyWhen::Transforming));
  // Escape during a drag abandons it: the pixels and the history as they were.
  KeyBinding drag = InStroke(CancelDrag);
  drag.key = kKeyEscape;
  t.push_back(When(drag, KeyWhen::Drawing));
  // A curve waiting for its bend or a polygon under way takes Escape, Enter
  // and Backspace (before the selection's Escape and delete).
  t.push_back(InStroke(PendingShapeKeys));
  t.push_back(When(Line(kKeyEscape, "select.none"), KeyWhen::Selection));
  KeyBinding erase = When(Also(Line(kKeyDelete, "edit.delete"), kKeyBackspace), KeyWhen::Selection);
  erase.ctrl = Held::No;
  t.push_back(erase);
  KeyBinding guide = Line(kKeyF1, "help.guide");
  guide.goesOn = true;
  t.push_back(guide);

  // With Ctrl.
  t.push_back(Ctrl(Shift(Line('n', "layer.add"), true)));
  t.push_back(Ctrl(Entry('n', "File", "New image...")));
  t.push_back(Ctrl(Entry('o', "File", "Open...")));
  t.push_back(Ctrl(Shift(Entry('s', "File", "Save as..."), true)));
  t.push_back(Ctrl(Entry('s', "File", "Save")));
  t.push_back(Ctrl(Entry('e', "File", "Export...")));
  t.push_back(Ctrl(Shift(Entry('p', "Edit", "Command palette..."), true)));
  t.push_back(Ctrl(Entry('p', "File", "Print...")));
  t.push_back(Ctrl(Entry('c', "Edit", "Copy", true)));
  t.push_back(Ctrl(Entry('x', "Edit", "Cut selection")));
  t.push_back(Ctrl(Line('a', "select.all")));
  t.push_back(Ctrl(Line('d', "select.none")));
  t.push_back(Ctrl(Shift(Line('i', "select.invert"), true)));
  t.push_back(Ctrl(Entry('b', "Select", "Selection to brush")));
  t.push_back(Ctrl(Shift(Entry('v', "Edit", "Paste as new image"), true)));
  t.push_back(Ctrl(Shift(Entry('v', "Edit", "Paste as brush"), false)));
  t.push_back(Ctrl(When(Line('t', "window.new_view"), KeyWhen::View)));
  // The last filter again (with its window when Shift is held): "Repeat
  // <filter>" is the only Image entry whose label starts "Repeat ".
  t.push_back(Ctrl(Shift(Entry('f', "Image", "Repeat with options..."), true)));
  t.push_back(Ctrl(Shift(Entry('f', "Image", "Repeat ", true), false)));
  t.push_back(Ctrl(When(Line('w', "file.close"), KeyWhen::View)));
  t.push_back(Ctrl(Shift(Line('g', "map.grid_preset_next"), false)));
  t.push_back(Ctrl(Shift(Repeating(Line('z', "edit.redo")), true)));
  t.push_back(Ctrl(Shift(Repeating(Line('z', "edit.undo")), false)));
  t.push_back(Ctrl(Repeating(Line('y', "edit.redo"))));
  // On a map Ctrl+1-9 keeps the brush as a quick stamp.
  for (int32_t n = 1; n <= 9; ++n)
    t.push_back(Ctrl(Shift(When(Line(digit(n), cmd::FormatLine("tiles.quick_stamp", {{"slot", std::to_string(n)}})),
                                KeyWhen::Map),
                           false)));
  t.push_back(Ctrl(Said(When(Made('h', "map.focus", FocusFlipped), KeyWhen::Map), FocusWords)));
  t.push_back(Ctrl(When(Entry('0', "View", "Fit to window"), KeyWhen::View)));
  t.push_back(Ctrl(When(Entry('1', "View", "Actual pixels"), KeyWhen::View)));
  t.push_back(Ctrl(Repeating(Entry('[', "Brush", "Smaller built-in brush"))));
  t.push_back(Ctrl(Repeating(Entry(']', "Brush", "Larger built-in brush"))));

  // Alone. The tools first, in this order.
  auto tool = [](int32_t key, Tool chosen) { return Plain(Line(key, ChooseToolLine(chosen))); };
  t.push_back(tool('d', Tool::Freehand));
  t.push_back(tool('a', Tool::Airbrush));
  t.push_back(tool('q', Tool::Curve));
  t.push_back(Shift(tool('w', Tool::FilledPolygon), true));
  t.push_back(Shift(tool('w', Tool::Polygon), false));
  t.push_back(tool('v', Tool::Line));
  t.push_back(Shift(tool('r', Tool::FilledRectangle), true));
  t.push_back(Shift(tool('r', Tool::Rectangle), false));
  t.push_back(Shift(tool('c', Tool::FilledCircle), true));
  t.push_back(Shift(tool('c', Tool::Circle), false));
  t.push_back(Shift(tool('e', Tool::FilledEllipse), true));
  t.push_back(Shift(tool('e', Tool::Ellipse), false));
  t.push_back(tool('f', Tool::Fill));
  t.push_back(tool(',', Tool::PickColour));
  t.push_back(Plain(Entry('b', "Brush", "Pick up brush")));
  t.push_back(tool('s', Tool::DottedFreehand));
  t.push_back(Shift(tool('m', Tool::MagicWand), true));
  t.push_back(Shift(tool('m', Tool::SelectRectangle), false));
  t.push_back(tool('l', Tool::SelectLasso));
  t.push_back(tool('p', Tool::Pointer));
  t.push_back(Plain(Entry('o', "Brush", "Outline in left colour")));
  t.push_back(Plain(Line('.', "brush.set size=1")));
  t.push_back(Plain(Shift(Line('x', "colour.swap"), true)));
  t.push_back(Plain(Entry('x', "Brush", "Flip horizontally")));
  t.push_back(Plain(Entry('y', "Brush", "Flip vertically")));
  t.push_back(Plain(Entry('z', "Brush", "Rotate 90 degrees")));
  t.push_back(Plain(Line('u', "edit.undo")));
  t.push_back(Plain(When(Line('j', "window.spare_page"), KeyWhen::View)));
  // On a map the digits bring a quick stamp back as the brush; on a picture
  // with frames 1 and 2 step through them.
  for (int32_t n = 1; n <= 9; ++n)
    t.push_back(Plain(Said(When(Line(digit(n), cmd::FormatLine("tiles.quick_stamp",
                                                               {{"slot", std::to_string(n)}, {"use", "true"}})),
                                KeyWhen::Map),
                           QuickStampWords)));
  t.push_back(Plain(When(Made('1', "frame.go", FrameBefore), KeyWhen::Frames)));
  t.push_back(Plain(When(Made('2', "frame.go", FrameAfter), KeyWhen::Frames)));
  t.push_back(Plain(Line('4', "frame.play_toggle")));
  t.push_back(Plain(Entry(kKeyTab, "View", "Cycle colours in this canvas")));
  t.push_back(Plain(Shift(When(Line('g', "view.canvas_grid"), KeyWhen::View), true)));
  t.push_back(Plain(Shift(Entry('g', "View", "Pixel grid"), false)));
  t.push_back(Plain(Said(Shift(Line('n', "view.toggle what=tile_numbers"), true), TileNumbersWords)));
  t.push_back(Shift(tool('t', Tool::Text), true));
  t.push_back(Plain(Shift(Entry('t', "View", "Show transparency"), false)));
  t.push_back(Plain(When(Made(kArrowKeys, "select.nudge", SelectionArrows), KeyWhen::Selection)));
  t.push_back(Plain(Repeating(Line('[', "colour.step_left delta=-1"))));
  t.push_back(Plain(Repeating(Line(']', "colour.step_left delta=1"))));
  t.push_back(Plain(When(Also(Repeating(Entry('=', "View", "Zoom in")), kKeyKeypadPlus), KeyWhen::View)));
  t.push_back(Plain(When(Also(Repeating(Entry('-', "View", "Zoom out")), kKeyKeypadMinus), KeyWhen::View)));
  return t;
}

bool RunBinding(App& app, const KeyBinding& b, const KeyInput& k) {
  if (b.inStroke) return b.inStroke(app, k);
  if (!b.menu.empty()) return RunMenuEntry(app, b.menu, b.label, b.prefix);
  const std::string line = b.args ? cmd::FormatLine(b.line, b.args(app, k)) : b.line;
  if (!b.words) {
    app.RunCommandLine(line);
    return true;
  }
  const cmd::Result result = app.commands.registry.RunLine(line);
  app.SetStatus(b.words(app, b, result));
  return true;
}

}  // namespace

std::span<const int32_t> ShortcutKeyList() { return kKeys; }

const std::vector<KeyBinding>& KeyBindings() {
  static const std::vector<KeyBinding> bindings = MakeBindings();
  return bindings;
}

std::string BindingCommand(App& app, const KeyBinding& binding) {
  if (binding.inStroke) return {};
  std::string line = binding.line;
  if (!binding.menu.empty()) {
    std::vector<Menu> menus = MainMenus(app);
    const MenuEntry* entry = FindMenuEntry(menus, binding.menu, binding.label, binding.prefix);
    if (!entry) return {};
    line = entry->command;
  }
  std::string name, error;
  cmd::ArgMap args;
  if (!cmd::ParseLine(line, name, args, error)) return {};
  return name;
}

bool RunShortcuts(App& app, const KeyInput& k) {
  if (k.textField || k.popupOpen || !k.pressed) return false;
  for (const KeyBinding& b : KeyBindings()) {
    if (!HeldAsWanted(b.ctrl, k.ctrl) || !HeldAsWanted(b.shift, k.shift) || !HeldAsWanted(b.alt, k.alt)) continue;
    if (b.idle && app.strokes->tools.strokeActive) continue;
    if (b.key != 0 && !KeysDown(b, k)) continue;
    if (!Applies(app, b.when)) continue;
    if (b.goesOn) {
      RunBinding(app, b, k);
      continue;
    }
    // A step of what is being drawn that found nothing to do lets the rest look.
    const bool acted = RunBinding(app, b, k);
    if (acted || !b.inStroke) return acted;
  }
  return false;
}

}  // namespace qrl
