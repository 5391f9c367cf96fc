#pragma once
// The window shell: what the App keeps of the window it runs in and of the
// window's own parts that are not panels (App::shell). The window itself and
// its interface scale, the hooks through which the window side answers the
// App's requests (message boxes, file dialogs, the title), the message boxes
// and questions waiting to be drawn, the program's own title bar, the New
// image dialog, what the menu bar asked of the next frame, the About window,
// the frame's flags between frames and the status line. Without a window
// these keep their defaults (the hooks' defaults work headless); nothing
// here needs SDL.
#include <memory>

#include "app/about_window.h"
#include "app/frame_state.h"
#include "app/menu_items.h"
#include "app/message_boxes.h"
#include "app/new_image_dialog.h"
#include "app/status_line.h"
#include "app/title_bar.h"
#include "app/window_hooks.h"

struct SDL_Window;

namespace qrl {

struct WindowParts;

struct Shell {
  SDL_Window* mainWindow = nullptr;  // the program's window (null without one)
  float dpiScale = 1.0f;             // the interface's scale for the screen
  WindowHooks hooks;                 // the window side's answers (app/window_hooks.h)
  MessageBoxes messageBoxes;         // boxes and questions drawn in the window (app/message_boxes.h)
  TitleBar titleBar;                 // the program's own title bar (app/title_bar.h)
  NewImageDialog newImage;           // File > New image... (app/new_image_dialog.h)
  MenuRequests menuRequests;         // what the menu bar asked of the next frame (app/menu_items.h)
  AboutWindow about;                 // Help > About (app/about_window.h)
  FrameState frameState;             // the frame's flags between frames (app/frame_state.h)
  StatusLine status;                 // the status line's text and how long it shows (app/status_line.h)
  // The window side's own parts (the renderer, the graphics card's passes,
  // the panels' structs), made by the window side when it first reaches
  // them (`Window(app)`, panels/shell/window_parts.h); none without a window.
  std::shared_ptr<WindowParts> windowParts;
};

}  // namespace qrl
