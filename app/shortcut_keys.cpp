// The keyboard shortcuts' rules. See app/shortcut_keys.h. An action that the
// main menu also offers runs through the menu's entry (RunMenuEntry), so a key
// and its menu item never differ, and a key whose part of the program is not
// built yet says so in the status line as the item's tooltip does.
#include "app/shortcut_keys.h"

#include <array>
#include <string>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "app/scripting/script_module.h"
#include "app/maps/maps_module.h"
#include "app/brush_actions.h"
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
  const Session* session = app.ActiveSession();
  return app.workspace.activeView && session && session->Kind().Has(ContentPart::Map);
}

Document* ActivePicture(const App& app) {
  Session* session = app.ActiveSession();
  return app.workspace.activeView && session && !session->Kind().Has(ContentPart::Map) ? session->document.get() : nullptr;
}

// The digit alone on a map: a kept quick stamp becomes the brush.
void UseQuickStamp(App& app, int32_t slot) {
  const std::string n = std::to_string(slot);
  if (!app.mapObjects->stampLibrary.quickFilled[size_t(slot - 1)]) {
    app.SetStatus("Quick stamp " + n + " is empty: Ctrl+" + n + " keeps the brush there.");
    return;
  }
  app.strokes->edit.tileBrush = app.mapObjects->stampLibrary.quick[size_t(slot - 1)];
  app.strokes->edit.randomTilesOn = false;
  app.SetStatus("Brush: quick stamp " + n + ".");
}

bool CtrlKeys(App& app, const KeyInput& k) {
  auto down = [&](int32_t key, bool repeat = false) { return k.pressed(key, repeat); };
  const bool shift = k.shift;
  if (shift && down('n')) return app.RunCommandLine("layer.add"), true;
  if (down('n')) return RunMenuEntry(app, "File", "New image...");
  if (down('o')) return RunMenuEntry(app, "File", "Open...");
  if (shift && down('s')) return RunMenuEntry(app, "File", "Save as...");
  if (down('s')) return RunMenuEntry(app, "File", "Save"), true;
  if (down('e')) return RunMenuEntry(app, "File", "Export...");
  if (shift && down('p')) return RunMenuEntry(app, "Edit", "Command palette...");
  if (down('p')) return RunMenuEntry(app, "File", "Print...");
  if (down('c')) return RunMenuEntry(app, "Edit", "Copy", true);
  if (down('x')) return RunMenuEntry(app, "Edit", "Cut selection");
  if (down('a')) return app.RunCommandLine("select.all"), true;
  if (down('d')) return app.RunCommandLine("select.none"), true;
  if (shift && down('i')) return app.RunCommandLine("select.invert"), true;
  if (down('b')) return RunMenuEntry(app, "Select", "Selection to brush");
  if (down('v')) return RunMenuEntry(app, "Edit", shift ? "Paste as new image" : "Paste as brush");
  if (down('t')) return app.NewViewOfImage(), true;
  if (down('f')) {
    // The last filter again (with its window when Shift is held): "Repeat
    // <filter>" is the only Image entry whose label starts "Repeat ".
    return RunMenuEntry(app, "Image", shift ? "Repeat with options..." : "Repeat ", !shift), true;
  }
  if (down('w') && app.workspace.activeView) return app.workspace.pendingCloses.push_back(app.workspace.activeView), true;
  if (!shift && down('g')) return StepMapGridPreset(*app.maps), true;
  if (down('z', true)) return app.RunCommandLine(shift ? "edit.redo" : "edit.undo"), true;
  if (down('y', true)) return app.RunCommandLine("edit.redo"), true;
  if (OnMap(app) && !shift)
    for (int32_t digit = 1; digit <= 9; ++digit)
      if (down('0' + digit)) {
        app.RunCommandLine(cmd::FormatLine("tiles.quick_stamp", {{"slot", std::to_string(digit)}}));
        return true;
      }
  if (OnMap(app) && down('h')) {
    bool& focus = app.maps->layersPanel.focusActiveLayer;
    focus = !focus;
    app.SetStatus(focus ? "Focus: the other layers are dimmed (Ctrl+H again to show them as they are)." : "Focus off.");
    return true;
  }
  if (app.workspace.activeView && down('0')) return RunMenuEntry(app, "View", "Fit to window");
  if (app.workspace.activeView && down('1')) return RunMenuEntry(app, "View", "Actual pixels");
  if (down('[', true)) return RunMenuEntry(app, "Brush", "Smaller built-in brush");
  if (down(']', true)) return RunMenuEntry(app, "Brush", "Larger built-in brush");
  return false;
}

bool PlainKeys(App& app, const KeyInput& k) {
  auto down = [&](int32_t key, bool repeat = false) { return k.pressed(key, repeat); };
  const bool shift = k.shift;
  auto tool = [&app](Tool chosen) {
    app.RunCommandLine(ChooseToolLine(chosen));
    return true;
  };
  // The tools first, in this order.
  if (down('d')) return tool(Tool::Freehand);
  if (down('a')) return tool(Tool::Airbrush);
  if (down('q')) return tool(Tool::Curve);
  if (down('w')) return tool(shift ? Tool::FilledPolygon : Tool::Polygon);
  if (down('v')) return tool(Tool::Line);
  if (down('r')) return tool(shift ? Tool::FilledRectangle : Tool::Rectangle);
  if (down('c')) return tool(shift ? Tool::FilledCircle : Tool::Circle);
  if (down('e')) return tool(shift ? Tool::FilledEllipse : Tool::Ellipse);
  if (down('f')) return tool(Tool::Fill);
  if (down(',')) return tool(Tool::PickColour);
  if (down('b')) return RunMenuEntry(app, "Brush", "Pick up brush");
  if (down('s')) return tool(Tool::DottedFreehand);
  if (down('m')) return tool(shift ? Tool::MagicWand : Tool::SelectRectangle);
  if (down('l')) return tool(Tool::SelectLasso);
  if (down('p')) return tool(Tool::Pointer);
  if (down('o')) return RunMenuEntry(app, "Brush", "Outline in left colour");
  if (down('.')) return app.RunCommandLine("brush.set size=1"), true;
  if (shift && down('x')) return app.RunCommandLine("colour.swap"), true;
  if (down('x')) return RunMenuEntry(app, "Brush", "Flip horizontally");
  if (down('y')) return RunMenuEntry(app, "Brush", "Flip vertically");
  if (down('z')) return RunMenuEntry(app, "Brush", "Rotate 90 degrees");
  if (down('u')) return app.RunCommandLine("edit.undo"), true;
  if (down('j')) return app.SwapSparePage(), true;
  if (OnMap(app))
    for (int32_t digit = 1; digit <= 9; ++digit)
      if (down('0' + digit)) return UseQuickStamp(app, digit), true;
  if (Document* d = ActivePicture(app); d && d->FrameCount() >= 2) {
    const int32_t n = d->FrameCount();
    const int32_t step = down('1') ? n - 1 : down('2') ? 1 : 0;
    if (step != 0) {
      app.RunCommandLine(cmd::FormatLine("frame.go", {{"index", std::to_string((d->currentFrame + step) % n)}}));
      return true;
    }
  }
  if (down('4')) return app.TogglePlayback(), true;
  if (down(kKeyTab)) return RunMenuEntry(app, "View", "Cycle colours in this canvas");
  if (shift && down('g') && app.workspace.activeView) {
    // A map with layers: the active layer's own grid; otherwise the
    // session's grid.
    if (ToggleActiveMapLayerGrid(*app.maps)) return true;
    Session* session = app.ActiveSession();
    session->gridShown = !session->gridShown;
    return true;
  }
  if (!shift && down('g')) return RunMenuEntry(app, "View", "Pixel grid");
  if (shift && down('n')) return ToggleMapTileNumbers(*app.maps, true), true;
  if (shift && down('t')) return tool(Tool::Text);
  if (!shift && down('t')) return RunMenuEntry(app, "View", "Show transparency");
  if (HasSelection(app)) {
    // The selected pixels move by a pixel, or 8 with Shift (Up and Left win).
    const int32_t step = shift ? 8 : 1;
    const int32_t dy = down(kKeyUp, true) ? -step : down(kKeyDown, true) ? step : 0;
    const int32_t dx = down(kKeyLeft, true) ? -step : down(kKeyRight, true) ? step : 0;
    if (NudgeSelection(app, dx, dy)) return true;
  }
  if (down('[', true) || down(']', true)) {
    const Document* d = app.ActiveSession() ? app.ActiveSession()->document.get() : nullptr;
    const int32_t n = d ? std::max(1, d->PaletteSize()) : 1;
    const int32_t left = app.strokes->tools.leftColour;
    app.strokes->tools.leftColour = down('[', true) ? (left - 1 + n) % n : (left + 1) % n;
    app.strokes->tools.editSlot = app.strokes->tools.leftColour;
    return true;
  }
  if (app.workspace.activeView && (down('=', true) || down(kKeyKeypadPlus, true))) return RunMenuEntry(app, "View", "Zoom in");
  if (app.workspace.activeView && (down('-', true) || down(kKeyKeypadMinus, true)))
    return RunMenuEntry(app, "View", "Zoom out");
  return false;
}

}  // namespace

std::span<const int32_t> ShortcutKeyList() { return kKeys; }

bool RunShortcuts(App& app, const KeyInput& k) {
  if (k.textField || k.popupOpen || !k.pressed) return false;
  auto down = [&](int32_t key, bool repeat = false) { return k.pressed(key, repeat); };

  // Escape stops the scripts that run on after their last line; F9 plays the
  // last played level again.
  if (down(kKeyEscape) && !RunningScriptNames(app.scripts->engine.get()).empty()) return app.StopScripts(), true;
  if (down(kKeyF9)) return app.RunCommandLine("script.play_again"), true;
  if (app.ObjectToolKeys(k)) return true;
  // The selection transform under way: Enter applies it, Escape puts it
  // back, and the arrows move it by a pixel, or 10 with Shift (Right and Down
  // win).
  if (app.selection->transform.on) {
    // (Not in the middle of a handle drag: the drag ends first.)
    if ((down(kKeyEnter) || down(kKeyKeypadEnter)) && !app.strokes->tools.strokeActive)
      return app.ApplySelectionTransform(), true;
    if (down(kKeyEscape)) return (app.strokes->tools.strokeActive ? app.CancelStroke() : app.CancelSelectionTransform()), true;
    const int32_t step = k.shift ? 10 : 1;
    const int32_t dx = down(kKeyRight, true) ? step : down(kKeyLeft, true) ? -step : 0;
    const int32_t dy = down(kKeyDown, true) ? step : down(kKeyUp, true) ? -step : 0;
    if ((dx != 0 || dy != 0) && !app.strokes->tools.strokeActive) return NudgeSelectionTransform(app, dx, dy);
  }
  // Escape during a drag abandons it: the pixels and the history as they were.
  if (down(kKeyEscape) && app.strokes->tools.strokeActive) {
    app.CancelStroke();
    return true;
  }
  // A curve waiting for its bend or a polygon under way takes Escape, Enter
  // and Backspace (before the selection's Escape and delete).
  for (int32_t key : {kKeyEscape, kKeyEnter, kKeyKeypadEnter, kKeyBackspace})
    if (down(key) && app.strokes->PendingShapeKey(key)) return true;
  if (down(kKeyEscape) && HasSelection(app)) return app.RunCommandLine("select.none"), true;
  if (!k.ctrl && (down(kKeyDelete) || down(kKeyBackspace)) && HasSelection(app))
    return app.RunCommandLine("edit.delete"), true;
  if (down(kKeyF1)) app.shell.menuRequests.guide = true;  // the rules go on

  if (k.ctrl) return !k.alt && CtrlKeys(app, k);
  if (k.alt || app.strokes->tools.strokeActive) return false;
  return PlainKeys(app, k);
}

}  // namespace qrl
