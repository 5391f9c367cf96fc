#pragma once
#include <cstdint>

// The splash window: a borderless window with the program's picture in the
// middle of the screen while the editor starts. It holds for 1800 ms after it
// was shown, then fades out over 250 ms (where the desktop can fade windows;
// elsewhere it simply goes); a key or a click on it or on the main window starts
// the fade at once. One at a time, main thread only.
namespace qrl {

inline constexpr uint64_t kSplashHoldMs = 1800;
inline constexpr uint64_t kSplashFadeMs = 250;

// The splash's size for a picture on a work area at an interface scale: at
// most 860 x scale wide and 55% of the work area's width, the proportions kept
// (a narrower picture stays as it is). False when the picture would then be
// taller than 80% of the work area, or has no size.
bool SplashSize(int pictureWidth, int pictureHeight, float scale, int workWidth, int workHeight,
                int& width, int& height);

// Starts decoding the splash's picture on another thread, so that the picture
// is ready when ShowSplash needs it (SDL need not be started yet). Optional:
// ShowSplash decodes the picture itself when this was not called.
void PrepareSplash();

// The usable area of the display the splash shows on, in screen coordinates.
struct SplashArea {
  int x = 0, y = 0, w = 0, h = 0;
};

// Shows the splash centred in `work`, the usable area of the first display
// (the caller has it already: each look-up waits on the display server).
// Does nothing when one is up already; any failure (no picture, no room, no
// window) means no splash. Without `waitForPicture`, a picture PrepareSplash
// is still decoding leaves the splash for a later call.
void ShowSplash(float scale, const SplashArea& work, bool waitForPicture = true);

// True while the splash window exists.
bool SplashUp();

// The SDL window id of the splash (0 when there is none), to route events.
uint32_t SplashWindowId();

// Paints the picture again (the window was uncovered).
void RepaintSplash();

// Starts the fade now, unless it has begun or there is no splash.
void BeginSplashFade();

// Moves the hold and the fade on to the time given (SDL_GetTicks64); destroys
// the splash when the fade is over. Returns the milliseconds until it next needs
// a step (0 when there is no splash).
uint64_t StepSplash(uint64_t now);

// Destroys the splash window and its picture, if any.
void DestroySplash();

}  // namespace qrl
