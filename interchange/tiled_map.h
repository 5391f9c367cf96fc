#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "mapobjects/map_object.h"
#include "mapobjects/property.h"
#include "tilemap/infinite_map_place.h"
#include "tilemap/tile_map.h"
#include "tileset/wang_set.h"

namespace qrl {

// Global tile ids as Tiled writes them: the low 28 bits are the id (0 no
// tile), bit 31 a horizontal flip, bit 30 a vertical flip, bit 29 a diagonal
// flip (on hexagonal maps a 60-degree turn), bit 28 the 120-degree turn of
// hexagonal maps.
constexpr uint32_t kTiledFlipX = 0x80000000u;
constexpr uint32_t kTiledFlipY = 0x40000000u;
constexpr uint32_t kTiledFlipDiagonal = 0x20000000u;
constexpr uint32_t kTiledTurn120 = 0x10000000u;
constexpr uint32_t kTiledIdMask = 0x0FFFFFFFu;
constexpr uint32_t kTiledFlagMask = 0xF0000000u;

// One frame of a tile animation: a local tile id of the same tile set.
struct TiledFrame {
  int32_t tile = 0;
  int32_t duration = 0;  // milliseconds
  bool operator==(const TiledFrame&) const = default;
};

// One tile set of an imported map, as the source file states it.
struct TiledTileset {
  int32_t firstGid = 1;
  std::string name;
  // Relative to the map file's folder (an external tile set's folder already
  // put in front), or absolute.
  std::string image;
  int32_t imageWidth = 0;   // as written; the picture itself is measured later
  int32_t imageHeight = 0;
  // The picture's see-through colour (Tiled's "trans"): its pixels of this
  // colour are clear.
  std::optional<Rgb> transparentColour;
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  int32_t columns = 0;      // 0 or less: worked out from the picture
  int32_t tileCount = 0;    // 0 or less: worked out from the picture
  int32_t margin = 0;
  int32_t spacing = 0;
  // Tiled's drawing offset of the tile set's tiles ("tileoffset"), in pixels,
  // right and down positive.
  int32_t tileOffsetX = 0;
  int32_t tileOffsetY = 0;
  int32_t marginY = -1;     // below 0: the same as margin
  int32_t spacingY = -1;    // below 0: the same as spacing
  bool isCollection = false;  // one picture per tile; set exactly when image is empty
  std::map<uint32_t, std::string> tileImages;               // collections, by local id
  std::map<uint32_t, std::vector<Property>> tileProperties;
  std::vector<WangSet> wangSets;                            // local tile ids
  std::map<uint32_t, std::vector<TiledFrame>> animations;
  std::map<uint32_t, std::vector<MapObject>> collisions;    // pixels within the tile

  bool operator==(const TiledTileset&) const = default;
};

// One layer of an imported map: a tile layer, or an object layer or an image
// layer when its flag says so.
struct TiledLayer {
  std::string name;
  bool visible = true;
  bool locked = false;
  float opacity = 1.0f;
  int32_t offsetX = 0;   // whole pixels, right positive
  int32_t offsetY = 0;   // whole pixels, down positive
  float parallaxX = 1.0f;
  float parallaxY = 1.0f;
  std::string tintColour;  // the layer's own "tintcolor", "#rrggbb" or "#aarrggbb"; empty for none
  int32_t width = 0;     // cells across of `cells`
  int32_t height = 0;
  std::vector<uint32_t> cells;  // global tile ids, rows from the top
  std::vector<Property> properties;
  bool isObjectLayer = false;
  std::vector<MapObject> objects;  // map pixels; a tile object's tile is a global id
  // Beside `objects`: the template each was made from (a TiledTemplate's
  // source); empty, or missing past the end, for none.
  std::vector<std::string> objectTemplates;
  Rgb color{160, 160, 164};
  bool isImageLayer = false;
  std::string image;  // resolved like TiledTileset::image
  bool repeatX = false;
  bool repeatY = false;

  bool operator==(const TiledLayer&) const = default;
};

// One object template that objects of the map name.
struct TiledTemplate {
  std::string source;  // the template path exactly as the objects name it
  MapObject object;    // its tile as a global id of the map
  bool operator==(const TiledTemplate&) const = default;
};

// A map read from another map editor before it becomes a canvas: Tiled's
// names, global tile ids with their flip bits and geometry, unconverted.
// Readers fill it once; the opening step only reads it.
struct TiledMap {
  std::string orientation = "orthogonal";
  MapShape shape;
  int32_t width = 0;
  int32_t height = 0;
  int32_t tileWidth = 0;
  int32_t tileHeight = 0;
  bool infinite = false;  // came in chunks, already placed into cells
  // An infinite map's origin among its chunks and its stated size.
  InfiniteMapPlace infinitePlace;
  std::vector<TiledTileset> tilesets;
  std::vector<TiledLayer> layers;  // bottom first, groups flattened
  std::vector<std::string> notes;  // what did not come across, in the order met
  std::vector<Property> properties;
  std::vector<TiledTemplate> templates;
  PropertyTypes propertyTypes;

  // Sets `shape` from `orientation` and the stagger words: axis "x" is
  // across, index "even" is even; the hex side is kept only for a hexagonal
  // map and only above 0. An orientation word that is not known gives the
  // square grid and a note; `orientation` keeps the word.
  void SetShape(const std::string& staggerAxis, const std::string& staggerIndex, int32_t hexSideLength);
  // The header both forms share (the orientation and its shape, the size,
  // the tile size, whether it is infinite), read through `text`, `number` and
  // `flag`, each given a key of the map's root (an attribute in TMX, a member
  // in JSON) and the value it takes when the key is missing.
  template <class Text, class Number, class Flag>
  void ReadHeader(const Text& text, const Number& number, const Flag& flag) {
    orientation = text("orientation", "orthogonal");
    SetShape(text("staggeraxis", "y"), text("staggerindex", "odd"), number("hexsidelength", 0));
    width = number("width", 0);
    height = number("height", 0);
    tileWidth = number("tilewidth", 0);
    tileHeight = number("tileheight", 0);
    infinite = flag("infinite", false);
  }

  bool operator==(const TiledMap&) const = default;
};

// The tile set that holds the global id `gid` (flag bits ignored) and the
// local id in it, or null when the id is 0 or no tile set's range holds it.
// A tile set's range is firstGid up to firstGid + tileCount (exclusive).
const TiledTileset* FindTiledTileset(const TiledMap& map, uint32_t gid, uint32_t& localId);

}  // namespace qrl
