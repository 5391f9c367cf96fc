#pragma once
// What the References window and the canvas keep of reference images for the
// life of the process: the selected reference, the "Move on the canvas" mode
// with the move under way, and the textures made of the images.
#include <cstdint>
#include <unordered_map>

namespace qrl {

class Document;

struct ReferencesPanel {
  int32_t selected = 0;     // index into the active document's list, clamped when drawn
  bool moveMode = false;    // "Move on the canvas"
  bool moving = false;      // a move is under way
  double pressX = 0, pressY = 0;   // the pointer's picture position at the press
  int32_t startX = 0, startY = 0;  // the image's place at the press
  // Textures on the graphics card by reference serial (0: making it failed).
  std::unordered_map<uint64_t, uint32_t> textures;

  // One frame of "Move on the canvas" on the document: the pointer's picture
  // position, whether it is over the canvas, the left button held, clicked
  // this frame, and the Space key held. True when the pointer is taken (the
  // canvas must not paint with this click).
  bool Drag(CanvasHead& document, double px, double py, bool overCanvas, bool leftDown, bool clicked, bool space);
};

}  // namespace qrl
