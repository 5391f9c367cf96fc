/*
 * Swaps program files by renaming them, so that the new version ends up under the name of the
 * running one. FreeOldName finds and clears a name for the old copy, and SwapExecutable does the
 * renames and undoes the first when a later step fails. InstallNew and InstallUpdate both run that
 * swap and differ in what they make of its SwapResult: a sentence to show, or a number to return
 * and a line on stderr. The path ExePath keeps is the one piece of shared state, and it has to be
 * read before a swap.
 */
#include "online/updater/install.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "platform/folders.h"

extern char** environ;

namespace qrl::updater {

namespace {

namespace fs = std::filesystem;

fs::path WithSuffix(const fs::path& p, const std::string& suffix) {
  fs::path out = p;
  out += suffix;
  return out;
}

// lstat looks at the entry itself, so a symbolic link whose target is gone still counts as a taken
// name.
bool Exists(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

std::string Reason(int error) {
  if (error == EACCES || error == EPERM) return "the system refused access (error " + std::to_string(error) + ")";
  if (error == ETXTBSY || error == EBUSY)
    return "another program has it open (error " + std::to_string(error) + ")";
  return "error " + std::to_string(error);
}

}  // namespace

fs::path ExePath() {
  static const fs::path path = [] {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
  }();
  return path;
}

fs::path DownloadFolder(const fs::path& exe, bool& writable) {
  const fs::path probe = exe.parent_path() / "Quorel.update.probe";
  // Making a real file asks the system directly, which also covers causes that permission bits
  // don't show, such as a read-only mount. O_TRUNC accepts a probe left by an earlier run, and
  // O_NOFOLLOW makes the open fail when the name is a symbolic link.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(probe.c_str());
    writable = true;
    return exe.parent_path();
  }
  writable = false;
  for (const UserFolder& folder : XdgUserFolders())
    if (folder.label == "Downloads") return folder.path;
  std::error_code ec;
  const std::string home = HomeFolder();
  if (!home.empty() && fs::is_directory(fs::path(home) / "Downloads", ec)) return fs::path(home) / "Downloads";
  fs::path temp = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : temp;
}

// Has a side effect: an earlier old copy under the name it settles on is deleted here, before any
// swap has begun.
fs::path FreeOldName(const fs::path& exe) {
  for (int i = 1; i <= 99; ++i) {
    const fs::path name = WithSuffix(exe, i == 1 ? ".old" : ".old" + std::to_string(i));
    if (!Exists(name)) return name;
    // remove() deletes a file or an empty folder; anything else stays and the
    // next name is tried.
    if (std::remove(name.c_str()) == 0) return name;
  }
  const auto ticks = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
  return WithSuffix(exe, ".old" + std::to_string(uint64_t(ticks.count())));
}

SwapResult SwapExecutable(const fs::path& newFile, const fs::path& exe) {
  const fs::path old = FreeOldName(exe);
  struct stat st;
  // The mode is read before anything moves, because the new file is given it below. An old mode of
  // 0644 becomes 0744, as the owner's read and execute bits are added.
  if (::stat(exe.c_str(), &st) != 0) return {errno, "move its own exe aside"};
  // Both names are in one folder, so this is a plain rename and the running process keeps its open
  // file.
  if (std::rename(exe.c_str(), old.c_str()) != 0) return {errno, "move its own exe aside"};
  // The new file becomes runnable like the old one, then takes its name.
  if (::chmod(newFile.c_str(), (st.st_mode & 07777) | S_IRUSR | S_IXUSR) != 0 ||
      std::rename(newFile.c_str(), exe.c_str()) != 0) {
    // Saved first, since the rename that puts the old file back can overwrite errno.
    const int error = errno;
    std::rename(old.c_str(), exe.c_str());
    return {error, "put the new version in its place"};
  }
  return {};
}

bool InstallNew(const fs::path& newFile, const fs::path& exe, std::string& error) {
  const SwapResult r = SwapExecutable(newFile, exe);
  if (r.error == 0) return true;
  const std::string name = exe.filename().string(), newName = newFile.filename().string();
  // The step is worded to follow "couldn't", so a new step in SwapExecutable must begin with a
  // verb in the same form.
  error = "Quorel couldn't " + r.step + " (" + Reason(r.error) + ")." + " The new version is saved beside it as " +
          newName + ": close Quorel, then rename " + name + " to " + name + ".old and " + newName + " to " + name +
          ".";
  return false;
}

int InstallUpdate(const std::vector<std::string>& args, const fs::path& exe) {
  if (args.size() < 3 || exe.empty()) return 87;
  std::error_code ec;
  const fs::path expected = WithSuffix(exe, ".new");
  if (!fs::equivalent(fs::path(args[2]), expected, ec) || ec) return 87;
  // The swap uses the path built from `exe`; the one in `args` serves for the comparison alone.
  const SwapResult r = SwapExecutable(expected, exe);
  if (r.error != 0)
    std::fprintf(stderr, "Quorel couldn't %s (%s).\n", r.step.c_str(), Reason(r.error).c_str());
  return r.error;
}

void LaunchInstalled(const fs::path& exe) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addchdir_np(&actions, exe.parent_path().c_str());
  // A session of its own keeps the new program apart from this one's terminal and its signals.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  // argv needs writable characters, so this copy has to live until posix_spawn returns.
  std::string path = exe.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = 0;
  posix_spawn(&pid, exe.c_str(), &actions, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
}

void RemoveOldFiles(const fs::path& exe) {
  const std::string prefix = Lower(exe.filename().string() + ".old");
  std::error_code ec;
  fs::directory_iterator it(exe.parent_path(), ec);
  // The error_code forms don't throw: a folder that can't be opened or read on simply ends the
  // loop.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() >= prefix.size() && Lower(name.substr(0, prefix.size())) == prefix)
      std::remove(it->path().c_str());
  }
}

}  // namespace qrl::updater
