#pragma once
#include <cstdint>
#include <string>

#include "mapobjects/map_object.h"

namespace qrl {

class MapObjectModule;
struct Session;

// Makes every template numbered `number` of the session's map the edited
// object and brings the change to every copy on every object layer (except
// what a copy changed itself), as one undo step of the map's objects
// (MapObjectModule::ChangeMapObjects, joined to the last of the same
// non-empty `key`); none when nothing changed.
// The session's chosen map object and, when `layer` is given, the index of
// the layer holding it; null when none is chosen, and when the chosen id is
// on no layer any more (the choice is then cleared).
MapObject* SelectedMapObject(Session& session, int32_t* layer = nullptr);
// The first object with this id (compared as 32 bits), the layers searched
// bottom first; null when none has it.
MapObject* FindMapObjectById(Session& session, int32_t id, int32_t* layer = nullptr);

void UpdateTemplate(MapObjectModule& mapObjects, Session& session, int32_t number, const MapObject& edited, const std::string& label,
                    const std::string& key);

}  // namespace qrl
