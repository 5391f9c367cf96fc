// The App's start with a window: OpenGL, Dear ImGui with its SDL and OpenGL
// backends, the layout file, fonts and shaders, then the start shared with the
// headless App. Also the window side's helpers (layout file, fonts, message
// boxes).
#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app.h"
#include "app/filters/filter_module.h"
#include "app/machines/machine_module.h"
#include "app/games/game_module.h"
#include "app/scripting/script_module.h"
#include "panels/games/game_panels.h"
#include "app/ui_fonts.h"
#include "app/window_side.h"
#include "app/sprites/sprite_module.h"
#include "panels/file_dialog.h"
#include "platform/safe_file.h"
#include "panels/shell/window_parts.h"
#include "panels/gpu_filter_hooks.h"
#include "panels/scripting/script_console_window.h"
#include "platform/folders.h"
#include "render/gl.h"
#include "render/gpu_pipeline.h"
#include "render/renderer.h"

namespace qrl {

EventPointer g_eventPointer;

bool MessagesToStderr() {
  const char* to = std::getenv("QUOREL_MESSAGES");
  return to && std::strcmp(to, "stderr") == 0;
}

void ShowMessageBox(SDL_Window* window, App::MessageKind kind, const std::string& caption,
                    const std::string& text) {
  const char* word = kind == App::MessageKind::Error     ? "error"
                     : kind == App::MessageKind::Warning ? "warning"
                                                         : "note";
  if (!MessagesToStderr()) {
    Uint32 flags = kind == App::MessageKind::Error     ? SDL_MESSAGEBOX_ERROR
                   : kind == App::MessageKind::Warning ? SDL_MESSAGEBOX_WARNING
                                                       : SDL_MESSAGEBOX_INFORMATION;
    if (SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), window) == 0) return;
  }
  std::fprintf(stderr, "%s (%s): %s\n", caption.c_str(), word, text.c_str());
}

float DisplayScale(SDL_Window* window) {
  // The window tests ask for a scale, as a high-density screen would give.
  if (const char* test = std::getenv("QUOREL_TEST_SCALE"); test && std::atof(test) > 0)
    return std::clamp(float(std::atof(test)), 1.0f, 3.0f);
  int display = window ? SDL_GetWindowDisplayIndex(window) : 0;
  float ddpi = 0;
  if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0 || !(ddpi > 0))
    return 1.0f;
  float scale = std::round(ddpi / 96.0f * 4.0f) / 4.0f;
  return std::clamp(scale, 1.0f, 3.0f);
}

void LoadLayoutFile(App& app) {
  if (app.lifeCycle->layoutIniPath.empty()) return;
  // A pipe or a device in the file's place is passed over without waiting on
  // it; only the first megabyte of a file is read, and bounded.
  std::string text, error;
  if (!ReadTextFile(app.lifeCycle->layoutIniPath, text, error, 1 << 20)) return;
  const std::string bounded = BoundLayoutText(text);
  ImGui::LoadIniSettingsFromMemory(bounded.data(), bounded.size());
}

void SaveLayoutFile(App& app) {
  if (app.lifeCycle->layoutIniPath.empty()) return;
  size_t size = 0;
  const char* text = ImGui::SaveIniSettingsToMemory(&size);
  std::string error;
  if (!WriteFileSafely(app.lifeCycle->layoutIniPath, std::string_view(text, size), error))
    app.SetStatus("The panel layout was not saved. " + error);
}

namespace {

// The interface's texture clamped at its edges rather than repeated: no
// glyph, line or white pixel is read across an edge, so every pixel drawn
// stays the same, but the software driver draws clamped textures on a quicker
// path (about a tenth of the first frame's drawing at the swap).
void ClampFontsTexture() {
  const GLuint texture = GLuint(uintptr_t(ImGui::GetIO().Fonts->TexID));
  if (!texture) return;
  GLint last = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, GLuint(last));
}

}  // namespace

void RebuildUiFonts(App& app) {
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  LoadUiFonts(app.settings.freetype, app.shell.dpiScale);
  ImGui_ImplOpenGL3_CreateFontsTexture();
  ClampFontsTexture();
}

bool App::Init(SDL_Window* window) {
  shell.mainWindow = window;
  shell.dpiScale = DisplayScale(window);
  // Message boxes and questions are drawn in the window itself (DrawMessageBoxes),
  // or for tests written to standard error, questions answered No there.
  shell.hooks.showMessage = [this](MessageKind kind, const std::string& caption, const std::string& text) {
    if (!MessagesToStderr()) return shell.messageBoxes.Show(kind, caption, text);
    const char* word = kind == MessageKind::Error ? "error" : kind == MessageKind::Warning ? "warning" : "note";
    std::fprintf(stderr, "%s (%s): %s\n", caption.c_str(), word, text.c_str());
  };
  shell.hooks.askYesNoCancel = nullptr;
  if (MessagesToStderr())
    shell.hooks.askYesNoCancel = [](const std::string& caption, const std::string& text) {
      std::fprintf(stderr, "%s (question, answered No): %s\n", caption.c_str(), text.c_str());
      return Answer::No;
    };
  shell.hooks.openDocumentDialog = [this](std::string& path) { return OpenDocumentDialog(shell.mainWindow, path); };
  shell.hooks.saveFileDialog = [this](const std::string& title, const std::vector<FileType>& types, const std::string& ext,
                          std::string& path, size_t* type) {
    return SaveFileDialog(shell.mainWindow, title, types, ext, path, type);
  };
  shell.hooks.openFileDialog = [this](const std::string& title, const std::vector<FileType>& types, std::string& path) {
    return OpenFileDialog(shell.mainWindow, title, types, path);
  };
  shell.hooks.pickFolderDialog = [this](std::string& folder) { return PickFolderDialog(shell.mainWindow, folder); };
  shell.hooks.setWindowTitle = [this](const std::string& title) { SDL_SetWindowTitle(shell.mainWindow, title.c_str()); };
  shell.hooks.uiClock = [] { return ImGui::GetCurrentContext() ? ImGui::GetTime() : 0.0; };
  shell.hooks.wakeMainLoop = [] {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);
  };
  scripts->keyDown = [](int scancode) {
    // Brought up to date at most a hundred times a second, so a script that
    // keeps the main thread busy still sees Escape.
    static Uint32 last = 0;
    Uint32 now = SDL_GetTicks();
    if (now - last >= 10) {
      last = now;
      SDL_PumpEvents();
    }
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    return scancode >= 0 && scancode < count && keys[scancode] != 0;
  };
  scripts->typing = [] { return ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput; };
  shell.hooks.mouseButtonHeld = [](int32_t button) {
    return ImGui::GetCurrentContext() && ImGui::IsMouseDown(button);
  };
  sprites->edits.lastWidget = [] {
    if (!ImGui::GetCurrentContext()) return TrackedWidget{};
    return TrackedWidget{ImGui::IsItemActivated(), ImGui::IsItemDeactivatedAfterEdit()};
  };
  shell.hooks.requestClose = [] {
    SDL_Event event{};
    event.type = SDL_QUIT;
    SDL_PushEvent(&event);
  };

  settings.Load();
  lifeCycle->keepSettings = true;

  std::string error;
  if (!Window(*this).renderer.Create(window, error)) {
    std::fprintf(stderr, "Quorel: no OpenGL 3.3 context: %s\n", error.c_str());
    ShowMessageBox(nullptr, MessageKind::Error, "Quorel",
                "Quorel could not start OpenGL 3.3.\n\nUpdate your graphics driver and try again.");
    return false;
  }

  IMGUI_CHECKVERSION();
  // With the interface fonts, made while the window opened where they could be.
  CreateUiContext(settings.freetype, shell.dpiScale);
  ImGuiIO& io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.ConfigWindowsMoveFromTitleBarOnly = true;
  // A blinking caret would need frames while nothing else happens; it stays lit.
  io.ConfigInputTextCursorBlink = false;
  // Driven by the window tests, held keys don't repeat: a loaded machine may
  // draw its frames further apart than the repeat delay, so a key held
  // across two of them would count twice.
  if (std::getenv("QUOREL_TEST_HOOK")) io.KeyRepeatDelay = 1e6f;
  // The layout file is read and written here, through the safe writer.
  io.IniFilename = nullptr;
  lifeCycle->layoutIniPath = UserDataDir() / "layout.ini";
  machines->folder = UserDataDir() / "Systems";
  InstallDockSettings(&Window(*this).dock.layout);
  InstallDockSettings(&ScriptConsoleLayout(), "Script");
  LoadLayoutFile(*this);

  ImGui_ImplSDL2_InitForOpenGL(window, Window(*this).renderer.context);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  // Its shaders and the fonts' texture, made now rather than in the first
  // frame, so that the texture can be set up as the interface draws it.
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  ClampFontsTexture();

  // On a driver that draws with the processor, the graphics card's canvas
  // passes are compiled only when something asks for them.
  if (!Window(*this).pipeline.CreateShaders(error, false)) {
    std::fprintf(stderr, "Quorel: %s\n", error.c_str());
    ShowMessageBox(nullptr, MessageKind::Error, "Quorel", "Quorel could not create its canvas shaders.");
    return false;
  }
  // The Filter window's preview runs on the graphics card only where the
  // canvas is composited there; on a driver that draws with the processor the
  // hooks stay empty and the filter engine works the preview out instead.
  if (!Window(*this).pipeline.cpuCanvas) filtering->state.gpu = GpuFilterHooksOf(Window(*this).pipeline);
  // Game scripts' raycast views likewise go to a graphics card only.
  if (!Window(*this).pipeline.cpuCanvas) games->gpuViews = StartGameViews(Window(*this).pipeline);
  // The panel layout is the window's: a closed canvas window leaves it, and
  // a layout waiting to be built asks for a frame.
  shell.hooks.canvasWindowClosing = [this](const std::string& title) { Window(*this).dock.layout.Undock(title); };
  shell.hooks.windowWantsFrame = [this] { return Window(*this).dock.rebuildLayout; };
  shell.hooks.captureScreenshot = [this](const std::string& path) { Window(*this).renderer.capturePath = path; };
  shell.hooks.writeWindowTestState = [this](std::ostream& out) { WriteWindowTestState(Window(*this), out); };
  shell.hooks.releaseWindowSide = [this] {
    ReleaseGameViews();
    filtering->state.gpu = {};
    Window(*this).pipeline.Release();
    ReleaseAboutPicture(shell.about);
    if (ImGui::GetCurrentContext()) {
      SaveLayoutFile(*this);
      ImGui_ImplOpenGL3_Shutdown();
      ImGui_ImplSDL2_Shutdown();
      ImGui::DestroyContext();
    }
    Window(*this).renderer.Release();
  };

  lifeCycle->StartShared(true, true);

  if (settings.layout_version < 3) {
    Window(*this).dock.rebuildLayout = true;
    settings.layout_version = 3;
    SaveSettingsNow();
  }
  lifeCycle->ready = true;
  return true;
}

}  // namespace qrl
