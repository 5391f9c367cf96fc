#pragma once
// The tile map's records for the games, the machine steps, the Export and
// Print windows and the file module's links (app/content_kind_outputs.h),
// which MapContent() points to (app/maps/map_kind_outputs.cpp).

namespace qrl {

struct KindCanvasLinks;
struct KindExportSteps;
struct KindGameSteps;
struct KindMachineSteps;

// A script cuts images from the active layer's tile set, by the cells' size.
const KindGameSteps& MapGameSteps();
// A tile map has no pixels, palette or colour cells of its own.
const KindMachineSteps& MapMachineSteps();
// A map is written by the rows that take maps and tile sets, and printed as
// the map, its overview or its palette.
const KindExportSteps& MapExportSteps();
// A map's tile sets: kept inside its project file, named by their autosaves,
// linked again after a recovery.
const KindCanvasLinks& MapCanvasLinks();

}  // namespace qrl
