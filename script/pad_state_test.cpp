// Game controllers: the dead zones and scales of sticks and triggers, the
// hat, and the numbering as controllers come and go.
#include "script/pad_state.h"

#include <gtest/gtest.h>

namespace qrl::pad {
namespace {

TEST(Pads, SticksTriggersAndHatAreScaled) {
  EXPECT_EQ(FromController(7849, 0, 0, 0, 0, 0, 0).lx, 0.0f);
  EXPECT_EQ(FromController(32767, 0, 0, 0, 0, 0, 0).lx, 1.0f);
  EXPECT_EQ(FromController(0, -32768, 0, 0, 0, 0, 0).ly, -1.0f);  // up is -1: y grows down
  EXPECT_EQ(FromController(0, 0, 8689, 0, 0, 0, 0).rx, 0.0f);
  EXPECT_GT(FromController(0, 0, 8690, 0, 0, 0, 0).rx, 0.0f);
  // Triggers: 30 of 255 reads 0, the whole way 1.
  EXPECT_EQ(FromController(0, 0, 0, 0, 30 * 32767 / 255, 32767, 0).lt, 0.0f);
  EXPECT_EQ(FromController(0, 0, 0, 0, 0, 32767, 0).rt, 1.0f);
  // A joystick at its centre reads 0 (inside the 0.15 dead zone).
  const int centre[6] = {-1, 0, 0, 0, 0, 0};
  EXPECT_EQ(FromJoystick(centre, 2, 0, -1).lx, 0.0f);
  EXPECT_EQ(NormaliseAxis(5, 3, 0, 0.15), 0.0f);  // a device whose minimum equals its maximum
  const int full[6] = {32767, -32768, 32767, 0, 0, 0};
  const State s = FromJoystick(full, 2, 0b1000000001, 4500);
  EXPECT_EQ(s.lx, 1.0f);
  EXPECT_EQ(s.ly, -1.0f);
  EXPECT_EQ(s.rx, 0.0f);  // fewer than 4 axes: no right stick
  EXPECT_EQ(s.buttons, 1u | 512u | 1024u | 8192u);  // a, rs, and the diagonal sets up and right
  EXPECT_EQ(FromJoystick(full, 2, 0, 65535).buttons, 0u);
}

TEST(Pads, NumbersFollowTheSlotsAsControllersComeAndGo) {
  Pads pads;
  std::array<State, Pads::kSlots> r{};
  auto pad = [](const char* name, uint32_t buttons) {
    State s;
    s.connected = true;
    s.name = name;
    s.buttons = buttons;
    return s;
  };
  r[2] = pad("second", 1);
  pads.Update(r);
  ASSERT_EQ(pads.Count(), 1);
  EXPECT_EQ(pads.Connected(1)->name, "second");
  EXPECT_EQ(pads.Connected(1)->pressed, 1u);
  ASSERT_EQ(pads.Changes().size(), 1u);
  EXPECT_EQ(pads.Changes()[0].number, 1);
  // A pad in a lower slot becomes controller 1 and pushes the other to 2.
  r[0] = pad("first", 0);
  r[2].buttons = 0;
  pads.Update(r);
  EXPECT_EQ(pads.Connected(1)->name, "first");
  EXPECT_EQ(pads.Connected(2)->name, "second");
  EXPECT_EQ(pads.Connected(2)->released, 1u);
  ASSERT_EQ(pads.Changes().size(), 1u);
  EXPECT_TRUE(pads.Changes()[0].connected);
  EXPECT_EQ(pads.Changes()[0].number, 1);
  // Unplugged while holding a button: its old number, no release reported.
  r[2] = pad("second", 2);
  pads.Update(r);
  r[0] = State{};
  pads.Update(r);
  ASSERT_EQ(pads.Changes().size(), 1u);
  EXPECT_EQ(pads.Changes()[0].number, 1);
  EXPECT_FALSE(pads.Changes()[0].connected);
  EXPECT_EQ(pads.Count(), 1);
  EXPECT_EQ(pads.Connected(2), nullptr);
  EXPECT_EQ(pads.Connected(0), nullptr);
}

}  // namespace
}  // namespace qrl::pad
