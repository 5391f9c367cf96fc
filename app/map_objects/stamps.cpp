// The user's stamps and quick stamps. See app/map_objects/stamps.h.
#include "app/map_objects/stamps.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "app/map_objects/map_objects_module.h"
#include "app/content_kind.h"
#include "app/edit_state.h"
#include "app/session.h"
#include "document/tile_set_assets.h"
#include "platform/folders.h"
#include "platform/safe_file.h"

namespace qrl {

namespace {

namespace fs = std::filesystem;

// Reads the stamp list from disk, writes it back and answers questions about stamps for the map
// objects module. ReadStampsFile empties the library and then fills it or leaves a note; a note
// goes with keepOldFile, which makes the next WriteStampsFile move the old file aside before it
// writes. LoadStamps and SaveStamps wrap these two with the user-data path and the user's
// messages. FindStamp loads the list on first need, so code that reads the list directly must have
// it loaded already. The remaining functions work out texts and variations and leave the library
// unchanged.
bool OnlyBlanks(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes)
    if (b != ' ' && b != '\t' && b != '\r' && b != '\n') return false;
  return true;
}

// A name beside `path` that nothing holds yet, for the unread file.
fs::path FreeKeepName(const fs::path& path) {
  std::error_code ec;
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? "stamps.unread.json" : "stamps.unread-" + std::to_string(n) + ".json";
    const fs::path candidate = path.parent_path() / name;
    // The link itself is looked at, not its target, so a broken link also counts as a taken name.
    if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
  }
  // After 999 taken names the empty path makes WriteStampsFile fail before it touches the old
  // file.
  return {};
}

}  // namespace

fs::path StampsFilePath() { return UserDataDir() / kStampsFileName; }

void ReadStampsFile(const fs::path& path, StampLibrary& library) {
  // Set before anything can fail: a file that can't be read also counts as this run's one read,
  // and FindStamp doesn't try again.
  library.loaded = true;
  library.list.clear();
  library.readNote.clear();
  library.keepOldFile = false;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return;
  const auto tooLarge = [&library] {
    library.readNote = "stamps.json is larger than " + std::to_string(kMostStampsFileBytes >> 20) +
                       " MB, so it wasn't read; it is kept as it is.";
    library.keepOldFile = true;
  };
  // The size is asked first so that a huge file isn't read at all. When the size can't be had, the
  // checks after the read decide.
  if (const uintmax_t size = fs::file_size(path, ec); !ec && size > kMostStampsFileBytes) return tooLarge();
  std::vector<uint8_t> bytes;
  std::string error;
  // One byte past the limit tells a file that is too large from one that fits.
  if (!ReadFileBytes(path, bytes, error, kMostStampsFileBytes + 1)) {
    library.readNote = "stamps.json couldn't be opened, so there are no stamps this run; it is kept as it is.";
    library.keepOldFile = true;
    return;
  }
  if (bytes.size() > kMostStampsFileBytes) return tooLarge();
  // A blank file holds nothing to lose, so it gets no note and the next save simply replaces it.
  if (OnlyBlanks(bytes)) return;
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  size_t skipped = 0;
  if (!StampsFromJson(text, library.list, &skipped)) {
    library.readNote = "stamps.json isn't a stamps file that can be read, so there are no stamps this run; "
                       "it is kept as it is.";
    library.keepOldFile = true;
    return;
  }
  // The stamps that could be read stay in the list. Saving that list over the file would lose the
  // skipped ones, hence keepOldFile.
  if (skipped > 0) {
    library.readNote = std::to_string(skipped) + (skipped == 1 ? " stamp or variation" : " stamps or variations") +
                       " in stamps.json couldn't be read and were left out; the file is kept as it is.";
    library.keepOldFile = true;
  }
}

bool WriteStampsFile(const fs::path& path, StampLibrary& library, std::string& message, std::string& keptAs) {
  message.clear();
  keptAs.clear();
  std::error_code ec;
  // The flag alone isn't enough: the file may have been removed since it was read, and then there
  // is nothing to move.
  if (library.keepOldFile && fs::exists(fs::symlink_status(path, ec))) {
    const fs::path kept = FreeKeepName(path);
    if (kept.empty()) {
      message = "stamps.json couldn't be written.";
      return false;
    }
    fs::rename(path, kept, ec);
    if (ec) {
      message = "stamps.json couldn't be written.";
      return false;
    }
    keptAs = kept.filename().string();
  }
  std::string error;
  if (!WriteFileSafely(path, StampsToJson(library.list), error)) {
    message = "stamps.json couldn't be written.";
    // The old file is whole under its kept name; a later save must not move
    // the next file aside again.
    if (!keptAs.empty()) library.keepOldFile = false;
    return false;
  }
  // From here the file holds what the list holds, so later saves replace it without moving it
  // aside.
  library.keepOldFile = false;
  return true;
}

std::string StampSaveName(const StampLibrary& library) {
  const std::string typed(library.typedName, strnlen(library.typedName, sizeof library.typedName));
  // A typed name is used even when a stamp has it; only the made-up names below avoid the ones
  // taken.
  if (!typed.empty()) return typed;
  // "Stamp " and one more than the count, or the next number no stamp has,
  // so that an unnamed save never replaces a stamp.
  for (size_t n = library.list.size() + 1;; ++n) {
    const std::string name = "Stamp " + std::to_string(n);
    bool taken = false;
    for (const Stamp& stamp : library.list) taken = taken || stamp.name == name;
    if (!taken) return name;
  }
}

std::string StampRowLabel(const Stamp& stamp) {
  const TileBrush first = stamp.variations.empty() ? TileBrush{} : stamp.variations.front();
  const size_t n = stamp.variations.size();
  return stamp.name + "  (" + std::to_string(first.width) + " x " + std::to_string(first.height) +
         (n >= 2 ? ", " + std::to_string(n) + " variations" : "") + ")";
}

bool StampRowSelected(const Stamp& stamp, const TileBrush& brush, bool randomTilesActive) {
  // A plain brush has an empty name, which would otherwise match a stamp with an empty name.
  return !randomTilesActive && !brush.name.empty() && brush.name == stamp.name;
}

void MapObjectModule::LoadStamps() {
  ReadStampsFile(StampsFilePath(), stampLibrary);
  if (!stampLibrary.readNote.empty()) context_.SetStatus(stampLibrary.readNote);
}

bool MapObjectModule::SaveStamps(std::string& message) {
  std::string keptAs;
  if (!WriteStampsFile(StampsFilePath(), stampLibrary, message, keptAs)) return false;
  if (!keptAs.empty()) {
    message = "The old stamps.json is kept as \"" + keptAs + "\".";
    // The earlier note said the file is kept as it is, which no longer holds after the rename.
    stampLibrary.readNote = "The stamps.json that couldn't be read whole is kept as \"" + keptAs + "\".";
  }
  return true;
}

Stamp* MapObjectModule::FindStamp(const std::string& name) {
  // The pointer given back points into the list's vector, so adding or deleting a stamp makes it
  // invalid.
  if (!stampLibrary.loaded) LoadStamps();
  for (Stamp& stamp : stampLibrary.list)
    if (stamp.name == name) return &stamp;
  return nullptr;
}

TileBrush MapObjectModule::BrushVariationAt(const TileBrush& brush, int32_t x, int32_t y) const {
  // The same counter and cell give the same variation again; the choice changes once the counter
  // moves on.
  return BrushVariationFor(brush, edit_.randomTileCounter, uint32_t(x), uint32_t(y));
}

std::string MapObjectModule::StampBrushProblem() const {
  if (edit_.RandomTilesActive()) return "the brush is random tiles: turn them off and pick up a brush.";
  if (edit_.tileBrush.cells.empty() || edit_.tileBrush.width < 1 || edit_.tileBrush.height < 1)
    return "there's no brush.";
  return {};
}

std::string MapObjectModule::StampTileSetNote(const Stamp& stamp) const {
  const Session* map = context_.ActiveSession();
  if (!map || !map->Kind().Has(ContentPart::Map)) return {};
  const int32_t highest = StampHighestTile(stamp);
  if (highest < 0) return {};
  const Document* tiles = map->Kind().Has(ContentPart::Map)
                              ? context_.TileSets().LayerTileSet(*map->map, map->map->activeLayer)
                              : nullptr;
  if (!tiles) return "This map's tile set isn't open: the stamp paints its tile numbers, shown once the tile set is.";
  const TileMap& grid = map->map->liveMap;
  // Only whole tiles count: a 64 x 24 picture with 8 x 8 tiles gives 8 * 3 = 24. The lower bound
  // of 1 prevents a division by zero.
  const int64_t count = int64_t(tiles->width / std::max(1, grid.ArtWidth())) *
                        (tiles->height / std::max(1, grid.ArtHeight()));
  // Tile numbers start at 0, so with 24 tiles the highest that fits is 23.
  if (highest < count) return {};
  return "The stamp uses tiles up to " + std::to_string(highest) + " but this map's tile set has " +
         std::to_string(count) + ": those cells get no picture.";
}

}  // namespace qrl
