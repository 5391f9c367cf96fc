// What the file module adds to the program: the recovery offer's commands,
// the autosave's tick, after the dialogs of every frame, and a look at what
// the frame changed outside the canvases' histories before it.
#include "app/canvases/canvas_module.h"
#include "app/files/files_module.h"
#include "app/module.h"
#include "commands/command_parts.h"
#include "formats/file_kinds.h"

namespace qrl {

void FileModule::AddFileKinds() { context_.AddFileKinds(CanvasFileKinds()); }

// The recovery offer's Recover and Discard. Not recorded: they answer this
// run's offer at start, which a macro played later never meets; as file
// commands an assistant needs the highest access for them.
void FileModule::RegisterRecoveryCommands() {
  cmd::Registry& r = context_.Registry();
  const auto offered = [this] {
    return autosave.recoverFiles.empty() ? std::string("there's no unsaved work to recover.") : std::string();
  };
  cmd::Register(r, "file.recover", "Recover unsaved work",
                "Opens the autosaved work of a run that ended without saving as new, unsaved images; files that "
                "can't be read stay offered, and on disk, with the reason.",
                {},
                [this](const cmd::Args&) {
                  RecoverAutosaves();
                  // Files that could not be read stay offered, with their messages.
                  if (autosave.recoverFiles.empty()) autosave.offering = false;
                  return cmd::Result::Ok();
                },
                offered, cmd::Flags::Neither);
  cmd::Register(r, "file.discard_recovery", "Discard unsaved work",
                "Deletes the autosaved work offered for recovery.", {},
                [this](const cmd::Args&) {
                  DiscardAutosaves();
                  autosave.offering = false;
                  return cmd::Result::Ok();
                },
                offered, cmd::Flags::Neither);
}

void FileModule::Register(ModuleContext& context) {
  context.AddCommands("recovery", [this] { RegisterRecoveryCommands(); });
  context.AddFramePart(FrameSlot::Dialogs, [this](double) {
    canvases_.NoticeOutsideChanges();
    AutosaveTick();
  });
}

}  // namespace qrl
