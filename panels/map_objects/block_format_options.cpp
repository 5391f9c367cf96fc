/*
 * Draws the fields that edit a block-map format and reports whether one of them changed it. Small
 * helpers each draw one ImGui widget over a stored number, flag or choice, keep typed numbers in
 * range, write back on an edit and add the tooltip. DrawBlockFormatOptions runs them in turn over
 * a copy of the format and gathers their answers. The caller's format is replaced once, at the
 * end, after the copy has been noted as edited.
 */
#include "panels/map_objects/block_format_options.h"

#include <algorithm>
#include <string>

#include <imgui.h>

namespace qrl {
namespace {

// Speaks of the item drawn just before, so it must directly follow its widget. A null or empty
// text shows nothing. The text goes through "%s" so that a percent sign in it isn't read as a
// format.
void FormatFieldTooltip(const char* tooltip) {
  if (tooltip && *tooltip && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", tooltip);
}

// Edits a number kept within 0..high. True means the stored number differs after clamping: with
// 256 stored and a high of 256, typing 300 gives 256 again and returns false. Without an edit the
// value is left as it is, even if out of range.
bool FormatNumberField(const char* label, int32_t& value, int32_t high, const char* tooltip) {
  int v = value;
  bool changed = false;
  ImGui::SetNextItemWidth(ImGui::GetFontSize() * 9.0f);
  if (ImGui::InputInt(label, &v, 1, 100)) {
    v = std::clamp(v, 0, high);
    changed = v != value;
    value = v;
  }
  FormatFieldTooltip(tooltip);
  return changed;
}

// The flag is stored as a byte but Checkbox needs a bool, so it goes through a local. A nonzero
// byte shows as ticked, and is rewritten as 0 or 1 only when the box is clicked.
bool FormatFlagBox(const char* label, uint8_t& flag, const char* tooltip) {
  bool on = flag != 0;
  const bool changed = ImGui::Checkbox(label, &on);
  if (changed) flag = on ? 1 : 0;
  FormatFieldTooltip(tooltip);
  return changed;
}

// The stored value is the position in items, so count must be at least 1 and match the list.
bool FormatChoice(const char* label, uint8_t& value, const char* const* items, int count, const char* tooltip) {
  // A stored value past the list, such as 9 with 5 items, is shown as the last item (4) rather
  // than indexing outside it. Showing it doesn't write the 4 back.
  int v = std::clamp<int>(value, 0, count - 1);
  const bool changed = ImGui::Combo(label, &v, items, count) && v != value;
  if (changed) value = uint8_t(v);
  FormatFieldTooltip(tooltip);
  return changed;
}

// The position here is the number stored for each file's compression, so new entries belong at the
// end. The calls below pass the list's length as a plain 5, which must grow with it.
constexpr const char* kPackItems[] = {"Not compressed", "Kosinski", "Moduled Kosinski", "Enigma", "Nemesis"};
constexpr const char* kPackTooltip =
    "The Mega Drive Sonic games' compressions, read and written as the community's tools (mdcomp) do:\n"
    "Kosinski (Sonic 1's chunks, all of Sonic 2's level data and art), moduled Kosinski (Sonic 3 & Knuckles'),\n"
    "Enigma (for tables of tile words: Sonic 1's blocks) and Nemesis (for tile art: Sonic 1's).";

}  // namespace

// The limits are applied on an edit, not on drawing: a stored pair outside low..high stays until
// one of the fields is changed, and then both are clamped.
bool InputSizePair(const char* label, int32_t& a, int32_t& b, int32_t low, int32_t high, const char* tooltip) {
  int v[2] = {a, b};
  ImGui::SetNextItemWidth(ImGui::GetFontSize() * 9.0f);
  bool changed = false;
  if (ImGui::InputInt2(label, v)) {
    v[0] = std::clamp(v[0], low, high);
    v[1] = std::clamp(v[1], low, high);
    // Compared before a and b are overwritten, or the difference would be lost.
    changed = v[0] != a || v[1] != b;
    a = v[0];
    b = v[1];
  }
  FormatFieldTooltip(tooltip);
  return changed;
}

bool DrawBlockFormatOptions(BlockFormat& format) {
  BlockFormat f = format;
  bool changed = false;
  // Keeps these labels' IDs apart from equal labels elsewhere in the host window.
  ImGui::PushID("blockformat");
  // The answers are joined with |= and not ||, because || would skip drawing the remaining fields
  // in the frame where an earlier one changed.
  changed |= InputSizePair("Tile size", f.tileWidth, f.tileHeight, 0, 256,
                           "The tile size the machine draws, in pixels (0: any).");
  changed |= InputSizePair("Block (cells)", f.blockWidth, f.blockHeight, 1, 256, "A block's size in cells.");
  changed |= InputSizePair("Chunk (blocks)", f.chunkWidth, f.chunkHeight, 0, 256,
                           "A chunk's size in blocks (0: no chunks; blocks are placed in the layout).");
  changed |= FormatNumberField("Most tiles", f.mostTiles, 16777216, "Tiles the cells' words can reach (0: any).");
  changed |= FormatNumberField("Most blocks", f.mostBlocks, 16777216, "Blocks the format keeps (0: any).");
  changed |= FormatNumberField("Most chunks", f.mostChunks, 16777216,
                               "Chunks the format keeps, with the empty chunk 0 if it has one (0: any).");
  changed |= InputSizePair("Layout at most", f.layoutMostAcross, f.layoutMostDown, 0, 65535,
                           "The layout's placements across and down at most (0: any).");
  changed |= FormatNumberField("Palette banks", f.banks, 256,
                               "Palette banks (lines) the machine has; palette adds wrap within them (0: any).");

  changed |= FormatFlagBox("Tiles may be mirrored", f.tileFlips,
                           "A block's cells may be flipped (the machine's tile word has flip bits).");
  changed |= FormatFlagBox("Tiles may be high priority", f.tilePriority, "A block's cells may have the priority bit.");
  changed |= FormatFlagBox("Blocks may be placed mirrored", f.blockFlips,
                           "A block placement (in a chunk, or in the layout) may be flipped.");
  changed |= FormatFlagBox("Chunks may be placed mirrored", f.chunkFlips, "A chunk placement may be flipped.");
  changed |= FormatFlagBox("Palette adds", f.paletteAdds, "Placements may add to their cells' palette banks.");
  changed |= FormatFlagBox("One palette a block", f.onePaletteABlock,
                           "Each block's cells share a palette bank, written apart (the NES's attribute palettes).");
  changed |= FormatFlagBox("Spot changes", f.spotChanges,
                           "Cells may differ from their block (and blocks from their chunk). Machine formats keep "
                           "blocks only.");

  // As with the other lists, an item's position is the number kept in the format; reordering the
  // items would change what existing formats mean.
  static const char* const cellItems[] = {"Mega Drive (pccy xttt tttt tttt)", "SNES (vhop ppcc cccc cccc)",
                                          "A tile byte", "A 16-bit tile number"};
  changed |= FormatChoice("Cell word", f.cellWord, cellItems, 4, "How each cell of a block is written.");
  static const char* const blockItems[] = {"Sonic 1 (0ssy xbbb bbbb bbbb)", "Sonic 2 (sssy xxbb bbbb bbbb)",
                                           "A block byte", "A 16-bit block number"};
  changed |= FormatChoice("Block word", f.blockWord, blockItems, 4,
                          "How each block placement in a chunk is written (s: solidity, from the placement's "
                          "attributes).");
  // The Block map window tests layoutKind for 0, 1 and 4 (the Sonic layouts here) to offer a
  // background layer, so these positions matter there too.
  static const char* const layoutItems[] = {"Sonic 1 (size, then a byte each)",
                                            "Sonic 2 (128 x 16, foreground and background rows)",
                                            "A byte each",
                                            "A 16-bit word each",
                                            "Sonic 3 & Knuckles (sizes, row pointers, rows)",
                                            "Zelda (screens of 16 columns, columns packed)",
                                            "Metroid (rooms of structures, a 32 x 32 world map)"};
  changed |= FormatChoice("Layout", f.layoutKind, layoutItems, 7,
                          "How the layout (chunks, or blocks without them) is written.");
  static const char* const artItems[] = {"No art file", "Mega Drive tiles (4-bit)", "NES tiles (2-bit planes)",
                                         "SNES tiles (4-bit planes)"};
  changed |= FormatChoice("Art", f.artKind, artItems, 4,
                          "The tile set's 8 x 8 tiles written beside the level (name.art.bin), each pixel its "
                          "colour within its palette line.");
  static const char* const paletteItems[] = {"No palette file", "Mega Drive colours (9-bit)", "SNES colours (15-bit)"};
  changed |= FormatChoice("Palette", f.paletteKind, paletteItems, 3,
                          "The palette's lines written beside the level (name.palette.bin), as the machine's colour "
                          "words.");

  changed |= FormatChoice("Blocks file", f.blocksPack, kPackItems, 5, kPackTooltip);
  changed |= FormatChoice("Chunks file", f.chunksPack, kPackItems, 5, kPackTooltip);
  changed |= FormatChoice("Layout file", f.layoutPack, kPackItems, 5, kPackTooltip);
  changed |= FormatChoice("Art file", f.artPack, kPackItems, 5, kPackTooltip);

  changed |= FormatFlagBox("In columns", f.inColumns,
                           "A block's cells (and a chunk's blocks) written down the columns: top-left, bottom-left, "
                           "top-right...");
  changed |= FormatFlagBox("Big-endian words", f.bigEndian, "The Mega Drive's order (high byte first); off for the SNES and PC.");
  changed |= FormatFlagBox("Chunk 0 is the empty one", f.chunkZeroEmpty,
                           "The layout's chunk 0 is empty (where no chunk is placed): the chunks count from 1.");
  // Reads the copy, so the second box appears in the same frame as the first is ticked. Unticking
  // the first hides it but keeps chunkZeroWritten's value.
  if (f.chunkZeroEmpty) {
    ImGui::SameLine();
    changed |= FormatFlagBox("written", f.chunkZeroWritten,
                             "The empty chunk 0 is in the chunks file, as zeros (Sonic 2, 3 & Knuckles); off, it's "
                             "left out (Sonic 1).");
  }
  changed |= FormatFlagBox("Block 0 is the empty one", f.blockZeroEmpty,
                           "Block 0 is empty (where a chunk places no block), in the blocks file as zeros: the blocks "
                           "count from 1\n(the Sonic games).");
  ImGui::PopID();

  if (!changed) return false;
  // Done on the copy before it's stored, so the caller receives the new values and the edited mark
  // together.
  NoteBlockFormatEdited(f);
  format = f;
  return true;
}

}  // namespace qrl
