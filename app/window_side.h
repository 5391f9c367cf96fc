#pragma once
#include <string>

#include "app/app.h"

// The App's window side, shared by the start-up and the frame.
namespace qrl {

// The pointer where the last mouse event put it, in window pixels. Dear
// ImGui's backend reads the pointer's position when a frame starts, which on a
// slow frame is already past a quick click; the loop hands each button press
// to a frame of its own with the position the press happened at.
struct EventPointer {
  bool valid = false;
  float x = 0, y = 0;
  // The buttons down as the handled events left them (bit 0 left, 1 right,
  // 2 middle: Dear ImGui's numbers). A frame takes these rather than the
  // window system's state, which already knows of a release the loop holds
  // back for the next frame.
  uint8_t buttons = 0;
};
extern EventPointer g_eventPointer;

// Writes the interface's layout (panel arrangement and floating windows) to
// "layout.ini" through the safe writer; a failure goes to the status line.
void SaveLayoutFile(App& app);

// Reads "layout.ini" into the interface's settings when it exists.
void LoadLayoutFile(App& app);

// Makes the interface fonts again (the rasteriser or the scale changed) and
// gives the new atlas to the renderer.
void RebuildUiFonts(App& app);

// The interface scale of the display a window is on: its DPI over 96, in
// quarter steps from 1 to 3; 1 when the system does not say.
float DisplayScale(struct SDL_Window* window);

// Routes message boxes to standard error instead of the screen (tests set
// QUOREL_MESSAGES=stderr so that nothing waits for a click).
bool MessagesToStderr();

// SDL's own message box, for a failure before the window can draw its own
// (MessagesToStderr: standard error instead).
void ShowMessageBox(struct SDL_Window* window, App::MessageKind kind, const std::string& caption,
                    const std::string& text);

}  // namespace qrl
