// Games over a tile map: the engine's game callbacks and "Play this level".
#include "app/games/game_module.h"

#include <algorithm>
#include <cmath>

#include "app/scripting/script_module.h"
#include "app/canvas_view_maths.h"
#include "app/content_kind.h"
#include "app/content_kind_outputs.h"
#include "app/session.h"
#include "base/utf8.h"
#include "document/map_data.h"
#include "document/picture_import.h"
#include "retro/sprite_pixels.h"
#include "script/script_examples.h"
#include "script/script_internal.h"

namespace qrl {

namespace {

constexpr const char* kNoMap = "Put a tile map in front to play it (Tiles > Make tile set from this image makes one).";

// Folds one value into a running stamp. The old stamp is shifted and mixed in as well, so the
// order of the calls matters: the same values fed in another order give another result. The
// arithmetic is unsigned and meant to wrap.
uint64_t Mix(uint64_t s, uint64_t v) {
  constexpr uint64_t K = 0x9E3779B97F4A7C15ull, P = 0x100000001B3ull;
  return ((v + (s << 6) + (s >> 2) + K) ^ s) * P;
}

// The picture a script cuts images and sprites from while `canvas` is in
// front, with the size of a numbered tile: its kind's (a map's active layer's
// tile set), else the canvas itself by its grid.
Session* ImagesFrom(const ModuleContext& context, Session& canvas, int32_t& tileWidth, int32_t& tileHeight) {
  // The canvas's own grid is written first, so the sizes hold a value even when the kind has no
  // imagesFrom step. That step may replace them, and it may return null, which callers have to
  // check.
  tileWidth = canvas.gridWidth, tileHeight = canvas.gridHeight;
  const KindGameSteps* steps = canvas.Kind().games;
  return steps && steps->imagesFrom ? steps->imagesFrom(context, canvas, tileWidth, tileHeight) : &canvas;
}

}  // namespace

std::string CanvasDisplayName(const Session& s) {
  return !s.Head().path.empty() ? PathToUtf8(s.Head().path.filename()) : s.name;
}

// The callbacks hold a bare `this`, so the module must stay alive and at the same address for as
// long as the scripts module can call them.
GameModule::GameModule(ModuleContext& context, ScriptModule& scripts) : context_(context), scripts_(scripts) {
  ScriptModule::Extension extension;
  extension.fillHost = [this](ScriptEngine::Host& host) { FillHost(host); };
  extension.frameStart = [this] { BeginFrame(); };
  extension.afterTasks = [this] { FirePadEvents(); };
  scripts.AddExtension(std::move(extension));
}

// The order is that of ScriptExamples(). PlayLevel looks an example up by exactly these titles,
// with "example:" put in front.
std::vector<std::string> GameModule::OfferedExamples() {
  std::vector<std::string> titles;
  for (const ScriptExample& e : ScriptExamples()) {
    if (e.group == "Events and games" && e.needsMap) titles.push_back(e.title);
  }
  return titles;
}

void GameModule::RegisterCommands() {
  cmd::Registry& registry = context_.Registry();
  registry.Add(cmd::MakeCommand(
      "script.play_level", "Play this level",
      "Runs a game script over the tile map in front without changing it: \"example:\" and an example's title, or "
      "a script file. Escape stops it; F9 plays it again.",
      {cmd::MakeParam("name", cmd::ParamType::Text, "\"example:\" + a title, or a script file's path.", "", true,
                      cmd::kNoMin, cmd::kNoMax, {})},
      [this](const cmd::Args& a) {
        // PlayLevel starts by stopping the scripts, so a script in the middle of running must not
        // reach it through this command.
        if (scripts_.running) return cmd::Result::Fail("Scripts can't run other scripts.");
        PlayLevel(a.Text("name"));
        return cmd::Result::Ok();
      },
      {}, cmd::Flags::Neither));
  registry.Add(cmd::MakeCommand(
      "script.play_again", "Play again", "Plays the level script played last again (F9).", {},
      [this](const cmd::Args&) {
        if (scripts_.running) return cmd::Result::Fail("Scripts can't run other scripts.");
        PlayLevelAgain();
        return cmd::Result::Ok();
      },
      {}, cmd::Flags::Neither));
}

// Plays a script over the map in front. The order matters: check for a map, stop what runs,
// remember the name and the view, and only then run. A refusal at the first check leaves the
// running scripts, the last played name and the view as they were.
void GameModule::PlayLevel(const std::string& name) {
  if (!context_.ActiveView() || !FrontWith(context_, ContentPart::Map)) {
    context_.SetStatus(kNoMap);
    return;
  }
  scripts_.StopScripts();
  // Set before the run, so a script that fails to start can still be tried again with
  // PlayLevelAgain.
  lastPlayed_ = name;
  View* view = context_.ActiveView();
  // Saved before the script runs, because its first lines may already move the camera or switch
  // colour cycling.
  play_ = {view, view->panX, view->panY, view->zoom, view->fit, view->cycling};
  cmd::Result result = cmd::Result::Ok();
  // Searching backwards from position 0 can only match at the very start, which makes this a
  // prefix test. The 8 below is the length of "example:".
  if (name.rfind("example:", 0) == 0) {
    const std::string title = name.substr(8);
    for (const ScriptExample& e : ScriptExamples()) {
      if (e.title == title) {
        result = scripts_.RunScript(e.source, e.title);
        break;
      }
    }
  } else {
    result = scripts_.RunScriptFile(PathFromUtf8(name));
  }
  if (!result.ok) {
    context_.SetStatus(result.message);
    EndPlay();
    return;
  }
  // A script that ran to its end and left nothing running has no play to keep up, so the view goes
  // back now instead of at the next frame.
  if (RunningScriptNames(scripts_.engine.get()).empty()) EndPlay();
}

void GameModule::PlayLevelAgain() {
  if (lastPlayed_.empty()) {
    context_.SetStatus("Nothing played yet: Tiles > Play this level.");
    return;
  }
  // PlayLevel receives a reference to lastPlayed_ itself and assigns it to lastPlayed_, which
  // std::string allows. Clearing lastPlayed_ inside PlayLevel before the name is used would empty
  // the name too.
  PlayLevel(lastPlayed_);
}

// Puts the saved pan, zoom, fit and cycling back. The pointer is cleared first, so Playing() turns
// false at once and a second call does nothing.
void GameModule::EndPlay() {
  View* view = play_.view;
  play_.view = nullptr;
  if (!view) return;
  // The played view may have been closed in the meantime. The saved pointer is therefore only
  // compared with the open views, and is not followed until one of them matches; without a match
  // nothing is restored.
  for (const auto& v : context_.Views()) {
    if (v.get() != view) continue;
    view->panX = play_.panX;
    view->panY = play_.panY;
    view->zoom = play_.zoom;
    view->fit = play_.fit;
    view->cycling = play_.cycling;
    return;
  }
}

void GameModule::BeginFrame() {
  ScriptEngine* engine = scripts_.engine.get();
  // The overlay and the canvas it belongs to change together. While the engine has a script both
  // stay, so switching to another canvas doesn't move what that script has drawn.
  if (engine && !scripts_.running && !engine->HasScript()) {
    engine->Screen().ClearOverlay();
    const Session* s = context_.ActiveSession();
    overlaySession_ = s ? s->id : 0;
  }
  // A play whose script was stopped from elsewhere, by Escape for instance, ends here: the next
  // frame finds no running script and puts the view back.
  if (play_.view && RunningScriptNames(engine).empty()) EndPlay();
}

void GameModule::FirePadEvents() {
  ScriptEngine* engine = scripts_.engine.get();
  if (!engine || !engine->HasHandlers("pad")) return;
  // Builds the one table a "pad" handler receives. A connection change passes no button, so the
  // fields `button` and `pressed` stay nil and a handler can tell the two sorts of event apart.
  // The returned 1 is the number of values left on the Lua stack.
  auto fire = [this](int number, const char* button, int pressed, int connected) {
    scripts_.FireScriptEvent("pad", [=](lua_State* L) {
      lua_createtable(L, 0, 3);
      lua_pushinteger(L, number);
      lua_setfield(L, -2, "pad");
      if (button) {
        lua_pushstring(L, button);
        lua_setfield(L, -2, "button");
        lua_pushboolean(L, pressed);
        lua_setfield(L, -2, "pressed");
      }
      lua_pushboolean(L, connected);
      lua_setfield(L, -2, "connected");
      return 1;
    });
  };
  // Connection changes go out before buttons, so a script hears of a new controller before its
  // first press.
  for (const pad::ConnectionChange& c : pads_.Changes()) fire(c.number, nullptr, 0, c.connected);
  for (int n = 1; n <= pads_.Count(); ++n) {
    const pad::State* p = pads_.Connected(n);
    if (!p || (p->pressed == 0 && p->released == 0)) continue;
    for (const pad::ButtonName& b : pad::ButtonNames()) {
      // One event per button whose state changed. With pressed = 1 and released = 3, the button of
      // bit 1 reports true and the one of bit 2 false; a button in both masks counts as pressed.
      if ((p->pressed | p->released) & b.bit) fire(n, b.name, (p->pressed & b.bit) != 0, 1);
    }
  }
}

// ---- what the engine reads ----

std::vector<Session*> GameModule::PictureSearch(const std::string& name) const {
  std::vector<Session*> out;
  // Drops null, canvases without a document for commands, and repeats. The last matters because
  // the picture put first below comes round again in the walk over the sessions.
  auto add = [&](Session* s) {
    if (s && CommandDocumentOf(*s) && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
  };
  // With a name, several canvases can match and they are returned in session order; without a
  // match the list is empty and no other picture stands in. Case counts, and only the last
  // extension may be left out: "walk.v2.png" answers to "walk.v2" but not to "walk".
  if (!name.empty()) {
    for (const auto& s : context_.Sessions()) {
      const std::string shown = CanvasDisplayName(*s);
      const size_t dot = shown.rfind('.');
      if (shown == name || (dot != std::string::npos && shown.substr(0, dot) == name)) add(s.get());
    }
    return out;
  }
  // The picture that belongs to the canvas in front comes first, so its sprites and models win
  // over others of the same name.
  if (Session* active = context_.ActiveSession()) {
    int32_t tileWidth = 0, tileHeight = 0;
    add(ImagesFrom(context_, *active, tileWidth, tileHeight));
  }
  for (const auto& s : context_.Sessions()) add(s.get());
  return out;
}

// Cuts a rectangle, or a numbered tile when `tile` is 0 or more, into RGBA bytes. It fails with a
// reason when the picture or the tile can't be found; a rectangle partly or wholly outside the
// picture succeeds, with the outside transparent.
bool GameModule::CutImage(const std::string& picture, int x, int y, int w, int h, int tile, std::vector<uint8_t>& out,
                          int& width, int& height, std::string& reason) {
  Session* canvas = nullptr;
  int32_t tw = 0, th = 0;
  if (!picture.empty()) {
    for (const auto& s : context_.Sessions()) {
      const std::string shown = CanvasDisplayName(*s);
      const size_t dot = shown.rfind('.');
      if (shown == picture || (dot != std::string::npos && shown.substr(0, dot) == picture)) {
        canvas = s.get();
        break;
      }
    }
    if (!canvas) {
      reason = "there's no picture called \"" + picture + "\" open.";
      return false;
    }
    // A picture asked for by name is numbered by its own grid, whatever tile size the map in front
    // uses.
    tw = canvas->gridWidth, th = canvas->gridHeight;
  } else {
    canvas = context_.ActiveSession();
    if (!canvas) {
      reason = "there's no picture open.";
      return false;
    }
    // Read before `canvas` is replaced: when the result is null, the message still has to come
    // from the kind of the canvas in front.
    const KindGameSteps* steps = canvas->Kind().games;
    canvas = ImagesFrom(context_, *canvas, tw, th);
    if (!canvas) {
      reason = steps ? steps->imagesNotOpen : "there's no picture open.";
      return false;
    }
  }
  if (!CommandDocumentOf(*canvas)) {
    const KindGameSteps* steps = canvas->Kind().games;
    reason = steps ? steps->notCut : "there's no picture open.";
    return false;
  }
  const Document& d = *canvas->document;
  // Tiles are numbered along the rows, and the number overrides x, y, w and h. In a 32 x 16
  // picture with 8 x 8 tiles there are 4 across and 8 in all, so tile 5 lies at x = 8 * (5 % 4) =
  // 8, y = 8 * (5 / 4) = 8. The lower bounds of 1 avoid a division by zero.
  if (tile >= 0) {
    const int64_t across = std::max<int64_t>(1, d.width / std::max(1, tw));
    const int64_t count = across * (d.height / std::max(1, th));
    if (tile >= count) {
      reason = "the tile set has " + std::to_string(count) + " tiles (0 to " + std::to_string(count - 1) + ").";
      return false;
    }
    x = int(tw * (tile % across));
    y = int(th * (tile / across));
    w = tw, h = th;
  }
  width = std::max(0, w), height = std::max(0, h);
  // Zeroed, which means transparent, so whatever the copy below doesn't reach needs no further
  // work.
  out.assign(size_t(width) * size_t(height) * 4, 0);
  const std::vector<uint8_t> rgba = FrameToRgba(d);
  if (rgba.size() < size_t(d.width) * size_t(d.height) * 4) return true;
  // Clips to the picture in 64 bits, so x + width can't overflow. With x = -2 and width 8 in a
  // picture 32 wide, columns 0 to 5 are copied to columns 2 to 7 of the result.
  const int64_t x0 = std::max<int64_t>(0, x), x1 = std::min<int64_t>(d.width, int64_t(x) + width);
  const int64_t y0 = std::max<int64_t>(0, y), y1 = std::min<int64_t>(d.height, int64_t(y) + height);
  for (int64_t py = y0; py < y1; ++py) {
    if (x1 <= x0) break;
    std::copy_n(&rgba[(size_t(py) * d.width + size_t(x0)) * 4], size_t(x1 - x0) * 4,
                &out[(size_t(py - y) * width + size_t(x0 - x)) * 4]);
  }
  return true;
}

SharedMapSnapshot GameModule::MapSnapshotFor(int layer) {
  Session* s = FrontWith(context_, ContentPart::Map);
  if (!s) return {};
  const MapData& map = *s->map;
  // A negative layer means the active one, so -1 and that layer's own number share a cached
  // snapshot.
  if (layer < 0) layer = map.activeLayer;
  if (layer >= map.LayerCount()) return {};
  const TileMap* grid = map.LayerGrid(layer);
  if (!grid) return {};
  Session* tiles = context_.LayerTileSet(*s, layer);
  // One cache slot per session and layer: session 3, layer 2 gives 2 + 3 * 256 = 770. The stamp
  // then decides whether the slot's content still holds.
  const uint64_t key = uint64_t(layer & 0xFF) | (uint64_t(uint32_t(s->id)) << 8);
  uint64_t stamp = uint64_t(layer) | (uint64_t(uint32_t(s->id)) << 8);
  stamp = Mix(stamp, MapLayerChangeStamp(map, layer));
  // The tile pixels are part of the snapshot, so changes to the tile set must change the stamp as
  // well. Its id is mixed in so that switching to another tile set rebuilds too. An edit that
  // moves none of these counters goes unnoticed.
  if (tiles && tiles->document) {
    stamp = Mix(stamp, tiles->Head().paletteVersion);
    stamp = Mix(stamp, tiles->undo.ChangeCounter());
    stamp = Mix(stamp, tiles->document->layersVersion);
    stamp = Mix(stamp, tiles->editCounter);
    stamp = Mix(stamp, uint64_t(uint32_t(tiles->id)));
  }
  CachedSnapshot& cached = snapshots_[key];
  if (cached.snapshot && cached.stamp == stamp) return cached.snapshot;

  // A change builds a new object instead of altering the cached one, so a holder of the earlier
  // snapshot keeps a consistent copy.
  auto snapshot = std::make_shared<MapSnapshot>();
  snapshot->width = grid->width;
  snapshot->height = grid->height;
  snapshot->tileWidth = std::max(1, grid->tileWidth);
  snapshot->tileHeight = std::max(1, grid->tileHeight);
  // The grid may hold fewer cells than its size says. The missing ones keep the -1 of an empty
  // cell.
  const size_t cells = std::min(size_t(grid->width) * size_t(grid->height), grid->cells.size());
  snapshot->tiles.assign(size_t(grid->width) * size_t(grid->height), -1);
  snapshot->attributes.assign(snapshot->tiles.size(), 0);
  snapshot->flips.assign(snapshot->tiles.size(), 0);
  for (size_t i = 0; i < cells; ++i) {
    const TileCell& c = grid->cells[i];
    snapshot->tiles[i] = c.tile < 0 ? -1 : c.tile;
    snapshot->attributes[i] = c.attributes;
    // Bit 1 is a flip in x and bit 2 a flip in y, so 3 is both.
    snapshot->flips[i] = uint8_t((c.flipY ? 2 : 0) | (c.flipX ? 1 : 0));
  }
  if (tiles && tiles->document) {
    const Document& d = *tiles->document;
    const int tw = snapshot->tileWidth, th = snapshot->tileHeight;
    const int across = d.width / tw;
    const int64_t count = int64_t(across) * (d.height / th);
    const std::vector<uint8_t> rgba = FrameToRgba(d);
    // A tile larger than the picture makes the count 0. Testing it here also keeps the loop from
    // dividing by `across` when that is 0.
    if (count > 0 && rgba.size() >= size_t(d.width) * size_t(d.height) * 4) {
      snapshot->tileCount = int(count);
      snapshot->tilePixels.resize(size_t(count) * tw * th);
      // Rearranges the picture so that each tile's pixels lie together, row after row. With 8 x 8
      // tiles, row 3 of tile 5 starts at (5 * 8 + 3) * 8 = 344.
      for (int64_t t = 0; t < count; ++t) {
        const int ox = int(t % across) * tw, oy = int(t / across) * th;
        for (int r = 0; r < th; ++r) {
          const uint8_t* src = &rgba[(size_t(oy + r) * d.width + ox) * 4];
          uint32_t* dst = &snapshot->tilePixels[(size_t(t) * th + r) * tw];
          for (int c = 0; c < tw; ++c, src += 4) dst[c] = RgbaColour(src[0], src[1], src[2], src[3]);
        }
      }
    }
  }
  cached.stamp = stamp;
  cached.snapshot = snapshot;
  return snapshot;
}

// Takes the first sprite of exactly this name in PictureSearch's order and turns an animation, or
// else its cels, into RGBA frames. out.frames is only added to, so the caller has to pass an empty
// one.
bool GameModule::SpriteFrames(const std::string& spriteName, const std::string& animName, const std::string& picture,
                              ScriptEngine::Host::SpriteFrames& out, std::string& reason) {
  const Session* canvas = nullptr;
  const Sprite* sprite = nullptr;
  for (const Session* s : PictureSearch(picture)) {
    for (const Sprite& candidate : s->document->sprites.sprites) {
      if (candidate.name == spriteName) {
        canvas = s, sprite = &candidate;
        break;
      }
    }
    if (sprite) break;
  }
  if (!sprite) {
    reason = "there's no sprite called \"" + spriteName +
             "\" in the open pictures (Window > Sprite timeline makes them; qrl.sprites() lists them).";
    return false;
  }
  const Document& d = *canvas->document;
  out.name = sprite->name;
  out.rate = d.sprites.frameRate;
  // One bit for each visible layer: layers 0 and 2 give 5. It stops at 32 because the mask has no
  // more bits, and layers past that are left out.
  uint32_t mask = 0;
  for (size_t i = 0; i < d.layers.size() && i < 32; ++i) {
    if (d.layers[i].visible) mask |= 1u << i;
  }
  // Gives the reference something to bind to when the picture has no palette; the frames then come
  // out fully transparent.
  const std::vector<Rgb> none;
  const std::vector<Rgb>& colours = d.palettes.empty() ? none : d.palettes[0].colours;
  auto rgba = [&](const std::vector<uint8_t>& numbers) {
    std::vector<uint8_t> bytes(numbers.size() * 4, 0);
    for (size_t i = 0; i < numbers.size(); ++i) {
      if (numbers[i] == d.seeThrough || colours.empty()) continue;
      // A number past the palette's end takes the last colour: 20 in a palette of 16 becomes 15.
      const Rgb& c = colours[std::min<size_t>(numbers[i], colours.size() - 1)];
      bytes[i * 4] = c.r, bytes[i * 4 + 1] = c.g, bytes[i * 4 + 2] = c.b, bytes[i * 4 + 3] = 255;
    }
    return bytes;
  };
  const Animation* animation = nullptr;
  if (!animName.empty()) {
    for (const Animation& a : sprite->animations) {
      if (a.name == animName) {
        animation = &a;
        break;
      }
    }
    if (!animation) {
      std::string names;
      for (const Animation& a : sprite->animations) names += (names.empty() ? "" : ", ") + a.name;
      reason = "\"" + spriteName + "\" has no animation called \"" + animName + "\"" +
               (names.empty() ? std::string(".") : " (it has " + names + ").");
      return false;
    }
  } else if (!sprite->animations.empty()) {
    animation = &sprite->animations[0];
  }
  if (animation) {
    out.anim = animation->name;
    out.loop = int(animation->loop);
    for (const AnimationStep& step : animation->steps) {
      const StepPicture picture = RenderStep(d, *sprite, step, mask);
      // A step that renders to nothing is dropped together with its time, so there can be fewer
      // frames than steps.
      if (picture.width <= 0 || picture.height <= 0) continue;
      out.frames.push_back({rgba(picture.pixels), picture.width, picture.height, picture.left, picture.top,
                            std::max(1, step.frames)});
    }
    return true;
  }
  out.anim = "cels";
  for (const Cel& cel : sprite->cels) {
    // The negated origin places the cel so that the origin falls on the drawing position: an
    // origin of (3, 7) gives -3, -7. Cels carry no duration here, so each gets 6 game frames, 0.12
    // s at 50 a second.
    out.frames.push_back({rgba(CelPixels(d, cel, mask)), std::max(1, cel.w), std::max(1, cel.h), -sprite->originX,
                          -sprite->originY, 6});
  }
  return true;
}

// Most callbacks look up the canvas or view in front on each call, so they follow the user from
// one to another. They hold `this`, so the host must not call them after the module is gone.
void GameModule::FillHost(ScriptEngine::Host& host) {
  host.spriteFrames = [this](const std::string& sprite, const std::string& anim, const std::string& picture,
                             ScriptEngine::Host::SpriteFrames& out, std::string& reason) {
    return SpriteFrames(sprite, anim, picture, out, reason);
  };
  host.spriteNames = [this] {
    std::vector<std::string> names;
    for (const auto& s : context_.Sessions()) {
      if (!s->document) continue;
      for (const Sprite& sprite : s->document->sprites.sprites) {
        // The text reads like "hero.png: Hero (Run, Jump)"; a sprite without animations has no
        // brackets.
        std::string text = CanvasDisplayName(*s) + ": " + sprite.name;
        if (!sprite.animations.empty()) {
          text += " (";
          for (size_t i = 0; i < sprite.animations.size(); ++i) text += (i ? ", " : "") + sprite.animations[i].name;
          text += ")";
        }
        names.push_back(std::move(text));
      }
    }
    return names;
  };
  host.pad = [this](int n) { return pads_.Connected(n); };
  host.padCount = [this] { return pads_.Count(); };
  host.imageSource = [this](const std::string& picture, int x, int y, int w, int h, int tile,
                            std::vector<uint8_t>& out, int& width, int& height, std::string& reason) {
    return CutImage(picture, x, y, w, h, tile, out, width, height, reason);
  };
  // Returns false and leaves `info` untouched without a map in front, without a grid for the
  // layer, or outside it. Unlike a snapshot, it passes a negative tile number on as it is.
  host.cell = [this](int layer, int cx, int cy, ScriptEngine::Host::CellInfo& info) {
    const Session* s = FrontWith(context_, ContentPart::Map);
    if (!s) return false;
    const MapData& map = *s->map;
    if (layer < 0) layer = map.activeLayer;
    const TileMap* grid = map.LayerGrid(layer);
    if (!grid || !grid->Contains(cx, cy)) return false;
    const TileCell c = grid->At(cx, cy);
    info.tile = c.tile;
    info.attribute = c.attributes;
    info.flipX = c.flipX;
    info.flipY = c.flipY;
    return true;
  };
  host.cameraSet = [this](double x, double y) {
    View* v = context_.ActiveView();
    if (!v) return;
    const PixelScale scale = ViewPixelScale(*v);
    const float w = v->areaX1 - v->areaX0, h = v->areaY1 - v->areaY0;
    // The pan is where the picture's corner lies in the view, so this brings (x, y) to the middle:
    // 640 wide at scale 6, x = 40 gives 320 - 240 = 80. Rounding down keeps the pan on whole
    // pixels.
    v->panX = std::floor(w / 2 - scale.x * float(x));
    v->panY = std::floor(h / 2 - scale.y * float(y));
    v->fit = false;
    v->fitRequest = false;
  };
  host.cameraGet = [this](double& x, double& y, double& w, double& h) {
    View* v = context_.ActiveView();
    if (!v) return false;
    const PixelScale scale = ViewPixelScale(*v);
    // Written as "not above 0" so that NaN is turned away as well, before the divisions.
    if (!(scale.x > 0) || !(scale.y > 0)) return false;
    const double vw = v->areaX1 - v->areaX0, vh = v->areaY1 - v->areaY0;
    // The inverse of cameraSet: (320 - 80) / 6 = 40. The width and height come back in picture
    // pixels, not view pixels.
    x = (vw / 2 - v->panX) / scale.x;
    y = (vh / 2 - v->panY) / scale.y;
    w = vw / scale.x;
    h = vh / scale.y;
    return true;
  };
  host.paletteColour = [this](int n, uint32_t& colour) {
    Session* s = context_.ActiveSession();
    if (!s || s->Head().palettes.empty()) return false;
    const std::vector<Rgb>& colours = s->Head().palettes[0].colours;
    if (n < 0 || size_t(n) >= colours.size()) return false;
    const Rgb& c = colours[size_t(n)];
    colour = RgbaColour(c.r, c.g, c.b);
    return true;
  };
  host.colourCycling = [this](bool on) {
    // PlayLevel saved the earlier setting, so EndPlay undoes a level's change.
    if (View* view = context_.ActiveView()) view->cycling = on;
  };
  host.mapSnapshot = [this](int layer) { return MapSnapshotFor(layer); };
  host.model = [this](const std::string& name, const std::string& picture, ScriptEngine::Host::ModelInfo& out,
                      std::string& reason) { return DescribeModel(name, picture, out, reason); };
  host.modelImage = [this](const ScriptEngine::Host::ModelPose& pose, std::vector<uint8_t>& rgba, int& width,
                           int& height, std::string& reason) { return DrawModel(pose, rgba, width, height, reason); };
  // A plain value, taken when the host is filled: changing the flag later has no effect on this
  // host until it is filled again.
  host.gpuViews = gpuViews;
}

}  // namespace qrl
