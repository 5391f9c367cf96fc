/*
 * Turns raw controller and joystick readings into one common State and follows the pads from
 * update to update. FromController and FromJoystick scale the axes, cut a dead zone and collect
 * button bits. Pads::Update takes one State a slot, compares it with the slot's last one and
 * rebuilds the list of connected slots, which Connected then reads: a pad's number is its place in
 * that list from 1, not its slot.
 */
#include "script/pad_state.h"

#include <algorithm>
#include <cmath>

namespace qrl::pad {

namespace {

float DeadZoned(double v, double d) {
  v = std::clamp(v, -1.0, 1.0);
  if (std::fabs(v) <= d) return 0;
  // What lies beyond the dead zone is stretched to fill 0 to 1, so there is no jump at its edge:
  // 0.575 with a zone of 0.15 gives 0.425 / 0.85 = 0.5.
  const double out = (v < 0 ? -1 : 1) * (std::fabs(v) - d) / (1 - d);
  return float(out);
}

float Trigger(int value) {
  const double byte = std::clamp(value, 0, 32767) * 255.0 / 32767.0;
  return byte > 30 ? float((byte - 30) / 225) : 0.0f;
}

}  // namespace

float NormaliseAxis(double value, double centre, double half, double deadZone) {
  if (!(half > 0)) return 0;
  return DeadZoned((value - centre) / half, deadZone);
}

State FromController(int lx, int ly, int rx, int ry, int lt, int rt, uint32_t buttons) {
  State s;
  s.connected = true;
  s.kind = "xinput";
  const double left = 7849.0 / 32767.0, right = 8689.0 / 32767.0;
  s.lx = DeadZoned(lx / 32767.0, left);
  s.ly = DeadZoned(ly / 32767.0, left);
  s.rx = DeadZoned(rx / 32767.0, right);
  s.ry = DeadZoned(ry / 32767.0, right);
  s.lt = Trigger(lt);
  s.rt = Trigger(rt);
  s.buttons = buttons;
  return s;
}

State FromJoystick(const int axes[6], int axisCount, uint32_t buttons, int hatAngle) {
  State s;
  s.connected = true;
  s.kind = "joystick";
  const double centre = (-32768.0 + 32767.0) * 0.5, half = (32767.0 + 32768.0) * 0.5;
  if (axisCount >= 1) s.lx = NormaliseAxis(axes[0], centre, half, 0.15);
  if (axisCount >= 2) s.ly = NormaliseAxis(axes[1], centre, half, 0.15);
  if (axisCount >= 4) {
    s.rx = NormaliseAxis(axes[2], centre, half, 0.15);
    s.ry = NormaliseAxis(axes[3], centre, half, 0.15);
  }
  for (int b = 0; b < 10; ++b) {
    if (buttons & (1u << b)) s.buttons |= ButtonNames()[size_t(b)].bit;
  }
  const int a = hatAngle;
  if (a >= 0 && a <= 35999) {
    // The ranges share their end points, so a diagonal such as 4500 sets two bits.
    if (a >= 31500 || a <= 4500) s.buttons |= 1024;
    if (a >= 4500 && a <= 13500) s.buttons |= 8192;
    if (a >= 13500 && a <= 22500) s.buttons |= 2048;
    if (a >= 22500 && a <= 31500) s.buttons |= 4096;
  }
  return s;
}

void Pads::Update(const std::array<State, kSlots>& readings) {
  changes_.clear();
  const std::vector<int> previous = connected_;
  for (int i = 0; i < kSlots; ++i) {
    const State& old = slots_[size_t(i)];
    State now = readings[size_t(i)];
    if (!now.connected) {
      now = State{};
    } else {
      // A pad that has just connected counts as having held nothing, so its held buttons read as
      // pressed.
      const uint32_t before = old.connected ? old.buttons : 0;
      now.pressed = now.buttons & ~before;
      now.released = before & ~now.buttons;
    }
    slots_[size_t(i)] = std::move(now);
  }
  connected_.clear();
  for (int i = 0; i < kSlots; ++i) {
    if (slots_[size_t(i)].connected) connected_.push_back(i);
  }
  auto holds = [](const std::vector<int>& list, int slot) {
    return std::find(list.begin(), list.end(), slot) != list.end();
  };
  for (size_t p = 0; p < connected_.size(); ++p) {
    if (!holds(previous, connected_[p])) changes_.push_back({int(p + 1), true});
  }
  // Losses use the numbers from before this update: with slots 0 and 2 connected, losing slot 0
  // reports 1, and slot 2 becomes number 1 without a change of its own.
  for (size_t p = 0; p < previous.size(); ++p) {
    if (!holds(connected_, previous[p])) changes_.push_back({int(p + 1), false});
  }
}

const State* Pads::Connected(int n) const {
  if (n < 1 || n > int(connected_.size())) return nullptr;
  return &slots_[size_t(connected_[size_t(n - 1)])];
}

}  // namespace qrl::pad
