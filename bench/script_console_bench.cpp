// The script console's frames with long texts: the longest frame while a
// 2 MB script is pasted into the editor, while a 5 MB script file is opened
// in it, and while 20 characters are typed into that 5 MB text (one a frame).
// Each case draws the real console (the App without a window, Dear ImGui
// without a screen: the frames are built, not rasterised) on the interface
// clock, and keeps drawing for 4 seconds after the edit, so the checker's
// work and its result coming back fall inside the frames timed.
//
// Each text holds one misspelt command, and the frames go on until the
// checker's problem for it is shown.
//
// Counters: max_ms (the longest frame of the case, the edit's own frame
// included), frames (how many were drawn), load (the first
// field of /proc/loadavg). Goal: max_ms under 100 in every case.
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <unistd.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app.h"
#include "app/scripting/script_module.h"
#include "bench/bench_support.h"
#include "panels/headless_imgui.h"
#include "panels/scripting/script_console_window.h"

namespace qrl {
namespace {

using Clock = std::chrono::steady_clock;

std::string ScriptOfSize(size_t bytes) {
  std::string text;
  int i = 0;
  while (text.size() < bytes) {
    text += "qrl.draw.pixel{ x = " + std::to_string(i % 16) + ", y = 2, colour = 1 } -- " + std::string(50, 'a') + "\n";
    ++i;
  }
  return text + "qrl.draw.pixle{ x = 1, y = 2, colour = 1 }\n";  // one problem for the checker to find
}

std::string& Clipboard() {
  static std::string text;
  return text;
}

// One App with its console open, drawn frame by frame; each frame is timed.
class ConsoleFrames {
 public:
  ConsoleFrames() {
    App::HeadlessOptions options;
    options.loadSettings = false;
    app_.InitHeadless(options);
    ImGuiIO& io = testing::StartHeadlessImGui(1600, 1000);
    io.KeyMap[ImGuiKey_V] = SDL_SCANCODE_V;
    io.SetClipboardTextFn = [](void*, const char* text) { Clipboard() = text; };
    io.GetClipboardTextFn = [](void*) { return Clipboard().c_str(); };
    app_.scripts->consoleOpen = true;
    start_ = Clock::now();
    for (int i = 0; i < 5; ++i) Frame();
  }
  ~ConsoleFrames() {
    ImGui::DestroyContext();
    app_.Shutdown();
  }

  App& app() { return app_; }

  // One frame; `before` runs inside it, ahead of the console's drawing, as a
  // menu's choice does. Its time in milliseconds.
  template <typename F>
  double Frame(F&& before) {
    const Clock::time_point t0 = Clock::now();
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    before();
    DrawScriptConsoleWindow(app_, std::chrono::duration<double>(t0 - start_).count());
    ImGui::Render();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  }
  double Frame() {
    return Frame([] {});
  }

  // Clicks into the editor's text (the upper part of the console, which
  // opens at 760 x 640 near the screen's top left) so that it has the keyboard.
  void FocusEditor() {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(400, 300);
    Frame();
    io.MouseDown[0] = true;
    Frame();
    io.MouseDown[0] = false;
    Frame();
  }

  // Frames for `seconds` after the edit's frame, and on until the checker's
  // problems for the text are in (at most a minute); the longest of them all.
  double FramesAfter(double editFrame, double seconds, int& frames) {
    double longest = editFrame;
    const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto cap = Clock::now() + std::chrono::seconds(60);
    frames = 0;
    while ((Clock::now() < end || app_.scripts->problems.size() != 1) && Clock::now() < cap) {
      longest = std::max(longest, Frame());
      ++frames;
    }
    return longest;
  }

  void PressCtrl(int scancode, bool down) {
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = down;
    io.KeysDown[scancode] = down;
  }

 private:
  App app_;
  Clock::time_point start_;
};

void Report(benchmark::State& state, App& app, double longest, int frames) {
  if (app.scripts->problems.size() != 1) state.SkipWithError("the checker's problem didn't come");
  state.counters["max_ms"] = longest;
  state.counters["frames"] = frames;
  state.counters["load"] = bench::LoadAverage();
}

void BM_ConsolePaste2MB(benchmark::State& state) {
  for (auto _ : state) {
    ConsoleFrames f;
    f.app().scripts->SetConsoleText("print('start')\n", "");
    f.Frame();
    f.FocusEditor();
    Clipboard() = ScriptOfSize(size_t(2) << 20);
    f.PressCtrl(SDL_SCANCODE_V, true);
    const double paste = f.Frame();
    f.PressCtrl(SDL_SCANCODE_V, false);
    int frames = 0;
    const double longest = f.FramesAfter(paste, 4.0, frames);
    if (f.app().scripts->consoleText.size() < (size_t(2) << 20)) state.SkipWithError("the paste didn't arrive");
    Report(state, f.app(), longest, frames);
  }
}
BENCHMARK(BM_ConsolePaste2MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

std::filesystem::path FiveMegabyteFile() {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("qrl_console_bench_" + std::to_string(::getpid()) + ".luau");
  std::ofstream(file, std::ios::binary) << ScriptOfSize(size_t(5) << 20);
  return file;
}

void BM_ConsoleOpen5MB(benchmark::State& state) {
  const std::filesystem::path file = FiveMegabyteFile();
  for (auto _ : state) {
    ConsoleFrames f;
    const double open = f.Frame([&] { f.app().scripts->OpenScriptInConsole(file); });
    int frames = 0;
    const double longest = f.FramesAfter(open, 4.0, frames);
    Report(state, f.app(), longest, frames);
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_ConsoleOpen5MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ConsoleTypeIn5MB(benchmark::State& state) {
  const std::filesystem::path file = FiveMegabyteFile();
  for (auto _ : state) {
    ConsoleFrames f;
    f.Frame([&] { f.app().scripts->OpenScriptInConsole(file); });
    int frames = 0;
    f.FramesAfter(0, 3.0, frames);
    f.FocusEditor();
    double longest = 0;
    for (int i = 0; i < 20; ++i) {
      longest = std::max(longest, f.Frame([] { ImGui::GetIO().AddInputCharacter('x'); }));
      longest = std::max(longest, f.Frame());
    }
    longest = f.FramesAfter(longest, 4.0, frames);
    Report(state, f.app(), longest, frames);
  }
  std::filesystem::remove(file);
}
BENCHMARK(BM_ConsoleTypeIn5MB)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace qrl
