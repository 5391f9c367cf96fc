#pragma once
// The tile map as a kind of canvas content (MapContent, app/content_kind.h)
// and its steps of a project file: the map part a state keeps, the map made
// again from it, and the map's project written (app/maps/map_content.cpp).
#include <filesystem>
#include <string>

#include "app/content_kind.h"

namespace qrl {

class MapModule;
class ModuleContext;
struct SavedSessionState;
struct Session;

// Hands the three steps below, run on `maps`, to the context as the tile
// map's file steps (ModuleContext::SetKindFileSteps); the map module does as
// it is made.
void HandOverMapFileSteps(MapModule& maps, ModuleContext& context);

// Puts the map into a state captured for its project file, with its tile-set
// links named by file (or kept inside the state when the map keeps its tile
// sets inside, each captured with `captureOther`) instead of by canvas.
void CaptureMapState(MapModule& maps, const Session& session, SavedSessionState& state,
                     const CaptureCanvasState& captureOther);
// Makes a session just read from a project file the map it was saved as: its
// document rebuilt for the map, its tile sets found again by the names the
// file keeps (kept inside it, open already, or opened with `openOther`, the
// file module's File > Open; only files in the project's folder or below
// unless `ownFile`), the status line saying which weren't found.
void RestoreMapState(MapModule& maps, Session& session, const SavedSessionState& state,
                     const std::filesystem::path& projectPath, bool ownFile, const OpenCanvasFile& openOther);
// Writes the map with the state the file module captured as a project file
// at `path` (`autosave`: an autosave's copy, which leaves the recent maps
// alone); false with a sentence in `error`. The map's unsaved tile sets were
// saved beside it before the state was captured (the kind's beforeSave).
bool SaveMapProject(MapModule& maps, Session& session, const SavedSessionState& state,
                    const std::filesystem::path& path, bool autosave, std::string& error);

}  // namespace qrl
