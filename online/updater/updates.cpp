/*
 * Runs the manifest check and the download as std::async tasks and turns their answers into state
 * changes when polled. StartCheck and StartDownload copy what a task needs into its lambda, so a
 * new offer arriving meanwhile does not alter a running download. Poll takes a finished future
 * with get(), which also empties it and so lets StartCheck run again. A Newer outcome fills
 * `offered`, which StartDownload uses together with `source`, so a successful check has to come
 * first.
 */
#include "online/updater/updates.h"

#include <chrono>

#include "base/thread_guard.h"
#include "online/updater/install.h"

namespace qrl::updater {

namespace {

constexpr const char* kOutOfMemory = "The download needed more memory than there is free, so it stopped.";

template <typename T>
bool Finished(const std::future<T>& f) {
  // wait_for on a future without a task is undefined, so valid() is tested first; the zero wait
  // only asks.
  return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace

int64_t DayNumber(std::string_view s) {
  // Length and digits are checked before std::stoi, which therefore cannot throw; ok() later
  // refuses days such as 20230229. 19700102 gives 1.
  if (s.size() != 8) return -1;
  for (char c : s)
    if (c < '0' || c > '9') return -1;
  const int y = std::stoi(std::string(s.substr(0, 4))), m = std::stoi(std::string(s.substr(4, 2))),
            d = std::stoi(std::string(s.substr(6, 2)));
  if (y < 1970) return -1;
  const std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(unsigned(m)),
                                        std::chrono::day(unsigned(d))};
  if (!day.ok()) return -1;
  return std::chrono::sys_days(day).time_since_epoch().count();
}

bool AutomaticCheckDue(bool updateCheck, std::string_view lastCheck, std::string_view today) {
  if (!updateCheck) return false;
  const int64_t last = DayNumber(lastCheck), now = DayNumber(today);
  // A stored day that cannot be read allows the check, which writes a good one.
  if (last < 0 || now < 0) return true;
  // With 20240301 stored, 20240307 is 6 days on and not due; 20240308 is.
  return now - last >= 7 || last > now;
}

bool Updates::StartCheck(const Source& from, bool asked) {
  // `check` stays valid until Poll takes its answer, so a finished check not yet polled still
  // blocks a new one.
  if (check.valid() || state == DownloadState::Downloading || from.None()) return false;
  source = from;
  askedByUser = asked;
  check = std::async(std::launch::async, [from, wake = wake] {
    std::string text;  // out of memory: as if unreachable
    RunGuarded("Checking for updates", [&] { text = FetchManifestText(from); });
    if (wake) wake();
    return text;
  });
  return true;
}

void Updates::StartDownload(const std::filesystem::path& into, bool restart) {
  restartAfterDownload = restart;
  target = into;
  // A fresh object, because a cancel flag left set in the old one would carry over to this
  // download.
  progress = std::make_shared<Progress>();
  state = DownloadState::Downloading;
  error.clear();
  download = std::async(std::launch::async, [from = source, manifest = offered, into, p = progress, wake = wake] {
    // Kept when the guarded call ends without assigning; Poll reads an empty string as success.
    std::string error = kOutOfMemory;
    RunGuarded("The update's download", [&] { error = DownloadUpdate(from, manifest, into, *p); });
    if (wake) wake();
    return error;
  });
}

Updates::Notice Updates::Poll(const PublicKey& key, std::string_view running, std::string_view skip,
                              const std::filesystem::path& exe) {
  Notice notice;
  if (Finished(check)) {
    const CheckOutcome outcome = JudgeManifestText(check.get(), source, key, running);
    switch (outcome.kind) {
      // Unreachable and Broken leave `known` and `offered` as they were, so an earlier offer
      // survives a failed check.
      case CheckOutcome::Unreachable:
        if (askedByUser) notice.status = outcome.message;
        break;
      case CheckOutcome::Broken:
        if (askedByUser) {
          notice.boxCaption = "Check for updates";
          notice.boxText = outcome.message;
        }
        break;
      case CheckOutcome::Latest:
        known = false;
        if (askedByUser) notice.status = outcome.message;
        break;
      case CheckOutcome::Newer:
        offered = outcome.manifest;
        known = true;
        // Skipping a version silences automatic checks only.
        if (askedByUser || offered.version != skip) showWindow = bringToFront = true;
        break;
    }
  }
  if (state == DownloadState::Downloading && Finished(download)) {
    const std::string result = download.get();
    if (result == kCancelled) {
      state = DownloadState::Idle;
      error.clear();
    } else if (!result.empty()) {
      error = result;
      state = DownloadState::Failed;
    } else if (!restartAfterDownload) {
      state = DownloadState::Saved;
    } else if (InstallNew(target, exe, error)) {
      state = DownloadState::Installed;
      notice.installed = true;
    } else {
      state = DownloadState::Failed;
    }
  }
  return notice;
}

}  // namespace qrl::updater
