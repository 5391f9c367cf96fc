/*
 * Writes map objects and their properties as Tiled's XML and JSON, and object templates as XML
 * texts. Both object writers get position, points and gid from TiledObjectGeometry and the
 * property list from TiledObjectProperties. An object linked to a template writes the groups its
 * `overrides` bits name and leaves the others to the template; an unlinked one considers them all.
 * WriteTmjObject finds the link itself, while WriteTmxObject is given the file name, which lets
 * MakeTiledTemplateTexts use it for a template's own object.
 */
#include "interchange/tiled_objects_writer.h"

#include <cstdio>

#include "base/json.h"
#include "interchange/tiled_text.h"

namespace qrl {
// This file's helpers, in a namespace of their own: the folder's files are
// compiled in batches, and names of one file must not meet another's.
namespace tobjw {

constexpr uint32_t kAllGroups = 0xFF;

std::string UnsignedText(uint32_t n) { return std::to_string(n); }

bool HasPointList(uint8_t kind) { return kind == MapObject::kPolygon || kind == MapObject::kPolyline; }

const char* HorizontalWord(int32_t align) { return align == 1 ? "center" : align == 2 ? "right" : "left"; }
const char* VerticalWord(int32_t align) { return align == 1 ? "center" : align == 2 ? "bottom" : "top"; }

// The kind word Tiled has for a property: enums and unknown kinds are strings.
const char* TiledKindName(PropertyKind kind) {
  // Relies on the order of PropertyKind: a kind numbered after Object is written as a string.
  if (kind == PropertyKind::Enum || uint8_t(kind) > uint8_t(PropertyKind::Object)) return "string";
  return PropertyKindName(kind);
}

std::string PointsText(const std::vector<MapPoint>& points) {
  std::string text;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i) text += ' ';
    text += TiledNumber(points[i].x) + "," + TiledNumber(points[i].y);
  }
  return text;
}

std::string TmjPointArray(const std::vector<MapPoint>& points) {
  std::string text = "[";
  for (size_t i = 0; i < points.size(); ++i) {
    text += i ? ", " : " ";
    text += "{ \"x\": " + TiledNumber(points[i].x) + ", \"y\": " + TiledNumber(points[i].y) + " }";
  }
  return text + " ]";
}

// A position in the picture of an isometric map turned into Tiled's: pixels
// along the map's two axes, a cell being tile-height pixels along each.
void IsometricPlace(const TiledWriteContext& c, double& x, double& y) {
  // A tile size below 2 counts as 1, which also keeps a width of 0 out of the division below.
  const double tw = c.tileWidth < 2 ? 1 : c.tileWidth;
  const double th = c.tileHeight < 2 ? 1 : c.tileHeight;
  // With 16 x 8 tiles and a map 16 high, the picture's (112, 32) gives u = 16 * (112 - 128) / 16 =
  // -16, then wx = (-16 + 64) / 2 = 24 and wy = (64 + 16) / 2 = 40: the top corner of cell (3, 5),
  // at 8 pixels a cell.
  const double u = th * 2 * (x - double(c.mapHeight) * tw / 2) / tw;
  const double wx = (u + 2 * y) / 2, wy = (2 * y - u) / 2;
  x = wx;
  y = wy;
}

}  // namespace tobjw

std::string TiledAttributeText(std::string_view text) { return TiledXmlEscape(text, true); }

std::string TiledColourText(std::string_view value) {
  std::string text(value);
  // Seven characters are "#rrggbb", which gets a full alpha in front: "#AABBCC" becomes
  // "#ffaabbcc". Other lengths only have their letters lowered, so an empty value stays empty.
  if (text.size() == 7 && text[0] == '#') text.insert(1, "ff");
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

void WriteTmxProperties::operator()(std::string& out, const std::vector<Property>& list,
                                    std::string_view indent) const {
  using namespace tobjw;
  // Nothing at all is written for an empty list, so a class property without members is an element
  // with nothing inside.
  if (list.empty()) return;
  out += indent;
  out += "<properties>\n";
  for (const Property& p : list) {
    out += indent;
    out += " <property";
    TiledXmlAttr(out, "name", TiledAttributeText(p.name));
    if (p.kind != PropertyKind::String) TiledXmlAttr(out, "type", TiledKindName(p.kind));
    if (!p.typeName.empty()) TiledXmlAttr(out, "propertytype", TiledAttributeText(p.typeName));
    // A class has no value attribute: its members go inside as a properties list of their own,
    // written by this same method, so a class can hold another class.
    if (p.kind == PropertyKind::Class) {
      out += ">\n";
      (*this)(out, p.members, std::string(indent) + "  ");
      out += indent;
      out += " </property>\n";
    } else {
      const std::string value = p.kind == PropertyKind::Color ? TiledColourText(p.value) : p.value;
      TiledXmlAttr(out, "value", TiledAttributeText(value));
      out += "/>\n";
    }
  }
  out += indent;
  out += "</properties>\n";
}

std::string TmjPropertyValue::operator()(const Property& p) const {
  switch (p.kind) {
    // A text other than "true" is false, the empty one included, so the value is a JSON boolean
    // whatever was stored.
    case PropertyKind::Bool: return p.value == "true" ? "true" : "false";
    case PropertyKind::Int:
    case PropertyKind::Float:
    case PropertyKind::Object:
      // A number as it was read stays as it is; a text no JSON number can
      // say (a word, "+5", ".5") goes as a string, so the map still parses.
      if (p.value.empty()) return "0";
      return json::IsJsonNumber(p.value) ? p.value : json::QuoteString(p.value);
    case PropertyKind::Color: return json::QuoteString(TiledColourText(p.value));
    case PropertyKind::Class: {
      std::string text = "{";
      bool first = true;
      for (const Property& m : p.members) {
        text += first ? " " : ", ";
        first = false;
        text += json::QuoteString(m.name) + ": " + (*this)(m);
      }
      return text + " }";
    }
    default: return json::QuoteString(p.value);
  }
}

std::string WriteTmjProperties(const std::vector<Property>& list) {
  using namespace tobjw;
  const TmjPropertyValue value;
  std::string text = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    const Property& p = list[i];
    text += i ? ", " : " ";
    text += "{ \"name\": " + json::QuoteString(p.name) + ", \"type\": " + json::QuoteString(TiledKindName(p.kind));
    if (!p.typeName.empty()) text += ", \"propertytype\": " + json::QuoteString(p.typeName);
    text += ", \"value\": " + value(p) + " }";
  }
  return text + " ]";
}

TiledObjectPlace TiledObjectGeometry(const TiledWriteContext& context, const MapObject& object,
                                     int32_t tilesetPosition) {
  using namespace tobjw;
  TiledObjectPlace place;
  place.x = object.x;
  place.y = object.y;
  if (context.isometric) {
    // On isometric maps Tiled places a tile object by the middle of its bottom edge, not by its
    // left corner. Half the width is added here, while x is still in picture pixels, because the
    // next step turns the axes.
    if (object.kind == MapObject::kTile) place.x += object.w / 2;
    IsometricPlace(context, place.x, place.y);
  }
  place.points.reserve(object.points.size());
  for (const MapPoint& p : object.points) {
    // Each point is turned as a whole position and then taken relative to the turned origin;
    // turning the bare offset would bring in the map-height term of IsometricPlace.
    double ax = object.x + p.x, ay = object.y + p.y;
    if (context.isometric) IsometricPlace(context, ax, ay);
    place.points.push_back({ax - place.x, ay - place.y});
  }
  // The shift comes after the points: they are relative to place.x and place.y, and shifting
  // earlier would push them the other way by the same amount.
  place.x += context.shiftX;
  place.y += context.shiftY;
  // Without a tile set, or with a tile past the set's range, gid isn't set here, and the writers
  // leave out a gid of 0.
  if (object.kind == MapObject::kTile && object.tile >= 0 && tilesetPosition >= 0 &&
      size_t(tilesetPosition) < context.tilesets.size()) {
    const TiledGidRange& range = context.tilesets[size_t(tilesetPosition)];
    if (object.tile < range.tileCount) {
      // With firstGid 5, tile 2 gets gid 7, or 0x80000007 when it is flipped across.
      place.gid = uint32_t(range.firstGid + uint64_t(object.tile));
      if (object.flipX) place.gid |= 0x80000000u;
      if (object.flipY) place.gid |= 0x40000000u;
    }
  }
  return place;
}

const std::string* TiledTemplateLink(const TiledWriteContext& context, const MapObject& object) {
  const TiledTemplateOut* t = context.templates;
  // Null has the object written in full. A name that is found points into `fileNames`, so it is
  // good only while that entry stands.
  if (!t || !t->fileNames || object.templateId == 0) return nullptr;
  const auto found = t->fileNames->find(uint32_t(object.templateId));
  if (found == t->fileNames->end()) return nullptr;
  // MakeTiledTemplateTexts passes over tile templates, so a link to one would name a text that was
  // never made; its objects are written in full instead.
  if (t->templates)
    for (const MapObject& templ : *t->templates)
      if (templ.id == object.templateId && templ.kind == MapObject::kTile) return nullptr;
  return &found->second;
}

std::vector<Property> TiledObjectProperties(const MapObject& object, bool linkedCopy) {
  if (!linkedCopy) return object.properties;
  std::vector<Property> own;
  for (const Property& p : object.properties)
    for (const std::string& name : object.ownProps)
      if (name == p.name) {
        // The order stays that of the object's list, and the break keeps a property from being
        // added twice when ownProps names it twice.
        own.push_back(p);
        break;
      }
  return own;
}

void WriteTmxObject::operator()(std::string& out, const MapObject& object, int32_t tilesetPosition,
                                const std::string* templateFile, bool withIdAndPosition,
                                std::string_view indent) const {
  using namespace tobjw;
  const bool linked = templateFile != nullptr;
  const uint32_t groups = linked ? object.overrides & kAllGroups : kAllGroups;
  const TiledObjectPlace place = TiledObjectGeometry(context, object, tilesetPosition);
  const std::vector<Property> properties = TiledObjectProperties(object, linked);
  const uint8_t kind = object.kind;

  out += indent;
  out += "<object";
  if (withIdAndPosition) TiledXmlAttr(out, "id", UnsignedText(uint32_t(object.id)));
  if (linked) TiledXmlAttr(out, "template", TiledAttributeText(*templateFile));
  // An empty name is left out, except on a linked object that overrides it: there the empty text
  // has to be written, or the template's name would show through. Class, rotation and visibility
  // follow the same rule with their default values.
  if ((groups & MapObject::kOverrideName) && (!object.name.empty() || linked))
    TiledXmlAttr(out, "name", TiledAttributeText(object.name));
  if ((groups & MapObject::kOverrideClass) && (!object.className.empty() || linked))
    TiledXmlAttr(out, "type", TiledAttributeText(object.className));
  if ((groups & MapObject::kOverrideTile) && place.gid != 0) TiledXmlAttr(out, "gid", UnsignedText(place.gid));
  if (withIdAndPosition) {
    TiledXmlAttr(out, "x", TiledNumber(place.x));
    TiledXmlAttr(out, "y", TiledNumber(place.y));
  }
  if ((groups & MapObject::kOverrideSize) && kind != MapObject::kPoint && !HasPointList(kind)) {
    TiledXmlAttr(out, "width", TiledNumber(object.w));
    TiledXmlAttr(out, "height", TiledNumber(object.h));
  }
  if ((groups & MapObject::kOverrideRotation) && (object.rotation != 0 || linked))
    TiledXmlAttr(out, "rotation", TiledNumber(object.rotation));
  if ((groups & MapObject::kOverrideVisible) && (!object.visible || linked))
    TiledXmlAttr(out, "visible", object.visible ? "1" : "0");

  const bool shape = (groups & MapObject::kOverrideShape) &&
                     (kind == MapObject::kEllipse || kind == MapObject::kPoint || HasPointList(kind));
  // A text object that overrides only its shape still needs the text element, because that element
  // is what makes it a text object.
  const bool text =
      kind == MapObject::kText && (groups & (MapObject::kOverrideShape | MapObject::kOverrideText));
  // This has to cover each part written below: an element closed here can't take children.
  if (properties.empty() && !shape && !text) {
    out += "/>\n";
    return;
  }
  out += ">\n";
  const std::string inner = std::string(indent) + " ";
  WriteTmxProperties{}(out, properties, inner);
  if (shape) {
    out += inner;
    if (kind == MapObject::kEllipse) {
      out += "<ellipse/>\n";
    } else if (kind == MapObject::kPoint) {
      out += "<point/>\n";
    } else {
      out += kind == MapObject::kPolygon ? "<polygon" : "<polyline";
      TiledXmlAttr(out, "points", PointsText(place.points));
      out += "/>\n";
    }
  }
  if (text) {
    out += inner;
    out += "<text";
    TiledXmlAttr(out, "pixelsize", std::to_string(object.textSize));
    TiledXmlAttr(out, "color", TiledHexColour(object.colourR, object.colourG, object.colourB));
    if (object.wrap) TiledXmlAttr(out, "wrap", "1");
    if (object.bold) TiledXmlAttr(out, "bold", "1");
    if (object.italic) TiledXmlAttr(out, "italic", "1");
    // Left and top are 0 and are Tiled's defaults, so they are left out; the JSON form writes
    // them.
    if (object.alignH != 0) TiledXmlAttr(out, "halign", HorizontalWord(object.alignH));
    if (object.alignV != 0) TiledXmlAttr(out, "valign", VerticalWord(object.alignV));
    out += ">";
    out += TiledAttributeText(object.text);
    out += "</text>\n";
  }
  out += indent;
  out += "</object>\n";
}

void WriteTmjObject(std::string& out, const TiledWriteContext& context, const MapObject& object,
                    int32_t tilesetPosition) {
  using namespace tobjw;
  const std::string* templateFile = TiledTemplateLink(context, object);
  const bool linked = templateFile != nullptr;
  const uint32_t groups = linked ? object.overrides & kAllGroups : kAllGroups;
  const TiledObjectPlace place = TiledObjectGeometry(context, object, tilesetPosition);
  const std::vector<Property> properties = TiledObjectProperties(object, linked);
  const uint8_t kind = object.kind;

  bool first = true;
  out += "{";
  TiledJsonMember(out, first, "id", UnsignedText(uint32_t(object.id)));
  if (linked) TiledJsonMember(out, first, "template", json::QuoteString(*templateFile));
  // Unlike in the XML form, the name, class, size, rotation and visibility are written whatever
  // they hold once their group is on: an empty name, a rotation of 0, the size of a point.
  if (groups & MapObject::kOverrideName) TiledJsonMember(out, first, "name", json::QuoteString(object.name));
  if (groups & MapObject::kOverrideClass) TiledJsonMember(out, first, "type", json::QuoteString(object.className));
  TiledJsonMember(out, first, "x", TiledNumber(place.x));
  TiledJsonMember(out, first, "y", TiledNumber(place.y));
  if (groups & MapObject::kOverrideSize) {
    TiledJsonMember(out, first, "width", TiledNumber(object.w));
    TiledJsonMember(out, first, "height", TiledNumber(object.h));
  }
  if (groups & MapObject::kOverrideRotation) TiledJsonMember(out, first, "rotation", TiledNumber(object.rotation));
  if (groups & MapObject::kOverrideVisible) TiledJsonMember(out, first, "visible", object.visible ? "true" : "false");
  if ((groups & MapObject::kOverrideTile) && place.gid != 0) TiledJsonMember(out, first, "gid", UnsignedText(place.gid));
  if (groups & MapObject::kOverrideShape) {
    if (kind == MapObject::kEllipse) TiledJsonMember(out, first, "ellipse", "true");
    else if (kind == MapObject::kPoint) TiledJsonMember(out, first, "point", "true");
    else if (HasPointList(kind))
      TiledJsonMember(out, first, kind == MapObject::kPolygon ? "polygon" : "polyline", TmjPointArray(place.points));
  }
  if (kind == MapObject::kText && (groups & (MapObject::kOverrideShape | MapObject::kOverrideText))) {
    std::string t = "{";
    bool firstText = true;
    TiledJsonMember(t, firstText, "text", json::QuoteString(object.text));
    TiledJsonMember(t, firstText, "pixelsize", std::to_string(object.textSize));
    TiledJsonMember(t, firstText, "color", json::QuoteString(TiledHexColour(object.colourR, object.colourG, object.colourB)));
    TiledJsonMember(t, firstText, "wrap", object.wrap ? "true" : "false");
    TiledJsonMember(t, firstText, "bold", object.bold ? "true" : "false");
    TiledJsonMember(t, firstText, "italic", object.italic ? "true" : "false");
    TiledJsonMember(t, firstText, "halign", json::QuoteString(HorizontalWord(object.alignH)));
    TiledJsonMember(t, firstText, "valign", json::QuoteString(VerticalWord(object.alignV)));
    TiledJsonMember(out, first, "text", t + " }");
  }
  if (!properties.empty()) TiledJsonMember(out, first, "properties", WriteTmjProperties(properties));
  out += " }";
}

void MakeTiledTemplateTexts(const TiledWriteContext& context) {
  const TiledTemplateOut* t = context.templates;
  if (!t || !t->templates || !t->fileNames || !t->texts || t->fileNames->empty()) return;
  const WriteTmxObject writeObject{context};
  for (const auto& entry : *t->fileNames) {
    for (const MapObject& templ : *t->templates) {
      // The same rule as in TiledTemplateLink: tile templates get no text, so objects must not
      // link to them. A file name whose id has no template gets no text either.
      if (uint32_t(templ.id) != entry.first || templ.kind == MapObject::kTile) continue;
      std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<template>\n";
      // -1 is no tile set, so no gid; null is no link, so every group is considered; false leaves
      // out the id and position, which belong to the objects made from the template.
      writeObject(text, templ, -1, nullptr, false, " ");
      text += "</template>\n";
      (*t->texts)[entry.first] = std::move(text);
    }
  }
}

}  // namespace qrl
