#pragma once
// Driving the canvas windows from a test that runs the real program. The
// windows' arithmetic is in app/canvas_view_maths.h.
#include <memory>

#include "app/canvas_view_maths.h"

namespace qrl {

class App;
class Document;

// Test driving, only when the environment asks for it at start
// (app/canvas_test_hook.cpp). InstallTestHooks reads the switches once: with
// neither QUOREL_TEST_PICTURE nor QUOREL_TEST_HOOK set it installs nothing and
// no test code runs in the frame; otherwise it sets the App's frameTestHook,
// which then runs once a frame before the canvas windows.
// QUOREL_TEST_PICTURE opens MakeTestPicture as a canvas on the first frame;
// QUOREL_TEST_HOOK names a folder into which every frame writes "canvas.txt"
// (each view's zoom, pan, canvas area, pointer pixel and status text) and from
// which the lines of "commands.txt" run once ("new-view", "fit",
// "screenshot PATH", "job FRACTION LINGER SECONDS" for a test job in the
// Working window, "grid W H" or "grid off" for the active canvas's grid,
// "focus VIEW FRAMES" for the App's focus request); it also writes the job
// window's state and the status message. True when the hook was installed.
bool InstallTestHooks(App& app);

// A 16 x 16 palette picture whose pixel (x, y) holds colour number
// 16 y + x, coloured (16 x + 8, 16 y + 8, 100); colour 0 is see-through.
std::unique_ptr<Document> MakeTestPicture();

}  // namespace qrl
