#pragma once
#include <cstdint>
#include <string>

#include "mapobjects/map_object.h"

namespace qrl {

class App;
struct Session;

// Makes every template numbered `number` of the session's map the edited
// object and brings the change to every copy on every object layer (except
// what a copy changed itself), as one undo step (App::PushTemplatesStep).
void UpdateTemplate(App& app, Session& session, int32_t number, const MapObject& edited, const std::string& label,
                    const std::string& key);

}  // namespace qrl
