#pragma once
// A kind's own part of the editing commands: the tools its canvas runs, the
// picture edits it refuses (with the sentence it says), and the selection,
// clipboard, brush and spare-page steps it does its own way. A kind without
// them (`ContentKind::edit` null, the picture) gets the picture's: the
// general code does what it always did. The map's are in
// app/maps/map_kind_edit.cpp.
#include <cstdint>
#include <string>

#include "app/tools/canvas_tool.h"

namespace qrl {

struct ContentKind;
class MapModule;
class ModuleContext;
class SelectionModule;
struct Session;
class StrokeModule;
enum class BrushTurn;

// What the selection's steps reach: the program, the tools and the brushes,
// the selection's own changes and the map module's cells and pictures.
struct SelectionReach {
  ModuleContext& context;
  StrokeModule& strokes;
  SelectionModule& selection;
  MapModule& maps;
};

struct KindEditSteps {
  // The tool objects a press on the canvas runs (ModuleContext::CanvasTools):
  // the program's painting tools, or the kind's own.
  ToolSurface surface = ToolSurface::Picture;

  // The refusals of the picture's edits on a canvas of the kind, said in the
  // status line; empty: the edit goes on. A new or duplicated layer; "Paste
  // as new layer"; a picture placed as a new layer (dropped or made); a new
  // picture branched from a history step; the spare page asked for with no
  // canvas to go back to.
  std::string noNewLayer, noPastedLayer, noPlacedLayer, noBranch, noSparePage;

  // The selection's commands on the kind's content, in place of the
  // picture's (null: the picture's). Deleting what is selected as one step
  // `label`, and filling it ("Fill selection"): false when the content
  // refuses, with the reason in the status line. The selection made the brush.
  // The magic wand at a canvas point, combined by mode (0 replace, 1 keep the
  // overlap, 2 add, 3 take away). The content copied to the system clipboard.
  bool (*deleteSelection)(const SelectionReach& reach, Session& session, const std::string& label) = nullptr;
  bool (*fillSelection)(const SelectionReach& reach, Session& session) = nullptr;
  void (*selectionToBrush)(const SelectionReach& reach, Session& session) = nullptr;
  void (*magicWand)(const SelectionReach& reach, Session& session, int x, int y, int mode) = nullptr;
  void (*copy)(const SelectionReach& reach, Session& session) = nullptr;

  // The Brush menu's flips and quarter turn on a canvas of the kind in front,
  // in place of turning the picture brush (null: the picture brush turns).
  void (*turnBrush)(const ModuleContext& context, MapModule& maps, const Session& session, BrushTurn how) = nullptr;

  // The canvas the spare page key goes to from `session` (a map's: the tile
  // set of its active layer), null for none; a canvas of a kind without one
  // goes to the first canvas whose pair it is (null: the kind has no pairs).
  Session* (*sparePair)(const MapModule& maps, const Session& session) = nullptr;
};

// The kind's editing steps; the picture's (every hook null) when it has none.
const KindEditSteps& EditStepsOf(const ContentKind& kind);

}  // namespace qrl
