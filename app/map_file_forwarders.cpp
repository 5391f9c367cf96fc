// The map module's file kinds as the App runs them: the openers of other
// editors' maps, which the file openers' table hands the App. Each hands over
// to the map module's own steps (app/maps/maps_module.h) with what they
// reach; they sit outside its folder, whose files don't include app/app.h.
#include <filesystem>
#include <string>

#include "app/app.h"
#include "app/files/file_openers.h"
#include "app/files/files_module.h"
#include "app/maps/maps_module.h"
#include "base/utf8.h"
#include "formats/file_kinds.h"

namespace qrl {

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
