#pragma once
// A running program's mark on a file of its own: it holds an exclusive
// `flock` on the file for as long as it runs, and the system lets go of the
// lock however the program ends (a crash or SIGKILL included). Others tell
// whether that program still runs by trying the lock, which holds where
// process ids do not: inside a pid namespace every run may be process 1 or 2,
// and a program started from another path is still the same program.
#include <filesystem>

namespace qrl {

// Makes the file `path` (it must not exist yet) and takes its lock; the
// descriptor to keep open for as long as the mark should hold, or -1 when the
// file exists already, cannot be made, or was removed by another program
// before its lock was taken (then nothing is left behind). The descriptor is
// closed on exec, so programs started from this one never hold the mark.
int TakeRunLock(const std::filesystem::path& path);

// True while a running program holds the lock on the file at `path`. A file
// that is missing or whose lock is free marks no running program.
bool RunLockHeld(const std::filesystem::path& path);

// Removes the file at `path` when no program holds its lock (it marked a
// program that has ended); true when it was removed.
bool RemoveFreeRunLock(const std::filesystem::path& path);

// Lets go of a lock taken by TakeRunLock and removes its file.
void ReleaseRunLock(int fd, const std::filesystem::path& path);

}  // namespace qrl
