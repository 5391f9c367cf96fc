/*
 * Turns lists of map objects into JSON text and back. Writing builds one JSON object per map
 * object and leaves out a number of members while they hold their defaults; reading starts each
 * element from a default object and takes over only members whose JSON type fits, so a missing or
 * odd member falls back quietly. The two directions must agree on member names, defaults and
 * number forms: ids and tiles travel as unsigned 32-bit numbers and come back through their low 32
 * bits. Property lists are nested as JSON text inside a string.
 */
#include "mapobjects/map_object_json.h"

#include <cmath>

#include "base/json.h"
#include "mapobjects/property_json.h"

namespace qrl {
namespace {

// A JSON number truncated to a whole number and kept in its low 32 bits, so
// -1 and 4294967295 give the same bits.
uint32_t Low32(double d) {
  // Infinity must stop here as well as NaN: fmod of an infinity is NaN, and converting NaN to an
  // integer is undefined.
  if (!std::isfinite(d)) return 0;
  // Reduced before the conversion, which is undefined for a double out of range. For -1, fmod
  // keeps the sign and 4294967296 is added, giving 4294967295; for 4294967297 the remainder is 1.
  double m = std::fmod(std::trunc(d), 4294967296.0);
  if (m < 0) m += 4294967296.0;
  return uint32_t(m);
}

// A JSON number truncated and held to the 32-bit signed range.
int32_t Clamp32(double d) {
  if (std::isnan(d)) return 0;
  d = std::trunc(d);
  // The limits are tested before the conversion for the same reason, and infinities end at them
  // too. 20.9 becomes 20.
  if (d <= -2147483648.0) return INT32_MIN;
  if (d >= 2147483647.0) return INT32_MAX;
  return int32_t(d);
}

// Used for list elements, where a bad one must still fill its place: skipping it would shift the
// coordinates or colour parts after it.
double NumberOr0(const json::Value& v) { return v.type == json::Type::Number ? v.number : 0.0; }

json::Value ObjectValue(const MapObject& o) {
  using json::MakeBool;
  using json::MakeNumber;
  using json::MakeString;
  json::Value v = json::MakeObject();
  // Written as unsigned because the reader turns negative ids into 0. An id of -1 goes out as
  // 4294967295 and comes back as -1.
  v.Add("id", MakeNumber(double(uint32_t(o.id))));
  v.Add("shape", MakeString(MapObjectShapeName(o.kind)));
  if (!o.name.empty()) v.Add("name", MakeString(o.name));
  if (!o.className.empty()) v.Add("class", MakeString(o.className));
  v.Add("x", MakeNumber(o.x));
  v.Add("y", MakeNumber(o.y));
  v.Add("w", MakeNumber(o.w));
  v.Add("h", MakeNumber(o.h));
  if (o.rotation != 0) v.Add("rotation", MakeNumber(o.rotation));  // NaN is written too
  if (!o.visible) v.Add("visible", MakeBool(false));
  // The points are flattened to x, y, x, y, so {1, 2}, {3, 4.25} becomes [1,2,3,4.25]. The reader
  // relies on this pairing.
  if (!o.points.empty()) {
    json::Value pts = json::MakeArray();
    for (const MapPoint& p : o.points) {
      pts.Push(MakeNumber(p.x));
      pts.Push(MakeNumber(p.y));
    }
    v.Add("points", std::move(pts));
  }
  // -1 means no tile. Other values go out unsigned, so a tile with its top bit set, such as
  // 0x80000005, is written as 2147483653 and not as a negative number.
  if (o.tile != -1) v.Add("tile", MakeNumber(double(uint32_t(o.tile))));
  if (o.flipX) v.Add("flipX", MakeBool(true));
  if (o.flipY) v.Add("flipY", MakeBool(true));
  if (o.kind == MapObject::kText) {
    v.Add("text", MakeString(o.text));
    v.Add("size", MakeNumber(o.textSize));
    json::Value colour = json::MakeArray();
    colour.Push(MakeNumber(o.colourR));
    colour.Push(MakeNumber(o.colourG));
    colour.Push(MakeNumber(o.colourB));
    v.Add("colour", std::move(colour));
    json::Value align = json::MakeArray();
    align.Push(MakeNumber(o.alignH));
    align.Push(MakeNumber(o.alignV));
    v.Add("align", std::move(align));
    if (o.wrap) v.Add("wrap", MakeBool(true));
    if (o.bold) v.Add("bold", MakeBool(true));
    if (o.italic) v.Add("italic", MakeBool(true));
  }
  if (!o.properties.empty()) v.Add("properties", MakeString(PropertiesToJson(o.properties)));
  // Template id 0 means the object is no copy, and the reader ignores these members then. For a
  // copy, ownProps is written even when empty.
  if (o.templateId != 0) {
    v.Add("templ", MakeNumber(double(uint32_t(o.templateId))));
    v.Add("overrides", MakeNumber(double(o.overrides)));
    json::Value own = json::MakeArray();
    for (const std::string& n : o.ownProps) own.Push(MakeString(n));
    v.Add("ownProps", std::move(own));
  }
  return v;
}

MapObject ReadObject(const json::Value& v) {
  MapObject o;
  // The lookups below give null, or leave the target alone, when a member is missing or has
  // another type; that is how defaults survive.
  auto number = [&](const char* key) -> const json::Value* {
    const json::Value* m = v.Find(key);
    return m && m->type == json::Type::Number ? m : nullptr;
  };
  auto string = [&](const char* key, std::string& out) {
    const json::Value* m = v.Find(key);
    if (m && m->type == json::Type::String) out = m->text;
  };
  auto literalTrue = [&](const char* key) {
    const json::Value* m = v.Find(key);
    return m && m->type == json::Type::Bool && m->boolean;
  };
  auto array = [&](const char* key) -> const json::Value* {
    const json::Value* m = v.Find(key);
    return m && m->type == json::Type::Array ? m : nullptr;
  };

  if (const json::Value* m = number("id")) o.id = int32_t(Low32(m->number < 0 ? 0 : m->number));
  // The shape has to be read before the text settings, since o.kind decides below whether those
  // are read at all.
  if (const json::Value* m = v.Find("shape"); m && m->type == json::Type::String)
    ParseMapObjectShape(m->text, o.kind);
  string("name", o.name);
  string("class", o.className);
  if (const json::Value* m = number("x")) o.x = m->number;
  if (const json::Value* m = number("y")) o.y = m->number;
  if (const json::Value* m = number("w")) o.w = m->number;
  if (const json::Value* m = number("h")) o.h = m->number;
  if (const json::Value* m = number("rotation")) o.rotation = m->number;
  if (const json::Value* m = v.Find("visible"); m && m->type == json::Type::Bool)
    o.visible = m->boolean;
  // Stops before an unpaired last number: [1,2,3] gives the single point (1, 2).
  if (const json::Value* m = array("points"); m && m->items.size() >= 2) {
    for (size_t i = 0; i + 1 < m->items.size(); i += 2)
      o.points.push_back({NumberOr0(m->items[i]), NumberOr0(m->items[i + 1])});
  }
  if (const json::Value* m = number("tile")) o.tile = int32_t(Low32(m->number));
  // Only a JSON true counts; 1 or "true" reads as false.
  o.flipX = literalTrue("flipX");
  o.flipY = literalTrue("flipY");
  // The text settings belong to text objects only, as the writer keeps them:
  // on another shape they would be read, kept unseen and lost at the next save.
  if (o.kind == MapObject::kText) {
    string("text", o.text);
    o.wrap = literalTrue("wrap");
    o.bold = literalTrue("bold");
    o.italic = literalTrue("italic");
    if (const json::Value* m = number("size")) o.textSize = Clamp32(m->number);
    // Each part keeps its low 8 bits and is not clamped: 300 becomes 44 and -1 becomes 255. A list
    // shorter than three leaves the default colour whole.
    if (const json::Value* m = array("colour"); m && m->items.size() >= 3) {
      o.colourR = uint8_t(Low32(NumberOr0(m->items[0])));
      o.colourG = uint8_t(Low32(NumberOr0(m->items[1])));
      o.colourB = uint8_t(Low32(NumberOr0(m->items[2])));
    }
    if (const json::Value* m = array("align"); m && m->items.size() >= 2) {
      o.alignH = Clamp32(NumberOr0(m->items[0]));
      o.alignV = Clamp32(NumberOr0(m->items[1]));
    }
  }
  // Damaged property text gives an object without properties, not a failure.
  if (const json::Value* m = v.Find("properties"); m && m->type == json::Type::String)
    PropertiesFromJson(m->text, o.properties);
  if (const json::Value* m = number("templ"))
    o.templateId = int32_t(Low32(m->number < 0 ? 0 : m->number));
  // What a copy changed of its template means nothing without a template.
  if (o.templateId != 0) {
    // Read as a set of bits, so the full unsigned range is kept. A negative number gives no bits
    // instead of wrapping round to nearly all of them.
    if (const json::Value* m = number("overrides")) o.overrides = Low32(m->number < 0 ? 0 : m->number);
    if (const json::Value* m = array("ownProps")) {
      for (const json::Value& n : m->items)
        if (n.type == json::Type::String) o.ownProps.push_back(n.text);
    }
  }
  return o;
}

}  // namespace

std::string MapObjectsToJson(const std::vector<MapObject>& objects) {
  json::Value root = json::MakeArray();
  for (const MapObject& o : objects) root.Push(ObjectValue(o));
  return json::Write(root);
}

bool MapObjectsFromJson(std::string_view text, std::vector<MapObject>& objects, std::string* error) {
  objects.clear();
  if (text.empty()) return true;
  json::Value root;
  // The parser reports into a local string, so a caller may pass no error target. On success the
  // caller's error string is left untouched.
  std::string message;
  if (!json::Parse(text, root, &message)) {
    if (error) *error = "The map objects couldn't be read: " + message + ".";
    return false;
  }
  if (root.type != json::Type::Array) {
    if (error) *error = "The map objects couldn't be read: the text isn't a list.";
    return false;
  }
  // Skipped elements leave no gap, so an object's index here can differ from its position in the
  // text.
  for (const json::Value& item : root.items)
    if (item.type == json::Type::Object) objects.push_back(ReadObject(item));
  return true;
}

}  // namespace qrl
