#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mapobjects/block_format.h"
#include "mapobjects/block_map.h"
#include "mapobjects/level_records.h"

namespace qrl {

// A block-map layer as its game keeps it: the blocks file (cell words), the
// one-palette-a-block file, the chunks file (block words), the layout files
// of the format's layout kind, the art and the palette, each packed as the
// format says. `layout` is the chunk grid when the format and the layer both
// have chunks, else the block grid; `background` (or null) a second layer's
// layout sharing the blocks and chunks; `art` (or null) the tile set and
// palette. Builds the files in memory only; never fails.
std::vector<MachineFile> WriteBlockMapFiles(const BlockFormat& format, const BlockMap& blocks, const BlockMap& chunks,
                                            const LayoutGrid& layout, const LayoutGrid* background,
                                            const LevelArt* art);

// Asks `reader` for base + `suffix` and unpacks it by the format's pack kind
// for that suffix. Missing: a required file sets "The <suffix> file isn't
// there."; an optional one fails quietly. Not unpackable: "The <suffix> file
// isn't <kind> data.". False on either.
bool ReadLevelFile(const BlockFormat& format, const LevelFileReader& reader, const std::string& suffix,
                   std::vector<uint8_t>& bytes, bool required, std::string& error);

// Cuts a layout down to its columns and rows up to its last used placement; a
// layout with none used keeps its size.
void TrimLayoutGrid(std::vector<BlockPlacement>& placements, int32_t& across, int32_t& down);

// Reads a level's files back into blocks, chunks, layouts, art and palette.
// `acrossHint` (1 or more) is the layout's width for layouts that don't keep
// it and Zelda's screens across. False with a sentence in `error` for a
// missing or damaged required file or a file that holds nothing; optional
// files (palettes, background, art, palette) may be missing. What is read
// grows with the files' sizes, but for the layouts a header or the hint
// sizes (at most 65535 x 32 placements a side); counts and pointers past a
// file's end read as zeros or are passed over, never read past it.
bool ReadBlockMapFiles(const BlockFormat& format, const LevelFileReader& reader, int32_t acrossHint,
                       LevelFiles& files, std::string& error);

}  // namespace qrl
