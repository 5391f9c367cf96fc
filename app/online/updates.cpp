// The updater in the App: the weekly check at start, the check the user asks
// for, the frame's poll of the check and download tasks, the installed
// version's notice at the next start and the old program files removed.
#include "app/app_version.h"
#include "app/online/online_module.h"
#include "app/window_hooks.h"
#include "platform/settings.h"
#include "online/updater/install.h"
#include "platform/dates.h"

namespace qrl {

void OnlineModule::NoteUpdateInstalled() {
  updater::RemoveOldFiles(updater::ExePath());
  if (context_.UserSettings().update_installed.empty()) return;
  if (context_.UserSettings().update_installed == AppVersion())
    context_.SetStatus("Updated to Quorel " + std::string(AppVersion()) +
              (context_.UserSettings().update_notes.empty() ? "." : ": " + context_.UserSettings().update_notes));
  context_.UserSettings().update_installed.clear();
  context_.UserSettings().update_notes.clear();
  std::string error;
  context_.UserSettings().Save(error);
}

void OnlineModule::StartUpdateCheck(const std::string& how) {
  const bool asked = how != "automatic";
  const updater::Source source = updater::SourceFrom(context_.UserSettings().update_source);
  if (updates.Checking() || updates.state == updater::DownloadState::Downloading) return;
  if (source.None()) {
    if (asked) context_.SetStatus("Quorel has no update source to check: settings.ini names no update_source address.");
    return;
  }
  if (!asked) {
    // Without a key of its own the build can trust no manifest: no need to ask.
    updater::PublicKey key;
    if (!updater::BuiltInKey(key)) return;
    const std::string today = TodayYmd();
    if (!updater::AutomaticCheckDue(context_.UserSettings().update_check, context_.UserSettings().update_last_check, today)) return;
    context_.UserSettings().update_last_check = today;
    std::string error;
    context_.UserSettings().Save(error);
  } else {
    context_.SetStatus("Checking " + source.Name() + " for a newer Quorel...");
  }
  updates.wake = context_.Hooks().wakeMainLoop;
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
  updates.wake = context_.Hooks().wakeMainLoop;
  updates.StartDownload(target, writable);
}

void OnlineModule::PollUpdate() {
  if (!updates.Checking() && updates.state != updater::DownloadState::Downloading) return;
  updater::PublicKey key{};
  updater::BuiltInKey(key);
  const updater::Updates::Notice notice =
      updates.Poll(key, AppVersion(), context_.UserSettings().update_skip, updater::ExePath());
  if (!notice.status.empty()) context_.SetStatus(notice.status);
  if (!notice.boxCaption.empty() && context_.Hooks().showMessage)
    context_.Hooks().showMessage(MessageKind::Warning, notice.boxCaption, notice.boxText);
  if (notice.installed) {
    context_.UserSettings().update_installed = updates.offered.version;
    context_.UserSettings().update_notes = updates.offered.notes;
    std::string error;
    context_.UserSettings().Save(error);
    relaunchAtExit = true;
    if (context_.Hooks().requestClose) context_.Hooks().requestClose();
  }
}

void OnlineModule::ClosingCancelled() {
  if (!relaunchAtExit) return;
  relaunchAtExit = false;
  context_.SetStatus("Quorel " + updates.offered.version + " is installed: it starts the next time you open Quorel.");
}

}  // namespace qrl
