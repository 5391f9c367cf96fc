#pragma once
#include <cstdint>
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

}  // namespace qrl::pad
