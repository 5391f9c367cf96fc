// Driving the canvas windows from a test that runs the real program: a known
// picture to open, and a folder through which the test reads what the windows
// show and asks for a few actions. Nothing here runs unless the environment
// names it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/app.h"
#include "app/canvas_window.h"

namespace qrl {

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

void RunCanvasTestHook(App& app) {
  static bool opened = false;
  if (!opened) {
    opened = true;
    if (std::getenv("QUOREL_TEST_PICTURE")) {
      Session* session = app.AddSession(MakeTestPicture());
      session->name = "Test picture";
      app.NewView(session);
    }
  }
  const char* folder = std::getenv("QUOREL_TEST_HOOK");
  if (!folder || !*folder) return;
  const std::filesystem::path dir(folder);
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
      if (verb == "new-view") {
        app.NewViewOfImage();
      } else if (verb == "fit") {
        if (app.activeView) app.activeView->fitRequest = true;
      } else if (verb == "screenshot") {
        std::string path;
        std::getline(words >> std::ws, path);
        app.renderer.capturePath = path;
      }
    }
    std::filesystem::remove(taken, ec);
  }

  // What the windows showed in the frame before this one.
  std::ostringstream out;
  out << "frame " << app.canvasFrame << "\n";
  for (const auto& v : app.views) {
    out << "view " << v->id << " active " << (app.activeView == v.get()) << " zoom " << v->zoom << " pan "
        << v->panX << " " << v->panY << " area " << v->areaX0 << " " << v->areaY0 << " " << v->areaX1 << " "
        << v->areaY1 << " shown " << (v->areaFrame == app.canvasFrame - 1) << " pointer " << v->pointerX << " "
        << v->pointerY << " inside " << v->inside << "\n";
    out << "status " << v->id << " " << v->statusLine << "\n";
  }
  const std::filesystem::path state = dir / "canvas.txt", temporary = dir / "canvas.txt.new";
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << out.str();
  }
  std::filesystem::rename(temporary, state, ec);
}

}  // namespace qrl
