// Dropping files on the window through SDL's event queue, with the pointer
// placed on the desktop first: a picture dropped on a canvas becomes a layer
// centred where the pointer is; beside the canvas it opens as a canvas.
#include "panels/window_drops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "document/tests/test_pictures.h"
#include "platform/clipboard_image.h"

namespace qrl {
namespace {

std::filesystem::path RedSquare() {
  std::vector<uint8_t> rgba(10 * 10 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 250, rgba[i + 3] = 255;
  rgba[3] = 0;  // see-through first, so the opened picture's see-through colour is that one
  const auto path = std::filesystem::temp_directory_path() / "qrl_window_drop.png";
  const auto bytes = EncodeClipboardPng(rgba, 10, 10);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

void Push(Uint32 type, Uint32 windowId, const char* file = nullptr) {
  SDL_Event e{};
  e.type = type;
  e.drop.windowID = windowId;
  e.drop.file = file ? SDL_strdup(file) : nullptr;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}

TEST(WindowDrops, APictureDroppedOnACanvasIsPlacedUnderThePointer) {
  // The pointer is one per display: this runs only on a display of its own
  // (app.window_drops), never beside tests that move the pointer.
  if (!std::getenv("QRL_OWN_DISPLAY")) GTEST_SKIP() << "no display of its own";
  if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no display: " << SDL_GetError();
  SDL_Window* window = SDL_CreateWindow("drops", 120, 90, 400, 300, SDL_WINDOW_SHOWN);
  ASSERT_NE(window, nullptr);
  SDL_PumpEvents();
  App app;
  App::HeadlessOptions o;
  o.loadSettings = o.firstCanvas = o.registerCommands = false;
  app.InitHeadless(o);
  Session* session = app.AddSession(testing::PalettePicture(64, 64, {{0, 0, 0}, {255, 0, 0}}, 1));
  View* view = app.NewView(session);
  view->zoom = 4;  // one screen pixel a picture pixel
  view->areaX0 = 0, view->areaY0 = 0, view->areaX1 = 200, view->areaY1 = 300;
  view->areaFrame = app.workspace.canvasFrame;
  const std::string file = RedSquare().string();
  struct Case {
    const char* name;
    int x, y;  // pointer in the window
    bool placed;
  } cases[] = {{"on the canvas", 30, 40, true}, {"beside it", 300, 40, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window, &wx, &wy);
    SDL_WarpMouseGlobal(wx + c.x, wy + c.y);
    SDL_PumpEvents();
    const size_t layers = session->document->layers.size();
    const Uint32 id = SDL_GetWindowID(window);
    Push(SDL_DROPBEGIN, id);
    Push(SDL_DROPFILE, id, file.c_str());
    Push(SDL_DROPCOMPLETE, id);
    DropCollector drops;
    SDL_Event e;
    int handled = 0;
    while (SDL_PollEvent(&e)) handled += drops.Handle(app, window, e);
    EXPECT_EQ(handled, 3);
    const Document& d = *session->document;
    ASSERT_EQ(d.layers.size(), layers + (c.placed ? 1 : 0));
    if (!c.placed) continue;
    EXPECT_EQ(app.shell.status.text, "1 picture added as a new layer, matched to this palette.");
    IntRect covered;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        if (d.layers[d.currentLayer].pixels[size_t(y) * 64 + x] != d.seeThrough) covered.Include(x, y);
    EXPECT_EQ(covered, (IntRect{c.x - 5, c.y - 5, c.x + 4, c.y + 4}));
  }
  app.Shutdown();
  SDL_DestroyWindow(window);
  SDL_Quit();
}

}  // namespace
}  // namespace qrl
