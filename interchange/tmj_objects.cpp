/*
 * Turns parsed JSON values into plain C++ values and builds a MapObject from them. The small
 * getters look a member up and hand back a fallback when it is missing or of another type, so
 * ReadTmjObject fills its fields without an error path. An object's shape comes from a run of
 * checks in which a later match overrides an earlier one, with text checked last.
 */
#include "interchange/tmj_objects.h"

#include <algorithm>
#include <cmath>

#include "interchange/tiled_common.h"
#include "interchange/tiled_properties.h"

namespace qrl {

std::string TmjText(const json::Value& object, std::string_view name, const std::string& fallback) {
  const json::Value* v = object.Find(name);
  return v && v->type == json::Type::String ? v->text : fallback;
}

int32_t TmjInt(const json::Value& object, std::string_view name, int32_t fallback) {
  const json::Value* v = object.Find(name);
  return v && v->type == json::Type::Number ? RoundTiledInt(v->number) : fallback;
}

double TmjReal(const json::Value& object, std::string_view name, double fallback) {
  const json::Value* v = object.Find(name);
  return v && v->type == json::Type::Number ? v->number : fallback;
}

bool TmjFlag(const json::Value& object, std::string_view name, bool fallback) {
  const json::Value* v = object.Find(name);
  return v && v->type == json::Type::Bool ? v->boolean : fallback;
}

const json::Value* TmjArray(const json::Value& object, std::string_view name) {
  const json::Value* v = object.Find(name);
  return v && v->type == json::Type::Array ? v : nullptr;
}

const json::Value* TmjObject(const json::Value& object, std::string_view name) {
  const json::Value* v = object.Find(name);
  return v && v->type == json::Type::Object ? v : nullptr;
}

// The bound lies just under 2^63, which keeps the cast to int64_t defined; the step through
// uint64_t then drops the high half. 2147483649 gives 0x80000001, so bit 31 survives beside the
// low bits.
uint32_t TmjTileNumber(double number) {
  if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return 0;
  return uint32_t(uint64_t(int64_t(number)));
}

MapObject ReadTmjObject(const json::Value& j) {
  MapObject o;
  o.id = std::max(TmjInt(j, "id", 0), 0);
  o.name = TmjText(j, "name", "");
  // Presence alone decides: a "class" that isn't a string gives an empty name, and "type" isn't
  // consulted.
  o.className = j.Find("class") ? TmjText(j, "class", "") : TmjText(j, "type", "");
  o.x = TmjReal(j, "x", 0.0);
  o.y = TmjReal(j, "y", 0.0);
  o.w = TmjReal(j, "width", 0.0);
  o.h = TmjReal(j, "height", 0.0);
  o.rotation = TmjReal(j, "rotation", 0.0);
  o.visible = TmjFlag(j, "visible", true);
  if (const json::Value* gid = j.Find("gid"); gid && gid->type == json::Type::Number) {
    o.kind = MapObject::kTile;
    // The cast keeps the bit pattern, so a number with bit 31 set turns negative here.
    o.tile = int32_t(TmjTileNumber(gid->number));
  }
  if (TmjFlag(j, "ellipse", false)) o.kind = MapObject::kEllipse;
  if (TmjFlag(j, "point", false)) o.kind = MapObject::kPoint;
  auto readPoints = [&o](const json::Value& array) {
    for (const json::Value& p : array.items) o.points.push_back(MapPoint{TmjReal(p, "x", 0.0), TmjReal(p, "y", 0.0)});
  };
  if (const json::Value* polygon = TmjArray(j, "polygon")) {
    o.kind = MapObject::kPolygon;
    readPoints(*polygon);
  }
  if (const json::Value* polyline = TmjArray(j, "polyline")) {
    o.kind = MapObject::kPolyline;
    readPoints(*polyline);
  }
  if (const json::Value* text = TmjObject(j, "text")) {
    o.kind = MapObject::kText;
    o.text = TmjText(*text, "text", "");
    o.textSize = TmjInt(*text, "pixelsize", 16);
    o.wrap = TmjFlag(*text, "wrap", false);
    o.bold = TmjFlag(*text, "bold", false);
    o.italic = TmjFlag(*text, "italic", false);
    const std::string colour = TmjText(*text, "color", "");
    // Without a colour the object keeps the one MapObject starts with.
    if (!colour.empty()) {
      const Rgb c = ParseTiledColour(colour);
      o.colourR = c.r;
      o.colourG = c.g;
      o.colourB = c.b;
    }
    const std::string halign = TmjText(*text, "halign", ""), valign = TmjText(*text, "valign", "");
    // Any other word, such as "justify", and a missing member both give 0.
    o.alignH = halign == "center" ? 1 : halign == "right" ? 2 : 0;
    o.alignV = valign == "center" ? 1 : valign == "bottom" ? 2 : 0;
  }
  ReadTmjProperties(j, o.properties);
  // A negative number becomes 0 instead of wrapping to a huge unsigned value.
  o.overrides = uint32_t(std::max(TmjInt(j, "qrl-own", 0), 0));
  for (std::string& name : SplitOwnPropertyNames(TmjText(j, "qrl-ownprops", ""))) o.ownProps.push_back(std::move(name));
  return o;
}

}  // namespace qrl
