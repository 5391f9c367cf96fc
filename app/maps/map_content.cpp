#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "app/files/autosave.h"
#include "app/content_kind.h"
#include "app/maps/map_kind_commands.h"
#include "app/maps/map_content.h"
#include "app/maps/map_kind_edit.h"
#include "app/maps/map_kind_outputs.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/maps/new_map.h"
#include "app/session.h"
#include "base/utf8.h"
#include "document/map_data.h"
#include "document/project_file.h"
#include "document/session_state.h"

// The tile map as a kind of canvas content, its part of a project file (the
// tile sets named by file, embedded or saved beside the map) and the map made
// again from it.

namespace qrl {

namespace {

constexpr char kEmbedded[] = "embedded:";

std::string DocumentPathText(const Document* document) {
  return document && !document->path.empty() ? PathToUtf8(document->path) : std::string();
}

// The stored path when that file exists, else the file of that name in the
// project's folder when that exists, else the stored path.
std::filesystem::path FindBesideProject(const std::filesystem::path& stored,
                                        const std::filesystem::path& project) {
  std::error_code ec;
  if (std::filesystem::exists(stored, ec)) return stored;
  if (!project.empty()) {
    std::filesystem::path beside = project.parent_path() / stored.filename();
    if (std::filesystem::exists(beside, ec)) return beside;
  }
  return stored;
}

// A project names its tile sets, and opening one reads that file: only files
// in the project's folder or below it are read, so a project from elsewhere
// cannot make the program open any file it names. Links are followed before
// the comparison, so a link inside cannot lead outside either.
bool LiesBesideOrBelow(const std::filesystem::path& file, const std::filesystem::path& project) {
  if (project.empty()) return false;
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(project.parent_path(), ec);
  if (ec) return false;
  const std::filesystem::path target = std::filesystem::weakly_canonical(file, ec);
  if (ec) return false;
  auto f = folder.begin();
  auto t = target.begin();
  for (; f != folder.end(); ++f, ++t)
    if (t == target.end() || *f != *t) return false;
  return t != target.end();
}

}  // namespace

// The map goes into the file as the session holds it, with its tile-set
// links named by file instead of by session.
void CaptureMapState(MapModule& maps, const Session& session, SavedSessionState& state,
                     const CaptureCanvasState& captureOther) {
  const ModuleContext& context = maps.Context();
  const MapData& map = *session.map;
  state.map = map;
  state.map.tileSet = TileSetHandle();
  state.map.embedTileSets = false;
  state.map.pixelWidth = state.map.pixelHeight = 0;
  if (map.layers.empty()) {
    state.map.activeLayer = 0;
  } else {
    // An active index out of range is taken as the nearest layer.
    const int32_t active = std::clamp(map.activeLayer, 0, int32_t(map.layers.size()) - 1);
    if (active != map.activeLayer) {
      state.map.layers[size_t(active)].map = map.liveMap;
      state.map.activeLayer = active;
    }
    state.map.pixelWidth = session.Head().width;
    state.map.pixelHeight = session.Head().height;
  }
  // A tile set open in a canvas is named by its file; one that is not (closed
  // since, or not found when the map was opened) by the name the map holds,
  // so that saving the map never loses the link.
  const TileSetAssets& tileSets = context.TileSets();
  const std::string mapPath = DocumentPathText(tileSets.Find(map.tileSet));
  state.map.tileSetPath = mapPath.empty() ? map.tileSetPath : mapPath;
  for (size_t i = 0; i < state.map.layers.size(); ++i) {
    const std::string path = DocumentPathText(tileSets.Find(map.layers[i].tileSet));
    state.map.layers[i].tileSetPath = path.empty() ? map.layers[i].tileSetPath : path;
  }
  // Kept inside the project file, a tile set goes with its canvas's state.
  if (map.embedTileSets) {
    std::string reference =
        maps.EmbedTileSet(state, FindTileSetSession(context.Sessions(), map.tileSet), captureOther);
    if (!reference.empty()) state.map.tileSetPath = reference;
    for (size_t i = 0; i < state.map.layers.size(); ++i) {
      if (!map.layers[i].tileSet) continue;
      reference =
          maps.EmbedTileSet(state, FindTileSetSession(context.Sessions(), map.layers[i].tileSet), captureOther);
      if (!reference.empty()) state.map.layers[i].tileSetPath = reference;
    }
  }
}

// The blank picture the file keeps gives way to the map's own head, and its
// tile sets are found again by the names the file keeps.
void RestoreMapState(MapModule& maps, Session& restored, const SavedSessionState& state,
                     const std::filesystem::path& projectPath, bool ownFile, const OpenCanvasFile& openOther) {
  const ModuleContext& context = maps.Context();
  Session* session = &restored;
  View* mapView = context.ActiveView();
  const bool embedded = session->map->embedTileSets;
  *session->map = state.map;
  session->map->embedTileSets = embedded;
  // The head of the blank picture the file keeps gives way to the map's own:
  // its machine, palettes, copper and properties with the map's size.
  {
    CanvasHead& head = session->Head();
    std::unique_ptr<Document> rebuilt = maps.NewMapDocument(head, session->map->liveMap);
    const int64_t tw = std::max(1, session->map->liveMap.tileWidth), th = std::max(1, session->map->liveMap.tileHeight);
    if (state.map.pixelWidth > 0 && state.map.pixelHeight > 0) {
      rebuilt->width = rebuilt->mode.width = int32_t(std::min<int64_t>(state.map.pixelWidth, 65535 * tw));
      rebuilt->height = rebuilt->mode.height = int32_t(std::min<int64_t>(state.map.pixelHeight, 65535 * th));
    }
    CanvasHead made = std::move(static_cast<CanvasHead&>(*rebuilt));
    CarryMapDocumentData(head, made);
    made.path = head.path;
    made.changed = false;
    // Moved into the head already there, so steps that hold it reach the
    // map's head.
    head = std::move(made);
  }
  session->map->tileSet = TileSetHandle();
  for (MapLayerInfo& layer : session->map->layers) layer.tileSet = TileSetHandle();
  session->gridWidth = session->map->liveMap.tileWidth;
  session->gridHeight = session->map->liveMap.tileHeight;
  session->gridShown = true;

  MapOpeningContext opening;
  opening.state = &state;
  opening.map = session;
  opening.projectPath = projectPath;
  // Finds a tile set by reference: an embedded project, an open canvas of
  // that file, or the file opened; null when not found. `refused` is set
  // for a path outside the project's folder, which is not read.
  auto resolve = [&](const std::string& reference, bool& refused) -> Session* {
    refused = false;
    if (Session* embedded = maps.OpenEmbeddedTileSet(opening, reference)) return embedded;
    // An unsaved tile set an autosave names is linked by the recovery.
    if (reference.empty() || reference.rfind(kEmbedded, 0) == 0 || reference.rfind(kAutosaveTileSet, 0) == 0)
      return nullptr;
    const std::filesystem::path path = FindBesideProject(PathFromUtf8(reference), projectPath);
    if (!ownFile && !LiesBesideOrBelow(path, projectPath)) {
      refused = true;
      return nullptr;
    }
    for (const auto& s : context.Sessions())
      if (s.get() != session && s->Head().path == path) return s.get();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    const size_t before = context.Views().size();
    Session* opened = openOther(PathToUtf8(path));
    for (size_t i = before; i < context.Views().size(); ++i) context.Views()[i]->focus = false;
    return opened;
  };
  auto refusal = [](const std::string& reference) {
    return "The tile set " + reference +
           " lies outside the map's folder, so it was not opened. Keep tile sets beside the map or "
           "in a folder below it.";
  };

  bool refused = false;
  const std::string& tileSetPath = state.map.tileSetPath;
  Session* tileSet = resolve(tileSetPath, refused);
  session->map->tileSet = tileSet ? tileSet->tileSetHandle : TileSetHandle();
  // An unsaved tile set an autosave names: the recovery links it, or says
  // that it had never been saved.
  const bool unsaved = tileSetPath.empty() || tileSetPath.rfind(kAutosaveTileSet, 0) == 0;
  if (refused)
    context.SetStatus(refusal(tileSetPath));
  else if (!tileSet && unsaved && !(ownFile && !tileSetPath.empty()))
    context.SetStatus(kUnsavedTileSetNote);
  else if (!tileSet && !unsaved)
    context.SetStatus("This map's tile set wasn't found (" + tileSetPath + "). The map shows its last saved look.");
  for (MapLayerInfo& layer : session->map->layers) {
    if (layer.tileSetPath.empty()) continue;
    Session* found = resolve(layer.tileSetPath, refused);
    if (found) {
      layer.tileSet = found->tileSetHandle;
    } else if (refused) {
      context.SetStatus(refusal(layer.tileSetPath));
    } else if (layer.tileSetPath.rfind(kEmbedded, 0) != 0 && layer.tileSetPath.rfind(kAutosaveTileSet, 0) != 0) {
      context.SetStatus("A layer's tile set wasn't found (" + layer.tileSetPath + ").");
    }
  }
  // The map's window (its only one while it is opened) comes back to the front.
  if (mapView && mapView->session == session) context.FocusCanvasView(*session);
}

bool SaveMapProject(MapModule& maps, Session& session, const SavedSessionState& state,
                    const std::filesystem::path& path, bool autosave, std::string& error) {
  // A map holds no picture: the file keeps a blank one of one tile, made
  // here from the map's head.
  const std::unique_ptr<Document> blank = maps.MapPlaceholderDocument(session);
  if (!WriteCanvasProject(*blank, state, path, error)) return false;
  if (!autosave) maps.RememberMapFile(path);
  return true;
}

// The shared document commands leave a map alone (no command document): its
// cell, layer and object steps act on its MapData. Its canvas hands presses
// to the map strokes (no tool objects of the picture's).
const ContentKind& MapContent() {
  static const ContentKind kind{.key = "map",
                                .parts = uint32_t(ContentPart::Map),
                                .notInFront = "there's no map in front.",
                                .unit = "cell",
                                .units = "cells",
                                .claims = [](const SavedSessionState& state) { return state.HasMap(); },
                                .edit = &MapEditSteps(),
                                .games = &MapGameSteps(),
                                .machines = &MapMachineSteps(),
                                .exports = &MapExportSteps(),
                                .links = &MapCanvasLinks(),
                                .commands = &MapCommandSteps(),
                                .sprites = &MapSpriteSteps()};
  return kind;
}

void HandOverMapFileSteps(MapModule& maps, ModuleContext& context) {
  ContentKindFileSteps steps;
  steps.capture = [&maps](const Session& session, SavedSessionState& state, const CaptureCanvasState& captureOther) {
    CaptureMapState(maps, session, state, captureOther);
  };
  steps.restore = [&maps](Session& session, const SavedSessionState& state, const std::filesystem::path& projectPath,
                          bool ownFile, const OpenCanvasFile& openOther) {
    RestoreMapState(maps, session, state, projectPath, ownFile, openOther);
  };
  // A map first saves its unsaved tile sets beside it, so it finds them
  // again (autosaves never write tile sets).
  steps.beforeSave = [&maps](Session& session, const std::filesystem::path& path,
                             const CaptureCanvasState& captureOther, std::string& note) {
    if (!session.map->embedTileSets) maps.SaveTileSetsBeside(session, path, captureOther, note);
  };
  steps.save = [&maps](Session& session, const SavedSessionState& state, const std::filesystem::path& path,
                       bool autosave, std::string& error) {
    return SaveMapProject(maps, session, state, path, autosave, error);
  };
  steps.opened = [&maps](Session&, const std::filesystem::path& path) { maps.RememberMapFile(path); };
  steps.picture = [&maps](const Session& session) { return maps.MapPlaceholderDocument(session); };
  context.SetKindFileSteps(MapContent(), std::move(steps));
}

std::string MapModule::EmbedTileSet(SavedSessionState& state, Session* tileSet,
                                    const CaptureCanvasState& captureOther) {
  if (!tileSet || !tileSet->document) return {};
  const std::string name = std::to_string(tileSet->id) + "tiles";
  for (const EmbeddedTileSet& e : state.embeddedProjects)
    if (e.name == name) return kEmbedded + name;
  const SavedSessionState own = captureOther(tileSet);
  EmbeddedTileSet embedded;
  embedded.name = name;
  std::string error;
  if (!WriteProject(*tileSet->document, embedded.bytes, error, &own)) return {};
  state.embeddedProjects.push_back(std::move(embedded));
  return kEmbedded + name;
}

Session* MapModule::OpenEmbeddedTileSet(MapOpeningContext& context, const std::string& reference) {
  if (reference.rfind(kEmbedded, 0) != 0 || !context.state || !context.map) return nullptr;
  const std::string name = reference.substr(sizeof kEmbedded - 1);
  for (const auto& [opened, session] : context.opened)
    if (opened == name) return session;
  const EmbeddedTileSet* found = nullptr;
  for (const EmbeddedTileSet& e : context.state->embeddedProjects)
    if (e.name == name) found = &e;
  if (!found) return nullptr;
  SavedSessionState own;
  std::string error;
  std::unique_ptr<Document> document = ReadProject(found->bytes, error, &own);
  if (!document) return nullptr;
  document->path.clear();
  document->changed = false;
  Session* session = context_.OpenCanvas(std::move(document), context.map->DisplayName() + " tile set", false);
  session->ownerSessionId = context.map->id;
  session->picture->madeWith = own.map.liveMap;
  context.opened.emplace_back(name, session);
  context.map->map->embedTileSets = true;
  return session;
}

}  // namespace qrl
