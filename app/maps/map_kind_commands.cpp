// The tile map's own steps of the shared commands and of the sprite windows:
// its layers, objects and templates as owners of custom properties, its
// tiles' properties kept by the tile set, a selection over the active
// layer's cells, the map under a sprite, and its refusals.
#include "app/maps/map_kind_commands.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/kind_command_steps.h"
#include "app/map_objects/map_object_steps.h"
#include "app/map_objects/map_objects_module.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/session.h"
#include "app/sprites/sprite_checks.h"
#include "app/sprites/sprite_edits.h"
#include "base/hash.h"
#include "base/rgb.h"
#include "commands/registry.h"
#include "document/map_picture.h"

namespace qrl {

namespace {

PropertyOwner Refused(std::string error) {
  PropertyOwner owner;
  owner.error = std::move(error);
  return owner;
}

// An id given as `object`, or the one the application has chosen.
uint32_t ObjectId(const cmd::Args& args, int32_t chosen) {
  return args.Given("object") ? uint32_t(args.Number("object")) : uint32_t(chosen);
}

const MapObject* FindTemplate(const CanvasHead& document, uint32_t id) {
  for (const MapObject& t : document.templates)
    if (t.id >= 0 && uint32_t(t.id) == id) return &t;
  return nullptr;
}

// A map layer ("layer"), an object template ("template") or a map object
// ("object") of the map.
PropertyOwner FindMapPropertyOwner(const PropertyOwnerModules& modules, Session& canvas, std::string_view target,
                                   const cmd::Args& args) {
  PropertyOwner owner;
  if (target == "layer") {
    const int32_t layer = args.Given("layer") ? args.Int("layer") : canvas.map->activeLayer;
    const std::vector<MapLayerInfo>& layers = canvas.map->layers;
    if (layer < 0 || size_t(layer) >= layers.size())
      return Refused("The map has " + std::to_string(layers.size()) + " layers.");
    owner.layer = layer;
    owner.properties = layers[size_t(layer)].properties;
  } else if (target == "template") {
    const uint32_t id = ObjectId(args, modules.mapObjects.objectTool.currentTemplate);
    const MapObject* templ = FindTemplate(canvas.Head(), id);
    if (!templ) return Refused("There's no such template (give object, its id).");
    owner.object = id;
    owner.properties = templ->properties;
  } else {
    const uint32_t id = ObjectId(args, canvas.chosenObject);
    const std::optional<MapObjectPlace> place = id == 0 ? std::nullopt : FindMapObject(canvas.map->layers, id);
    if (!place) return Refused("There's no such object (give object, its id).");
    owner.layer = place->layer;
    owner.object = id;
    owner.properties = MapLayerObjects(canvas.map->layers[size_t(place->layer)])[place->index].properties;
  }
  owner.session = &canvas;
  return owner;
}

void StoreMapPropertyOwner(const PropertyOwnerModules& modules, Session& canvas, std::string_view target,
                           const PropertyOwner& owner, const std::string& label) {
  const std::vector<Property>& list = owner.properties;
  if (target == "layer") {
    modules.extras.EditLayerProperties(canvas, owner.layer, label, list, "");
  } else if (target == "template") {
    const MapObject* templ = FindTemplate(canvas.Head(), owner.object);
    if (!templ) return;
    MapObject changed = *templ;
    changed.properties = list;
    UpdateTemplate(modules.mapObjects, canvas, int32_t(owner.object), changed, label, "");
  } else {
    const std::optional<MapObjectPlace> place = FindMapObject(canvas.map->layers, owner.object);
    if (!place) return;
    MapObject& object = canvas.map->layers[size_t(place->layer)].ObjectPart()->objects[place->index];
    // A template's copy makes the properties it changes its own.
    MapObject changed = object;
    changed.properties = list;
    if (changed.templateId != 0) changed.NoteOverrides(object);
    modules.mapObjects.ChangeMapObjects(canvas, label, [&object, &changed] { object = std::move(changed); });
  }
}

// A map's tiles are its active layer's tile set's.
Session* MapTilePropertyCanvas(const ModuleContext& context, Session& canvas, std::string& error) {
  Session* tileSet = context.LayerTileSet(canvas, canvas.map->activeLayer);
  if (!tileSet) error = "The active layer's tile set isn't open.";
  return tileSet;
}

// A map selects the active layer's cells.
void MapCoveredSize(const Session& session, int32_t& width, int32_t& height) {
  width = session.map->liveMap.width;
  height = session.map->liveMap.height;
}

// A tile map under the sprite: its visible layers drawn from the tile sets
// in the colours of the map's tile set, partly clear colours, tints and
// layer opacities laid over the layers below as the map's picture lays them
// (over the see-through colour); nothing while that tile set is shut.
ScenePreviewStep MapScenePreview(const MapModule& maps, SpriteEditState& edits, const Session& scene, int32_t x0,
                                 int32_t y0, int32_t w, int32_t h, std::vector<uint8_t>& rgba) {
  const Session* tiles = FindTileSetSession(maps.Context().Sessions(), scene.map->tileSet);
  if (!tiles || !tiles->document) {
    edits.sceneHash = 0;
    std::vector<uint32_t>().swap(edits.sceneColours);
    return ScenePreviewStep::Release;
  }
  const CanvasHead& d = scene.Head();
  const Document& tileSet = *tiles->document;
  const std::vector<MapLayerInfo> layers = maps.GatherMapLayers(scene);
  uint64_t content = MixKey(kKeyStart, d.serial);
  content = MixKey(content, scene.undo.ChangeCounter());
  content = MixKey(content, scene.map->mapChangeCounter);
  content = MixKey(content, d.paletteVersion);
  for (const MapLayerInfo& layer : layers)
    for (int32_t v : {int32_t(layer.visible), layer.scrollX, layer.scrollY, layer.opacity})
      content = MixKey(content, uint64_t(uint32_t(v)));
  // The tile set's own edits show in the map too.
  content = MixKey(MixKey(MixKey(content, tileSet.serial), tiles->undo.ChangeCounter()), tileSet.paletteVersion);
  uint64_t key = content;
  for (int32_t v : {x0, y0, w, h}) key = MixKey(key, uint64_t(uint32_t(v)));
  if (key == edits.sceneHash && edits.sceneTexture != 0) return ScenePreviewStep::Keep;
  edits.sceneHash = key;
  std::vector<std::vector<uint8_t>> store;
  const std::vector<LayerSheet> sheets = maps.FlattenLayerSheets(scene, store);
  const std::vector<Rgb> colours = tileSet.palettes.empty() ? std::vector<Rgb>{} : tileSet.palettes[0].WithBankColours();
  const TileMap& grid = scene.map->liveMap;
  const int64_t mapWidth = int64_t(grid.width) * grid.tileWidth, mapHeight = int64_t(grid.height) * grid.tileHeight;
  const MapLayerColours shades = maps.OwnLayerColours(scene, layers, colours, tileSet.seeThrough);
  if ((shades.AnyAlpha() || shades.AnyReshaded()) && !colours.empty() &&
      MapPictureSizeRefusal(int32_t(std::min<int64_t>(mapWidth, kMaxMapPictureSide + 1)),
                            int32_t(std::min<int64_t>(mapHeight, kMaxMapPictureSide + 1))).empty()) {
    // Layers that blend: the map flattened in colour as the map picture is
    // (kept while the map is unchanged), laid over the see-through colour.
    if (edits.sceneColoursHash != content || edits.sceneColours.size() != size_t(mapWidth * mapHeight)) {
      FlattenMapLayersInColour(layers, int32_t(mapWidth), int32_t(mapHeight), sheets, colours, tileSet.seeThrough,
                               shades, edits.sceneColours);
      edits.sceneColoursHash = content;
      edits.sceneColoursWidth = int32_t(mapWidth);
    }
    const uint32_t backdrop = PackRgba(colours[std::min<size_t>(tileSet.seeThrough, colours.size() - 1)]);
    const int32_t ww = std::max(1, w), wh = std::max(1, h);
    rgba.assign(size_t(ww) * size_t(wh) * 4, 0);
    for (int32_t j = 0; j < wh; ++j)
      for (int32_t i = 0; i < ww; ++i) {
        const int64_t x = int64_t(x0) + i, y = int64_t(y0) + j;
        if (x < 0 || y < 0 || x >= mapWidth || y >= mapHeight) continue;
        const uint32_t c = SourceOver(edits.sceneColours[size_t(y) * size_t(mapWidth) + size_t(x)], backdrop);
        uint8_t* out = &rgba[(size_t(j) * size_t(ww) + size_t(i)) * 4];
        out[0] = RedOf(c), out[1] = GreenOf(c), out[2] = BlueOf(c), out[3] = 255;
      }
    return ScenePreviewStep::Remake;
  }
  std::vector<uint16_t> window;
  DrawMapLayersIndexed(layers, x0, y0, std::max(1, w), std::max(1, h), sheets, tileSet.seeThrough, window);
  // The window's numbers, with what lies off the map left transparent.
  rgba = ScenePixelsRgba(window, std::max(1, w), std::max(1, h), colours, 0, 0, w, h);
  for (int32_t j = 0; j < std::max(1, h); ++j)
    for (int32_t i = 0; i < std::max(1, w); ++i) {
      const int64_t x = int64_t(x0) + i, y = int64_t(y0) + j;
      if (x < 0 || y < 0 || x >= mapWidth || y >= mapHeight)
        std::fill_n(&rgba[(size_t(j) * size_t(std::max(1, w)) + size_t(i)) * 4], 4, uint8_t(0));
    }
  return ScenePreviewStep::Remake;
}


}  // namespace

const KindCommandSteps& MapCommandSteps() {
  static const KindCommandSteps steps{
      .findPropertyOwner = FindMapPropertyOwner,
      .storePropertyOwner = StoreMapPropertyOwner,
      .tilePropertyCanvas = MapTilePropertyCanvas,
      .coveredSize = MapCoveredSize,
      .rectangleOutside = "That rectangle is outside the map.",
      .paintRefusal = "this is a tile map: paint it with tiles (Tiles > Map to picture makes a picture of it).",
      // Ctrl+1 keeps the tile brush as quick stamp 1.
      .actualPixelsKey = "",
      .actualPixelsTip = "One screen pixel a map pixel. (On a map, Ctrl+1 keeps the tile brush as quick stamp 1.)",
      .describeCommand = "map.info"};
  return steps;
}

const KindSpriteSteps& MapSpriteSteps() {
  static const KindSpriteSteps steps{.notASheet = "a map isn't a sprite sheet.", .scenePreview = MapScenePreview};
  return steps;
}

}  // namespace qrl
