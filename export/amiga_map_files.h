#pragma once
// Finding and reading the files of an Ame or Tame map in its folder, whatever
// the case of their names, and the picture a read map's tiles become.
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/document.h"
#include "export/amiga_maps.h"

namespace qrl {

// A folder's regular files: the name in UTF-8 with A-Z lower-cased, to the
// full path. Of two names that differ only in case, the one listed later
// wins. A folder that cannot be listed gives an empty listing.
using FolderListing = std::map<std::string, std::filesystem::path>;
FolderListing ListFolderFiles(const std::filesystem::path& folder);

// True when the file is an Ame or Tame map file whose needed siblings lie
// beside it (an Ame Chr map always is). Never reports anything.
bool FindAmigaMapFiles(const std::filesystem::path& path);

// Reads the listed file of that (lower-case) name whole; false when it is not
// listed or cannot be opened.
bool ReadListedFile(const FolderListing& listing, const std::string& name, std::vector<uint8_t>& bytes);

// The decoder of Ame's IFF ILBM and Degas tile pictures: a palette picture's
// size, its first layer's colour numbers and its first palette.
AmigaPictureDecoder NativeAmigaPictures();

// The tiles of a read map as one picture: 20 tiles a row on a 320-pixel-wide
// "Tiles 16 x 16" screen of the Amiga (OCS), its palette the map's (at least
// 16 colours), one layer "Tiles".
std::unique_ptr<Document> AmigaTileSetDocument(const AmigaMap& map);

}  // namespace qrl
