#pragma once
// Finding the saved maps that draw from a tile set, so that a change that
// renumbers its tiles can name the ones it would not reach.
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace qrl {

// The most project files looked in for the maps that use a tile set.
constexpr size_t kMostTileSetUserCandidates = 200;

// Where to look for the saved maps that draw from the tile set saved at
// `tileSetPath`: the files of `known` (recent files, maps opened or saved
// this session; any that aren't ".qrx" are dropped), then the project files
// in the tile set's own folder (not its subfolders or the folders above),
// each once, at most `most` in all. Empty for a tile set never saved.
std::vector<std::filesystem::path> TileSetUserCandidates(const std::filesystem::path& tileSetPath,
                                                        const std::vector<std::filesystem::path>& known,
                                                        size_t most = kMostTileSetUserCandidates);

// The project files among `candidates` (".qrx", any case) that draw from the
// tile set saved at `tileSetPath` and are not among `openFiles`, in the
// order of `candidates`. A project counts when its map or one of its map
// layers names the tile set: by a path that leads to it, or, when that path
// leads nowhere, by its file name beside the project (as opening the project
// finds it). Files that can't be read are skipped. Empty for a tile set
// never saved (an empty path).
std::vector<std::filesystem::path> ClosedMapsUsingTileSet(const std::filesystem::path& tileSetPath,
                                                         const std::vector<std::filesystem::path>& openFiles,
                                                         const std::vector<std::filesystem::path>& candidates);

}  // namespace qrl
