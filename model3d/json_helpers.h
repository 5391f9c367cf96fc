#pragma once
// The few look-ups the glTF reader makes on a JSON value (base/json.h).
#include <cstdint>
#include <string_view>

#include "base/json.h"

namespace qrl {

// The member's number when it is a JSON number, else `fallback`.
double JsonNumber(const json::Value& object, std::string_view name, double fallback);
// JsonNumber truncated toward zero; a value outside int32 (or NaN) gives
// -2147483648.
int32_t JsonInt(const json::Value& object, std::string_view name, int32_t fallback);
// A number truncated as JsonInt truncates.
int32_t TruncateToInt(double value);
// The member when it is an array; null otherwise (a missing list is empty).
const json::Value* JsonArray(const json::Value& object, std::string_view name);

}  // namespace qrl
