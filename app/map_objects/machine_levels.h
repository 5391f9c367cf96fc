#pragma once
// Game levels kept in their machines' files: the "Open a game level" dialog's
// state for the run (MapObjectModule::openLevel, never saved) and the tile-set
// picture a read level's art becomes. The module's operations are in
// app/map_objects/machine_levels.cpp, the dialog in
// panels/map_objects/open_level_dialog.cpp.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mapobjects/block_format.h"
#include "mapobjects/level_records.h"

namespace qrl {

class Document;

struct OpenLevelDialog {
  bool open = false;
  BlockFormat format;       // an empty id becomes "sonic2" when the dialog opens
  int32_t layoutWidth = 0;  // placements across for layouts that don't keep it; 0 one long row
};

// The tile-set picture of a read level: 8 x 8 tiles, 16 a row, drawn from its
// art (or plain squares numbered by colour when it has none), its palette
// (or grey ramps of 16 steps a bank) as the first palette. At most 8192
// pixels tall (16,384 tiles): tiles past that are left out.
std::unique_ptr<Document> MakeLevelTileSet(const BlockFormat& format, const LevelFiles& level);

// A level's base path from a chosen file: the first of the endings that ends
// the path (and is shorter than it) cut off; the path itself when none does.
std::string LevelBaseFromPath(const std::string& path, const std::vector<std::string>& endings);

// Reads the whole file `path` into `bytes` through the platform's reader,
// which refuses a pipe or a device at once instead of waiting on it. False
// when it can't be read; then, for a file that is there, `problem` (when
// given) becomes the path and why ("...: Could not open the file. It is a
// pipe or a device, not a file.").
bool ReadWholeLevelFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* problem = nullptr);

}  // namespace qrl
