// Autosave and recovery: the autosaved work found at start, and the autosave
// of changed canvases once a minute, written from a copy on a thread of its
// own.
#include "app/autosave.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <system_error>
#include <thread>

#include "app/app.h"
#include "base/utf8.h"
#include "document/project_file.h"
#include "platform/folders.h"

namespace qrl {

// Keeps unsaved work in files whose names carry the owning process, so that a later start can tell
// leftovers from the files of a running copy. AutosaveTick, called again and again, queues session
// ids and starts one background write at a time; FinishWrite takes the result on a later call and
// stamps the session with the change counter that was saved. AutosaveNow does the same work at
// once in the calling thread. At start ListAutosaves must run before RecoverAutosaves or
// DiscardAutosaves, as both work on the list it fills.
std::string AutosaveNameStem(const std::string& name) {
  std::string stem;
  for (char c : name) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80 && (std::isalnum(u) || c == ' ' || c == '-' || c == '_')) stem += c;
    if (stem.size() == 40) break;
  }
  return stem.empty() ? "image" : stem;
}

// Process 4711, session 3 and canvas "tree.png" give "4711-3-treepng.qrx". The name stem holds no
// dots, so taking the file's stem later strips just the extension.
std::string AutosaveFileName(int64_t processId, int32_t sessionId, const std::string& canvasName) {
  return std::to_string(processId) + "-" + std::to_string(sessionId) + "-" + AutosaveNameStem(canvasName) + ".qrx";
}

// Reads the leading digits: "4711-3-treepng" gives 4711, and a name that starts with no digit
// gives 0, meaning no known owner.
int64_t AutosaveOwnerId(const std::filesystem::path& file) {
  const std::string stem = PathToUtf8(file.stem());
  int64_t pid = 0;
  for (char c : stem) {
    if (c < '0' || c > '9') break;
    pid = pid * 10 + (c - '0');
    if (pid > 0x7fffffff) return 0;  // no process has such an id
  }
  return pid;
}

namespace {

// The program file a process runs, without the mark of a replaced file.
std::string ProgramOf(const std::filesystem::path& link) {
  std::error_code ec;
  std::string target = std::filesystem::read_symlink(link, ec).string();
  if (ec) return {};
  // Linux adds this mark to the link once the program file has been unlinked. Stripping it lets a
  // copy that was replaced on disk while running still match by path.
  const std::string deleted = " (deleted)";
  if (target.size() > deleted.size() && target.ends_with(deleted)) target.resize(target.size() - deleted.size());
  return target;
}

}  // namespace

// The program is compared too, because process ids get reused. A link that can't be read counts as
// not running, and the empty test keeps two unreadable links from matching each other.
bool AutosaveOwnerRunning(int64_t pid, const std::filesystem::path& exe) {
  if (pid <= 0) return false;
  const std::string program = ProgramOf("/proc/" + std::to_string(pid) + "/exe");
  return !program.empty() && program == exe.string();
}

// Drops the process and session numbers, up to the second dash; later dashes belong to the name,
// so "4711-3-my-tree" gives "my-tree".
std::string AutosaveDisplayName(const std::filesystem::path& file) {
  std::string name = PathToUtf8(file.stem());
  for (int i = 0; i < 2; ++i) {
    const size_t dash = name.find('-');
    if (dash != std::string::npos) name.erase(0, dash + 1);
  }
  return name;
}

std::filesystem::path Autosave::Folder() const { return folder.empty() ? AutosaveDir() : folder; }

int64_t Autosave::ProcessId() const { return processId != 0 ? processId : int64_t(getpid()); }

namespace {

// Gives the session its autosave file's path when it has none yet. The canvas
// name is the file name of the document's path, else the session's name.
void NameAutosaveFile(const Autosave& a, Session& session) {
  // Once given, the path stays, so a canvas renamed later keeps writing to the same file.
  if (!session.autosavePath.empty()) return;
  const std::string canvasName =
      session.document->path.empty() ? session.name : PathToUtf8(session.document->path.filename());
  session.autosavePath = a.Folder() / AutosaveFileName(a.ProcessId(), session.id, canvasName);
}

bool WriteDone(const Autosave::Write& write) {
  // A wait of zero seconds only polls, so the frame never stalls here.
  return write.done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

// Takes the result of a write that has ended. The canvas may have been saved,
// closed or made unchanged while the copy was written; the file is then not
// wanted and goes.
static void FinishWrite(App& app, Autosave::Write& write) {
  // The future can be read just once; both callers drop the write right afterwards.
  const std::string error = write.done.get();
  Session* session = nullptr;
  for (const auto& s : app.sessions)
    if (s->id == write.sessionId) session = s.get();
  std::error_code ec;
  if (!session || !session->document || !session->document->changed || session->autosavePath != write.path) {
    // A canvas that still owns this path but is no longer changed keeps the file for now; the next
    // pass in AutosaveTick removes it.
    if (error.empty() && (!session || session->autosavePath != write.path)) std::filesystem::remove(write.path, ec);
    return;
  }
  // The stamp is the counter from when the copy was made. If that was 12 and edits have since
  // brought it to 15, the two differ and the next pass saves again.
  if (error.empty()) session->autosaveStamp = write.stamp;  // a failure retries at the next pass
}

void App::AutosaveTick() {
  Autosave& a = autosave;
  if (a.write) {
    if (!WriteDone(*a.write)) return;
    FinishWrite(*this, *a.write);
    a.write.reset();
  }
  if (a.queue.empty()) {
    const double now = UiTime();
    // The time is not moved on while a stroke is active, so a pass that is due starts as soon as
    // the stroke ends.
    if (now - a.lastAutosave < Autosave::kInterval || tools.strokeActive) return;
    a.lastAutosave = now;
    // Ids rather than pointers, because a session may close while the queue waits over several
    // frames.
    for (const auto& s : sessions) a.queue.push_back(s->id);
  }
  if (tools.strokeActive) return;
  while (!a.queue.empty()) {
    const int32_t id = a.queue.front();
    a.queue.erase(a.queue.begin());
    Session* session = nullptr;
    for (const auto& s : sessions)
      if (s->id == id) session = s.get();
    if (!session || !session->document) continue;
    if (!session->document->changed) {
      if (!session->autosavePath.empty()) {
        std::error_code ec;
        std::filesystem::remove(session->autosavePath, ec);
        session->autosavePath.clear();
        session->autosaveStamp = 0;
      }
      continue;
    }
    // Nothing was edited since the last successful autosave, so the file is already current.
    if (session->undo.changeCounter == session->autosaveStamp && !session->autosavePath.empty()) continue;
    const std::filesystem::path folder = a.Folder();
    NameAutosaveFile(a, *session);
    // The copy is taken here, in the frame; the thread has it to itself.
    auto copy = std::make_shared<Document>(*session->document);
    auto state = std::make_shared<SavedSessionState>(CaptureSessionState(session));
    auto write = std::make_unique<Autosave::Write>();
    write->sessionId = session->id;
    write->stamp = session->undo.changeCounter;
    write->path = session->autosavePath;
    // Everything is captured by value or shared ownership, so the thread touches neither the app
    // nor the session, which may go away meanwhile.
    std::packaged_task<std::string()> task([copy, state, folder, path = write->path] {
      std::error_code ec;
      std::filesystem::create_directories(folder, ec);
      std::string error;
      // An empty text means success to FinishWrite, so a failure without a message needs one.
      if (!SaveProjectFile(path, *copy, error, state.get()) && error.empty()) error = "not written";
      return error;
    });
    write->done = task.get_future();
    try {
      std::thread(std::move(task)).detach();
    } catch (const std::system_error&) {
      return;  // no thread now: the next pass tries again
    }
    // Set only after the thread has started; otherwise later calls would wait for a result that
    // never comes.
    a.write = std::move(write);
    return;  // one canvas at a time
  }
}

void App::WaitForAutosave() {
  if (!autosave.write) return;
  autosave.write->done.wait();
  FinishWrite(*this, *autosave.write);
  autosave.write.reset();
}

void App::AutosaveNow() {
  Autosave& a = autosave;
  // A write still under way could be going to the same path, and its stamp decides below whether
  // the canvas needs saving again.
  WaitForAutosave();
  a.queue.clear();
  const std::filesystem::path folder = a.Folder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  for (const auto& s : sessions) {
    Session* session = s.get();
    if (!session->document || !session->document->changed) continue;
    if (!session->autosavePath.empty() && session->autosaveStamp == session->undo.changeCounter) continue;
    NameAutosaveFile(a, *session);
    std::string error;
    if (SaveMapWithTileSet(session, session->autosavePath, error))
      session->autosaveStamp = session->undo.changeCounter;
  }
}

void App::ListAutosaves() {
  Autosave& a = autosave;
  a.recoverFiles.clear();
  // Read through the same helper as the other processes' links, so both sides of the comparison
  // lose the mark.
  const std::filesystem::path exe = ProgramOf("/proc/self/exe");
  std::error_code ec;
  std::filesystem::directory_iterator it(a.Folder(), ec), end;
  std::vector<std::filesystem::path> found;
  for (; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    std::error_code typeError;
    if (!it->is_regular_file(typeError) || path.extension() != ".qrx") continue;
    const int64_t pid = AutosaveOwnerId(path);
    if (pid == a.ProcessId()) continue;
    // A file with no owner number is offered for recovery as well.
    if (pid != 0 && AutosaveOwnerRunning(pid, exe)) continue;
    found.push_back(path);
  }
  // Directory order is unspecified. The sort is by text, so 1000 comes before 999.
  std::sort(found.begin(), found.end());
  for (auto& path : found) a.recoverFiles.push_back({std::move(path), {}});
  a.showRecover = !a.recoverFiles.empty();
}

int32_t App::RecoverAutosaves() {
  Autosave& a = autosave;
  // Looked up before any recovered canvas is added to the sessions.
  Session* replaced = ReplaceableStartCanvas();
  int32_t recovered = 0;
  std::vector<Autosave::Recoverable> left;
  for (Autosave::Recoverable& file : a.recoverFiles) {
    std::vector<uint8_t> bytes;
    std::string error;
    SavedSessionState state;
    std::unique_ptr<Document> document;
    if (ReadWholeFile(file.path, bytes, error)) document = ReadProject(bytes, error, &state);
    if (!document) {
      // Never delete what could not be read: the user may still get it back.
      file.message = error.empty() ? "The file could not be read." : error;
      left.push_back(std::move(file));
      continue;
    }
    std::error_code ec;
    std::filesystem::remove(file.path, ec);
    // Without a path and marked changed, the recovered canvas counts as unsaved, and the next pass
    // autosaves it under this process's id.
    document->path.clear();
    document->changed = true;
    Session* session = AddSession(std::move(document));
    session->name = AutosaveDisplayName(file.path) + " (recovered)";
    NewView(session, nullptr);
    RestoreSessionState(session, state, {});
    ++recovered;
  }
  // The start canvas goes only if something was recovered, and its views are queued for closing
  // rather than closed here.
  if (recovered > 0 && replaced)
    for (const auto& v : views)
      if (v->session == replaced) pendingCloses.push_back(v.get());
  a.recoverFiles = std::move(left);
  if (!a.recoverFiles.empty()) {
    std::string names;
    for (const auto& f : a.recoverFiles) names += (names.empty() ? "" : ", ") + PathToUtf8(f.path.filename());
    SetStatus("Could not recover " + names + ". The file" + (a.recoverFiles.size() > 1 ? "s were" : " was") +
              " left in " + PathToUtf8(a.Folder()) + ".");
  }
  return recovered;
}

// Also deletes files that RecoverAutosaves could not read and left in the list.
void App::DiscardAutosaves() {
  for (const auto& file : autosave.recoverFiles) {
    std::error_code ec;
    std::filesystem::remove(file.path, ec);
  }
  autosave.recoverFiles.clear();
}

}  // namespace qrl
