#pragma once
// Opening and saving canvases, what a project keeps of a canvas besides its
// document, the autosave with the recovery of autosaved work at start, and
// the process-wide hooks and defaults the start installs. Every way of
// opening a file ends in OpenFile, every save in SaveSession or
// SaveSessionAs, which keep the recent-files list, the autosave file and the
// status line in step. The App holds one (App::files); the recovery window
// is panels/files/recover_window.cpp. It reaches the program through its
// context, and takes at construction the modules it works with: the paint
// tools (no autosave copy while a stroke is held), the selection module (a
// dropped picture placed as a layer), the picture module (a file with
// sprites opens the timeline), the palette module (dropped palette files),
// the script module (the scripts' "open" and "save" events), the map module
// (the map files remembered), the canvas module (canvases and their windows
// made) and the export module (Save as in an export format).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/files/autosave.h"
#include "app/module.h"
#include "document/session_state.h"

namespace qrl {

class CanvasModule;
class ExportModule;
struct PaintTools;
class PaletteModule;
class PictureModule;
class ScriptModule;
class SelectionModule;
struct Session;

class FileModule : public Module {
 public:
  // Its commands, menu entries and frame parts (app/module.h).
  void Register(ModuleContext& context) override;
  // Its file kinds (formats/file_kinds.h), added through the context as the
  // App is made, in the registry's order (AddModuleFileKinds).
  void AddFileKinds();

  FileModule(ModuleContext& context, PaintTools& tools, SelectionModule& selection, PictureModule& picture,
             PaletteModule& palettes, ScriptModule& scripts, CanvasModule& canvases, ExportModule& exports);
  FileModule(const FileModule&) = delete;
  FileModule& operator=(const FileModule&) = delete;

  // ---- Opening (app/files/files.cpp) ----
  // File > Open: the main Open dialog, then OpenByCommand with the chosen file.
  void OpenWithDialog();
  // Opens a file the user chose through the command file.open, so that
  // macros record it; a refusal shows in a warning box (none for a caller
  // that can't see the window). False when nothing opened, the reason in
  // `failure`.
  bool OpenByCommand(const std::string& path, std::string* failure = nullptr);
  // Opens a file as a new canvas (projects with their saved canvas state,
  // pictures as imported canvases; other kinds through their module's
  // opener) and reports failures itself. Returns the session opened, or null
  // when nothing was opened. A file a canvas has open already (the same file,
  // whatever the path's spelling) opens nothing: that canvas comes to the
  // front and is returned.
  Session* OpenFile(const std::string& path);
  Session* OpenFileUnannounced(const std::string& path);  // without the scripts' "open" event
  // The canvas whose document is the file `path` names (the same file,
  // whatever the path's spelling); null when no canvas has it.
  Session* CanvasOfFile(const std::string& path) const;
  // A failure of OpenFile: the warning box (none for an unattended caller),
  // its text kept in `lastOpenFailure` so that file.open answers with the
  // same reason.
  void ShowOpenFailure(const std::string& caption, const std::string& text);
  // Files dropped on the main window at a point in window pixels
  // (app/files/drop_files.cpp).
  void DropFiles(const std::vector<std::string>& paths, float x, float y);
  // Opens entry `index` of the recent-files list (OpenByCommand), or takes a
  // vanished file off the list, which a box says (none for a caller that
  // can't see the window). False when nothing opened, the reason, naming the
  // file, in `failure`.
  bool OpenRecent(uint64_t index, std::string* failure = nullptr);

  // ---- Saving ----
  // Saves a canvas to its file (asking for one when it has none). False when
  // it was not saved; the user has then been told why.
  bool SaveSession(Session* session);
  bool SaveSessionUnannounced(Session* session);  // without the scripts' "save" event
  // True when SaveSession writes the canvas without asking for a name: it has
  // a file, or it is a tile set kept inside a map that has one.
  bool HasSaveTarget(const Session* session) const;
  // Asks for a name and saves the canvas there as a project (a map always);
  // another extension writes a copy of a picture in that format and answers
  // false. False when cancelled or not saved as a project.
  bool SaveSessionAs(Session* session);
  bool SaveSessionAsUnannounced(Session* session);
  // Saves `session` to `chosen`: as the project when the file has the
  // project's extension (the canvas then keeps that file), else as a copy
  // written by the export table's row `exportRow` (null: the first row for
  // the extension), the canvas keeping its own file and mark. Problems show
  // in a warning box. True when the project was saved.
  bool SaveCanvasAs(Session* session, const std::filesystem::path& chosen, const ExportFormat* exportRow);
  // Writes the canvas with its captured state as a project file to `path`
  // through the safe writer. False with the writer's sentence in `error`.
  bool SaveMapWithTileSet(Session* session, const std::filesystem::path& path, std::string& error);

  // ---- Saved canvas state (app/files/saved_state.cpp) ----
  // What a project file keeps of the canvas besides its document.
  SavedSessionState CaptureSessionState(Session* session);
  // Puts the saved window layouts back on the session's views (making views
  // as needed); the first becomes active.
  void RestoreViewLayouts(Session* session, const std::vector<ViewLayout>& layouts);
  // Puts a read state into a newly opened session: stencil, selection, the
  // tile map with its layers and tile sets, the window layouts. A project's
  // tile sets are read only beside or below its folder; the program's own
  // autosave (`ownFile`) names them wherever they lie.
  void RestoreSessionState(Session* session, const SavedSessionState& state,
                           const std::filesystem::path& projectPath, bool ownFile = false);

  // ---- The start's hooks (app/files/platform_hooks.cpp) ----
  // The process-wide readers and text drawing the core calls back into.
  void InstallPlatformHooks();
  // How pictures open and how colours go to fewer bits, from the settings (at
  // start and whenever the File > Settings choices change).
  void ApplyGridDefaults();

  // ---- Autosave and recovery (app/files/autosave.cpp) ----
  // The autosave once a frame: one changed canvas at a time, copied over
  // frames and written on another thread.
  void AutosaveTick();
  // Waits for the write in flight and takes its result.
  void WaitForAutosave();
  // Writes every changed canvas's autosave file now, on this thread (the
  // program is ending by a signal and keeps the files), answering a sentence
  // a line for each canvas whose changes could not be kept (empty when all
  // were).
  std::string AutosaveNow();
  // The interface time at which the next pass has work (-1: none), which an
  // idle main loop wakes for.
  double AutosaveDueAt() const;
  // The autosaved work of runs that have ended, offered at start.
  void ListAutosaves();
  // Opens the files offered for recovery as new changed canvases, keeping in
  // the list, with their messages, those that could not be read (never
  // deleted), and answers how many opened.
  int32_t RecoverAutosaves();
  // Deletes the files offered.
  void DiscardAutosaves();

  Autosave autosave;                      // autosave and recovery (app/files/autosave.h)
  std::string saveNote;                   // said after the next "Saved ..." (tile sets saved beside a map)
  bool autosaving = false;                // an autosave is writing a canvas
  std::string lastOpenFailure;            // the last failure ShowOpenFailure showed
  std::string lastSaveFailure;            // the last "Could not save" warning's text, naming the file
  std::filesystem::path crashReportPath;  // the crash report file

 private:
  // file.recover and file.discard_recovery (app/files/files_register.cpp).
  void RegisterRecoveryCommands();
  // Save as a project, once the name is settled.
  bool SaveAsProject(Session* session, const std::filesystem::path& chosen);
  // Takes the result of an autosave write that has ended, and what the
  // status line says of a failed one and of the first success after it.
  void FinishWrite(Autosave::Write& write, double now);
  void NoteFailure(const Session& session, const std::string& error, double now);
  void NoteSuccess(double now);

  ModuleContext& context_;
  PaintTools& tools_;
  SelectionModule& selection_;
  PictureModule& picture_;
  PaletteModule& palettes_;
  ScriptModule& scripts_;
  CanvasModule& canvases_;
  ExportModule& exports_;
};

}  // namespace qrl
