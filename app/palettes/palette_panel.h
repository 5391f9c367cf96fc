#pragma once
// What the Palette window and its sections keep between frames: the palette
// library's list and preview, the rename popup, the colour use counts, the
// colour editor's HSV memory and clipboard, the mixer's brush and the
// true-colour picker's hue. One per program, held by the palettes' module
// (`app.palettes->palettePanel`), shared by every canvas and never saved.
// Plain data: the App without a window uses the library and preview parts too.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/palettes/palette_arrange.h"
#include "base/rgb.h"
#include "palette/palette_file.h"

namespace qrl {

class Document;

struct PaintTools;
struct Session;
struct View;

struct PalettePanel {
  // The Palette window's screen rectangle and the canvas frame it was drawn
  // in: files dropped inside it, in this frame or the one before, load as
  // the palette.
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  int32_t drawnFrame = -1000;
  bool Contains(float x, float y, int32_t frame) const {
    return drawnFrame >= frame - 1 && x >= x0 && y >= y0 && x < x1 && y < y1;
  }

  // The colour grid as last drawn (for tests that drive the window): the
  // first slot's top-left corner, the slot side, the step between slots and
  // the number of columns.
  float slotsX = 0, slotsY = 0, slotSide = 0, slotStep = 0;
  int32_t slotColumns = 0;

  // Tests ask for the Mixer and Colour depth sections to show open.
  bool openSections = false;

  // Rename popup.
  int32_t renaming = -1;
  char nameBuffer[64] = {};

  // The colour-blind check: the deficiency checked and the pairs found.
  ColourBlindCheck colourBlind;

  // "Mark unused colours" and the use counts with the key they were made for.
  bool markUnused = false;
  std::vector<uint64_t> uses;
  // For a canvas without a picture (a map): a picture of its head that the
  // window shows its colours through, made again when they change.
  std::shared_ptr<Document> headPicture;
  int32_t headPictureSession = -1;
  uint64_t headPictureVersion = 0;
  uint64_t usesFrames = 0, usesLayers = 0;
  int32_t usesSize = -1, usesSession = -1;
  const void* usesDocument = nullptr;

  // The palette library. `folder` empty: "Palettes" in the user-data folder.
  std::filesystem::path folder;
  bool libraryShown = false;
  bool readLibrary = true;
  bool previewOnCanvas = true;
  bool snapAsDepthChanges = true;
  int32_t chosen = 0;
  std::vector<PalettePreset> yours;
  // The colours a view shows in place of its palette while the library
  // previews them (CanvasModule::ShownPalette); null view: no preview.
  std::vector<Rgb> preview;
  const View* previewView = nullptr;

  // The colour editor: HSV memory with the key it belongs to, and the colour
  // clipboard.
  float hue = 0, saturation = 0, brightness = 0;
  uint64_t hsvDocument = 0;
  int32_t hsvColour = -1, hsvPalette = -1;
  Rgb hsvRgb;
  Rgb copied;
  bool hasCopied = false;
  char hexBuffer[16] = {};

  // Follows the colour being edited into the HSV memory: a new colour (or one
  // changed from outside) sets hue, saturation and brightness from it, except
  // that the same colour gone black keeps its hue and saturation and one gone
  // grey keeps its hue.
  void FollowColour(uint64_t document, int32_t palette, int32_t number, Rgb colour);

  // The mixer.
  float mixSize = 6, wetness = 0.5f;
  bool evenSteps = true;
  Rgb picked;
  bool hasPicked = false;
  float lastX = -1, lastY = -1, startX = -1, startY = -1;
  bool rampDrag = false, mixPressed = false;
  uint64_t mixTextureKey = 0;
  uint32_t mixTexture = 0;

  // The true-colour picker.
  float pickerHue = 0;
  bool rightSide = false;
  uint32_t lastSeen = 0;
};

// The Palette window's steps, which run without a window
// (app/palettes/palette_use.cpp).
// A click (button 0 left, 1 right) on colour slot `number` of palette
// `paletteSet`: with Ctrl it locks or unlocks the colour in the stencil and
// turns the stencil on; else the colour becomes the left or right colour and
// the one the editor shows.
void ClickPaletteSlot(PaintTools& tools, Session& session, int32_t paletteSet, int32_t number, int32_t button, bool ctrl);
// (A colour dropped on another is PaletteModule::DropPaletteColour.)
// The stencil's Clear and Invert (of the first `colours` colours; Invert
// turns the stencil on).
void ClearStencil(Session& session);
void InvertStencil(Session& session, int32_t colours);

}  // namespace qrl
