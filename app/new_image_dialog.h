#pragma once
#include <cstdint>
#include <string>

#include "machines/system_profile.h"

namespace qrl {

class App;
struct Session;

// The New image dialog: a new picture for a chosen machine and screen mode,
// whose size, pixel shape and colour count may be customised first. The App
// holds one (`App::shell.newImage`); the File menu and the start window set `open`,
// and the frame's list of windows calls Draw.
struct NewImageDialog {
  static constexpr int32_t kMaxSide = 4096;

  bool open = false;            // the dialog opens on its next frame
  bool shown = false;           // the dialog was on screen in the last frame
  int32_t system = 0;           // index into MachineModule::systems
  int32_t mode = 0;             // index into that machine's modes
  ScreenMode working;           // the chosen mode as the Customise fields edit it
  bool trueColour = false;      // kept across openings
  float createBox[4] = {};      // where Create was last drawn (window pixels), for tests

  // The state logic (app/new_image.cpp), headless.
  // Resets machine, mode and working mode from `last_system` and `last_mode`.
  void Reset(const App& app);
  // Chooses a machine (its first mode) or a mode, discarding customisations.
  void ChooseSystem(const App& app, int32_t index);
  void ChooseMode(const App& app, int32_t index);
  // The chosen machine and mode (a default mode for a machine without any).
  const SystemProfile& System(const App& app) const;
  ScreenMode Mode(const App& app) const;
  // The most colours the machine shows: its fixed table's size, else 256.
  int32_t ColourLimit(const App& app) const;
  // Brings the working mode's fields into their ranges (size 1..4096, colours
  // 2..the limit).
  void Clamp(const App& app);
  // The line Create runs: file.new_image with the machine, the mode and the
  // working mode's fields that differ from the mode's.
  std::string Line(const App& app) const;
  // Makes the picture through file.new_image: a new canvas in its own window,
  // replacing the fresh canvas that was never touched; remembers the machine
  // and mode. Null (the status line says why) when it was refused.
  Session* Create(App& app);

  // Window side (panels/new_image_dialog.cpp).
  void Draw(App& app);
};

}  // namespace qrl
