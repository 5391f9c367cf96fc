#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/byte_io.h"
#include "document/document.h"
#include "document/session_state.h"

// The blocks of a project file, each written and read by its own file. The
// container (project_file.cpp) calls them in the order of the file. Readers
// follow the rules of ByteReader: damage only clears `in.ok`, every count is
// bounded by the bytes left before anything is allocated, and a field that a
// file of `version` lacks keeps its default. Writers write only what the
// reader reads back: a value the reader would refuse is never written.

namespace qrl {

// ---------------------------------------------------------------------------
// Blocks 1 and 2: machine, screen mode and picture size (project_palettes.cpp)

void WriteMachineBlocks(ByteSink& out, const Document& doc);
// Reads the machine and the screen mode into fresh records; `mode.width` and
// `mode.height` receive the picture's size. The caller checks `in.ok` and the
// size.
void ReadMachineBlocks(ByteReader& in, uint32_t version, SystemProfile& machine, ScreenMode& mode);

// ---------------------------------------------------------------------------
// Blocks 3 and 4: palettes, see-through colour, cycles, bank colours

// Every palette is written with the longest palette's colour count (at least
// 1, at most 256): shorter ones are padded with black, so that no colour of
// any set shifts into the next.
void WritePaletteBlocks(ByteSink& out, const Document& doc);
// Replaces `palettes`. False with "The file is damaged (bad palette).", "...
// (bad palette sets)." or "... (bad bank colours)." in `error`; any other
// damage only clears `in.ok`.
bool ReadPaletteBlocks(ByteReader& in, uint32_t version, std::vector<Palette>& palettes,
                       uint8_t& seeThrough, std::string& error);

// ---------------------------------------------------------------------------
// Block 5 and block 14: layers, their objects and adjustment settings
// (project_layers.cpp)

// The layers the file holds: the document's first 32 (the reader's limit).
// A document without layers is written with one blank layer.
std::vector<const Layer*> WrittenLayers(const Document& doc);

void WriteLayersBlock(ByteSink& out, const Document& doc);
// Reads `count` layer records into the document (which must hold no layers),
// giving them new ids in file order. False with "The file is damaged or
// incomplete." when the reader is not ok at the end of the layers. The first
// layer's colour numbers go into the memory of `spare` (a plane the caller
// has no more use for), which then needs no fresh memory.
bool ReadLayerRecords(ByteReader& in, uint32_t version, Document& doc, uint32_t count,
                      std::string& error, std::vector<uint8_t> spare = {});

// An object list: u16 count and the objects, bottom first.
void PutLayerObjects(ByteSink& out, const std::vector<LayerObject>& objects);
// Appends the objects read to `objects`, stopping at the first that begins
// with the reader not ok.
void ReadLayerObjects(ByteReader& in, std::vector<LayerObject>& objects, uint32_t version);

// The stored part of an adjustment layer's settings.
void PutFilterSettings(ByteSink& out, const FilterSettings& settings);
// Reads into `settings`, which should start at the record's defaults.
void ReadFilterSettings(ByteReader& in, FilterSettings& settings, uint32_t version);

// Block 14 (from version 46): opacity and blend mode of the layers that have
// other than 255 and Normal.
void WriteLayerBlendBlock(ByteSink& out, const Document& doc);
void ReadLayerBlendBlock(ByteReader& in, Document& doc);

// ---------------------------------------------------------------------------
// Block 6, bits 3 and 4, and blocks 10 to 13: frames, sprites and the cel
// fields of later versions (project_frames.cpp)

// True when the frames sub-block is written: two or more frames, or one
// frame that differs from the one a new document has (its own palette, or a
// duration other than 100 ms).
bool FramesBlockNeeded(const Document& doc);
void WriteFramesBlock(ByteSink& out, const Document& doc);
// Replaces the document's frames; needs the layers read first.
void ReadFramesBlock(ByteReader& in, uint32_t version, Document& doc);

// True when the sprites sub-block is written: the document has sprites, or
// a sprite frame rate or hardware other than a new document's.
bool SpritesBlockNeeded(const Document& doc);
void WriteSpritesBlock(ByteSink& out, const Document& doc);
void ReadSpritesBlock(ByteReader& in, uint32_t version, Document& doc);

// Cel source boxes (from 39), names (42), outlines (43) and borders (44).
void WriteCelBlocks(ByteSink& out, const Document& doc);
void ReadCelBlocks(ByteReader& in, uint32_t version, Document& doc);

// ---------------------------------------------------------------------------
// Block 6, the canvas's saved state (session_state.cpp)

// Stencil (bit 0).
void WriteStencilBlock(ByteSink& out, const SavedSessionState& state);
void ReadStencilBlock(ByteReader& in, SavedSessionState& state);
// Selection (bit 1). The writer clips the selection to the picture; it
// returns false, writing nothing, when nothing selected lies inside it.
bool SelectionBlockNeeded(const SavedSessionState& state, const Document& doc);
void WriteSelectionBlock(ByteSink& out, const SavedSessionState& state,
                         const Document& doc);
void ReadSelectionBlock(ByteReader& in, SavedSessionState& state, int32_t width, int32_t height);
// Colour mixer (bit 7).
bool MixerBlockNeeded(const SavedSessionState& state);
void WriteMixerBlock(ByteSink& out, const SavedSessionState& state);
void ReadMixerBlock(ByteReader& in, SavedSessionState& state);
// View layouts (bit 6). Hidden layers are written as the ids the layers get
// when the file is read back (their position + 1); ids of layers the
// document no longer has are left out. The reader keeps only ids of layers
// it read, brings the zoom into the zoom levels and the palette set into the
// document's sets.
void WriteViewLayoutsBlock(ByteSink& out, const SavedSessionState& state,
                           const Document& doc);
void ReadViewLayoutsBlock(ByteReader& in, SavedSessionState& state, const Document& doc);
// Embedded projects (bit 5).
void WriteEmbeddedBlock(ByteSink& out, const SavedSessionState& state);
void ReadEmbeddedBlock(ByteReader& in, SavedSessionState& state);

// ---------------------------------------------------------------------------
// Blocks written by their own files (project_tilemap.cpp,
// project_later_blocks.cpp).

// Tile map and map layers (block 6, bit 2, set when the state's tile map
// has cells).
void WriteTileMapBlock(ByteSink& out, const SavedSessionState& state);
void ReadTileMapBlock(ByteReader& in, uint32_t version, SavedSessionState& state);

// The blocks after the session-state area come in two runs around the cel
// and blend blocks (10 to 14), which the container writes itself:
//   WriteLaterBlocks / ReadLaterBlocks: blocks 7 to 9 (HAM, copper, 3D-model
//   assets);
//   WriteLastBlocks / ReadLastBlocks: blocks 15 to 24 (wrap-around, property
//   texts, terrain sets, reference images, object templates, the palette kept
//   from before true colour, the palette lock, tile animations, tile
//   collision objects, the palettes' alphas).
// Each reader gates its blocks and fields by `version` itself. `state` may be
// null when writing; ReadProject always passes one (its own, moved into the
// caller's only after a read without damage).
void WriteLaterBlocks(ByteSink& out, const Document& doc, const SavedSessionState* state);
void ReadLaterBlocks(ByteReader& in, uint32_t version, Document& doc, SavedSessionState* state);
void WriteLastBlocks(ByteSink& out, const Document& doc, const SavedSessionState* state);
void ReadLastBlocks(ByteReader& in, uint32_t version, Document& doc, SavedSessionState* state);

}  // namespace qrl
