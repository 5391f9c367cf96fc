/*
 * Works out where the program keeps its data and autosaves, and which of the user's desktop
 * folders exist. FromSystem gathers the executable's folder, the portable flag and the environment
 * into one value, from which UserDataDirIn and AutosaveDirIn choose paths without touching the
 * disk; UserDataDir and AutosaveDir then make the chosen folders. XdgUserFolders goes its own way:
 * it reads the user-dirs text, has ParseUserDirs turn it into labelled paths and keeps those that
 * are folders. Only the portable flag is remembered between calls, so a changed environment
 * variable takes effect on the next one.
 */
#include "platform/folders.h"
#include "platform/safe_file.h"
#include "base/text.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace qrl {
namespace {

namespace fs = std::filesystem;

// An unset variable and an empty one both come back as an empty string, which Usable turns down.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// The XDG rules count only absolute paths; a relative one is treated as unset.
bool Usable(const std::string& folder) { return !folder.empty() && folder.front() == '/'; }

std::string HomeFromPasswordDatabase() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no fixed size to suggest; 16384 bytes is then the start, doubled
  // on ERANGE up to 1 MiB.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE &&
         buffer.size() < (1u << 20))
    buffer.resize(buffer.size() * 2);
  // The entry's strings lie inside buffer, so the folder is copied out before buffer goes. found
  // stays null when the user has no entry.
  return found && found->pw_dir ? std::string(found->pw_dir) : std::string();
}

// Makes the folder and any missing parents. The folder itself is made readable
// by its owner only, since it holds the settings with their access token;
// parents get the usual permissions. Errors are left for the writers to meet.
void MakeFolder(const fs::path& folder) {
  std::error_code ec;
  // A folder that already exists keeps the permissions it has.
  if (fs::is_directory(folder, ec)) return;
  // Only the parents go through create_directories; the last level is left to mkdir, so that it is
  // private from the moment it exists.
  if (folder.has_parent_path()) fs::create_directories(folder.parent_path(), ec);
  ::mkdir(folder.c_str(), 0700);
}

}  // namespace

FolderPlaces FolderPlaces::FromSystem() {
  FolderPlaces places;
  places.exeDir = ExeDir();
  places.portable = IsPortable();
  places.dataHome = Environment("XDG_DATA_HOME");
  places.stateHome = Environment("XDG_STATE_HOME");
  places.home = HomeFolder();
  return places;
}

fs::path ExeDir() {
  std::vector<char> buffer(260);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0) break;
    // readlink neither ends the text with a zero nor reports a cut, so a result that fills the
    // buffer may be incomplete and is read again into twice the room: 260, 520 and so on up to
    // 66560 bytes.
    if (static_cast<size_t>(n) < buffer.size())
      return fs::path(std::string(buffer.data(), static_cast<size_t>(n))).parent_path();
    if (buffer.size() >= (1u << 16)) break;
    buffer.resize(buffer.size() * 2);
  }
  std::error_code ec;
  fs::path current = fs::current_path(ec);
  return ec ? fs::path(".") : current;
}

bool HasPortableMarker(const fs::path& dir) {
  std::error_code ec;
  // symlink_status looks at the entry itself, so even a link whose target is missing counts as the
  // marker.
  return fs::exists(fs::symlink_status(dir / "Quorel.portable", ec));
}

bool IsPortable() {
  static const bool portable = HasPortableMarker(ExeDir());
  return portable;
}

fs::path UserDataDirIn(const FolderPlaces& places) {
  if (places.portable) return places.exeDir / "UserData";
  if (Usable(places.dataHome)) return fs::path(places.dataHome) / "Quorel";
  if (Usable(places.home)) return fs::path(places.home) / ".local" / "share" / "Quorel";
  return places.exeDir / "UserData";
}

fs::path AutosaveDirIn(const FolderPlaces& places) {
  if (!places.portable) {
    if (Usable(places.stateHome)) return fs::path(places.stateHome) / "Quorel" / "Autosave";
    if (Usable(places.home)) return fs::path(places.home) / ".local" / "state" / "Quorel" / "Autosave";
  }
  // Reached in portable mode, or when neither the state folder nor home is usable. User data may
  // still have a place of its own then: dataHome "/xdg/data" gives /xdg/data/Quorel/Autosave.
  return UserDataDirIn(places) / "Autosave";
}

fs::path UserDataDir() {
  const fs::path folder = UserDataDirIn(FolderPlaces::FromSystem());
  MakeFolder(folder);
  return folder;
}

fs::path AutosaveDir() {
  const FolderPlaces places = FolderPlaces::FromSystem();
  const fs::path folder = AutosaveDirIn(places);
  // The Quorel folder above Autosave is private too, not only the last level.
  MakeFolder(folder.parent_path());
  // Has to come after the parent's own call: made first, it would create the Quorel folder with
  // the usual permissions, and that call would then leave it so.
  MakeFolder(folder);
  return folder;
}

std::vector<UserFolder> ParseUserDirs(std::string_view text, const std::string& home) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"DESKTOP", "Desktop"}, {"DOCUMENTS", "Documents"}, {"DOWNLOAD", "Downloads"},
      {"MUSIC", "Music"},     {"PICTURES", "Pictures"},   {"VIDEOS", "Videos"},
      {"TEMPLATES", "Templates"}, {"PUBLICSHARE", "Public"}};
  // Runs parallel to kNames by index, so the result follows the table's order and not the file's.
  std::vector<std::string> found(std::size(kNames));
  LineReader lines(text);
  for (std::string_view line; lines.Next(line);) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.substr(0, 4) != "XDG_") continue;
    const size_t equals = line.find('=');
    // The shortest name has "XDG_", one character and "_DIR", which puts the equals sign at 9 or
    // later. In XDG_DESKTOP_DIR= it is at 15, so the key is the 7 characters from 4, "DESKTOP".
    if (equals == std::string_view::npos || equals < 9 || line.substr(equals - 4, 4) != "_DIR") continue;
    const std::string_view key = line.substr(4, equals - 8);
    std::string_view value = line.substr(equals + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
      value.remove_suffix(1);
    // The size check keeps a lone quote from counting as both the opening and the closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    std::string path;
    if (value.substr(0, 5) == "$HOME") {
      if (!Usable(home)) continue;
      path = home + std::string(value.substr(5));
    } else {
      path = std::string(value);
    }
    if (!Usable(path)) continue;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Both sides lose their trailing slashes before they are compared, so "$HOME/" still equals
    // the home folder. A bare "/" is kept.
    std::string homeTrimmed = home;
    while (homeTrimmed.size() > 1 && homeTrimmed.back() == '/') homeTrimmed.pop_back();
    if (path == homeTrimmed) continue;  // the desktop's way of saying "not set"
    // A later line for the same name replaces an earlier one, and an unknown name matches no row
    // and is dropped.
    for (size_t i = 0; i < std::size(kNames); ++i)
      if (key == kNames[i].first) found[i] = path;
  }
  std::vector<UserFolder> folders;
  for (size_t i = 0; i < std::size(kNames); ++i)
    if (!found[i].empty()) folders.push_back({kNames[i].second, found[i]});
  return folders;
}

std::string HomeFolder() {
  std::string home = Environment("HOME");
  if (!Usable(home)) home = HomeFromPasswordDatabase();
  return Usable(home) ? home : std::string();
}

std::vector<UserFolder> XdgUserFolders() {
  const std::string home = HomeFolder();
  std::string config = Environment("XDG_CONFIG_HOME");
  if (!Usable(config)) {
    // HomeFolder returns an absolute path or nothing, so the empty check is enough here.
    if (home.empty()) return {};
    config = home + "/.config";
  }
  // Read through the safe reader: a pipe at the path is refused at once, and
  // no more than the first 64 KiB (a real file is a few hundred bytes).
  std::string text, error;
  if (!ReadTextFile(fs::path(config) / "user-dirs.dirs", text, error, kMaxUserDirsBytes)) return {};
  std::vector<UserFolder> folders = ParseUserDirs(text, home);
  std::vector<UserFolder> existing;
  std::error_code ec;
  for (UserFolder& folder : folders)
    if (fs::is_directory(folder.path, ec)) existing.push_back(std::move(folder));
  return existing;
}

}  // namespace qrl
