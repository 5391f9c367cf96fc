#pragma once
// The machines a picture can be made for and the work that fits a picture to
// one: the machine library (the built-in table followed by the user's profiles
// from the Systems folder), the picture-kind commands, the picture kind and
// palette lock, colour-cell painting and clash fixing, the conversion to
// another machine, the machine dialogs, the Amiga HAM look and the Systems
// window. The App holds one (App::machines); nothing here needs a window. It
// reaches the rest of the program through its ModuleContext.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/machines/ham_look.h"
#include "app/machines/machine_dialogs.h"
#include "app/machines/systems_window.h"
#include "app/module.h"
#include "base/colour_span.h"
#include "document/machine_pictures.h"
#include "machines/system_profile.h"
#include "paint/stroke_painting.h"

namespace qrl {

class PaletteModule;
struct KindMachineSteps;
struct PaintTools;
struct Session;

// "" when the machine steps can act on the canvas's own pixels (its command
// document), else why not: its kind's `which` sentence ("a tile map has no
// palette of its own.").
std::string MachineRefusal(const Session& session, const char* const KindMachineSteps::*which);

class MachineModule : public Module {
 public:
  // Its commands, menu entries and frame parts (app/module.h).
  void Register(ModuleContext& context) override;
  // Its file kinds (formats/file_kinds.h), added through the context as the
  // App is made, in the registry's order (AddModuleFileKinds).
  void AddFileKinds();

  // Reaches the canvases, the status line, the jobs and the settings through
  // the context; reads and clamps the drawing colours and waits for a held
  // stroke; judges colour cells by the palette the palette library previews.
  MachineModule(ModuleContext& context, PaintTools& tools, const PaletteModule& palettes)
      : context_(context), tools_(tools), palettes_(palettes) {}
  MachineModule(const MachineModule&) = delete;
  MachineModule& operator=(const MachineModule&) = delete;

  // The context and the drawing tools, for the folder's helpers that take
  // the module (app/machines/machine_dialogs.h, systems_window.h, ham_look.h).
  ModuleContext& Context() const { return context_; }
  PaintTools& Tools() const { return tools_; }

  // ---- The machine library (app/machines/user_systems.cpp) ----------------
  // The machines, built-in first, with one path each (empty for a built-in
  // machine).
  std::vector<SystemProfile> systems;
  std::vector<std::filesystem::path> paths;
  // The Systems folder; empty (no user machines) in a headless App that reads
  // no settings.
  std::filesystem::path folder;

  // Rebuilds both lists: the built-in machines, then the folder's profiles.
  // `problems` receives a line for each file that could not be read.
  void Load(std::string& problems);
  // Saves a user machine to `path`, or to a new file in the folder when `path`
  // is empty; `outPath` receives the file written. False with the reason in
  // `error`.
  bool Save(const SystemProfile& system, const std::filesystem::path& path, std::filesystem::path& outPath,
            std::string& error) const;
  // Load, telling the user in the status line about files that could not be
  // read.
  void LoadUserSystems();

  // ---- The windows' state -----------------------------------------------------
  MachineDialogs dialogs;        // Resize, Fix clashes, Convert, Extract outlines, Amiga HAM picture
  HamLook hamLook;               // View > Show as Amiga HAM (app/machines/ham_look.h)
  SystemsWindow systemsWindow;   // the Systems window and wizard (app/machines/systems_window.h)

  // ---- Picture kind, palette lock and machine fitting -------------------------
  // (app/machines/machine_fitting.cpp; the commands in machine_commands.cpp.)
  // Each returns the empty text on success, else a reason for the user.
  // Kind 0 true colour, 1 a palette, 2 the opened palette; dither a DitherKind
  // number. ChangePictureKind and LockColours make no undo step: their
  // commands' is the registry's (the whole picture), which also puts the
  // picture back when a conversion fails halfway.
  void RegisterPictureKindCommands();
  // picture.outlines and picture.ham, the outline and HAM dialogs' buttons.
  void RegisterDialogCommands();
  std::string ChangePictureKind(Session* session, int32_t kind, int32_t dither);
  std::string LockColours(Session* session, int32_t colours);
  // The span hook of painting: rewrites spans by the canvas's attribute-cell
  // painting mode on a palette picture whose mode has colour cells.
  void ApplyCellMode(Session* session, std::vector<ColourSpan>& spans);
  SpanHook CellHook(Session* session);
  // Fixes the colour clashes of the active layer as one undo step, with the
  // colours of palette set `paletteSet`.
  std::string FixColourClashes(Session* session, const ClashDither& dither, int32_t paletteSet = 0);
  // Converts the picture to a machine of `systems` and one of its modes by
  // name, into a new canvas named after both; the source never changes.
  std::string ConvertToMachine(Session* session, const std::string& machine, const std::string& mode,
                               const ConvertOptions& options);

 private:
  ModuleContext& context_;
  PaintTools& tools_;
  const PaletteModule& palettes_;
};

}  // namespace qrl
