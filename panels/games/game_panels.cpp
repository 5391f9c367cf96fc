// The window side of games over a tile map: "Play this level" in the Tiles
// menu, the game controllers read through SDL once a frame and their window,
// and the scripts' overlay drawn over the canvas.
#include "panels/games/game_panels.h"

#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "app/app.h"
#include "app/games/game_module.h"
#include "app/scripting/script_module.h"
#include "app/theme.h"
#include "base/utf8.h"
#include "panels/action_items.h"
#include "render/gl.h"
#include "render/gpu_raycaster.h"
#include "render/rgba_texture.h"
#include "script/script_examples.h"

namespace qrl {

namespace {

// ---- game controllers through SDL ----

// The devices open now, by SDL's instance id, with the slot each reads into.
struct OpenPad {
  // Exactly one of the two handles is set in a stored entry, and it decides how the device is read
  // and closed.
  SDL_GameController* controller = nullptr;
  SDL_Joystick* joystick = nullptr;  // a plain joystick (not a known pad)
  int slot = -1;
};

struct PadDevices {
  // tried stays set after a failed start, so SDL is not asked again every frame.
  bool tried = false, ready = false;
  // Keyed by instance id because SDL's device indices shift when another device goes.
  std::map<SDL_JoystickID, OpenPad> open;
};

PadDevices& Devices() {
  static PadDevices devices;
  return devices;
}

// Finds the lowest free slot from first up to, but not including, last: with 0 and 2 taken out of
// 0 to 3 it gives 1. The result is -1 when all are taken.
int FreeSlot(const PadDevices& d, int first, int last) {
  for (int slot = first; slot < last; ++slot) {
    bool used = false;
    for (const auto& [id, pad] : d.open) used = used || pad.slot == slot;
    if (!used) return slot;
  }
  return -1;
}

// Opens devices that came and closes those that went.
void TrackDevices(PadDevices& d) {
  // Closing comes before opening, so a slot freed here can be given to a new device in the same
  // call.
  for (auto it = d.open.begin(); it != d.open.end();) {
    // A controller's joystick belongs to the controller and goes with it, which is why just the
    // plain joystick is closed by itself below.
    SDL_Joystick* j = it->second.controller ? SDL_GameControllerGetJoystick(it->second.controller) : it->second.joystick;
    if (j && SDL_JoystickGetAttached(j)) {
      ++it;
      continue;
    }
    if (it->second.controller) SDL_GameControllerClose(it->second.controller);
    if (it->second.joystick) SDL_JoystickClose(it->second.joystick);
    it = d.open.erase(it);
  }
  const int count = SDL_NumJoysticks();
  for (int index = 0; index < count; ++index) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
    // A negative id means that the device at this index can't be asked any more, for instance
    // because it has just gone.
    if (id < 0 || d.open.count(id)) continue;
    OpenPad pad;
    if (SDL_IsGameController(index)) {
      // Controllers fill the first slots and plain joysticks the rest, so pads come first whatever
      // the order of plugging in. Without a free slot the device stays unopened and is tried again
      // at the next poll, when a slot may be free.
      pad.slot = FreeSlot(d, 0, pad::Pads::kControllerSlots);
      if (pad.slot >= 0) pad.controller = SDL_GameControllerOpen(index);
    } else {
      pad.slot = FreeSlot(d, pad::Pads::kControllerSlots, pad::Pads::kSlots);
      if (pad.slot >= 0) pad.joystick = SDL_JoystickOpen(index);
    }
    if (pad.controller || pad.joystick) d.open[id] = pad;
  }
}

// Packs the held buttons into the program's own bits, the ones pad::ButtonNames is matched
// against, not SDL's numbering. A with d-pad left gives 1 + 4096 = 4097.
uint32_t ControllerButtons(SDL_GameController* c) {
  static const std::pair<SDL_GameControllerButton, uint32_t> map[] = {
      {SDL_CONTROLLER_BUTTON_A, 1},           {SDL_CONTROLLER_BUTTON_B, 2},
      {SDL_CONTROLLER_BUTTON_X, 4},           {SDL_CONTROLLER_BUTTON_Y, 8},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 16}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 32},
      {SDL_CONTROLLER_BUTTON_BACK, 64},       {SDL_CONTROLLER_BUTTON_START, 128},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, 256}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 512},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, 1024},  {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 2048},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 4096}, {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 8192},
  };
  uint32_t bits = 0;
  for (const auto& [button, bit] : map) {
    if (SDL_GameControllerGetButton(c, button)) bits |= bit;
  }
  return bits;
}

// SDL's hat bits as an angle in hundredths of a degree (-1 centred).
int HatAngle(Uint8 hat) {
  // Clockwise from up, 4500 for each eighth of a turn. Centred needs its own value, as 0 already
  // means up.
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return -1;
  }
}

std::string JoystickName(const char* name, int slot) {
  // SDL may give no name. The fallback counts from the first joystick slot, so that slot reads
  // "Joystick 1".
  if (name && *name) return name;
  return "Joystick " + std::to_string(slot - pad::Pads::kControllerSlots + 1);
}

// ---- the overlay's textures ----

struct OverlayTexture {
  uint32_t texture = 0;
  // The image's revision when the texture was made; another revision means the texture is out of
  // date.
  uint64_t revision = 0;
  int width = 0, height = 0;
};

// A view's number can stand in both maps. Its texture then belongs to the target, and byImage just
// borrows it, so whoever releases textures must look in targets first or the same texture is
// released twice.
struct OverlayTextures {
  std::map<int, OverlayTexture> byImage;
  std::map<int, GpuViewTarget> targets;  // of images the card draws
  uint64_t generation = 0;
  GpuRaycaster raycaster;
  // Borrowed from the caller of StartGameViews, so it must live until ReleaseGameViews. While it
  // is null, views are not drawn.
  const GpuPipeline* pipeline = nullptr;
};

OverlayTextures& Textures() {
  static OverlayTextures textures;
  return textures;
}

// Gives the texture for an image number, making it at first use, or 0 when there is nothing to
// draw. Textures are kept between frames and thrown out when the screen's generation shows that
// something changed.
uint32_t TextureFor(const GameScreen& screen, int number) {
  OverlayTextures& t = Textures();
  if (t.generation != screen.Generation()) {
    // This sweep must run before the one over targets. If an image has stopped being a view, the
    // target sweep releases its texture and forgets the entry; run first, it would leave byImage
    // looking like the owner.
    for (auto it = t.byImage.begin(); it != t.byImage.end();) {
      const GameImage* image = screen.Find(it->first);
      if (!image || image->revision != it->second.revision) {
        // A card-drawn view's texture is its target's, kept while it is a view.
        if (!t.targets.count(it->first)) ReleaseRgbaTexture(it->second.texture);
        it = t.byImage.erase(it);
      } else {
        ++it;
      }
    }
    // A target outlives a new revision of its view and is drawn into again, so it goes only when
    // the image is gone or no longer a view.
    for (auto it = t.targets.begin(); it != t.targets.end();) {
      const GameImage* image = screen.Find(it->first);
      if (!image || !image->view) {
        it->second.Release();
        it = t.targets.erase(it);
      } else {
        ++it;
      }
    }
    t.generation = screen.Generation();
  }
  auto found = t.byImage.find(number);
  if (found != t.byImage.end()) return found->second.texture;
  const GameImage* image = screen.Find(number);
  if (image && image->view) {
    GpuViewTarget& target = t.targets[number];
    // A failed render stores nothing in byImage, so the next frame tries again.
    if (!t.pipeline || !t.raycaster.Render(*t.pipeline, *image->view, target)) return 0;
    t.byImage[number] = {target.texture, image->revision, target.width, target.height};
    return target.texture;
  }
  // Four bytes a pixel: 320 x 200 needs 256000. A shorter buffer would be read past its end by the
  // upload. The sizes are widened before multiplying so that the product can't overflow an int.
  if (!image || image->pixels.size() < size_t(image->width) * size_t(image->height) * 4) return 0;
  OverlayTexture made;
  made.texture = CreateRgbaTexture(image->pixels.data(), image->width, image->height);
  made.revision = image->revision;
  made.width = image->width;
  made.height = image->height;
  if (!made.texture) return 0;
  t.byImage[number] = made;
  return made.texture;
}

// Red is in the lowest byte and alpha in the highest, so 0xFF0000FF is opaque red. IM_COL32 puts
// the parts in the order ImGui was built for.
ImU32 ImColour(uint32_t c) { return IM_COL32(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24); }

}  // namespace

bool StartGameViews(const GpuPipeline& pipeline) {
  OverlayTextures& t = Textures();
  std::string error;
  // On failure the pipeline is not stored; images made of pixels don't need it and can still be
  // drawn.
  if (!t.raycaster.Create(pipeline, error)) return false;
  t.pipeline = &pipeline;
  return true;
}

void ReleaseGameViews() {
  OverlayTextures& t = Textures();
  // The targets are released but stay in the map until the second loop has used them to tell
  // borrowed textures from owned ones. Clearing them earlier would release the views' textures
  // twice.
  for (auto& [number, target] : t.targets) target.Release();
  for (auto& [number, texture] : t.byImage) {
    if (!t.targets.count(number)) ReleaseRgbaTexture(texture.texture);
  }
  t.targets.clear();
  t.byImage.clear();
  t.raycaster.Release();
  t.pipeline = nullptr;
}

void PollPads(App& app, double) {
  PadDevices& d = Devices();
  // The controllers' subsystem is started after the first frame: finding the
  // devices would hold that frame up.
  if (!d.tried && ImGui::GetCurrentContext() && ImGui::GetFrameCount() <= 1) return;
  if (!d.tried) {
    d.tried = true;
    d.ready = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  }
  if (!d.ready) return;
  // Refreshes SDL's view of the devices, plain joysticks included, so that TrackDevices and the
  // readings below work on the present state.
  SDL_GameControllerUpdate();
  TrackDevices(d);
  // Starts out empty at each poll, so a slot that no device fills is handed on as having no pad.
  std::array<pad::State, pad::Pads::kSlots> readings{};
  for (const auto& [id, open] : d.open) {
    pad::State s;
    if (open.controller) {
      SDL_GameController* c = open.controller;
      // The raw SDL values go in as they are; the dead zones and the scaling to -1..1 and 0..1 are
      // left to pad::FromController.
      s = pad::FromController(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX),
                              SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY),
                              SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX),
                              SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY),
                              SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT),
                              SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT), ControllerButtons(c));
      // This number is the slot's. It can differ from the one in qrl.pad(n), which counts the
      // connected pads without gaps.
      s.name = "Controller " + std::to_string(open.slot + 1);
      if (const char* name = SDL_GameControllerName(c); name && *name) s.name += std::string(" (") + name + ")";
    } else {
      SDL_Joystick* j = open.joystick;
      int axes[6] = {};
      // Axes past the sixth are ignored, and those the device lacks stay 0.
      const int count = std::min(SDL_JoystickNumAxes(j), 6);
      for (int i = 0; i < count; ++i) axes[i] = SDL_JoystickGetAxis(j, i);
      uint32_t buttons = 0;
      // One bit for each button, so 32 is as many as fit; button 1 gives the value 2.
      const int buttonCount = std::min(SDL_JoystickNumButtons(j), 32);
      for (int i = 0; i < buttonCount; ++i) {
        if (SDL_JoystickGetButton(j, i)) buttons |= 1u << i;
      }
      const int hat = SDL_JoystickNumHats(j) > 0 ? HatAngle(SDL_JoystickGetHat(j, 0)) : -1;
      s = pad::FromJoystick(axes, count, buttons, hat);
      s.name = JoystickName(SDL_JoystickName(j), open.slot);
    }
    // A pad pulled out while being read reads as gone.
    SDL_Joystick* j = open.controller ? SDL_GameControllerGetJoystick(open.controller) : open.joystick;
    // Skipping leaves the slot empty for this poll; the handle itself is closed by TrackDevices at
    // the next one.
    if (!SDL_JoystickGetAttached(j)) continue;
    if (open.slot >= 0 && open.slot < pad::Pads::kSlots) readings[size_t(open.slot)] = std::move(s);
  }
  // All slots go in together, once a poll, as presses, releases and connections are found by
  // comparing with the poll before.
  app.games->Pads().Update(readings);
}


void DrawGameControllersWindow(App& app) {
  if (!app.games->controllersOpen) return;
  const float s = app.shell.dpiScale;
  ImGui::SetNextWindowSize(ImVec2(460 * s, 0), ImGuiCond_Appearing);
  if (!ImGui::Begin("Game controllers", &app.games->controllersOpen,
                    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize)) {
    ImGui::End();
    return;
  }
  pad::Pads& pads = app.games->Pads();
  if (pads.Count() == 0) {
    ImGui::PushTextWrapPos(0);
    ImGui::TextDisabled(
        "No game controllers connected. Plug one in: Xbox-style pads and most other USB pads work. Scripts read "
        "them with qrl.pad(1), qrl.pad(2)... and the \"pad\" event.");
    ImGui::PopTextWrapPos();
    ImGui::End();
    return;
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  const ImU32 border = ImGui::GetColorU32(ImGuiCol_Border, style.Alpha);
  const ImU32 text = ImGui::GetColorU32(ImGuiCol_Text, style.Alpha);
  const ImU32 accent = ImColour(g_accentColour | 0xFF000000u);
  const ImU32 frame = ImGui::GetColorU32(ImGuiCol_FrameBg, style.Alpha);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  for (int n = 1; n <= pads.Count(); ++n) {
    const pad::State& p = *pads.Connected(n);
    // The pads show buttons of the same names, so each pad needs its own id scope.
    ImGui::PushID(n);
    ImGui::Text("qrl.pad(%d): %s", n, p.name.c_str());
    const float R = 34 * s;
    const ImVec2 cur = ImGui::GetCursorScreenPos();
    // Draws one stick around the centre cx, cy. A full deflection puts the dot's centre on the
    // ring: at scale 1, x = 0.5 moves it 17 pixels right. label is a printf format for two floats.
    auto stick = [&](float cx, float cy, float x, float y, const char* label) {
      draw->AddCircle(ImVec2(cx, cy), R, border, 32, 1.5f * s);
      draw->AddLine(ImVec2(cx - R, cy), ImVec2(cx + R, cy), border);
      draw->AddLine(ImVec2(cx, cy - R), ImVec2(cx, cy + R), border);
      draw->AddCircleFilled(ImVec2(cx + R * x, cy + R * y), 5 * s, accent);
      char line[64];
      std::snprintf(line, sizeof line, label, x, y);
      const ImVec2 size = ImGui::CalcTextSize(line);
      draw->AddText(ImVec2(cx - size.x / 2, cy + R + 4 * s), text, line);
    };
    stick(cur.x + R + 8 * s, cur.y + R + 4 * s, p.lx, p.ly, "lx %.2f ly %.2f");
    stick(cur.x + 3 * R + 40 * s, cur.y + R + 4 * s, p.rx, p.ry, "rx %.2f ry %.2f");
    auto trigger = [&](float x, float value, const char* name) {
      const ImVec2 a(x, cur.y + 4 * s), b(x + 18 * s, cur.y + 4 * s + 2 * R);
      draw->AddRect(a, b, border);
      // The bar grows from the bottom inside a one-pixel border. At scale 1 the inside is 66
      // pixels high, so a value of 0.5 fills 33.
      draw->AddRectFilled(ImVec2(a.x + 1, b.y - 1 - (b.y - a.y - 2) * value), ImVec2(b.x - 1, b.y - 1), accent);
      draw->AddText(ImVec2(a.x, b.y + 8 * s), text, name);
    };
    trigger(cur.x + 4 * R + 80 * s, p.lt, "lt");
    trigger(cur.x + 4 * R + 80 * s + 18 * s + 14 * s, p.rt, "rt");
    // Shapes put in the draw list take no room in the layout, so their height and that of the
    // labels is reserved here; otherwise the buttons would be drawn over them.
    ImGui::Dummy(ImVec2(1, 2 * R + 30 * s));
    int i = 0;
    for (const pad::ButtonName& b : pad::ButtonNames()) {
      const bool held = (p.buttons & b.bit) != 0;
      const ImU32 colour = held ? accent : frame;
      // All three states get the same colour, so pointing at a button can't be mistaken for the
      // pad's button being held.
      ImGui::PushStyleColor(ImGuiCol_Button, colour);
      ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour);
      ImGui::PushStyleColor(ImGuiCol_ButtonActive, colour);
      // Seven to a row: buttons 0, 7 and 14 start a new line.
      if (i % 7 != 0) ImGui::SameLine();
      ui::ViewButton(b.name, ImVec2(52 * s, 0));  // lit while the pad's button is held; pressing it does nothing
      ImGui::PopStyleColor(3);
      ++i;
    }
    ImGui::PopID();
  }
  ImGui::Spacing();
  ImGui::TextDisabled("Sticks go -1 to 1 (y down, as the picture's pixels); triggers 0 to 1.");
  ImGui::End();
}

ScreenBox ScreenItemBox(const GameOverlayItem& item, float areaX0, float areaY0, float areaX1, float areaY1) {
  const float x0 = areaX0 + kCanvasFrameWidth, y0 = areaY0 + kCanvasFrameWidth;
  // At least one pixel is kept, so an area smaller than its frame gives no zero or negative size.
  const float cw = std::max(1.0f, areaX1 - areaX0 - 2 * kCanvasFrameWidth);
  const float ch = std::max(1.0f, areaY1 - areaY0 - 2 * kCanvasFrameWidth);
  const bool xUnset = item.x == GameOverlayItem::kUnset, yUnset = item.y == GameOverlayItem::kUnset;
  float s = item.scale;
  // A scale that is not above 0 means "fit". An area of 326 x 206 leaves 320 x 200 inside the
  // 3-pixel frame, so a 320 x 200 item gets scale 1. The limits of 1 prevent a division by zero.
  if (!(s > 0)) s = std::max(0.01f, std::min(ch / float(std::max(1, item.height)), cw / float(std::max(1, item.width))));
  const float w = float(item.width) * s, h = float(item.height) * s;
  // Each axis is centred by itself: a width of 100 in 200 starts at 50, plus 3 for the frame, so
  // 53. A set position is in screen pixels and is not scaled. Rounding down keeps the centring
  // offset whole.
  const float left = x0 + (xUnset ? std::floor((cw - w) / 2) : float(item.x));
  const float top = y0 + (yUnset ? std::floor((ch - h) / 2) : float(item.y));
  return {left, top, left + w, top + h};
}

void DrawScriptOverlay(App& app, const View& view, ImDrawList* draw, float ox, float oy, float sx, float sy,
                       float areaX0, float areaY0, float areaX1, float areaY1, int pass) {
  const ScriptEngine* engine = app.scripts->engine.get();
  if (!engine || engine->Screen().Overlay().empty()) return;
  // The overlay belongs to one session, so views of other pictures draw none of it.
  if (!view.session || view.session->id != app.games->OverlaySession()) return;
  const GameScreen& screen = engine->Screen();
  for (const GameOverlayItem& item : screen.Overlay()) {
    // Pass 1 draws the items fixed to the screen, any other pass those that move and scale with
    // the picture. Within a pass the list's order is the drawing order, later items on top.
    if (item.screen != (pass == 1)) continue;
    ImVec2 a, b;
    float lineWidth = std::max(1.0f, sx / 2);
    if (!item.screen) {
      a = ImVec2(ox + float(item.x) * sx, oy + float(item.y) * sy);
      b = ImVec2(a.x + float(item.width) * sx, a.y + float(item.height) * sy);
    } else {
      // An item centred both ways takes over the canvas: the whole area is blacked out first,
      // covering the picture and whatever this pass drew before.
      if (item.x == GameOverlayItem::kUnset && item.y == GameOverlayItem::kUnset)
        draw->AddRectFilled(ImVec2(areaX0, areaY0), ImVec2(areaX1, areaY1), IM_COL32(0, 0, 0, 255));
      const ScreenBox box = ScreenItemBox(item, areaX0, areaY0, areaX1, areaY1);
      a = ImVec2(box.x0, box.y0);
      b = ImVec2(box.x1, box.y1);
      // The scale is worked out from the finished box, so it also holds for fitted items: 320
      // drawn 640 wide is scale 2, which gives a line of 1 pixel.
      lineWidth = std::max(1.0f, (box.x1 - box.x0) / float(std::max(1, item.width)) / 2);
    }
    if (item.kind == 1) {
      // For rectangles flipX is no mirroring but the choice between an outline and a filled box.
      if (item.flipX)
        draw->AddRect(a, b, ImColour(item.colour), 0, 0, lineWidth);
      else
        draw->AddRectFilled(a, b, ImColour(item.colour));
    } else if (item.kind == 2) {
      if (item.text.empty()) continue;
      // The shadow goes first so that the text lies over it. Text uses just the box's top left
      // corner, so the item's scale does not change its size.
      draw->AddText(ImVec2(a.x + 1, a.y + 1), IM_COL32(0, 0, 0, 160), item.text.c_str());
      if (item.colour >> 24) draw->AddText(a, ImColour(item.colour), item.text.c_str());
    } else {
      const uint32_t texture = TextureFor(screen, item.image);
      if (!texture) continue;
      // Mirroring swaps the ends of the texture coordinates and leaves the box where it is.
      const ImVec2 uv0(item.flipX ? 1.0f : 0.0f, item.flipY ? 1.0f : 0.0f);
      const ImVec2 uv1(item.flipX ? 0.0f : 1.0f, item.flipY ? 0.0f : 1.0f);
      draw->AddImage(reinterpret_cast<ImTextureID>(intptr_t(texture)), a, b, uv0, uv1);
    }
  }
}

}  // namespace qrl
