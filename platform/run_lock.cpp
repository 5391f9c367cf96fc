#include "platform/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qrl {

namespace {

// True when the descriptor's file is still the one at `path` (nobody removed
// or replaced it between its opening and its locking).
bool StillThere(int fd, const std::filesystem::path& path) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

}  // namespace

int TakeRunLock(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  // Another program looking at the lock holds it for a moment only: wait.
  int taken;
  do taken = ::flock(fd, LOCK_EX);
  while (taken != 0 && errno == EINTR);
  if (taken != 0 || !StillThere(fd, path)) {
    // A program that took our new file for an ended one's removed it.
    ::close(fd);
    return -1;
  }
  return fd;
}

bool RunLockHeld(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool RemoveFreeRunLock(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  // Removed while locked, so a program that opened it meanwhile sees it gone.
  const bool removed = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillThere(fd, path) && ::unlink(path.c_str()) == 0;
  ::close(fd);
  return removed;
}

void ReleaseRunLock(int fd, const std::filesystem::path& path) {
  if (fd < 0) return;
  if (StillThere(fd, path)) ::unlink(path.c_str());
  ::close(fd);
}

}  // namespace qrl
