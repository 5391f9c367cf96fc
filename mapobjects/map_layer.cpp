/*
 * Handles a map's list of layers and the objects on them: inserting a layer, choosing the next
 * object id, finding an object and carrying a template's change to its copies. The two id searches
 * read through MapLayerObjects, so tile and image layers simply count as having no objects.
 * ChangeTemplate has to write, so it asks each layer for its object part and skips those without
 * one.
 */
#include "mapobjects/map_layer.h"

#include <algorithm>
#include <utility>

namespace qrl {

int32_t AddMapLayer(std::vector<MapLayerInfo>& layers, int32_t position, MapLayerInfo layer) {
  if (layers.size() >= size_t(MapLayerInfo::kMaxLayers)) return -1;
  position = std::clamp(position, 0, int32_t(layers.size()));
  layers.insert(layers.begin() + position, std::move(layer));
  return position;
}

const std::vector<MapObject>& MapLayerObjects(const MapLayerInfo& layer) {
  // One shared empty list that lives as long as the program, so the returned reference stays valid
  // for layers without objects.
  static const std::vector<MapObject> kNone;
  const ObjectLayerPart* part = layer.ObjectPart();
  return part ? part->objects : kNone;
}

std::string MapLayerLimitMessage() {
  return "A map can have up to " + std::to_string(MapLayerInfo::kMaxLayers) + " layers, and this one has that many.";
}

int32_t MaxMapObjectId(const std::vector<MapLayerInfo>& layers) {
  // Ids are compared as unsigned 32-bit numbers, as the files keep them.
  uint32_t most = 0;
  for (const MapLayerInfo& layer : layers)
    for (const MapObject& o : MapLayerObjects(layer)) most = std::max(most, uint32_t(o.id));
  return int32_t(most + 1);
}

std::optional<MapObjectPlace> FindMapObject(const std::vector<MapLayerInfo>& layers, int64_t id) {
  for (size_t l = 0; l < layers.size(); ++l) {
    const std::vector<MapObject>& objects = MapLayerObjects(layers[l]);
    for (size_t i = 0; i < objects.size(); ++i)
      if (objects[i].id == id) return MapObjectPlace{int32_t(l), i};
  }
  return std::nullopt;
}

void ChangeTemplate(std::vector<MapObject>& templates, std::vector<MapLayerInfo>& layers, int32_t number,
                    const MapObject& edited) {
  // Everything below works from this copy, so `edited` may itself be an element of `templates` or
  // of a layer that gets overwritten.
  MapObject templ = edited;
  templ.id = number;
  templ.x = templ.y = 0;
  templ.templateId = 0;
  templ.overrides = 0;
  templ.ownProps.clear();
  bool found = false;
  for (MapObject& t : templates) {
    if (t.id != number) continue;
    t = templ;
    found = true;
  }
  if (!found) return;
  for (MapLayerInfo& layer : layers)
    if (ObjectLayerPart* part = layer.ObjectPart())
      for (MapObject& o : part->objects)
        if (o.templateId == number) o.ApplyTemplate(templ);
}

}  // namespace qrl
