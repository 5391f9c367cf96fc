#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace qrl {

// The main window's drawing surface: an OpenGL 3.3 core context on the SDL
// window, its default framebuffer (the back buffer) and its size. One, owned by
// the App; made by App::Init once the window exists and released by its
// shutdown. Everything here runs on the main thread.
struct Renderer {
  SDL_Window* window = nullptr;
  void* context = nullptr;     // the SDL_GLContext
  uint32_t width = 0;          // back buffer in pixels
  uint32_t height = 0;
  int glMajor = 0, glMinor = 0;
  bool vsync = false;          // the driver accepted a swap interval of 1
  std::string glRenderer;      // GL_RENDERER, for reports
  bool software = false;       // Mesa's processor rasterisers: the back buffer survives the swap

  // A PNG file to write the next presented frame to (tests and bug reports);
  // emptied once written.
  std::string capturePath;

  // The picture last shown, copied on the graphics card as each frame is
  // presented (the front buffer cannot be read everywhere; a software driver
  // copies it only when FreezeShownPicture asks), so that a dialog running a
  // loop of its own draws it as its frozen background and a frame may redraw
  // only part of it. Its alpha reads as 1. 0 before the first frame.
  uint32_t shownTexture = 0;
  uint32_t shownWidth = 0, shownHeight = 0;
  uint32_t shownFramebuffer = 0;
  uint32_t presentedWidth = 0, presentedHeight = 0;  // the size last presented; 0 when unknown

  // Makes the OpenGL 3.3 core context for the window (which must have been made
  // with SDL_WINDOW_OPENGL after the attributes of RequestGlAttributes), makes it
  // current, asks for a swap interval of 1 and reads the back buffer's size.
  // Returns false when no such context can be had or the driver offers less than
  // OpenGL 3.3; `error` then says what the system answered. Whatever was made is
  // left for Release.
  bool Create(SDL_Window* window, std::string& error);

  // Takes the drawable size of the window anew after it changed size. Sizes of
  // zero (a minimised window) are ignored.
  void Resize();

  // Makes the context current on the window again (another window's drawing
  // may have taken it). False when there is no context.
  bool MakeCurrent();

  // Binds the back buffer, sets the viewport to all of it and clears it to the
  // colour given (red, green, blue, alpha).
  void BeginBackBuffer(const float clear[4]);

  // Clears one rectangle of the back buffer (x0, y0, x1, y1 in whole pixels
  // from the top left, x1 and y1 past the end) to the colour given.
  void ClearRect(int x0, int y0, int x1, int y1, const float clear[4]);

  // Shows the back buffer (writing it to capturePath first when that is set),
  // keeping the picture shown for RestoreShownFrame.
  void Present();

  // The texture holding the picture last shown, for a dialog's frozen
  // background; 0 before the first frame.
  uint32_t FreezeShownPicture();
  // Something else drew into the back buffer (a dialog's own loop): the next
  // frame draws everything.
  void ForgetShownFrame();

  // Reads the back buffer as RGBA rows from top to bottom. False when there is
  // no context.
  bool ReadBackBuffer(std::vector<uint8_t>& rgba, uint32_t& w, uint32_t& h) const;

  // Copies the back buffer into shownTexture (Present does, before the swap).
  void KeepShownFrame();
  // Binds the back buffer holding the picture last shown, so that a frame may
  // redraw only what changed: a software driver keeps its back buffer across
  // the swap (the swap copies it to the window); otherwise the kept picture
  // is copied back into it. False (nothing done) when no picture of the
  // present size was kept.
  bool RestoreShownFrame();

  // Deletes the context. Safe to call more than once.
  void Release();
};

// The renderer that presented the last frame (null before one did, and after
// it was released), for the window-side dialogs that draw its shown picture.
Renderer* PresentingRenderer();

// Sets SDL's attributes for the context that Renderer::Create asks for. Call
// before the window is made.
void RequestGlAttributes();

// Parses the start of a GL_VERSION text ("4.5 (Core Profile) Mesa 22.3.6") into
// major and minor numbers; false when it does not begin with them.
bool ParseGlVersion(const char* text, int& major, int& minor);

}  // namespace qrl
