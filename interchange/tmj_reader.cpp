/*
 * Reads a Tiled map in JSON form into a TiledMap and a list of pending layers. ParseTmj first
 * lifts long integer cell arrays out of the text and leaves a marker string in place of each, then
 * parses what remains, reads the header and tilesets, resolves templates in the tree and walks the
 * layers. TmjLayerForm gives that walk its access to JSON values, and ReadTmjCells swaps a marker
 * back for its array. The lifted arrays and the tree must therefore live until the walk ends. Bad
 * cell data fails the load, while a tileset file that can't be read is passed over.
 */
#include "interchange/tmj_reader.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "interchange/tiled_common.h"
#include "interchange/tiled_properties.h"
#include "interchange/tmj_objects.h"
#include "interchange/tmj_templates.h"

namespace qrl {
namespace {

constexpr const char* kUnreadableData = "A layer's data isn't in a form that can be read.";

// The marker of a lifted array: a JSON string of the control character 1,
// the lifted word (kTiledLiftedWord) and the array's place.
constexpr std::string_view kLiftedWord = kTiledLiftedWord;
// This is the marker as spelled in JSON text, where the control character takes the six characters
// of its escape. After parsing it is one character, which is the form LiftedArray tests.
constexpr std::string_view kLiftedEscaped = "\\u0001qrl-cells:";
// Writer and reader of the marker use separate constants; the build stops if their words drift
// apart.
static_assert(kLiftedEscaped.substr(6) == kLiftedWord);
// Arrays shorter than this stay in the text.
constexpr size_t kLiftFrom = 32;

// The tile id an object member's key names; false for a key that is no
// whole number, which names no tile.
bool TileKey(const std::string& key, int32_t& id) {
  // The whole key must be used up, so "12" gives 12 while "12a", " 12", an empty key and a number
  // beyond 32 bits are refused. "-1" passes, and callers turn it into 0.
  const auto [end, failed] = std::from_chars(key.data(), key.data() + key.size(), id);
  return failed == std::errc() && end == key.data() + key.size();
}

// May return text.size(), so callers check the bound before they look at the character.
size_t SkipJsonBlanks(std::string_view text, size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
  return i;
}

// Reads an array of plain integers (an optional minus and up to 15 digits,
// exact as doubles) from the '[' at `i`; `end` is just past its ']'. False
// for anything else, which the JSON reader then reads.
bool ReadIntegerArray(std::string_view text, size_t i, std::vector<uint32_t>& cells, size_t& end) {
  // On a false return `cells` may hold the numbers read so far and `end` is untouched; use them
  // only after true.
  cells.clear();
  i = SkipJsonBlanks(text, i + 1);
  if (i < text.size() && text[i] == ']') {
    end = i + 1;
    return true;
  }
  while (i < text.size()) {
    const bool minus = text[i] == '-';
    if (minus) ++i;
    size_t digits = 0;
    int64_t value = 0;
    // A sixteenth digit is taken so that the check below can see the number is too long; sixteen
    // digits still fit int64_t.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 16) {
      value = value * 10 + (text[i] - '0');
      ++i;
      ++digits;
    }
    // Refuses a lone minus, more than 15 digits and a leading zero: "0" passes, "01" doesn't. A
    // trailing comma also ends here, since "]" gives no digits.
    if (digits == 0 || digits > 15 || (digits > 1 && text[i - digits] == '0')) return false;
    // Uses the same conversion as the array branch of ReadTmjCells, so a cell has the same value
    // whether or not its array was lifted.
    cells.push_back(TmjTileNumber(double(minus ? -value : value)));
    i = SkipJsonBlanks(text, i);
    if (i >= text.size()) return false;
    if (text[i] == ']') {
      end = i + 1;
      return true;
    }
    // A fraction or exponent stops here: in "1.5" the character after the 1 is neither a comma nor
    // a bracket.
    if (text[i] != ',') return false;
    i = SkipJsonBlanks(text, i + 1);
  }
  return false;
}

const std::vector<uint32_t>* LiftedArray(const json::Value& data, const TiledLiftedCells* lifted) {
  // The length test asks for at least one digit after the marker word. An ordinary string, such as
  // base64 data, gives null and is left to the caller's other branches.
  if (!lifted || data.type != json::Type::String || data.text.size() <= kLiftedWord.size() + 1 ||
      data.text[0] != '\x01' || data.text.compare(1, kLiftedWord.size(), kLiftedWord) != 0)
    return nullptr;
  size_t place = 0;
  for (size_t i = 1 + kLiftedWord.size(); i < data.text.size(); ++i) {
    // Stopping once `place` is past the array count keeps the multiplication from overflowing on a
    // long run of digits.
    if (data.text[i] < '0' || data.text[i] > '9' || place > lifted->arrays.size()) return nullptr;
    place = place * 10 + size_t(data.text[i] - '0');
  }
  return place < lifted->arrays.size() ? &lifted->arrays[place] : nullptr;
}

}  // namespace

bool LiftTmjCellArrays(std::string_view text, std::string& out, TiledLiftedCells& lifted) {
  out.clear();
  lifted.arrays.clear();
  // Text that already holds the escaped marker is left whole. `lifted` stays empty then, so
  // LiftedArray finds no array for any place.
  if (text.find(kLiftedEscaped) != std::string_view::npos) return false;
  size_t copied = 0, i = 0;
  std::vector<uint32_t> cells;
  while (i < text.size()) {
    if (text[i] != '"') {
      ++i;
      continue;
    }
    // Strings are stepped over whole, with a backslash taking the next character along, so an
    // escaped quote doesn't end one and brackets inside a string aren't taken for an array.
    size_t j = i + 1;
    while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
    // An unclosed string ends the scan; the JSON parser gets to judge the text.
    if (j >= text.size()) break;
    // With the opening quote at i, the four letters put the closing quote at i + 5.
    const bool isData = j == i + 5 && text.compare(i, 6, "\"data\"") == 0;
    i = j + 1;
    if (!isData) continue;
    size_t k = SkipJsonBlanks(text, i);
    // A colon must follow, which tells the key from a string value that happens to be "data".
    if (k >= text.size() || text[k] != ':') continue;
    k = SkipJsonBlanks(text, k + 1);
    size_t end = 0;
    // The length is counted in characters, brackets included, not in cells. When an array isn't
    // lifted, the scan resumes just after the key and the text stays as it was.
    if (k >= text.size() || text[k] != '[' || !ReadIntegerArray(text, k, cells, end) || end - k < kLiftFrom) continue;
    out.append(text.substr(copied, k - copied));
    out += '"';
    out += kLiftedEscaped;
    // The size before the push below is the index the array is about to get, so this must come
    // first.
    out += std::to_string(lifted.arrays.size());
    out += '"';
    lifted.arrays.push_back(std::move(cells));
    cells = {};
    // Both positions jump past the array: its digits are neither copied nor scanned again.
    copied = i = end;
  }
  if (lifted.arrays.empty()) return false;
  out.append(text.substr(copied));
  return true;
}

// Fills `t` from a tileset object, either embedded in a map or from a file of its own. The first
// tile number isn't read here; ParseTmj sets it beforehand.
void ReadTsjTileset(const json::Value& j, const std::string& folder, TiledTileset& t) {
  t.name = TmjText(j, "name", "");
  t.tileWidth = TmjInt(j, "tilewidth", 0);
  t.tileHeight = TmjInt(j, "tileheight", 0);
  t.columns = TmjInt(j, "columns", 0);
  t.tileCount = TmjInt(j, "tilecount", 0);
  t.margin = TmjInt(j, "margin", 0);
  t.spacing = TmjInt(j, "spacing", 0);
  t.imageWidth = TmjInt(j, "imagewidth", 0);
  t.imageHeight = TmjInt(j, "imageheight", 0);
  const std::string image = TmjText(j, "image", "");
  // An absent image stays empty instead of being joined to the folder, because the next line tells
  // a collection by that emptiness.
  t.image = image.empty() ? std::string() : JoinTiledPath(folder, image);
  t.isCollection = t.image.empty();
  if (const json::Value* offset = TmjObject(j, "tileoffset")) {
    t.tileOffsetX = TmjInt(*offset, "x", 0);
    t.tileOffsetY = TmjInt(*offset, "y", 0);
  }
  const std::string trans = TmjText(j, "transparentcolor", "");
  if (!trans.empty()) t.transparentColour = ParseTiledColour(trans);
  if (const json::Value* sets = TmjArray(j, "wangsets")) {
    for (const json::Value& w : sets->items) {
      WangSet set;
      set.name = TmjText(w, "name", "");
      const std::string type = TmjText(w, "type", "corner");
      set.kind = type == "edge" ? WangSetKind::Edge : type == "mixed" ? WangSetKind::Mixed : WangSetKind::Corner;
      // -1 stands for no tile, and anything lower is raised to it.
      set.tile = std::max(TmjInt(w, "tile", -1), -1);
      // Files of Tiled before 1.5 keep edge and corner colours in lists of
      // their own.
      auto readColours = [&](const char* key) {
        std::vector<WangColour> list;
        if (const json::Value* colours = TmjArray(w, key)) {
          for (const json::Value& c : colours->items) {
            WangColour colour;
            colour.name = TmjText(c, "name", "");
            colour.colour = ParseTiledColour(TmjText(c, "color", "#ff0000"));
            colour.probability = float(TmjReal(c, "probability", 1.0));
            colour.tile = std::max(TmjInt(c, "tile", -1), -1);
            list.push_back(std::move(colour));
          }
        }
        return list;
      };
      set.colours = readColours("colors");
      const std::vector<WangColour> edges = readColours("edgecolors"), corners = readColours("cornercolors");
      if (const json::Value* tiles = TmjArray(w, "wangtiles")) {
        for (const json::Value& tile : tiles->items) {
          const json::Value* id = TmjArray(tile, "wangid");
          // An entry with fewer than eight numbers is skipped, and extra ones are ignored.
          if (!id || id->items.size() < 8) continue;
          WangId wang{};
          for (size_t i = 0; i < 8; ++i) {
            const json::Value& item = id->items[i];
            // The self-comparison is false for NaN, which would pass through clamp and make the
            // cast undefined. After clamping, 300 becomes 255 and 2.7 becomes 2.
            const double v = item.type == json::Type::Number && item.number == item.number ? item.number : 0.0;
            wang[i] = uint8_t(std::clamp(v, 0.0, 255.0));
          }
          set.wangIds[uint32_t(std::max(TmjInt(tile, "tileid", 0), 0))] = wang;
        }
      }
      // The older lists count only when "colors" gave nothing. The merge comes after the loop
      // above, so it receives the set with its tile ids filled in.
      if (set.colours.empty() && (!edges.empty() || !corners.empty())) MergeOldWangColours(set, edges, corners);
      t.wangSets.push_back(std::move(set));
    }
  }
  // Tiles are a list of objects with their "id"; files of Tiled before 1.2
  // keep them in one object keyed by the id instead.
  const auto readTile = [&](const json::Value& tile, int32_t rawId) {
    const uint32_t id = rawId < 1 ? 0u : uint32_t(rawId);
    std::vector<Property> props;
    ReadTmjProperties(tile, props);
    // An empty list makes no entry, and the "tileproperties" step below relies on that: it takes
    // an existing entry to mean the tile already has properties.
    if (!props.empty()) t.tileProperties[id] = std::move(props);
    const std::string tileImage = TmjText(tile, "image", "");
    if (!tileImage.empty()) t.tileImages[id] = JoinTiledPath(folder, tileImage);
    if (const json::Value* animation = TmjArray(tile, "animation")) {
      std::vector<TiledFrame> frames;
      for (const json::Value& f : animation->items) {
        const int32_t frameTile = TmjInt(f, "tileid", 0), duration = TmjInt(f, "duration", 0);
        // Frames are held to a tile of at least 0 and a duration of at least 1, so a duration of 0
        // is stored as 1.
        frames.push_back(TiledFrame{frameTile < 1 ? 0 : frameTile, duration < 1 ? 1 : duration});
      }
      if (!frames.empty()) t.animations[id] = std::move(frames);
    }
    if (const json::Value* group = TmjObject(tile, "objectgroup")) {
      if (const json::Value* objects = TmjArray(*group, "objects")) {
        std::vector<MapObject> shapes;
        for (const json::Value& o : objects->items) shapes.push_back(ReadTmjObject(o));
        if (!shapes.empty()) t.collisions[id] = std::move(shapes);
      }
    }
  };
  if (const json::Value* tiles = TmjArray(j, "tiles")) {
    for (const json::Value& tile : tiles->items) readTile(tile, TmjInt(tile, "id", 0));
  } else if (const json::Value* keyed = TmjObject(j, "tiles")) {
    for (const auto& [key, tile] : keyed->members) {
      int32_t rawId = 0;
      if (TileKey(key, rawId) && tile.type == json::Type::Object) readTile(tile, rawId);
    }
  }
  // Those files keep the tiles' properties apart too: "tileproperties" keyed
  // by the tile id, each an object of name to value, and their types in
  // "tilepropertytypes" keyed the same way. A tile given properties in the
  // newer form keeps those.
  if (const json::Value* old = TmjObject(j, "tileproperties")) {
    const json::Value* types = TmjObject(j, "tilepropertytypes");
    for (const auto& [key, values] : old->members) {
      int32_t rawId = 0;
      if (!TileKey(key, rawId)) continue;
      const uint32_t id = rawId < 1 ? 0u : uint32_t(rawId);
      if (t.tileProperties.count(id)) continue;
      std::vector<Property> props;
      // A tile without recorded types is still read, with null passed for them.
      ReadTmjPropertyObject(values, types ? TmjObject(*types, key) : nullptr, props);
      if (!props.empty()) t.tileProperties[id] = std::move(props);
    }
  }
}

bool ReadTmjCells(const json::Value& data, const std::string& encoding, const std::string& compression,
                  int32_t width, int32_t height, TiledChunk& chunk, std::string& error,
                  const TiledLiftedCells* lifted) {
  chunk.width = width;
  chunk.height = height;
  chunk.cells.clear();
  // Checked before the count is worked out, so an oversized layer is refused before any cells are
  // allocated.
  if (TiledLayerTooLarge(width, height)) {
    error = kTiledSizeError;
    return false;
  }
  // Negative sides count as 0, and the product is taken in 64 bits.
  const size_t count = size_t(int64_t(std::max(width, 0)) * int64_t(std::max(height, 0)));
  // The marker is itself a JSON string, so it has to be recognised before the base64 branch could
  // try to decode it.
  if (const std::vector<uint32_t>* array = LiftedArray(data, lifted)) {
    // Cells start at 0 and the copy stops at the shorter length. A 3 by 2 layer with four numbers
    // ends in two zeros; with eight, the last two are dropped.
    chunk.cells.assign(count, 0);
    std::copy_n(array->begin(), std::min(count, array->size()), chunk.cells.begin());
    return true;
  }
  if (data.type == json::Type::Array) {
    chunk.cells.assign(count, 0);
    const size_t n = std::min(count, data.items.size());
    for (size_t i = 0; i < n; ++i) {
      const json::Value& item = data.items[i];
      chunk.cells[i] = item.type == json::Type::Number ? TmjTileNumber(item.number) : 0;
    }
    return true;
  }
  // A string is accepted under "base64" alone; other encodings fall to the error below. Plain
  // arrays were taken above whatever the encoding says.
  if (data.type == json::Type::String && encoding == "base64")
    return DecodeBase64Cells(data.text, compression, count, chunk.cells, error);
  error = kUnreadableData;
  return false;
}

namespace {

// The layer walk's reading of TMJ values (ReadTiledLayers), with the cell
// arrays lifted out of the text.
struct TmjLayerForm {
  // Not owned: it points at ParseTmj's local arrays, and ReadTmjCells copies the cells out of
  // them.
  const TiledLiftedCells* lifted = nullptr;

  TiledLayerKind Kind(const json::Value& e) const {
    // Entries that aren't objects are sorted out before any member is looked up.
    if (e.type != json::Type::Object) return TiledLayerKind::Other;
    const std::string type = TmjText(e, "type", "");
    if (type == "tilelayer") return TiledLayerKind::Tiles;
    if (type == "group") return TiledLayerKind::Group;
    if (type == "objectgroup") return TiledLayerKind::Objects;
    if (type == "imagelayer") return TiledLayerKind::Image;
    return TiledLayerKind::Other;
  }
  bool Flag(const json::Value& e, std::string_view name, bool fallback) const { return TmjFlag(e, name, fallback); }
  double Real(const json::Value& e, std::string_view name, double fallback) const {
    return TmjReal(e, name, fallback);
  }
  int32_t Offset(const json::Value& e, std::string_view name) const { return TmjInt(e, name, 0); }
  std::string Text(const json::Value& e, std::string_view name) const { return TmjText(e, name, ""); }
  // Points into the parsed tree, so the tree must stay in place while the group is walked.
  const std::vector<json::Value>* GroupItems(const json::Value& e) const {
    const json::Value* inner = TmjArray(e, "layers");
    return inner ? &inner->items : nullptr;
  }
  bool ReadTiles(const json::Value& e, PendingLayer& layer, std::string& error) const {
    // The size already in `layer` stands when the file gives none, and the plain "data" branch
    // below needs it.
    layer.width = TmjInt(e, "width", layer.width);
    layer.height = TmjInt(e, "height", layer.height);
    ReadTmjProperties(e, layer.properties);
    const std::string encoding = TmjText(e, "encoding", ""), compression = TmjText(e, "compression", "");
    // Chunks take precedence over a "data" member on the layer. They carry their own place and
    // size but share the layer's encoding and compression.
    if (const json::Value* chunks = TmjArray(e, "chunks")) {
      for (const json::Value& k : chunks->items) {
        TiledChunk chunk;
        chunk.x = TmjInt(k, "x", 0);
        chunk.y = TmjInt(k, "y", 0);
        const json::Value* data = k.Find("data");
        // A chunk without data fails the whole load, whereas a layer with neither chunks nor data
        // succeeds with no cells.
        if (!data) {
          error = kUnreadableData;
          return false;
        }
        if (!ReadTmjCells(*data, encoding, compression, TmjInt(k, "width", 0), TmjInt(k, "height", 0), chunk, error,
                          lifted))
          return false;
        layer.chunks.push_back(std::move(chunk));
      }
    } else if (const json::Value* data = e.Find("data")) {
      TiledChunk chunk;
      if (!ReadTmjCells(*data, encoding, compression, layer.width, layer.height, chunk, error, lifted)) return false;
      layer.chunks.push_back(std::move(chunk));
    }
    return true;
  }
  void ReadObjects(const json::Value& e, PendingLayer& layer) const {
    const std::string colour = TmjText(e, "color", "");
    if (!colour.empty()) layer.color = ParseTiledColour(colour);
    ReadTmjProperties(e, layer.properties);
    if (const json::Value* objects = TmjArray(e, "objects")) {
      for (const json::Value& o : objects->items) {
        layer.objects.push_back(ReadTmjObject(o));
        // Pushed together with the object so both lists keep the same length and order; an object
        // without a template gets an empty string.
        layer.objectTemplates.push_back(TmjText(o, "qrl-template", ""));
      }
    }
  }
  void ReadImage(const json::Value& e, PendingLayer& layer) const {
    layer.repeatX = TmjFlag(e, "repeatx", false);
    layer.repeatY = TmjFlag(e, "repeaty", false);
    // The path is kept as written, without joining it to a folder.
    layer.image = TmjText(e, "image", "");
    ReadTmjProperties(e, layer.properties);
  }
};

}  // namespace

bool ParseTmj(std::string_view text, const TiledFileReader& reader, TiledMap& map, std::string& error,
              std::vector<PendingLayer>& pending) {
  // The cell arrays are read apart; the tree holds the rest.
  TiledLiftedCells lifted;
  // Declared out here because `text` may be pointed at it below and must stay valid through the
  // parse.
  std::string rest;
  if (LiftTmjCellArrays(text, rest, lifted)) text = rest;
  json::Value root;
  std::string message;
  if (!json::Parse(text, root, &message)) {
    error = message;
    return false;
  }
  // A missing "type" passes as a map; "tileset", for example, is refused.
  if (root.type != json::Type::Object || TmjText(root, "type", "map") != "map") {
    error = "It isn't a Tiled map.";
    return false;
  }
  // Must come before the layers are read, as the walk is given map.width and map.height.
  map.ReadHeader([&root](const char* key, const char* fallback) { return TmjText(root, key, fallback); },
                 [&root](const char* key, int32_t fallback) { return TmjInt(root, key, fallback); },
                 [&root](const char* key, bool fallback) { return TmjFlag(root, key, fallback); });

  TiledTemplateTilesets templateTilesets;
  if (const json::Value* sets = TmjArray(root, "tilesets")) {
    for (const json::Value& entry : sets->items) {
      TiledTileset set;
      set.firstGid = TmjInt(entry, "firstgid", 1);
      const std::string source = TmjText(entry, "source", "");
      if (source.empty()) {
        // An embedded tileset gets an empty folder, as it has no file of its own to resolve image
        // paths against.
        ReadTsjTileset(entry, {}, set);
        map.tilesets.push_back(std::move(set));
        continue;
      }
      // Recorded before the file is read, so the template step gets the source and first number
      // even when the tileset can't be loaded.
      templateTilesets.emplace_back(source, set.firstGid);
      // Everything not ending in ".tsx" is read as JSON. The match is case-sensitive and wants at
      // least one character before the ending.
      const bool json = !(source.size() > 4 && source.compare(source.size() - 4, 4, ".tsx") == 0);
      if (!ReadTiledTilesetFile(source, json, reader, set, map.notes)) continue;
      map.tilesets.push_back(std::move(set));
    }
  }
  ReadTmjProperties(root, map.properties);
  json::Value* layers = root.Find("layers");
  // A map without a layer array is a success that adds no pending layers.
  if (!layers || layers->type != json::Type::Array) return true;
  TmjTemplateCache cache;
  // Has to run before the walk: ReadTmjObject and ReadObjects look for the "qrl-" members, and the
  // template step puts its bookkeeping into this same tree.
  ResolveTmjTemplates(*layers, cache, reader, map, templateTilesets);
  return ReadTiledLayers(TmjLayerForm{&lifted}, layers->items, TiledLayerPlace{}, map.width, map.height, pending,
                         map.notes, error);
}

}  // namespace qrl
