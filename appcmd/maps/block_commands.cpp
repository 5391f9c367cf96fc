// The block-map commands that build and edit a block map: block.make,
// block.clear, block.info, block.place, block.break, block.from_cells,
// block.set, block.chunks, block.unchunk and block.share. Each change is one
// undo step that swaps the map's layer records, cells included. And
// block.brush, the block or chunk the map tools paint with (no step: the
// map doesn't change).
#include <algorithm>
#include <string>

#include "app/map_objects/block_painting.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/map_layers.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/session.h"
#include "appcmd/command_parts.h"
#include "appcmd/maps/map_object_groups.h"
#include "mapobjects/block_builder.h"

namespace qrl::appcmd {

namespace {

using cmd::Args;
using cmd::Result;

// The active canvas's active layer record, the layer list made first.
MapLayerInfo& BcLayer(Session& s) {
  // Makes sure the list has an active entry before it is indexed. The returned reference points
  // into the layers vector, so it holds only while nothing adds or removes layers.
  EnsureMapLayer(s);
  return s.map->layers[size_t(s.map->activeLayer)];
}

// A chunk size of at least 1 x 1 is what marks a layer as grouped, not the number of chunks.
// Assigning a fresh BlockMap to the chunks is how the commands here ungroup it.
bool BcHasChunks(const MapLayerInfo& layer) { return layer.chunks.width >= 1 && layer.chunks.height >= 1; }

// The most blocks (or chunks) a command may make for the layer's format.
int32_t BcMost(const BlockFormat& f, bool chunks) {
  // The format keeps separate limits for blocks and chunks, and separate rules on whether number 0
  // is spent on an empty one.
  const int32_t most = chunks ? f.mostChunks : f.mostBlocks;
  // A layer with no format, or a format that states no limit, gets 65536.
  if (f.id.empty() || most <= 0) return 65536;
  const bool zeroEmpty = chunks ? f.chunkZeroEmpty : f.blockZeroEmpty;
  // A format whose number 0 means empty has one number fewer to give out: a most of 256 leaves
  // 255. The floor of 1 keeps a most of 1 from becoming 0.
  return std::max(1, most - (zeroEmpty ? 1 : 0));
}

// Joins a count to its label; the label brings its own leading space and punctuation, as in "
// blocks, ".
std::string BcMeasured(int64_t n, const char* what) { return std::to_string(n) + what; }

// Called after a command has written cells of the live map in places it doesn't track one by one.
// It marks the active layer's whole grid changed and counts one edit.
void BcMarkWhole(Session& s) {
  const TileMap& m = s.map->liveMap;
  // The rectangle's far corner is inclusive, hence the minus 1: a 32 x 28 map is marked from (0,
  // 0) to (31, 27).
  MarkMapLayerChanged(*s.map, s.map->activeLayer, IntRect{0, 0, m.width - 1, m.height - 1});
  ++s.editCounter;
}

// The options of block.make and block.chunks: sizes, flips, palettes and
// spot changes from the arguments, the most the layer's format allows.
BlockMakeOptions BcMakeOptions(const Session& s, const MapLayerInfo& layer, const Args& a, bool chunks) {
  // Width and height are taken as the command gives them: cells for block.make, blocks for
  // block.chunks. Only the limit depends on `chunks` here.
  BlockMakeOptions o;
  o.width = a.Int("w");
  o.height = a.Int("h");
  o.flips = a.Bool("flips");
  o.palettes = a.Bool("palettes");
  o.spots = a.Int("spots");
  o.banks = BlockPaletteBanks(s);
  o.label = std::string("Block");
  o.most = BcMost(layer.blockFormat, chunks);
  return o;
}

// Cuts the live map into blocks and puts the result in the layer record, replacing any blocks and
// placements it had. The new set is built in locals first and moved in once it is complete. The
// cells are only read.
Result MakeCommand_(const MapCommandParts& parts, const Args& a) {
  Session& s = *parts.context.ActiveSession();
  MapLayerInfo& layer = BcLayer(s);
  const BlockMakeOptions o = BcMakeOptions(s, layer, a, false);
  BlockMap blocks;
  std::vector<BlockPlacement> placements;
  MakeBlockMap(s.map->liveMap, o, blocks, placements);
  layer.blocks = std::move(blocks);
  layer.blockPlacements = std::move(placements);
  // The old chunks name blocks by number, and those numbers mean nothing in the new set, so the
  // chunks and their placements go too.
  layer.chunks = BlockMap{};
  layer.chunkPlacements.clear();
  BlockPainting& bp = parts.objects.blockPainting;
  // With the chunks gone there is nothing for a chunk brush to paint, so the tools leave chunk
  // mode. Whether they paint with blocks at all stays as it was.
  bp.paintChunks = false;
  bp.checkShown = false;
  // The brush must name a block of the new set: the first one, without flips, palette add or
  // attributes, or -1 when the map gave no blocks. This reads layer.blocks because the local has
  // been moved from.
  bp.blockBrush = BlockPlacement{layer.blocks.blocks.empty() ? -1 : 0, 0, 0, 0, 0};
  const BlockMapStats m = MeasureBlockMap(s.map->liveMap, layer.blocks, layer.blockPlacements, BlockPaletteBanks(s));
  return Result::Ok(BcMeasured(m.blockCount, " blocks, ") + BcMeasured(m.placementCount, " placements, ") +
                    BcMeasured(m.spotChanges, " spot changes; ") + std::to_string(m.totalBytes) + " bytes against " +
                    std::to_string(m.flatBytes) + " flat.");
}

// Empties the block and chunk records of the active layer. The cells and the layer's block format
// aren't touched, so a later block.make still works to that format's limits.
Result ClearCommand(const MapCommandParts& parts, const Args&) {
  Session& s = *parts.context.ActiveSession();
  MapLayerInfo& layer = BcLayer(s);
  layer.blocks = BlockMap{};
  layer.blockPlacements.clear();
  layer.chunks = BlockMap{};
  layer.chunkPlacements.clear();
  BlockPainting& bp = parts.objects.blockPainting;
  // Every block painting mode goes off at once, since none has a set left to work with. The
  // brushes keep their numbers, and block.make gives the block brush a new one.
  bp.paintBlocks = bp.paintChunks = bp.checkShown = false;
  return Result::Ok();
}

// Answers with one line of name=value pairs. The order is fixed, and the chunk values appear only
// when the layer has chunks.
Result InfoCommand(const MapCommandParts& parts, const Args&) {
  Session& s = *parts.context.ActiveSession();
  const MapLayerInfo& layer = BcLayer(s);
  const bool chunks = BcHasChunks(layer);
  // The chunk records are handed over even when empty, so that the byte total takes them in where
  // there are any.
  const BlockMapStats m = MeasureBlockMap(s.map->liveMap, layer.blocks, layer.blockPlacements, BlockPaletteBanks(s),
                                          &layer.chunks, &layer.chunkPlacements);
  std::string text = "blocks=" + std::to_string(m.blockCount) + " size=" + std::to_string(layer.blocks.width) + "x" +
                     std::to_string(layer.blocks.height) + " placements=" + std::to_string(m.placementCount) +
                     " spots=" + std::to_string(m.spotChanges);
  if (chunks)
    text += " chunks=" + std::to_string(m.chunkCount) + " chunksize=" + std::to_string(layer.chunks.width) + "x" +
            std::to_string(layer.chunks.height) + " chunkplacements=" + std::to_string(m.chunkPlacementCount) +
            " blockspots=" + std::to_string(m.blockSpotChanges);
  // A layer without a format id is reported as "free", the same test by which BcMost gives it the
  // general limit.
  text += " format=" + (layer.blockFormat.id.empty() ? std::string("free") : layer.blockFormat.id);
  text += " bytes=" + std::to_string(m.totalBytes) + " flat=" + std::to_string(m.flatBytes);
  return Result::Ok(text);
}

// The refusal of block `block` (-1: none) of the layer's blocks, or with
// `chunk` of its chunks; empty when it is there.
std::string BcNoSuchBlock(const MapLayerInfo& layer, bool chunk, int32_t block) {
  // Asked for a chunk on a layer without any, even -1 is refused, so this test comes before the
  // count.
  if (chunk && !BcHasChunks(layer)) return "The layer has no chunks (block.chunks groups its blocks into some).";
  const int32_t count = int32_t(chunk ? layer.chunks.blocks.size() : layer.blocks.blocks.size());
  // Numbers run from 0 to count - 1: of 3 blocks, 2 passes and 3 is refused. -1 is below any
  // count, so "none" passes here, and the commands' parameter range stops anything lower.
  if (block < count) return {};
  return "There are " + std::to_string(count) + (chunk ? " chunks (0 up)." : " blocks (0 up).");
}

// Places through the same painting path as the map tools: it sets the brush and modes for this one
// call, paints the rectangle, then puts the user's own brush and modes back.
Result PlaceCommand(const MapCommandParts& parts, const Args& a) {
  Session& s = *parts.context.ActiveSession();
  const MapLayerInfo& layer = BcLayer(s);
  const bool chunk = a.Bool("chunk");
  const int32_t block = a.Int("block");
  if (std::string why = BcNoSuchBlock(layer, chunk, block); !why.empty()) return Result::Fail(why);
  BlockPainting& bp = parts.objects.blockPainting;
  // All four values are saved before any is changed. Otherwise a block.place from a script or
  // macro would leave the user's tools painting with its block.
  const bool paintBlocks = bp.paintBlocks, paintChunks = bp.paintChunks;
  const BlockPlacement blockBrush = bp.blockBrush, chunkBrush = bp.chunkBrush;
  // The whole placement comes from the arguments, so no flip, palette add or attribute of the
  // user's brush gets into it. The registered ranges of 0 to 255 keep the palette and attribute
  // casts from cutting anything off.
  const BlockPlacement p{block, uint8_t(a.Bool("flipx")), uint8_t(a.Bool("flipy")), uint8_t(a.Int("palette")),
                         uint8_t(a.Int("attr"))};
  (chunk ? bp.chunkBrush : bp.blockBrush) = p;
  // Chunk mode is used on top of block mode, not in place of it: both are on for a chunk, only the
  // first for a block.
  bp.paintBlocks = true;
  bp.paintChunks = chunk;
  const int32_t x = a.Int("x"), y = a.Int("y");
  // The far corner is inclusive: x 3 with w 2 ends at 4. The sums are made in 64 bits so they
  // can't overflow, and are then clamped to what a Point holds.
  const int64_t x1 = int64_t(x) + a.Int("w") - 1, y1 = int64_t(y) + a.Int("h") - 1;
  const Point corner{int32_t(std::min<int64_t>(x1, INT32_MAX)), int32_t(std::min<int64_t>(y1, INT32_MAX))};
  // The coordinates count placements, in blocks or in chunks according to the mode set above, not
  // cells.
  parts.objects.PlaceBlocksInRect(s, Point{x, y}, corner, true);
  // The painting journal is replaced by one made from the map as it stands after the placing, so
  // what this call did isn't carried over into later painting.
  bp.journal = CellJournal::For(s.map->liveMap);
  // The restoring has to come after the placing, which reads the brush and modes set above.
  // Nothing returns in between, so it is always reached.
  bp.paintBlocks = paintBlocks;
  bp.paintChunks = paintChunks;
  bp.blockBrush = blockBrush;
  bp.chunkBrush = chunkBrush;
  return Result::Ok();
}

// Unlike block.place, this changes the tools' state for good and touches no cells or placements.
Result BrushCommand(const MapCommandParts& parts, const Args& a) {
  Session& s = *parts.context.ActiveSession();
  const MapLayerInfo& layer = BcLayer(s);
  const bool chunk = a.Bool("chunk");
  const int32_t block = a.Int("block");
  if (std::string why = BcNoSuchBlock(layer, chunk, block); !why.empty()) return Result::Fail(why);
  BlockPainting& bp = parts.objects.blockPainting;
  (chunk ? bp.chunkBrush : bp.blockBrush).block = block;
  // Choosing a brush also turns block painting on, and picks block or chunk mode to match. Only
  // the number was replaced above, so the flips, palette add and attributes set earlier stay with
  // the brush.
  bp.paintBlocks = true;
  bp.paintChunks = chunk;
  return Result::Ok();
}

// Resets placements in the layer record only. The cells they had written stay in the map, so the
// picture looks the same while those cells no longer follow a block.
Result BreakCommand(const MapCommandParts& parts, const Args& a) {
  Session& s = *parts.context.ActiveSession();
  MapLayerInfo& layer = BcLayer(s);
  int32_t across = 0, down = 0;
  // Gives the size of the placement grid for this map, which bounds the loops and is the row
  // length for the index below.
  layer.blocks.GridSize(s.map->liveMap.width, s.map->liveMap.height, across, down);
  const int64_t x = a.Int("x"), y = a.Int("y");
  int32_t count = 0;
  // The loops stop at the rectangle's end or the grid's edge, whichever comes first, so a
  // rectangle reaching past the map is cut down to it. With 64-bit counters, y plus h can't
  // overflow.
  for (int64_t row = y; row < y + a.Int("h") && row < down; ++row)
    for (int64_t col = x; col < x + a.Int("w") && col < across; ++col) {
      // Placements are stored row by row: in a grid 10 across, column 3 of row 2 is number 23.
      const size_t i = size_t(row) * size_t(across) + size_t(col);
      // Places beyond the stored list and those that are plain cells already are passed over, so
      // the count tells how many placements really changed.
      if (i >= layer.blockPlacements.size() || layer.blockPlacements[i].block < 0) continue;
      layer.blockPlacements[i] = BlockPlacement{};
      ++count;
    }
  return Result::Ok(std::to_string(count) + " placements made plain cells.");
}

// Copies a block's size of cells, adds them to the set as a new block and places it where they
// came from, so that spot shows the same cells but now follows the new block. No search is made
// for an equal block that exists already.
Result FromCellsCommand(const MapCommandParts& parts, const Args& a) {
  Session& s = *parts.context.ActiveSession();
  MapLayerInfo& layer = BcLayer(s);
  const int32_t w = layer.blocks.width, h = layer.blocks.height;
  // Whole division snaps the cell to its placement: with blocks 2 wide, x 5 gives placement 2, and
  // the copy starts at cell 4.
  const int32_t bx = a.Int("x") / w, by = a.Int("y") / h;
  Block block = CopyCellRect(s.map->liveMap, bx * w, by * h, w, h);
  // The count before the push is the number the new block will have, so it must be read first. The
  // name, the placement, the brush and the reply all use it.
  const int32_t n = int32_t(layer.blocks.blocks.size());
  block.name = "Block " + std::to_string(n);
  layer.blocks.blocks.push_back(std::move(block));
  PlaceBlockAt(s.map->liveMap, layer.blocks, layer.blockPlacements, bx, by, BlockPlacement{n, 0, 0, 0, 0}, nullptr,
               BlockPaletteBanks(s));
  BcMarkWhole(s);
  // The new block becomes the brush, plain and unflipped, ready to be painted elsewhere. The
  // painting modes aren't changed.
  parts.objects.blockPainting.blockBrush = BlockPlacement{n, 0, 0, 0, 0};
  return Result::Ok(std::to_string(n));
}

// Writes one cell of the block, then has the map's copies of that block brought up to date. Spot
// changes survive because the block is passed on both as it was and as it is.
Result SetCommand(const MapCommandParts& parts, const Args& a) {
  Session& s = *parts.context.ActiveSession();
  MapLayerInfo& layer = BcLayer(s);
  const int32_t n = a.Int("block");
  if (n >= int32_t(layer.blocks.blocks.size())) return Result::Fail("There's no block " + std::to_string(n) + ".");
  const int32_t x = a.Int("x"), y = a.Int("y");
  // The registered range goes up to 255, for the largest block block.make allows. The real size of
  // this layer's blocks is only known here.
  if (x >= layer.blocks.width || y >= layer.blocks.height) return Result::Fail("That's outside the block.");
  Block& block = layer.blocks.blocks[size_t(n)];
  // The copy has to be taken before anything below changes the block. Comparing a placement with
  // the old block is what tells a spot change from an ordinary copy.
  const Block was = block;
  // Fills a short cell list out with empty cells, so that the index below is in range. Cells
  // already there keep their values.
  block.cells.resize(size_t(layer.blocks.width) * size_t(layer.blocks.height), EmptyTileCell());
  TileCell cell;
  cell.tile = std::max(-1, a.Int("tile"));
  cell.flipX = uint8_t(a.Bool("flipx"));
  cell.flipY = uint8_t(a.Bool("flipy"));
  cell.bank = uint8_t(a.Int("palette"));
  cell.attributes = uint8_t(a.Int("attr"));
  // Row by row, as in the map: in a block 2 wide, cell (1, 1) is number 3.
  block.cells[size_t(y) * size_t(layer.blocks.width) + size_t(x)] = cell;
  RefreshBlockCopies(s.map->liveMap, layer.blocks, layer.blockPlacements, n, was, nullptr, BlockPaletteBanks(s));
  BcMarkWhole(s);
  return Result::Ok();
}

// Groups the placements the layer has now into a second level, building in locals and then
// replacing any earlier chunks. Blocks and block placements are only read, so this can be run
// again with another size.
Result ChunksCommand(const MapCommandParts& parts, const Args& a) {
  Session& s = *parts.context.ActiveSession();
  MapLayerInfo& layer = BcLayer(s);
  const BlockMakeOptions o = BcMakeOptions(s, layer, a, true);
  BlockMap chunks;
  std::vector<BlockPlacement> chunkPlacements;
  GroupIntoChunks(s.map->liveMap, layer.blocks, layer.blockPlacements, o, chunks, chunkPlacements);
  layer.chunks = std::move(chunks);
  layer.chunkPlacements = std::move(chunkPlacements);
  // Chunk numbers from an earlier grouping don't hold for the new one, so the brush goes back to
  // chunk 0, or to -1 when there are none. It doesn't turn chunk painting on.
  parts.objects.blockPainting.chunkBrush = BlockPlacement{layer.chunks.blocks.empty() ? -1 : 0, 0, 0, 0, 0};
  parts.objects.blockPainting.checkShown = false;
  const BlockMapStats m = MeasureBlockMap(s.map->liveMap, layer.blocks, layer.blockPlacements, BlockPaletteBanks(s),
                                          &layer.chunks, &layer.chunkPlacements);
  return Result::Ok(BcMeasured(m.chunkCount, " chunks, ") + BcMeasured(m.chunkPlacementCount, " placements, ") +
                    BcMeasured(m.blockSpotChanges, " block spot changes; ") + std::to_string(m.totalBytes) +
                    " bytes against " + std::to_string(m.flatBytes) + " flat.");
}

// Undoes only the grouping: the blocks and their placements were never changed by it, so they go
// on describing the map without it. Block painting stays on if it was; only chunk mode must end.
Result UnchunkCommand(const MapCommandParts& parts, const Args&) {
  Session& s = *parts.context.ActiveSession();
  MapLayerInfo& layer = BcLayer(s);
  layer.chunks = BlockMap{};
  layer.chunkPlacements.clear();
  parts.objects.blockPainting.paintChunks = parts.objects.blockPainting.checkShown = false;
  return Result::Ok();
}

// Finds the other layer's placements with a copy of the active layer's blocks, adds what didn't
// match, and gives both layers the grown set. With 10 blocks here and 3 areas there that match
// none, both end with 13. The active layer's own placements aren't touched.
Result ShareCommand(const MapCommandParts& parts, const Args& a) {
  Session& s = *parts.context.ActiveSession();
  EnsureMapLayer(s);
  const int32_t n = a.Int("layer");
  const int32_t active = s.map->activeLayer;
  // The other layer must exist and differ from the active one: both records are changed below, and
  // the other's cells are read from its record.
  if (n >= int32_t(s.map->layers.size()) || n == active)
    return Result::Fail("Layer " + std::to_string(n) + " can't share with itself or isn't there.");
  MapLayerInfo& layer = s.map->layers[size_t(active)];
  MapLayerInfo& other = s.map->layers[size_t(n)];
  const TileMap& otherCells = other.map;  // not the active layer: its record holds its grid
  const BlockFormat& f = layer.blockFormat;
  BlockMakeOptions o;
  o.width = layer.blocks.width;
  o.height = layer.blocks.height;
  o.flips = true;
  // A palette add can be used where there is no format to forbid it, or where the format has one.
  // Otherwise the same tiles in another bank need a block of their own.
  o.palettes = f.id.empty() || f.paletteAdds;
  // Sharing makes no spot changes: an area either matches a block exactly, allowing for flips and
  // palettes, or becomes a new one.
  o.spots = 0;
  o.most = 65536;
  o.banks = BlockPaletteBanks(s);
  // The existing blocks must stay under their numbers, because the active layer's placements refer
  // to them by number and aren't found again here.
  o.keepBlocks = true;
  o.label = std::string("Block");
  BlockMap blocks = layer.blocks;
  // Taken before the search, which adds to this copy; the difference afterwards is the number of
  // blocks added.
  const size_t blocksBefore = blocks.blocks.size();
  MakeBlockMap(otherCells, o, blocks, other.blockPlacements);
  const size_t newBlocks = blocks.blocks.size() - blocksBefore;
  // Copied first and moved second: the other way round, the active layer would be given an emptied
  // set.
  layer.blocks = blocks;
  other.blocks = std::move(blocks);
  // One set written for both layers needs one format, so the other layer takes over the active
  // layer's.
  other.blockFormat = layer.blockFormat;
  size_t newChunks = 0;
  // Without chunks on the active layer, any the other had would refer to its old blocks by number,
  // so they are dropped.
  if (!BcHasChunks(layer)) {
    other.chunks = BlockMap{};
    other.chunkPlacements.clear();
  } else {
    // The same options serve again, now measured in blocks instead of cells. The palette rule, the
    // zero spots, the limit and the keeping of existing entries carry over; flips now depend on
    // the format, as not every one can mirror a chunk.
    o.width = layer.chunks.width;
    o.height = layer.chunks.height;
    o.flips = f.id.empty() || f.chunkFlips;
    BlockMap chunks = layer.chunks;
    const size_t chunksBefore = chunks.blocks.size();
    // Has to follow the block search, because it groups the other layer's new placements using the
    // shared blocks put in its record above.
    GroupIntoChunks(otherCells, other.blocks, other.blockPlacements, o, chunks, other.chunkPlacements);
    newChunks = chunks.blocks.size() - chunksBefore;
    layer.chunks = chunks;
    other.chunks = std::move(chunks);
  }
  parts.objects.blockPainting.checkShown = false;
  return Result::Ok("Layer " + std::to_string(n) + " uses this layer's blocks: " + std::to_string(newBlocks) +
                    " new blocks and " + std::to_string(newChunks) + " new chunks added to both.");
}

}  // namespace

// Registers each command with its parameters, its handler and the check that must pass before it
// runs, then names the undo steps. The handlers capture `parts` by copy, since they run after this
// call has returned.
void AddBlockCommands(const MapCommandParts& parts) {
  cmd::Registry& r = parts.context.Registry();
  // block.make needs only a map, because it is what turns a layer into a block map. The others use
  // the check below, which asks for a block map.
  auto map = [parts] { return parts.context.ReadyCheck(CanvasNeed::Map); };
  auto blocks = [parts] { return parts.objects.BlockMapReadyCheck(); };
  Register(r, "block.make", "Make a block map",
           "Makes the active map layer a block map: what's painted cut into blocks of w x h cells, alike ones made "
           "one block (mirrored ones too, with flips; ones differing in at most `spots` cells too, those becoming "
           "spot changes). The map's cells don't change. On a block map already: its blocks found afresh.",
           {WholeParam("w", "Block width in cells.", "2", false, 1, 256),
            WholeParam("h", "Block height in cells.", "2", false, 1, 256),
            FlagParam("flips", "Mirrored blocks are the same block.", "true"),
            FlagParam("palettes", "Blocks in other palette banks are the same block, placed with a palette add."),
            WholeParam("spots", "Cells a placement may differ from its block by.", "0", false, 0, 65535)},
           [parts](const Args& a) { return MakeCommand_(parts, a); }, map, Flags::Recorded);
  Register(r, "block.clear", "Ordinary layer", "The active layer stops being a block map (its cells stay as they are).",
           {}, [parts](const Args& a) { return ClearCommand(parts, a); }, blocks, Flags::Recorded);
  // The one command here flagged as changing nothing; it has no undo step in the list at the end.
  Register(r, "block.info", "About the block map",
           "The active layer's blocks: their size, how many, placements, spot changes, and the bytes they take "
           "against the flat map.",
           {}, [parts](const Args& a) { return InfoCommand(parts, a); }, blocks, Flags::ChangesNothing);
  Register(r, "block.place", "Place a block",
           "Places a block at placement (x, y) (in blocks, not cells: x 3 is cells 3 * the block width on), with its "
           "flips and palette add; its cells are written (spot changes there go). block -1: the placement becomes "
           "plain cells. With chunk: places chunk `block` at chunk placement (x, y) instead (in chunks), its blocks "
           "and their cells written.",
           {WholeParam("x", "Placement across.", "", true, 0, 65535),
            WholeParam("y", "Placement down.", "", true, 0, 65535),
            WholeParam("block", "The block's number (-1: none).", "", true, -1, 1000000),
            FlagParam("flipx", "Mirrored across."), FlagParam("flipy", "Mirrored down."),
            WholeParam("palette", "Palette add.", "0", false, 0, 255),
            WholeParam("w", "Placements wide (the same block in each).", "1", false, 1, 65535),
            WholeParam("h", "Placements high.", "1", false, 1, 65535),
            WholeParam("attr", "The placement's attributes (Sonic: a block's solidity in its chunk, a chunk's loop flag).",
                       "0", false, 0, 255),
            FlagParam("chunk", "Place a chunk (x, y, w and h in chunks).")},
           [parts](const Args& a) { return PlaceCommand(parts, a); }, blocks, Flags::Recorded);
  // Recorded like the editing commands, so a macro played back sets the same brush, but left out
  // of the undo list below because only the tools' state changes.
  Register(r, "block.brush", "Paint with a block",
           "The map tools paint with block `block` (with chunk: chunk `block`), its flips, palette add and "
           "attributes as the brush has them; -1 erases placements. The map doesn't change.",
           {WholeParam("block", "The block's (or chunk's) number (-1: none).", "", true, -1, 1000000),
            FlagParam("chunk", "A chunk, not a block.")},
           [parts](const Args& a) { return BrushCommand(parts, a); }, blocks, Flags::Recorded);
  Register(r, "block.break", "Break blocks into cells",
           "The placements in a rectangle (in blocks) become plain cells; the cells stay as they are.",
           {WholeParam("x", "Placement across.", "", true, 0, 65535),
            WholeParam("y", "Placement down.", "", true, 0, 65535),
            WholeParam("w", "Placements wide.", "1", false, 1, 65535),
            WholeParam("h", "Placements high.", "1", false, 1, 65535)},
           [parts](const Args& a) { return BreakCommand(parts, a); }, blocks, Flags::Recorded);
  Register(r, "block.from_cells", "New block from cells",
           "A new block from the active layer's cells at cell (x, y) (a block's size of them, snapped to its "
           "placement), placed there. Returns its number.",
           {WholeParam("x", "Cell across.", "", true, 0, 65535), WholeParam("y", "Cell down.", "", true, 0, 65535)},
           [parts](const Args& a) { return FromCellsCommand(parts, a); }, blocks, Flags::Recorded);
  // The cell ranges start at 0 and end at 255, to suit blocks of up to 256 cells a side.
  // SetCommand then checks against the layer's real block size.
  Register(r, "block.set", "Change a block's cell",
           "Changes cell (x, y) of a block itself: every placement of it changes, except where they have spot "
           "changes.",
           {WholeParam("block", "The block's number.", "", true, 0, 1000000),
            WholeParam("x", "Cell across in the block.", "", true, 0, 255),
            WholeParam("y", "Cell down in the block.", "", true, 0, 255),
            WholeParam("tile", "The tile (-1: empty).", "", true, -1, 1048574), FlagParam("flipx", "Mirrored across."),
            FlagParam("flipy", "Mirrored down."), WholeParam("palette", "Palette bank.", "0", false, 0, 255),
            WholeParam("attr", "Attributes.", "0", false, 0, 255)},
           [parts](const Args& a) { return SetCommand(parts, a); }, blocks, Flags::Recorded);
  // block.export (the blockfiles group) comes here in the order of the block commands.
  Register(r, "block.chunks", "Group blocks into chunks",
           "Groups the active block map's blocks into chunks of w x h blocks (Sonic's 16 x 16 and 8 x 8, Mega Man's "
           "2 x 2): alike areas made one chunk (mirrored ones too, with flips; in other palettes too, with palettes; "
           "ones differing in at most `spots` blocks too). The cells and the block placements don't change; the "
           "layout then places chunks.",
           {WholeParam("w", "Chunk width in blocks.", "8", false, 1, 256),
            WholeParam("h", "Chunk height in blocks.", "8", false, 1, 256),
            FlagParam("flips", "Mirrored chunks are the same chunk."),
            FlagParam("palettes", "Chunks in other palette banks are the same chunk, placed with a palette add."),
            WholeParam("spots", "Blocks a chunk placement may differ from its chunk by.", "0", false, 0, 65535)},
           [parts](const Args& a) { return ChunksCommand(parts, a); }, blocks, Flags::Recorded);
  Register(r, "block.unchunk", "Ungroup chunks",
           "The active block map forgets its chunks: its blocks are placed as they are.", {},
           [parts](const Args& a) { return UnchunkCommand(parts, a); }, blocks, Flags::Recorded);
  // The range only keeps the number from being negative or huge; ShareCommand itself checks that
  // the layer exists and isn't the active one.
  Register(r, "block.share", "Share blocks with a layer",
           "Makes another layer (from 0) a block map using the active layer's blocks (and chunks): its placements "
           "found with them, any new blocks or chunks it needs added to both layers' sets, so the two can be "
           "written together (a level's foreground and background).",
           {WholeParam("layer", "The other layer.", "", true, 0, 255)},
           [parts](const Args& a) { return ShareCommand(parts, a); }, blocks, Flags::Recorded);
  // Each change is one map-layers step, made by the registry.
  cmd::ScopeSteps(r, cmd::UndoScope::MapLayers, {
    {"block.make", "Make block map"},
    {"block.clear", "Ordinary layer"},
    {"block.place", "Place blocks"},
    {"block.break", "Break blocks into cells"},
    {"block.from_cells", "New block"},
    {"block.set", "Edit block (every copy)"},
    {"block.chunks", "Group into chunks"},
    {"block.unchunk", "Ungroup chunks"},
    {"block.share", "Share blocks"},
  });
}

}  // namespace qrl::appcmd
