// The updater in the App: the weekly check at start, the check the user asks
// for, the frame's poll of the check and download tasks, the installed
// version's notice at the next start and the old program files removed.
#include "app/app.h"
#include "online/updater/install.h"
#include "platform/dates.h"

namespace qrl {

void App::NoteUpdateInstalled() {
  updater::RemoveOldFiles(updater::ExePath());
  if (settings.update_installed.empty()) return;
  if (settings.update_installed == AppVersion())
    SetStatus("Updated to Quorel " + std::string(AppVersion()) +
              (settings.update_notes.empty() ? "." : ": " + settings.update_notes));
  settings.update_installed.clear();
  settings.update_notes.clear();
  std::string error;
  settings.Save(error);
}

void App::StartUpdateCheck(const std::string& how) {
  const bool asked = how != "automatic";
  const updater::Source source = updater::SourceFrom(settings.update_source);
  if (updates.Checking() || updates.state == updater::DownloadState::Downloading) return;
  if (source.None()) {
    if (asked) SetStatus("Quorel has no update source to check: settings.ini names no update_source address.");
    return;
  }
  if (!asked) {
    // Without a key of its own the build can trust no manifest: no need to ask.
    updater::PublicKey key;
    if (!updater::BuiltInKey(key)) return;
    const std::string today = TodayYmd();
    if (!updater::AutomaticCheckDue(settings.update_check, settings.update_last_check, today)) return;
    settings.update_last_check = today;
    std::string error;
    settings.Save(error);
  } else {
    SetStatus("Checking " + source.Name() + " for a newer Quorel...");
  }
  updates.wake = wakeMainLoop;
  updates.StartCheck(source, asked);
}

void App::StartUpdateDownload() {
  // Beside the program when its folder can be written (then swapped in and
  // restarted), else into the Downloads folder for the user to copy.
  bool writable = false;
  const std::filesystem::path exe = updater::ExePath();
  const std::filesystem::path folder = updater::DownloadFolder(exe, writable);
  std::filesystem::path target = writable ? exe : folder / updates.offered.file;
  if (writable) target += ".new";
  updates.wake = wakeMainLoop;
  updates.StartDownload(target, writable);
}

void App::PollUpdate() {
  if (!updates.Checking() && updates.state != updater::DownloadState::Downloading) return;
  updater::PublicKey key{};
  updater::BuiltInKey(key);
  const updater::Updates::Notice notice =
      updates.Poll(key, AppVersion(), settings.update_skip, updater::ExePath());
  if (!notice.status.empty()) SetStatus(notice.status);
  if (!notice.boxCaption.empty() && showMessage)
    showMessage(MessageKind::Warning, notice.boxCaption, notice.boxText);
  if (notice.installed) {
    settings.update_installed = updates.offered.version;
    settings.update_notes = updates.offered.notes;
    std::string error;
    settings.Save(error);
    relaunchAtExit = true;
    if (requestClose) requestClose();
  }
}

}  // namespace qrl
