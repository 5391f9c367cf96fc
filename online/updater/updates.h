#pragma once
// The application's update state: the check and the download, each one task
// on a thread of its own whose answer the frame takes without waiting, the
// offered update, the download's progress and cancel request, and what the
// App is asked to show or do when a task ends. Belongs to the UI thread; the
// tasks share only the Progress.
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

#include "online/updater/manifest.h"
#include "online/updater/update_source.h"

namespace qrl::updater {

// Whether the weekly automatic check is due: allowed (`updateCheck`) and the
// stored day ("YYYYMMDD") empty, unreadable, at least 7 days before `today`,
// or after it (the clock went back).
bool AutomaticCheckDue(bool updateCheck, std::string_view lastCheck, std::string_view today);
// Days since 1970-01-01 of a "YYYYMMDD" day; -1 when it is not a valid day
// from 1970 on.
int64_t DayNumber(std::string_view yyyymmdd);

enum class DownloadState { Idle = 0, Downloading = 1, Failed = 2, Saved = 3, Installed = 4 };

struct Updates {
  Source source;  // of the last check, used by its download
  std::future<std::string> check;
  bool askedByUser = false;
  bool known = false;  // a newer version is offered and not skipped since
  bool showWindow = false;
  bool bringToFront = false;
  Manifest offered;
  bool restartAfterDownload = false;
  DownloadState state = DownloadState::Idle;
  std::future<std::string> download;
  std::filesystem::path target;
  std::string error;
  std::shared_ptr<Progress> progress;
  // Called on the task's thread when a task ends (the App wakes its loop).
  std::function<void()> wake;

  Updates() = default;
  // A running download stops at its next piece; the tasks are waited for.
  ~Updates() { Cancel(); }
  Updates(const Updates&) = delete;
  Updates& operator=(const Updates&) = delete;

  // Starts a check of `source` on a thread of its own; nothing (false) while
  // a check or a download runs. A source of nothing starts nothing either.
  bool StartCheck(const Source& from, bool asked);
  bool Checking() const { return check.valid(); }

  // Starts downloading the offered update into `into` with a fresh Progress.
  void StartDownload(const std::filesystem::path& into, bool restart);
  // Asks the running download to stop.
  void Cancel() {
    if (progress) progress->cancel = true;
  }

  // What the App shows or does after a poll.
  struct Notice {
    std::string status;                 // for the status line (5 seconds)
    std::string boxCaption, boxText;    // for the pending message box
    bool installed = false;             // swapped in: save settings, close, relaunch
  };
  // Takes the answers of finished tasks. `running` is this program's version,
  // `skip` the version the user chose to skip, `exe` the program's file.
  Notice Poll(const PublicKey& key, std::string_view running, std::string_view skip,
              const std::filesystem::path& exe);
};

}  // namespace qrl::updater
