// Opening and saving canvases: every way of opening a file ends in OpenFile,
// every save in SaveSession or SaveSessionAs, which keep the recent-files
// list, the autosave file and the status line in step.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "app/canvases/canvas_module.h"
#include "app/exports/export_module.h"
#include "app/message_boxes.h"
#include "app/scripting/script_module.h"
#include "app/session.h"
#include "platform/settings.h"
#include "app/window_hooks.h"
#include "app/content_kind.h"
#include "app/content_kind_outputs.h"
#include "app/files/autosave.h"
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
#include "commands/registry.h"
#include "document/project_file.h"
#include "export/export_formats.h"
#include "formats/open_file.h"
#include "formats/registry.h"

namespace qrl {

namespace {

std::filesystem::path AbsolutePath(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.lexically_normal();
}

// True when the canvases `session` owns are kept inside its project file (a
// map's embedded tile sets), so that they are saved with it.
bool KeepsOwnedInside(const Session& session) {
  const KindCanvasLinks* links = session.Kind().links;
  return links && links->keepsOwnedInside && links->keepsOwnedInside(session);
}

}  // namespace

FileModule::FileModule(ModuleContext& context, PaintTools& tools, SelectionModule& selection, PictureModule& picture,
                       PaletteModule& palettes, ScriptModule& scripts, CanvasModule& canvases, ExportModule& exports)
    : context_(context),
      tools_(tools),
      selection_(selection),
      picture_(picture),
      palettes_(palettes),
      scripts_(scripts),
      canvases_(canvases),
      exports_(exports) {}

void FileModule::OpenWithDialog() {
  std::string path;
  const WindowHooks& hooks = context_.Hooks();
  if (hooks.openDocumentDialog && hooks.openDocumentDialog(path)) OpenByCommand(path);
}

bool FileModule::OpenByCommand(const std::string& path, std::string* failure) {
  // OpenFile reports its own failures and the status; the command's other
  // refusals (a file gone since it was chosen) get a box here.
  lastOpenFailure.clear();
  const cmd::Result result = context_.Registry().RunLine(cmd::FormatLine("file.open", {{"path", path}}));
  if (!result.ok && failure) *failure = result.message;
  if (!result.ok && result.message != "It couldn't be opened." && result.message != lastOpenFailure &&
      !context_.Registry().unattended)
    context_.ShowWarning("Could not open the file", result.message);
  return result.ok;
}

void FileModule::ShowOpenFailure(const std::string& caption, const std::string& text) {
  lastOpenFailure = text;
  // A caller that can't see the window has the reason as file.open's answer.
  if (!context_.Registry().unattended) context_.ShowWarning(caption, text);
}

Session* FileModule::CanvasOfFile(const std::string& pathText) const {
  const std::filesystem::path path = PathFromUtf8(pathText);
  for (const auto& session : context_.Sessions()) {
    if (session->Head().path.empty()) continue;
    std::error_code ec;
    if (std::filesystem::equivalent(session->Head().path, path, ec) && !ec) return session.get();
  }
  return nullptr;
}

Session* FileModule::OpenFile(const std::string& pathText) {
  // A file open already is heard of once, when it opened.
  if (CanvasOfFile(pathText)) return OpenFileUnannounced(pathText);
  Session* opened = OpenFileUnannounced(pathText);
  // Every file that opened is heard of: pictures imported, maps, sheets and
  // projects alike, under the path it was opened from.
  if (opened) scripts_.ScriptFileEvent("open", AbsolutePath(PathFromUtf8(pathText)));
  return opened;
}

Session* FileModule::OpenFileUnannounced(const std::string& pathText) {
  // A file open already opens nothing: its canvas comes to the front.
  if (Session* open = CanvasOfFile(pathText)) {
    context_.FocusCanvasView(*open);
    return open;
  }
  const std::filesystem::path path = AbsolutePath(PathFromUtf8(pathText));
  // A kind the program opens other than as a canvas (maps, models, sprite
  // packers' projects) goes to its module's opener.
  if (const FileFormat* format = FindFormatToOpen(path, context_.OpenedFileContents()))
    if (const FileOpener* opener = context_.FindFileOpener(format->content)) return (*opener)(context_, *format, path);
  SavedSessionState state;
  std::string error, note;
  bool madeSmaller = false;
  const uint64_t poolMark = PlanePoolMark();
  std::unique_ptr<Document> document = OpenDocumentFile(path, error, &state, &note, &madeSmaller);
  // The file's bytes and the decoder's buffers are not asked for again.
  ReleasePooledSince(poolMark);
  if (!document) {
    std::fprintf(stderr, "Quorel: %s was not opened. %s\n", pathText.c_str(), error.c_str());
    ShowOpenFailure("Could not open the file", OpenProblemText(SanitiseUtf8(PathToUtf8(path)), error));
    return nullptr;
  }
  // Only a picture made smaller gets a box; any other note (how the colours
  // were read) follows the status.
  if (madeSmaller && !note.empty()) context_.Hooks().showMessage(MessageKind::Information, "Picture made smaller", note);
  if (!document->sprites.sprites.empty()) picture_.timeline.open = true;
  const bool project = !document->path.empty();
  // Opening full-colour pictures "As Amiga HAM6" or "HAM8": a picture file
  // (never a project) that opened as true colour becomes a HAM picture.
  const Settings& settings = context_.UserSettings();
  if (!project && (settings.open_kind == 3 || settings.open_kind == 4) && document->hamDepth == 0 &&
      document->IsTrueColour())
    document->ReencodeHam(settings.open_kind == 3 ? 6 : 8);
  Session* replaced = canvases_.ReplaceableStartCanvas();
  // Names shown are whole UTF-8 even when the file's name is not.
  const std::string fileName = SanitiseUtf8(PathToUtf8(path.filename()));
  Session* session = canvases_.AddSession(std::move(document));
  // Session::BaseName takes the mark off again.
  if (!project) session->name = SanitiseUtf8(PathToUtf8(path.stem())) + " (imported)";
  canvases_.NewView(session, nullptr);
  if (replaced) context_.CloseViewsOf(replaced);
  context_.UserSettings().AddRecent(PathToUtf8(path));
  context_.SaveSettings();
  context_.SetStatus((project ? "Opened " + fileName : "Imported " + fileName + ". Save keeps it as a .qrx project.") +
            (madeSmaller || note.empty() ? std::string() : " " + note));
  RestoreSessionState(session, state, project ? path : std::filesystem::path());
  if (const ContentKindFileSteps* steps = context_.KindFileSteps(session->Kind()); project && steps && steps->opened)
    steps->opened(*session, path);
  return session;
}

bool FileModule::SaveMapWithTileSet(Session* session, const std::filesystem::path& path, std::string& error) {
  if (!session) {
    error = "There is no picture to save.";
    return false;
  }
  // Straight down: the kind's work beside the file, the state captured here,
  // then the kind's own writer (a picture's is the project file itself).
  const ContentKindFileSteps* steps = context_.KindFileSteps(session->Kind());
  if (steps && steps->beforeSave && !autosaving)
    steps->beforeSave(*session, path, [this](Session* other) { return CaptureSessionState(other); }, saveNote);
  SavedSessionState state = CaptureSessionState(session);
  if (autosaving) NameUnsavedLinks(context_.Sessions(), *session, state);
  if (steps && steps->save) return steps->save(*session, state, path, autosaving, error);
  if (!session->document) {
    error = "There is no picture to save.";
    return false;
  }
  return WriteCanvasProject(*session->document, state, path, error);
}

bool FileModule::HasSaveTarget(const Session* session) const {
  if (!session) return false;
  if (session->ownerSessionId != 0) {
    const Session* owner = FindSession(context_.Sessions(), session->ownerSessionId);
    if (owner && KeepsOwnedInside(*owner)) return HasSaveTarget(owner);
  }
  return !session->Head().path.empty();
}

bool FileModule::SaveSession(Session* session) {
  // Scripts hear of the save once, from the outermost of these two.
  static int depth = 0;
  ++depth;
  const bool saved = SaveSessionUnannounced(session);
  --depth;
  if (saved && depth == 0 && session) scripts_.ScriptFileEvent("save", session->Head().path);
  return saved;
}

bool FileModule::SaveSessionUnannounced(Session* session) {
  if (!session) return false;
  if (session->ownerSessionId != 0) {
    Session* owner = FindSession(context_.Sessions(), session->ownerSessionId);
    if (owner && KeepsOwnedInside(*owner)) {
      const bool saved = SaveSession(owner);
      if (saved) session->MarkUnchanged();
      return saved;
    }
    session->ownerSessionId = 0;
  }
  CanvasHead& document = session->Head();
  if (document.path.empty()) return SaveSessionAs(session);
  std::string error;
  if (!SaveMapWithTileSet(session, document.path, error)) {
    lastSaveFailure = SaveProblemText(SanitiseUtf8(PathToUtf8(document.path)), error);
    // A caller that can't see the window (an AI client, a script) is told in
    // the command's answer, which names the file too.
    if (!context_.Registry().unattended) context_.ShowWarning("Could not save", lastSaveFailure);
    return false;
  }
  session->MarkUnchanged();
  if (KeepsOwnedInside(*session))
    for (const auto& s : context_.Sessions())
      if (s->ownerSessionId == session->id) s->MarkUnchanged();
  session->DeleteAutosave();
  context_.UserSettings().AddRecent(PathToUtf8(document.path));
  context_.SaveSettings();
  context_.SetStatus("Saved " + session->DisplayName() + saveNote);
  saveNote.clear();
  return true;
}

bool FileModule::SaveAsProject(Session* session, const std::filesystem::path& chosen) {
  CanvasHead& document = session->Head();
  std::string error;
  if (!SaveMapWithTileSet(session, chosen, error)) {
    lastSaveFailure = SaveProblemText(SanitiseUtf8(PathToUtf8(chosen)), error);
    if (!context_.Registry().unattended) context_.ShowWarning("Could not save", lastSaveFailure);
    return false;
  }
  document.path = chosen;
  session->MarkUnchanged();
  session->DeleteAutosave();
  context_.UserSettings().AddRecent(PathToUtf8(chosen));
  context_.SaveSettings();
  context_.SetStatus("Saved " + session->DisplayName() + saveNote);
  saveNote.clear();
  return true;
}

bool FileModule::SaveSessionAs(Session* session) {
  // Scripts hear of the save once, from the outermost of these two.
  static int depth = 0;
  ++depth;
  const bool saved = SaveSessionAsUnannounced(session);
  --depth;
  if (saved && depth == 0 && session) scripts_.ScriptFileEvent("save", session->Head().path);
  return saved;
}

bool FileModule::SaveSessionAsUnannounced(Session* session) {
  if (!session) return false;
  std::string chosenText = SaveAsStartName(*session);
  size_t typeRow = 0;
  const WindowHooks& hooks = context_.Hooks();
  if (!hooks.saveFileDialog || !hooks.saveFileDialog(kSaveAsTitle, SaveAsTypes(), SaveAsExtension(), chosenText, &typeRow))
    return false;
  const std::filesystem::path chosen = AbsolutePath(PathFromUtf8(chosenText));
  return SaveCanvasAs(session, chosen, SaveAsExportRow(typeRow, chosen));
}

std::string SaveAsStartName(const Session& session) {
  // A canvas's name is no file name: what follows a dot in it ("cat.qrx
  // map", "v1.5 sprites") is kept, and the extension goes after it all.
  const std::string projectExtension = ProjectFormat().extensions.front();
  std::filesystem::path start = session.Head().path;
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

const ExportFormat* SaveAsExportRow(size_t type, const std::filesystem::path& chosen) {
  const FileFormat* row = SaveAsRowFormat(type);
  return row && row->exportRow && row->HasExtension(LowerExtension(chosen)) ? row->exportRow : nullptr;
}

bool FileModule::SaveCanvasAs(Session* session, const std::filesystem::path& file, const ExportFormat* exportRow) {
  if (!session) return false;
  const std::filesystem::path chosen = AbsolutePath(file);
  if (ProjectFormat().HasExtension(LowerExtension(chosen))) return SaveAsProject(session, chosen);
  // Any other name is a copy in that format (the canvas keeps its file and
  // its mark); the export says why when a map can't be written so. It
  // writes the picture in front: this canvas's, for the call.
  View* front = context_.ActiveView();
  if (!context_.ActiveView() || context_.ActiveView()->session != session)
    for (const auto& view : context_.Views())
      if (view->session == session) context_.SetActiveView(view.get());
  exports_.ExportByExtension(chosen, exportRow);
  if (canvases_.FindView(front ? front->id : 0) == front) context_.SetActiveView(front);
  return false;
}

}  // namespace qrl
