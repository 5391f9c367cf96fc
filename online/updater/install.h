#pragma once
// Putting a downloaded new version in place of the running program: the
// running file is moved aside to a free ".old" name and the new one takes its
// name (the running process keeps its own copy open, so the new version
// starts next time); a failed step puts the old file back. Also the installer
// mode ("--install-update"), the start of the new version after exit and the
// removal of old copies at the next start.
#include <filesystem>
#include <string>
#include <vector>

namespace qrl::updater {

// The running program's file (/proc/self/exe), read once at the first call:
// once the file is moved aside the system names the moved one, so the
// program asks at start. Empty when unknown.
std::filesystem::path ExePath();

// Where a download goes: the program's folder when a probe file
// ("Quorel.update.probe") can be made there (`writable` true), else the user's
// Downloads folder, or the temporary folder when there is none.
std::filesystem::path DownloadFolder(const std::filesystem::path& exe, bool& writable);

// The first of exe + ".old", ".old2" ... ".old99" that does not exist or could
// be deleted; else exe + ".old" and a millisecond tick count.
std::filesystem::path FreeOldName(const std::filesystem::path& exe);

// 0, or the system's error number and the step that failed ("move its own
// exe aside", "put the new version in its place"). The new file takes the
// executable's permissions.
struct SwapResult {
  int error = 0;
  std::string step;
};
SwapResult SwapExecutable(const std::filesystem::path& newFile, const std::filesystem::path& exe);

// Swaps `newFile` in for `exe`. False with the user's sentence in `error`
// (the failed step, the reason and how to swap them by hand); the program
// file is then the old one.
bool InstallNew(const std::filesystem::path& newFile, const std::filesystem::path& exe, std::string& error);

// The installer mode: `args` as main's argv ("quorel", "--install-update",
// path). The path must be the same file as `exe` + ".new" (compared by
// identity), else 87; then the swap's error number (0 when done).
int InstallUpdate(const std::vector<std::string>& args, const std::filesystem::path& exe);

// Starts `exe` on its own, in its folder, detached from this process;
// failures are ignored.
void LaunchInstalled(const std::filesystem::path& exe);

// Deletes the files of exe's folder whose names begin with exe's name and
// ".old" (compared without regard to case); failures are ignored.
void RemoveOldFiles(const std::filesystem::path& exe);

}  // namespace qrl::updater
