// The floor of the editor's frame while painting a map (bench/map_frame_bench.py):
// a Dear ImGui program of about the editor's busyness on the same window and
// the same software OpenGL. A menu bar, a tool window of 32 buttons, a
// palette of 256 colour buttons, a layer list, a tile-set picture, a history
// list, a status line and a canvas window showing a picture the size of the
// canvas area; every frame the pointer moves across the canvas with its button
// held, one 16 x 16 cell of the canvas picture under it changes and goes up
// (glTexSubImage2D), and the whole window is drawn, as such programs draw.
//
//   bench_imgui_frame --loop WIDTH HEIGHT SECONDS
//
// draws frames back to back (no wait for the screen) for SECONDS and prints
// `frames=N seconds=S cpu_s=C`: the frames drawn, the time on the clock and
// the processor time of all its threads while drawing them. Without --loop
// it runs BM_ImGuiFrame, the same frames timed by Google Benchmark, on a
// 1400 x 900 window (it needs a display).
#include <SDL.h>
#include <SDL_opengl.h>
#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr int kCell = 16;

class BusyWindow {
 public:
  bool Open(int width, int height) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow("ImGui frame", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                               SDL_WINDOW_OPENGL);
    context_ = window_ ? SDL_GL_CreateContext(window_) : nullptr;
    if (!context_) return false;
    SDL_GL_SetSwapInterval(0);
    width_ = width;
    height_ = height;
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui_ImplSDL2_InitForOpenGL(window_, context_);
    ImGui_ImplOpenGL3_Init("#version 330");
    MakeTextures();
    return true;
  }

  ~BusyWindow() {
    if (!context_) {
      if (window_) SDL_DestroyWindow(window_);
      SDL_Quit();
      return;
    }
    glDeleteTextures(1, &canvas_);
    glDeleteTextures(1, &tiles_);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    SDL_GL_DeleteContext(context_);
    SDL_DestroyWindow(window_);
    SDL_Quit();
  }

  // One frame: events, the pointer a step further with its button held, the
  // cell under it changed and sent up, the interface built and drawn.
  void Frame() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) ImGui_ImplSDL2_ProcessEvent(&e);
    ++frame_;
    pointerX_ = (pointerX_ + 5) % canvasW_;
    pointerY_ = (pointerY_ + 3) % canvasH_;
    PaintCell(pointerX_, pointerY_);

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(float(canvasX_ + pointerX_), float(canvasY_ + pointerY_));
    io.MouseDown[0] = true;
    ImGui::NewFrame();
    BuildInterface();
    ImGui::Render();
    glViewport(0, 0, width_, height_);
    glClearColor(0.18f, 0.18f, 0.2f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    SDL_GL_SwapWindow(window_);
  }

 private:
  void MakeTextures() {
    // The canvas area: the window less the tool column, the right-hand panels,
    // the menu bar and the status line.
    canvasX_ = 64;
    canvasY_ = 40;
    canvasW_ = std::max(64, width_ - 64 - 330);
    canvasH_ = std::max(64, height_ - 40 - 28);
    std::vector<uint32_t> pixels(size_t(canvasW_) * size_t(canvasH_));
    for (int y = 0; y < canvasH_; ++y)
      for (int x = 0; x < canvasW_; ++x)
        pixels[size_t(y) * size_t(canvasW_) + size_t(x)] = 0xff000000u | uint32_t((x / kCell * 37 + y / kCell * 91) & 0xff) << 8 | 0x40u;
    canvas_ = Texture(canvasW_, canvasH_, pixels.data());
    std::vector<uint32_t> tiles(256 * 256);
    for (size_t i = 0; i < tiles.size(); ++i) tiles[i] = 0xff000000u | uint32_t(i * 2654435761u >> 8);
    tiles_ = Texture(256, 256, tiles.data());
  }

  static GLuint Texture(int w, int h, const uint32_t* pixels) {
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return id;
  }

  void PaintCell(int x, int y) {
    const int cx = x / kCell * kCell, cy = y / kCell * kCell;
    const int w = std::min(kCell, canvasW_ - cx), h = std::min(kCell, canvasH_ - cy);
    uint32_t cell[kCell * kCell];
    const uint32_t colour = 0xff000000u | uint32_t(frame_ * 2654435761u >> 8);
    for (uint32_t& p : cell) p = colour;
    glBindTexture(GL_TEXTURE_2D, canvas_);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, kCell);
    glTexSubImage2D(GL_TEXTURE_2D, 0, cx, cy, w, h, GL_RGBA, GL_UNSIGNED_BYTE, cell);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  }

  void BuildInterface() {
    static const char* const kMenus[] = {"File", "Edit", "View", "Image", "Layer", "Map", "Tiles", "Window", "Help"};
    if (ImGui::BeginMainMenuBar()) {
      for (const char* m : kMenus)
        if (ImGui::BeginMenu(m)) {
          ImGui::MenuItem("Item");
          ImGui::EndMenu();
        }
      ImGui::EndMainMenuBar();
    }
    const ImGuiWindowFlags fixed = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse;
    ImGui::SetNextWindowPos(ImVec2(0, 20));
    ImGui::SetNextWindowSize(ImVec2(64, float(height_ - 48)));
    ImGui::Begin("Tools", nullptr, fixed);
    for (int i = 0; i < 32; ++i) {
      ImGui::PushID(i);
      ImGui::Button("T", ImVec2(40, 24));
      ImGui::PopID();
    }
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(float(canvasX_ - 8), 20));
    ImGui::SetNextWindowSize(ImVec2(float(canvasW_ + 16), float(height_ - 48)));
    ImGui::Begin("map.tmx", nullptr, fixed | ImGuiWindowFlags_NoScrollbar);
    ImGui::SetCursorScreenPos(ImVec2(float(canvasX_), float(canvasY_)));
    ImGui::Image(reinterpret_cast<ImTextureID>(intptr_t(canvas_)), ImVec2(float(canvasW_), float(canvasH_)));
    ImGui::End();

    const float right = float(width_ - 330);
    ImGui::SetNextWindowPos(ImVec2(right, 20));
    ImGui::SetNextWindowSize(ImVec2(330, 260));
    ImGui::Begin("Palette", nullptr, fixed);
    for (int i = 0; i < 256; ++i) {
      ImGui::PushID(i);
      if (i % 16) ImGui::SameLine(0, 2);
      ImGui::ColorButton("##c", ImVec4(float(i % 16) / 15, float(i / 16) / 15, 0.4f, 1), ImGuiColorEditFlags_NoTooltip,
                         ImVec2(16, 12));
      ImGui::PopID();
    }
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(right, 280));
    ImGui::SetNextWindowSize(ImVec2(330, 180));
    ImGui::Begin("Layers", nullptr, fixed);
    for (int i = 0; i < 6; ++i) {
      ImGui::PushID(i);
      bool shown = true;
      ImGui::Checkbox("##shown", &shown);
      ImGui::SameLine();
      ImGui::Selectable(i == 0 ? "Ground" : "Layer", i == 0);
      ImGui::PopID();
    }
    ImGui::SliderFloat("Opacity", &opacity_, 0, 1);
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(right, 460));
    ImGui::SetNextWindowSize(ImVec2(330, float(std::max(100, height_ - 460 - 228))));
    ImGui::Begin("Tiles", nullptr, fixed);
    ImGui::Image(reinterpret_cast<ImTextureID>(intptr_t(tiles_)), ImVec2(256, 256));
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(right, float(height_ - 228)));
    ImGui::SetNextWindowSize(ImVec2(330, 200));
    ImGui::Begin("History", nullptr, fixed);
    for (int i = 0; i < 20; ++i) {
      ImGui::PushID(i);
      ImGui::Selectable(i < 19 ? "Paint tiles" : "Open", i == 0);
      ImGui::PopID();
    }
    ImGui::End();

    ImGui::SetNextWindowPos(ImVec2(0, float(height_ - 28)));
    ImGui::SetNextWindowSize(ImVec2(float(width_), 28));
    ImGui::Begin("Status", nullptr, fixed | ImGuiWindowFlags_NoTitleBar);
    ImGui::Text("1024 x 1024 cells  pointer %d, %d  tile %d  frame %lu", pointerX_ / kCell, pointerY_ / kCell,
                int(frame_ % 256), static_cast<unsigned long>(frame_));
    ImGui::End();
  }

  SDL_Window* window_ = nullptr;
  SDL_GLContext context_ = nullptr;
  int width_ = 0, height_ = 0;
  int canvasX_ = 0, canvasY_ = 0, canvasW_ = 0, canvasH_ = 0;
  int pointerX_ = 0, pointerY_ = 0;
  uint64_t frame_ = 0;
  float opacity_ = 1.0f;
  GLuint canvas_ = 0, tiles_ = 0;
};

double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

int RunLoop(int width, int height, double seconds) {
  BusyWindow window;
  if (!window.Open(width, height)) {
    std::fprintf(stderr, "no OpenGL window: %s\n", SDL_GetError());
    return 1;
  }
  for (int i = 0; i < 10; ++i) window.Frame();  // shaders built, textures up
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ProcessSeconds();
  long frames = 0;
  double elapsed = 0;
  while (elapsed < seconds) {
    window.Frame();
    ++frames;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  std::printf("frames=%ld seconds=%.3f cpu_s=%.3f\n", frames, elapsed, ProcessSeconds() - cpuStart);
  return 0;
}

void BM_ImGuiFrame(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("no display");
    return;
  }
  BusyWindow window;
  if (!window.Open(1400, 900)) {
    state.SkipWithError("no OpenGL window");
    return;
  }
  for (int i = 0; i < 10; ++i) window.Frame();
  for (auto _ : state) window.Frame();
}
BENCHMARK(BM_ImGuiFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--loop") == 0)
    return RunLoop(std::atoi(argv[2]), std::atoi(argv[3]), std::atof(argv[4]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
