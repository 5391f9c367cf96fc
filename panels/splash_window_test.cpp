// The splash window's pixels: its picture, at its own size or scaled to the
// nearest pixel, in the window's surface, and again in a surface SDL makes
// anew when the window's size changes.
#include "panels/splash.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "app/resource_picture.h"

namespace qrl {
namespace {

// The pixels of the window's surface that differ from the picture (opaque
// BGRA) scaled to the nearest pixel at the surface's size.
int Mismatches(SDL_Surface& surface, const std::vector<uint8_t>& bgra, int w, int h) {
  int wrong = 0;
  if (SDL_LockSurface(&surface) != 0) return -1;
  for (int y = 0; y < surface.h; ++y)
    for (int x = 0; x < surface.w; ++x) {
      const uint8_t* want = &bgra[(size_t(int64_t(y) * h / surface.h) * size_t(w) + size_t(int64_t(x) * w / surface.w)) * 4];
      const uint8_t* at = static_cast<uint8_t*>(surface.pixels) + size_t(y) * size_t(surface.pitch) + size_t(x) * 4;
      Uint32 pixel = 0;
      std::memcpy(&pixel, at, 4);
      Uint8 r = 0, g = 0, b = 0;
      SDL_GetRGB(pixel, surface.format, &r, &g, &b);
      wrong += r != want[2] || g != want[1] || b != want[0];
    }
  SDL_UnlockSurface(&surface);
  return wrong;
}

TEST(SplashWindow, ShowsItsPictureAtItsSizeAndInANewSurface) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no display: " << SDL_GetError();
  // The picture as the About window reads it, through the other decoder.
  ResourcePicture picture;
  ASSERT_TRUE(LoadResourcePicture(0, picture));
  const int pw = picture.width, ph = picture.height;
  struct Case {
    const char* name;
    SplashArea work;
    int w, h;  // the splash's size
  } cases[] = {{"its own size", {0, 0, 1920, 1040}, pw, ph},
               {"scaled down", {0, 0, 1024, 768}, 1024 * 55 / 100, int(int64_t(ph) * (1024 * 55 / 100) / pw)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShowSplash(1.0f, c.work);
    ASSERT_TRUE(SplashUp());
    SDL_Window* window = SDL_GetWindowFromID(SplashWindowId());
    ASSERT_NE(window, nullptr);
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, c.w);
    EXPECT_EQ(surface->h, c.h);
    EXPECT_EQ(Mismatches(*surface, picture.bgra, pw, ph), 0);
    // A new size: SDL makes the window's surface anew, and a repaint paints
    // the picture into it at that size.
    SDL_SetWindowSize(window, c.w / 2, c.h / 2);
    RepaintSplash();
    surface = SDL_GetWindowSurface(window);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, c.w / 2);
    EXPECT_EQ(Mismatches(*surface, picture.bgra, pw, ph), 0);
    DestroySplash();
    EXPECT_FALSE(SplashUp());
  }
  SDL_Quit();
}

}  // namespace
}  // namespace qrl
