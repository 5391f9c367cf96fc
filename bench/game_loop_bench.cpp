// A game's frame as "Play this level" runs it, on software OpenGL (Mesa's
// llvmpipe under Xvfb): the frame event of a game script over a 64 x 64
// textured maze (keys and a controller read, the player moved against the
// walls with qrl.wall_at, a 640 x 400 first-person view with 8 sprites, the
// view shown on the game screen, a line of text), then the shown image sent
// to a texture and the card waited for. "processor" draws the view in the
// script call; "card" hands it to the raycast shader, drawn into its target.
// `ms` is the best frame, `fps` what that frame time allows and `spare` the
// share of a 60 frames a second budget left over; `ratio` is the mean frame
// over that 16.7 ms budget (below 1 holds 60 frames a second).
// Needs a display (run under xvfb-run).
//
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/bench_game_loop
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>

#include "app/app.h"
#include "app/games/game_module.h"
#include "app/scripting/script_module.h"
#include "bench/bench_support.h"
#include "document/tests/test_pictures.h"
#include "render/gl.h"
#include "render/gl_test_context.h"
#include "render/gpu_raycaster.h"
#include "render/rgba_texture.h"
#include "script/game_screen.h"
#include "app/maps/maps_module.h"

namespace qrl {
namespace {

constexpr double kBudget = 1.0 / 60;

const char* const kGame = R"luau(
local m = qrl.map_info()
local x, y, angle = 24 * m.tile_w + 8, 12 * m.tile_h + 8, 33
local screen
local sprites = {}
local ball = qrl.tile_image(3)
for i = 1, 8 do sprites[i] = { image = ball, x = (20 + i * 3) * m.tile_w, y = (10 + i % 4) * m.tile_h, size = 0.6 } end
qrl.on("frame", function(dt)
  local turn, go = 0, 1
  if qrl.key("Left") then turn -= 1 end
  if qrl.key("Right") then turn += 1 end
  if qrl.key("Up") then go += 1 end
  local p = qrl.pad(1)
  if p then turn += p.lx; go -= p.ly end
  angle = (angle + turn * 90 * dt + 0.7) % 360
  local nx = x + math.cos(math.rad(angle)) * go * 40 * dt
  local ny = y + math.sin(math.rad(angle)) * go * 40 * dt
  if not qrl.wall_at(nx, ny) then x, y = nx, ny end
  screen = qrl.raycast(x, y, angle, { w = 640, h = 400, fog = 0.3, sprites = sprites, into = screen, gpu = GPU })
  qrl.show_screen(screen)
  qrl.say(4, 4, string.format("%.0f, %.0f", x, y))
end)
)luau";

struct Game {
  GlTestContext gl;
  App app;
  GpuRaycaster caster;
  GpuViewTarget target;
  uint32_t texture = 0;
  bool ok = false;

  explicit Game(bool card) {
    if (!gl.Open()) {
      std::fprintf(stderr, "No OpenGL context: %s\n", gl.error.c_str());
      return;
    }
    std::string error;
    if (card && !caster.Create(gl.pipeline, error)) {
      std::fprintf(stderr, "No raycast shader: %s\n", error.c_str());
      return;
    }
    App::HeadlessOptions options;
    options.loadSettings = false;
    options.firstCanvas = false;
    if (!app.InitHeadless(options)) return;
    app.games->gpuViews = card;
    app.scripts->BuildScriptEngine();
    // A 64 x 64 maze of 16 x 16 tiles over a tile set of 8 noisy tiles.
    std::vector<Rgb> colours;
    for (int i = 0; i < 64; ++i) colours.push_back({uint8_t(i * 4), uint8_t(255 - i * 4), uint8_t(i * 7)});
    auto picture = testing::PalettePicture(64, 32, colours);
    for (size_t i = 0; i < picture->layers[0].pixels.size(); ++i) picture->layers[0].pixels[i] = uint8_t(1 + (i * 7919) % 63);
    Session* tiles = app.AddSession(std::move(picture));
    app.NewView(tiles);
    TileMap map;
    map.tileWidth = map.tileHeight = 16;
    map.width = map.height = 64;
    app.maps->NewMapSession(*tiles, map);
    app.commands.registry.RunLine("map.set x=0 y=0 w=64 h=64 tile=1");
    app.commands.registry.RunLine("map.set x=1 y=1 w=62 h=62 tile=0");
    for (int x = 3; x < 63; x += 6) app.commands.registry.RunLine("map.set x=" + std::to_string(x) + " y=1 h=20 tile=2");
    std::string game = kGame;
    game.replace(game.find("GPU"), 3, card ? "true" : "false");
    const cmd::Result r = app.scripts->RunScript(game, "game");
    if (!r.ok) {
      std::fprintf(stderr, "The game didn't start: %s\n", r.message.c_str());
      return;
    }
    ok = true;
  }
  ~Game() {
    ReleaseRgbaTexture(texture);
    target.Release();
    caster.Release();
    app.Shutdown();
    gl.Close();
  }

  // One frame: the script's frame, then the screen image to the card.
  void Frame() {
    app.scripts->ScriptEventsStep(kBudget);
    const GameScreen& screen = app.scripts->engine->Screen();
    for (const GameOverlayItem& item : screen.Overlay()) {
      if (!item.screen) continue;
      const GameImage* image = screen.Find(item.image);
      if (!image) continue;
      if (image->view) {
        caster.Render(gl.pipeline, *image->view, target);
      } else {
        if (!texture) texture = CreateRgbaTexture(image->pixels.data(), image->width, image->height);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, image->width, image->height, GL_RGBA, GL_UNSIGNED_BYTE,
                        image->pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
      }
    }
    glFinish();
  }
};

void BM_GameLoop(benchmark::State& state) {
  Game game(state.range(0) != 0);
  if (!game.ok) {
    state.SkipWithError("no game");
    return;
  }
  game.Frame();  // the first frame makes the images
  if (game.app.scripts->engine->Screen().Overlay().empty()) {
    std::string log;
    for (const auto& line : game.app.scripts->log) log += line.text + "\n";
    state.SkipWithError(("the game shows nothing: " + log).c_str());
    return;
  }
  double total = 0, best = 1e30;
  int64_t frames = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    game.Frame();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(s);
    total += s;
    best = std::min(best, s);
    ++frames;
  }
  state.SetLabel(state.range(0) ? "card" : "processor");
  state.counters["ms"] = best * 1e3;
  state.counters["fps"] = 1 / best;
  state.counters["spare"] = 1 - best / kBudget;
  state.counters["ratio"] = total / double(frames) / kBudget;
  state.counters["load"] = bench::LoadAverage();
}

BENCHMARK(BM_GameLoop)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

}  // namespace
}  // namespace qrl
