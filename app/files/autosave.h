#pragma once
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qrl {

class Document;
struct SavedSessionState;
struct Session;

// The file-name stem an autosave file takes from a canvas name: ASCII
// letters, digits, blanks, "-" and "_" only (bytes of other characters are
// dropped), at most 40 of them, "image" when none is left. The marks
// " (imported)" and " (recovered)" at its end are left out.
std::string AutosaveNameStem(const std::string& name);

// The autosave file's name: the run's id, "-", session id, "-", the stem,
// ".qrx".
std::string AutosaveFileName(const std::string& runId, int32_t sessionId, const std::string& canvasName);

// A run's id: 16 lower-case hexadecimal digits drawn at random, so that two
// runs never name their files alike, whatever their process ids (every run in
// a pid namespace of its own may be process 1). The run holds the lock of the
// file "<id>.lock" in the autosave folder while it runs (platform/run_lock.h).
bool IsAutosaveRunId(const std::string& text);
std::string NewAutosaveRunId();

// The process id an autosave file of the older naming starts with ("4242-5-
// cat.qrx"); 0 when the text before the first "-" is not a process id.
int64_t AutosaveOwnerId(const std::filesystem::path& file);

// True when process `pid` still runs and runs the program at `exe` (its
// /proc/PID/exe names the same file; a program file replaced since it
// started, " (deleted)", counts as the same). A process that has ended, that
// cannot be looked at, or that runs another program (a reused id) is not
// the owner. Only files of the older naming, which no lock marks, are judged
// so.
bool AutosaveOwnerRunning(int64_t pid, const std::filesystem::path& exe);

// Whether the run that wrote the autosave file (or its temporary) of this name
// in `folder` still runs: this run's own files do; another run's while it holds
// its lock; a file of the older naming while its process runs this program
// (and is not this process, which never writes that naming); a name with no
// owner never.
bool AutosaveOwnerAlive(const std::filesystem::path& folder, const std::string& fileName,
                        const std::string& ownRunId, const std::filesystem::path& exe);

// The name shown for an autosave file: its name without extension, less the
// text up to and including the first "-", twice.
std::string AutosaveDisplayName(const std::filesystem::path& file);

// A map's autosave names a tile set that was never saved by its canvas's
// session id: "autosave:" and the id. Recovering the files of that run links
// the map to the picture recovered from the tile set's own autosave.
inline constexpr char kAutosaveTileSet[] = "autosave:";
inline constexpr char kUnsavedTileSetNote[] =
    "This map's tile set had never been saved, so it couldn't be opened with the map. The map shows its last saved "
    "look.";
// The session id such a name holds; 0 for any other reference.
int32_t AutosaveTileSetId(const std::string& reference);
// Before an autosave: names in `state` the unsaved canvases `session` links
// (its kind's links: a map's unsaved tile sets) by their autosaves' names
// (`sessions`: the open canvases).
void NameUnsavedLinks(const std::vector<std::unique_ptr<Session>>& sessions, const Session& session,
                      SavedSessionState& state);

// Autosave and recovery. Every canvas with unsaved changes is written once a
// minute to an autosave file of its own; files left by an instance that no
// longer runs are offered at start in the "Recover unsaved work" window. The
// App holds one (App::autosave).
//
// A pass copies one canvas's document on the interface thread, a few
// milliseconds of each frame (the planes are plain buffers, copied a piece at
// a time into memory reserved for them), and writes the copy on a thread of
// its own, so a big picture never holds a frame for the length of a copy or a
// write; the next canvas is copied once that write has ended.
struct Autosave {
  struct Recoverable {
    std::filesystem::path path;
    std::string message;  // why it could not be recovered; empty until tried
  };
  // The write running on its thread.
  struct Write {
    int32_t sessionId = 0;
    uint64_t stamp = 0;
    std::filesystem::path path;
    std::future<std::string> done;  // empty text: written
    std::thread thread;             // ends just after `done` is ready
    ~Write() {
      if (thread.joinable()) thread.join();
    }
  };

  // A copy being taken, a few megabytes a frame: the document's small parts
  // at once, then its planes piece by piece. Dropped (and taken again later)
  // when the canvas changes meanwhile.
  struct Copying {
    struct Piece {
      int32_t frame = -1;  // -1: the layers' own planes; else a frame's stored cels
      int32_t key = 0;     // layer index, or the layer id of a frame's cel
      bool rgba = false;   // the 32-bit plane
    };
    int32_t sessionId = 0;
    uint64_t stamp = 0;
    uint64_t marks[5] = {};  // the canvas's change counters when the copy began
    std::filesystem::path path;
    std::shared_ptr<Document> copy;
    std::shared_ptr<SavedSessionState> state;
    std::vector<Piece> pieces;
    size_t next = 0;     // the piece being copied
    size_t done = 0;     // its elements copied so far
  };

  double lastAutosave = 0;            // interface time of the last pass
  std::vector<Recoverable> recoverFiles;  // offered for recovery
  bool showRecover = false;           // open the window on the next frame
  bool offering = false;              // the window is up until a button closes it
  std::vector<int32_t> queue;         // sessions still to write in this pass
  std::unique_ptr<Copying> copying;   // the copy being taken
  std::unique_ptr<Write> write;       // the write in flight
  double frameBudgetMs = 4.0;         // copying time a frame may take
  std::filesystem::path folder;       // where the files go (AutosaveDir when empty)
  std::string runId;                  // this run's id, with its lock (made when first needed)
  int lockFd = -1;                    // the lock's descriptor
  std::filesystem::path lockPath;     // and its file
  double interval = kInterval;        // seconds between passes (shorter in some tests)
  // The last write's failure, for the user ("" when it was written); a pass
  // that failed is tried again after kRetryInterval, not a whole interval.
  std::string failure;
  // Where the window's buttons were last drawn, in window pixels (x0, y0,
  // x1, y1): Recover, Discard, Decide later. For tests that click them.
  float buttons[3][4] = {};

  // Seconds between passes, and before a failed write is tried again.
  static constexpr double kInterval = 60.0;
  static constexpr double kRetryInterval = 10.0;

  // The folder in use.
  std::filesystem::path Folder() const;
  // This run's id, with its lock in the folder taken first when it is not
  // held yet (a new id is drawn unless one was set, as tests do). Without a
  // folder to write in, the id comes without the lock, and the next call
  // tries again.
  const std::string& RunId();
  // Lets go of the lock (the program is ending, or a test's run ends).
  void ReleaseLock();
  ~Autosave() { ReleaseLock(); }
};

}  // namespace qrl
