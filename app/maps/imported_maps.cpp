// Maps of other map editors: a map read from a Tiled file opened as canvases,
// and a tile map saved as a Tiled map with its tile-set pictures beside it.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/content_kind.h"
#include "app/maps/map_export_pictures.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/session.h"
#include "app/window_hooks.h"
#include "base/extension.h"
#include "base/utf8.h"
#include "document/layer_placement.h"
#include "formats/imported_map.h"
#include "interchange/tiled_map.h"
#include "interchange/tiled_writer.h"
#include "platform/safe_file.h"
#include "platform/settings.h"

namespace qrl {

namespace {

// A file name made of the map's stem and a name, with the characters file
// systems refuse replaced by "_".
// The document a map session shows: the tile set's machine, mode and
// colours, its one layer locked (the map is drawn from its layers).
std::unique_ptr<Document> MapDocumentFor(const Document& tileSet) {
  std::unique_ptr<Document> document = MakeDocument(tileSet.system, tileSet.mode);
  document->palettes = tileSet.palettes;
  document->seeThrough = tileSet.seeThrough;
  // The check keeps a document that came without layers from being indexed.
  if (!document->layers.empty()) document->layers[0].locked = true;
  return document;
}

}  // namespace

// Reads the file with the format's own reader and leaves the canvases to OpenImportedMap. When
// reading fails, the reason is shown and null returned, with no canvas opened.
Session* MapModule::OpenMapFile(const FileFormat& format, const std::filesystem::path& path) {
  ReadResult read;
  if (!format.readFile(path, read)) {
    const std::string fileName = SanitiseUtf8(PathToUtf8(path.filename()));
    // A format may word its own refusal from the file name and the read error; without one the
    // read error is shown as it is.
    context_.ShowOpenFailure("Could not open the " + format.kind,
                             format.refusal ? format.refusal(fileName, read.error) : read.error);
    return nullptr;
  }
  return OpenImportedMap(read.map, PathToUtf8(path), format.kind);
}

// Opens the tile sets first and the map last, since the layer records need the handles of the
// tile-set sessions. Returns the map's session. A map that can't be converted shows its reason and
// gives null before a canvas is opened.
Session* MapModule::OpenImportedMap(const TiledMap& map, const std::string& pathText, const std::string& kind) {
  const std::filesystem::path path = PathFromUtf8(pathText);
  ImportedMapParts parts;
  std::string error;
  if (!ConvertImportedMap(map, path.parent_path(), parts, error)) {
    context_.ShowOpenFailure("Could not open the " + kind,
                             "The map " + SanitiseUtf8(PathToUtf8(path.filename())) + " can't be opened: " + error);
    return nullptr;
  }
  // Looked up before the new canvases are opened, but closed only near the end, when the map is in
  // place.
  Session* replaced = context_.ReplaceableStartCanvas();
  const std::string stem = PathToUtf8(path.stem());

  Session* main = context_.OpenCanvas(std::move(parts.mainTileSet), stem + " tiles", false);
  main->gridWidth = map.tileWidth;
  main->gridHeight = map.tileHeight;
  main->gridShown = true;
  main->MarkChanged();

  std::vector<Session*> further;
  // The order is kept, since the layers' indices below count into `further`.
  for (auto& document : parts.furtherDocuments) {
    Session* session = context_.OpenCanvas(std::move(document), stem + " more tiles", false);
    session->MarkChanged();
    further.push_back(session);
  }
  for (size_t r = 0; r < parts.layers.size(); ++r) {
    const int32_t k = parts.tileSetIndices[r];
    // Indices count from 1 for the further documents, so 1 means further[0]. Layers with an index
    // below 1 or past the end keep their record as it came; the main tile set is given to the map
    // as a whole below.
    if (k < 1 || size_t(k) > further.size()) continue;
    MapLayerInfo& record = parts.layers[r];
    Session* tileSet = further[size_t(k) - 1];
    record.tileSet = tileSet->tileSetHandle;
    if (record.IsImageLayer()) {
      // An image layer's document is one picture, so it takes the layer's name and gets no tile
      // grid.
      tileSet->name = stem + " " + record.name;
      continue;
    }
    // The size of a tile's picture, which can differ from the map's cell: 16 x 24 pictures on 16 x
    // 16 cells give the grid 16 x 24 and a name such as "level tiles 16x24". Layers that share a
    // tile set set this again, and the last one stays.
    const int32_t w = record.map.ArtWidth(), h = record.map.ArtHeight();
    tileSet->name = stem + " tiles " + std::to_string(w) + "x" + std::to_string(h);
    tileSet->gridWidth = w;
    tileSet->gridHeight = h;
    tileSet->gridShown = true;
  }

  // The map session: the records with the first one active, its grid live.
  Session* mapSession = context_.OpenCanvas(MapDocumentFor(*main->document), stem);
  // The kind is set before the session's map data is reached through the pointer.
  mapSession->SetKind(MapContent());
  MapData& data = *mapSession->map;
  data.tileSet = main->tileSetHandle;
  data.infinite = map.infinitePlace;
  SetMapLayers(*mapSession, std::move(parts.layers), 0);
  // Read after SetMapLayers, which has made the first record's grid the live one.
  mapSession->gridWidth = data.liveMap.tileWidth;
  mapSession->gridHeight = data.liveMap.tileHeight;
  mapSession->gridShown = true;
  CanvasHead& mapDocument = mapSession->Head();
  mapDocument.templates = std::move(parts.templates);
  // The conversion leaves the map's properties on the main tile set's document. They are copied to
  // the map and then cleared there, so they aren't held twice; the property types stay with both.
  mapDocument.properties = main->Head().properties;
  mapDocument.propertyTypes = main->Head().propertyTypes;
  main->Head().properties.clear();
  mapSession->MarkChanged();

  FitMapCanvas(mapSession);
  if (replaced) context_.CloseViewsOf(replaced);
  context_.UserSettings().AddRecent(pathText);
  context_.SaveSettings();

  // Counted from the map's data, since parts.layers has been moved from.
  const size_t count = data.layers.size();
  context_.SetStatus("Opened the " + kind + " " + PathToUtf8(path.filename()) + ": " + std::to_string(map.width) +
                 " x " + std::to_string(map.height) + " cells, " + std::to_string(count) + " layer" +
                 (count == 1 ? "" : "s") +
                 (map.orientation == "godot" ? ". Tiles > Save as a Godot scene writes it back."
                                             : ". Tiles > Save as a Tiled map writes it back."));
  // What couldn't be carried over is told after the map is open, and only where a message hook is
  // set.
  if (!parts.notes.empty() && context_.Hooks().showMessage) {
    std::string text = "The map is open. Some of it couldn't come across:\n";
    for (const std::string& note : parts.notes) text += "\n- " + note;
    context_.Hooks().showMessage(MessageKind::Information, kind, text);
  }
  return mapSession;
}

// Writes the tile-set pictures first, then the map, then the template files. The first failure
// sets `error` and returns false; files written before it stay on disk. On success the status line
// lists what was saved, with the notes gathered on the way.
bool MapModule::SaveTiledMap(Session* session, const std::string& pathText, std::string& error) {
  if (!session || !session->Kind().Has(ContentPart::Map)) {
    error = "This isn't a tile map.";
    return false;
  }
  const std::filesystem::path path = PathFromUtf8(pathText);
  const std::string extension = LowerExtension(path);
  // The extension is in lower case, so ".TMJ" also selects JSON; other endings leave it off.
  const bool json = extension == ".tmj" || extension == ".json";
  const std::string stem = PathToUtf8(path.stem());
  const std::filesystem::path folder = path.parent_path();

  // A copy, moved so that no layer starts left of or above the origin; the
  // session keeps its own. An infinite map's layers go back where they were
  // read, with its cells. A refusal (scrolls past 32 bits) leaves the copy
  // as it is.
  std::vector<MapLayerInfo> layers = GatherMapLayers(*session);
  const InfiniteMapPlace& infinite = session->map->infinite;
  if (infinite.infinite)
    ShiftMapLayers(layers, -infinite.movedX, -infinite.movedY);
  else
    AlignMapLayersToOrigin(layers);
  std::vector<std::string> notes;
  LayerTileSetPictures pictures;
  if (!WriteLayerTileSetPictures(context_, *session, layers, folder, stem, "its cells are left empty.", pictures, notes,
                                 error))
    return false;
  std::vector<TiledExportTileset> tilesets;
  for (size_t k = 0; k < pictures.tileSets.size(); ++k) {
    const Document& document = *pictures.tileSets[k]->document;
    // The tile size comes from the first layer that uses the set, so a set used by several layers
    // is cut by that layer's size.
    const MapLayerInfo& layer = layers[size_t(pictures.firstLayers[k])];
    TiledExportTileset record;
    record.name = pictures.tileSets[k]->DisplayName();
    record.image = pictures.pictures[k];
    record.imageWidth = document.width;
    record.imageHeight = document.height;
    // An art size below 1 means that the pictures are as large as the cells. With an art size of
    // 16 x 24 on 16 x 16 cells the record gets 16 x 24.
    record.tileWidth = layer.map.artWidth >= 1 ? layer.map.artWidth : layer.map.tileWidth;
    record.tileHeight = layer.map.artHeight >= 1 ? layer.map.artHeight : layer.map.tileHeight;
    // These point into the open document instead of copying it, so the document must stay open and
    // unchanged until WriteTiledMap has returned.
    record.tileProperties = &document.tileProperties;
    record.wangSets = &document.wangSets;
    record.animations = &document.tileAnimations;
    record.collisionShapes = &document.tileCollisions;
    tilesets.push_back(std::move(record));
  }
  const std::vector<int32_t>& indices = pictures.indices;
  const TileMap& grid = session->map->CellGrid();
  // The map is written with the one tile size of its cell grid. Image and object layers, and
  // layers without a written tile set, have no cells to compare with it.
  for (size_t i = 0; i < layers.size(); ++i) {
    const MapLayerInfo& layer = layers[i];
    if (indices[i] >= 0 && !layer.IsImageLayer() && !layer.IsObjectLayer() &&
        (layer.map.tileWidth != grid.tileWidth || layer.map.tileHeight != grid.tileHeight))
      notes.push_back("The layer \"" + layer.name + "\" has another tile size than the map's: Tiled draws it on the "
                      "map's grid.");
  }

  // Templates that some object is a copy of get a ".tx" file each; tile
  // templates are written into their copies instead.
  const CanvasHead& mapDocument = session->Head();
  // Both go by template id: `fileNames` is filled here for the writer, and `texts` comes back from
  // it with the contents of the files.
  std::map<uint32_t, std::string> fileNames;
  std::map<uint32_t, std::string> texts;
  bool tileTemplateCopies = false;
  for (const MapObject& templ : mapDocument.templates) {
    bool used = false;
    for (const MapLayerInfo& layer : layers)
      for (const MapObject& object : MapLayerObjects(layer))
        if (object.templateId == templ.id) used = true;
    if (!used) continue;
    if (templ.kind == MapObject::kTile) {
      tileTemplateCopies = true;
      continue;
    }
    // A template without a name is called by its id, such as "Template 7".
    const std::string shown = templ.name.empty() ? "Template " + std::to_string(templ.id) : templ.name;
    fileNames[uint32_t(templ.id)] = BesideMapName(stem, shown, ".tx");
  }
  TiledTemplateOut templates;
  // `templates` holds pointers to the session's list and to the two maps above, so these must
  // outlive the WriteTiledMap call.
  templates.templates = &mapDocument.templates;
  templates.fileNames = &fileNames;
  templates.texts = &texts;

  const std::string text =
      WriteTiledMap(layers, indices, tilesets, grid.tileWidth, grid.tileHeight, json,
                    &notes, &mapDocument.properties, &mapDocument.propertyTypes, &templates, &infinite);
  // Through the safe writer: a failed save never leaves half a map over the
  // one that was there.
  std::string writeError;
  // The map goes to disk before its templates, so when it can't be written no template file is
  // left without its map.
  if (!WriteFileSafely(path, std::string_view(text), writeError)) {
    error = "The map couldn't be written.";
    return false;
  }
  int32_t written = 0;
  for (const auto& [id, templateText] : texts) {
    // A text whose id has no file name is passed over, since there is nowhere to put it.
    auto name = fileNames.find(id);
    if (name == fileNames.end()) continue;
    if (!WriteFileSafely(folder / PathFromUtf8(name->second), std::string_view(templateText), writeError)) {
      error = "The template " + name->second + " couldn't be written.";
      return false;
    }
    ++written;
  }
  // `written` counts the files that were saved; with none, the status says nothing about
  // templates.
  if (written == 1) notes.push_back("1 template (.tx) was written beside it.");
  if (written > 1) notes.push_back(std::to_string(written) + " templates (.tx) were written beside it.");
  if (tileTemplateCopies)
    notes.push_back(
        "Copies of tile templates are written as whole objects (Tiled's templates name tile sets kept in files of "
        "their own).");
  std::string status = "Saved the Tiled map " + PathToUtf8(path.filename()) + " and " +
                       std::to_string(tilesets.size()) + " tile set picture" + (tilesets.size() == 1 ? "" : "s") +
                       " beside it.";
  for (const std::string& note : notes) status += " " + note;
  context_.SetStatus(status);
  return true;
}

}  // namespace qrl
