// The updater in the App: the weekly check at start, the check the user asks
// for, the frame's poll of the check and download tasks, the installed
// version's notice at the next start and the old program files removed.
#include "app/app.h"
#include "app/online/online_module.h"
#include "online/updater/install.h"
#include "platform/dates.h"

namespace qrl {

void OnlineModule::NoteUpdateInstalled() {
  updater::RemoveOldFiles(updater::ExePath());
  if (app_.settings.update_installed.empty()) return;
  if (app_.settings.update_installed == AppVersion())
    app_.SetStatus("Updated to Quorel " + std::string(AppVersion()) +
              (app_.settings.update_notes.empty() ? "." : ": " + app_.settings.update_notes));
  app_.settings.update_installed.clear();
  app_.settings.update_notes.clear();
  std::string error;
  app_.settings.Save(error);
}

void OnlineModule::StartUpdateCheck(const std::string& how) {
  const bool asked = how != "automatic";
  const updater::Source source = updater::SourceFrom(app_.settings.update_source);
  if (updates.Checking() || updates.state == updater::DownloadState::Downloading) return;
  if (source.None()) {
    if (asked) app_.SetStatus("Quorel has no update source to check: settings.ini names no update_source address.");
    return;
  }
  if (!asked) {
    // Without a key of its own the build can trust no manifest: no need to ask.
    updater::PublicKey key;
    if (!updater::BuiltInKey(key)) return;
    const std::string today = TodayYmd();
    if (!updater::AutomaticCheckDue(app_.settings.update_check, app_.settings.update_last_check, today)) return;
    app_.settings.update_last_check = today;
    std::string error;
    app_.settings.Save(error);
  } else {
    app_.SetStatus("Checking " + source.Name() + " for a newer Quorel...");
  }
  updates.wake = app_.shell.hooks.wakeMainLoop;
  updates.StartCheck(source, asked);
}

void OnlineModule::StartUpdateDownload() {
  // Beside the program when its folder can be written (then swapped in and
  // restarted), else into the Downloads folder for the user to copy.
  bool writable = false;
  const std::filesystem::path exe = updater::ExePath();
  const std::filesystem::path folder = updater::DownloadFolder(exe, writable);
  std::filesystem::path target = writable ? exe : folder / updates.offered.file;
  if (writable) target += ".new";
  updates.wake = app_.shell.hooks.wakeMainLoop;
  updates.StartDownload(target, writable);
}

void OnlineModule::PollUpdate() {
  if (!updates.Checking() && updates.state != updater::DownloadState::Downloading) return;
  updater::PublicKey key{};
  updater::BuiltInKey(key);
  const updater::Updates::Notice notice =
      updates.Poll(key, AppVersion(), app_.settings.update_skip, updater::ExePath());
  if (!notice.status.empty()) app_.SetStatus(notice.status);
  if (!notice.boxCaption.empty() && app_.shell.hooks.showMessage)
    app_.shell.hooks.showMessage(MessageKind::Warning, notice.boxCaption, notice.boxText);
  if (notice.installed) {
    app_.settings.update_installed = updates.offered.version;
    app_.settings.update_notes = updates.offered.notes;
    std::string error;
    app_.settings.Save(error);
    relaunchAtExit = true;
    if (app_.shell.hooks.requestClose) app_.shell.hooks.requestClose();
  }
}

}  // namespace qrl
