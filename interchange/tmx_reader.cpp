/*
 * Reads Tiled's XML into the map structures: the header, tile sets, templates and layers. ParseTmx
 * drives it in a fixed order: parse the text, read the header, read the tile sets, merge templates
 * into the element tree, then walk the layers through TmxLayerForm. Each step feeds the next: the
 * header gives layers their default size, and the tile sets' first gids are needed to renumber
 * template tiles. Trouble with a tile set or template becomes a note and the read goes on, while
 * bad XML, a wrong root or undecodable layer data ends it with an error.
 */
#include "interchange/tmx_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/json.h"
#include "interchange/tiled_properties.h"
#include "interchange/tmj_reader.h"

namespace qrl {
namespace {

// The size test comes first because the unsigned subtraction would wrap for a text shorter than
// the ending. Case matters: "caps.TSJ" does not end with ".tsj".
bool EndsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// When an element is repeated the last one counts; null when there is none. The pointer goes into
// e.children, so it lasts only while that vector is unchanged.
const XmlElement* LastChild(const XmlElement& e, std::string_view name) {
  const XmlElement* found = nullptr;
  for (const XmlElement& c : e.children)
    if (c.name == name) found = &c;
  return found;
}

// Tests presence, not content: name="" counts as stated, and so overrides the template's name.
bool HasAttribute(const XmlElement& e, std::string_view name) { return e.FindAttribute(name) != nullptr; }

// Looks at direct children only.
bool HasChild(const XmlElement& e, std::initializer_list<std::string_view> names) {
  for (const XmlElement& c : e.children)
    for (std::string_view n : names)
      if (c.name == n) return true;
  return false;
}

// The template steps of one copy: merges the template object `templ` into `copy`.
void MergeTemplate(XmlElement& copy, const XmlElement& templ, const std::string& source, int32_t firstGid,
                   const std::string& tilesetPath, const TiledTemplateTilesets& tilesets,
                   std::vector<std::string>& notes) {
  // An attribute the copy already states wins, and the id always stays the copy's own. x and y are
  // treated like the rest, so a copy without them takes the template's.
  for (const auto& [name, value] : templ.attributes) {
    if (name == "id" || HasAttribute(copy, name)) continue;
    if (name == "gid") {
      bool matched = false;
      // The template numbers tiles from its own firstgid. Its gid 2147483650 is the horizontal
      // flip bit plus 2; with firstGid 1 and the set at 33 in the map it becomes 34 with the flip
      // bit kept.
      const uint32_t gid = MapTemplateGid(TiledUnsigned(value), firstGid, tilesetPath, tilesets, matched);
      if (matched) copy.attributes.emplace_back(name, std::to_string(gid));
      else notes.push_back("The template " + source + " uses a tile set this map doesn't: its tile is left out.");
      continue;
    }
    copy.attributes.emplace_back(name, value);
  }
  // Decided once, before children are added; asked inside the loop, the first shape taken from the
  // template would shut out the children after it. Text counts here too, so a copy with its own
  // shape or text takes only properties from the template's children.
  const bool ownShape = HasChild(copy, {"ellipse", "point", "polygon", "polyline", "text"});
  for (const XmlElement& child : templ.children) {
    if (child.name == "properties") {
      // This points into copy.children, which must not grow while it is in use. The only append in
      // this branch happens when it is null.
      XmlElement* own = nullptr;
      for (XmlElement& c : copy.children)
        if (c.name == "properties") own = &c;
      if (!own) {
        copy.children.push_back(child);
        continue;
      }
      // Collected before the loop appends, so the comparison is with the copy's own names: own
      // hp=9 keeps out the template's hp=3, while its kind is added behind.
      std::vector<std::string> names;
      for (const XmlElement& p : own->children) names.push_back(p.Attribute("name"));
      for (const XmlElement& p : child.children) {
        const std::string name = p.Attribute("name");
        if (std::find(names.begin(), names.end(), name) == names.end()) own->children.push_back(p);
      }
      continue;
    }
    if (!ownShape) copy.children.push_back(child);
  }
  // Comes last so that, during the merge, the copy's attribute also blocks a "template" attribute
  // on the template's object.
  copy.attributes.erase(std::remove_if(copy.attributes.begin(), copy.attributes.end(),
                                       [](const auto& a) { return a.first == "template"; }),
                        copy.attributes.end());
}

// Works in a strict order: fetch, record, note what the copy states, merge. When the template has
// no usable object it returns early with the copy untouched. `source` must not refer to an
// attribute of `copy`, whose attributes are appended to and erased here.
void ResolveCopy(XmlElement& copy, const std::string& source, const TiledFileReader& reader,
                 const TiledTemplateTilesets& tilesets, TmxTemplateCache& cache, std::vector<std::string>& notes,
                 std::vector<TiledTemplate>& templates) {
  auto cached = cache.find(source);
  if (cached == cache.end()) {
    XmlElement root;
    std::string text, error;
    // Any failure, including XML that broke off halfway, resets root to an empty element. It is
    // cached like a good one, so the file isn't asked for again, and the missing "object" child
    // below reports it for every copy.
    if (!reader || !reader(source, text) || !ParseXml(text, root, error) || root.name != "template") root = XmlElement();
    cached = cache.emplace(source, std::move(root)).first;
  }
  const XmlElement& root = cached->second;
  const XmlElement* templ = LastChild(root, "object");
  if (!templ) {
    notes.push_back("The template " + source +
                    " couldn't be read: objects made from it come in as written in the map.");
    return;
  }
  int32_t firstGid = 1;
  std::string tilesetPath = JoinTiledPath(TiledPathFolder(source), "");
  if (const XmlElement* set = LastChild(root, "tileset")) {
    firstGid = TmxInt(*set, "firstgid", 1);
    tilesetPath = JoinTiledPath(TiledPathFolder(source), set->Attribute("source"));
  }
  // One entry for each source, in order of first use. An unreadable template returned above and is
  // never recorded.
  const bool recorded = std::any_of(templates.begin(), templates.end(),
                                    [&](const TiledTemplate& t) { return t.source == source; });
  if (!recorded) {
    // Renumbering is done on a copy because the cached element must keep the template's numbering
    // for MergeTemplate.
    XmlElement object = *templ;
    for (auto& [name, value] : object.attributes) {
      if (name != "gid") continue;
      bool matched = false;
      const uint32_t gid = MapTemplateGid(TiledUnsigned(value), firstGid, tilesetPath, tilesets, matched);
      // 0 stands for no tile when the map doesn't have the template's tile set. No note is made
      // here; MergeTemplate adds it when a copy would have taken the tile.
      value = std::to_string(matched ? gid : 0u);
    }
    templates.push_back(TiledTemplate{source, ReadTmxObject(object)});
  }
  // Taken before MergeTemplate, after which everything would look stated. A copy with a name and a
  // polygon gives kOverrideName | kOverrideShape; x and y have no bit, so a copy that is only
  // placed gives 0.
  uint32_t mask = 0;
  if (HasAttribute(copy, "name")) mask |= MapObject::kOverrideName;
  if (HasAttribute(copy, "type") || HasAttribute(copy, "class")) mask |= MapObject::kOverrideClass;
  if (HasAttribute(copy, "width") || HasAttribute(copy, "height")) mask |= MapObject::kOverrideSize;
  if (HasAttribute(copy, "rotation")) mask |= MapObject::kOverrideRotation;
  if (HasChild(copy, {"ellipse", "point", "polygon", "polyline"})) mask |= MapObject::kOverrideShape;
  if (HasAttribute(copy, "gid")) mask |= MapObject::kOverrideTile;
  if (HasChild(copy, {"text"})) mask |= MapObject::kOverrideText;
  if (HasAttribute(copy, "visible")) mask |= MapObject::kOverrideVisible;
  std::string ownNames;
  // A flag rather than a test for an empty ownNames, because the first name may itself be empty:
  // the names "" and "a" must give 0x1f followed by "a".
  bool first = true;
  for (const XmlElement& group : copy.children) {
    if (group.name != "properties") continue;
    for (const XmlElement& p : group.children) {
      if (!first) ownNames += '\x1f';
      ownNames += p.Attribute("name");
      first = false;
    }
  }
  copy.attributes.emplace_back("qrl-template", source);
  copy.attributes.emplace_back("qrl-own", std::to_string(mask));
  copy.attributes.emplace_back("qrl-ownprops", ownNames);
  MergeTemplate(copy, *templ, source, firstGid, tilesetPath, tilesets, notes);
}

}  // namespace

// Descends only through groups and object layers, so collision objects inside tile sets are not
// resolved.
void ResolveTmxTemplates(XmlElement& element, const TiledFileReader& reader, const TiledTemplateTilesets& tilesets,
                         TmxTemplateCache& cache, std::vector<std::string>& notes,
                         std::vector<TiledTemplate>& templates) {
  for (XmlElement& child : element.children) {
    if (child.name == "objectgroup" || child.name == "group") {
      ResolveTmxTemplates(child, reader, tilesets, cache, notes, templates);
    } else if (child.name == "object") {
      if (const std::string* source = child.FindAttribute("template")) {
        // Copied on purpose: ResolveCopy appends to and erases from the child's attributes, which
        // would leave a reference to this string dangling.
        const std::string path = *source;
        ResolveCopy(child, path, reader, tilesets, cache, notes, templates);
      }
    }
  }
}

// The decimal form is read leniently: separators are whatever can't start a number, and numbers
// after the eighth are ignored. On failure `id` holds the numbers found so far and zeros after
// them, so callers must check the result.
bool ParseWangId(const std::string& text, WangId& id) {
  id.fill(0);
  if (text.rfind("0x", 0) != 0) {
    size_t i = 0, count = 0;
    while (i < text.size() && count < 8) {
      size_t j = i;
      while (j < text.size() && (text[j] == ' ' || text[j] == '\t' || text[j] == '\n' || text[j] == '\r')) ++j;
      size_t k = j;
      if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
      // No number starts here, so step one character and try again; this is how commas are passed.
      // A sign counts only directly before a digit.
      if (k >= text.size() || text[k] < '0' || text[k] > '9') {
        ++i;
        continue;
      }
      const bool negative = text[j] == '-';
      // The value is capped at 1000 at each digit, so a very long number can't overflow, and it
      // still lies above 255 for the clamp: 300 gives 255 and -4 gives 0.
      int64_t v = 0;
      while (k < text.size() && text[k] >= '0' && text[k] <= '9') v = std::min<int64_t>(v * 10 + (text[k++] - '0'), 1000);
      if (negative) v = -v;
      id[count++] = uint8_t(std::clamp<int64_t>(v, 0, 255));
      i = k;
    }
    // "0,1,0,1,0,1,0" holds seven numbers and is refused.
    return count == 8;
  }
  uint32_t v = 0;
  // Reading stops at the first character that isn't a hex digit. With more than eight digits the
  // leading ones are shifted out of the 32 bits.
  for (size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else break;
    v = v << 4 | uint32_t(digit);
  }
  // The last hex digit is the first entry: "0x21" gives 1, 2 and then six zeros.
  for (int k = 0; k < 8; ++k) id[size_t(k)] = uint8_t((v >> (4 * k)) & 15);
  return true;
}

// Absent or odd values fall back to defaults, so the result is always true. The tile set's
// firstGid is left as the caller set it.
bool ReadTsxTileset(const XmlElement& t, const std::string& folder, TiledTileset& s) {
  s.name = t.Attribute("name");
  s.tileWidth = TmxInt(t, "tilewidth", 0);
  s.tileHeight = TmxInt(t, "tileheight", 0);
  s.columns = TmxInt(t, "columns", 0);
  s.tileCount = TmxInt(t, "tilecount", 0);
  s.margin = TmxInt(t, "margin", 0);
  s.spacing = TmxInt(t, "spacing", 0);
  if (const XmlElement* offset = LastChild(t, "tileoffset")) {
    s.tileOffsetX = TmxInt(*offset, "x", 0);
    s.tileOffsetY = TmxInt(*offset, "y", 0);
  }
  // With several images the last one's path and size stand.
  for (const XmlElement& c : t.children) {
    if (c.name != "image") continue;
    s.image = JoinTiledPath(folder, c.Attribute("source"));
    s.imageWidth = TmxInt(c, "width", 0);
    s.imageHeight = TmxInt(c, "height", 0);
    if (const std::string* trans = c.FindAttribute("trans")) s.transparentColour = ParseTiledColour(*trans);
  }
  // Decided once all direct images are seen: without a sheet picture the tile set is a collection,
  // whose pictures belong to its tiles.
  s.isCollection = s.image.empty();
  for (const XmlElement& group : t.children) {
    if (group.name != "wangsets") continue;
    for (const XmlElement& w : group.children) {
      if (w.name != "wangset") continue;
      WangSet set;
      set.name = w.Attribute("name");
      // A missing or unknown type counts as corner.
      const std::string type = w.Attribute("type", "corner");
      set.kind = type == "edge" ? WangSetKind::Edge : type == "mixed" ? WangSetKind::Mixed : WangSetKind::Corner;
      // Anything below -1 becomes -1, the same value a missing attribute gives.
      set.tile = std::max(TmxInt(w, "tile", -1), -1);
      // Files of Tiled before 1.5 keep edge and corner colours in lists of
      // their own, each numbered from 1.
      std::vector<WangColour> edges, corners;
      for (const XmlElement& c : w.children) {
        const bool edge = c.name == "wangedgecolor", corner = c.name == "wangcornercolor";
        if (c.name == "wangcolor" || edge || corner) {
          WangColour colour;
          colour.name = c.Attribute("name");
          colour.colour = ParseTiledColour(c.Attribute("color", "#ff0000"));
          colour.probability = float(TmxReal(c, "probability", 1.0));
          colour.tile = std::max(TmxInt(c, "tile", -1), -1);
          (edge ? edges : corner ? corners : set.colours).push_back(std::move(colour));
        } else if (c.name == "wangtile") {
          WangId id;
          // An id that can't be read leaves the tile out. A negative tileid counts as 0, and a
          // later entry for the same tile replaces the earlier one.
          if (ParseWangId(c.Attribute("wangid"), id)) set.wangIds[uint32_t(std::max(TmxInt(c, "tileid", 0), 0))] = id;
        }
      }
      // The old lists are merged only when the set has no wangcolor elements; otherwise the new
      // colours stand and the old ones are dropped.
      if (set.colours.empty() && (!edges.empty() || !corners.empty())) MergeOldWangColours(set, edges, corners);
      s.wangSets.push_back(std::move(set));
    }
  }
  // A tile gets an entry only in the tables it has something for, so a lookup in any of them may
  // find nothing.
  for (const XmlElement& tile : t.children) {
    if (tile.name != "tile") continue;
    const uint32_t id = uint32_t(std::max(TmxInt(tile, "id", 0), 0));
    std::vector<Property> props;
    ReadTmxProperties(tile, props);
    if (!props.empty()) s.tileProperties[id] = std::move(props);
    for (const XmlElement& c : tile.children) {
      if (c.name == "image") {
        const std::string source = c.Attribute("source");
        if (!source.empty()) s.tileImages[id] = JoinTiledPath(folder, source);
      } else if (c.name == "animation") {
        std::vector<TiledFrame> frames;
        for (const XmlElement& f : c.children) {
          if (f.name != "frame") continue;
          // A frame lasts at least 1: duration 0 or a missing one becomes 1, so no frame has zero
          // length. A negative tileid becomes 0.
          frames.push_back(TiledFrame{std::max(TmxInt(f, "tileid", 0), 0), std::max(TmxInt(f, "duration", 0), 1)});
        }
        if (!frames.empty()) s.animations[id] = std::move(frames);
      } else if (c.name == "objectgroup") {
        std::vector<MapObject> shapes;
        for (const XmlElement& o : c.children)
          if (o.name == "object") shapes.push_back(ReadTmxObject(o));
        if (!shapes.empty()) s.collisions[id] = std::move(shapes);
      }
    }
  }
  return true;
}

namespace {

// The layer walk's reading of TMX elements (ReadTiledLayers).
struct TmxLayerForm {
  // Maps element names to what the layer walk understands. Properties, tile sets and unknown
  // elements among the children are Other.
  TiledLayerKind Kind(const XmlElement& e) const {
    if (e.name == "layer") return TiledLayerKind::Tiles;
    if (e.name == "group") return TiledLayerKind::Group;
    if (e.name == "objectgroup") return TiledLayerKind::Objects;
    if (e.name == "imagelayer") return TiledLayerKind::Image;
    return TiledLayerKind::Other;
  }
  bool Flag(const XmlElement& e, std::string_view name, bool fallback) const { return TmxFlag(e, name, fallback); }
  double Real(const XmlElement& e, std::string_view name, double fallback) const { return TmxReal(e, name, fallback); }
  int32_t Offset(const XmlElement& e, std::string_view name) const { return RoundTiledInt(TmxReal(e, name, 0.0)); }
  std::string Text(const XmlElement& e, std::string_view name) const { return e.Attribute(name); }
  // All children are handed over, not only layers; Kind sorts them out. The pointer goes into the
  // tree, which must outlive the walk.
  const std::vector<XmlElement>* GroupItems(const XmlElement& e) const { return &e.children; }
  bool ReadTiles(const XmlElement& e, PendingLayer& layer, std::string& error) const {
    // The size already in `layer` is the fallback, so a layer that states none keeps it. It must
    // be settled before the data is read, as ReadTmxLayerData is given both numbers.
    layer.width = TmxInt(e, "width", layer.width);
    layer.height = TmxInt(e, "height", layer.height);
    for (const XmlElement& data : e.children)
      if (data.name == "data" && !ReadTmxLayerData(data, layer.width, layer.height, layer.chunks, error)) return false;
    ReadTmxProperties(e, layer.properties);
    return true;
  }
  void ReadObjects(const XmlElement& e, PendingLayer& layer) const {
    if (const std::string* colour = e.FindAttribute("color")) layer.color = ParseTiledColour(*colour);
    ReadTmxProperties(e, layer.properties);
    for (const XmlElement& o : e.children) {
      if (o.name != "object") continue;
      layer.objects.push_back(ReadTmxObject(o));
      // One entry for each object, empty when there is no template, so both lists share their
      // indexes. An object whose template couldn't be read has no "qrl-template" and gets the
      // empty string too.
      layer.objectTemplates.push_back(o.Attribute("qrl-template"));
    }
  }
  void ReadImage(const XmlElement& e, PendingLayer& layer) const {
    layer.repeatX = TmxFlag(e, "repeatx", false);
    layer.repeatY = TmxFlag(e, "repeaty", false);
    if (const XmlElement* image = LastChild(e, "image")) layer.image = image->Attribute("source");
    ReadTmxProperties(e, layer.properties);
  }
};

}  // namespace

// An empty reader counts as a missing file. Each way to fail adds exactly one note, and the caller
// then drops the tile set.
bool ReadTiledTilesetFile(const std::string& source, bool json, const TiledFileReader& reader, TiledTileset& tileset,
                          std::vector<std::string>& notes) {
  std::string fileText;
  if (!reader || !reader(source, fileText)) {
    notes.push_back("The tile set file " + source + " wasn't found.");
    return false;
  }
  const std::string folder = TiledPathFolder(source);
  std::string message;
  if (json) {
    json::Value value;
    if (!json::Parse(fileText, value, &message)) {
      notes.push_back(source + ": " + message);
      return false;
    }
    ReadTsjTileset(value, folder, tileset);
    return true;
  }
  XmlElement tsx;
  if (!ParseXml(fileText, tsx, message) || tsx.name != "tileset") {
    notes.push_back(source + " isn't a Tiled tile set.");
    return false;
  }
  ReadTsxTileset(tsx, folder, tileset);
  return true;
}

bool ParseTmx(std::string_view text, const TiledFileReader& reader, TiledMap& map, std::string& error,
              std::vector<PendingLayer>& pending) {
  // The CSV cells are read apart; the element tree holds the rest.
  TiledLiftedCells lifted;
  std::string rest;
  XmlElement root;
  {
    // `rest` is used only when cells were lifted; otherwise the original text is parsed directly.
    const bool anyLifted = LiftTmxCsvCells(text, rest, lifted);
    if (!ParseXml(anyLifted ? std::string_view(rest) : text, root, error)) return false;
  }
  // The swap releases the buffer now, where clear() could keep its capacity through the rest of
  // the read.
  std::string().swap(rest);
  const TiledLiftedCells* before = CurrentTmxLiftedCells;
  CurrentTmxLiftedCells = &lifted;
  // Puts the shared pointer back on every way out, as `lifted` is local and the pointer would
  // dangle. Declared after `lifted`, it is destroyed first.
  struct Restore {
    const TiledLiftedCells* before;
    ~Restore() { CurrentTmxLiftedCells = before; }
  } restore{before};
  if (root.name != "map") {
    error = "It isn't a Tiled map (no <map>).";
    return false;
  }
  // Must come before the layers: map.width and map.height are passed to the walk as default layer
  // size.
  map.ReadHeader([&root](const char* key, const char* fallback) { return root.Attribute(key, fallback); },
                 [&root](const char* key, int32_t fallback) { return TmxInt(root, key, fallback); },
                 [&root](const char* key, bool fallback) { return TmxFlag(root, key, fallback); });

  TiledTemplateTilesets templateTilesets;
  for (const XmlElement& t : root.children) {
    if (t.name != "tileset") continue;
    TiledTileset set;
    set.firstGid = TmxInt(t, "firstgid", 1);
    const std::string* source = t.FindAttribute("source");
    if (!source) {
      ReadTsxTileset(t, {}, set);
      map.tilesets.push_back(std::move(set));
      continue;
    }
    // Listed before the file is read, so a template's tile can still be matched when the tile set
    // file is missing. Inline tile sets have no path and never get here, so a template can't be
    // matched to one.
    templateTilesets.emplace_back(*source, set.firstGid);
    const bool json = source->size() > 4 && (EndsWith(*source, ".tsj") || EndsWith(*source, ".json"));
    if (!ReadTiledTilesetFile(*source, json, reader, set, map.notes)) continue;
    map.tilesets.push_back(std::move(set));
  }
  ReadTmxProperties(root, map.properties);
  TmxTemplateCache cache;
  // Runs after the loop over all tile sets, which may stand behind the layers in the file, and
  // before the walk, which reads the merged objects from the same tree.
  ResolveTmxTemplates(root, reader, templateTilesets, cache, map.notes, map.templates);
  return ReadTiledLayers(TmxLayerForm{}, root.children, TiledLayerPlace{}, map.width, map.height, pending, map.notes,
                         error);
}

}  // namespace qrl
