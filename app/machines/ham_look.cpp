// The Amiga HAM look's choice, cache key and pixels (no window needed).
#include "app/machines/ham_look.h"
#include "app/machines/machine_module.h"
#include "base/hash.h"

#include <algorithm>

#include "app/content_kind.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "machines/ham.h"

namespace qrl {

namespace {


// The limit is inclusive, 1024 x 1024 pixels. Above it the frame counter stays out of the key, so
// a stroke on a large picture doesn't have the look encoded again every third frame.
constexpr uint64_t kStrokeFollowLimit = 1048576;

}  // namespace

void HamLook::Choose(const ModuleContext& context, int32_t choice) {
  show = std::clamp(choice, 0, 2);
  // HamLookKey never returns 0, so no view's look matches its inputs after this. The entries
  // themselves stay, with their texture ids.
  for (Shown& look : shown) look.key = 0;
  if (show != 0)
    context.SetStatus(std::string("The canvas shows how an Amiga ") + (show == 2 ? "HAM8" : "HAM6") +
                  " screen would: the palette's first colours are the base colours; others are reached by "
                  "modifying.");
}

int32_t HamLookDepth(int32_t show, int32_t documentHamDepth, bool picture) {
  const bool hamDocument = documentHamDepth == 6 || documentHamDepth == 8;
  if (!picture || (show == 0 && !hamDocument)) return 0;
  // Eight wins from either side: choice 1 over a HAM8 document gives 8, and so does choice 2 over
  // a HAM6 document.
  return show == 2 || documentHamDepth == 8 ? 8 : 6;
}

const char* HamLookBadge(int32_t show, int32_t documentHamDepth, bool picture) {
  const int32_t depth = HamLookDepth(show, documentHamDepth, picture);
  if (depth == 0) return nullptr;
  // The choice picks the wording but not the number, so choice 1 over a HAM8 document reads "Shown
  // as Amiga HAM8".
  if (show != 0) return depth == 8 ? "Shown as Amiga HAM8" : "Shown as Amiga HAM6";
  return depth == 8 ? "Amiga HAM8 picture" : "Amiga HAM6 picture";
}

uint64_t HamLookKey(const HamLookInputs& in) {
  uint64_t h = MixKey(MixKey(MixKey(kKeyStart, in.serial), in.layersVersion), in.paletteVersion);
  // Both depths count: a HAM6 document and a plain picture under choice 1 share the look's depth
  // 6, but only the first can be dithered.
  h = MixKey(MixKey(MixKey(h, in.sessionChanges), uint64_t(in.hamDepth)), uint64_t(in.depth));
  h = MixKey(MixKey(MixKey(h, uint64_t(in.paletteIndex)), in.layerMask), uint64_t(in.viewId));
  h = MixKey(h, uint64_t(in.currentFrame));
  // Integer division groups the frames: 3, 4 and 5 give 1, and 6 gives 2. The extra 1 marks that a
  // stroke is on.
  if (in.strokeOfView && in.pixels <= kStrokeFollowLimit) h = MixKey(MixKey(h, 1), uint64_t(in.frame / 3));
  // 0 stands for "no look cached".
  return h | 1;
}

HamLookInputs HamLookInputsOf(const MachineModule& machines, const View& view) {
  HamLookInputs in;
  const Session* s = view.session;
  if (!s || !s->document) return in;
  const Document& d = *s->document;
  in.serial = d.serial;
  in.layersVersion = d.layersVersion;
  in.paletteVersion = d.paletteVersion;
  in.sessionChanges = s->undo.ChangeCounter();
  in.hamDepth = d.hamDepth;
  in.depth = HamLookDepth(machines.hamLook.show, d.hamDepth, CommandDocumentOf(*s) != nullptr);
  in.paletteIndex = view.paletteSet;
  in.layerMask = machines.Context().ViewLayerMask(&view);
  in.viewId = view.id;
  in.currentFrame = d.currentFrame;
  in.strokeOfView = machines.Tools().StrokeOn(view);
  // Each side is widened before multiplying, so the product can't overflow 32 bits; a negative
  // side counts as 0.
  in.pixels = uint64_t(std::max(0, d.width)) * uint64_t(std::max(0, d.height));
  in.frame = machines.Context().CanvasFrame();
  return in;
}

std::vector<uint8_t> HamLookValues(const MachineModule& machines, const View& view, int32_t depth, std::vector<Rgb>& base) {
  base.clear();
  if (!view.session || !CommandDocumentOf(*view.session)) return {};
  const Document& d = *view.session->document;
  const std::vector<uint8_t> picture = machines.Context().ViewPictureRgba(&view);
  if (picture.empty()) return {};
  const bool ham8 = depth == 8;
  // The view's palette set may lie outside the document's list. With no palettes the upper bound
  // is still 0, which keeps the clamp valid, and the next line then passes an empty list.
  const int32_t set = std::clamp(view.paletteSet, 0, std::max(0, int32_t(d.palettes.size()) - 1));
  base = HamBasePalette(d.palettes.empty() ? std::vector<Rgb>{} : d.PaletteColours(set), ham8);
  HamOptions options;
  options.search = true;
  // The dither flag counts only in a HAM6 or HAM8 document; a plain picture shown as HAM is
  // encoded without it.
  options.dither = (d.hamDepth == 6 || d.hamDepth == 8) && d.hamDither != 0;
  return EncodeHam(picture, d.width, d.height, ham8, base, options);
}

std::vector<uint8_t> HamLookRgba(const MachineModule& machines, const View& view, int32_t depth) {
  std::vector<Rgb> base;
  const std::vector<uint8_t> values = HamLookValues(machines, view, depth, base);
  if (values.empty()) return {};
  // Values that aren't empty prove that the view has a session and a document, so neither is
  // checked again. Decoding must use the very base colours the encoder was given.
  const Document& d = *view.session->document;
  return DecodeHam(values, d.width, d.height, base, depth == 8);
}

}  // namespace qrl
