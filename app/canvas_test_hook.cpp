// Driving the canvas windows from a test that runs the real program: a known
// picture to open, and a folder through which the test reads what the windows
// show and asks for a few actions. Nothing here runs unless the environment
// names it.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/palettes/palette_module.h"
#include "app/files/files_module.h"
#include "app/online/online_module.h"
#include "app/picture/picture_module.h"
#include "app/playback.h"
#include "app/plugins/plugin_module.h"
#include "app/scripting/script_module.h"
#include "app/maps/maps_module.h"
#include "app/map_objects/map_objects_module.h"
#include "app/canvas_window.h"
#include "app/machines/machine_module.h"
#include "app/palettes/colour_cycling.h"
#include "app/content_kind.h"
#include "app/sprites/sprite_module.h"
#include "document/colour_modes.h"
#include "document/project_file.h"
#include "machines/builtin_systems.h"
#include "app/palettes/copper_window.h"
#include "app/canvases/canvas_module.h"
#include "app/tilesets/tilesets_module.h"

namespace qrl {

// Tools, brushes, recording and dumps for the painting tests (app/paint_test_hook.cpp).
bool RunPaintTestCommand(App& app, const std::string& verb, std::istream& words);
// The palette's windows (app/palettes/palette_test_hook.cpp).
bool RunPaletteTestCommand(PalettePanel& panel, Session* active, const std::string& verb, std::istream& words);
std::string PaletteTestState(const PalettePanel& panel);
// The Convert window (app/convert_test_hook.cpp).
bool RunConvertTestCommand(App& app, const std::string& verb, std::istream& words);
std::string ConvertTestState(const App& app);
// The map object tool (app/map_objects/map_object_test_hook.cpp).
bool RunObjectToolTestCommand(MapObjectModule& objects, MapModule& maps, Session* session, const std::string& verb,
                              std::istream& words);

std::unique_ptr<Document> MakeTestPicture() {
  ScreenMode mode;
  mode.width = 16;
  mode.height = 16;
  auto d = MakeDocument(SystemProfile{}, mode);
  d->palettes[0].colours.resize(256);
  for (int i = 0; i < 256; ++i)
    d->palettes[0].colours[size_t(i)] = {uint8_t((i % 16) * 16 + 8), uint8_t((i / 16) * 16 + 8), 100};
  d->seeThrough = 0;
  d->layers[0].pixels.resize(256);
  for (int i = 0; i < 256; ++i) d->layers[0].pixels[size_t(i)] = uint8_t(i);
  return d;
}

namespace {

// A picture of 32 x 16 on the second built-in machine (colour cells of 8 x 8,
// two colours each, one brightness): white, with three colours in the first
// cell, bright and normal colours in the second and a blue stripe across the
// third, so three of its eight cells clash.
std::unique_ptr<Document> MakeClashPicture() {
  const SystemProfile& machine = BuiltInSystems()[1];
  ScreenMode mode = machine.modes[0];
  mode.width = 32;
  mode.height = 16;
  auto d = MakeDocument(machine, mode);
  std::vector<uint8_t>& pixels = d->layers[0].pixels;
  pixels.assign(size_t(32) * 16, 7);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      if (x < 3) pixels[size_t(y) * 32 + size_t(x)] = 1;
      if (x >= 5) pixels[size_t(y) * 32 + size_t(x)] = 2;
      if (y > 3) pixels[size_t(y) * 32 + 8 + size_t(x)] = 10;
      pixels[size_t(y + 8) * 32 + 16 + size_t(x)] = x == y ? 12 : 1;
    }
  return d;
}

// A true-colour picture of 48 x 32 with far more colours than a palette
// holds: red across, green down, blue in a checked pattern.
std::unique_ptr<Document> MakePhotoPicture() {
  auto d = DocumentFromImage(48, 32);
  ToTrueColour(*d);
  std::vector<uint32_t>& rgba = d->layers[0].rgba;
  rgba.assign(size_t(48) * 32, 0);
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 48; ++x)
      rgba[y * 48 + x] = (x * 5 + 8) | (y * 7 + 16) << 8 | ((x ^ y) * 8 % 256) << 16 | 0xFFu << 24;
  return d;
}

// A job for the Working window: reports `fraction` of its one stage until a
// stop is asked (then it lingers `linger` seconds before it returns, so that
// "Stopping..." shows) or, when `seconds` is above 0, until that time has
// passed; then its finishing function says so in the status line.
Work TestJob(App& app, double fraction, double linger, double seconds, bool thenNewImage) {
  return [&app, fraction, linger, seconds, thenNewImage](Progress& progress) -> Finish {
    using Clock = std::chrono::steady_clock;
    progress.SetStage("Counting slowly", 0.0f, 1.0f);
    const Clock::time_point start = Clock::now();
    while (seconds <= 0 || std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
      if (!progress.Report(fraction)) {
        std::this_thread::sleep_for(std::chrono::duration<double>(linger));
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return [&app, thenNewImage] {
      app.SetStatus("The test job is done.");
      if (thenNewImage) app.shell.newImage.open = true;  // a window the job's end opens
    };
  };
}

void WriteBox(std::ostream& out, const ScreenBox& box) {
  out << " " << box.x0 << " " << box.y0 << " " << box.x1 << " " << box.y1;
}

}  // namespace

namespace {

// Test commands for the views, the files and the background jobs; false
// for a verb that is not one of them.
bool RunViewTestCommand(App& app, const std::string& verb, std::istream& words) {
  if (verb == "new-view") {
    app.canvases->NewViewOfImage();
  } else if (verb == "fit") {
    if (app.workspace.activeView) app.workspace.activeView->fitRequest = true;
  } else if (verb == "job") {
    // "job FRACTION LINGER SECONDS [new-image]": with new-image, the New
    // image dialog opens when the job ends.
    double fraction = 0, linger = 0, seconds = 0;
    std::string then;
    words >> fraction >> linger >> seconds >> then;
    app.StartJob("Test job", TestJob(app, fraction, linger, seconds, then == "new-image"));
  } else if (verb == "grid") {
    // "grid W H" shows the active canvas's grid of W x H cells; "grid off" hides it.
    std::string first;
    words >> first;
    if (Session* session = app.ActiveSession()) {
      session->gridShown = first != "off";
      if (session->gridShown) {
        session->gridWidth = std::atoi(first.c_str());
        words >> session->gridHeight;
      }
    }
  } else if (verb == "focus") {
    // "focus ID FRAMES": the App asks to keep view ID in front for FRAMES frames.
    int32_t id = 0, frames = 0;
    words >> id >> frames;
    for (const auto& v : app.workspace.views)
      if (v->id == id) {
        app.workspace.focusView = v.get();
        app.workspace.focusFrames = frames;
      }
  } else if (verb == "run") {
    std::string line;
    std::getline(words >> std::ws, line);
    app.RunCommandLine(line);
  } else if (verb == "save") {
    app.SaveSession(app.ActiveSession());
  } else if (verb == "save-as") {
    app.SaveSessionAs(app.ActiveSession());
  } else if (verb == "open") {
    app.files->OpenWithDialog();
  } else if (verb == "open-recent") {
    size_t index = 0;
    words >> index;
    if (index < app.settings.recent.size()) app.OpenFile(app.settings.recent[index]);
  } else if (verb == "close") {
    if (app.workspace.activeView) app.workspace.pendingCloses.push_back(app.workspace.activeView);
  } else if (verb == "clock-ahead") {
    // Moves the autosave's clock on, as if that many seconds had passed.
    double seconds = 0;
    words >> seconds;
    app.files->autosave.lastAutosave -= seconds;
  } else if (verb == "new-image") {
    app.shell.newImage.open = true;
  } else {
    return false;
  }
  return true;
}

// Test commands that open or arrange windows (the map dialogs, the script
// console, a docked panel) and that read what a view shows.
bool RunWindowTestCommand(App& app, const std::string& verb, std::istream& words) {
  if (verb == "change-tile-set") {
    // The Change the tile set dialog, with the first other palette
    // picture chosen.
    app.maps->changeTileSet.tileSetId = 0;
    for (const auto& s : app.workspace.sessions)
      if (WithPart(s.get(), ContentPart::Pixels) && !s->Head().IsTrueColour() &&
          !app.maps->changeTileSet.tileSetId && app.ActiveSession() &&
          app.ActiveSession()->map && s->tileSetHandle != app.ActiveSession()->map->tileSet)
        app.maps->changeTileSet.tileSetId = s->id;
    app.maps->changeTileSet.openRequest = true;
  } else if (verb == "superimpose") {
    // The Superimpose maps dialog for the active map and the last other map.
    if (Session* target = app.ActiveSession()) {
      for (const auto& s : app.workspace.sessions)
        if (WithPart(s.get(), ContentPart::Map) && s.get() != target) app.maps->superimpose.otherId = s->id;
      app.maps->superimpose.targetId = target->id;
      app.maps->superimpose.request = true;
    }
  } else if (verb == "picture") {
    // "picture PATH": the active view's picture as raw RGBA bytes.
    std::string path;
    std::getline(words >> std::ws, path);
    const std::vector<uint8_t> rgba = app.canvases->ViewPictureRgba(app.workspace.activeView);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(rgba.data()),
                                                std::streamsize(rgba.size()));
  } else if (verb == "menu") {
    // "menu MENU/LABEL": chooses an entry of the main menus as a click would.
    std::string path;
    std::getline(words >> std::ws, path);
    const size_t slash = path.find('/');
    if (slash != std::string::npos) RunMenuEntry(app, path.substr(0, slash), path.substr(slash + 1));
  } else if (verb == "console-dock") {
    // "console-dock ID AREA": moves a script console window to its
    // other area ("Upper" or "Lower"), as its tab's menu does.
    std::string id, area;
    words >> id >> area;
    if (DockLayout* layout = app.scripts->consoleView.layout) {
      layout->Dock(id, DockAreaFromName(area, DockShape::Console));
      layout->Focus(id);
      app.scripts->consoleView.layoutChanged = true;
    }
  } else if (verb == "console-wrap") {
    // "console-wrap 0|1": Options > Word wrap.
    int on = 0;
    words >> on;
    app.scripts->consoleView.setWrap = on;
  } else if (verb == "ham-values") {
    // "ham-values PATH": the active view's HAM look as the machine holds
    // it: the depth (one byte, 0 for none), the base colours (red, green,
    // blue each), then one value a pixel.
    std::string path;
    std::getline(words >> std::ws, path);
    std::vector<uint8_t> bytes(1, 0);
    if (const View* view = app.workspace.activeView; view && view->session && view->session->document) {
      const int32_t depth = HamLookDepth(app.machines->hamLook.show, view->session->document->hamDepth,
                                         WithPart(view->session, ContentPart::Pixels) != nullptr);
      std::vector<Rgb> base;
      const std::vector<uint8_t> values = depth ? HamLookValues(*app.machines, *view, depth, base) : std::vector<uint8_t>{};
      bytes[0] = uint8_t(depth);
      for (const Rgb& c : base) bytes.insert(bytes.end(), {c.r, c.g, c.b});
      bytes.insert(bytes.end(), values.begin(), values.end());
    }
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                std::streamsize(bytes.size()));
  } else if (verb == "panel") {
    // "panel NAME": brings a docked panel's tab to the front.
    std::string name;
    std::getline(words >> std::ws, name);
    app.shell.menuRequests.panelToFront = name;
  } else {
    return false;
  }
  return true;
}

// Test commands for the machine windows, colour cycling and the frames.
bool RunMachineTestCommand(App& app, const std::string& verb, std::istream& words) {
  if (verb == "systems") {
    app.machines->systemsWindow.open = true;
  } else if (verb == "copper") {
    // "copper on|off": the Copper window shown, and row 8 of the test
    // picture (colours 129 to 143) turned yellow from line 8 down, or the
    // copper switched off; each one undo step, as the window makes them.
    std::string how;
    words >> how;
    app.palettes->copperWindow.shown = true;
    if (Session* session = app.ActiveSession()) {
      CopperList list = session->Head().copper;
      list.on = how != "off";
      for (int32_t x = 1; x < 16 && list.on; ++x)
        list.changes.push_back(CopperChange::ColourChange(8, 128 + x, {255, 255, 0}));
      app.palettes->EditCopper(*session, list.on ? "Add copper change" : "Copper off", list);
    }
  } else if (verb == "cycling") {
    // "cycling": the Colour cycling panel in front with two new ranges,
    // from the left colour 1 to the right colour 15 and a colour list.
    app.shell.menuRequests.panelToFront = "Colour cycling";
    if (Session* session = app.ActiveSession()) {
      app.strokes->tools.leftColour = 1;
      app.strokes->tools.rightColour = 15;
      app.palettes->AddCycleStep(*session, 0, NewCycleKind::Range);
      app.palettes->AddCycleStep(*session, 0, NewCycleKind::ColourList);
    }
  } else if (verb == "frames") {
    // "frames N" gives the active picture N frames.
    int32_t count = 0;
    words >> count;
    if (Session* session = app.ActiveSession())
      while (session->document->FrameCount() < count) session->document->AddFrame(session->document->FrameCount(), true);
  } else if (verb == "onion") {
    // "onion B A" shows B frames before and A after the current one.
    words >> app.picture->onionSkins.before >> app.picture->onionSkins.after;
  } else {
    return false;
  }
  return true;
}

// Test commands that add a fixture canvas or write a canvas out as a project.
bool RunFixtureTestCommand(App& app, const std::string& verb, std::istream& words) {
  if (verb == "fixture") {
    // "fixture clashes": a new canvas "Clash picture" whose colour cells clash;
    std::string which;
    words >> which;
    // "fixture photo": a new true-colour canvas "Photo".
    if (which == "clashes" || which == "photo") {
      Session* session = app.AddSession(which == "photo" ? MakePhotoPicture() : MakeClashPicture());
      session->name = which == "photo" ? "Photo" : "Clash picture";
      app.NewView(session);
    }
  } else if (verb == "project") {
    // "project ID PATH": canvas ID's picture as project bytes at PATH, and
    // its undo steps' labels, one a line, at PATH.history.
    int32_t id = 0;
    std::string path;
    words >> id;
    std::getline(words >> std::ws, path);
    for (const auto& s : app.workspace.sessions) {
      if (s->id != id || !s->document) continue;
      std::vector<uint8_t> bytes;
      std::string error;
      WriteProject(*s->document, bytes, error);
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      std::ofstream history(path + ".history");
      for (const auto& step : s->undo.UndoList()) history << step.label << "\n";
    }
  } else {
    return false;
  }
  return true;
}

// A benchmark that times the program while it plays asks the test folder to
// rest for a while (`quiet SECONDS`), so that writing the state file and
// looking for commands every frame is not timed with the program: meanwhile
// the frames drawn and the distinct frames of the played picture they showed
// are only counted (commands wait for the end), and once the time is up the
// state file says so ("quiet DRAWN SHOWN").
struct QuietState {
  std::chrono::steady_clock::time_point until{};
  bool quiet = false;
  uint64_t drawn = 0;
  std::vector<bool> shown;
  uint64_t shownCount = 0;
  std::string line;  // the last quiet time's counts
};

QuietState g_quiet;

// True while the state file rests; the frame is counted then.
bool NoteQuietFrame(App& app) {
  if (!g_quiet.quiet) return false;
  if (std::chrono::steady_clock::now() >= g_quiet.until) {
    g_quiet.quiet = false;
    g_quiet.line = "quiet " + std::to_string(g_quiet.drawn) + " " + std::to_string(g_quiet.shownCount) + "\n";
    return false;
  }
  ++g_quiet.drawn;
  const Playback& playback = app.picture->playback;
  if (playback.playing && playback.session && playback.session->document) {
    const int32_t frame = playback.session->document->currentFrame;
    if (frame >= 0) {
      if (size_t(frame) >= g_quiet.shown.size()) g_quiet.shown.resize(size_t(frame) + 1);
      if (!g_quiet.shown[size_t(frame)]) ++g_quiet.shownCount, g_quiet.shown[size_t(frame)] = true;
    }
  }
  return true;
}

// Test commands for the program as a whole: running out of memory (the
// commands file `taken` goes first), a whole-window redraw, a screenshot,
// a rest of the state file.
bool RunProgramTestCommand(App& app, const std::string& verb, std::istream& words,
                           const std::filesystem::path& taken) {
  if (verb == "out-of-memory") {
    // As an operation that runs out of memory partway through a frame.
    std::error_code ec;
    std::filesystem::remove(taken, ec);
    throw std::bad_alloc();
  } else if (verb == "redraw-window") {
    // This frame draws the whole window, as after the window was uncovered.
    app.shell.frameState.redrawWindow = true;
  } else if (verb == "quiet") {
    double seconds = 0;
    words >> seconds;
    g_quiet = QuietState{};
    g_quiet.quiet = seconds > 0;
    g_quiet.until = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(std::max(0.0, seconds)));
  } else if (verb == "screenshot") {
    std::string path;
    std::getline(words >> std::ws, path);
    if (app.shell.hooks.captureScreenshot) app.shell.hooks.captureScreenshot(path);
  } else {
    return false;
  }
  return true;
}

// The views as last drawn, the canvases, and the boxes of the windows the
// tests click.
void WriteViewState(std::ostream& out, App& app) {
  out << "frame " << app.workspace.canvasFrame << "\n";
  // Frames that playback alone asked for and that kept the last frame's interface.
  out << "kept " << app.shell.frameState.keptFrames << "\n";
  // Frames shown while a picture plays that redrew it whole, and in parts.
  out << "played " << app.shell.frameState.playedWhole << " " << app.shell.frameState.playedInParts << "\n";
  for (const auto& v : app.workspace.views) {
    out << "view " << v->id << " active " << (app.workspace.activeView == v.get()) << " zoom " << v->zoom << " pan "
        << v->panX << " " << v->panY << " area " << v->areaX0 << " " << v->areaY0 << " " << v->areaX1 << " "
        << v->areaY1 << " shown " << (v->areaFrame == app.workspace.canvasFrame - 1) << " pointer "
        << v->pointerX << " " << v->pointerY << " inside " << v->inside << "\n";
    out << "status " << v->id << " " << v->statusLine << "\n";
  }
  // The canvases: id, size, changed, autosave file, then name and path.
  for (const auto& s : app.workspace.sessions) {
    const Document* d = s->document.get();
    out << "session " << s->id << " size " << (d ? d->width : 0) << " " << (d ? d->height : 0) << " changed "
        << (d && d->changed) << " map " << (&s->Kind() == &MapContent()) << " autosave "
        << s->autosavePath.filename().string() << "\n";
    out << "name " << s->id << " " << s->name << "\n";
    out << "path " << s->id << " " << (d ? d->path.string() : std::string()) << "\n";
    if (d) out << "mode " << s->id << " " << d->mode.name << "\n";
  }
  out << "title " << app.canvases->MainWindowTitle() << "\n";
  out << "tilesetmade " << (app.tilesets->maker.report != nullptr) << "\n";
  out << PaletteTestState(app.palettes->palettePanel);
  out << ConvertTestState(app);
  const float* copper = app.palettes->copperWindow.box;
  out << "box copper " << copper[0] << " " << copper[1] << " " << copper[2] << " " << copper[3] << "\n";
  const float* create = app.shell.newImage.createBox;
  out << "newimage " << create[0] << " " << create[1] << " " << create[2] << " " << create[3] << "\n";
  out << "recover " << app.files->autosave.recoverFiles.size();
  for (const auto& box : app.files->autosave.buttons) out << " " << box[0] << " " << box[1] << " " << box[2] << " " << box[3];
  out << "\n";
}

// The state the menus and keys change, and where the menu bar drew its
// entries.
void WriteMenuState(std::ostream& out, App& app) {
  const Session* session = app.ActiveSession();
  const Document* d = session ? session->document.get() : nullptr;
  out << "app tool " << ToolNumber(app.strokes->tools.tool) << " left " << app.strokes->tools.leftColour << " right " << app.strokes->tools.rightColour
      << " grid " << app.settings.grid << " transparency " << app.settings.transparency << " undo "
      << (session ? session->undo.UndoList().size() : 0) << " redo " << (session ? session->undo.RedoList().size() : 0)
      << " frame " << (d ? d->currentFrame : -1) << " views " << app.workspace.views.size() << " about "
      << app.shell.about.shown << " blocked " << app.shell.menuRequests.keysBlocked << " vision " << app.canvases->colourVision
      << " zoom " << (app.workspace.activeView ? app.workspace.activeView->zoom : -1) << " newimage " << app.shell.newImage.open << "\n";
  // The sprite timeline: shown, playing, and its clock in seconds.
  out << "timeline " << app.picture->timeline.open << " " << app.sprites->edits.playing << " " << app.sprites->edits.playTime
      << "\n";
  for (const MenuRequests::Place& place : app.shell.menuRequests.drawn)
    out << "place " << place.x0 << " " << place.y0 << " " << place.x1 << " " << place.y1 << " " << place.label
        << "\n";
}

// The active picture's layers (position, id, opacity, blend, kind, name) and
// its history.
void WritePictureState(std::ostream& out, App& app) {
  if (const Session* session = app.ActiveSession(); session && session->document) {
    const Document& d = *session->document;
    for (size_t i = 0; i < d.layers.size(); ++i) {
      const Layer& l = d.layers[i];
      out << "layer " << i << " " << l.id << " " << int(l.opacity) << " " << int(l.blend) << " " << int(l.kind)
          << " " << l.name << "\n";
    }
    // Written every frame, kept played frames too: the history's line is
    // made again only when the history moved (its rows weigh their memory).
    // A group of one step takes the group's name without counting as a
    // change, so the last step's name is part of what is compared.
    struct HistoryLine {
      int32_t session = -1;
      const UndoStack* undo = nullptr;
      uint64_t changes = 0;
      size_t done = 0, undone = 0;
      std::string last;
      std::string text;
    };
    static HistoryLine cached;
    const UndoStack& undo = session->undo;
    const std::string& last = undo.UndoList().empty() ? std::string() : undo.UndoList().back().label;
    if (cached.session != session->id || cached.undo != &undo || cached.changes != undo.ChangeCounter() ||
        cached.done != undo.UndoList().size() || cached.undone != undo.RedoList().size() || cached.last != last ||
        cached.text.empty()) {
      size_t done = 0;
      std::string text = "history";
      for (const auto& entry : undo.History(done)) text += "|" + entry.label;
      cached = {session->id, &undo, undo.ChangeCounter(), undo.UndoList().size(), undo.RedoList().size(), last,
                text + "\n"};
    }
    out << cached.text;
  }
}

// The script console: open, the paused line (0 none), the file, its problems.
void WriteConsoleState(std::ostream& out, App& app) {
  const ScriptModule& scripts = *app.scripts;
  out << "console " << scripts.consoleOpen << " paused "
      << (scripts.engine && scripts.engine->Paused() ? scripts.engine->PausedLine() : 0) << " changed "
      << scripts.consoleChanged << " path " << scripts.consolePath << "\n";
  for (const LintProblem& p : scripts.problems) out << "problem " << p.beginLine + 1 << " " << p.message << "\n";
  if (scripts.engine && scripts.engine->Paused()) {
    for (const auto& f : scripts.engine->PausedStack()) out << "stack " << f.line << " " << f.name << "\n";
    for (const auto& v : scripts.engine->PausedLocals(0)) out << "local " << v.name << " " << v.value << "\n";
  }
  for (const ScriptLogLine& l : scripts.log) out << "output " << l.kind << " " << l.text << "\n";
  // The console's own dock space: where each of its windows is, its tabs as
  // drawn, the Options menu's title, and the editor's options.
  if (const ScriptConsoleView& view = scripts.consoleView; view.layout) {
    for (const char* id : {"###scripteditor", "###scriptoutput", "###scriptproblems", "###scriptvariables",
                           "###scriptstack"})
      out << "consolewindow " << id << " " << DockAreaName(view.layout->AreaOf(id), DockShape::Console) << " "
          << view.layout->Shown(id) << "\n";
    for (const auto& [id, r] : view.tabs)
      out << "consoletab " << id << " " << r.x << " " << r.y << " " << r.w << " " << r.h << "\n";
    out << "consoleoptions " << view.optionsMenu.x << " " << view.optionsMenu.y << " " << view.optionsMenu.w << " "
        << view.optionsMenu.h << " wrap " << view.wordWrap << " map " << view.miniMap << "\n";
  }
}

// The plugins: the Plugins window and the filter dialog's preview, then
// each plugin's id, whether it is loaded and on, and what it adds or why not;
// then where the Layers window drew its slider and rows.
void WritePluginAndLayerState(std::ostream& out, App& app) {
  out << "plugins " << app.plugins->showWindow << " preview " << app.plugins->dialog.previewShown << "\n";
  if (app.plugins->manager) {
    for (const auto& p : app.plugins->manager->Plugins()) {
      out << "plugin " << p->id << " " << p->loaded << " " << p->enabled << " "
          << (p->error.empty() ? PluginSummary(*p) : p->error) << "\n";
    }
  }
  // Where the window side's own panels (colour cycling, frames, layers) drew.
  if (app.shell.hooks.writeWindowTestState) app.shell.hooks.writeWindowTestState(out);
}

// The job window as this frame drew it, and the status message while it shows.
void WriteJobState(std::ostream& out, App& app) {
  const BackgroundJobs& jobs = app.lifeCycle->jobs;
  out << "job " << (jobs.job ? 1 : 0) << " shown " << jobs.shown;
  if (jobs.job) {
    const JobWindowContent c = jobs.Content(app.shell.hooks.uiClock ? app.shell.hooks.uiClock() : 0.0);
    out << " percent " << c.percent << " stopping " << !c.buttonEnabled;
  }
  out << " window";
  WriteBox(out, jobs.window);
  out << " bar";
  WriteBox(out, jobs.bar);
  out << " button";
  WriteBox(out, jobs.button);
  out << "\n";
  if (app.shell.hooks.uiClock && app.shell.hooks.uiClock() < app.shell.status.until) out << "message " << app.shell.status.until << " " << app.shell.status.text << "\n";
}

// The Command palette: open, its box as last drawn, the selected row and
// its command, the last run's outcome and answer, and the search; then the
// AI assistant.
void WriteCommandPaletteState(std::ostream& out, App& app) {
  const CommandPalette& palette = app.commands.commandPalette;
  out << "cmdpalette " << palette.open << " " << palette.shownBox[0] << " " << palette.shownBox[1] << " "
      << palette.shownBox[2] << " " << palette.shownBox[3] << " " << palette.selected << " "
      << (palette.heldCommand.empty() ? "-" : palette.heldCommand) << " " << palette.lastRunOk << " "
      << palette.lastResult << "\n";
  out << "cmdsearch " << palette.search << "\n";
  if (const cmd::Command* held = app.commands.registry.Find(palette.heldCommand)) out << "cmdline " << palette.Line(*held) << "\n";
  for (size_t i = 0; i < palette.rowBoxes.size() && i < 40; ++i) {
    const CommandPalette::RowBox& row = palette.rowBoxes[i];
    out << "cmdrow " << row.name << " " << row.box[0] << " " << row.box[1] << " " << row.box[2] << " " << row.box[3]
        << "\n";
  }
  // The AI assistant: shown, busy, the streamed text's length, the input box;
  // then its log, one entry a line (kind, ok, the first line of the text).
  const AiAssistant& assistant = app.online->assistant;
  out << "aiassistant " << assistant.windowShown << " " << assistant.busy << " " << assistant.StreamedText().size()
      << " " << assistant.inputBox[0] << " " << assistant.inputBox[1] << " " << assistant.inputBox[2] << " "
      << assistant.inputBox[3] << "\n";
  for (const AiLogEntry& entry : assistant.log)
    out << "ailog " << int(entry.kind) << " " << entry.ok << " " << entry.text.substr(0, entry.text.find('\n')) << "\n";
  out << "cmdbrowse " << palette.browseBox[0] << " " << palette.browseBox[1] << " " << palette.browseBox[2] << " "
      << palette.browseBox[3] << "\n";
}

// What the windows showed in the frame before this one.
std::string TestStateText(App& app) {
  std::ostringstream out;
  WriteViewState(out, app);
  WriteMenuState(out, app);
  WritePictureState(out, app);
  WriteConsoleState(out, app);
  WritePluginAndLayerState(out, app);
  WriteJobState(out, app);
  WriteCommandPaletteState(out, app);
  out << g_quiet.line;
  return out.str();
}

// One test command line: the verb, then its words.
void RunTestCommand(App& app, const std::string& verb, std::istream& words, const std::filesystem::path& taken) {
  RunViewTestCommand(app, verb, words) || RunWindowTestCommand(app, verb, words) ||
      RunMachineTestCommand(app, verb, words) || RunPaintTestCommand(app, verb, words) ||
      RunPaletteTestCommand(app.palettes->palettePanel, app.ActiveSession(), verb, words) ||
      RunObjectToolTestCommand(*app.mapObjects, *app.maps, app.ActiveSession(), verb, words) ||
      RunFixtureTestCommand(app, verb, words) || RunConvertTestCommand(app, verb, words) ||
      RunProgramTestCommand(app, verb, words, taken);
}

// The test folder's state file, written only when it changed, so that an
// idle program stays idle.
void WriteTestState(App& app, const std::filesystem::path& dir) {
  std::error_code ec;
  const std::string text = TestStateText(app);
  static std::string written;
  if (text == written) return;
  written = text;
  const std::filesystem::path state = dir / "canvas.txt", temporary = dir / "canvas.txt.new";
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << text;
  }
  std::filesystem::rename(temporary, state, ec);
}

// One frame of the test folder's work: the commands waiting in it, then the
// state file.
void RunTestFolder(App& app, const std::filesystem::path& dir) {
  if (NoteQuietFrame(app)) return;
  std::error_code ec;

  // Commands, once each: the file is renamed away before its lines run.
  const std::filesystem::path commands = dir / "commands.txt", taken = dir / "commands.taken";
  if (std::filesystem::exists(commands, ec)) {
    std::filesystem::rename(commands, taken, ec);
    std::ifstream in(taken);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      std::string verb;
      words >> verb;
      RunTestCommand(app, verb, words, taken);
    }
    std::filesystem::remove(taken, ec);
  }
  WriteTestState(app, dir);
}

}  // namespace

bool InstallTestHooks(App& app) {
  const bool picture = std::getenv("QUOREL_TEST_PICTURE") != nullptr;
  const char* folder = std::getenv("QUOREL_TEST_HOOK");
  const bool hooked = folder && *folder;
  if (!picture && !hooked) return false;
  const std::filesystem::path dir = hooked ? std::filesystem::path(folder) : std::filesystem::path();
  if (hooked) {
    // Addresses and folders the program would open outside itself are
    // written down instead.
    app.shell.hooks.openExternal = [dir](const std::string& target) {
      std::ofstream(dir / "opened.txt", std::ios::app) << target << "\n";
      return true;
    };
  }
  app.shell.hooks.frameTestHook = [picture, dir, opened = false](App& a) mutable {
    if (!opened) {
      opened = true;
      if (picture) {
        Session* session = a.AddSession(MakeTestPicture());
        session->name = "Test picture";
        a.NewView(session);
      }
    }
    if (!dir.empty()) RunTestFolder(a, dir);
  };
  app.shell.hooks.keptFrameTestHook = [dir](App& a) {
    if (dir.empty() || NoteQuietFrame(a)) return true;
    std::error_code ec;
    if (std::filesystem::exists(dir / "commands.txt", ec)) return false;
    WriteTestState(a, dir);
    return true;
  };
  return true;
}

}  // namespace qrl
