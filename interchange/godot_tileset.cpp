/*
 * Turns a Godot tile_set reference into an entry of reader.tileSets, with its atlas sources
 * appended as tile sets to reader.map. ReadGodotTileSet finds the TileSet section in the holder or
 * in a separate resource file, reads the cell size and grid, then hands atlas sources to
 * ReadGodotAtlasSource, which measures the picture, claims a range of global ids and gathers flips
 * and the drawing offset. GodotPathResolver turns path texts into file paths, and GodotFiles does
 * the actual reading. Both readers share one GodotSceneReader: its key map stops a second import
 * of the same tile set, and its nextId moves on with every atlas accepted.
 */
#include "interchange/godot_tileset.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <system_error>

#include "base/utf8.h"
#include "interchange/tiled_loader.h"

namespace qrl {

namespace {

// A number rounded halves away from zero; 0 when it is not finite or leaves
// 32 bits.
int32_t GodotRound(double v) {
  const double r = std::round(v);
  // The range test must come before the cast, since converting a double that doesn't fit is
  // undefined. NaN would pass both comparisons, hence isfinite. The rounded value is tested, so
  // 2147483647.4 still fits while 2147483647.5 gives 0.
  if (!std::isfinite(r) || r < double(std::numeric_limits<int32_t>::min()) ||
      r > double(std::numeric_limits<int32_t>::max()))
    return 0;
  return int32_t(r);
}

// The first two numbers of a value, rounded; false when it holds fewer.
bool GodotPair(const std::string* value, int32_t& a, int32_t& b) {
  if (!value) return false;
  const std::vector<double> numbers = GodotNumbers(*value);
  // On failure a and b stay untouched, and callers rely on it to keep the defaults they set
  // beforehand. Numbers past the second are ignored.
  if (numbers.size() < 2) return false;
  a = GodotRound(numbers[0]);
  b = GodotRound(numbers[1]);
  return true;
}

// A decimal whole number at the start of a text; 0 when there is none.
int32_t GodotDecimal(std::string_view text) {
  int32_t value = 0;
  // Parsing stops at the first character that isn't a digit, so "12/x" gives 12. A number too big
  // for 32 bits reports an error and so gives 0 as well.
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return problem == std::errc() ? value : 0;
}

bool GodotStartsWith(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && text.substr(0, start.size()) == start;
}

std::string GodotOutsideNote(const std::string& text) {
  return "The path " + text + " leads out of the Godot project's folder: it isn't read.";
}

// A PNG file's size from its header.
bool PngHeaderSize(const std::filesystem::path& path, int32_t& width, int32_t& height, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  unsigned char head[24] = {};
  // 24 bytes reach just to the end of the height: 8 of signature, 4 of chunk length, 4 of chunk
  // type, then 4 each for width and height. A shorter file fails here.
  if (!in || !in.read(reinterpret_cast<char*>(head), sizeof head)) {
    error = "the file couldn't be read.";
    return false;
  }
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (!std::equal(signature, signature + 8, head) || !std::equal(head + 12, head + 16, "IHDR")) {
    error = "it isn't a PNG picture.";
    return false;
  }
  const auto big = [&](int at) {
    // PNG stores numbers with the highest byte first: 0, 0, 1, 0 is 256. The bytes are widened to
    // unsigned before shifting, so a high first byte can't overflow a signed int.
    return uint32_t(head[at]) << 24 | uint32_t(head[at + 1]) << 16 | uint32_t(head[at + 2]) << 8 | head[at + 3];
  };
  const uint32_t w = big(16), h = big(20);
  // The upper limit also guarantees that the casts to int32_t below keep the value. The outputs
  // are written only once every check has passed.
  if (w < 1 || h < 1 || w > 65535 || h > 65535) {
    error = "its size can't be used.";
    return false;
  }
  width = int32_t(w);
  height = int32_t(h);
  return true;
}

}  // namespace

GodotFiles GodotDiskFiles() {
  GodotFiles files;
  files.exists = [](const std::filesystem::path& path) {
    std::error_code failed;
    // The error_code form reports trouble instead of throwing; a path that can't be examined
    // counts as missing.
    return std::filesystem::exists(path, failed) && !failed;
  };
  files.readText = [](const std::filesystem::path& path, std::string& text) {
    return ReadFileText(PathToUtf8(path), text);
  };
  files.pictureSize = PngHeaderSize;
  return files;
}

void AddNoteOnce(std::vector<std::string>& notes, const std::string& sentence) {
  // Whole sentences are compared, so a note that contains a path appears once for each different
  // path.
  if (std::find(notes.begin(), notes.end(), sentence) == notes.end()) notes.push_back(sentence);
}

std::filesystem::path GodotPathResolver::Resolve(const std::string& text, const GodotResource& holder) const {
  const auto exists = [&](const std::filesystem::path& p) { return files && files->exists && files->exists(p); };
  if (!GodotStartsWith(text, "res://")) {
    // Relative to the file that names it, or absolute; either way inside
    // the project only.
    const std::filesystem::path named = (holder.path.parent_path() / PathFromUtf8(text)).lexically_normal();
    const std::filesystem::path project = projectFolder.lexically_normal();
    // Both sides are normalized first, as the comparison works on the text of the paths alone.
    // With project /game and holder /game/levels/a.tscn, "../art/t.tres" becomes /game/art/t.tres,
    // which is "art/t.tres" inside and accepted; "../../t.tres" becomes "../t.tres" and gives an
    // empty path. Without a project folder the named path itself has to pass the same test, so an
    // absolute one is refused.
    const std::filesystem::path inner = project.empty() ? named : named.lexically_relative(project);
    if (inner.empty() || inner.is_absolute() || *inner.begin() == "..") return {};
    return named;
  }
  // Inside the project only: no root, and no ".." that climbs above it.
  const std::filesystem::path rest = PathFromUtf8(text.substr(6)).lexically_normal();
  if (rest.has_root_path() || rest.has_root_directory()) return {};
  // Normalizing moves any climb that is left to the front ("a/../../b" becomes "../b"), so looking
  // at the first element is enough.
  if (!rest.empty() && *rest.begin() == "..") return {};
  const std::filesystem::path a = projectFolder / rest;
  if (exists(a)) return a;
  const std::filesystem::path name = rest.filename();
  if (!name.empty() && name != "." && name != "..") {
    const std::filesystem::path b = scenePath.parent_path() / name;
    if (exists(b)) return b;
  }
  // A file found in neither place still gets its project path, not an empty one, because empty
  // means "leads outside" to the callers. The read that follows then fails and is noted as such.
  return a;
}

int32_t ReadGodotTileSet(GodotSceneReader& reader, const GodotResource& holder, const std::string& value) {
  char kind = 0;
  std::string id;
  if (!GodotResourceRef(value, kind, id)) return -1;
  const GodotResource* file = &holder;
  const GodotSection* section = nullptr;
  std::string key;
  if (kind == 'S') {
    const auto found = holder.subResources.find(id);
    if (found == holder.subResources.end()) return -1;
    // Sub-resource ids belong to their own file, so the key joins the holder's path with the id;
    // two files may both have a sub-resource of the same id.
    key = PathToUtf8(holder.path) + "#" + id;
    section = &holder.sections[found->second];
  } else {
    const auto found = holder.extResources.find(id);
    if (found == holder.extResources.end()) return -1;
    const std::filesystem::path path = reader.resolver.Resolve(found->second, holder);
    if (path.empty()) {
      AddNoteOnce(reader.notes, GodotOutsideNote(found->second));
      return -1;
    }
    key = PathToUtf8(path);
    // Looked up before loading, so that a .tres file shared by several layers is parsed once. A
    // file that fails to load gets no key and is tried again for the next layer naming it.
    if (const auto known = reader.tileSetKeys.find(key); known != reader.tileSetKeys.end()) return known->second;
    GodotResource resource;
    const GodotFiles* files = reader.resolver.files;
    if (!LoadGodotResource(path, resource, files ? files->readText : GodotTextReader()) ||
        resource.resourceIndex < 0) {
      AddNoteOnce(reader.notes, "The tile set " + found->second + " couldn't be read.");
      return -1;
    }
    // The resource is moved into the deque before pointers to it are taken. Adding to the end of a
    // deque leaves its elements where they are, so file and section stay valid while later files
    // are read.
    reader.files.push_back(std::move(resource));
    file = &reader.files.back();
    section = &file->sections[size_t(file->resourceIndex)];
  }
  // This is the first lookup for a sub-resource; the key of an external file was already checked
  // above.
  if (const auto known = reader.tileSetKeys.find(key); known != reader.tileSetKeys.end()) return known->second;

  GodotTileSet tileSet;
  int32_t w = 0, h = 0;
  // The cell size has to be known before the sources are walked, because ReadGodotAtlasSource
  // compares its tiles with it. Without a tile_size the default of 16 by 16 stays.
  if (GodotPair(section->FindProperty("tile_size"), w, h)) {
    tileSet.tileWidth = w;
    tileSet.tileHeight = h;
  }
  tileSet.tileShape = GodotInt(section->FindProperty("tile_shape"), 0);
  tileSet.tileLayout = GodotInt(section->FindProperty("tile_layout"), 0);
  tileSet.tileOffsetAxis = GodotInt(section->FindProperty("tile_offset_axis"), 0);
  for (const auto& [propertyKey, propertyValue] : section->properties) {
    if (!GodotStartsWith(propertyKey, "sources/")) {
      if (GodotStartsWith(propertyKey, "terrain_set_"))
        AddNoteOnce(reader.notes, "Godot's terrain sets aren't read yet.");
      continue;
    }
    // The 8 skips "sources/", so "sources/3" gives source id 3.
    const int32_t sourceId = GodotDecimal(std::string_view(propertyKey).substr(8));
    char refKind = 0;
    std::string refId;
    if (!GodotResourceRef(propertyValue, refKind, refId) || refKind != 'S') continue;
    // The id is looked up in the file that holds the TileSet, which for an external tile set isn't
    // the holder that referred to it.
    const auto found = file->subResources.find(refId);
    if (found == file->subResources.end()) continue;
    const GodotSection& source = file->sections[found->second];
    const std::string* type = source.FindAttribute("type");
    const std::string typeName = type ? GodotUnquote(*type) : std::string();
    if (typeName == "TileSetAtlasSource") {
      GodotAtlas atlas;
      if (ReadGodotAtlasSource(reader, *file, source, tileSet, atlas)) tileSet.sources[sourceId] = std::move(atlas);
    } else if (typeName == "TileSet") {
      // A source that is a tile set again: sub-resources naming each other
      // round in a cycle. Never followed.
      AddNoteOnce(reader.notes, "A tile set's source is a tile set again (sub-resources in a cycle): it's left out.");
    } else {
      AddNoteOnce(reader.notes, "Scene collections (tiles that are scenes) are left out.");
    }
  }
  const int32_t index = int32_t(reader.tileSets.size());
  // The index is the size before the push, so it names the entry added next. A tile set whose
  // sources were all left out is registered too, and keeps its index.
  reader.tileSetKeys[key] = index;
  reader.tileSets.push_back(std::move(tileSet));
  return index;
}

bool ReadGodotAtlasSource(GodotSceneReader& reader, const GodotResource& holder, const GodotSection& section,
                          const GodotTileSet& tileSet, GodotAtlas& atlas) {
  char kind = 0;
  std::string id;
  const std::string* texture = section.FindProperty("texture");
  // The picture must be an external resource. A missing texture, another kind of reference and an
  // unknown id all end as end(), and so share one note.
  const auto found = texture && GodotResourceRef(*texture, kind, id) && kind == 'E' ? holder.extResources.find(id)
                                                                                     : holder.extResources.end();
  if (found == holder.extResources.end()) {
    AddNoteOnce(reader.notes, "An atlas without a picture was left out.");
    return false;
  }
  const std::string& pathText = found->second;
  const std::filesystem::path picture = reader.resolver.Resolve(pathText, holder);
  if (picture.empty()) {
    AddNoteOnce(reader.notes, GodotOutsideNote(pathText));
    return false;
  }
  TiledTileset tiles;
  tiles.image = PathToUtf8(picture);
  tiles.name = PathToUtf8(picture.stem());
  tiles.tileWidth = 16;
  tiles.tileHeight = 16;
  int32_t a = 0, b = 0;
  // The pair helper leaves a and b alone when it fails, so each default set before such a call
  // survives a missing or short value.
  if (GodotPair(section.FindProperty("texture_region_size"), a, b)) {
    tiles.tileWidth = a;
    tiles.tileHeight = b;
  }
  tiles.margin = tiles.marginY = 0;
  if (GodotPair(section.FindProperty("margins"), a, b)) {
    tiles.margin = a;
    tiles.marginY = b;
  }
  tiles.spacing = tiles.spacingY = 0;
  if (GodotPair(section.FindProperty("separation"), a, b)) {
    tiles.spacing = a;
    tiles.spacingY = b;
  }

  int32_t width = 0, height = 0;
  std::string error;
  const GodotFiles* files = reader.resolver.files;
  if (files && files->pictureSize && files->pictureSize(picture, width, height, error)) {
    tiles.imageWidth = width;
    tiles.imageHeight = height;
    // Tiles without a size are never cut: such an atlas keeps one tile.
    const auto count = [](int64_t side, int64_t margin, int64_t tile, int64_t spacing) -> int64_t {
      // The first tile is taken off, then the further ones are counted by their step. A 69 pixel
      // side with margin 1, tile 16 and spacing 1 gives (69 - 1 - 16) / 17 + 1 = 4. The step is
      // held to at least 1 so that a negative spacing can't make the divisor zero.
      if (tile < 1 || side - margin < tile) return 1;
      return (side - margin - tile) / std::max<int64_t>(1, spacing + tile) + 1;
    };
    atlas.columns = int32_t(std::clamp<int64_t>(count(width, tiles.margin, tiles.tileWidth, tiles.spacing), 1, 65535));
    atlas.rows =
        int32_t(std::clamp<int64_t>(count(height, tiles.marginY, tiles.tileHeight, tiles.spacingY), 1, 65535));
  } else {
    // The error is still empty when there was no function to measure with. The atlas isn't
    // dropped: it keeps its default single column and row, and so one id.
    if (error.empty()) error = "the file couldn't be read.";
    AddNoteOnce(reader.notes, "The tile set picture " + pathText + " couldn't be read: " + error);
  }
  // Each side may be up to 65535, so the product needs 64 bits; it is narrowed only after the id
  // check below.
  const int64_t tileCount = int64_t(atlas.columns) * atlas.rows;
  // Global ids keep 28 bits: an atlas past them would run into the flip bits.
  if (reader.nextId + std::max<int64_t>(1, tileCount) > int64_t(kTiledIdMask) + 1) {
    AddNoteOnce(reader.notes, "A tile set has more tiles than a map can number: it was left out.");
    return false;
  }
  tiles.columns = atlas.columns;
  tiles.tileCount = int32_t(tileCount);

  // Where a tile wider or taller than its cell stands: on the cell's
  // bottom-left, as the program draws every tile.
  const int32_t ox = -((tiles.tileWidth - tileSet.tileWidth) / 2);
  // For a 32 by 32 tile on a 16 by 16 cell this gives the origin (-8, 8): from the centred place,
  // 8 pixels right and 8 up.
  const int32_t oy = (tiles.tileHeight - tileSet.tileHeight) / 2;
  // The texture origins written, and how many tiles the atlas lists.
  std::vector<std::pair<int32_t, int32_t>> origins;
  size_t listed = 0, listedOrigins = 0;
  for (const auto& [key, value] : section.properties) {
    const size_t colon = key.find(':');
    const size_t slash = key.find('/');
    // Tile keys look like "3:1/0" or "3:1/2/flip_h", with the colon before the first slash. Other
    // properties of the section, such as "texture", are passed over.
    if (colon == std::string::npos || slash == std::string::npos || slash < colon) continue;
    const int32_t x = GodotDecimal(std::string_view(key).substr(0, colon));
    const int32_t y = GodotDecimal(std::string_view(key).substr(colon + 1, slash - colon - 1));
    const std::string_view rest = std::string_view(key).substr(slash + 1);
    if (rest == "size_in_atlas") {
      if (GodotPair(&value, a, b) && (a > 1 || b > 1))
        AddNoteOnce(reader.notes, "Tiles spanning more than one atlas cell come in as their top-left cell.");
    } else if (GodotStartsWith(rest, "animation_")) {
      AddNoteOnce(reader.notes, "Animated tiles come in as their first frame.");
    } else if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9' && rest.find('/') != std::string_view::npos) {
      // For "3:1/2/flip_h" the rest is "2/flip_h": alternative 2, property "flip_h". A bare
      // "3:1/0" has no second slash and is counted as a listed tile further down.
      const size_t cut = rest.find('/');
      const int32_t alternative = GodotDecimal(rest.substr(0, cut));
      const std::string_view sub = rest.substr(cut + 1);
      // Indexing creates the entry with no bits set, so an alternative with any property gets one
      // even if it isn't flipped. Each flip adds its own bit, so the order of the properties
      // doesn't matter.
      int32_t& bits = atlas.alternatives[{x, y, alternative}];
      if (sub == "flip_h" && GodotBool(&value, false)) bits |= 0x1000;
      if (sub == "flip_v" && GodotBool(&value, false)) bits |= 0x2000;
      if (sub == "transpose" && GodotBool(&value, false)) bits |= 0x4000;
      if (sub == "texture_origin") {
        int32_t tx = 0, ty = 0;
        if (!GodotPair(&value, tx, ty)) tx = ty = 0;
        origins.push_back({tx, ty});
        // Only alternative 0 is counted, to be compared with the number of listed tiles; the
        // origins of other alternatives still go into the list and must agree too.
        if (alternative == 0) ++listedOrigins;
      }
      if (GodotStartsWith(sub, "custom_data_")) AddNoteOnce(reader.notes, "Tiles' custom data isn't read yet.");
      if (GodotStartsWith(sub, "terrain")) AddNoteOnce(reader.notes, "Godot's terrain sets aren't read yet.");
    } else if (rest == "0") {
      ++listed;
    }
  }
  // Every tile listed with one and the same origin: the tiles' drawing
  // offset (Tiled's tileoffset), which the map's layers keep. Origins
  // that differ from it can't be kept.
  std::pair<int32_t, int32_t> expected{ox, oy};
  // If even one listed tile has no origin of its own, the counts differ and no shared offset is
  // taken.
  if (!origins.empty() && listedOrigins == listed &&
      std::all_of(origins.begin(), origins.end(), [&](const auto& o) { return o == origins.front(); })) {
    expected = origins.front();
    const auto held = [](int64_t v) {
      return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    };
    // This reverses what godot_writer.cpp writes, the standing minus the offset. With a standing
    // of (-8, 8) and every origin (-12, 8), the offset is -8 - (-12) = 4 across and 0 down. The
    // difference is taken in 64 bits and clamped, as two 32-bit values can lie further apart than
    // 32 bits hold.
    tiles.tileOffsetX = held(int64_t(ox) - expected.first);
    tiles.tileOffsetY = held(int64_t(oy) - expected.second);
  }
  // A shared origin became the expected one above and raises no note; otherwise origins are
  // measured against the bottom-left standing.
  if (std::any_of(origins.begin(), origins.end(), [&](const auto& o) { return o != expected; }))
    AddNoteOnce(reader.notes,
                "Some tiles are drawn off their cell (a texture origin): here every tile sits on its cell's "
                "bottom-left.");

  atlas.firstId = int32_t(reader.nextId);
  tiles.firstGid = atlas.firstId;
  // The next atlas starts right after this one: with nextId 1 and 8 tiles, this atlas has ids 1 to
  // 8 and the next begins at 9.
  reader.nextId += std::max<int64_t>(1, tileCount);
  atlas.tilesetIndex = int32_t(reader.map.tilesets.size());
  // The index is taken before this push and must stay so. The tile set is moved away here, so it
  // has to be complete by now.
  reader.map.tilesets.push_back(std::move(tiles));
  return true;
}

}  // namespace qrl
