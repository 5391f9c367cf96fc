#pragma once
#include <cstdint>
#include <vector>

#include "document/byte_io.h"
#include "document/document.h"
#include "document/session_state.h"

// The blocks of a project file, each written and read by its own file. The
// container (project_file.cpp) calls them in the order of the file. Readers
// follow the rules of ByteReader: damage only clears `in.ok`, every count is
// bounded by the bytes left before anything is allocated, and a field that a
// file of `version` lacks keeps its default.

namespace qrl {

// Machine and screen mode (blocks 1 and 2).
void WriteMachineBlock(std::vector<uint8_t>& out, const Document& doc);
// Reads the machine and screen mode into the two values given; the caller
// checks `in.ok` and the picture size.
void ReadMachineBlock(ByteReader& in, uint32_t version, SystemProfile& machine, ScreenMode& mode);

// Palettes, see-through colour, cycles and bank colours (blocks 3 and 4).
void WritePaletteBlocks(std::vector<uint8_t>& out, const Document& doc);
// Returns false with the message in `error` for the faults that name the
// palette ("The file is damaged (bad palette)." and the like); other damage
// only clears `in.ok`.
bool ReadPaletteBlocks(ByteReader& in, uint32_t version, Document& doc, std::string& error);

// Layers with their pixels, objects and adjustment settings (block 5).
void WriteLayersBlock(std::vector<uint8_t>& out, const Document& doc);
// False with the message in `error` ("The file is damaged (bad layer count)."
// or "The file is damaged or incomplete.").
bool ReadLayersBlock(ByteReader& in, uint32_t version, Document& doc, std::string& error);

// Frames (block 6, bit 3) and sprites (block 6, bit 4).
void WriteFramesBlock(std::vector<uint8_t>& out, const Document& doc);
void ReadFramesBlock(ByteReader& in, uint32_t version, Document& doc);
void WriteSpritesBlock(std::vector<uint8_t>& out, const Document& doc);
void ReadSpritesBlock(ByteReader& in, uint32_t version, Document& doc);

// Cel source boxes, names, outlines and borders (blocks 10 to 13), and layer
// opacity and blend mode (block 14), all kept in the document.
void WriteCelBlocks(std::vector<uint8_t>& out, const Document& doc);
void ReadCelBlocks(ByteReader& in, uint32_t version, Document& doc);
void WriteLayerBlendBlock(std::vector<uint8_t>& out, const Document& doc);
void ReadLayerBlendBlock(ByteReader& in, uint32_t version, Document& doc);

// Tile map and map layers (block 6, bit 2).
void WriteTileMapBlock(std::vector<uint8_t>& out, const SavedSessionState& state);
void ReadTileMapBlock(ByteReader& in, uint32_t version, SavedSessionState& state);

// Blocks 7 to 23 apart from the cel and blend blocks above: HAM, copper, 3D
// models, wrap-around, property texts, terrain sets, reference images, object
// templates, the palette kept from before true colour, the palette lock, tile
// animations and tile collision objects. The container writes and reads
// blocks 10 to 14 itself between block 9 and block 15, so these come in two
// halves: blocks 7 to 9, then blocks 15 to 23. `state` may be null.
void WriteLaterBlocks(std::vector<uint8_t>& out, const Document& doc, const SavedSessionState* state);
void ReadLaterBlocks(ByteReader& in, uint32_t version, Document& doc, SavedSessionState* state);
void WriteLastBlocks(std::vector<uint8_t>& out, const Document& doc, const SavedSessionState* state);
void ReadLastBlocks(ByteReader& in, uint32_t version, Document& doc, SavedSessionState* state);

}  // namespace qrl
