#pragma once
// What the Colour cycling window does to a canvas, without Dear ImGui: the
// play controls' "Step" and "Bake into palette", the range edits as palette
// undo steps, the three ways of adding a range, and the range editor's kind
// and timing switches.
#include <cstdint>
#include <vector>

#include "base/rgb.h"
#include "palette/colour_cycle.h"
#include "palette/palette.h"

namespace qrl {

struct Session;
struct View;

// The step rate of the palette's fastest range that is on and has at least
// two steps; 0 when none has.
double FastestCycleRate(const Palette& palette);

// "Step": pauses the view's cycling and moves its clock on by one step of
// the fastest range (nothing more when no range moves).
void StepColourCycling(View& view, const Palette& palette);

// "Bake into palette": the colours at the view's clock become palette
// `paletteSet`'s own (the step "Bake colour cycling"), the clock goes back to
// 0 and the status line says so. Returns whether a step was made
// (PaletteModule::BakeColourCyclingStep).

// Range edits, each one palette undo step of the active canvas: "Edit colour
// cycle" (merging with the last edit of the same range), "Remove colour
// cycle" and "Add colour cycle". Each returns whether a step was made; a
// range that no longer exists is left alone.
bool EditCycleStep(Session& session, int32_t paletteSet, int32_t range, const CycleRange& value);
bool RemoveCycleStep(Session& session, int32_t paletteSet, int32_t range);

// The three "Add:" buttons: a range between the left and right drawing
// colours, chosen slots starting with the left colour, or the left colour's
// slot with its own list of colours. Shows the button's hint in the status
// line where it has one (PaletteModule::AddCycleStep).
enum class NewCycleKind { Range, ChosenSlots, ColourList };

// The editor's kind combo: sets the kind, filling an empty slot list with the
// range's slots (below `n`) or an empty colour list with the slot's colour in
// `shown` and white.
void SetCycleKind(CycleRange& range, uint8_t kind, int32_t n, const std::vector<Rgb>& shown);
// The timing radios: "Steps a second" takes the rate the frames gave;
// "Every N frames" takes the nearest whole number of frames (1..600).
// Each returns whether it changed the range.
bool UseStepsASecond(CycleRange& range);
bool UseFramesPerStep(CycleRange& range);

}  // namespace qrl
