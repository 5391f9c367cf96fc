/*
 * Keeps a tile set's picture as one texture and draws single tiles out of it as thumbnails.
 * RefreshTileSetPicture renews the texture when the stamp of the set's state changes, TileSheetOf
 * records how tiles lie on a sheet, and DrawTileThumbnail turns that record and a tile number into
 * texture coordinates. A record holds just the texture's handle, so one made before a refresh can
 * name a texture already released.
 */
#include "panels/tile_thumbnail.h"

#include <imgui.h>

#include <algorithm>
#include <vector>

#include "app/session.h"
#include "base/hash.h"
#include "document/document.h"
#include "render/rgba_texture.h"

namespace qrl {

TileSheetPlace TileSheetOf(uint32_t texture, const TileMap& live, int32_t tileCount, int32_t columns,
                           int32_t sheetWidth, int32_t sheetHeight) {
  TileSheetPlace place;
  place.texture = texture;
  // The tile width and the columns are divisors in DrawTileThumbnail, so neither may be 0.
  place.tileWidth = std::max(live.ArtWidth(), 1);
  place.tileHeight = std::max(live.ArtHeight(), 1);
  place.tileCount = tileCount;
  place.columns = std::max(columns, 1);
  place.sheetWidth = sheetWidth;
  place.sheetHeight = sheetHeight;
  return place;
}

void DrawTileThumbnail(const TileSheetPlace& sheet, int64_t tile, float width) {
  const float height = width * float(sheet.tileHeight) / float(sheet.tileWidth);
  const ImVec2 a = ImGui::GetCursorScreenPos();
  const ImVec2 b(a.x + width, a.y + height);
  // The item takes its room before the checks below, so a row keeps its layout even for a tile
  // outside the set.
  ImGui::Dummy(ImVec2(width, height));
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->AddRectFilled(a, b, IM_COL32(0x80, 0x80, 0x80, 255));
  if (!sheet.texture || tile < 0 || tile >= sheet.tileCount || sheet.sheetWidth < 1 || sheet.sheetHeight < 1) return;
  const int64_t column = tile % sheet.columns, row = tile / sheet.columns;
  const float sw = float(sheet.sheetWidth), sh = float(sheet.sheetHeight);
  // Tile 6 on a 64 x 32 sheet of 16 x 16 tiles, four a row, is column 2, row 1: from (0.5, 0.5) to
  // (0.75, 1).
  const ImVec2 uv0(float(column * sheet.tileWidth) / sw, float(row * sheet.tileHeight) / sh);
  const ImVec2 uv1(float((column + 1) * sheet.tileWidth) / sw, float((row + 1) * sheet.tileHeight) / sh);
  draw->AddImage(reinterpret_cast<ImTextureID>(intptr_t(sheet.texture)), a, b, uv0, uv1);
}

float TileRowThumbnailWidth(const TileSheetPlace& sheet, float uiScale) {
  return std::max(float(std::min(sheet.tileWidth, 32)) * uiScale, ImGui::GetFrameHeight());
}

bool RefreshTileSetPicture(TileSetPicture& picture, const Session& tiles) {
  const Document& d = *tiles.document;
  const uint64_t stamp = MixKey(MixKey(MixKey(MixKey(kKeyStart, d.serial), tiles.undo.ChangeCounter()),
                                       tiles.editCounter),
                                d.paletteVersion ^ (uint64_t(d.currentFrame) << 40));
  // A texture that couldn't be made is 0 and fails this test, so the next call tries again.
  if (picture.texture && picture.textureSession == tiles.id && picture.textureStamp == stamp) return true;
  const std::vector<uint32_t> rgba = TileSetPictureRgba(d);
  ReleaseRgbaTexture(picture.texture);
  picture.texture = CreateRgbaTexture(reinterpret_cast<const uint8_t*>(rgba.data()), d.width, d.height);
  picture.textureSession = tiles.id;
  picture.textureStamp = stamp;
  picture.textureWidth = d.width;
  picture.textureHeight = d.height;
  return picture.texture != 0;
}

}  // namespace qrl
