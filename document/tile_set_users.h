#pragma once
// Finding the saved maps that draw from a tile set, so that a change that
// renumbers its tiles can name the ones it would not reach.
#include <filesystem>
#include <string>
#include <vector>

namespace qrl {

// The project files (".qrx", any case) that draw from the tile set saved at
// `tileSetPath` and are not among `openFiles`. A project only opens tile sets
// in its own folder or below it, so only the tile set's folder and the
// folders above it are looked in (not their subfolders). A project counts
// when its map or one of its map layers names the tile set: by a path that
// leads to it, or, when that path leads nowhere, by its file name beside the
// project (as opening the project finds it). Files that can't be read are
// skipped. Empty for a tile set never saved (an empty path).
std::vector<std::filesystem::path> ClosedMapsUsingTileSet(const std::filesystem::path& tileSetPath,
                                                         const std::vector<std::filesystem::path>& openFiles);

}  // namespace qrl
