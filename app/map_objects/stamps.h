#pragma once
// The user's stamps: the list kept in "stamps.json" in the user-data folder,
// read once a run on first need and written whole after every change, and the
// nine quick-stamp slots kept for the run only. The map objects module holds
// one StampLibrary (MapObjectModule::stampLibrary) and its operations
// (app/map_objects/stamps.cpp); the panel section is
// panels/map_objects/stamps_panel.cpp and the commands
// appcmd/maps/stamp_commands.cpp.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tileset/stamp.h"

namespace qrl {

constexpr const char* kStampsFileName = "stamps.json";
// A stamps file larger than this is not read (nor replaced): no real list of
// stamps comes near it, and reading one would hold the program up.
constexpr uint64_t kMostStampsFileBytes = 32ull * 1024 * 1024;

struct StampLibrary {
  std::vector<Stamp> list;  // in the order they were first saved
  bool loaded = false;      // read from the file this run (at most once)
  std::array<TileBrush, 9> quick;  // slots 1 to 9 at 0 to 8
  std::array<bool, 9> quickFilled{};
  char typedName[64] = {};  // the panel's name field

  // Why the file was not read whole ("" when it was, or was missing): shown
  // once in the status line and with the listing.
  std::string readNote;
  // The file on disk holds what the list doesn't (it couldn't be read, or
  // part of it was skipped): the next save first moves it aside.
  bool keepOldFile = false;
};

// The stamps file in the user-data folder.
std::filesystem::path StampsFilePath();

// Reads the stamps file at `path` into `library.list` and marks it loaded.
// A missing or empty file gives no stamps and no note; a file too large, one
// that can't be opened, one that isn't a stamps file and one with parts
// skipped give a note and set keepOldFile.
void ReadStampsFile(const std::filesystem::path& path, StampLibrary& library);

// Writes the whole list to `path` through the safe writer. When keepOldFile
// is set and the file exists, it is first renamed to a free name beside it
// ("stamps.unread.json", "stamps.unread-2.json", ...), given in `keptAs`.
// False with "stamps.json couldn't be written." in `message` when either
// step fails; the file on disk is then as it was.
bool WriteStampsFile(const std::filesystem::path& path, StampLibrary& library, std::string& message,
                     std::string& keptAs);

// The Stamps panel's texts, kept here so they are checked without a window:
// the name "Save brush" uses (the typed name, else "Stamp " and one more than
// the number of stamps, or the next number free), a stamp's row ("Rocks  (3 x
// 2, 4 variations)") and whether the row shows as the brush (the brush has
// the stamp's name, which is not empty, and random tiles are off).
std::string StampSaveName(const StampLibrary& library);
std::string StampRowLabel(const Stamp& stamp);
bool StampRowSelected(const Stamp& stamp, const TileBrush& brush, bool randomTilesActive);

}  // namespace qrl
