// Opening and saving canvases: every way of opening a file ends in OpenFile,
// every save in SaveSession or SaveSessionAs, which keep the recent-files
// list, the autosave file and the status line in step.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <system_error>

#include "app/app.h"
#include "app/maps/maps_module.h"
#include "app/content_kind.h"
#include "app/files/files_module.h"
#include "app/file_type.h"
#include "app/files/file_openers.h"
#include "app/files/file_problem_text.h"
#include "app/files/file_types.h"
#include "app/files/save_as.h"
#include "app/picture/picture_module.h"
#include "base/extension.h"
#include "base/plane_memory.h"
#include "base/utf8.h"
#include "base/version.h"
#include "commands/command_line.h"
#include "document/project_file.h"
#include "formats/open_file.h"
#include "formats/registry.h"

namespace qrl {

namespace {

std::filesystem::path AbsolutePath(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal();
}

}  // namespace

FileModule::FileModule(App& app) : app_(app) {}

void FileModule::OpenWithDialog() {
  std::string path;
  if (app_.shell.hooks.openDocumentDialog && app_.shell.hooks.openDocumentDialog(path)) OpenByCommand(path);
}

void FileModule::OpenByCommand(const std::string& path) {
  // OpenFile reports its own failures and the status; the command's other
  // refusals (a file gone since it was chosen) get a box here.
  lastOpenFailure.clear();
  const cmd::Result result = app_.commands.registry.RunLine(cmd::FormatLine("file.open", {{"path", path}}));
  if (!result.ok && result.message != "It couldn't be opened." && result.message != lastOpenFailure)
    app_.ShowWarning("Could not open the file", result.message);
}

void FileModule::ShowOpenFailure(const std::string& caption, const std::string& text) {
  lastOpenFailure = text;
  app_.ShowWarning(caption, text);
}

Session* FileModule::OpenFile(const std::string& pathText) {
  Session* opened = OpenFileUnannounced(pathText);
  if (opened && opened->document && !opened->document->path.empty()) app_.ScriptFileEvent("open", opened->document->path);
  return opened;
}

Session* FileModule::OpenFileUnannounced(const std::string& pathText) {
  const std::filesystem::path path = AbsolutePath(PathFromUtf8(pathText));
  // A kind the program opens other than as a canvas (maps, models, sprite
  // packers' projects) goes to its module's opener.
  if (const FileFormat* format = FindFormatToOpen(path, OpenedFileContents()))
    if (const FileOpener* opener = FindFileOpener(format->content)) return (*opener)(app_, *format, path);
  SavedSessionState state;
  std::string error, note;
  bool madeSmaller = false;
  const uint64_t poolMark = PlanePoolMark();
  std::unique_ptr<Document> document = OpenDocumentFile(path, error, &state, &note, &madeSmaller);
  // The file's bytes and the decoder's buffers are not asked for again.
  ReleasePooledSince(poolMark);
  if (!document) {
    std::fprintf(stderr, "Quorel: %s was not opened. %s\n", pathText.c_str(), error.c_str());
    app_.ShowWarning("Could not open the file", OpenProblemText(SanitiseUtf8(PathToUtf8(path)), error));
    return nullptr;
  }
  // Only a picture made smaller gets a box; any other note (how the colours
  // were read) follows the status.
  if (madeSmaller && !note.empty()) app_.shell.hooks.showMessage(MessageKind::Information, "Picture made smaller", note);
  if (!document->sprites.sprites.empty()) app_.picture->timeline.open = true;
  const bool project = !document->path.empty();
  // Opening full-colour pictures "As Amiga HAM6" or "HAM8": a picture file
  // (never a project) that opened as true colour becomes a HAM picture.
  if (!project && (app_.settings.open_kind == 3 || app_.settings.open_kind == 4) && document->hamDepth == 0 &&
      document->IsTrueColour())
    document->ReencodeHam(app_.settings.open_kind == 3 ? 6 : 8);
  Session* replaced = app_.canvases->ReplaceableStartCanvas();
  // Names shown are whole UTF-8 even when the file's name is not.
  const std::string fileName = SanitiseUtf8(PathToUtf8(path.filename()));
  Session* session = app_.AddSession(std::move(document));
  // Session::BaseName takes the mark off again.
  if (!project) session->name = SanitiseUtf8(PathToUtf8(path.stem())) + " (imported)";
  app_.NewView(session, nullptr);
  if (replaced)
    for (const auto& v : app_.workspace.views)
      if (v->session == replaced) app_.workspace.pendingCloses.push_back(v.get());
  app_.settings.AddRecent(PathToUtf8(path));
  app_.SaveSettingsNow();
  app_.SetStatus((project ? "Opened " + fileName : "Imported " + fileName + ". Save keeps it as a .qrx project.") +
            (madeSmaller || note.empty() ? std::string() : " " + note));
  RestoreSessionState(session, state, project ? path : std::filesystem::path());
  if (project && session->Kind().Has(ContentPart::Map)) app_.maps->RememberMapFile(path);
  return session;
}

bool FileModule::SaveMapWithTileSet(Session* session, const std::filesystem::path& path, std::string& error) {
  if (!session || !session->document) {
    error = "There is no picture to save.";
    return false;
  }
  return session->Kind().save(app_, *session, path, error);
}

bool FileModule::HasSaveTarget(const Session* session) const {
  if (!session || !session->document) return false;
  if (session->ownerSessionId != 0) {
    const Session* owner = FindSession(app_.workspace.sessions, session->ownerSessionId);
    if (owner && owner->Kind().Has(ContentPart::Map) && owner->map.embedTileSets) return HasSaveTarget(owner);
  }
  return !session->document->path.empty();
}

bool FileModule::SaveSession(Session* session) {
  // Scripts hear of the save once, from the outermost of these two.
  static int depth = 0;
  ++depth;
  const bool saved = SaveSessionUnannounced(session);
  --depth;
  if (saved && depth == 0 && session && session->document) app_.ScriptFileEvent("save", session->document->path);
  return saved;
}

bool FileModule::SaveSessionUnannounced(Session* session) {
  if (!session || !session->document) return false;
  if (session->ownerSessionId != 0) {
    Session* owner = FindSession(app_.workspace.sessions, session->ownerSessionId);
    if (owner && owner->Kind().Has(ContentPart::Map) && owner->map.embedTileSets) {
      const bool saved = SaveSession(owner);
      if (saved) session->document->changed = false;
      return saved;
    }
    session->ownerSessionId = 0;
  }
  Document& document = *session->document;
  if (document.path.empty()) return SaveSessionAs(session);
  std::string error;
  if (!SaveMapWithTileSet(session, document.path, error)) {
    app_.ShowWarning("Could not save", SaveProblemText(SanitiseUtf8(PathToUtf8(document.path)), error));
    return false;
  }
  document.changed = false;
  if (session->Kind().Has(ContentPart::Map) && session->map.embedTileSets)
    for (const auto& s : app_.workspace.sessions)
      if (s->ownerSessionId == session->id && s->document) s->document->changed = false;
  session->DeleteAutosave();
  app_.settings.AddRecent(PathToUtf8(document.path));
  app_.SaveSettingsNow();
  app_.SetStatus("Saved " + session->DisplayName() + saveNote);
  saveNote.clear();
  return true;
}

namespace {

// Save as a project, once the name is settled.
bool SaveAsProject(App& app, Session* session, const std::filesystem::path& chosen) {
  Document& document = *session->document;
  std::string error;
  if (!app.SaveMapWithTileSet(session, chosen, error)) {
    app.ShowWarning("Could not save", SaveProblemText(SanitiseUtf8(PathToUtf8(chosen)), error));
    return false;
  }
  document.path = chosen;
  document.changed = false;
  session->DeleteAutosave();
  app.settings.AddRecent(PathToUtf8(chosen));
  app.SaveSettingsNow();
  app.SetStatus("Saved " + session->DisplayName() + app.files->saveNote);
  app.files->saveNote.clear();
  return true;
}

}  // namespace

bool FileModule::SaveSessionAs(Session* session) {
  // Scripts hear of the save once, from the outermost of these two.
  static int depth = 0;
  ++depth;
  const bool saved = SaveSessionAsUnannounced(session);
  --depth;
  if (saved && depth == 0 && session && session->document) app_.ScriptFileEvent("save", session->document->path);
  return saved;
}

bool FileModule::SaveSessionAsUnannounced(Session* session) {
  if (!session || !session->document) return false;
  std::string chosenText = SaveAsStartName(*session);
  size_t typeRow = 0;
  if (!app_.shell.hooks.saveFileDialog || !app_.shell.hooks.saveFileDialog(kSaveAsTitle, SaveAsTypes(), SaveAsExtension(), chosenText, &typeRow))
    return false;
  const std::filesystem::path chosen = AbsolutePath(PathFromUtf8(chosenText));
  return SaveCanvasAs(app_, session, chosen, SaveAsExportRow(typeRow, chosen));
}

std::string SaveAsStartName(const Session& session) {
  // A canvas's name is no file name: what follows a dot in it ("cat.qrx
  // map", "v1.5 sprites") is kept, and the extension goes after it all.
  const std::string projectExtension = ProjectFormat().extensions.front();
  std::filesystem::path start = session.document ? session.document->path : std::filesystem::path();
  if (start.empty())
    start = PathFromUtf8(session.name + projectExtension);
  else
    start.replace_extension(projectExtension);
  return PathToUtf8(start);
}

// The project file first (the dialog's first row and its default
// extension), then a copy in every format the export writes.
std::vector<FileType> SaveAsTypes() { return FileTypesOf(SaveAsFilters()); }

std::string SaveAsExtension() { return ProjectFormat().extensions.front().substr(1); }

int32_t SaveAsExportRow(size_t type, const std::filesystem::path& chosen) {
  const FileFormat* row = SaveAsRowFormat(type);
  return row && row->exportRow >= 0 && row->HasExtension(LowerExtension(chosen)) ? row->exportRow : -1;
}

bool SaveCanvasAs(App& app, Session* session, const std::filesystem::path& file, int32_t exportRow) {
  if (!session || !session->document) return false;
  const std::filesystem::path chosen = AbsolutePath(file);
  if (ProjectFormat().HasExtension(LowerExtension(chosen))) return SaveAsProject(app, session, chosen);
  // Any other name is a copy in that format (the canvas keeps its file and
  // its mark); the export says why when a map can't be written so. It
  // writes the picture in front: this canvas's, for the call.
  View* front = app.workspace.activeView;
  if (!app.workspace.activeView || app.workspace.activeView->session != session)
    for (const auto& view : app.workspace.views)
      if (view->session == session) app.workspace.activeView = view.get();
  app.ExportByExtension(chosen, exportRow);
  if (app.canvases->FindView(front ? front->id : 0) == front) app.workspace.activeView = front;
  return false;
}

// The App's names for the module's work.
void App::OpenWithDialog() { files->OpenWithDialog(); }
Session* App::OpenFile(const std::string& path) { return files->OpenFile(path); }
bool App::SaveSession(Session* session) { return files->SaveSession(session); }
bool App::SaveSessionAs(Session* session) { return files->SaveSessionAs(session); }
bool App::SaveMapWithTileSet(Session* session, const std::filesystem::path& path, std::string& error) {
  return files->SaveMapWithTileSet(session, path, error);
}
void App::DropFiles(const std::vector<std::string>& paths, float x, float y) { files->DropFiles(paths, x, y); }
void App::OpenRecent(uint64_t index) { files->OpenRecent(index); }
SavedSessionState App::CaptureSessionState(Session* session) { return files->CaptureSessionState(session); }
void App::RestoreViewLayouts(Session* session, const std::vector<ViewLayout>& layouts) {
  files->RestoreViewLayouts(session, layouts);
}
void App::ApplyGridDefaults() { files->ApplyGridDefaults(); }
void App::ListAutosaves() { files->ListAutosaves(); }
void App::AutosaveTick() { files->AutosaveTick(); }

}  // namespace qrl
