// The map-object side of the canvas test folder (app/canvas_test_hook.cpp): a
// test that drives the real program chooses the object tool's mode, turns
// snapping on or off, makes a map layer active and reads the objects back.
#include <cstdio>
#include <fstream>
#include <istream>
#include <string>

#include "app/map_objects/map_objects_module.h"
#include "app/content_kind.h"
#include "app/map_objects/map_object_tool.h"
#include "app/maps/maps_module.h"
#include "app/session.h"
#include "mapobjects/map_object_json.h"

namespace qrl {

bool RunObjectToolTestCommand(MapObjectModule& objects, MapModule& maps, Session* session, const std::string& verb,
                              std::istream& words) {
  if (verb == "object-mode") {
    // "object-mode N": the object tool's mode, as the section's choice sets it.
    int32_t mode = 0;
    words >> mode;
    SetObjectToolMode(objects, mode);
  } else if (verb == "object-snap") {
    // "object-snap 0|1": "Snap to the cells".
    int32_t on = 0;
    words >> on;
    objects.objectTool.snap = on != 0;
  } else if (verb == "map-layer") {
    // "map-layer N": the active map's layer N becomes the active one.
    int32_t index = 0;
    words >> index;
    if (session && session->Kind().Has(ContentPart::Map)) maps.SelectMapLayer(*session, index);
  } else if (verb == "map-objects") {
    // "map-objects PATH": every object layer's objects of the active map, one
    // JSON list a line, and a last line with the chosen object's id.
    std::string path;
    std::getline(words >> std::ws, path);
    std::ofstream out(path + ".new");
    if (session && session->Kind().Has(ContentPart::Map))
      for (const MapLayerInfo& layer : session->map->layers)
        if (layer.IsObjectLayer()) out << MapObjectsToJson(MapLayerObjects(layer)) << "\n";
    out << (session ? session->chosenObject : 0) << "\n";
    out.close();
    std::rename((path + ".new").c_str(), path.c_str());
  } else {
    return false;
  }
  return true;
}

}  // namespace qrl
