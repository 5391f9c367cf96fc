// The App's named entry points into the models module, and the opener of a
// 3D model file: the models' folder doesn't include app/app.h, so the App's
// side of them is here.
#include "app/app.h"
#include "app/files/file_openers.h"
#include "app/files/files_module.h"
#include "app/models/model_module.h"
#include "base/utf8.h"
#include "formats/file_kinds.h"

namespace qrl {

void App::RegisterModelCommands() { models->RegisterModelCommands(); }
void App::RegisterVoxelCommands() { models->RegisterVoxelCommands(); }

// A 3D model goes to the "3D model to sprites" window.
void RegisterModelFiles() {
  RegisterModelFileKinds();
  RegisterFileOpener(FileContent::Model, [](App& app, const FileFormat&, const std::filesystem::path& path) {
    std::string error;
    if (!app.models->LoadModel3DPath(PathToUtf8(path), error)) app.files->ShowOpenFailure("Couldn't open the model", error);
    return app.ActiveSession();
  });
}

}  // namespace qrl
