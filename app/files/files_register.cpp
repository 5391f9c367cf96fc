// What the file module adds to the program: the autosave's tick, after the
// dialogs of every frame, and a look at what the frame changed outside the
// canvases' histories before it.
#include "app/canvases/canvas_module.h"
#include "app/files/files_module.h"
#include "app/module.h"
#include "formats/file_kinds.h"

namespace qrl {

void FileModule::AddFileKinds() { context_.AddFileKinds(CanvasFileKinds()); }

void FileModule::Register(ModuleContext& context) {
  context.AddFramePart(FrameSlot::Dialogs, [this](double) {
    canvases_.NoticeOutsideChanges();
    AutosaveTick();
  });
}

}  // namespace qrl
