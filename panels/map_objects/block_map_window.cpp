// Block maps on the screen: the block and chunk overlay over the map view,
// the Block map window with its block and chunk palettes, and the two
// export items (app/map_objects/block_painting.h).
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/app.h"
#include "app/map_objects/map_objects_module.h"
#include "panels/action_items.h"
#include "panels/section_heading.h"
#include "panels/map_objects/map_object_windows.h"
#include "app/maps/maps_module.h"
#include "app/command_invoke.h"
#include "app/content_kind.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "base/hash.h"
#include "base/utf8.h"
#include "commands/command_line.h"
#include "mapobjects/block_builder.h"
#include "mapobjects/block_format.h"
#include "panels/map_objects/block_format_options.h"
#include "panels/file_dialog.h"
#include "panels/tile_thumbnail.h"
#include "render/rgba_texture.h"

namespace qrl {

namespace {

// The theme's accent colour with its own alpha replaced: the low 24 bits hold the colour and the
// top 8 the alpha, so an alpha of 64 puts 0x40 in the top byte. Alpha must be 0..255, as higher
// bits are shifted out.
ImU32 BmwAccent(uint32_t alpha) { return (g_accentColour & 0x00FFFFFFu) | (alpha << 24); }

// Belongs to the item drawn last, so it must come straight after its widget. It shows nothing over
// a disabled item; those places below test the hover themselves with AllowWhenDisabled.
void BmwTip(const char* text) {
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

// Null when there are no layers or the active index is outside them, so callers that draw over a
// map needn't check the index. The session must have a map.
const MapLayerInfo* BmwActiveLayer(const Session& s) {
  const MapData& map = *s.map;
  if (map.layers.empty() || map.activeLayer < 0 || size_t(map.activeLayer) >= map.layers.size()) return nullptr;
  return &map.layers[size_t(map.activeLayer)];
}

// A layer without chunks has a zero chunk size; both sides must be positive, since chunk steps are
// divided by below.
bool BmwHasChunks(const MapLayerInfo& layer) { return layer.chunks.width > 0 && layer.chunks.height > 0; }

// The placement's marks in a label: " X" mirrored across, " Y" down, " +p" with a palette add.
std::string BmwLabel(const char* prefix, const BlockPlacement& p) {
  // Block 12 mirrored across with a palette add becomes "12 X +p". The buffer holds the longest
  // such text with the prefixes used here ("" and "C"); snprintf would cut a longer one short.
  char text[48];
  std::snprintf(text, sizeof text, "%s%d%s%s%s", prefix, int(p.block), p.flipX ? " X" : "", p.flipY ? " Y" : "",
                p.paletteAdd ? " +p" : "");
  return text;
}

// A command line made from a name and name=value arguments.
std::string BmwLine(const char* name, const cmd::ArgMap& args = {}) { return cmd::FormatLine(name, args); }
// The spelling of a flag as a command argument.
const char* BmwBool(bool on) { return on ? "true" : "false"; }

}  // namespace

// Writes a label in the top-left corner of a rectangle, on a dark backing so it reads over art of
// whatever colour.
void DrawBlockLabel(ImDrawList* draw, float x0, float y0, float x1, float y1, const std::string& text) {
  const float w = x1 - x0, h = y1 - y0;
  // Below this size a label would cover the art, so zoomed-out blocks go without.
  if (w < 28 || h < 16) return;
  ImFont* font = ImGui::GetFont();
  // The text shrinks with the block but doesn't outgrow the interface font: a block 20 pixels high
  // gets 9 pixel text.
  const float size = std::min(0.45f * h, ImGui::GetFontSize());
  const ImVec2 extent = font->CalcTextSizeA(size, 1e9f, 0, text.c_str());
  draw->AddRectFilled(ImVec2(x0 + 2, y0 + 2), ImVec2(x0 + 2 + extent.x + 2, y0 + 2 + extent.y), IM_COL32(0, 0, 0, 0x96),
                      2.0f);
  draw->AddText(font, size, ImVec2(x0 + 3, y0 + 2), IM_COL32(255, 255, 255, 0xE6), text.c_str());
}

// Draws in two parts: the edges, numbers and spot changes of the active layer when it's a block
// map, then the outline of what the brush would cover. The origin is the map's top-left on the
// screen, cellW and cellH the drawn size of a cell, and the pitch the distance from one cell to
// the next, which exceeds the drawn size where there are gaps.
void DrawBlockLabels(App& app, View* view, ImDrawList* draw, float originX, float originY, float cellW, float cellH,
                          float pitchX, float pitchY) {
  Session* s = view ? view->session : nullptr;
  if (!s || !s->Kind().Has(ContentPart::Map)) return;
  const TileMap& map = s->map->liveMap;
  const MapLayerInfo* layer = BmwActiveLayer(*s);
  // The overlay is made of upright rectangles on an even grid, which fits square cells only.
  if (layer && layer->IsBlockMap() && map.shape.kind == MapShape::kSquare) {
    const int32_t bw = layer->blocks.width, bh = layer->blocks.height;
    const bool chunks = BmwHasChunks(*layer);
    // While chunks are the brush, the chunks carry the numbers and the blocks go without, so the
    // two sets of labels don't overlap.
    const bool paintingChunks = app.mapObjects->blockPainting.paintBlocks && app.mapObjects->blockPainting.paintChunks && chunks;
    const int32_t banks = BlockPaletteBanks(*s);
    int32_t across = 0, down = 0, chunksAcross = 0, chunksDown = 0;
    // The grids are nested: the first call turns the map's cells into blocks across and down, the
    // second takes those counts and turns them into chunks.
    layer->blocks.GridSize(map.width, map.height, across, down);
    layer->chunks.GridSize(across, down, chunksAcross, chunksDown);
    const float blockW = float(bw) * pitchX, blockH = float(bh) * pitchY;
    const float mapRight = originX + float(map.width) * pitchX, mapBottom = originY + float(map.height) * pitchY;
    // With blocks narrower than 6 pixels the edges would run together, so the overlay is left out.
    if (app.mapObjects->blockPainting.showBlockEdges && blockW >= 6) {
      const ImVec2 clipMin = draw->GetClipRectMin(), clipMax = draw->GetClipRectMax();
      // Finds the first and last grid steps that touch the clip rectangle, so a big map costs only
      // what's in sight. With origin 0, step 32 and 10 steps, a clip from 40 to 100 gives 1..3.
      // Wholly out of sight it gives an empty range, as b can reach -1 and a can reach count.
      // Clamping happens in double, before the cast, so far-off positions can't overflow the
      // integer.
      auto range = [](float lo, float hi, float origin, float step, int32_t count, int32_t& a, int32_t& b) {
        a = int32_t(std::clamp<double>(std::floor((lo - origin) / step), 0, count));
        b = int32_t(std::clamp<double>(std::floor((hi - origin) / step), -1, count - 1));
      };
      int32_t bx0, bx1, by0, by1;
      range(clipMin.x, clipMax.x, originX, blockW, across, bx0, bx1);
      range(clipMin.y, clipMax.y, originY, blockH, down, by0, by1);
      const bool cellMarks = cellW >= 6;
      for (int32_t by = by0; by <= by1; ++by)
        for (int32_t bx = bx0; bx <= bx1; ++bx) {
          const size_t i = size_t(by) * size_t(across) + size_t(bx);
          // If the list is shorter than the grid, a default placement stands in rather than
          // reading past its end.
          const BlockPlacement p = i < layer->blockPlacements.size() ? layer->blockPlacements[i] : BlockPlacement{};
          const float x0 = originX + float(bx) * blockW, y0 = originY + float(by) * blockH;
          // A block that runs over the map's right or bottom edge is outlined only as far as the
          // map goes.
          const float x1 = std::min(x0 + blockW, mapRight), y1 = std::min(y0 + blockH, mapBottom);
          if (p.block >= 0)
            draw->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), BmwAccent(0xC0), 0, 0, 1.5f);
          else
            draw->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), 0x5A808080u, 0, 0, 1.0f);
          // Tested before empty placements are passed over below, so a block missing where the
          // chunk has one can be marked too. The rectangle sits 2 pixels inside the block's own
          // edge, so both stay visible.
          if (chunks && IsBlockSpotChange(map, layer->blocks, layer->blockPlacements, layer->chunks,
                                          layer->chunkPlacements, bx, by, banks))
            draw->AddRect(ImVec2(x0 + 2, y0 + 2), ImVec2(x1 - 2, y1 - 2), 0xE6FFDC3Cu, 0, 0, 2.0f);
          // Without a block there's no number to write and nothing for the cells to differ from.
          if (p.block < 0) continue;
          if (!paintingChunks) DrawBlockLabel(draw, x0, y0, x1, y1, BmwLabel("", p));
          if (!cellMarks) continue;
          // The corner mark is 40% of the cell's shorter side, so a 20 x 10 cell gets one of 4
          // pixels.
          const float leg = 0.4f * std::min(cellW, cellH);
          for (int32_t y = 0; y < bh; ++y)
            for (int32_t x = 0; x < bw; ++x) {
              const int32_t mx = bx * bw + x, my = by * bh + y;
              if (!IsSpotChange(map, layer->blocks, layer->blockPlacements, mx, my, banks)) continue;
              // The right edge of the drawn cell, without the gap after it, so the mark stays on
              // the art.
              const float cx1 = originX + float(mx) * pitchX + cellW, cy0 = originY + float(my) * pitchY;
              draw->AddTriangleFilled(ImVec2(cx1 - leg, cy0), ImVec2(cx1, cy0), ImVec2(cx1, cy0 + leg), 0xEB1E96FFu);
            }
        }
      // Drawn after the blocks so that the thicker chunk edges lie on top of the block edges they
      // share.
      if (chunks) {
        const float chunkW = blockW * float(layer->chunks.width), chunkH = blockH * float(layer->chunks.height);
        int32_t cx0, cx1, cy0, cy1;
        // The same search in chunk steps: a chunk of 8 blocks that are 32 pixels wide has a step
        // of 256.
        range(clipMin.x, clipMax.x, originX, chunkW, chunksAcross, cx0, cx1);
        range(clipMin.y, clipMax.y, originY, chunkH, chunksDown, cy0, cy1);
        for (int32_t cy = cy0; cy <= cy1; ++cy)
          for (int32_t cx = cx0; cx <= cx1; ++cx) {
            const size_t i = size_t(cy) * size_t(chunksAcross) + size_t(cx);
            const BlockPlacement q = i < layer->chunkPlacements.size() ? layer->chunkPlacements[i] : BlockPlacement{};
            const float x0 = originX + float(cx) * chunkW, y0 = originY + float(cy) * chunkH;
            const float x1 = std::min(x0 + chunkW, mapRight), y1 = std::min(y0 + chunkH, mapBottom);
            if (q.block >= 0)
              draw->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), 0xE63CC8FFu, 0, 0, 3.0f);
            else
              draw->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), 0x785A8CA0u, 0, 0, 1.5f);
            if (q.block >= 0 && paintingChunks) DrawBlockLabel(draw, x0, y0, x1, y1, BmwLabel("C", q));
          }
      }
    }
  }
  // Placing blocks: the rectangle of a box stroke, or the block step under the pointer.
  if (!app.mapObjects->CanPaintBlocks(*s) && !(app.strokes->tools.strokeActive && app.strokes->tools.mapStroke.mode == MapStrokeMode::BlockPlacement)) return;
  // The brush's step in cells. From here on, positions count these steps and not cells.
  const Point step = app.mapObjects->BlockPaintStep(*s);
  const float stepW = float(step.x) * pitchX, stepH = float(step.y) * pitchY;
  // Outlines the steps between two corners, both included and given in either order. The gap after
  // the last cell is taken off: with 2-cell steps, a pitch of 17 and cells of 16, steps 1 to 0 run
  // from 0 to 67 rather than 68.
  auto outline = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool filled) {
    const ImVec2 a(originX + float(std::min(x0, x1)) * stepW, originY + float(std::min(y0, y1)) * stepH);
    const ImVec2 b(originX + float(std::max(x0, x1) + 1) * stepW - (pitchX - cellW),
                   originY + float(std::max(y0, y1) + 1) * stepH - (pitchY - cellH));
    if (filled) draw->AddRectFilled(a, b, BmwAccent(64));
    // The wider dark line under the accent line keeps the outline visible over art of the same
    // colour.
    draw->AddRect(a, b, IM_COL32(0, 0, 0, 200), 0, 0, 3.0f);
    draw->AddRect(a, b, BmwAccent(255), 0, 0, 1.5f);
  };
  if (app.strokes->tools.strokeActive) {
    const bool box = app.strokes->tools.tool == Tool::Rectangle || app.strokes->tools.tool == Tool::FilledRectangle;
    const MapStroke& stroke = app.strokes->tools.mapStroke;
    // A stroke belongs to the view it began in, so other views of the map don't show its box.
    if (app.strokes->tools.strokeView == view && stroke.mode == MapStrokeMode::BlockPlacement && box)
      outline(stroke.start.x, stroke.start.y, stroke.current.x, stroke.current.y, true);
    // During a stroke the hover outline below stays away, including for freehand strokes, which
    // draw no box here.
    return;
  }
  // Written as !(step > 0) so that a zero or NaN step is turned away before the divisions below.
  if (!view->hovered || app.maps->layersPanel.scrollByDragging || !(stepW > 0) || !(stepH > 0)) return;
  const ImVec2 mouse = ImGui::GetMousePos();
  // Rounded down, not towards zero: a pointer just left of the map is in step -1, where a plain
  // cast would put it in step 0.
  const int32_t hx = int32_t(std::floor((mouse.x - originX) / stepW)), hy = int32_t(std::floor((mouse.y - originY) / stepH));
  outline(hx, hy, hx, hy, false);
}

// Draws a row-by-row grid of cells from the active layer's tile set, using one texture of the
// whole set held in blockPainting. RefreshTileSetPicture has to succeed first, as the texture and
// its size are read right after; otherwise nothing is drawn. Cells come out square even when the
// tile art isn't.
void DrawTileCells(App& app, ImDrawList* draw, float x, float y, float cellSize, const std::vector<TileCell>& cells,
                        int32_t width, int32_t height, const Session& session) {
  const Session* tiles = app.maps->LayerTileSet(session, session.map->activeLayer);
  if (!tiles || !tiles->document || !RefreshTileSetPicture(app.mapObjects->blockPainting, *tiles)) return;
  const TileMap& map = session.map->liveMap;
  const int32_t tw = std::max(1, map.ArtWidth()), th = std::max(1, map.ArtHeight());
  const BlockPainting& t = app.mapObjects->blockPainting;
  // Tiles are numbered along the picture's rows, so this count turns a number into a place: with
  // 16 to a row, tile 19 is in column 3 of row 1. At least 1, because it's divided by.
  const int32_t perRow = std::max(1, t.textureWidth / tw);
  const ImTextureID texture = reinterpret_cast<ImTextureID>(intptr_t(t.texture));
  for (int32_t r = 0; r < height; ++r)
    for (int32_t c = 0; c < width; ++c) {
      const size_t i = size_t(r) * size_t(width) + size_t(c);
      // A list with fewer cells than width x height leaves the rest blank, as empty cells do.
      if (i >= cells.size() || cells[i].IsEmpty()) continue;
      const TileCell& cell = cells[i];
      const float u0 = float((cell.tile % perRow) * tw) / float(t.textureWidth);
      const float v0 = float((cell.tile / perRow) * th) / float(t.textureHeight);
      const float u1 = u0 + float(tw) / float(t.textureWidth), v1 = v0 + float(th) / float(t.textureHeight);
      const ImVec2 a(x + float(c) * cellSize, y + float(r) * cellSize), b(a.x + cellSize, a.y + cellSize);
      // Flips are made by swapping the texture's edges, so the tile stays in place and only its
      // art is mirrored.
      draw->AddImage(texture, a, b, ImVec2(cell.flipX ? u1 : u0, cell.flipY ? v1 : v0),
                     ImVec2(cell.flipX ? u0 : u1, cell.flipY ? v0 : v1));
    }
}

// Lays out one button per block or chunk in a scrolling child, with its art drawn over it. Width
// and height are an entry's size in cells. A click sends block.brush rather than setting the brush
// here, and cellsOf is called just for entries in sight, which matters for chunks, whose cells are
// worked out on each call.
void DrawBlockPalette(App& app, const char* id, int32_t count, int32_t width, int32_t height,
                           const std::function<std::vector<TileCell>(int32_t)>& cellsOf, bool chunks) {
  Session* s = app.ActiveSession();
  const MapLayerInfo* layer = s ? BmwActiveLayer(*s) : nullptr;
  if (!layer) return;
  const float scale = app.shell.dpiScale;
  // Fits the longer side into 40 pixels (64 for a chunk) at scale 1, in whole pixels from 1 to 16
  // a cell: a 2 x 2 block would get 20 and is held to 16, a chunk 32 cells wide gets 2.
  const float cell = std::min(16.0f * scale, std::max(1.0f, std::floor(scale * (chunks ? 64.0f : 40.0f) /
                                                                         float(std::max({width, height, 1})))));
  // The extra 4 leaves a 2 pixel margin around the art for the border.
  const ImVec2 entry(float(width) * cell + 4, float(height) * cell + 4);
  const ImGuiStyle& style = ImGui::GetStyle();
  const float avail = ImGui::GetContentRegionAvail().x;
  // A row of n entries has n - 1 gaps, so one gap is added to the room before dividing. With 200
  // available, padding and spacing of 8 and entries of 36, 192 / 44 gives 4; a fifth would need
  // 212 of the 184 inside.
  const int32_t perRow = std::max(1, int32_t((avail - 2 * style.WindowPadding.x + style.ItemSpacing.x) /
                                             (entry.x + style.ItemSpacing.x)));
  const std::vector<BlockPlacement>& uses = chunks ? layer->chunkPlacements : layer->blockPlacements;
  // Counts the placements of each entry in one pass over the layer, for the tooltips. Placements
  // with no block, or a number outside the list, are passed over.
  std::vector<int32_t> used(size_t(std::max(count, 0)), 0);
  for (const BlockPlacement& p : uses)
    if (p.block >= 0 && p.block < count) ++used[size_t(p.block)];
  // Rounded up: 10 entries at 4 to a row take 3 rows.
  const int32_t rows = (count + perRow - 1) / perRow;
  // A longer palette stops at this height and scrolls; BeginChild below still gives it room for at
  // least one entry.
  const float high = std::min(320.0f * scale, float(rows) * (entry.y + style.ItemSpacing.y) + 2 * style.WindowPadding.y);
  const BlockPlacement& brush = chunks ? app.mapObjects->blockPainting.chunkBrush : app.mapObjects->blockPainting.blockBrush;
  // The chosen entry is highlighted only while this palette's kind is what the tools paint, so at
  // most one of the two palettes shows a highlight.
  const bool mode = app.mapObjects->blockPainting.paintBlocks && app.mapObjects->blockPainting.paintChunks == chunks;
  ImGui::BeginChild(id, ImVec2(0, std::max(high, entry.y + 2 * style.WindowPadding.y)), true);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const std::vector<Block>& list = chunks ? layer->chunks.blocks : layer->blocks.blocks;
  for (int32_t n = 0; n < count; ++n) {
    if (n % perRow != 0) ImGui::SameLine();
    // The buttons share the label "##b", so the entry's number has to tell their IDs apart.
    ImGui::PushID(n);
    // Taken before the button, which moves the cursor on; the art is then drawn at this corner.
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ui::CommandButton(app, "##b",
                      cmd::FormatLine("block.brush", {{"block", std::to_string(n)}, {"chunk", chunks ? "true" : "false"}}),
                      entry);
    const bool hovered = ImGui::IsItemHovered();
    const ImVec2 b(a.x + entry.x, a.y + entry.y);
    // Covers the button's own look. Draw-list calls add no item, so the visibility test below
    // still speaks of the button.
    draw->AddRectFilled(a, b, ImGui::GetColorU32(ImGuiCol_FrameBg), 2.0f);
    if (ImGui::IsItemVisible()) DrawTileCells(app, draw, a.x + 2, a.y + 2, cell, cellsOf(n), width, height, *s);
    if (mode && brush.block == n)
      draw->AddRect(a, b, BmwAccent(255), 2.0f, 0, 2.0f);
    else
      draw->AddRect(a, b, ImGui::GetColorU32(ImGuiCol_Border), 2.0f, 0, 1.0f);
    if (hovered) {
      const int32_t k = used[size_t(n)];
      // The name is looked up only if the list holds the entry, since count comes from the caller.
      ImGui::SetTooltip("%s %d (%s): placed %d time%s. Click to paint with it.", chunks ? "Chunk" : "Block", int(n),
                        size_t(n) < list.size() ? list[size_t(n)].name.c_str() : "", int(k), k == 1 ? "" : "s");
    }
    ImGui::PopID();
  }
  ImGui::EndChild();
}

}  // namespace qrl

namespace qrl {

namespace {

// Runs a line through the registry; its message goes to the status line when
// it failed or said something.
void BmwRun(App& app, const std::string& line) {
  const cmd::Result r = app.commands.registry.RunLine(line);
  if (!r.ok || !r.message.empty()) app.SetStatus(r.message);
}

// Clamps whenever it's drawn, not just on an edit, so a stored number outside the limits is
// corrected as soon as it's shown. True says the field was edited, even if clamping gives the old
// number back.
bool BmwWhole(const char* label, int32_t& value, int32_t low, int32_t high) {
  int v = value;
  // The width follows the font: 90 at a font size of 13, 180 at 26.
  FieldWidthForLabel(label, 90 * ImGui::GetFontSize() / 13);
  const bool changed = ImGui::InputInt(label, &v, 1, 100);
  value = std::clamp(int32_t(v), low, high);
  return changed;
}

// Two whole numbers on a line, each kept within low..high.
void BmwPair(const char* label, int32_t& a, int32_t& b, int32_t low, int32_t high) {
  int v[2] = {a, b};
  FieldWidthForLabel(label, 80 * ImGui::GetFontSize() / 13);
  ImGui::InputInt2(label, v);
  a = std::clamp(int32_t(v[0]), low, high);
  b = std::clamp(int32_t(v[1]), low, high);
}

// The line that cuts the layer into blocks of w x h cells afresh.
std::string BlockMakeLine(int32_t w, int32_t h, const BlockPainting& bp, int32_t spots) {
  return BmwLine("block.make", {{"w", std::to_string(w)},
                                {"h", std::to_string(h)},
                                {"flips", BmwBool(bp.mirrored)},
                                {"palettes", BmwBool(bp.otherPalettes)},
                                {"spots", std::to_string(spots)}});
}

// The Block map window's sections for the active map's active layer, top to
// bottom. `machine` is whether the layer had a machine's format when the
// window began drawing.
struct BlockMapWindow {
  // These refer to the session's own data and to painting settings shared across maps. The object
  // is made for one drawing of the window and mustn't be kept, since layers can be added or
  // removed afterwards.
  App& app;
  Session& s;
  MapData& map;
  MapLayerInfo& layer;
  BlockFormat& format;
  BlockPainting& bp;
  // Fixed for the whole drawing: choosing a format in the drop-down can change format.id halfway
  // down the window, and the sections below still agree with each other until the next frame.
  const bool machine;
  const float scale;

  // The active layer's index must be valid; DrawBlockMapWindow clamps it first. Members are set up
  // in the order they're declared, and format needs layer, and machine needs format, so that order
  // must stay.
  BlockMapWindow(App& a, Session& session, BlockPainting& painting)
      : app(a),
        s(session),
        map(*session.map),
        layer(session.map->layers[size_t(session.map->activeLayer)]),
        format(layer.blockFormat),
        bp(painting),
        machine(!format.id.empty()),
        scale(a.shell.dpiScale) {}

  // The machine comes first because a format can be chosen for an ordinary layer too, where it
  // fixes the block size offered. The sections after the early return rely on the layer having
  // blocks.
  void Draw() {
    MachineSection();
    if (!layer.IsBlockMap()) {
      MakeBlockMapSection();
      return;
    }
    const int32_t banks = BlockPaletteBanks(s);
    const bool chunks = BmwHasChunks(layer);
    Figures(banks, chunks);
    PaintWithSection(chunks);
    BlocksSection();
    ChunksSection(banks, chunks);
    if (machine) CheckAndExportSection();
    ui::InvokeButton(app, "Export JSON...", "block.export");
    BmwTip("The blocks, chunks, the layout and the spot changes as JSON, for game code (Tiles > Export block map).");
  }

  // "Machine": the format chosen from the presets and the saved formats, and
  // with one, its options and saving it under a name.
  void MachineSection() {
    SectionHeading("Machine");
    ImGui::SetNextItemWidth(-1);
    if (ImGui::BeginCombo("##format", BlockFormatTitle(format).c_str())) {
      for (const BlockFormatPresetInfo& preset : BlockFormatPresets()) {
        // The preset with no machine has an empty id, which matches a layer without a format; the
        // command takes it under the name "free".
        if (ImGui::Selectable(preset.title.c_str(), format.id == preset.id))
          BmwRun(app, BmwLine("block.format", {{"preset", preset.id.empty() ? std::string("free") : preset.id}}));
        BmwTip(preset.description.c_str());
      }
      bool heading = false;
      for (const std::string& text : app.settings.block_format) {
        BlockFormat saved;
        std::string name;
        // A saved text that can't be read is passed over, and the heading waits for the first
        // readable one, so it doesn't stand over an empty list.
        if (!BlockFormat::FromText(text, saved, name)) continue;
        if (!heading) {
          SectionHeading("Saved");
          heading = true;
        }
        // The whole text serves as the ID, so two saved formats with the same name but different
        // options stay separate items.
        ImGui::PushID(text.c_str());
        // A layer using a saved format carries "user:" and its name as the id, which keeps it
        // apart from a preset with the same name.
        if (ImGui::Selectable(name.c_str(), format.id == "user:" + name))
          BmwRun(app, BmwLine("block.format", {{"preset", "saved"}, {"name", name}}));
        BmwTip("A format you saved (Format options > Save format as).");
        ImGui::PopID();
      }
      ImGui::EndCombo();
    }
    BmwTip("The machine (or game) these blocks are for: its block and chunk sizes, its limits, and how its files are "
           "written.\nFree keeps anything and exports JSON.");
    if (machine) FormatOptions();
  }

  void FormatOptions() {
    if (ImGui::TreeNode("Format options")) {
      BlockFormat copy = format;
      if (DrawBlockFormatOptions(copy)) {
        // Written straight to the layer and not through a command, so the document has to be
        // marked as changed here.
        format = copy;
        s.Head().changed = true;
        // The last check was made against the old options; left on show, it could still say that
        // everything fits.
        bp.checkShown = false;
        bp.checkProblems.clear();
      }
      ImGui::TreePop();
    }
    ImGui::SetNextItemWidth(160 * scale);
    ImGui::InputTextWithHint("##fmtname", "a name", bp.formatName, sizeof bp.formatName);
    ImGui::SameLine();
    // An empty name greys the button out and gives it an empty command line.
    ImGui::BeginDisabled(bp.formatName[0] == 0);
    ui::CommandButton(app, "Save format as",
                      bp.formatName[0] ? BmwLine("block.format_save", {{"name", bp.formatName}}) : std::string());
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("Keeps this format, with all its options, under the name: it's then in the drop-down for "
                        "every map.");
    // True only when the id begins with "user:", so the button is missing for presets and edited
    // formats.
    if (format.id.rfind("user:", 0) == 0) {
      ImGui::SameLine();
      // The title is passed as the name to forget, so for a saved format the title must be just
      // the name it was saved under.
      ui::CommandButton(app, "Forget it", BmwLine("block.format_forget", {{"name", BlockFormatTitle(format)}}));
      BmwTip("Takes this saved format out of the drop-down (this map keeps its options).");
    }
  }

  // An ordinary layer: what block maps are, and making this layer one.
  void MakeBlockMapSection() {
    ImGui::TextWrapped(
        "Blocks of cells (2 x 2 metatiles, 16 x 16 blocks...) placed with their own flips and palette, and chunks of "
        "blocks, as Sonic and Mario did: a big level kept small. This layer (%s) is ordinary cells.",
        layer.name.c_str());
    SectionHeading("Make this layer a block map");
    // With a format, its block size replaces the one typed earlier on each drawing, and the fields
    // are greyed out below. The clamp keeps the size within what the fields allow.
    if (machine) {
      bp.makeWidth = std::clamp(format.blockWidth, 1, 256);
      bp.makeHeight = std::clamp(format.blockHeight, 1, 256);
    }
    ImGui::BeginDisabled(machine);
    BmwPair("Block size (cells)", bp.makeWidth, bp.makeHeight, 1, 256);
    ImGui::EndDisabled();
    // EndDisabled adds no item, so this still asks about the size fields, which being disabled
    // report a hover only with this flag.
    if (machine && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("The format's block size.");
    CheckboxWrapped("Mirrored blocks are the same block", &bp.mirrored);
    BmwTip("A block mirrored across or down is placed as the same block, flipped.");
    CheckboxWrapped("Blocks in other palettes are the same block", &bp.otherPalettes);
    BmwTip("A block in other palette banks (all its cells moved by the same number) is placed as the same block, "
           "with a\npalette add (wrapping within the banks).");
    // At least one cell must match, or there'd be nothing to recognise: 2 x 2 blocks allow up to 3
    // differing cells and 1 x 1 blocks none. Making the block smaller lowers a higher number at
    // once.
    BmwWhole("Spot changes allowed", bp.spots, 0, std::max(0, bp.makeWidth * bp.makeHeight - 1));
    BmwTip("A block that differs from one already found in at most this many cells is placed as it, the differing "
           "cells\nkept as that placement's spot changes (fewer blocks; 0: exact matches only).");
    ui::CommandButton(app, "Make block map", BlockMakeLine(bp.makeWidth, bp.makeHeight, bp, bp.spots));
    BmwTip("The layer is cut into blocks of this size and alike ones made one block. The map doesn't change: from "
           "now on it's\nkept as blocks too, and can be painted with blocks.");
    if (machine) {
      ImGui::SameLine();
      ui::InvokeButton(app, "Import a level...", "block.import_format");
      BmwTip("Reads a level's files in this format (its .layout.bin, and the blocks and chunks beside it) into this "
             "layer.\nThe map's tile set should hold the level's tiles, in order.");
    }
  }

  // The block map's figures: blocks, chunks, and its size as data.
  void Figures(int32_t banks, bool chunks) {
    // Without chunks, null is passed for both the chunks and their placements, so the figures
    // cover blocks alone.
    const BlockMapStats m = MeasureBlockMap(map.liveMap, layer.blocks, layer.blockPlacements, banks,
                                            chunks ? &layer.chunks : nullptr,
                                            chunks ? &layer.chunkPlacements : nullptr);
    ImGui::Text("%d blocks of %d x %d cells, %d placements, %d spot change%s.", int(m.blockCount),
                int(layer.blocks.width), int(layer.blocks.height), int(m.placementCount), int(m.spotChanges),
                m.spotChanges == 1 ? "" : "s");
    if (chunks)
      ImGui::Text("%d chunks of %d x %d blocks, %d placed, %d block spot change%s.", int(m.chunkCount),
                  int(layer.chunks.width), int(layer.chunks.height), int(m.chunkPlacementCount),
                  int(m.blockSpotChanges), m.blockSpotChanges == 1 ? "" : "s");
    // The share is the block map's total against the flat size: 500 bytes against 2000 shows 25%.
    // An empty map has no flat size and shows 0 instead of dividing by it.
    ImGui::Text("As data: definitions %zu + layout %zu + spot changes %zu = %zu bytes, against %zu flat (%.0f%%).",
                size_t(m.definitionBytes), size_t(m.layoutBytes), size_t(m.spotBytes), size_t(m.totalBytes),
                size_t(m.flatBytes), m.flatBytes ? double(m.totalBytes) * 100.0 / double(m.flatBytes) : 0.0);
    BmwTip("Counted as a simple machine layout: a cell 2 bytes, a placement 2 (3 with palette adds), a spot change 4.");
  }

  // "Paint with": tiles, blocks or chunks, and the brush's flips, palette add
  // and attributes.
  void PaintWithSection(bool chunks) {
    SectionHeading("Paint with");
    // The setting outlives a change of layer, so it's dropped when this layer has no chunks;
    // otherwise the section below would edit the chunk brush with no way to choose it here.
    if (!chunks) bp.paintChunks = false;
    if (ImGui::RadioButton("Tiles", !bp.paintBlocks)) bp.paintBlocks = false;
    BmwTip("The map tools paint tiles. Over a placed block, the cells painted become its spot changes.");
    ImGui::SameLine();
    if (ImGui::RadioButton("Blocks", bp.paintBlocks && !bp.paintChunks)) {
      bp.paintBlocks = true;
      bp.paintChunks = false;
    }
    BmwTip("The map tools place the chosen block (freehand, lines, boxes); the right button picks one up from the "
           "map.");
    if (chunks) {
      ImGui::SameLine();
      // Chunk painting is a kind of block painting, so both flags go on together; paintChunks
      // alone means nothing to the palettes or the overlay.
      if (ImGui::RadioButton("Chunks", bp.paintBlocks && bp.paintChunks)) bp.paintBlocks = bp.paintChunks = true;
      BmwTip("The map tools place the chosen chunk; the right button picks one up from the map.");
    }
    if (bp.paintBlocks) {
      BlockBrush(chunks);
    } else {
      CheckboxWrapped("Edit blocks in place (every copy changes)", &bp.editBlocksInPlace);
      BmwTip("Painting tiles over a placed block changes the block itself: every placement of it follows, except "
             "where\nthey have spot changes of their own.");
    }
    CheckboxWrapped("Show block edges and spot changes", &bp.showBlockEdges);
    BmwTip("Blocks' edges and numbers; spot changes (orange corners); chunks' edges (gold) and blocks differing "
           "from their\nchunk (cyan).");
  }

  void BlockBrush(bool chunks) {
    // Blocks and chunks keep separate brushes, so switching between them brings back the flips and
    // the number last used for each.
    BlockPlacement& brush = bp.paintChunks ? bp.chunkBrush : bp.blockBrush;
    bool fx = brush.flipX != 0, fy = brush.flipY != 0;
    if (ImGui::Checkbox("Flip across##bb", &fx)) brush.flipX = fx;
    ImGui::SameLine();
    if (ImGui::Checkbox("Flip down##bb", &fy)) brush.flipY = fy;
    // The brush stores bytes and the fields edit whole numbers. BmwWhole holds them to 0..255
    // before they're cast back, or 256 would wrap round to 0.
    int32_t add = brush.paletteAdd, attributes = brush.attributes;
    ImGui::SetNextItemWidth(120 * scale);
    BmwWhole("Palette add", add, 0, 255);
    BmwTip("Added to every cell's palette bank: the same block in other colours.");
    ImGui::SetNextItemWidth(120 * scale);
    BmwWhole("Attributes##bb", attributes, 0, 255);
    BmwTip("The game's own bits for each placement. Sonic: a block's solidity in its chunk (bits 0-1, Sonic 2's "
           "second\npath bits 2-3); a chunk's loop flag (bit 0, Sonic 1).");
    brush.paletteAdd = uint8_t(add);
    brush.attributes = uint8_t(attributes);
    // A brush with no block (-1) is the eraser. Choosing an entry in a palette gives the brush a
    // number again, which clears this button.
    if (ImGui::RadioButton(bp.paintChunks ? "Erase (no chunk)" : "Erase (no block)", brush.block < 0)) brush.block = -1;
    BmwTip(bp.paintChunks ? "Chunk placements become plain blocks (the blocks stay as they are)."
                          : "Placements become plain cells (the cells stay as they are).");
    if (chunks && !bp.paintChunks) {
      CheckboxWrapped("Edit chunks in place (every copy changes)", &bp.editChunksInPlace);
      BmwTip("Placing blocks inside a placed chunk changes the chunk itself: every placement of it follows, except "
             "where they\nhave block spot changes of their own.");
    }
  }

  // "Blocks": the palette of blocks, blocks made from or broken into cells,
  // and finding them again.
  void BlocksSection() {
    SectionHeading("Blocks");
    {
      const BlockMap& blocks = layer.blocks;
      // The cells are copied out of the layer's own block list, which the callback refers to just
      // while the palette is being drawn.
      DrawBlockPalette(app, "##blocks", int32_t(blocks.blocks.size()), blocks.width, blocks.height,
                           [&blocks](int32_t i) { return blocks.blocks[size_t(i)].cells; }, false);
    }
    const Selection& selection = s.selection;
    const bool selected = !selection.Empty();
    // Both buttons work on the selection, so they're greyed out together when it's empty.
    ImGui::BeginDisabled(!selected);
    ui::CommandButton(app, "New block from the selection",
                      BmwLine("block.from_cells", {{"x", std::to_string(selection.bounds.x0)},
                                                   {"y", std::to_string(selection.bounds.y0)}}));
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip(
          "A new block from the cells at the selection's top-left (a block's size of them), placed there.");
    ImGui::SameLine();
    {
      // Held to at least 1 because the selection's bounds are divided by them next.
      const int32_t bw = std::max(1, layer.blocks.width), bh = std::max(1, layer.blocks.height);
      // Turns selected cells into whole placements, counting one that's partly selected. With
      // 2-cell blocks and cells 3 to 6 selected, x0 is 1 and the last is 3, so w is 3.
      const int32_t x0 = selection.bounds.x0 / bw, y0 = selection.bounds.y0 / bh;
      ui::CommandButton(app, "Break into cells",
                        selected ? BmwLine("block.break", {{"x", std::to_string(x0)},
                                                           {"y", std::to_string(y0)},
                                                           {"w", std::to_string(selection.bounds.x1 / bw - x0 + 1)},
                                                           {"h", std::to_string(selection.bounds.y1 / bh - y0 + 1)}})
                                 : std::string());
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("The placements under the selection become plain cells (they look the same; they're no "
                        "longer that block).");
    ImGui::EndDisabled();
    // The part after ## keeps this box's ID distinct without showing. It edits the same setting as
    // the box for making a block map, so a choice made there carries over.
    CheckboxWrapped("Blocks in other palettes are the same block##again", &bp.otherPalettes);
    BmwTip("Finding blocks again: a block in other palette banks is placed as the same block, with a palette add.");
    {
      // With a machine its own size is used, even if the layer was cut at another; this is how a
      // layer is brought to a format chosen later.
      const int32_t w = machine ? format.blockWidth : layer.blocks.width;
      const int32_t h = machine ? format.blockHeight : layer.blocks.height;
      // A format that can't keep spot changes asks for exact matches; without a machine the number
      // set earlier stands.
      const int32_t spots = !machine || format.spotChanges ? bp.spots : 0;
      ui::CommandButton(app, "Find blocks again", BlockMakeLine(w, h, bp, spots));
    }
    BmwTip("Cuts what's painted into blocks afresh (alike ones made one), at this size (the format's, with one). The "
           "map doesn't\nchange; any chunks go (group them again).");
    ImGui::SameLine();
    ui::CommandButton(app, "Ordinary layer", BmwLine("block.clear"));
    BmwTip("Forgets the blocks (and chunks): the layer is ordinary cells again, looking just the same.");
  }

  // The line that groups the block layout into chunks of w x h blocks.
  std::string GroupLine(int32_t w, int32_t h) const {
    // What the user allows and what the format can keep must both say yes: with mirrored blocks
    // ticked but a format without chunk flips, the line says flips=false. Without a machine the
    // user's choice decides.
    const bool chunkFlips = !machine || format.chunkFlips;
    const bool chunkPalettes = !machine || format.paletteAdds;
    return BmwLine("block.chunks", {{"w", std::to_string(w)},
                                    {"h", std::to_string(h)},
                                    {"flips", BmwBool(chunkFlips && bp.mirrored)},
                                    {"palettes", BmwBool(chunkPalettes && bp.otherPalettes)}});
  }

  // "Chunks": the palette of chunks, or grouping the blocks into them.
  void ChunksSection(int32_t banks, bool chunks) {
    SectionHeading("Chunks");
    if (chunks) {
      const BlockMap& blocks = layer.blocks;
      const BlockMap& chunkMap = layer.chunks;
      // The palette measures in cells, so the chunk's size in blocks is multiplied by the block's:
      // 8 x 8 blocks of 2 x 2 cells make 16 x 16. The callback draws on locals by reference, which
      // holds because it's called only during this call.
      DrawBlockPalette(app, "##chunks", int32_t(chunkMap.blocks.size()), chunkMap.width * blocks.width,
                           chunkMap.height * blocks.height,
                           [&](int32_t i) { return RenderChunkCells(blocks, chunkMap, i, banks); }, true);
      ui::CommandButton(app, "Find chunks again", GroupLine(layer.chunks.width, layer.chunks.height));
      BmwTip("Groups the block layout into chunks afresh. The map and its blocks don't change.");
      ImGui::SameLine();
      ui::CommandButton(app, "Ungroup chunks", BmwLine("block.unchunk"));
      BmwTip("Forgets the chunks: the blocks are placed as they are, each on its own.");
      // The size fields below are for a layer without chunks; regrouping keeps the size the chunks
      // already have.
      return;
    }
    ImGui::TextWrapped("Blocks of blocks: Sonic's 256 x 256 and 128 x 128 chunks, Mega Man's 32 x 32 structures. "
                       "The layout then places chunks, and each chunk places blocks.");
    // A chunk width of 0 in the format means it has no chunks of its own, so the size is then left
    // for the user to choose, as it is without a machine.
    const bool fixed = machine && format.chunkWidth >= 1;
    if (fixed) {
      bp.chunkWidth = std::clamp(format.chunkWidth, 1, 256);
      bp.chunkHeight = std::clamp(format.chunkHeight, 1, 256);
    }
    ImGui::BeginDisabled(fixed);
    BmwPair("Chunk size (blocks)", bp.chunkWidth, bp.chunkHeight, 1, 256);
    ImGui::EndDisabled();
    ui::CommandButton(app, "Group blocks into chunks", GroupLine(bp.chunkWidth, bp.chunkHeight));
    BmwTip("The block layout cut into chunks of this many blocks, alike ones made one chunk. The map and its blocks "
           "don't change.");
  }

  // "Check and export": what doesn't fit the machine, the background layer
  // written with this one, and the machine's files.
  void CheckAndExportSection() {
    SectionHeading("Check and export");
    ui::CommandButton(app, "Check against the format", BmwLine("block.check"));
    BmwTip("What doesn't fit the machine: sizes, counts, flips and palettes it can't keep, spot changes...");
    // The results live in the shared painting settings and are shown from frame to frame; an empty
    // list with checkShown set means that nothing was found.
    if (bp.checkShown) {
      if (bp.checkProblems.empty())
        ImGui::TextColored(ImVec4(0.35f, 0.8f, 0.4f, 1.0f), "It all fits %s.", BlockFormatTitle(format).c_str());
      for (const std::string& problem : bp.checkProblems) {
        ImGui::Bullet();
        ImGui::TextWrapped("%s", problem.c_str());
      }
    }
    // These are the Sonic 1, Sonic 2 and Sonic 3 & Knuckles layouts, by their position in the
    // options' Layout list.
    if (format.layoutKind == 0 || format.layoutKind == 1 || format.layoutKind == 4) BackgroundLayer();
    ui::InvokeButton(app, "Export for the machine...", "block.export_format");
    BmwTip("The blocks, chunks and layout as the machine's files (.blocks.bin, .chunks.bin, .layout.bin...).");
    ImGui::SameLine();
    ui::InvokeButton(app, "Import...", "block.import_format");
    BmwTip("Reads a level's files in this format (its .layout.bin, and the blocks and chunks beside it) into this "
           "layer,\nreplacing what's there (Undo brings it back). The map's tile set should hold the level's tiles.");
  }

  void BackgroundLayer() {
    // The choice is a bare layer number that outlives changes of map and active layer. It falls
    // back to none when it's past the last layer or has become the active one: with 2 chosen,
    // making layer 2 active clears it.
    if (bp.backgroundLayer >= int32_t(map.layers.size()) || bp.backgroundLayer == map.activeLayer)
      bp.backgroundLayer = -1;
    const std::string shown =
        bp.backgroundLayer < 0 ? std::string("(none)") : map.layers[size_t(bp.backgroundLayer)].name;
    if (ImGui::BeginCombo("Background layer", shown.c_str())) {
      if (ImGui::Selectable("(none)", bp.backgroundLayer < 0)) bp.backgroundLayer = -1;
      for (int32_t i = 0; i < int32_t(map.layers.size()); ++i) {
        if (i == map.activeLayer) continue;
        // Layers can share a name, so the number is added to the hidden part of the label to keep
        // their IDs apart.
        const std::string label = map.layers[size_t(i)].name + "##bg" + std::to_string(i);
        if (ImGui::Selectable(label.c_str(), bp.backgroundLayer == i)) bp.backgroundLayer = i;
      }
      ImGui::EndCombo();
    }
    BmwTip("Another block-map layer written as the level's background (Sonic 2: the second half of each layout "
           "row; Sonic 1: its\nown layout file). It must use the same blocks and chunks: Share blocks with it "
           "first.");
    ImGui::SameLine();
    ImGui::BeginDisabled(bp.backgroundLayer < 0);
    // With no layer chosen the button has an empty line, and is greyed out as well.
    ui::CommandButton(app, "Share blocks",
                      bp.backgroundLayer < 0 ? std::string()
                                             : BmwLine("block.share", {{"layer", std::to_string(bp.backgroundLayer)}}));
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("The background layer is made a block map using this layer's blocks and chunks (any new "
                        "ones are added to both),\nso the two can be written together.");
  }
};

}  // namespace

void DrawBlockMapWindow(App& app) {
  // EndPanel is owed even when BeginPanel says there's nothing to draw, so each way out of this
  // function calls it.
  if (!app.BeginPanel("Block map")) {
    app.EndPanel();
    return;
  }
  // Without an active view there's no session to show, which ends in the same message as a session
  // without a map or with no layers.
  Session* s = app.workspace.activeView ? app.ActiveSession() : nullptr;
  if (!s || !s->Kind().Has(ContentPart::Map) || s->map->layers.empty()) {
    ImGui::TextDisabled("No map open.");
    app.EndPanel();
    return;
  }
  MapData& map = *s->map;
  // BlockMapWindow indexes the layers with this straight away, so it must be in range first. The
  // check above makes sure there's at least one layer, without which the upper limit would be -1.
  map.activeLayer = std::clamp(map.activeLayer, 0, int32_t(map.layers.size()) - 1);
  BlockMapWindow(app, *s, app.mapObjects->blockPainting).Draw();
  app.EndPanel();
}

}  // namespace qrl
