#pragma once
// The pointer and keys over one canvas window, turned into the App's canvas
// actions: wheel zoom, panning, the handle under the pointer, tool strokes
// (press, drag, release) and the pointer's shape. The canvas window fills a
// CanvasInput from Dear ImGui each frame and draws what CanvasInputResult
// says; the steps here run without a window, so tests drive them directly.
#include <cstdint>

namespace qrl {

class App;
struct View;

struct CanvasInput {
  // The pointer in window coordinates, and whether it is known at all.
  float mouseX = 0, mouseY = 0;
  bool mouseValid = true;
  float wheel = 0;                 // wheel steps this frame (up positive)
  float deltaX = 0, deltaY = 0;    // pointer movement this frame
  bool hovered = false;            // the pointer is over the canvas area
  bool held = false;               // the canvas area holds the press (a button went down on it)
  bool down[3] = {};               // buttons held: left, right, middle
  bool clicked[3] = {};            // buttons pressed this frame
  bool doubleClicked[2] = {};      // a double-click of the left or right button this frame
  bool spaceKey = false;           // the space bar is held
  bool textInput = false;          // a text field has the keyboard
  bool shift = false, alt = false, ctrl = false;
};

// The pointer's shape over the canvas.
// The pointer's look over the canvas: the resize arrows and the hand are for
// the handles of the selection's or an object's box.
enum class CanvasCursor { Arrow, Crosshair, Move, ResizeNWSE, ResizeNESW, ResizeNS, ResizeEW, Hand };

// Where the selection's or the selected object's handles are on the screen
// this frame: corners 0-3, sides 4-7, turn 8, move 9, rotation centre 10.
struct CanvasHandles {
  bool shown = false;
  bool objectBox = false;  // the selected object's box, not the selection's
  float x[11] = {}, y[11] = {};
};

struct CanvasInputResult {
  int32_t pointerX = 0, pointerY = 0;  // the picture pixel under the pointer
  bool onPicture = false;              // that pixel lies inside the picture
  bool panning = false;
  CanvasCursor cursor = CanvasCursor::Arrow;  // meaningful while hovered
  CanvasHandles handles;
};

// One frame of input on `view`, whose canvas area (view.areaX0, areaY0) was
// laid out this frame. Sets the view's pointer and hover state, the App's
// hovered view, zoom and pan, the modifier keys and handle under the pointer
// that the tools read, and begins, follows and ends strokes.
CanvasInputResult HandleCanvasInput(App& app, View& view, const CanvasInput& in);

}  // namespace qrl
