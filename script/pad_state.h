#pragma once
#include <cstdint>
#include <array>
#include <string>
#include <vector>

// One game controller as scripts see it, whatever the device: sticks and
// triggers in fixed ranges and the buttons by one set of names.

namespace qrl::pad {

struct State {
  bool connected = false;
  std::string name;
  std::string kind;  // "xinput" or "joystick"
  float lx = 0, ly = 0, rx = 0, ry = 0;  // -1..1, y down
  float lt = 0, rt = 0;                  // 0..1
  uint32_t buttons = 0;   // held now
  uint32_t pressed = 0;   // held now and not at the previous poll
  uint32_t released = 0;  // held at the previous poll and not now
};

struct ButtonName {
  const char* name;
  uint32_t bit;
};

// a, b, x, y, lb, rb, back, start, ls, rs, up, down, left, right: bits 1 to 8192.
inline const std::vector<ButtonName>& ButtonNames() {
  static const std::vector<ButtonName> names = {
      {"a", 1},      {"b", 2},       {"x", 4},     {"y", 8},      {"lb", 16},      {"rb", 32},   {"back", 64},
      {"start", 128}, {"ls", 256},   {"rs", 512},  {"up", 1024},  {"down", 2048},  {"left", 4096}, {"right", 8192},
  };
  return names;
}

// A controller plugged in or out: its number (its place from 1 among the
// connected ones: after the poll when plugged in, before it when unplugged).
struct ConnectionChange {
  int number = 0;
  bool connected = false;
};

// Every controller the program sees, in fixed slots: 0 to 3 game
// controllers (pads with a known button layout), 4 to 19 other joysticks.
// The window side reads the devices once a frame and hands the readings to
// Update; scripts read the connected ones by number.
class Pads {
 public:
  static constexpr int kSlots = 20;
  static constexpr int kControllerSlots = 4;

  // This poll's readings, one a slot (a State that isn't connected: nothing
  // there). Works out each slot's pressed and released buttons against the
  // previous poll, the connected list and the connection changes.
  void Update(const std::array<State, kSlots>& readings);
  // Connected controller n from 1, or null.
  const State* Connected(int n) const;
  int Count() const { return int(connected_.size()); }
  const std::vector<ConnectionChange>& Changes() const { return changes_; }
  const State& Slot(int slot) const { return slots_[size_t(slot)]; }

 private:
  std::array<State, kSlots> slots_{};
  std::vector<int> connected_;
  std::vector<ConnectionChange> changes_;
};

// An axis from a raw value, the centre and half the range: -1..1 with the
// dead zone d taken out and the rest stretched back to 1; 0 when half <= 0.
float NormaliseAxis(double value, double centre, double half, double deadZone);

// A game controller's values: sticks as signed 16-bit values (y already down),
// triggers 0..32767, and the buttons already in our bits. The sticks lose the
// usual thumb dead zones (7849 left, 8689 right, of 32767) and the triggers a
// threshold of 30 of 255.
State FromController(int lx, int ly, int rx, int ry, int lt, int rt, uint32_t buttons);

// A plain joystick: six axes of -32768..32767 (of which `axisCount` exist),
// its buttons (bit 0 is button 1) and its hat angle in hundredths of a
// degree (-1 centred or none). Sticks lose a 0.15 dead zone; buttons 1 to 10
// are a to rs; the hat gives the d-pad, diagonals setting two directions.
State FromJoystick(const int axes[6], int axisCount, uint32_t buttons, int hatAngle);

}  // namespace qrl::pad
