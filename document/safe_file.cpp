#include "document/safe_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace qrl {

namespace {

constexpr const char* kCannotCreate =
    "Could not create the file. Check the folder exists and is writable.";
constexpr const char* kCannotWrite = "Could not write the file. The disk may be full.";
constexpr const char* kCannotReplace =
    "Could not replace the existing file. It may be open in another program.";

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

// Makes the rename itself last through a power cut. Best effort: the new file
// is already in place, so a folder that cannot be synced is not a failure.
void FlushFolder(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes the file's bytes to the open temporary file; false on failure.
using WriteBody = std::function<bool(int fd)>;

bool WriteBytes(const std::filesystem::path& path, const WriteBody& body, std::string& error) {
  struct stat old {};
  const bool haveOld = ::stat(path.c_str(), &old) == 0;
  // A file the user made read-only is not silently replaced.
  if (haveOld && S_ISREG(old.st_mode) && ::access(path.c_str(), W_OK) != 0 && errno == EACCES) {
    error = kCannotReplace;
    return false;
  }

  std::filesystem::path temp = path;
  temp += ".tmp";
  // Removing a leftover from an earlier failed save first, and then creating
  // the file exclusively, means a link planted at that name is never followed.
  ::unlink(temp.c_str());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    error = kCannotCreate;
    return false;
  }
  if (haveOld && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);

  bool ok = body(fd) && Flush(fd);
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    error = kCannotWrite;
    return false;
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    error = kCannotReplace;
    return false;
  }
  FlushFolder(path);
  return true;
}

}  // namespace

bool WriteFileSafely(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                     std::string& error) {
  return WriteBytes(path, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); }, error);
}

bool WriteFileSafely(const std::filesystem::path& path, std::string_view bytes,
                     std::string& error) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  return WriteBytes(path, [&](int fd) { return WriteAll(fd, data, bytes.size()); }, error);
}

bool WriteFileSafely(const std::filesystem::path& path,
                     const std::function<void(const WriteRun& write)>& produce, std::string& error) {
  return WriteBytes(
      path,
      [&](int fd) {
        bool ok = true;
        produce([&](const uint8_t* data, size_t size) { return ok = ok && WriteAll(fd, data, size); });
        return ok;
      },
      error);
}

}  // namespace qrl
