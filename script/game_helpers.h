#pragma once
// The qrl helpers of game scripts: images and the overlay, the camera and
// the map's cells, and the game views (raycast, Mode 7, raised tiles) with
// their walls, doors and sprites.
#include <cstdint>
#include <string>
#include <vector>

#include "games/mode7.h"
#include "games/raised.h"
#include "games/raycast.h"
#include "script/script_internal.h"

namespace qrl {

// A colour argument: a palette number or "#RRGGBB" / "#RRGGBBAA" text; the
// default when absent or nil. Raises a Luau error otherwise.
uint32_t ScriptColourArg(lua_State* L, int index, uint32_t fallback);
// Fields of an options table at `index` (the default when it isn't a table).
double OptNumberField(lua_State* L, int index, const char* key, double fallback);
bool OptBoolField(lua_State* L, int index, const char* key, bool fallback);
uint32_t OptColourField(lua_State* L, int index, const char* key, uint32_t fallback);
std::string OptTextField(lua_State* L, int index, const char* key);

// The running script's or plugin's owner name; without one, the error
// "<helper> is for scripts and plugins.".
std::string RequireOwner(lua_State* L, const char* helper);

// The options of qrl.raycast and qrl.wall_at read from the table at `index`;
// `wide` takes the graphics card's larger size limits.
RaycastOptions ReadRaycastOptions(lua_State* L, int index, bool wide);
Mode7Options ReadMode7Options(lua_State* L, int index);
RaisedOptions ReadRaisedOptions(lua_State* L, int index);

namespace script_internal {
// The game helpers, appended to the qrl table after the others.
const std::vector<HelperFunction>& GameHelperFunctions();
// qrl.model, qrl.model_image and qrl.show_model (script/model_helpers.cpp).
const std::vector<HelperFunction>& ModelHelperFunctions();
}  // namespace script_internal

}  // namespace qrl
