#pragma once
// The canvas's Amiga HAM look: any picture shown as an Amiga HAM screen
// would show it (View > Show as Amiga HAM), and a HAM picture always so. The
// look is the picture encoded with the view's palette's first colours as base
// colours and decoded again; the display changes, the picture doesn't.
#include <cstdint>
#include <vector>

#include "base/rgb.h"

namespace qrl {

class MachineModule;
class ModuleContext;
struct View;

struct HamLook {
  int32_t show = 0;      // "Show as Amiga HAM": 0 off, 1 HAM6, 2 HAM8
  // The look of each view that shows one, on the graphics card at picture
  // size, with the inputs it was made from (HamLookKey). One a view: views
  // sharing one texture would make it again for each of them every frame,
  // and the first would draw a texture the second had already replaced.
  struct Shown {
    int32_t viewId = 0;
    uint64_t key = 0;
    uint32_t texture = 0;
    int32_t width = 0, height = 0;
  };
  std::vector<Shown> shown;

  // Sets the choice (clamped to 0-2) and forgets the cached look; HAM6 and
  // HAM8 say in the status line what the canvas now shows.
  void Choose(const ModuleContext& context, int32_t choice);
};

// 0 when a canvas shows no HAM look, else 6 or 8: for pictures only, HAM8
// when the choice is 2 or the document is HAM8, HAM6 otherwise, and only
// when the choice is on or the document is HAM6 or HAM8.
int32_t HamLookDepth(int32_t show, int32_t documentHamDepth, bool picture);

// The badge over the canvas: "Shown as Amiga HAM6"/"...HAM8" while the
// choice is on, "Amiga HAM6 picture"/"...HAM8 picture" for a HAM document,
// else null.
const char* HamLookBadge(int32_t show, int32_t documentHamDepth, bool picture);

// What the look depends on.
struct HamLookInputs {
  uint64_t serial = 0;           // the document's
  uint64_t layersVersion = 0;    // the document's change counters
  uint64_t paletteVersion = 0;
  uint64_t sessionChanges = 0;   // the session's undo change counter
  int32_t hamDepth = 0;          // the document's HAM depth
  int32_t depth = 0;             // the look's, HamLookDepth
  int32_t paletteIndex = 0;      // the view's palette set
  uint32_t layerMask = 0;        // the view's shown layers
  int32_t viewId = 0;
  int32_t currentFrame = 0;      // the document's animation frame
  bool strokeOfView = false;     // a stroke of this view is painting
  uint64_t pixels = 0;           // width x height
  int32_t frame = 0;             // the canvas frame counter
};

// A 64-bit key over the inputs. While a stroke of the view paints a picture
// of at most 1,048,576 pixels it also changes every third frame, so the look
// follows the stroke.
uint64_t HamLookKey(const HamLookInputs& in);

// The inputs as the program and the view hold them.
HamLookInputs HamLookInputsOf(const MachineModule& machines, const View& view);

// The look at `depth` 6 or 8 as the machine holds it: the view's picture
// (ModuleContext::ViewPictureRgba) encoded with the view's palette's first 16 or 64
// colours as base colours (left in `base`), the best-path search and the
// document's dither flag. Empty without a picture.
std::vector<uint8_t> HamLookValues(const MachineModule& machines, const View& view, int32_t depth, std::vector<Rgb>& base);

// The look's RGBA pixels (alpha 255): HamLookValues decoded.
std::vector<uint8_t> HamLookRgba(const MachineModule& machines, const View& view, int32_t depth);

}  // namespace qrl
