// The program's entry: picks its mode from the command line, then for the
// editor makes the main window, starts the App on it and runs the loop that
// turns SDL's events into App state and drives one App::Frame a turn.
//
// The loop waits for input instead of spinning (app/frame_wait.h): while
// something moves it runs about sixty frames a second, and otherwise it sleeps
// until an event comes, another thread wakes it, or the next thing on a clock
// is due, so an idle editor costs next to nothing even where the display has
// no vertical sync and every frame is drawn by the processor.
#include <SDL.h>
#include <imgui.h>
#include <lodepng.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <strings.h>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "app/picture/picture_module.h"
#include "app/files/files_module.h"
#include "app/online/online_module.h"
#include "app/canvas_window.h"
#include "app/frame_wait.h"
#include "app/life_cycle/life_cycle.h"
#include "app/ui_fonts.h"
#include "app/window_side.h"
#include "base/plane_memory.h"
#include "online/mcp/bridge.h"
#include "online/updater/install.h"
#include "panels/sdl_events.h"
#include "panels/splash.h"
#include "panels/window_drops.h"
#include "platform/crash_handler.h"
#include "platform/folders.h"
#include "platform/large_pages.h"
#include "platform/settings_writer.h"
#include "render/renderer.h"
#include "panels/shell/window_parts.h"

namespace qrl::resources {
extern const unsigned char icon_png[];
extern const std::size_t icon_pngSize;
}  // namespace qrl::resources

namespace {

qrl::App g_app;  // the one application object, for the life of the process

constexpr size_t kPlaybackHeapRoom = size_t(8) << 20;

struct Loop {
  SDL_Window* window = nullptr;
  bool quit = false;
  bool closing = false;      // the close questions are being asked
  bool closeAgreed = false;  // and every one was answered so that the program may close
  bool minimised = false;
  uint64_t lastEvent = 0;
  uint64_t lastFrame = 0;
  uint64_t lastBuiltFrame = 0;  // the last frame that built the interface (not one that kept it)
  bool playing = false;         // an animation played in the last frame
  uint32_t framesSinceEvent = 0;
  uint64_t activeAfterInputMs = qrl::kActiveAfterInputMs;
  qrl::DropCollector drops;
  // The splash asked to be painted again before the first frame was shown.
  bool splashExposed = false;
  // A button or key event that came after others in the same turn: it opens
  // the next turn, so the frame before it sees where the pointer went first.
  std::optional<SDL_Event> held;
  // Test driving: quit after this many frames (-1: never); a picture of the
  // window as it is when asked to close; a file made once the first frame is
  // shown, so a test knows when the window takes input.
  long testFrames = -1;
  long framesDone = 0;
  std::string screenshot;
  std::string readyFile;
  int exitCode = 0;
};

bool EqualsIgnoringCase(const char* a, const char* b) { return strcasecmp(a, b) == 0; }

// The desktop session ending, `kill` and a closing terminal (SIGTERM,
// SIGHUP) end the program where nobody may be there to answer a question:
// the signal is noted here and passed on to SDL, whose handler turns it into
// a quit event, and the loop then ends without asking (EndBySignal).
volatile sig_atomic_t g_endSignal = 0;
struct sigaction g_sdlTerminate {};  // SDL's own SIGTERM handling

void NoteTerminate(int signal) {
  const int saved = errno;
  g_endSignal = signal;
  if (g_sdlTerminate.sa_flags & SA_SIGINFO) {
    if (g_sdlTerminate.sa_sigaction) g_sdlTerminate.sa_sigaction(signal, nullptr, nullptr);
  } else if (g_sdlTerminate.sa_handler != SIG_DFL && g_sdlTerminate.sa_handler != SIG_IGN &&
             g_sdlTerminate.sa_handler) {
    g_sdlTerminate.sa_handler(signal);
  }
  errno = saved;
}

void PassHangupOnAsTerminate(int) {
  const int saved = errno;
  kill(getpid(), SIGTERM);
  errno = saved;
}

// After SDL_Init, which sets up its SIGTERM handling. A program started to
// ignore SIGHUP (nohup) keeps ignoring it.
void HandleEndingSignals() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  if (sigaction(SIGTERM, nullptr, &g_sdlTerminate) == 0 && g_sdlTerminate.sa_handler != SIG_IGN) {
    action.sa_handler = NoteTerminate;
    sigaction(SIGTERM, &action, nullptr);
  }
  struct sigaction old {};
  if (sigaction(SIGHUP, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
  action.sa_handler = PassHangupOnAsTerminate;
  sigaction(SIGHUP, &action, nullptr);
}

void FinishClose(Loop& loop);

// Everything closing the main window asks first, in the window's own message
// boxes while frames go on; the program closes once every answer lets it
// (FinishClose), and a Cancel keeps it running with every canvas as it was.
void CloseMainWindow(Loop& loop) {
  if (loop.closing || loop.quit) return;
  loop.closing = true;
  loop.closeAgreed = false;
  if (!loop.screenshot.empty() && g_app.lifeCycle->ready) {
    Window(g_app).renderer.capturePath = loop.screenshot;
    g_app.Frame();
    loop.screenshot.clear();
  }
  g_app.canvases->AskSaveAll([&loop](bool mayClose) {
    if (mayClose) {
      loop.closeAgreed = true;
    } else {
      loop.closing = false;
      g_app.online->ClosingCancelled();
    }
  });
  if (loop.closeAgreed) FinishClose(loop);
}

void FinishClose(Loop& loop) {
  if (loop.quit) return;
  loop.closeAgreed = false;
  g_app.files->WaitForAutosave();
  for (const auto& session : g_app.workspace.sessions) session->DeleteAutosave();
  g_app.lifeCycle->SaveSettings(true);
  SDL_HideWindow(loop.window);
  loop.quit = true;
}

// Ending by a signal: no question can be answered, so nothing is asked and
// nothing is lost. Every canvas with unsaved changes gets a fresh autosave
// file, which is kept, so the next start offers the work back; the settings
// are saved, and the program ends with exit code 0. Work that could not be
// written (a full disk) is named on standard error, the one place left to
// say it, and the exit code is then 1.
void EndBySignal(Loop& loop) {
  if (loop.quit) return;
  const std::string lost = g_app.files->AutosaveNow();
  if (!lost.empty()) {
    size_t start = 0;
    while (start < lost.size()) {
      const size_t end = std::min(lost.find('\n', start), lost.size());
      std::fprintf(stderr, "Quorel: %s\n", lost.substr(start, end - start).c_str());
      start = end + 1;
    }
    loop.exitCode = 1;
  }
  g_app.lifeCycle->SaveSettings(true);
  SDL_HideWindow(loop.window);
  loop.quit = true;
}

SDL_HitTestResult HitTest(SDL_Window* window, const SDL_Point* point, void*) {
  if (!qrl::g_customTitleBar) return SDL_HITTEST_NORMAL;
  int w = 0, h = 0;
  SDL_GetWindowSize(window, &w, &h);
  const bool maximised = SDL_GetWindowFlags(window) & SDL_WINDOW_MAXIMIZED;
  if (!maximised) {
    // A borderless window keeps its edges for sizing.
    const int border = int(6 * g_app.shell.dpiScale);
    const bool left = point->x < border, right = point->x >= w - border;
    const bool top = point->y < border, bottom = point->y >= h - border;
    if (top && left) return SDL_HITTEST_RESIZE_TOPLEFT;
    if (top && right) return SDL_HITTEST_RESIZE_TOPRIGHT;
    if (bottom && left) return SDL_HITTEST_RESIZE_BOTTOMLEFT;
    if (bottom && right) return SDL_HITTEST_RESIZE_BOTTOMRIGHT;
    if (top) return SDL_HITTEST_RESIZE_TOP;
    if (bottom) return SDL_HITTEST_RESIZE_BOTTOM;
    if (left) return SDL_HITTEST_RESIZE_LEFT;
    if (right) return SDL_HITTEST_RESIZE_RIGHT;
  }
  return g_app.shell.titleBar.Drags(float(point->x), float(point->y)) ? SDL_HITTEST_DRAGGABLE : SDL_HITTEST_NORMAL;
}

void SetWindowIcon(SDL_Window* window) {
  std::vector<unsigned char> rgba;
  unsigned w = 0, h = 0;
  if (lodepng::decode(rgba, w, h, qrl::resources::icon_png, qrl::resources::icon_pngSize) != 0) return;
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), int(w), int(h), 32, int(w * 4),
                                                         SDL_PIXELFORMAT_RGBA32);
  if (!icon) return;
  SDL_SetWindowIcon(window, icon);
  SDL_FreeSurface(icon);
}

uint32_t WindowIdOf(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT: return e.window.windowID;
    case SDL_KEYDOWN: case SDL_KEYUP: return e.key.windowID;
    case SDL_TEXTINPUT: return e.text.windowID;
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    default: return 0;
  }
}

// Presses and releases of buttons and keys: the interface sees a button or a
// key as held or not once a frame, so a press and its release in one turn
// would never be seen (a quick tap of Escape in the Working window).
bool IsButtonEvent(const SDL_Event& e) {
  return e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP || e.type == SDL_KEYDOWN ||
         e.type == SDL_KEYUP;
}

void RunFramePair() {
  if (g_app.shell.frameState.inFrame) return;
  g_app.shell.frameState.layoutOnlyFrame = true;
  g_app.Frame();
  g_app.shell.frameState.layoutOnlyFrame = false;
  g_app.Frame();
}

void HandleEvent(Loop& loop, const SDL_Event& e) {
  loop.lastEvent = SDL_GetTicks64();
  loop.framesSinceEvent = 0;
  const uint32_t splashId = qrl::SplashWindowId();
  const uint32_t windowId = WindowIdOf(e);
  if (splashId != 0 && windowId == splashId) {
    if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_KEYDOWN) qrl::BeginSplashFade();
    // The splash was painted once it was shown, after the exposure that
    // showing it brings: painting it again waits until the main window's
    // first frame is shown, off the start's path (each paint waits for the
    // window system to take the picture).
    if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
      if (loop.framesDone == 0)
        loop.splashExposed = true;
      else
        qrl::RepaintSplash();
    }
    return;  // the splash's own events are not the interface's
  }
  if (e.type == SDL_KEYDOWN || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEWHEEL)
    qrl::BeginSplashFade();
  qrl::EventPointer& pointer = qrl::g_eventPointer;
  if (e.type == SDL_MOUSEMOTION) pointer.valid = true, pointer.x = float(e.motion.x), pointer.y = float(e.motion.y);
  if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP) {
    pointer.valid = true, pointer.x = float(e.button.x), pointer.y = float(e.button.y);
    const int bit = e.button.button == SDL_BUTTON_LEFT     ? 0
                    : e.button.button == SDL_BUTTON_RIGHT  ? 1
                    : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                           : -1;
    if (bit >= 0 && e.type == SDL_MOUSEBUTTONDOWN) pointer.buttons |= uint8_t(1 << bit);
    if (bit >= 0 && e.type == SDL_MOUSEBUTTONUP) pointer.buttons &= uint8_t(~(1 << bit));
  }
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_LEAVE) pointer.valid = false;
  // Where the window system may have dropped or moved what the window showed,
  // the next frame draws all of it.
  if (e.type == SDL_WINDOWEVENT && e.window.windowID == SDL_GetWindowID(loop.window) &&
      e.window.event != SDL_WINDOWEVENT_ENTER && e.window.event != SDL_WINDOWEVENT_LEAVE &&
      e.window.event != SDL_WINDOWEVENT_FOCUS_GAINED && e.window.event != SDL_WINDOWEVENT_FOCUS_LOST &&
      e.window.event != SDL_WINDOWEVENT_TAKE_FOCUS)
    g_app.shell.frameState.redrawWindow = true;
  // A release the window never hears of (focus taken by another program
  // mid-drag) must not leave a button down.
  if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) pointer.buttons = 0;
  if (ImGui::GetCurrentContext()) {
    qrl::PassEventToImGui(e);
  }

  switch (e.type) {
    case SDL_QUIT:
      if (g_endSignal)
        EndBySignal(loop);
      else
        CloseMainWindow(loop);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != SDL_GetWindowID(loop.window)) break;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          CloseMainWindow(loop);
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          loop.minimised = true;
          g_app.shell.frameState.skipRender = true;
          break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SHOWN:
          loop.minimised = false;
          g_app.shell.frameState.skipRender = false;
          break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          if (!g_app.lifeCycle->ready || loop.minimised) break;
          Window(g_app).renderer.Resize();
          RunFramePair();
          break;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: {
          float scale = qrl::DisplayScale(loop.window);
          if (scale != g_app.shell.dpiScale) {
            g_app.shell.dpiScale = scale;
            g_app.shell.frameState.themeDirty = true;
            g_app.shell.frameState.fontsDirty = true;
          }
          break;
        }
        default:
          break;
      }
      break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE:
      loop.drops.Handle(g_app, loop.window, e);
      break;
    default:
      break;
  }
}

// How long the loop may wait for an event, and whether a frame is due then.
qrl::FrameWait WaitTime(const Loop& loop, uint64_t now) {
  qrl::FrameClock clock;
  clock.now = now;
  clock.lastFrame = loop.lastFrame;
  clock.lastBuiltFrame = loop.lastBuiltFrame;
  clock.lastEvent = loop.lastEvent;
  clock.framesSinceEvent = loop.framesSinceEvent;
  clock.activeAfterInputMs = loop.activeAfterInputMs;
  clock.needsFrames = g_app.lifeCycle->NeedsFrames() || g_app.shell.frameState.inSizeMove;
  clock.playbackDueMs = g_app.picture->PlaybackDueMs(double(now));
  clock.splash = qrl::SplashUp();
  clock.uiTime = ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0;
  clock.statusUntil = g_app.shell.status.until;
  clock.autosaveDue = g_app.files->AutosaveDueAt();
  clock.countingFrames = loop.testFrames >= 0;
  return qrl::NextFrameWait(clock);
}

// What the first frame does not need waits until it is shown: room set aside
// for the first big picture (touched only when a picture takes it) and the
// App's own later start.
void StartAfterFirstFrame() {
  qrl::KeepMemoryReady(true, qrl::kReadyAtStart);
  g_app.lifeCycle->StartAfterFirstFrame();
}

void RunLoop(Loop& loop) {
  SDL_Event e;
  while (!loop.quit) {
    if (loop.minimised) {
      // Nothing runs while the window is minimised, not even frames.
      if (SDL_WaitEvent(&e)) HandleEvent(loop, e);
      while (SDL_PollEvent(&e)) HandleEvent(loop, e);
      continue;
    }
    const qrl::FrameWait wait = WaitTime(loop, SDL_GetTicks64());
    bool got = false;
    if (loop.held) {
      e = *loop.held;
      loop.held.reset();
      got = true;
    } else {
      got = wait.ms > 0 ? SDL_WaitEventTimeout(&e, int(wait.ms)) : SDL_PollEvent(&e);
    }
    if (got) {
      // A button or key press or release has a turn of its own: it ends the
      // turn it opens, and one that comes after other events waits for the
      // next turn, so a press, the moves of a quick drag and its release each
      // reach a frame where they happened.
      HandleEvent(loop, e);
      while (!loop.quit && !IsButtonEvent(e) && SDL_PollEvent(&e)) {
        if (IsButtonEvent(e)) {
          loop.held = e;
          break;
        }
        HandleEvent(loop, e);
      }
    }
    if (loop.quit) break;
    if (loop.minimised) continue;
    if (!got && !wait.frameDue) continue;  // nothing happened and nothing is due: nothing to draw
    // A wait that ran out a moment before playback's next picture is due
    // would draw a frame that shows nothing new.
    if (!got && wait.playbackOnly && g_app.picture->PlaybackDueMs(double(SDL_GetTicks64())) > 0) continue;
    qrl::StepSplash(SDL_GetTicks64());

    loop.lastFrame = SDL_GetTicks64();
    g_app.shell.frameState.playbackOnlyFrame = !got && wait.playbackOnly;
    g_app.shell.frameState.quietFrame = !got;
    const uint64_t kept = g_app.shell.frameState.keptFrames;
    // The first frame shown is the settled window: Dear ImGui learns where
    // the menu bar ends the work area, and the dock where the canvases go,
    // one frame late, and a tab strip shows its tabs from its third frame, so
    // a first frame drawn at once would show the panels a menu bar's height
    // too high, the canvas outside its area and the strips empty, for a
    // frame, and draw the more pixels for it. Two frames laid out and not
    // drawn come first.
    if (loop.framesDone == 0)
      for (int i = 0; i < 2; ++i) {
        g_app.shell.frameState.layoutOnlyFrame = true;
        g_app.Frame();
        g_app.shell.frameState.layoutOnlyFrame = false;
      }
    g_app.Frame();
    if (g_app.shell.frameState.keptFrames == kept) loop.lastBuiltFrame = loop.lastFrame;
    // While an animation plays, the software driver takes some megabytes of
    // blocks every frame and gives them back: they come from room the heap
    // keeps, not from its top, which would go back to the system each frame.
    const bool playing = g_app.picture->playback.playing;
    if (playing && !loop.playing) qrl::KeepHeapRoom(kPlaybackHeapRoom);
    loop.playing = playing;
    g_app.shell.frameState.playbackOnlyFrame = g_app.shell.frameState.quietFrame = false;
    ++loop.framesDone;
    ++loop.framesSinceEvent;
    if (!loop.readyFile.empty()) {
      std::ofstream(loop.readyFile) << "ready\n";
      loop.readyFile.clear();
    }
    if (loop.framesDone == 1) {
      if (loop.splashExposed) qrl::RepaintSplash();
      loop.splashExposed = false;
      StartAfterFirstFrame();
    }
    if (loop.closeAgreed) FinishClose(loop);
    if (loop.testFrames >= 0 && loop.framesDone >= loop.testFrames) {
      CloseMainWindow(loop);
      loop.testFrames = -1;  // a cancelled close leaves the program running, as it would for a user
    }
  }
}

int RunEditor(int argc, char** argv) {
  // Held for the whole run: a standard-input bridge looks for it to tell that
  // an editor runs (and then starts no second one).
  g_app.online->ai.editorLock = qrl::mcp::HoldEditorLock();
  std::string error;
  std::filesystem::path crashReport = qrl::UserDataDir() / qrl::kCrashReportName;
  if (qrl::InstallCrashHandler(crashReport, error)) {
    g_app.files->crashReportPath = crashReport;
    // Settings handed to the writer reach the disk before the report.
    qrl::SetBeforeCrashReport(&qrl::SettingsWriter::WaitAtCrash);
  } else
    std::fprintf(stderr, "Quorel: crash reports are off. %s\n", error.c_str());

  // What the splash and the interface fonts need is made on other threads
  // while SDL starts and the window opens.
  qrl::Settings early;
  early.Load();
  if (early.splash) qrl::PrepareSplash();
  // An editor is no full-screen game: let the desktop's compositor keep
  // drawing it (SDL asks X11 compositors to step aside by default).
  SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    std::fprintf(stderr, "Quorel could not open its window: %s\n", SDL_GetError());
    return 1;
  }
  HandleEndingSignals();
  // The display's usable area, looked up once for the splash and the window
  // (each look-up waits on the display server).
  SDL_Rect work{0, 0, 1400, 900};
  const qrl::SplashArea splashArea = SDL_GetDisplayUsableBounds(0, &work) == 0
                                         ? qrl::SplashArea{work.x, work.y, work.w, work.h}
                                         : qrl::SplashArea{};
  const float scale = qrl::DisplayScale(nullptr);
  qrl::PrepareUiFonts(early.freetype, scale);
  // The splash shows now when its picture is ready, else once the main window
  // is made, rather than hold the start up.
  if (early.splash) qrl::ShowSplash(scale, splashArea, false);
  qrl::g_customTitleBar = early.title_bar;

  int width = std::min(int(1400 * scale), work.w), height = std::min(int(900 * scale), work.h);
  qrl::RequestGlAttributes();
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
  if (qrl::g_customTitleBar) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* window = SDL_CreateWindow("Quorel", work.x + (work.w - width) / 2,
                                        work.y + (work.h - height) / 2, width, height, flags);
  if (!window) {
    std::fprintf(stderr, "Quorel could not open its window: %s\n", SDL_GetError());
    qrl::ShowMessageBox(nullptr, qrl::App::MessageKind::Error, "Quorel",
                        std::string("Quorel could not open its window: ") + SDL_GetError());
    qrl::DestroySplash();
    SDL_Quit();
    return 1;
  }
  if (early.splash) qrl::ShowSplash(scale, splashArea);
  SDL_SetWindowMinimumSize(window, int(800 * scale), int(500 * scale));
  SetWindowIcon(window);
  SDL_SetWindowHitTest(window, HitTest, nullptr);

  if (!g_app.Init(window)) {
    qrl::DestroySplash();
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 1;
  }
  // A test run switches its hooks on here; the product's frame runs none.
  qrl::InstallTestHooks(g_app);
  if (argc >= 2) g_app.OpenFile(argv[1]);
  SDL_ShowWindow(window);
  // Windows shown for the first time may come up behind the splash; the splash
  // stays above until it fades.

  Loop loop;
  loop.window = window;
  if (const char* n = std::getenv("QUOREL_TEST_FRAMES")) loop.testFrames = std::max(1L, std::atol(n));
  if (const char* p = std::getenv("QUOREL_TEST_SCREENSHOT")) loop.screenshot = p;
  if (const char* p = std::getenv("QUOREL_TEST_READY")) loop.readyFile = p;
  // And a picture of the first frame as it is shown.
  if (const char* p = std::getenv("QUOREL_TEST_FIRST_SCREENSHOT")) Window(g_app).renderer.capturePath = p;
  // Window tests spare the processor the frames that follow input beyond the
  // settle frames (milliseconds of frames after an event, 0 for none).
  if (const char* p = std::getenv("QUOREL_TEST_ACTIVE_MS"); p && *p)
    loop.activeAfterInputMs = uint64_t(std::max(0L, std::atol(p)));
  // Tests that cannot wait a minute for an autosave pass shorten the time
  // between passes.
  if (const char* p = std::getenv("QUOREL_TEST_AUTOSAVE_SECONDS"); p && std::atof(p) > 0)
    g_app.files->autosave.interval = std::atof(p);
  loop.lastEvent = SDL_GetTicks64();
  RunLoop(loop);

  qrl::DestroySplash();
  g_app.Shutdown();
  SDL_DestroyWindow(window);
  SDL_Quit();
  if (g_app.online->relaunchAtExit) qrl::updater::LaunchInstalled(qrl::updater::ExePath());
  return loop.exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // The program's own file, read before an update may move it aside.
  qrl::updater::ExePath();
  if (argc >= 2 && EqualsIgnoringCase(argv[1], "--install-update"))
    return qrl::updater::InstallUpdate(std::vector<std::string>(argv, argv + argc), qrl::updater::ExePath());
  for (int i = 1; i < argc; ++i)
    if (EqualsIgnoringCase(argv[i], "--mcp")) return qrl::mcp::RunStdioBridge();
  // The editor's start on large pages: its small blocks come to some 20 MB by
  // the first frame (this returns at once where the environment already says).
  qrl::StartOnLargePages(argv, size_t(24) << 20);
  return RunEditor(argc, argv);
}
