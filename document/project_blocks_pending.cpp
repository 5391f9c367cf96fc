// Placeholders for the tile-map and later blocks until their own files exist.
#include "document/project_blocks.h"

namespace qrl {

void WriteTileMapBlock(std::vector<uint8_t>&, const SavedSessionState&) {}
void ReadTileMapBlock(ByteReader&, uint32_t, SavedSessionState&) {}
void WriteLaterBlocks(std::vector<uint8_t>&, const Document&, const SavedSessionState*) {}
void ReadLaterBlocks(ByteReader&, uint32_t, Document&, SavedSessionState*) {}
void WriteLastBlocks(std::vector<uint8_t>&, const Document&, const SavedSessionState*) {}
void ReadLastBlocks(ByteReader&, uint32_t, Document&, SavedSessionState*) {}

}  // namespace qrl
