/*
 * Gathers the paths of a drop event by event, passes them on as one list, and reports which SDL
 * events it took.
 */
#include "panels/window_drops.h"

#include "app/app.h"
#include "app/files/files_module.h"

namespace qrl {

bool DropCollector::Handle(App& app, SDL_Window* window, const SDL_Event& e) {
  switch (e.type) {
    case SDL_DROPBEGIN:
      paths.clear();
      return true;
    case SDL_DROPFILE:
      if (e.drop.file && *e.drop.file) paths.push_back(e.drop.file);
      SDL_free(e.drop.file);
      return true;
    case SDL_DROPCOMPLETE: {
      // A drop completed before the app is ready is not passed on; its paths stay until the next
      // begin event clears them.
      if (paths.empty() || !app.lifeCycle->ready) return true;
      int x = 0, y = 0, wx = 0, wy = 0;
      SDL_GetGlobalMouseState(&x, &y);
      SDL_GetWindowPosition(window, &wx, &wy);
      SDL_RaiseWindow(window);
      std::vector<std::string> dropped;
      // The swap empties the member before DropFiles runs.
      dropped.swap(paths);
      app.files->DropFiles(dropped, float(x - wx), float(y - wy));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace qrl
