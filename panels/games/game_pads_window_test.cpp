// Game controllers through SDL, with SDL's virtual joysticks standing in for
// real pads: plugged in, read once a frame with the dead zones and the
// button names, and pulled out while being read.
#include <SDL.h>
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/games/game_module.h"
#include "panels/games/game_panels.h"
#include "app/tests/headless_app.h"

namespace qrl {
namespace {

struct VirtualPad {
  int device = -1;
  SDL_Joystick* handle = nullptr;

  explicit VirtualPad(bool controller) {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = controller ? SDL_JOYSTICK_TYPE_GAMECONTROLLER : SDL_JOYSTICK_TYPE_UNKNOWN;
    desc.naxes = controller ? SDL_CONTROLLER_AXIS_MAX : 2;
    desc.nbuttons = controller ? SDL_CONTROLLER_BUTTON_MAX : 12;
    desc.nhats = controller ? 0 : 1;
    desc.name = controller ? "Test pad" : "Test stick";
    device = SDL_JoystickAttachVirtualEx(&desc);
    if (device >= 0) handle = SDL_JoystickOpen(device);
  }
  ~VirtualPad() { Detach(); }
  // Device indices move down as devices go, so the pad is found by its id.
  void Detach() {
    if (!handle) return;
    const SDL_JoystickID id = SDL_JoystickInstanceID(handle);
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    SDL_JoystickClose(handle);
    handle = nullptr;
  }
};

TEST(GamePads, VirtualPadsArePolledPluggedAndPulled) {
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << SDL_GetError();
  qrl::testing::HeadlessApp h{qrl::testing::NoSettingsNoCanvas()};
  App& app = h.app;
  PollPads(app, 0);
  EXPECT_EQ(app.games->Pads().Count(), 0);
  {
    VirtualPad pad(true);
    ASSERT_GE(pad.device, 0) << SDL_GetError();
    ASSERT_NE(pad.handle, nullptr) << SDL_GetError();
    PollPads(app, 0);  // plugged in
    ASSERT_EQ(app.games->Pads().Count(), 1);
    EXPECT_TRUE(app.games->Pads().Changes()[0].connected);
    SDL_JoystickSetVirtualAxis(pad.handle, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    SDL_JoystickSetVirtualAxis(pad.handle, SDL_CONTROLLER_AXIS_LEFTY, 7000);  // inside the dead zone
    SDL_JoystickSetVirtualAxis(pad.handle, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_JoystickSetVirtualButton(pad.handle, SDL_CONTROLLER_BUTTON_A, 1);
    PollPads(app, 0);
    ASSERT_EQ(app.games->Pads().Count(), 1);
    const pad::State* p = app.games->Pads().Connected(1);
    EXPECT_EQ(p->kind, "xinput");
    EXPECT_EQ(p->lx, 1.0f);
    EXPECT_EQ(p->ly, 0.0f);
    EXPECT_EQ(p->rt, 1.0f);
    EXPECT_EQ(p->buttons, 1u);
    EXPECT_EQ(p->pressed, 1u);
    EXPECT_TRUE(app.games->Pads().Changes().empty());

    // A plain joystick comes after the pads; its hat is the d-pad.
    VirtualPad stick(false);
    ASSERT_NE(stick.handle, nullptr) << SDL_GetError();
    SDL_JoystickSetVirtualHat(stick.handle, 0, SDL_HAT_LEFTDOWN);
    SDL_JoystickSetVirtualButton(stick.handle, 1, 1);
    SDL_JoystickSetVirtualButton(pad.handle, SDL_CONTROLLER_BUTTON_A, 0);
    PollPads(app, 0);
    ASSERT_EQ(app.games->Pads().Count(), 2);
    EXPECT_EQ(app.games->Pads().Connected(1)->released, 1u);
    const pad::State* s = app.games->Pads().Connected(2);
    EXPECT_EQ(s->kind, "joystick");
    EXPECT_EQ(s->name, "Test stick");
    EXPECT_EQ(s->buttons, 2u | 2048u | 4096u);

    // The pad pulled out between two polls: it goes, the stick moves to 1.
    pad.Detach();
    PollPads(app, 0);
    ASSERT_EQ(app.games->Pads().Count(), 1);
    EXPECT_EQ(app.games->Pads().Connected(1)->kind, "joystick");
    ASSERT_EQ(app.games->Pads().Changes().size(), 1u);
    EXPECT_EQ(app.games->Pads().Changes()[0].number, 1);
    EXPECT_FALSE(app.games->Pads().Changes()[0].connected);
  }
  PollPads(app, 0);
  EXPECT_EQ(app.games->Pads().Count(), 0);
}

}  // namespace
}  // namespace qrl
