// Autosave and recovery: the autosaved work found at start, and the autosave
// of changed canvases once a minute, written from a copy on a thread of its
// own.
#include "app/files/autosave.h"

#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <future>
#include <chrono>
#include <system_error>
#include <string_view>
#include <thread>

#include "app/canvases/canvas_module.h"
#include "app/files/files_module.h"
#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/status_line.h"
#include "app/window_hooks.h"
#include "app/content_kind.h"
#include "app/content_kind_outputs.h"
#include "base/utf8.h"
#include "document/project_file.h"
#include "platform/folders.h"
#include "platform/run_lock.h"

namespace qrl {

std::string AutosaveNameStem(const std::string& name) {
  // The marks the program adds to a name are not part of it: a picture
  // recovered twice is still "red (recovered)", not "red imported recovered".
  std::string_view own = name;
  for (bool cut = true; cut;) {
    cut = false;
    for (std::string_view mark : {std::string_view(" (imported)"), std::string_view(" (recovered)")})
      if (own.size() > mark.size() && own.substr(own.size() - mark.size()) == mark) {
        own.remove_suffix(mark.size());
        cut = true;
      }
  }
  std::string stem;
  for (char c : own) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x80 && (std::isalnum(u) || c == ' ' || c == '-' || c == '_')) stem += c;
    if (stem.size() == 40) break;
  }
  return stem.empty() ? "image" : stem;
}

std::string AutosaveFileName(const std::string& runId, int32_t sessionId, const std::string& canvasName) {
  return runId + "-" + std::to_string(sessionId) + "-" + AutosaveNameStem(canvasName) + ".qrx";
}

bool IsAutosaveRunId(const std::string& text) {
  return text.size() == 16 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string NewAutosaveRunId() {
  uint64_t bits = 0;
  if (getrandom(&bits, sizeof bits, 0) != ssize_t(sizeof bits)) {
    // No randomness to be had: the clock and the process id, which the lock
    // file's exclusive making still keeps apart from every other run's.
    bits = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull ^
           uint64_t(getpid()) << 32;
  }
  static const char kHex[] = "0123456789abcdef";
  std::string id(16, '0');
  for (size_t i = 0; i < 16; ++i) id[i] = kHex[(bits >> (60 - 4 * i)) & 15];
  return id;
}

int64_t AutosaveOwnerId(const std::filesystem::path& file) {
  const std::string stem = PathToUtf8(file.filename());
  const size_t dash = stem.find('-');
  if (dash == 0 || dash == std::string::npos || dash > 10) return 0;
  int64_t pid = 0;
  for (size_t i = 0; i < dash; ++i) {
    if (stem[i] < '0' || stem[i] > '9') return 0;
    pid = pid * 10 + (stem[i] - '0');
  }
  return pid > 0x7fffffff ? 0 : pid;  // no process has such an id
}

namespace {

// The program file a process runs, without the mark of a replaced file.
std::string ProgramOf(const std::filesystem::path& link) {
  std::error_code ec;
  std::string target = std::filesystem::read_symlink(link, ec).string();
  if (ec) return {};
  const std::string deleted = " (deleted)";
  if (target.size() > deleted.size() && target.ends_with(deleted)) target.resize(target.size() - deleted.size());
  return target;
}

}  // namespace

bool AutosaveOwnerRunning(int64_t pid, const std::filesystem::path& exe) {
  if (pid <= 0) return false;
  const std::string program = ProgramOf("/proc/" + std::to_string(pid) + "/exe");
  return !program.empty() && program == exe.string();
}

bool AutosaveOwnerAlive(const std::filesystem::path& folder, const std::string& fileName,
                        const std::string& ownRunId, const std::filesystem::path& exe) {
  const std::string owner = fileName.substr(0, fileName.find('-'));
  if (IsAutosaveRunId(owner)) return owner == ownRunId || RunLockHeld(folder / (owner + ".lock"));
  const int64_t pid = AutosaveOwnerId(fileName);
  return pid != 0 && pid != int64_t(getpid()) && AutosaveOwnerRunning(pid, exe);
}

std::string AutosaveDisplayName(const std::filesystem::path& file) {
  std::string name = PathToUtf8(file.stem());
  for (int i = 0; i < 2; ++i) {
    const size_t dash = name.find('-');
    if (dash != std::string::npos) name.erase(0, dash + 1);
  }
  return name;
}

void NameUnsavedLinks(const std::vector<std::unique_ptr<Session>>& sessions, const Session& session,
                      SavedSessionState& state) {
  const KindCanvasLinks* links = session.Kind().links;
  if (links && links->nameUnsaved) links->nameUnsaved(sessions, session, state);
}

std::filesystem::path Autosave::Folder() const { return folder.empty() ? AutosaveDir() : folder; }

const std::string& Autosave::RunId() {
  if (lockFd >= 0) return runId;
  const std::filesystem::path dir = Folder();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!runId.empty()) {
    // Named while the folder could not be written (or by a test): the lock
    // is taken as soon as it can be, so that the files are marked as this
    // run's before they are written.
    lockPath = dir / (runId + ".lock");
    lockFd = TakeRunLock(lockPath);
    if (lockFd < 0) lockPath.clear();
    return runId;
  }
  for (int attempt = 0; attempt < 8 && lockFd < 0; ++attempt) {
    runId = NewAutosaveRunId();
    lockPath = dir / (runId + ".lock");
    lockFd = TakeRunLock(lockPath);
  }
  if (lockFd < 0) lockPath.clear();
  return runId;
}

void Autosave::ReleaseLock() {
  if (lockFd >= 0) ReleaseRunLock(lockFd, lockPath);
  lockFd = -1;
  lockPath.clear();
}

namespace {

// Gives the session its autosave file's path when it has none yet. The canvas
// name is the file name of the document's path, else the session's name.
void NameAutosaveFile(Autosave& a, Session& session) {
  const std::string& runId = a.RunId();  // also takes the lock when it could not be taken before
  if (!session.autosavePath.empty()) return;
  const std::string canvasName =
      session.Head().path.empty() ? session.name : PathToUtf8(session.Head().path.filename());
  session.autosavePath = a.Folder() / AutosaveFileName(runId, session.id, canvasName);
}

bool WriteDone(const Autosave::Write& write) {
  return write.done.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

namespace {

constexpr std::string_view kFailureStart = "Could not autosave ";

}  // namespace

// A write that failed: nothing else would tell the user that the work is not
// kept, so the status line says so, and stays until the next try has ended;
// that try comes after kRetryInterval, not a whole interval.
void FileModule::NoteFailure(const Session& session, const std::string& error, double now) {
  Autosave& a = autosave;
  const double retry = std::min(Autosave::kRetryInterval, a.interval);
  const long seconds = std::max(1L, std::lround(retry));
  a.failure = std::string(kFailureStart) + session.name + ". " + error;
  context_.SetStatus(a.failure + " Trying again in " + std::to_string(seconds) + (seconds == 1 ? " second." : " seconds."));
  StatusLine& status = context_.Status();
  status.until = std::max(status.until, now + retry + 5.0);
  a.lastAutosave = std::min(a.lastAutosave, now - a.interval + retry);
}

// A write that succeeded after failures: the failure's message goes.
void FileModule::NoteSuccess(double now) {
  Autosave& a = autosave;
  if (a.failure.empty()) return;
  a.failure.clear();
  StatusLine& status = context_.Status();
  if (status.text.starts_with(kFailureStart)) status.until = std::min(status.until, now);
}

// Takes the result of a write that has ended. The canvas may have been saved,
// closed or made unchanged while the copy was written; the file is then not
// wanted and goes.
void FileModule::FinishWrite(Autosave::Write& write, double now) {
  const std::string error = write.done.get();
  Session* session = FindSession(context_.Sessions(), write.sessionId);
  std::error_code ec;
  if (!session || !session->Head().changed || session->autosavePath != write.path) {
    if (error.empty() && (!session || session->autosavePath != write.path)) std::filesystem::remove(write.path, ec);
    return;
  }
  if (!error.empty()) {
    NoteFailure(*session, error, now);  // the stamp stays, so the retry writes it
    return;
  }
  session->autosaveStamp = write.stamp;
  NoteSuccess(now);
}

namespace {

// What moves whenever the canvas's document changes.
void ChangeMarks(const Session& session, uint64_t (&marks)[5]) {
  const Document* d = session.document.get();
  marks[0] = session.undo.ChangeCounter();
  marks[1] = session.editCounter;
  marks[2] = d ? d->layersVersion : 0;
  marks[3] = d ? d->framesVersion : 0;
  marks[4] = session.Head().paletteVersion;
}

// The plane a piece names in a document; null when it is not there.
template <typename T>
std::vector<T>* PieceOf(Document& d, const Autosave::Copying::Piece& p);
template <>
std::vector<uint8_t>* PieceOf(Document& d, const Autosave::Copying::Piece& p) {
  if (p.frame < 0) return size_t(p.key) < d.layers.size() ? &d.layers[size_t(p.key)].pixels : nullptr;
  if (size_t(p.frame) >= d.frames.size()) return nullptr;
  auto it = d.frames[size_t(p.frame)].cels.find(p.key);
  return it == d.frames[size_t(p.frame)].cels.end() ? nullptr : &it->second;
}
template <>
std::vector<uint32_t>* PieceOf(Document& d, const Autosave::Copying::Piece& p) {
  if (p.frame < 0) return size_t(p.key) < d.layers.size() ? &d.layers[size_t(p.key)].rgba : nullptr;
  if (size_t(p.frame) >= d.frames.size()) return nullptr;
  auto it = d.frames[size_t(p.frame)].rgbaCels.find(p.key);
  return it == d.frames[size_t(p.frame)].rgbaCels.end() ? nullptr : &it->second;
}

// Starts a copy: everything but the planes now (they are moved aside for the
// moment, so this is cheap), the planes listed as pieces for later frames. A
// canvas without a picture (a map) is copied whole now, with the picture its
// kind's project file keeps (`picture`).
std::unique_ptr<Autosave::Copying> BeginCopy(Session& session, const ContentKindFileSteps* steps) {
  auto c = std::make_unique<Autosave::Copying>();
  c->sessionId = session.id;
  c->stamp = session.undo.ChangeCounter();
  c->path = session.autosavePath;
  ChangeMarks(session, c->marks);
  if (!session.document) {
    c->copy = steps && steps->picture ? std::shared_ptr<Document>(steps->picture(session)) : nullptr;
    return c;
  }
  Document& d = *session.document;
  for (size_t i = 0; i < d.layers.size(); ++i) {
    c->pieces.push_back({-1, int32_t(i), false});
    c->pieces.push_back({-1, int32_t(i), true});
  }
  for (size_t f = 0; f < d.frames.size(); ++f) {
    for (const auto& [id, cel] : d.frames[f].cels) c->pieces.push_back({int32_t(f), id, false});
    for (const auto& [id, cel] : d.frames[f].rgbaCels) c->pieces.push_back({int32_t(f), id, true});
  }
  std::vector<std::vector<uint8_t>> bytes;
  std::vector<std::vector<uint32_t>> words;
  for (const auto& p : c->pieces) {
    if (p.rgba)
      words.push_back(std::move(*PieceOf<uint32_t>(d, p)));
    else
      bytes.push_back(std::move(*PieceOf<uint8_t>(d, p)));
  }
  std::vector<uint16_t> preview = std::move(d.preview);
  std::vector<uint32_t> previewRgba = std::move(d.previewRgba);
  c->copy = std::make_shared<Document>(d);  // the canvas's preview is not saved
  d.preview = std::move(preview);
  d.previewRgba = std::move(previewRgba);
  size_t b = 0, w = 0;
  for (const auto& p : c->pieces) {
    if (p.rgba)
      *PieceOf<uint32_t>(d, p) = std::move(words[w++]);
    else
      *PieceOf<uint8_t>(d, p) = std::move(bytes[b++]);
  }
  return c;
}

// Copies pieces until the time is up; true once every piece is copied.
template <typename T>
bool CopySome(std::vector<T>& to, const std::vector<T>& from, size_t& done, size_t limit) {
  if (done == 0) to.reserve(from.size());  // reserved, not yet touched
  const size_t n = std::min(limit / sizeof(T) + 1, from.size() - done);
  to.insert(to.end(), from.begin() + ptrdiff_t(done), from.begin() + ptrdiff_t(done + n));
  done += n;
  return done == from.size();
}

bool ContinueCopy(Autosave::Copying& c, Document* source, double budgetMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  constexpr size_t kStep = size_t(1) << 18;  // 256 KiB between looks at the clock
  while (c.next < c.pieces.size()) {
    const auto& p = c.pieces[c.next];
    bool finished;
    if (p.rgba) {
      std::vector<uint32_t>* from = source ? PieceOf<uint32_t>(*source, p) : nullptr;
      std::vector<uint32_t>* to = PieceOf<uint32_t>(*c.copy, p);
      finished = !from || !to || from->empty() || CopySome(*to, *from, c.done, kStep);
    } else {
      std::vector<uint8_t>* from = source ? PieceOf<uint8_t>(*source, p) : nullptr;
      std::vector<uint8_t>* to = PieceOf<uint8_t>(*c.copy, p);
      finished = !from || !to || from->empty() || CopySome(*to, *from, c.done, kStep);
    }
    if (finished) {
      ++c.next;
      c.done = 0;
    }
    if (std::chrono::duration<double, std::milli>(Clock::now() - start).count() >= budgetMs) break;
  }
  return c.next == c.pieces.size();
}

// Gives up a copy being taken. A big one is freed on a thread of its own, so
// that handing its memory back does not hold the frame.
void DropCopy(Autosave& a) {
  std::shared_ptr<Document> copy = std::move(a.copying->copy);
  a.copying.reset();
  try {
    std::thread([copy = std::move(copy)]() mutable { copy.reset(); }).detach();
  } catch (const std::system_error&) {
  }
}

// Hands the finished copy to a thread of its own to write; the thread wakes
// the main loop when it has ended, so that an idle editor takes the result.
void StartWrite(Autosave& a, const std::function<void()>& wake) {
  std::unique_ptr<Autosave::Copying> done = std::move(a.copying);
  auto write = std::make_unique<Autosave::Write>();
  write->sessionId = done->sessionId;
  write->stamp = done->stamp;
  write->path = done->path;
  std::promise<std::string> result;
  write->done = result.get_future();
  try {
    write->thread = std::thread([copy = std::move(done->copy), state = std::move(done->state), path = done->path, wake,
                 result = std::move(result)]() mutable {
      std::error_code ec;
      std::filesystem::create_directories(path.parent_path(), ec);
      std::string error;
      try {
        if ((!copy || !SaveProjectFile(path, *copy, error, state.get())) && error.empty()) error = "not written";
      } catch (const std::exception&) {
        error = "There was not enough memory to write it.";
      }
      // Freed here, on this thread, so that handing a big copy's memory back
      // does not hold a frame.
      copy.reset();
      state.reset();
      result.set_value(std::move(error));
      if (wake) wake();
    });
  } catch (const std::system_error&) {
    return;  // no thread now: the next pass tries again
  }
  a.write = std::move(write);
}

}  // namespace

void FileModule::AutosaveTick() {
  Autosave& a = autosave;
  if (a.write) {
    if (!WriteDone(*a.write)) return;
    FinishWrite(*a.write, context_.UiTime());
    a.write.reset();
  }
  if (a.copying) {
    Session* session = FindSession(context_.Sessions(), a.copying->sessionId);
    uint64_t marks[5] = {};
    if (session) ChangeMarks(*session, marks);
    if (!session || tools_.strokeActive ||
        !std::equal(std::begin(marks), std::end(marks), std::begin(a.copying->marks)) ||
        session->autosavePath != a.copying->path) {
      // The canvas changed (or went) under the copy: take it again later.
      if (session) a.queue.insert(a.queue.begin(), session->id);
      DropCopy(a);
    } else {
      if (ContinueCopy(*a.copying, session->document.get(), a.frameBudgetMs))
        StartWrite(a, context_.Hooks().wakeMainLoop);
      return;
    }
  }
  if (a.queue.empty()) {
    const double now = context_.UiTime();
    if (now - a.lastAutosave < a.interval || tools_.strokeActive) return;
    a.lastAutosave = now;
    for (const auto& s : context_.Sessions()) a.queue.push_back(s->id);
  }
  if (tools_.strokeActive) return;
  while (!a.queue.empty()) {
    const int32_t id = a.queue.front();
    a.queue.erase(a.queue.begin());
    Session* session = FindSession(context_.Sessions(), id);
    if (!session) continue;
    const ContentKindFileSteps* steps = context_.KindFileSteps(session->Kind());
    if (!session->document && !(steps && steps->picture)) continue;
    if (!session->Head().changed) {
      session->DeleteAutosave();
      continue;
    }
    if (session->undo.ChangeCounter() == session->autosaveStamp && !session->autosavePath.empty()) continue;
    NameAutosaveFile(a, *session);
    a.copying = BeginCopy(*session, steps);
    a.copying->state = std::make_shared<SavedSessionState>(CaptureSessionState(session));
    NameUnsavedLinks(context_.Sessions(), *session, *a.copying->state);
    AutosaveTick();  // copies what this frame's time allows; the rest in the next frames
    return;          // one canvas at a time
  }
}

void FileModule::WaitForAutosave() {
  autosave.copying.reset();
  if (!autosave.write) return;
  autosave.write->done.wait();
  FinishWrite(*autosave.write, context_.UiTime());
  autosave.write.reset();
}

std::string FileModule::AutosaveNow() {
  Autosave& a = autosave;
  WaitForAutosave();
  a.queue.clear();
  const std::filesystem::path folder = a.Folder();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  std::string lost;
  for (const auto& s : context_.Sessions()) {
    Session* session = s.get();
    if (!session->Head().changed) continue;
    if (!session->autosavePath.empty() && session->autosaveStamp == session->undo.ChangeCounter()) continue;
    NameAutosaveFile(a, *session);
    std::string error;
    autosaving = true;
    const bool saved = SaveMapWithTileSet(session, session->autosavePath, error);
    autosaving = false;
    if (saved) {
      session->autosaveStamp = session->undo.ChangeCounter();
      continue;
    }
    if (error.empty()) error = "It could not be written.";
    // A failed write leaves the file it would have replaced as it was.
    std::error_code existsError;
    if (std::filesystem::exists(session->autosavePath, existsError))
      error += " Only an earlier autosave of it is kept.";
    lost += (lost.empty() ? "" : "\n") + ("The unsaved changes to " + session->name + " could not be kept. " + error);
  }
  return lost;
}

double FileModule::AutosaveDueAt() const {
  const Autosave& a = autosave;
  // A copy being taken asks for frames (NeedsFrames); a write wakes the loop
  // when it ends; a stroke's own input brings the frames after it.
  if (a.copying || a.write || tools_.strokeActive) return -1;
  if (!a.queue.empty()) return a.lastAutosave;
  for (const auto& s : context_.Sessions()) {
    const bool wanted = s->Head().changed
                            ? s->autosavePath.empty() || s->autosaveStamp != s->undo.ChangeCounter()
                            : !s->autosavePath.empty();
    if (wanted) return a.lastAutosave + a.interval;
  }
  return -1;
}

namespace {

// Removes what runs that have ended left in the folder beside their autosave
// files: the temporary files of writes they were killed in (no later run
// saves to their names again, so nothing else would), and the files of their
// locks once none of their own files is left. Whatever a running editor owns
// stays.
void ClearDeadLeftovers(const std::filesystem::path& folder, const std::string& ownRunId,
                        const std::filesystem::path& exe) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->is_regular_file(typeError)) names.push_back(it->path().filename().string());
  }
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    const std::string owner = name.substr(0, name.find('-'));
    const bool owned = IsAutosaveRunId(owner) || AutosaveOwnerId(name) != 0;
    if (owned && name.ends_with(".tmp") && name.find(".qrx") != std::string::npos &&
        !AutosaveOwnerAlive(folder, name, ownRunId, exe)) {
      std::error_code removeError;
      if (std::filesystem::remove(folder / name, removeError)) continue;
    }
    kept.push_back(name);
  }
  for (const std::string& name : kept) {
    if (!name.ends_with(".lock")) continue;
    const std::string id = name.substr(0, name.size() - 5);
    if (!IsAutosaveRunId(id) || id == ownRunId) continue;
    const bool filesLeft = std::any_of(kept.begin(), kept.end(), [&](const std::string& other) {
      return other.size() > id.size() && other.starts_with(id) && other[id.size()] == '-';
    });
    if (!filesLeft) RemoveFreeRunLock(folder / name);
  }
}

}  // namespace

void FileModule::ListAutosaves() {
  Autosave& a = autosave;
  a.recoverFiles.clear();
  const std::filesystem::path exe = ProgramOf("/proc/self/exe");
  const std::filesystem::path folder = a.Folder();
  ClearDeadLeftovers(folder, a.runId, exe);
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  std::vector<std::filesystem::path> found;
  for (; !ec && it != end; it.increment(ec)) {
    const std::filesystem::path& path = it->path();
    std::error_code typeError;
    if (!it->is_regular_file(typeError) || path.extension() != ".qrx") continue;
    if (AutosaveOwnerAlive(folder, PathToUtf8(path.filename()), a.runId, exe)) continue;
    found.push_back(path);
  }
  std::sort(found.begin(), found.end());
  for (auto& path : found) a.recoverFiles.push_back({std::move(path), {}});
  a.showRecover = !a.recoverFiles.empty();
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The id 1 to 9 digits give; 0 for anything else.
int32_t IdOfDigits(const std::string& digits) {
  if (digits.empty() || digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), IsDigit)) return 0;
  return std::stoi(digits);
}

// The run and the session id an autosave file's name starts with ("<run>-<id>-
// name.qrx"); an id of 0 when there is none.
std::pair<std::string, int32_t> AutosaveOwnerAndSession(const std::filesystem::path& file) {
  const std::string name = PathToUtf8(file.filename());
  const size_t first = name.find('-');
  if (first == std::string::npos) return {name, 0};
  const size_t second = name.find('-', first + 1);
  const std::string digits = name.substr(first + 1, second == std::string::npos ? 0 : second - first - 1);
  return {name.substr(0, first), IdOfDigits(digits)};
}

// A recovered canvas whose kind links others recovered beside it, with the
// state it was recovered with and the run that wrote it.
struct RecoveredLinks {
  Session* session;
  std::string owner;
  SavedSessionState state;
};

}  // namespace

int32_t AutosaveTileSetId(const std::string& reference) {
  if (reference.rfind(kAutosaveTileSet, 0) != 0) return 0;
  return IdOfDigits(reference.substr(sizeof kAutosaveTileSet - 1));
}

int32_t FileModule::RecoverAutosaves() {
  Autosave& a = autosave;
  Session* replaced = canvases_.ReplaceableStartCanvas();
  int32_t recovered = 0;
  std::vector<Autosave::Recoverable> left;
  // The recovered canvases by the run and session id they had, for the maps'
  // unsaved tile sets.
  std::map<std::pair<std::string, int32_t>, Session*> byOldId;
  std::vector<RecoveredLinks> linking;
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
    document->path.clear();
    document->changed = true;
    Session* session = canvases_.AddSession(std::move(document));
    session->name = AutosaveDisplayName(file.path) + " (recovered)";
    canvases_.NewView(session, nullptr);
    RestoreSessionState(session, state, {}, true);
    const auto [owner, oldId] = AutosaveOwnerAndSession(file.path);
    if (oldId != 0) byOldId[{owner, oldId}] = session;
    if (const KindCanvasLinks* links = session->Kind().links; links && links->linkRecovered)
      linking.push_back(RecoveredLinks{session, owner, std::move(state)});
    // A map's document is made afresh from its saved cells, unchanged as a
    // project just opened: recovered work is unsaved work all the same.
    session->MarkChanged();
    // The file becomes this run's autosave of the recovered canvas, under this
    // run's lock, until a newer autosave replaces it: a crash soon after
    // recovering still leaves the work to recover. A file that cannot be
    // taken over stays as it was, and is offered again at the next start.
    NameAutosaveFile(a, *session);
    std::error_code ec;
    std::filesystem::rename(file.path, session->autosavePath, ec);
    if (ec)
      session->autosavePath.clear();
    else
      session->autosaveStamp = session->undo.ChangeCounter();
    ++recovered;
  }
  // Each canvas that links others (a map its unsaved tile sets) takes back
  // those recovered beside it.
  for (const RecoveredLinks& r : linking) {
    const auto recoveredOf = [&](int32_t oldId) -> Session* {
      auto it = byOldId.find({r.owner, oldId});
      return it == byOldId.end() ? nullptr : it->second;
    };
    r.session->Kind().links->linkRecovered(context_, *r.session, r.state, recoveredOf);
  }
  if (recovered > 0 && replaced) context_.CloseViewsOf(replaced);
  a.recoverFiles = std::move(left);
  if (!a.recoverFiles.empty()) {
    std::string names;
    for (const auto& f : a.recoverFiles) names += (names.empty() ? "" : ", ") + PathToUtf8(f.path.filename());
    context_.SetStatus("Could not recover " + names + ". The file" + (a.recoverFiles.size() > 1 ? "s were" : " was") +
              " left in " + PathToUtf8(a.Folder()) + ".");
  }
  return recovered;
}

void FileModule::DiscardAutosaves() {
  for (const auto& file : autosave.recoverFiles) {
    std::error_code ec;
    std::filesystem::remove(file.path, ec);
  }
  autosave.recoverFiles.clear();
}

}  // namespace qrl
