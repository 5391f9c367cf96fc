// A tile map saved as a Godot 4 scene, its tile-set pictures beside it.
#include <algorithm>
#include <string>
#include <vector>

#include "app/module.h"
#include "app/session.h"
#include "app/content_kind.h"
#include "app/maps/map_export_pictures.h"
#include "app/maps/maps_module.h"
#include "base/utf8.h"
#include "commands/command_line.h"
#include "document/layer_placement.h"
#include "interchange/godot_writer.h"
#include "app/file_type.h"
#include "platform/safe_file.h"

namespace qrl {

namespace {

// The folder inside the Godot project as the scene names it: forward
// slashes, no leading "/" or "res://", a "/" at its end unless empty.
std::string GodotResourceFolder(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  const size_t first = text.find_first_not_of('/');
  text.erase(0, first == std::string::npos ? text.size() : first);
  if (text.rfind("res://", 0) == 0) text.erase(0, 6);
  if (!text.empty() && text.back() != '/') text += '/';
  return text;
}

}  // namespace

bool MapModule::SaveGodotScene(Session* session, const std::string& pathText, const std::string& resourceFolder,
                               std::string& error) {
  if (!session || !session->Kind().Has(ContentPart::Map)) {
    error = "This isn't a tile map.";
    return false;
  }
  const std::filesystem::path path = PathFromUtf8(pathText);
  const std::string stem = PathToUtf8(path.stem());
  const std::filesystem::path folder = path.parent_path();
  const std::string res = GodotResourceFolder(resourceFolder);

  std::vector<MapLayerInfo> layers = GatherMapLayers(*session);
  AlignMapLayersToOrigin(layers);  // a refusal (scrolls past 32 bits) leaves the copy as it is
  std::vector<std::string> notes;
  LayerTileSetPictures pictures;
  if (!WriteLayerTileSetPictures(context_, *session, layers, folder, stem, "it's left empty.", pictures, notes, error))
    return false;
  std::vector<GodotExportTileset> tilesets;
  for (size_t k = 0; k < pictures.tileSets.size(); ++k) {
    const Document& document = *pictures.tileSets[k]->document;
    const MapLayerInfo& layer = layers[size_t(pictures.firstLayers[k])];
    GodotExportTileset record;
    record.picturePath = "res://" + res + pictures.pictures[k];
    record.pictureWidth = document.width;
    record.pictureHeight = document.height;
    record.tileWidth = layer.map.artWidth >= 1 ? layer.map.artWidth : layer.map.tileWidth;
    record.tileHeight = layer.map.artHeight >= 1 ? layer.map.artHeight : layer.map.tileHeight;
    record.tileOffsetX = layer.tileOffsetX;
    record.tileOffsetY = layer.tileOffsetY;
    record.collisions = &document.tileCollisions;
    tilesets.push_back(std::move(record));
  }
  const std::vector<int32_t>& indices = pictures.indices;

  const TileMap& grid = session->map->CellGrid();
  const std::string text =
      WriteGodotScene(layers, indices, tilesets, grid.shape, grid.tileWidth, grid.tileHeight, stem, &notes);
  // Through the safe writer: a failed save never leaves half a scene over the
  // one that was there.
  std::string writeError;
  if (!WriteFileSafely(path, std::string_view(text), writeError)) {
    error = "The scene couldn't be written.";
    return false;
  }
  std::string status = "Saved the Godot scene " + PathToUtf8(path.filename()) + " and " +
                       std::to_string(tilesets.size()) + " tile set picture" + (tilesets.size() == 1 ? "" : "s") +
                       " beside it (for res://" + res + ").";
  for (const std::string& note : notes) status += " " + note;
  context_.SetStatus(status);
  return true;
}

}  // namespace qrl
