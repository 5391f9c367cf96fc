#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qrl {

// Who may read a file that a save makes for the first time.
enum class NewFileAccess : uint8_t {
  Shared,     // as the user's umask allows (0666 less the umask)
  OwnerOnly,  // 0600: the file holds a secret (the settings hold access tokens)
};

// Writes `bytes` to `path` so that the file is never left half-written: the
// bytes go to a temporary file of this write's own in the target's folder
// ("<name>.saving-<process id>-<number>.tmp", made exclusively and with its final
// permissions from the start), are flushed to the disk, and the temporary
// file is then renamed over the target. Several writers of one file (two
// editors sharing settings.ini) each leave a whole file: the last rename wins.
// A temporary file left by a save that was killed is removed by the next save
// of that file once its process has ended; another writer's is never touched.
//
// A symbolic link is followed to the file it names, which is the one replaced
// (the link stays a link). The replaced file keeps its permission bits (with
// OwnerOnly, less those of group and others) and, where allowed, its owner.
// A new file gets the permissions `access` says.
//
// Returns true when the target now holds exactly the bytes. On failure the old
// file, if any, is left whole, this write's temporary file is removed, and
// `error` is one of:
//   "Could not create the file. Check the folder exists and is writable."
//   "Could not create the file. Its name is too long."
//   "Could not write the file. The disk may be full."
//   "Could not set the new file's permissions, so it was not saved."
//   "Could not replace the existing file. It may be open in another program."
//   "Could not replace the existing file. It is read-only." (by its permission
//     bits, so also when running as root)
//   "Could not save the file. There is a folder of that name."
//   "Could not save the file. There is a device or a pipe of that name."
//   "Could not save the file. The links of that name go round in a circle."
bool WriteFileSafely(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                     std::string& error, NewFileAccess access = NewFileAccess::Shared);

// The same for text (or any bytes held in a string).
bool WriteFileSafely(const std::filesystem::path& path, std::string_view bytes,
                     std::string& error, NewFileAccess access = NewFileAccess::Shared);

// Writes one run of bytes to the file being made; false once writing has
// failed (every later run is then refused at once).
using WriteRun = std::function<bool(const uint8_t* data, size_t size)>;

// The same for bytes made while the file is written: `produce` hands them
// over through the WriteRun it is given, in as many runs as it likes, so
// that no copy of the whole file need exist. The file is then flushed and
// renamed as above; a run that fails gives "Could not write the file. The
// disk may be full."
bool WriteFileSafely(const std::filesystem::path& path,
                     const std::function<void(const WriteRun& write)>& produce, std::string& error,
                     NewFileAccess access = NewFileAccess::Shared);

// Opens an ordinary file for reading (O_RDONLY | O_NONBLOCK | O_CLOEXEC),
// looking at it before and after opening, so that a pipe, a device or a
// socket at the path is refused at once instead of stopping the program.
// Returns the descriptor with the file's status in `st`, or -1 with:
//   "Could not open the file." (missing, unreadable, or a folder)
//   "Could not open the file. It is a pipe or a device, not a file."
int OpenOrdinaryFile(const std::filesystem::path& path, struct stat& st, std::string& error);

// Reads an ordinary file whole, or its first `limit` bytes, into `out`. The
// file is opened without waiting, so a pipe, a device or a socket at the path
// is refused at once instead of stopping the program. False with:
//   "Could not open the file." (missing, unreadable, or a folder)
//   "Could not open the file. It is a pipe or a device, not a file."
//   "Could not read the file."
// An empty file gives true and no bytes.
bool ReadFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string& error,
                   uint64_t limit = UINT64_MAX);

// Reads a text file as ReadFileBytes does. When the file is longer than
// `limit`, only the whole lines within the first `limit` bytes are kept.
bool ReadTextFile(const std::filesystem::path& path, std::string& out, std::string& error,
                  uint64_t limit = UINT64_MAX);

}  // namespace qrl
