#pragma once
// The tile map's own part of the editing commands (KindEditSteps): its
// canvas runs the map tools, it refuses the picture's layer edits, its
// selection is of cells (deleted, filled, made the tile brush, found by the
// magic wand), it copies as one picture, its brush keys turn the tile brush,
// and its spare page is the tile set of its active layer.

namespace qrl {

struct KindEditSteps;

const KindEditSteps& MapEditSteps();

}  // namespace qrl
