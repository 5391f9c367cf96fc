// Image layers, the chosen map object and going to an object by its id.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/layer_steps.h"
#include "app/map_objects/map_objects_module.h"
#include "app/canvas_view_maths.h"
#include "app/content_kind.h"
#include "app/maps/map_layers.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/session.h"
#include "app/paint_tools.h"
#include "app/map_objects/map_object_steps.h"
#include "document/layer_placement.h"
#include "document/picture_import.h"

namespace qrl {

// The choice is kept as an id, with 0 for none, and looked up afresh on each call. The pointer
// leads into the layer's object list, so it is good only until that list or the layers change.
// `layer` is written only when an object is found.
MapObject* SelectedMapObject(Session& session, int32_t* layer) {
  if (session.chosenObject == 0) return nullptr;
  const std::optional<MapObjectPlace> place = FindMapObject(session.map->layers, session.chosenObject);
  if (!place) {
    session.chosenObject = 0;  // it went with an undo or its layer
    return nullptr;
  }
  if (layer) *layer = place->layer;
  return &session.map->layers[size_t(place->layer)].ObjectPart()->objects[place->index];
}

// The same lookup for any id, which leaves the session's choice alone. The pointer has the same
// short life as SelectedMapObject's.
MapObject* FindMapObjectById(Session& session, int32_t id, int32_t* layer) {
  const std::optional<MapObjectPlace> place = FindMapObject(session.map->layers, id);
  if (!place) return nullptr;
  if (layer) *layer = place->layer;
  return &session.map->layers[size_t(place->layer)].ObjectPart()->objects[place->index];
}

namespace {

// A palette copy of a true-colour picture's current frame, or null with the
// reason; `fitted` tells whether colours had to be merged.
std::unique_ptr<Document> ImageLayerPaletteCopy(const Document& picture, bool& fitted, std::string& error) {
  DecodedImage image;
  // The limit is the picture's own longer side, so a 300 x 200 picture gets 300, and at least 1
  // for an empty one.
  image.sizeLimit = std::max({picture.width, picture.height, 1});
  image.width = picture.width;
  image.height = picture.height;
  image.rgba = picture.FlattenFrameRgba(picture.currentFrame, ~0u);
  PictureImportOptions options = PictureImport();
  // These three settings override what PictureImport() gives, because the result has to be a
  // palette picture whatever the import options say.
  options.colours = 256;
  options.keepTrueColour = false;
  options.paletteToTrueColour = false;
  return PictureToDocument(std::move(image), options, &fitted, error, nullptr);
}

}  // namespace

// Adds the picture as a layer of a single cell as large as the picture. The refusals for a map
// that can't be edited, a missing document or a full layer list all come before the palette copy
// is made, so none of them leaves a stray canvas behind.
bool MapObjectModule::AddImageLayer(Session& map, Session& picture, bool repeatX, bool repeatY, const std::string& name) {
  if (!MapToEdit(&map, tools_) || !picture.document) return false;
  // Must come before the count and the insertion, which goes above an active layer and so needs
  // one to exist.
  EnsureMapLayer(map);
  if (map.map->layers.size() >= size_t(MapLayerInfo::kMaxLayers)) return false;
  Session* source = &picture;
  std::string pictureName = picture.DisplayName();
  if (picture.Head().IsTrueColour()) {
    bool fitted = false;
    std::string error;
    std::unique_ptr<Document> copy = ImageLayerPaletteCopy(*picture.document, fitted, error);
    if (!copy) {
      context_.SetStatus("The picture couldn't be made into 256 colours: " + error);
      return false;
    }
    copy->changed = true;
    const int32_t mapId = map.id;
    Session* made = context_.OpenCanvas(std::move(copy), pictureName + " (256 colours)", false);
    // The map keeps the focus: every view of it takes it in turn, the last
    // one staying active. Each is made active before it comes to the front,
    // so the one remembered as before stays the one before the copy opened.
    Session* back = FindSession(context_.Sessions(), mapId);
    for (const auto& v : context_.Views()) {
      if (v->session != back) continue;
      v->focus = true;
      context_.SetActiveView(v.get());
      context_.BringViewToFront(v.get());
    }
    context_.SetStatus("Image layers draw from palette pictures: a 256-colour copy of " + pictureName + " was made for it" +
              (fitted ? " (colours fitted)." : "."));
    // From here on the layer belongs to the copy: its size, its tile-set handle and, when no name
    // was given, its name are the copy's and not the true-colour picture's.
    source = made;
    pictureName = made->name;
  }

  const MapData& data = *map.map;
  MapLayerInfo record;
  record.name = name.empty() ? pictureName : name;
  record.content = ImageLayerPart{};
  record.showGrid = false;
  record.ownColours = true;
  record.tileSet = source->tileSetHandle;
  // A 40 x 30 picture gives a grid of one 40 x 30 cell showing tile 0, which is the whole picture.
  // An empty picture still gets a tile of 1 x 1.
  record.map.tileWidth = std::max(source->Head().width, 1);
  record.map.tileHeight = std::max(source->Head().height, 1);
  record.map.shape = data.liveMap.shape;
  record.map.bankSize = data.liveMap.bankSize;
  // Reset makes the one cell, so it has to run before cells[0] is written.
  record.map.Reset(1, 1);
  record.map.cells[0].tile = 0;
  record.wrap = repeatX || repeatY;
  // 1 repeats across only, 2 down only and 3 both ways. It is also 3 when neither is asked for,
  // but then `wrap` is false.
  record.wrapAxes = repeatX && !repeatY ? 1 : !repeatX && repeatY ? 2 : 3;
  return maps_.InsertLayerAboveActive(map, std::move(record), "New image layer", true);
}

// Adds an empty object layer above the active one, or returns false when the map can't be edited
// or is full.
bool MapObjectModule::AddObjectLayer(Session& session, const std::string& name, Rgb colour) {
  if (!MapToEdit(&session, tools_)) return false;
  EnsureMapLayer(session);
  MapData& map = *session.map;
  if (map.layers.size() >= size_t(MapLayerInfo::kMaxLayers)) return false;
  // Gathered after EnsureMapLayer, so the active layer's index has an entry in the list.
  const std::vector<MapLayerInfo> before = maps_.GatherMapLayers(session);
  const MapLayerInfo& active = before[size_t(map.activeLayer)];
  // The map's cells, not an active image layer's picture.
  const TileMap& live = map.CellGrid();

  MapLayerInfo record;
  if (name.empty()) {
    // Counts the object layers already there: with two of them the new one is "Objects 3".
    int32_t objectLayers = 0;
    for (const MapLayerInfo& layer : before) objectLayers += layer.IsObjectLayer() ? 1 : 0;
    record.name = "Objects " + std::to_string(objectLayers + 1);
  } else {
    record.name = name;
  }
  record.content = ObjectLayerPart{{}, colour};
  record.map = live.EmptyLike(std::max(live.width, 1), std::max(live.height, 1));
  // Scrolling, link, ratios and tile set follow the active layer, so the objects start out in step
  // with what they are placed over.
  record.scrollX = active.scrollX;
  record.scrollY = active.scrollY;
  record.linkedLayer = active.linkedLayer;
  record.ratioX = active.ratioX;
  record.ratioY = active.ratioY;
  record.tileSetPath = active.tileSetPath;
  record.tileSet = active.tileSet;
  return maps_.InsertLayerAboveActive(session, std::move(record), "New object layer", true);
}

// Chooses the object, makes its layer active where that is allowed and centres it in each view of
// the session. Only an unknown id gives false; an object that can't be centred is still chosen.
bool MapObjectModule::GoToObject(Session& session, int32_t id) {
  const std::optional<MapObjectPlace> place = FindMapObject(session.map->layers, id);
  if (!place) {
    // Ids are signed in the code but shown unsigned, so -1 reads as 4294967295.
    context_.SetStatus("There's no object " + std::to_string(uint32_t(id)) + " on this map.");
    return false;
  }
  // SelectMapLayer leaves the active layer alone while a stroke or drag is
  // under way.
  if (place->layer != session.map->activeLayer) maps_.SelectMapLayer(session, place->layer);
  session.chosenObject = id;
  const MapObject& object = session.map->layers[size_t(place->layer)].ObjectPart()->objects[place->index];
  // The view centres on the middle of the outline's bounding box, so a turned object or a polygon
  // is centred by its shape: x from 20 to 36 and y from 30 to 54 give (28, 42). With no outline
  // the object's own position is used.
  const std::vector<MapPoint> outline = MapObjectOutline(object, 16);
  double cx = object.x, cy = object.y;
  if (!outline.empty()) {
    double x0 = outline[0].x, x1 = x0, y0 = outline[0].y, y1 = y0;
    for (const MapPoint& p : outline) {
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
    cx = (x0 + x1) / 2;
    cy = (y0 + y1) / 2;
  }
  int32_t ox = 0, oy = 0;
  // Takes the layer's offset off, so that the point is where the object appears and not where its
  // layer stores it.
  MapLayerOffset(session.map->layers, place->layer, ox, oy);
  cx -= ox;
  cy -= oy;
  if (std::isfinite(cx) && std::isfinite(cy)) {
    for (const auto& v : context_.Views()) {
      if (v->session != &session) continue;
      const PixelScale s = ViewPixelScale(*v);
      // Puts the point in the middle of the view: an area 800 wide at scale 2 with cx = 100 gives
      // 400 - 200 = 200. Rounding down keeps the pan on whole pixels.
      const double panX = std::floor((v->areaX1 - v->areaX0) / 2 - cx * s.x);
      const double panY = std::floor((v->areaY1 - v->areaY0) / 2 - cy * s.y);
      // An object far beyond any picture (1e300 across) leaves the view where it is.
      if (!(std::fabs(panX) < 1e30 && std::fabs(panY) < 1e30)) continue;
      // The view stops fitting the picture, as it now has a pan of its own. The values were tested
      // as doubles first, because a double beyond float's range can't be converted.
      v->fit = false;
      v->panX = float(panX);
      v->panY = float(panY);
    }
  }
  std::string status = "Object " + std::to_string(uint32_t(id));
  if (!object.name.empty()) status += " \"" + object.name + "\"";
  context_.SetStatus(status + ".");
  return true;
}

}  // namespace qrl
