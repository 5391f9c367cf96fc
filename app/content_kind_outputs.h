#pragma once
// What a kind of canvas content does in a game script's images, the machine
// steps, the Export and Print windows and the file module's links between
// canvases: the records its ContentKind points to. A kind without one (the
// picture) does what the general code does, which is a picture's part: its
// document takes every step.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace qrl {

class ModuleContext;
struct ExportFormat;
struct ExportSource;
struct SavedSessionState;
struct Session;

// A game script's images and sprites.
struct KindGameSteps {
  // The picture a script cuts images and sprites from while a canvas of the
  // kind is in front, with the size of a numbered tile (a map: its active
  // layer's tile set, by the cells' size); null when that isn't open.
  Session* (*imagesFrom)(const ModuleContext& context, Session& canvas, int32_t& tileWidth,
                         int32_t& tileHeight) = nullptr;
  // Why there's nothing to cut when imagesFrom finds nothing.
  const char* imagesNotOpen = "";
  // Why a canvas of the kind that a script names isn't cut from.
  const char* notCut = "";
};

// The machine steps (conversions, the palette lock, colour cells) act on a
// canvas's command document: what they say of a canvas whose kind has none.
struct KindMachineSteps {
  const char* noPixels = "";       // a conversion's
  const char* noPalette = "";      // the palette lock's
  const char* noColourCells = "";  // fixing colour clashes
};

// The Export and Print windows.
struct KindExportSteps {
  // True when an export row writes a canvas of the kind as it is; null: every row.
  bool (*takesRow)(const ExportFormat& row) = nullptr;
  // Why a row it doesn't take isn't ready, and what writing with one says.
  const char* rowNotReady = "";
  const char* rowNotWritten = "";
  // Adds the kind's own content to its canvas's export source (a map's layers
  // and its active layer's tile set); null: the picture is its own tile set.
  void (*fillSource)(const ModuleContext& context, const Session& canvas, ExportSource& source) = nullptr;
  // The Print window's choice (PrintWhat) while a canvas of the kind is in
  // front: `what` when the kind prints it, else the nearest it does; and what
  // printing a choice it doesn't print says.
  int32_t (*printChoice)(int32_t what) = nullptr;
  const char* printRefusal = "";
};

// The canvases a kind's canvas links (a map's tile sets), as the file module
// saves, autosaves and recovers them.
struct KindCanvasLinks {
  // True when the canvases `session` owns (their ownerSessionId) are kept
  // inside its project file, and so saved with it.
  bool (*keepsOwnedInside)(const Session& session) = nullptr;
  // Before an autosave: names in `state` the unsaved canvases `session`
  // links, as their own autosaves are named (kAutosaveTileSet and the id).
  void (*nameUnsaved)(const std::vector<std::unique_ptr<Session>>& sessions, const Session& session,
                      SavedSessionState& state) = nullptr;
  // After a recovery: links `session`, recovered with `state`, to the
  // canvases recovered beside it that `state` names so; `recovered` gives the
  // canvas recovered of an old canvas id, null for none.
  void (*linkRecovered)(const ModuleContext& context, Session& session, const SavedSessionState& state,
                        const std::function<Session*(int32_t oldId)>& recovered) = nullptr;
};

}  // namespace qrl
