#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// Where the program finds its own files. In normal mode they follow the XDG
// base-directory rules: settings, layout, crash report, machine profiles,
// recipes, stamps, palettes, plugins and scripts in $XDG_DATA_HOME/Quorel
// (~/.local/share/Quorel), autosaved work in $XDG_STATE_HOME/Quorel/Autosave
// (~/.local/state/Quorel/Autosave), since it is state worth keeping across runs
// but not worth carrying to another machine. In portable mode (the file
// "Quorel.portable" beside the executable) everything lives in "UserData"
// beside the executable.
namespace qrl {

// What the folders are worked out from. FromSystem reads the running process's
// executable folder, portable marker and environment; tests build their own.
struct FolderPlaces {
  std::filesystem::path exeDir;
  bool portable = false;
  std::string dataHome;   // $XDG_DATA_HOME; ignored unless an absolute path
  std::string stateHome;  // $XDG_STATE_HOME; ignored unless an absolute path
  std::string home;       // $HOME, else the password database's; ignored unless absolute

  static FolderPlaces FromSystem();
};

// The folder that holds the running executable. When the system cannot say,
// the current folder, and "." when even that is unknown. Never throws.
std::filesystem::path ExeDir();

// True when the file-system entry "Quorel.portable" exists in dir.
bool HasPortableMarker(const std::filesystem::path& dir);

// True when "Quorel.portable" lies beside the executable. Worked out on the
// first call (safe from any thread) and kept, so removing the marker while the
// program runs changes nothing until the next start.
bool IsPortable();

// The user-data folder for the given places, without touching the disk:
// portable: exeDir/UserData; else dataHome/Quorel, else home/.local/share/Quorel;
// exeDir/UserData when neither is known.
std::filesystem::path UserDataDirIn(const FolderPlaces& places);

// The autosave folder for the given places, without touching the disk:
// portable: the user-data folder's Autosave; else stateHome/Quorel/Autosave,
// else home/.local/state/Quorel/Autosave; the user-data folder's Autosave when
// neither is known.
std::filesystem::path AutosaveDirIn(const FolderPlaces& places);

// The user-data folder, worked out anew on each call and made (with missing
// parents; the folder itself readable by its owner only) when missing. A folder
// that cannot be made is not reported here: writing into it fails later and
// that writer reports it.
std::filesystem::path UserDataDir();

// The autosave folder, worked out anew on each call and made when missing, as
// for UserDataDir.
std::filesystem::path AutosaveDir();

// One of the user's own folders that the desktop names (Desktop, Documents,
// Downloads, Music, Pictures, Videos, Templates, Public).
struct UserFolder {
  std::string label;  // "Pictures"
  std::filesystem::path path;
};

// The folders a "user-dirs.dirs" text names, in the order of the labels above:
// lines XDG_<NAME>_DIR="$HOME/..." or "/absolute"; other lines, relative paths
// and folders equal to the home folder itself are skipped. No disk access.
std::vector<UserFolder> ParseUserDirs(std::string_view text, const std::string& home);

// The user's folders from $XDG_CONFIG_HOME/user-dirs.dirs (else
// ~/.config/user-dirs.dirs), only those that exist as folders; empty when the
// file is missing or is not an ordinary file (a pipe is never waited on).
// Only the whole lines of its first kMaxUserDirsBytes are read.
constexpr uint64_t kMaxUserDirsBytes = 64 * 1024;
std::vector<UserFolder> XdgUserFolders();

// The home folder ($HOME, else the password database's); empty when unknown.
std::string HomeFolder();

}  // namespace qrl
