#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json.h"
#include "mapobjects/map_object.h"

// How Tiled's JSON files are read member by member, and the map object in
// Tiled's JSON form. A member is found by its exact name (the first of that
// name); a member of another JSON type than the one wanted counts as absent.
namespace qrl {

// A string member's text.
std::string TmjText(const json::Value& object, std::string_view name, const std::string& fallback);
// A number member rounded to the nearest whole number, halves away from 0;
// 0 when not finite or outside 32 bits.
int32_t TmjInt(const json::Value& object, std::string_view name, int32_t fallback);
// A number member as it is.
double TmjReal(const json::Value& object, std::string_view name, double fallback);
// A member that is JSON true or false.
bool TmjFlag(const json::Value& object, std::string_view name, bool fallback);
// An array or object member, or null.
const json::Value* TmjArray(const json::Value& object, std::string_view name);
const json::Value* TmjObject(const json::Value& object, std::string_view name);
// A number truncated toward zero to 64 bits, its low 32 bits kept (so flag
// bits survive and -1 is 4294967295); 0 when not finite or out of range.
uint32_t TmjTileNumber(double number);

// One map object in Tiled's JSON form, with the template bookkeeping the
// template step adds ("qrl-own", "qrl-ownprops"). Never fails.
MapObject ReadTmjObject(const json::Value& value);

}  // namespace qrl
