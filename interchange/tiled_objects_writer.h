#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mapobjects/map_object.h"
#include "mapobjects/property.h"

// The element writers a Tiled map is written with: custom property lists in
// TMX and in Tiled's JSON form, the objects of object layers as TMX elements
// or JSON entries, and the TMX texts of the object templates written beside
// the map as ".tx" files. None of them fails: texts that are not canonical are
// written as they stand.
namespace qrl {

// The object templates of a map being written. The two tables are the
// document's and are only read; `texts` is filled by WriteTiledMap.
struct TiledTemplateOut {
  const std::vector<MapObject>* templates = nullptr;         // a template's id is its object id
  const std::map<uint32_t, std::string>* fileNames = nullptr;  // template id to its ".tx" file name
  std::map<uint32_t, std::string>* texts = nullptr;          // template id to its TMX text
};

// Where one tile set's tiles are numbered in the map: gids firstGid up to
// firstGid + tileCount - 1.
struct TiledGidRange {
  uint64_t firstGid = 1;
  int64_t tileCount = 0;
};

// What the object writers know of the map being written.
struct TiledWriteContext {
  bool isometric = false;    // map shape kind 1
  int32_t tileWidth = 0;     // the map's tile size in pixels
  int32_t tileHeight = 0;
  int32_t mapHeight = 0;     // cells down: the tallest layer's height
  // Added to every object's place as Tiled has it: where an infinite map's
  // cell (0, 0) lies in its file.
  double shiftX = 0;
  double shiftY = 0;
  std::vector<TiledGidRange> tilesets;  // one a tile set of the list, written or not
  const TiledTemplateOut* templates = nullptr;
};

// Attribute text of property and object texts: & < > " and the line feed
// become &amp; &lt; &gt; &quot; and &#10;; every other byte is copied.
std::string TiledAttributeText(std::string_view text);

// A colour value in Tiled's form: "#RRGGBB" gains the alpha "ff" after the
// "#", and the whole text is lower-cased ("#AABBCC" gives "#ffaabbcc").
std::string TiledColourText(std::string_view value);

// Appends a property list in TMX, its lines starting with `indent`: a
// <properties> element holding one <property> a property (class members as a
// nested list two spaces further in). Appends nothing for an empty list.
struct WriteTmxProperties {
  void operator()(std::string& out, const std::vector<Property>& list, std::string_view indent) const;
};

// One property's value in Tiled's JSON form: bool as a literal, int, float and
// object unquoted (0 when empty), a colour in Tiled's form, a class as an
// object of its members, everything else as a string.
struct TmjPropertyValue {
  std::string operator()(const Property& property) const;
};

// A property list in Tiled's JSON form, on one line: "[ { ... }, { ... } ]",
// "[ ]" when empty.
std::string WriteTmjProperties(const std::vector<Property>& list);

// Where an object is written and with which tile.
struct TiledObjectPlace {
  double x = 0;
  double y = 0;
  std::vector<MapPoint> points;  // relative to (x, y)
  uint32_t gid = 0;              // 0: no gid
};

// The position, points and gid of `object` as Tiled has them. Isometric maps
// turn the program's pixel positions into Tiled's; `tilesetPosition` is the
// object layer's place in the tile-set list (outside it: no gid).
TiledObjectPlace TiledObjectGeometry(const TiledWriteContext& context, const MapObject& object,
                                     int32_t tilesetPosition);

// The file name `object` is written as a copy of: null when it is no copy, its
// template has no file name, or a template of its number is a tile object
// (such copies are written whole).
const std::string* TiledTemplateLink(const TiledWriteContext& context, const MapObject& object);

// The properties to write: all of them, or for a linked template copy only
// those it changed itself, in list order.
std::vector<Property> TiledObjectProperties(const MapObject& object, bool linkedCopy);

// Appends one object as a TMX <object> element starting with `indent`. With a
// template file the object is a linked copy: only the field groups of its
// override mask are written. Without `withIdAndPosition` the id, x and y are
// left out (a template's own text).
struct WriteTmxObject {
  const TiledWriteContext& context;
  void operator()(std::string& out, const MapObject& object, int32_t tilesetPosition,
                  const std::string* templateFile, bool withIdAndPosition, std::string_view indent) const;
};

// Appends one object of an object layer as a one-line JSON object.
void WriteTmjObject(std::string& out, const TiledWriteContext& context, const MapObject& object,
                    int32_t tilesetPosition);

// Fills the texts table of the context's templates record with the ".tx"
// text of every template that has a file name and is not a tile object. Does
// nothing without the record, any of its tables, or file names.
void MakeTiledTemplateTexts(const TiledWriteContext& context);

}  // namespace qrl
