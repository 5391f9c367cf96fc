/*
 * Looks up one member of a parsed JSON value by name and checks its type before use, so a missing
 * member and one of the wrong type end the same way, in the fallback or null.
 */
#include "model3d/json_helpers.h"

#include <cmath>
#include <limits>

namespace qrl {

double JsonNumber(const json::Value& object, std::string_view name, double fallback) {
  const json::Value* v = object.Find(name);
  return v && v->type == json::Type::Number ? v->number : fallback;
}

int32_t TruncateToInt(double value) {
  const double t = std::trunc(value);
  // Written as a negated test so that NaN, which fails both comparisons, also lands here.
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return std::numeric_limits<int32_t>::min();
  return int32_t(t);
}

int32_t JsonInt(const json::Value& object, std::string_view name, int32_t fallback) {
  const json::Value* v = object.Find(name);
  return v && v->type == json::Type::Number ? TruncateToInt(v->number) : fallback;
}

const json::Value* JsonArray(const json::Value& object, std::string_view name) {
  const json::Value* v = object.Find(name);
  return v && v->type == json::Type::Array ? v : nullptr;
}

}  // namespace qrl
