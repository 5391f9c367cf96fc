/*
 * Turns a palette set's colour cycling into a new document with one frame per step and colours
 * that stay put. The picture is flattened to colour numbers once; for each step StepMap then
 * builds a table from old number to nearest fixed colour, and the flattened numbers go through
 * that table into the frame's pixels. A stop request or a full frame list drops the half-built
 * document and leaves a sentence in `error`.
 */
#include "document/cycle_frames.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "document/jobs.h"
#include "machines/cycle_data.h"

namespace qrl {

namespace {

// The colour-number map of one step: each cycled number goes to the nearest
// colour of the fixed palette by 3 dr² + 4 dg² + 2 db², the lower number
// winning ties and the search stopping at the number itself when its own
// colour is the step's. `missing` is set when a step colour is not in the
// palette.
std::array<uint8_t, 256> StepMap(const std::vector<Rgb>& fixed, const std::vector<Rgb>& step, int32_t seeThrough,
                                 bool& missing) {
  std::array<uint8_t, 256> map{};
  for (int32_t j = 0; j < 256; ++j) {
    map[size_t(j)] = uint8_t(j);
    // Numbers past the palette's end and the see-through number keep the identity entry written
    // above.
    if (j >= int32_t(fixed.size()) || j == seeThrough) continue;
    const Rgb want = size_t(j) < step.size() ? step[size_t(j)] : fixed[size_t(j)];
    int64_t best = INT64_MAX;
    int32_t choice = j;
    for (int32_t k = 0; k < int32_t(fixed.size()); ++k) {
      // The see-through number is no candidate, or pixels that should show a colour would turn
      // into holes.
      if (k == seeThrough) continue;
      const int64_t dr = int64_t(want.r) - fixed[size_t(k)].r, dg = int64_t(want.g) - fixed[size_t(k)].g,
                    db = int64_t(want.b) - fixed[size_t(k)].b;
      // With reds 50, 100, 150 and 200 at numbers 1 to 4, a step that gives number 1 the red 100
      // scores 3 * 50² = 7500 at 1 and 0 at 2, so map[1] becomes 2.
      const int64_t d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
      if (d < best) {
        best = d;
        choice = k;
      }
      if (k == j && d == 0) break;
    }
    if (best > 0) missing = true;
    map[size_t(j)] = uint8_t(choice);
  }
  return map;
}

}  // namespace

std::unique_ptr<Document> MakeCycleFrames(const Document& document, uint32_t layerMask, int32_t paletteSet,
                                          int32_t rate, std::string& notes, std::string& error, Progress* progress) {
  notes.clear();
  error.clear();
  const std::string nothing = "This palette set has no colour cycling that changes anything.";
  if (document.palettes.empty()) {
    error = nothing;
    return nullptr;
  }
  // Needs the check for an empty list above: the upper bound would otherwise be -1, below the
  // lower one.
  const Palette& source =
      document.palettes[size_t(std::clamp<int64_t>(paletteSet, 0, int64_t(document.palettes.size()) - 1))];
  const CycleSteps steps = MakeCycleSteps(source, rate);
  const size_t n = steps.stepPalettes.size();
  if (n <= 1) {
    error = nothing;
    return nullptr;
  }
  if (n > 256) {
    error = "The cycling has " + std::to_string(n) + " different steps: too many frames (the most is 256).";
    return nullptr;
  }
  // Once is enough, since cycling changes colours and not colour numbers.
  const std::vector<uint8_t> flat = document.FlattenFrame(document.currentFrame, layerMask);

  // MakeDocument takes the canvas size from the mode, so the copy carries the picture's real size;
  // the document's own mode is put back afterwards.
  ScreenMode mode = document.mode;
  mode.width = document.width;
  mode.height = document.height;
  std::unique_ptr<Document> out = MakeDocument(document.system, mode);
  out->mode = document.mode;
  Palette fixed;
  fixed.name = source.name;
  fixed.colours = source.colours;
  out->palettes = {fixed};
  out->seeThrough = document.seeThrough;
  out->layers[0].name = "Cycled";

  bool missing = false;
  for (size_t i = 0; i < n; ++i) {
    if (progress) {
      progress->SetStage("Frame " + std::to_string(i + 1) + " of " + std::to_string(n) + "...",
                         progress->stageStart, progress->stageEnd);
      if (!progress->Report(double(i) / double(n))) {
        error = "Cancelled.";
        return nullptr;
      }
    }
    const std::array<uint8_t, 256> map = StepMap(source.colours, steps.stepPalettes[i], document.seeThrough, missing);
    // The new document already has frame 0. Each later frame goes in behind the current one, so
    // the current index does not shift.
    if (i > 0 && out->AddFrame(int32_t(i), false) < 0) {
      error = Document::FrameLimitMessage();
      return nullptr;
    }
    // Files the previous frame's plane away and puts a blank one in the layer, so the pixels must
    // be fetched after this call.
    out->SetCurrentFrame(int32_t(i));
    std::vector<uint8_t>& pixels = out->layers[0].pixels;
    for (size_t p = 0; p < pixels.size() && p < flat.size(); ++p) pixels[p] = map[flat[p]];
    out->layers[0].dirty = IntRect{0, 0, out->width, out->height};
    // Twelve samples at 50 a second make 240 ms. The result is held between 1 ms and the largest
    // int32_t.
    const double ms = std::round(double(steps.stepFrames[i]) * 1000.0 / double(steps.sampleRate));
    out->frames[i].duration = int32_t(std::max(1.0, std::min(ms, 2147483647.0)));
  }
  out->SetCurrentFrame(0);
  if (missing)
    notes = "Some cycled colours aren't in the palette (colour lists, hue shifts or smooth blends), so those frames "
            "use the nearest palette colour.";
  if (!steps.complete) {
    if (!notes.empty()) notes += " ";
    notes += "The cycles don't line up within 4,096 frames, so this is the start of the loop.";
  }
  out->changed = true;
  ++out->layersVersion;
  ++out->paletteVersion;
  ++out->framesVersion;
  return out;
}

}  // namespace qrl
