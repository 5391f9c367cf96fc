/*
 * Fills objects made from a template with what the template states, working on the json::Value
 * tree before any object is read from it. ResolveTmjTemplates walks the layers and groups and
 * hands each object to ResolveObject, which gets the template through the cache and merges it in
 * place. A TX template first goes through TxTemplateToJson, so the merge meets only the JSON form.
 * The cache, the map's template list and its notes are shared by the whole walk. What the object
 * states itself has to be noted before the merge, because afterwards its members can't be told
 * from the template's.
 */
#include "interchange/tmj_templates.h"

#include <algorithm>

#include "interchange/tmj_objects.h"

namespace qrl {
namespace {

// Attributes keep their names and only the JSON type is chosen here: name="12" stays a string
// while gid="12" becomes a number. ResolveObject depends on that, as it renumbers a gid only when
// it is a number.
json::Value TxObjectToJson(const XmlElement& e) {
  json::Value o = json::MakeObject();
  for (const auto& [name, value] : e.attributes) {
    if (name == "visible") o.members.emplace_back(name, json::MakeBool(value != "0"));
    else if (name == "x" || name == "y" || name == "width" || name == "height" || name == "rotation" ||
             name == "id" || name == "gid")
      o.members.emplace_back(name, json::MakeNumber(TiledReal(value)));
    else o.members.emplace_back(name, json::MakeString(value));
  }
  for (const XmlElement& c : e.children) {
    if (c.name == "ellipse" || c.name == "point") {
      o.members.emplace_back(c.name, json::MakeBool(true));
    } else if (c.name == "polygon" || c.name == "polyline") {
      json::Value points = json::MakeArray();
      // ReadTmxObject takes a whole object, so the points are read from the parent e and not from
      // the polygon or polyline child itself.
      for (const MapPoint& p : ReadTmxObject(e).points) {
        json::Value point = json::MakeObject();
        point.members.emplace_back("x", json::MakeNumber(p.x));
        point.members.emplace_back("y", json::MakeNumber(p.y));
        points.items.push_back(std::move(point));
      }
      o.members.emplace_back(c.name, std::move(points));
    } else if (c.name == "text") {
      json::Value text = json::MakeObject();
      text.members.emplace_back("text", json::MakeString(c.text));
      for (const auto& [name, value] : c.attributes) {
        if (name == "pixelsize") text.members.emplace_back(name, json::MakeNumber(TiledReal(value)));
        else if (name == "wrap" || name == "bold" || name == "italic")
          text.members.emplace_back(name, json::MakeBool(value != "0"));
        else text.members.emplace_back(name, json::MakeString(value));
      }
      o.members.emplace_back("text", std::move(text));
    } else if (c.name == "properties") {
      json::Value list = json::MakeArray();
      for (const XmlElement& p : c.children) {
        json::Value item = json::MakeObject();
        // A property without a type is a string.
        const std::string type = p.Attribute("type", "string");
        item.members.emplace_back("name", json::MakeString(p.Attribute("name")));
        item.members.emplace_back("type", json::MakeString(type));
        const std::string propertyType = p.Attribute("propertytype");
        if (!propertyType.empty()) item.members.emplace_back("propertytype", json::MakeString(propertyType));
        // A value is in the attribute or, failing that, in the element's text. Presence decides:
        // value="" gives an empty value and the text is not looked at.
        const std::string* attribute = p.FindAttribute("value");
        const std::string value = attribute ? *attribute : p.text;
        if (type == "int" || type == "float" || type == "object")
          item.members.emplace_back("value", json::MakeNumber(TiledReal(value)));
        else if (type == "bool") item.members.emplace_back("value", json::MakeBool(value == "true"));
        else item.members.emplace_back("value", json::MakeString(value));
        list.items.push_back(std::move(item));
      }
      o.members.emplace_back("properties", std::move(list));
    }
  }
  return o;
}

// Every failure gives a default json::Value. The caller caches that too, so a bad file is asked
// for once and not again for each object.
json::Value LoadTemplate(const std::string& source, const TiledFileReader& reader) {
  std::string text;
  if (!reader || !reader(source, text)) return {};
  // The size test keeps the subtraction in range and asks for at least one character before the
  // suffix. The match is case-sensitive: "a.TX" is parsed as JSON.
  if (source.size() >= 4 && source.compare(source.size() - 3, 3, ".tx") == 0) {
    XmlElement root;
    std::string error;
    if (ParseXml(text, root, error) && root.name == "template") return TxTemplateToJson(root);
    return {};
  }
  json::Value value;
  if (json::Parse(text, value) && value.type == json::Type::Object) return value;
  return {};
}

// Returns before touching the object when it names no template or the template can't be used; such
// an object keeps its "template" member and gets none of the "qrl-" ones.
void ResolveObject(json::Value& o, TmjTemplateCache& cache, const TiledFileReader& reader, TiledMap& map,
                   const TiledTemplateTilesets& tilesets) {
  const std::string source = TmjText(o, "template", "");
  if (source.empty()) return;
  auto cached = cache.find(source);
  if (cached == cache.end()) cached = cache.emplace(source, LoadTemplate(source, reader)).first;
  const json::Value& templ = cached->second;
  const json::Value* p = TmjObject(templ, "object");
  // True for a null cache entry as well as for a template without an object. The note is added for
  // each object, though the file is read once.
  if (!p) {
    map.notes.push_back("The template " + source +
                        " couldn't be read: objects made from it come in as written in the map.");
    return;
  }
  int32_t firstGid = 1;
  std::string tilesetPath;
  // The tile set's path is written relative to the template file, so the template's folder goes in
  // front before it is compared with the paths the map uses.
  if (const json::Value* set = TmjObject(templ, "tileset")) {
    firstGid = TmjInt(*set, "firstgid", 1);
    tilesetPath = JoinTiledPath(TiledPathFolder(source), TmjText(*set, "source", ""));
  }
  const bool recorded = std::any_of(map.templates.begin(), map.templates.end(),
                                    [&](const TiledTemplate& t) { return t.source == source; });
  if (!recorded) {
    // The gid is renumbered in a copy. The cached template must keep its own numbering, because
    // the merge below converts it again for every object.
    json::Value copy = *p;
    for (auto& [name, value] : copy.members) {
      if (name != "gid" || value.type != json::Type::Number) continue;
      bool matched = false;
      const uint32_t gid = MapTemplateGid(TmjTileNumber(value.number), firstGid, tilesetPath, tilesets, matched);
      // In the recorded template a tile whose set the map lacks becomes 0; in the merge below the
      // member is left out instead.
      value = json::MakeNumber(matched ? double(gid) : 0.0);
    }
    map.templates.push_back(TiledTemplate{source, ReadTmjObject(copy)});
  }
  // Looks at the object as it is at the moment of the call, so the mask must be complete before
  // the loop below adds members.
  auto has = [&o](std::string_view name) { return o.Find(name) != nullptr; };
  uint32_t mask = 0;
  if (has("name")) mask |= MapObject::kOverrideName;
  if (has("type") || has("class")) mask |= MapObject::kOverrideClass;
  if (has("width") || has("height")) mask |= MapObject::kOverrideSize;
  if (has("rotation")) mask |= MapObject::kOverrideRotation;
  if (has("ellipse") || has("point") || has("polygon") || has("polyline")) mask |= MapObject::kOverrideShape;
  if (has("gid")) mask |= MapObject::kOverrideTile;
  if (has("text")) mask |= MapObject::kOverrideText;
  if (has("visible")) mask |= MapObject::kOverrideVisible;
  // Names are joined with the unit separator: own properties hp and kind give "hp", 0x1f, "kind".
  // Taken before the template's properties are appended, so the list holds the object's own only.
  std::string ownNames;
  if (const json::Value* props = TmjArray(o, "properties")) {
    for (size_t i = 0; i < props->items.size(); ++i) {
      if (i) ownNames += '\x1f';
      ownNames += TmjText(props->items[i], "name", "");
    }
  }
  o.members.emplace_back("qrl-template", json::MakeString(source));
  o.members.emplace_back("qrl-own", json::MakeNumber(double(mask)));
  o.members.emplace_back("qrl-ownprops", json::MakeString(ownNames));
  for (const auto& [name, value] : p->members) {
    // The id belongs to the object in the map; the template's would be the same for every copy.
    if (name == "id") continue;
    if (name == "properties") {
      json::Value* own = o.Find("properties");
      if (!own) {
        o.members.emplace_back(name, value);
      } else if (own->type == json::Type::Array && value.type == json::Type::Array) {
        // Own properties win by name and the template's others follow them: own hp=9 with template
        // hp=3 and kind=oak gives hp=9, kind=oak.
        std::vector<std::string> names;
        for (const json::Value& item : own->items) names.push_back(TmjText(item, "name", ""));
        for (const json::Value& item : value.items)
          if (std::find(names.begin(), names.end(), TmjText(item, "name", "")) == names.end())
            own->items.push_back(item);
      }
      continue;
    }
    if (has(name)) continue;
    if (name == "gid" && value.type == json::Type::Number) {
      bool matched = false;
      // The template counts tiles from its own firstgid. With firstGid 1 and the same set at 33 in
      // the map, gid 2 becomes 34.
      const uint32_t gid = MapTemplateGid(TmjTileNumber(value.number), firstGid, tilesetPath, tilesets, matched);
      if (matched) o.members.emplace_back("gid", json::MakeNumber(double(gid)));
      else map.notes.push_back("The template " + source + " uses a tile set this map doesn't: its tile is left out.");
      continue;
    }
    o.members.emplace_back(name, value);
  }
  // Removed after the merge: until then has("template") also keeps a "template" member of the
  // template's object from being copied in. Without the link, another pass would leave this object
  // alone.
  o.members.erase(std::remove_if(o.members.begin(), o.members.end(),
                                 [](const auto& m) { return m.first == "template"; }),
                  o.members.end());
}

}  // namespace

// Gives the members LoadTemplate's callers look up, "tileset" and "object"; other children are
// dropped. A missing firstgid counts as 1, the same default ResolveObject uses.
json::Value TxTemplateToJson(const XmlElement& element) {
  json::Value out = json::MakeObject();
  out.members.emplace_back("type", json::MakeString("template"));
  for (const XmlElement& c : element.children) {
    if (c.name == "tileset") {
      json::Value set = json::MakeObject();
      const std::string* firstGid = c.FindAttribute("firstgid");
      set.members.emplace_back("firstgid", json::MakeNumber(firstGid ? TiledReal(*firstGid) : 1.0));
      set.members.emplace_back("source", json::MakeString(c.Attribute("source")));
      out.members.emplace_back("tileset", std::move(set));
    } else if (c.name == "object") {
      out.members.emplace_back("object", TxObjectToJson(c));
    }
  }
  return out;
}

// Objects are changed in place at any group depth. Anything that isn't an array where layers or
// objects are expected is passed over without a note.
void ResolveTmjTemplates(json::Value& layers, TmjTemplateCache& cache, const TiledFileReader& reader, TiledMap& map,
                         const TiledTemplateTilesets& tilesets) {
  if (layers.type != json::Type::Array) return;
  for (json::Value& layer : layers.items) {
    if (json::Value* inner = layer.Find("layers"); inner && inner->type == json::Type::Array)
      ResolveTmjTemplates(*inner, cache, reader, map, tilesets);
    json::Value* objects = layer.Find("objects");
    if (!objects || objects->type != json::Type::Array) continue;
    for (json::Value& o : objects->items) ResolveObject(o, cache, reader, map, tilesets);
  }
}

}  // namespace qrl
