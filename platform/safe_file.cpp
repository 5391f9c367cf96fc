#include "platform/safe_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <new>
#include <string_view>
#include <type_traits>

#include "base/plane_memory.h"

namespace qrl {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCannotCreate =
    "Could not create the file. Check the folder exists and is writable.";
constexpr const char* kNameTooLong = "Could not create the file. Its name is too long.";
constexpr const char* kCannotWrite = "Could not write the file. The disk may be full.";
constexpr const char* kCannotSetMode =
    "Could not set the new file's permissions, so it was not saved.";
constexpr const char* kCannotReplace =
    "Could not replace the existing file. It may be open in another program.";
constexpr const char* kReadOnly = "Could not replace the existing file. It is read-only.";
constexpr const char* kIsFolder = "Could not save the file. There is a folder of that name.";
constexpr const char* kNotAFile =
    "Could not save the file. There is a device or a pipe of that name.";
constexpr const char* kLinkLoop =
    "Could not save the file. The links of that name go round in a circle.";

constexpr const char* kCannotOpen = "Could not open the file.";
constexpr const char* kNotAFileToRead =
    "Could not open the file. It is a pipe or a device, not a file.";
constexpr const char* kCannotRead = "Could not read the file.";

// Longest file name Linux file systems take, in bytes.
constexpr size_t kNameMax = 255;
// Links followed before a name counts as a circle, as the kernel counts them.
constexpr int kMaxLinks = 40;

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, std::min<size_t>(size, size_t(1) << 30));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool Flush(int fd) {
  if (::fsync(fd) == 0) return true;
  // Some special files and file systems cannot be synced; that is no failure.
  return errno == EINVAL || errno == ENOTSUP;
}

fs::path FolderOf(const fs::path& file) {
  fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// Makes the rename itself last through a power cut. Best effort: the new file
// is already in place, so a folder that cannot be synced is not a failure.
void FlushFolder(const fs::path& target) {
  int fd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The sentence for a failed lstat, open or rename of a name.
const char* NameError(int error, const char* otherwise) {
  switch (error) {
    case ENAMETOOLONG: return kNameTooLong;
    case ELOOP: return kLinkLoop;
    case EISDIR: return kIsFolder;
    default: return otherwise;
  }
}

// Follows symbolic links from `path` to the name of the file they lead to
// (which need not exist yet). `found` tells whether it exists, `st` its status.
bool ResolveLinks(const fs::path& path, fs::path& resolved, struct stat& st, bool& found,
                  std::string& error) {
  resolved = path;
  for (int links = 0;; ++links) {
    if (::lstat(resolved.c_str(), &st) != 0) {
      if (errno == ENOENT) {
        found = false;
        return true;
      }
      error = NameError(errno, kCannotCreate);
      return false;
    }
    if (!S_ISLNK(st.st_mode)) {
      found = true;
      return true;
    }
    if (links == kMaxLinks) {
      error = kLinkLoop;
      return false;
    }
    std::string target(size_t(std::max<off_t>(st.st_size, 0)) + 256, '\0');
    const ssize_t n = ::readlink(resolved.c_str(), target.data(), target.size());
    if (n <= 0 || size_t(n) >= target.size()) {
      error = kCannotCreate;
      return false;
    }
    target.resize(size_t(n));
    resolved = fs::path(target).is_absolute() ? fs::path(target) : resolved.parent_path() / target;
  }
}

bool InGroup(gid_t group) {
  if (getegid() == group) return true;
  gid_t groups[256];
  const int n = ::getgroups(256, groups);
  return n > 0 && std::find(groups, groups + n, group) != groups + n;
}

// Read-only by its permission bits for whoever runs the program. Root may
// write anything, but a file nobody may write is still the user's "do not
// change this", so it counts as read-only for root too.
bool IsReadOnly(const struct stat& st) {
  const uid_t me = geteuid();
  if (me == 0) return (st.st_mode & 0222) == 0;
  if (me == st.st_uid) return (st.st_mode & S_IWUSR) == 0;
  if (InGroup(st.st_gid)) return (st.st_mode & S_IWGRP) == 0;
  return (st.st_mode & S_IWOTH) == 0;
}

// The temporary files of a target start with the target's name, cut when the
// whole would be too long for a file name.
std::string TemporaryStem(const std::string& name, size_t suffixSize) {
  return name.substr(0, std::min(name.size(), kNameMax - std::min(kNameMax, suffixSize)));
}

constexpr std::string_view kTempMark = ".saving-";
constexpr std::string_view kTempEnd = ".tmp";

std::string TemporarySuffix(pid_t pid, uint32_t number) {
  return std::string(kTempMark) + std::to_string(pid) + "-" + std::to_string(number) +
         std::string(kTempEnd);
}

bool ReadNumber(std::string_view text, uint64_t& value) {
  return !text.empty() &&
         std::from_chars(text.data(), text.data() + text.size(), value).ptr == text.data() + text.size();
}

// The process id in the name of a temporary file made for `name`
// ("<name>.saving-<pid>-<number>.tmp"), or 0 when the entry is none.
pid_t TemporaryOwner(std::string_view entry, const std::string& name) {
  if (entry.size() <= kTempEnd.size() || entry.substr(entry.size() - kTempEnd.size()) != kTempEnd)
    return 0;
  const size_t mark = entry.rfind(kTempMark);
  if (mark == std::string_view::npos) return 0;
  const std::string_view numbers =
      entry.substr(mark + kTempMark.size(), entry.size() - kTempEnd.size() - mark - kTempMark.size());
  const size_t dash = numbers.find('-');
  uint64_t pid = 0, number = 0;
  if (dash == std::string_view::npos || !ReadNumber(numbers.substr(0, dash), pid) ||
      !ReadNumber(numbers.substr(dash + 1), number) || pid == 0 || pid > INT32_MAX)
    return 0;
  if (entry.substr(0, mark) != TemporaryStem(name, entry.size() - mark)) return 0;
  return pid_t(pid);
}

// Removes the temporary files of `target` whose writing process has ended: a
// save that was killed left them. Those of running processes are theirs.
void RemoveDeadTemporaries(const fs::path& target) {
  DIR* folder = ::opendir(FolderOf(target).c_str());
  if (!folder) return;
  const std::string name = target.filename().native();
  const pid_t self = getpid();
  while (const dirent* entry = ::readdir(folder)) {
    const pid_t owner = TemporaryOwner(entry->d_name, name);
    if (owner == 0 || owner == self) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;  // still running (or not ours to ask)
    ::unlinkat(::dirfd(folder), entry->d_name, 0);
  }
  ::closedir(folder);
}

// Makes this write's own temporary file beside the target with `mode` as its
// permissions (less the umask) from the start.
int CreateTemporary(const fs::path& target, mode_t mode, fs::path& temp, std::string& error) {
  static std::atomic<uint32_t> counter{0};
  const std::string name = target.filename().native();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string suffix = TemporarySuffix(getpid(), ++counter);
    temp = FolderOf(target) / (TemporaryStem(name, suffix.size()) + suffix);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  error = NameError(errno, kCannotCreate);
  return -1;
}

// Gives the new file the old one's owner (where the system allows it) and
// exactly `mode`. A mode that cannot be set is a failure: the file could
// otherwise be readable by more people than the old one was.
bool MatchOwnerAndMode(int fd, const struct stat& old, mode_t mode) {
  struct stat now {};
  if (::fstat(fd, &now) != 0) return false;
  if (now.st_uid != old.st_uid || now.st_gid != old.st_gid) {
    // Best effort: only root gives files away, and a group only to members.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)::fchown(fd, uid_t(-1), old.st_gid);
    if (::fstat(fd, &now) != 0) return false;
  }
  if ((now.st_mode & 07777) == mode) return true;
  return ::fchmod(fd, mode) == 0;
}

// Writes the file's bytes to the open temporary file; false on failure.
using WriteBody = std::function<bool(int fd)>;

bool WriteBytes(const fs::path& path, const WriteBody& body, NewFileAccess access,
                std::string& error) {
  fs::path target;
  struct stat old {};
  bool haveOld = false;
  if (!ResolveLinks(path, target, old, haveOld, error)) return false;
  if (haveOld) {
    if (S_ISDIR(old.st_mode)) {
      error = kIsFolder;
      return false;
    }
    if (!S_ISREG(old.st_mode)) {
      error = kNotAFile;
      return false;
    }
    // A file the user made read-only is not silently replaced.
    if (IsReadOnly(old)) {
      error = kReadOnly;
      return false;
    }
  }

  RemoveDeadTemporaries(target);

  const bool ownerOnly = access == NewFileAccess::OwnerOnly;
  mode_t mode = ownerOnly ? 0600 : 0666;
  if (haveOld) mode = old.st_mode & (ownerOnly ? 07700 : 07777);
  fs::path temp;
  const int fd = CreateTemporary(target, mode & 0777, temp, error);
  if (fd < 0) return false;
  // A new file keeps what the umask left of its mode; a replaced one gets the
  // old one's mode exactly, whatever the umask.
  if (haveOld && !MatchOwnerAndMode(fd, old, mode)) {
    ::close(fd);
    ::unlink(temp.c_str());
    error = kCannotSetMode;
    return false;
  }

  bool ok = body(fd) && Flush(fd);
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    error = kCannotWrite;
    return false;
  }
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    const int why = errno;
    ::unlink(temp.c_str());
    error = NameError(why, kCannotReplace);
    return false;
  }
  FlushFolder(target);
  return true;
}


template <typename Bytes>
bool ReadInto(const fs::path& path, Bytes& out, std::string& error, uint64_t limit, bool& whole) {
  out.clear();
  struct stat st {};
  const int fd = OpenOrdinaryFile(path, st, error);
  if (fd < 0) return false;
  const uint64_t size = uint64_t(std::max<off_t>(st.st_size, 0));
  const uint64_t wanted = std::min(size, limit);
  whole = wanted == size;
  bool ok = wanted <= out.max_size();
  if (ok) {
    try {
      // The bytes are read over whatever the room holds: a big file's room
      // is not cleared first, and takes large pages.
      if constexpr (std::is_same_v<Bytes, std::string>)
        out.resize(size_t(wanted));
      else
        SizeForOverwrite(out, size_t(wanted));
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  size_t got = 0;
  while (ok && got < out.size()) {
    const ssize_t n = ::read(fd, reinterpret_cast<char*>(out.data()) + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    got += size_t(n);
  }
  ::close(fd);
  if (!ok) {
    Bytes().swap(out);
    error = kCannotRead;
    return false;
  }
  out.resize(got);  // the file may have become shorter while it was read
  return true;
}

}  // namespace

int OpenOrdinaryFile(const fs::path& path, struct stat& st, std::string& error) {
  // Look before opening: opening some devices already does something.
  if (::stat(path.c_str(), &st) != 0) {
    error = kCannotOpen;
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? kCannotOpen : kNotAFileToRead;
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    error = kCannotOpen;
    return -1;
  }
  // The name may have been swapped for something else since it was looked at.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = kNotAFileToRead;
    return -1;
  }
  return fd;
}

bool WriteFileSafely(const fs::path& path, const std::vector<uint8_t>& bytes, std::string& error,
                     NewFileAccess access) {
  return WriteBytes(path, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); }, access,
                    error);
}

bool WriteFileSafely(const fs::path& path, std::string_view bytes, std::string& error,
                     NewFileAccess access) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  return WriteBytes(path, [&](int fd) { return WriteAll(fd, data, bytes.size()); }, access, error);
}

bool WriteFileSafely(const fs::path& path, const std::function<void(const WriteRun& write)>& produce,
                     std::string& error, NewFileAccess access) {
  return WriteBytes(
      path,
      [&](int fd) {
        bool ok = true;
        produce([&](const uint8_t* data, size_t size) { return ok = ok && WriteAll(fd, data, size); });
        return ok;
      },
      access, error);
}

bool ReadFileBytes(const fs::path& path, std::vector<uint8_t>& out, std::string& error,
                   uint64_t limit) {
  bool whole = true;
  return ReadInto(path, out, error, limit, whole);
}

bool ReadTextFile(const fs::path& path, std::string& out, std::string& error, uint64_t limit) {
  bool whole = true;
  if (!ReadInto(path, out, error, limit, whole)) return false;
  if (!whole) {
    const size_t lastLineEnd = out.rfind('\n');
    out.resize(lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1);
  }
  return true;
}

}  // namespace qrl
