// The machines' windows: Systems with its system editor and the New system
// wizard (the machine dialogs are in panels/machines/machine_dialogs.cpp).
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/machines/machine_module.h"
#include "app/files/file_types.h"
#include "app/widgets.h"
#include "formats/palette_colours.h"
#include "formats/registry.h"
#include "machines/system_profile_file.h"
#include "panels/file_dialog.h"
#include "panels/palettes/palette_sections.h"
#include "panels/test_boxes.h"
#include "app/canvases/canvas_module.h"

namespace qrl {
namespace {

const ImVec4 kProblemColour(0.95f, 0.35f, 0.3f, 1.0f);

// The filter list is built once, on the first call, and kept. Import and Export of a system share
// it, so both offer the same file kinds.
const std::vector<FileType>& SystemFileTypes() {
  static const std::vector<FileType> types = [] {
    std::vector<FileType> rows;
    for (const FileFilter& f : DialogFilters(Contents(FileContent::MachineProfile), FormatUse::Any))
      rows.push_back({f.label, f.patterns});
    return rows;
  }();
  return types;
}

// The boxes of the Systems window and the wizard, written once a frame.
TestBoxes& Boxes() {
  // The sequence within a frame is fixed: SystemsWindow::Draw clears these notes, both windows add
  // to them, and DrawWizard writes the file. Calling the wizard first would write the last frame's
  // window notes.
  static TestBoxes boxes;
  return boxes;
}

void Heading(const char* text) {
  ImGui::Spacing();
  ImGui::TextUnformatted(text);
  ImGui::Separator();
}

// A text field edited through a buffer of 128 bytes: a longer text shows its
// first 127 bytes and is cut to them once edited.
bool TextField(const char* label, const char* hint, std::string& text, float width) {
  // ImGui edits a plain character array, so the text is copied in and copied back only after an
  // edit. Merely showing a longer text therefore never shortens it.
  char buffer[128];
  const size_t n = std::min(text.size(), sizeof buffer - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  ImGui::SetNextItemWidth(width);
  const bool edited = ImGui::InputTextWithHint(label, hint, buffer, sizeof buffer);
  Boxes().Item(label);
  if (edited) text = buffer;
  return edited;
}

// True only when the stored number really changes, as callers use the answer to mark a system as
// edited. With a limit of 4096 already stored, typing 9999 is clamped to 4096 and counts as no
// change. A stored value outside the limits stays as it is until someone edits it.
bool IntField(const char* label, int32_t& value, int32_t low, int32_t high, float width, int fastStep = 100) {
  ImGui::SetNextItemWidth(width);
  int v = value;
  const bool edited = ImGui::InputInt(label, &v, 1, fastStep);
  Boxes().Item(label);
  if (!edited) return false;
  v = std::clamp(v, int(low), int(high));
  if (v == value) return false;
  value = v;
  return true;
}

// The pair version of IntField: each number is clamped to the same limits, and both are stored
// together if either one differs.
bool IntPair(const char* label, int32_t& a, int32_t& b, int32_t low, int32_t high, float width) {
  ImGui::SetNextItemWidth(width);
  int v[2] = {a, b};
  const bool edited = ImGui::InputInt2(label, v);
  Boxes().Item(label);
  if (!edited) return false;
  v[0] = std::clamp(v[0], int(low), int(high));
  v[1] = std::clamp(v[1], int(low), int(high));
  if (v[0] == a && v[1] == b) return false;
  a = v[0];
  b = v[1];
  return true;
}

// `ticked` comes in by value, so callers can pass a test such as "the list isn't empty" instead of
// a stored flag. The box changes nothing by itself: on true the caller must apply `now`, or the
// tick is gone in the next frame.
bool Tick(const char* label, bool ticked, bool& now) {
  now = ticked;
  const bool clicked = ImGui::Checkbox(label, &now);
  Boxes().Item(label);
  return clicked && now != ticked;
}

// Applies to the item drawn just before it. Disabled items are included, so the explanations still
// work while a built-in system's fields are greyed out. Going through "%s" prints a percent sign
// in the text as it is.
void Tooltip(const char* text) {
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

// A width of 0 makes the button fit its label.
bool Button(const char* label, float width = 0) {
  const bool pressed = ImGui::Button(label, ImVec2(width, 0));
  Boxes().Item(label);
  return pressed;
}

// Returns true when the table's colours changed; picking another swatch alone doesn't count.
// `selected` is the caller's, so the choice lasts between frames.
bool DrawTable(App& app, SystemProfile& s, int32_t& selected, float scale) {
  bool changed = false;
  ImGui::Text("%d colours in the table", int(s.table.size()));
  // The table can have shrunk or been swapped for another system's since the last frame. With 16
  // colours the index is held to 0 to 15, and with none it becomes 0, which the check for an empty
  // table below keeps from being used.
  selected = std::clamp<int32_t>(selected, 0, std::max<int32_t>(0, int32_t(s.table.size()) - 1));
  const float size = 18 * scale;
  for (size_t i = 0; i < s.table.size(); ++i) {
    const Rgb c = s.table[i];
    // Sixteen swatches a row: indices 0, 16, 32 and so on start a new line.
    if (i % 16 != 0) ImGui::SameLine(0, 2 * scale);
    ImGui::PushID(int(i));
    if (ImGui::ColorButton("##swatch", ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f),
                           ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoAlpha, ImVec2(size, size)))
      selected = int32_t(i);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Colour %d: #%02X%02X%02X", int(i), c.r, c.g, c.b);
    if (int32_t(i) == selected)
      ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), IM_COL32(255, 255, 255, 255), 0, 0, 2 * scale);
    ImGui::PopID();
  }
  if (!s.table.empty()) {
    // This reference ends with the block, before Add, Remove and Import can move or replace the
    // table's storage.
    Rgb& c = s.table[size_t(selected)];
    float edit[3] = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
    ImGui::SetNextItemWidth(220 * scale);
    // The editor works in fractions and the table in bytes, so the result is rounded: 0.5 x 255 =
    // 127.5 is stored as 128. Comparing afterwards keeps an edit too small to alter a byte from
    // counting as a change.
    if (ImGui::ColorEdit3("Selected colour", edit)) {
      const Rgb now{uint8_t(std::lround(std::clamp(edit[0], 0.0f, 1.0f) * 255)),
                    uint8_t(std::lround(std::clamp(edit[1], 0.0f, 1.0f) * 255)),
                    uint8_t(std::lround(std::clamp(edit[2], 0.0f, 1.0f) * 255))};
      if (!(now == c)) {
        c = now;
        changed = true;
      }
    }
  }
  // The button stands first in the condition so that it is drawn even when the table is full; a
  // press then does nothing. Testing the size first would make it disappear. Remove below is built
  // the same way.
  if (Button("Add") && s.table.size() < kMaxTableColours) {
    AddTableColour(s, selected);
    changed = true;
  }
  ImGui::SameLine();
  if (Button("Remove") && !s.table.empty()) {
    RemoveTableColour(s, selected);
    changed = true;
  }
  ImGui::SameLine();
  if (Button("Import palette file...")) {
    std::string path;
    if (OpenFileDialog(app.shell.mainWindow, "Import a palette", LoadPaletteTypes(), path)) {
      std::vector<Rgb> colours;
      std::string error, note;
      // The file is read into a separate list, so a failed import leaves the table untouched and
      // only sets the message. On success the selection returns to 0, since the old index meant a
      // colour of the old table.
      if (LoadPaletteColours(path, colours, error, &note)) {
        s.table = std::move(colours);
        selected = 0;
        app.machines->systemsWindow.message =
            "Imported " + std::to_string(s.table.size()) + " colours." + (note.empty() ? "" : " " + note);
        changed = true;
      } else {
        app.machines->systemsWindow.message = error;
      }
    }
  }
  Tooltip("JASC .pal, GIMP .gpl, Lospec .hex, Adobe .act, or the colours of a PNG.");
  return changed;
}

// Edits the mode in place and returns true if anything in it changed. Several settings have no
// flag of their own: an empty colour list, a cell size of 0, a shared colour of -1 and a group
// size of 0 each mean "off".
bool DrawMode(App& app, const SystemProfile& s, ScreenMode& m, float scale) {
  bool changed = false;
  const float width = 220 * scale;
  changed |= TextField("Mode name", "", m.name, width);
  changed |= IntPair("Size in pixels", m.width, m.height, 1, 4096, width);
  const char* shapes[] = {"Square (1:1)", "Wide (2:1)", "Tall (1:2)", "Custom"};
  int shape = PixelShapeChoice(m);
  ImGui::SetNextItemWidth(width);
  // Choices 0 to 2 set the ratio: 0 gives 1:1, 1 gives 2:1 and 2 gives 1:2. Picking the shape
  // already in use is no change.
  if (ImGui::Combo("Pixel shape", &shape, shapes, 4) && shape < 3) {
    const int32_t w = shape == 1 ? 2 : 1, h = shape == 2 ? 2 : 1;
    if (w != m.pixelWidth || h != m.pixelHeight) {
      m.pixelWidth = w;
      m.pixelHeight = h;
      changed = true;
    }
  }
  // Asked again, not taken from `shape`, so the ratio fields go away in the same frame that a
  // standard shape is chosen.
  if (PixelShapeChoice(m) == 3) changed |= IntPair("Pixel width : height", m.pixelWidth, m.pixelHeight, 1, 8, width);
  changed |= IntField("Colours on screen", m.maxColours, 2, 256, width);

  bool own = false;
  if (Tick("Its own colour table", !m.colours.empty(), own)) {
    SetOwnColours(s, m, own);
    changed = true;
  }
  Tooltip("For a machine whose modes offer different colours: an image made in this mode uses this table.");
  // Tested after the tick above has been applied, so a table just added or removed shows correctly
  // at once.
  if (!m.colours.empty()) {
    const float size = 10 * scale;
    // At scale 1 a swatch takes 10 + 2 pixels, so 500 pixels hold 41 in a row. The minimum of 1
    // matters in a very narrow window, where a 0 would be a division by zero in the loop.
    const int perRow = std::max(1, int(ImGui::GetContentRegionAvail().x / (size + 2 * scale)));
    for (size_t i = 0; i < m.colours.size(); ++i) {
      if (i % size_t(perRow) != 0) ImGui::SameLine(0, 2 * scale);
      const Rgb c = m.colours[i];
      ImGui::PushID(int(i) + 1000);
      ImGui::ColorButton("##own", ImVec4(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f),
                         ImGuiColorEditFlags_NoAlpha, ImVec2(size, size));
      ImGui::PopID();
    }
    ImGui::Text("%zu colours", m.colours.size());
    ImGui::SameLine();
    // Reading the shown palette needs a view, so the button is off while none is active.
    ImGui::BeginDisabled(app.workspace.activeView == nullptr);
    if (Button("Use this image's colours")) {
      std::vector<Rgb> shown = app.canvases->ShownPalette(app.workspace.activeView);
      // A mode's table taken from an image is cut to its first 256 colours.
      if (shown.size() > 256) shown.resize(256);
      if (shown != m.colours) {
        m.colours = std::move(shown);
        changed = true;
      }
    }
    ImGui::EndDisabled();
  }

  bool cells = false;
  if (Tick("Colour cells (attribute clash)", m.cellWidth > 0 && m.cellHeight > 0, cells)) {
    SetCells(m, cells);
    changed = true;
  }
  Tooltip("For screens where each small cell can only use a few colours (ZX Spectrum, C64, MSX...).");
  // The size fields below start at 1, so typing can't bring a size down to 0 and switch the cells
  // off; that is left to the tick.
  if (m.cellWidth > 0 && m.cellHeight > 0) {
    changed |= IntPair("Cell size", m.cellWidth, m.cellHeight, 1, 64, width);
    changed |= IntField("Colours per cell", m.cellColours, 1, 16, width);
    bool shared = false;
    if (Tick("Plus one colour shared by every cell", m.sharedColour >= 0, shared)) {
      // Ticking starts with colour 0, which the field beside it can change, and unticking stores
      // -1.
      m.sharedColour = shared ? 0 : -1;
      changed = true;
    }
    if (m.sharedColour >= 0) {
      ImGui::SameLine();
      changed |= IntField("##shared", m.sharedColour, 0, 255, 80 * scale);
    }
    bool groups = false;
    if (Tick("Colours come in groups (like Spectrum BRIGHT)", m.groupSize > 0, groups)) {
      // Both values are set together: on gives groups of 8 with colour 0 free in each of them, off
      // gives 0 and -1. Leaving the free colour set without groups would leave a stray setting
      // behind.
      m.groupSize = groups ? 8 : 0;
      m.freeColour = groups ? 0 : -1;
      changed = true;
    }
    if (m.groupSize > 0) {
      changed |= IntField("Colours per group", m.groupSize, 1, 256, width);
      changed |= IntField("Colour in every group", m.freeColour, -1, 255, width);
      Tooltip("A colour that counts as part of any group (Spectrum black). -1 for none.");
      bool halves = m.halves;
      if (Tick("Ink from a group's first half, paper from its second", m.halves, halves)) {
        m.halves = halves;
        changed = true;
      }
      Tooltip("As ULAplus: each group (CLUT) is 8 inks then 8 papers, so a cell's two colours need one from each half.");
    }
  }
  return changed;
}

}  // namespace

// Draws the whole form for both kinds of system and greys it out when `editable` is false, so
// built-in ones can still be read. Returns true when something changed, and never for a system
// that isn't editable. Nothing is saved here; the caller turns the answer into the dirty mark.
bool SystemsWindow::DrawEditor(App& app, SystemProfile& s, bool editable) {
  const float scale = app.shell.dpiScale, width = 220 * scale;
  bool changed = false;
  ImGui::BeginDisabled(!editable);
  Heading("Machine");
  changed |= TextField("Maker or family", "e.g. Sinclair", s.group, width);
  changed |= TextField("Name", "e.g. ZX Spectrum", s.name, width);
  const char* exports[] = {"None", "ZX Spectrum screens", "ZX Spectrum Next", "Commodore 64", "Atari ST (Degas)"};
  int choice = ExportsChoice(s.exports);
  ImGui::SetNextItemWidth(width);
  // Comparing the export set with the one the choice stands for keeps a repeated pick of the same
  // entry from marking the system as edited.
  if (ImGui::Combo("Native exports", &choice, exports, 5) && s.exports != ExportsOfChoice(choice)) {
    s.exports = ExportsOfChoice(choice);
    changed = true;
  }
  Tooltip("Which of File > Export for's machine formats suit this system.");
  if (ImGui::CollapsingHeader("For this machine, in the Export window")) {
    ImGui::TextWrapped("Ticked formats head the Export window's list (none ticked: the formats made for this machine).");
    // The export table is not in the program yet: the formats this machine
    // already names are listed, and unticking one removes it.
    std::vector<std::string> names = s.exportFormats;
    names.erase(std::unique(names.begin(), names.end()), names.end());
    // Goes over a copy of the names, because unticking one erases it from s.exportFormats and
    // would upset a loop over that list.
    for (const std::string& name : names) {
      // Starts ticked every frame, since a name is listed only while the system holds it.
      // Unticking removes every copy of the name, and the row is gone in the next frame.
      bool ticked = true;
      if (ImGui::Checkbox(name.c_str(), &ticked) && !ticked) {
        s.exportFormats.erase(std::remove(s.exportFormats.begin(), s.exportFormats.end(), name), s.exportFormats.end());
        changed = true;
      }
    }
  }

  Heading("Colours");
  changed |= DrawColourDepthEditor(s, true, scale);
  // Tested after the depth editor, which may have changed the model, so the table appears or goes
  // in the same frame.
  if (s.model == ColourModel::Table) changed |= DrawTable(app, s, editorColour, scale);

  Heading("Screen modes");
  // The remembered mode may come from a system with more modes: with 3 modes an old index of 5
  // becomes 2.
  editorMode = std::clamp<int32_t>(editorMode, 0, std::max<int32_t>(0, int32_t(s.modes.size()) - 1));
  ImGui::BeginChild("modes", ImVec2(width, ImGui::GetTextLineHeightWithSpacing() * 5), true);
  // The part after ## isn't shown but goes into ImGui's ID, so two modes with the same name can
  // still be selected separately.
  for (size_t i = 0; i < s.modes.size(); ++i)
    if (ImGui::Selectable((s.modes[i].name + "##mode" + std::to_string(i)).c_str(), int32_t(i) == editorMode))
      editorMode = int32_t(i);
  ImGui::EndChild();
  if (Button("Add mode") && s.modes.size() < kMaxScreenModes) {
    AddScreenMode(s, editorMode);
    changed = true;
  }
  ImGui::SameLine();
  // Needs at least two modes, so deleting can't leave the system without one.
  if (Button("Delete mode") && s.modes.size() >= 2) {
    DeleteScreenMode(s, editorMode);
    changed = true;
  }
  // The index isn't clamped again after Add and Delete, so both must leave editorMode inside the
  // list.
  if (!s.modes.empty()) changed |= DrawMode(app, s, s.modes[size_t(editorMode)], scale);
  ImGui::EndDisabled();
  return changed && editable;
}

// Must run before DrawWizard in a frame, and also while the window is closed: it clears the notes
// at the start, and the wizard writes them out. The window edits a working copy, `edit`, and
// changes reach the stored system through the Save button.
void SystemsWindow::Draw(App& app) {
  TestBoxes& boxes = Boxes();
  boxes.Clear();
  if (open) {
    const float scale = app.shell.dpiScale;
    ImGui::SetNextWindowSize(ImVec2(820 * scale, 600 * scale), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Systems", &open)) {
      // Done twice: here for changes made outside the window, and again after the list, where a
      // click or an import can change the selection. Without the second call the editor would draw
      // one frame with the earlier system's copy.
      SyncEditCopy(*app.machines);
      const float row = ImGui::GetFrameHeightWithSpacing();
      // The list as wide as the longest name in it.
      float widest = 0;
      for (const SystemProfile& system : app.machines->systems)
        widest = std::max(widest, ImGui::CalcTextSize(system.FullName().c_str()).x);
      ImGui::BeginChild("left", ImVec2(ListWidthFor(widest, 250 * scale), 0));
      ImGui::BeginChild("list", ImVec2(0, -row), true);
      bool builtInShown = false, userShown = false;
      for (size_t i = 0; i < app.machines->systems.size(); ++i) {
        // A system with a file path is the user's own, and one with an empty path is built in.
        const bool user = i < app.machines->paths.size() && !app.machines->paths[i].empty();
        // Each heading is printed once, above the first row of its kind. This reads properly only
        // if the systems are kept grouped, built-in ones and the user's own apart.
        if (!user && !builtInShown) {
          ImGui::TextDisabled("Built in");
          builtInShown = true;
        }
        if (user && !userShown) {
          ImGui::TextDisabled("Yours");
          userShown = true;
        }
        const std::string name = app.machines->systems[i].FullName();
        if (ImGui::Selectable((name + "##system" + std::to_string(i)).c_str(), int32_t(i) == selected))
          Select(*app.machines, int32_t(i));
        // Scrolls once for each new selection. Doing it every frame would pull the list back
        // whenever the user scrolled away.
        if (int32_t(i) == selected && selected != listedSelection) {
          ImGui::SetScrollHereY();  // an action chose it: bring it into view
          listedSelection = selected;
        }
        boxes.Item("system " + name);
      }
      ImGui::EndChild();
      if (Button("New (guided)...")) NewDefault();
      ImGui::SameLine();
      if (Button("Import...")) {
        std::string path;
        if (OpenFileDialog(app.shell.mainWindow, "Import a system", SystemFileTypes(), path)) Import(*app.machines, path);
      }
      ImGui::EndChild();
      SyncEditCopy(*app.machines);

      ImGui::SameLine();
      ImGui::BeginChild("right", ImVec2(0, 0));
      // Leaves two rows free at the bottom, for the buttons and for the message line, so both stay
      // in view while the form scrolls.
      ImGui::BeginChild("editor", ImVec2(0, -row * 2), false);
      const bool user = IsUserMachine(*app.machines);
      if (!user) ImGui::TextWrapped("Built-in systems can't be changed. Duplicate one to make your own version.");
      // Set but never cleared here, so a later frame without edits doesn't lose the mark.
      if (DrawEditor(app, edit, user)) dirty = true;
      ImGui::EndChild();
      if (user) {
        ImGui::BeginDisabled(!CanSave(*app.machines));
        if (Button("Save")) Save(*app.machines);
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (Button("Export...")) {
          // The suggested name goes in through the same variable that brings back the chosen path.
          std::string path = ExportFileName();
          if (SaveFileDialog(app.shell.mainWindow, "Export a system", SystemFileTypes(), "qrlsystem", path)) Export(path);
        }
        ImGui::SameLine();
        // The button only leaves a request, because ImGui ties a popup to the ID level it is
        // opened at. This is inside two children, while the popup is begun in the window itself,
        // so opening it here would not match.
        if (Button("Delete...")) askDelete = true;
        ImGui::SameLine();
      }
      if (Button(user ? "Duplicate" : "Duplicate to customise")) Duplicate(*app.machines);
      bool red = false;
      const std::string line = BottomLine(*app.machines, red);
      if (red)
        ImGui::TextColored(kProblemColour, "%s", line.c_str());
      else if (!line.empty())
        ImGui::TextUnformatted(line.c_str());
      ImGui::EndChild();

      if (askDelete) {
        ImGui::OpenPopup("Delete system");
        askDelete = false;
      }
      if (ImGui::BeginPopupModal("Delete system", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        boxes.out << "asking delete\n";
        ImGui::Text("Delete %s?", edit.FullName().c_str());
        ImGui::TextUnformatted("Images made with it keep working: each image carries its own copy.");
        if (Button("Delete", 100 * scale)) {
          Delete(*app.machines);
          ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (Button("Cancel") || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape))) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
      }
    }
    // Called even when Begin returned false, as ImGui requires for a collapsed window.
    ImGui::End();
  }
  if (boxes.on) {
    boxes.out << "open " << open << "\nselected " << selected << "\ndirty " << dirty << "\nmessage "
              << message << "\nstatus " << app.shell.status.text << "\nnew-image " << (app.shell.newImage.open || app.shell.newImage.shown)
              << "\nwizard-step " << wizardStep << "\n";
    for (size_t i = 0; i < app.machines->systems.size(); ++i)
      boxes.out << "system " << (app.machines->paths[i].empty() ? "built-in " : "user ")
                << app.machines->systems[i].FullName() << "\n";
  }
}

// Must run every frame after Draw, whether or not the wizard is showing. It works on newSystem,
// separate from the window's edit copy, so cancelling leaves the list of systems as it was.
void SystemsWindow::DrawWizard(App& app) {
  TestBoxes& boxes = Boxes();
  const float scale = app.shell.dpiScale, width = 260 * scale;
  if (wizardOpen) {
    // A one-time request: cleared as it is taken, so the popup isn't opened again each frame and
    // can be closed.
    wizardOpen = false;
    message.clear();
    ImGui::OpenPopup("New system");
  }
  ImGui::SetNextWindowSize(ImVec2(600 * scale, 0));
  if (!ImGui::BeginPopupModal("New system", nullptr, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoSavedSettings)) {
    // With no wizard on show the notes from Draw still have to reach the file, so this early
    // return writes them as well.
    boxes.Write("systems.txt");
    return;
  }
  boxes.out << "wizard open\n";
  SystemProfile& s = newSystem;
  // The steps below edit the first mode through a reference, so one must exist. Nothing may add or
  // remove modes while that reference is in use.
  if (s.modes.empty()) s.modes.push_back(StandardScreenMode());
  ScreenMode& mode = s.modes[0];
  // The step picks one of the five titles, so it must stay within 0 to 4.
  wizardStep = std::clamp(wizardStep, 0, 4);
  const char* titles[] = {"What is it called?", "Where do its colours come from?", "What does its screen look like?",
                          "Can each part of the screen use any colour?", "Ready"};
  ImGui::Text("Step %d of 5", wizardStep + 1);
  Heading(titles[wizardStep]);
  switch (wizardStep) {
    case 0:
      TextField("Name", "e.g. Wonder 8", s.name, width);
      TextField("Maker or family (optional)", "e.g. Acme", s.group, width);
      break;
    case 1: {
      if (ImGui::RadioButton("Any colour, built from levels of red, green and blue", s.model != ColourModel::Table))
        s.model = ColourModel::Bits;
      boxes.Item("Any colour");
      ImGui::TextDisabled("Like the Amiga, Atari ST, Spectrum Next, Mega Drive or a PC.");
      if (s.model == ColourModel::Bits) {
        ImGui::SetNextItemWidth(width);
        ImGui::SliderInt("Bits per channel", &s.bits, 1, 8);
        // A slider without the clamp flag accepts a typed number beyond its ends. The limit keeps
        // the shift below sensible.
        s.bits = std::clamp(s.bits, 1, 8);
        // 3 bits give 8 levels and 8 x 8 x 8 = 512 colours; 8 bits give 256 levels and 16,777,216
        // colours.
        const long long levels = 1LL << s.bits;
        ImGui::Text("%lld levels each: %lld colours to choose from.", levels, levels * levels * levels);
      }
      if (ImGui::RadioButton("A fixed set of colours", s.model == ColourModel::Table)) s.model = ColourModel::Table;
      boxes.Item("A fixed set of colours");
      ImGui::TextDisabled("Like the ZX Spectrum, C64 or Amstrad CPC: only these colours exist.");
      if (s.model == ColourModel::Table) {
        if (Button("Import a palette file...")) {
          std::string path;
          if (OpenFileDialog(app.shell.mainWindow, "Import a palette", LoadPaletteTypes(), path))
            WizardImportPalette(path);
        }
        ImGui::Text("%d colours", int(s.table.size()));
        ImGui::TextUnformatted(
            "JASC .pal, GIMP .gpl, Lospec .hex, Adobe .act, or a PNG showing the colours.\n"
            "You can also fine-tune the colours later in File > Systems.");
      }
      break;
    }
    case 2: {
      ImGui::TextUnformatted("Common sizes:");
      const int sizes[][2] = {{256, 192}, {320, 200}, {320, 256}, {160, 200}, {256, 224}, {640, 256}, {640, 480}};
      for (int i = 0; i < 7; ++i) {
        if (i % 4 != 0) ImGui::SameLine();
        char label[32];
        std::snprintf(label, sizeof label, "%dx%d", sizes[i][0], sizes[i][1]);
        // A preset fills in the size before the field below is drawn, so the field shows it at
        // once and can still fine-tune it.
        if (Button(label)) {
          mode.width = sizes[i][0];
          mode.height = sizes[i][1];
        }
      }
      IntPair("Size in pixels", mode.width, mode.height, 1, 4096, width);
      ImGui::TextUnformatted("Pixel shape:");
      const char* shapes[] = {"Square", "Wide (2:1)", "Tall (1:2)"};
      const int shape = PixelShapeChoice(mode);
      for (int i = 0; i < 3; ++i) {
        ImGui::SameLine();
        // A ratio that is none of these three leaves all the buttons unset, and picking one
        // replaces it.
        if (ImGui::RadioButton(shapes[i], shape == i)) {
          mode.pixelWidth = i == 1 ? 2 : 1;
          mode.pixelHeight = i == 2 ? 2 : 1;
        }
      }
      IntField("Colours on screen at once", mode.maxColours, 2, 256, width);
      TextField("Name of this screen mode", "", mode.name, width);
      break;
    }
    case 3: {
      const char* choices[] = {"Yes, any pixel can be any colour", "No: 8 x 8 cells of 2 colours (like the ZX Spectrum)",
                               "No: 4 x 8 cells of 3 colours plus a shared background (like C64 multicolour)",
                               "No: something else"};
      for (int i = 0; i < 4; ++i) {
        if (ImGui::RadioButton(choices[i], wizardCells == i)) SetWizardCells(i);
        boxes.Item(choices[i]);
      }
      // The other answers stand for fixed layouts, so cell fields are offered just for "something
      // else".
      if (wizardCells == 3) {
        IntPair("Cell size", mode.cellWidth, mode.cellHeight, 1, 64, width);
        IntField("Colours per cell", mode.cellColours, 1, 16, width);
      }
      ImGui::TextUnformatted("Quorel then shows clashes and can paint like the real hardware.");
      break;
    }
    default:
      ImGui::TextUnformatted(s.FullName().c_str());
      ImGui::TextUnformatted(s.DescribeColours().c_str());
      ImGui::TextUnformatted(DescribeMode(mode).c_str());
      ImGui::TextUnformatted("More screen modes, export formats and colour tweaks: File > Systems.");
      break;
  }

  // Checked after the step's fields, so it judges what was typed in this frame. While there is a
  // problem, Next and Create are disabled but Back and Cancel still work.
  const std::string problem = WizardProblem(*app.machines);
  if (!problem.empty())
    ImGui::TextColored(kProblemColour, "%s", problem.c_str());
  else if (wizardStep == 1 && !message.empty())
    ImGui::TextUnformatted(message.c_str());
  else
    ImGui::NewLine();
  boxes.out << "problem " << problem << "\n";

  const float buttonWidth = 110 * scale;
  ImGui::BeginDisabled(wizardStep == 0);
  // The step changes at once, so the code below already sees the new one: going back from the last
  // step draws Next, not Create, in the same frame.
  if (Button("Back", buttonWidth)) --wizardStep;
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(!problem.empty());
  if (wizardStep < 4) {
    if (Button("Next", buttonWidth)) ++wizardStep;
  } else if (Button("Create", buttonWidth) && WizardCreate(*app.machines)) {
    // Reached only when WizardCreate succeeds. If it returns false, the wizard stays open with the
    // answers still in place.
    app.SaveSettingsNow();
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndDisabled();
  ImGui::SameLine();
  if (Button("Cancel", buttonWidth) || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape)))
    ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  boxes.Write("systems.txt");
}

}  // namespace qrl
