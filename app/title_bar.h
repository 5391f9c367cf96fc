#pragma once
#include <cstdint>

namespace qrl {

class App;

// The program draws its own title bar: the menu bar is the window's caption,
// with the window buttons at its right end. Set from the setting `title_bar`
// before the main window is made, and by the Appearance menu.
extern bool g_customTitleBar;

// The program's own title bar: in title-bar mode the main menu bar is the
// window's caption, with the minimise, maximise and close buttons at its
// right end. The App holds one (`App::shell.titleBar`): the menu bar writes where its
// parts are each frame, and the main window's hit test asks which points move
// the window.
struct TitleBar {
  // Client pixels, rewritten by the menu bar each frame: the bar's height and
  // the end of its menus; the start and end of the block of window buttons
  // and of the maximise button among them; one further region that takes
  // clicks (none while its end is not past its start).
  float height = 0, menusEnd = 0;
  float buttonsStart = 0, buttonsEnd = 0;
  float maximiseStart = 0, maximiseEnd = 0;
  float otherStart = 0, otherEnd = 0;
  // The maximise button's state for its highlight.
  int32_t maxButtonHover = 0;
  bool maxButtonPressed = false;

  // Starts the frame's bar: its height and the end of its menus, with no
  // buttons and no further region until they are drawn.
  void StartBar(float barHeight, float menusRight);

  // True where a press at client point (x, y) moves the window: on the bar
  // (whose height is above 0), right of the menus, outside the window buttons
  // and outside the further region. Button starts count as inside, ends as
  // outside.
  bool Drags(float x, float y) const;

  // Window side (panels/window_chrome.cpp). Draws the minimise, maximise (or
  // restore) and close buttons at the right end of the menu bar being drawn,
  // notes where they are and acts on a click.
  void DrawButtons(App& app);
  // The glyph of button `which` (0 minimise, 1 maximise, 2 restore, 3 close)
  // drawn as lines centred in the button `width` x `height` at `left` in the
  // bar; white on the close button's hover fill.
  static void DrawGlyph(int which, float left, float width, float height, bool closeHovered, float dpiScale);
};

}  // namespace qrl
