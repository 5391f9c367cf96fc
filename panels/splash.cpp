#include "panels/splash.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <vector>

#include "base/thread_guard.h"
#include "document/png_file.h"

namespace qrl::resources {
extern const unsigned char splash_png[];
extern const std::size_t splash_pngSize;
}  // namespace qrl::resources

namespace qrl {

namespace {

struct Splash {
  SDL_Window* window = nullptr;
  // The picture as decoded, and the window surface it was last painted into
  // (which keeps it while the window keeps its size).
  std::vector<uint8_t> rgba;
  int rgbaWidth = 0, rgbaHeight = 0;
  SDL_Surface* painted = nullptr;
  void* paintedPixels = nullptr;
  uint64_t shownAt = 0;
  uint64_t fadeBegan = 0;  // 0: not begun
};
Splash g_splash;

// The splash's picture as RGBA colours; empty when it cannot be decoded.
struct SplashPicture {
  std::vector<uint8_t> rgba;
  unsigned width = 0, height = 0;
};

// Decoded by our own reader, which inflates with libdeflate: LodePNG took
// two to three times as long over the picture's half a million pixels, on a
// thread that runs while the window opens.
SplashPicture DecodeSplashPicture() {
  SplashPicture picture;
  const std::vector<uint8_t> png(resources::splash_png, resources::splash_png + resources::splash_pngSize);
  uint32_t width = 0, height = 0;
  if (DecodePngRgba(png, picture.rgba, width, height) != 0) picture.rgba.clear();
  picture.width = width;
  picture.height = height;
  return picture;
}

// The picture being decoded by PrepareSplash, until ShowSplash takes it.
std::future<SplashPicture> g_decoding;

// Paints the picture into the window's surface at the surface's size, with
// nearest-pixel scaling, which keeps the picture's pixel look at the smaller
// size: one pass over the surface's pixels, written as they are where the
// window has 8-bit channels in 32-bit pixels (the usual kind). The picture is
// opaque.
void PaintInto(SDL_Surface& surface) {
  const int w = g_splash.rgbaWidth, h = g_splash.rgbaHeight, nw = surface.w, nh = surface.h;
  if (g_splash.rgba.empty() || nw <= 0 || nh <= 0) return;
  const SDL_PixelFormat& format = *surface.format;
  const bool direct = format.BytesPerPixel == 4 && format.Rmask == 0xffu << format.Rshift &&
                      format.Gmask == 0xffu << format.Gshift && format.Bmask == 0xffu << format.Bshift;
  SDL_Surface* target = direct ? &surface : SDL_CreateRGBSurfaceWithFormat(0, nw, nh, 32, SDL_PIXELFORMAT_RGBA32);
  if (!target) return;
  if (SDL_LockSurface(target) == 0) {
    const SDL_PixelFormat& to = *target->format;
    for (int y = 0; y < nh; ++y) {
      const uint8_t* row = &g_splash.rgba[size_t(int64_t(y) * h / nh) * size_t(w) * 4];
      auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(target->pixels) + size_t(y) * size_t(target->pitch));
      for (int x = 0; x < nw; ++x) {
        const uint8_t* c = row + size_t(int64_t(x) * w / nw) * 4;
        out[x] = uint32_t(c[0]) << to.Rshift | uint32_t(c[1]) << to.Gshift | uint32_t(c[2]) << to.Bshift | to.Amask;
      }
    }
    SDL_UnlockSurface(target);
    g_splash.painted = &surface;
    g_splash.paintedPixels = surface.pixels;
  }
  if (!direct) {
    // Another kind of pixel: the colours are converted as they are copied.
    SDL_SetSurfaceBlendMode(target, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(target, nullptr, &surface, nullptr);
    SDL_FreeSurface(target);
  }
}

}  // namespace

bool SplashSize(int pictureWidth, int pictureHeight, float scale, int workWidth, int workHeight,
                int& width, int& height) {
  if (pictureWidth <= 0 || pictureHeight <= 0 || workWidth <= 0 || workHeight <= 0) return false;
  int limit = std::min(int(860.0f * scale + 0.5f), workWidth * 55 / 100);
  width = pictureWidth;
  height = pictureHeight;
  if (width > limit) {
    width = limit;
    height = int(int64_t(pictureHeight) * limit / pictureWidth);
  }
  return width > 0 && height > 0 && height <= workHeight * 80 / 100;
}

void PrepareSplash() {
  // Out of memory on that thread, the start goes on without the picture.
  if (!g_decoding.valid())
    g_decoding = std::async(std::launch::async, [] {
      SplashPicture picture;
      RunGuarded("Showing the start picture", [&] { picture = DecodeSplashPicture(); });
      return picture;
    });
}

void ShowSplash(float scale, const SplashArea& work, bool waitForPicture) {
  if (g_splash.window) return;
  if (!waitForPicture && g_decoding.valid() &&
      g_decoding.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
    return;
  SplashPicture decoded = g_decoding.valid() ? g_decoding.get() : DecodeSplashPicture();
  if (decoded.rgba.empty()) return;
  const int pw = int(decoded.width), ph = int(decoded.height);
  int w = 0, h = 0;
  if (!SplashSize(pw, ph, scale, work.w, work.h, w, h)) return;
  // The splash paints through SDL's plain window surface: its accelerated
  // kind would make an OpenGL context of its own and take the main window's
  // away from it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
  SDL_Window* window = SDL_CreateWindow(
      "Quorel", work.x + (work.w - w) / 2, work.y + (work.h - h) / 2, w, h,
      SDL_WINDOW_BORDERLESS | SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_ALWAYS_ON_TOP);
  SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
  SDL_Surface* surface = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!surface) {
    if (window) SDL_DestroyWindow(window);
    g_splash.fadeBegan = 0;
    return;
  }
  g_splash.window = window;
  g_splash.rgba = std::move(decoded.rgba);
  g_splash.rgbaWidth = pw;
  g_splash.rgbaHeight = ph;
  g_splash.fadeBegan = 0;
  PaintInto(*surface);
  SDL_SetWindowOpacity(window, 1.0f);
  RepaintSplash();
  g_splash.shownAt = SDL_GetTicks64();
}

bool SplashUp() { return g_splash.window != nullptr; }

uint32_t SplashWindowId() { return g_splash.window ? SDL_GetWindowID(g_splash.window) : 0; }

void RepaintSplash() {
  if (!g_splash.window) return;
  SDL_Surface* surface = SDL_GetWindowSurface(g_splash.window);
  if (!surface) return;
  // A window surface made again (SDL makes one when the size changes) is painted again.
  if (surface != g_splash.painted || surface->pixels != g_splash.paintedPixels) PaintInto(*surface);
  SDL_UpdateWindowSurface(g_splash.window);
}

void BeginSplashFade() {
  if (g_splash.window && g_splash.fadeBegan == 0) g_splash.fadeBegan = std::max<uint64_t>(1, SDL_GetTicks64());
}

uint64_t StepSplash(uint64_t now) {
  if (!g_splash.window) return 0;
  if (g_splash.fadeBegan == 0) {
    if (now - g_splash.shownAt < kSplashHoldMs) return kSplashHoldMs - (now - g_splash.shownAt);
    g_splash.fadeBegan = std::max<uint64_t>(1, now);
  }
  uint64_t elapsed = now >= g_splash.fadeBegan ? now - g_splash.fadeBegan : 0;
  if (elapsed < kSplashFadeMs) {
    int alpha = 255 - int(elapsed * 255 / kSplashFadeMs);
    SDL_SetWindowOpacity(g_splash.window, float(alpha) / 255.0f);
    return 16;
  }
  DestroySplash();
  return 0;
}

void DestroySplash() {
  if (g_splash.window) SDL_DestroyWindow(g_splash.window);
  g_splash = Splash();
  if (g_decoding.valid()) g_decoding.wait();  // a picture decoded for nothing is dropped
}

}  // namespace qrl
