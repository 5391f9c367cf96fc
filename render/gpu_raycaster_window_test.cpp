// The graphics card's raycast against the processor's, pixel for pixel, on
// a table of maps and cameras (under Xvfb: Mesa's software driver).
#include "render/gpu_raycaster.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "render/gl.h"
#include "render/gl_test_context.h"

namespace qrl {
namespace {

// Builds a map from rows of text: a dot is an empty cell (-1) and a digit is that tile number. The
// rows must be of one length, as the first sets the width, and there must be at least one.
MapSnapshot GpuMap(const std::vector<std::string>& rows, int tile) {
  MapSnapshot s;
  s.height = int(rows.size());
  s.width = int(rows[0].size());
  s.tileWidth = s.tileHeight = tile;
  for (const std::string& row : rows) {
    for (char c : row) s.tiles.push_back(c == '.' ? -1 : c - '0');
  }
  s.attributes.assign(s.tiles.size(), 0);
  s.flips.assign(s.tiles.size(), 0);
  // Every third cell gets a flip value, and multiples of 3 run through all four: cells 0, 3, 6 and
  // 9 get 0, 3, 2 and 1.
  for (size_t i = 0; i < s.flips.size(); i += 3) s.flips[i] = uint8_t(i % 4);
  s.tileCount = 10;
  uint32_t seed = 99;
  for (int i = 0; i < 10 * tile * tile; ++i) {
    // A fixed seed and wrapping unsigned arithmetic give the same texels on every run.
    seed = seed * 1103515245 + 12345;
    // Clear is tested before half-clear, so texel 221, a multiple of both 17 and 13, is clear.
    const uint32_t alpha = (i % 17 == 0) ? 0 : (i % 13 == 0) ? 128 : 255;
    s.tilePixels.push_back(RgbaColour((seed >> 8) & 255, (seed >> 16) & 255, (seed >> 24) & 255, alpha));
  }
  return s;
}

// Draws each case twice from the same snapshot, camera and options, once on the processor and once
// on the card, and counts the pixels that differ. One caster serves all the cases, so its textures
// are also reused and resized between maps and views of different sizes. No context skips the
// test, while a shader that fails to compile fails it.
TEST(GpuRaycast, TheCardsPictureIsTheProcessors) {
  GlTestContext gl;
  if (!gl.Open()) GTEST_SKIP() << gl.error;
  GpuRaycaster caster;
  std::string error;
  ASSERT_TRUE(caster.Create(gl.pipeline, error)) << error;
  const std::vector<std::string> room = {"1111111111", "1........1", "1..2.....1", "1......3.1", "1........1",
                                         "1...4....1", "1........1", "1.5......1", "1........1", "1111111111"};
  const std::vector<std::string> open = {"....", ".1..", "....", "...2"};
  struct Case {
    const char* name;
    const std::vector<std::string>* rows;
    int tile;
    // Map pixels and degrees. With tiles of 16, x = 80 lies exactly on the line between columns 4
    // and 5, which is what the grid line case is after.
    double x, y, angle;
    int w, h;
    double fog;
    int ceilingTile;
    bool doors;
    bool sprites;
  } cases[] = {
      {"room looking right", &room, 16, 40, 40, 0, 160, 100, 0, -1, false, false},
      {"room at a slant with fog", &room, 16, 83.5, 71.25, 33.7, 200, 120, 0.6, -1, false, false},
      {"ceiling tiles, looking up the map", &room, 8, 44, 44, 270, 128, 96, 0, 3, false, false},
      {"along a grid line", &room, 16, 80, 80, 90, 64, 64, 0, -1, false, false},
      {"rays leave an open map", &open, 4, 2, 2, 60, 96, 64, 0.3, -1, false, false},
      {"doors and a pushed wall", &room, 16, 30, 110, 350, 160, 100, 0, -1, true, false},
      {"sprites before and behind walls", &room, 16, 24, 24, 40, 160, 100, 0, -1, false, true},
      {"sprites in fog past doors", &room, 16, 30, 110, 350, 200, 120, 0.5, -1, true, true},
  };
  // Images with clear and half-clear texels: a tall one, a wide one, a
  // 1 x 1 and one standing far off (some hidden by walls in each view).
  std::vector<std::vector<uint8_t>> images;
  for (auto [w, h] : {std::pair{8, 12}, {20, 6}, {1, 1}, {5, 5}}) {
    std::vector<uint8_t>& px = images.emplace_back(size_t(w * h) * 4);
    // The bytes wrap at 256, and adding the width sets the images apart.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 37 + w);
    // Rewrites the alpha bytes alone: byte 3 becomes 255, byte 7 becomes 0 and byte 15 becomes
    // 100.
    for (size_t i = 3; i < px.size(); i += 4) px[i] = i % 7 == 0 ? 0 : i % 5 == 0 ? 100 : 255;
  }
  auto sprite = [&](size_t image, int w, int h, double x, double y, double size, double lift) {
    ViewSprite s;
    // The sprite borrows these pixels, so `images` must outlive the sprites.
    s.pixels = images[image].data();
    s.width = w, s.height = h;
    s.x = x, s.y = y, s.size = size, s.lift = lift;
    return s;
  };
  const std::vector<ViewSprite> sprites = {
      sprite(0, 8, 12, 90, 60, 1, 0),   sprite(1, 20, 6, 60, 90, 0.5, 0.2), sprite(2, 1, 1, 120, 120, 0.3, 0),
      sprite(3, 5, 5, 140, 40, 2, -0.5), sprite(0, 8, 12, 100, 130, 0.8, 0), sprite(1, 20, 6, 50, 50, 1, 0)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GpuView view;
    // A new snapshot for each case makes the caster pack its atlas again, even where the map is
    // the same.
    auto snapshot = std::make_shared<MapSnapshot>(GpuMap(*c.rows, c.tile));
    view.snapshot = snapshot;
    view.x = c.x, view.y = c.y, view.angle = c.angle;
    view.options.w = c.w, view.options.h = c.h;
    view.options.fog = c.fog;
    view.options.fogColour = RgbaColour(90, 20, 40);
    view.options.ceilingTile = c.ceilingTile;
    if (c.doors) {
      view.options.doors = {{3, 7, 0.3, 0}, {6, 6, 0.0, 'y'}};
      view.options.moving = {{4, 5, 0.5, 0}};
    }
    const std::vector<ViewSprite> standing = c.sprites ? sprites : std::vector<ViewSprite>{};
    // The packing reads the options, so they must be complete by now. The processor's raycast
    // takes the sprite list itself.
    view.sprites = PackRaycastSprites(*snapshot, c.x, c.y, c.angle, view.options, standing);
    if (c.sprites) { EXPECT_GE(view.sprites.quads.size(), 3u * 12) << "too few sprites in view to judge"; }
    const std::vector<uint32_t> cpu = RenderRaycast(*snapshot, c.x, c.y, c.angle, view.options, standing);
    if (c.sprites) {
      // The same view without sprites. Counting the pixels that change proves the sprites are
      // really seen: at 160 x 100 more than 320 of the 16,000 must differ.
      const std::vector<uint32_t> bare = RenderRaycast(*snapshot, c.x, c.y, c.angle, view.options, {});
      size_t shown = 0;
      for (size_t i = 0; i < cpu.size(); ++i) shown += cpu[i] != bare[i];
      EXPECT_GT(shown, cpu.size() / 50) << "too little of the sprites in view to judge";
    }
    GpuViewTarget target;
    ASSERT_TRUE(caster.Render(gl.pipeline, view, target));
    const std::vector<uint8_t> gpu = GpuRaycaster::ReadBack(target);
    // Has to hold before the loop, which reads four card bytes for each processor word.
    ASSERT_EQ(gpu.size(), cpu.size() * 4);
    // Within one level a channel; the card works in single precision, so a
    // pixel on the very edge of a wall or a texel may fall the other way.
    size_t off = 0;
    for (size_t i = 0; i < cpu.size(); ++i) {
      for (int k = 0; k < 4; ++k) {
        // Channel k is byte k on the card's side and bits 8k to 8k + 7 of the word. Leaving at the
        // first bad channel counts a pixel once.
        if (std::abs(int(gpu[i * 4 + k]) - int((cpu[i] >> (8 * k)) & 255)) > 1) {
          ++off;
          break;
        }
      }
    }
    // One pixel in a hundred may differ, so 160 of 16,000.
    EXPECT_LE(off, cpu.size() / 100) << off << " of " << cpu.size() << " pixels differ";
    std::printf("%s: %zu of %zu pixels differ by more than one level\n", c.name, off, cpu.size());
    // GpuViewTarget has no destructor, so its texture and framebuffer must be let go by hand, and
    // while the context is still open. The same holds for the caster below.
    target.Release();
  }
  caster.Release();
  gl.Close();
}

}  // namespace
}  // namespace qrl
