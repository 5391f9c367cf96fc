// The map module's file kinds as the App runs them: the tile map's content
// kind, whose project-file steps are handed the App, and the openers of
// other editors' maps. Each hands over to the map module's own steps
// (app/maps/map_content.h, app/maps/maps_module.h) with what they reach; they
// sit outside its folder, whose files don't include app/app.h.
#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/content_kind.h"
#include "app/files/file_openers.h"
#include "app/files/files_module.h"
#include "app/maps/map_content.h"
#include "app/maps/maps_module.h"
#include "base/utf8.h"
#include "document/session_state.h"
#include "formats/file_kinds.h"

namespace qrl {

// The shared document commands leave a map alone (no command document): its
// cell, layer and object steps act on its MapData. Its canvas hands presses
// to the map strokes (no tool objects of the picture's).
const ContentKind& MapContent() {
  static const ContentKind kind{
      .key = "map",
      .parts = uint32_t(ContentPart::Map),
      .notInFront = "there's no map in front.",
      .unit = "cell",
      .units = "cells",
      .claims = [](const SavedSessionState& state) { return state.HasMap(); },
      .capture =
          [](App& app, const Session& session, SavedSessionState& state) {
            CaptureMapState(*app.maps, session, state);
          },
      .restore =
          [](App& app, Session& session, const SavedSessionState& state, const std::filesystem::path& projectPath,
             bool ownFile) {
            RestoreMapState(*app.maps, *app.files, session, state, projectPath, ownFile);
          },
      .save = [](App& app, Session& session, const std::filesystem::path& path, std::string& error) {
        return SaveMapProject(*app.maps, *app.files, session, path, error);
      }};
  return kind;
}

void RegisterMapFiles() {
  RegisterMapFileKinds();
  // Another editor's map opens as its tile sets and the map made of them.
  RegisterFileOpener(FileContent::TileMap, [](App& app, const FileFormat& format, const std::filesystem::path& path) {
    ReadResult read;
    if (!format.readFile(path, read)) {
      const std::string fileName = SanitiseUtf8(PathToUtf8(path.filename()));
      app.files->ShowOpenFailure("Could not open the " + format.kind,
                                 format.refusal ? format.refusal(fileName, read.error) : read.error);
      return static_cast<Session*>(nullptr);
    }
    return app.OpenImportedMap(read.map, PathToUtf8(path), format.kind);
  });
  // The maps of Ame and Tame are several files named after each other: one
  // of them, with the others it needs beside it, opens the whole map.
  RegisterFileOpener(FileContent::MapFileSet, [](App& app, const FileFormat&, const std::filesystem::path& path) {
    return app.OpenAmigaMap(PathToUtf8(path), 0);
  });
}

}  // namespace qrl
