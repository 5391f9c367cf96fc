#pragma once
// Files dropped on the main window, from SDL's drop events: the paths of one
// drop are gathered between its begin and complete events and handed to
// FileModule::DropFiles with the drop point in window pixels. SDL2's drop events
// carry no point, and the window may not have had the pointer during the
// drag, so the point is the pointer's place on the desktop less the window's
// origin at the time of the drop.
#include <string>
#include <vector>

#include <SDL.h>

namespace qrl {

class App;

struct DropCollector {
  std::vector<std::string> paths;
  // Takes one event; true when it was a drop event (the file name it carries
  // is freed here).
  bool Handle(App& app, SDL_Window* window, const SDL_Event& event);
};

}  // namespace qrl
