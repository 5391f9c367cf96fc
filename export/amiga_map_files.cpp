/*
 * Links the Amiga map readers to the disk and to the document. A folder is listed once into a map
 * from lower-cased names to real paths, and siblings are then looked up there, so a file is found
 * whatever the case of its name. The picture decoder turns a document into the plain pixels and
 * palette that the map reader takes, and the tile set function goes the other way, laying a map's
 * tiles out as a document.
 */
#include "export/amiga_map_files.h"

#include <fstream>
#include <system_error>

#include "base/utf8.h"
#include "export/picture_readers.h"
#include "machines/builtin_systems.h"

namespace qrl {

namespace {

// Changes the bytes A to Z alone, so the multi-byte characters of a UTF-8 name come through
// intact.
std::string LowerAsciiText(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

// The size test comes first because the subtraction would wrap round for a text shorter than the
// ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

FolderListing ListFolderFiles(const std::filesystem::path& folder) {
  FolderListing listing;
  // With error codes the filesystem calls report failure without throwing. An error part-way
  // through ends the walk and keeps the names gathered so far.
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  if (ec) return listing;
  for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    listing[LowerAsciiText(PathToUtf8(it->path().filename()))] = it->path();
  }
  return listing;
}

// The name picks the family, then the listing must show that family's size and cell files. Missing
// tiles don't count against a map, as the readers can do without them.
bool FindAmigaMapFiles(const std::filesystem::path& path) {
  const std::string name = LowerAsciiText(PathToUtf8(path.filename()));
  int32_t family = -1;
  std::string base;
  if (!DetectAmigaMapName(name, family, base)) return false;
  if (family == 0) return true;
  // A bare file name has an empty parent path, which stands for the current folder.
  const FolderListing listing = ListFolderFiles(path.parent_path().empty() ? "." : path.parent_path());
  if (family == 1) return listing.count("ame" + base + ".inf") && listing.count("ame" + base + ".map");
  if (!listing.count(base + ".map")) return false;
  if (listing.count(base + ".dat")) return true;
  // With a borrowed .dat, the .map alone is accepted: beside level00.dat, level07.map passes but
  // level07.blk doesn't.
  for (const std::string& shared : TameSharedNames(base))
    if (listing.count(shared + ".dat")) return name.size() >= 5 && EndsWith(name, ".map");
  return false;
}

// The listing's keys are lower case, so a name with capitals isn't found. The bytes are emptied
// first, so an unlisted name leaves nothing old behind.
bool ReadListedFile(const FolderListing& listing, const std::string& name, std::vector<uint8_t>& bytes) {
  bytes.clear();
  const auto found = listing.find(name);
  if (found == listing.end()) return false;
  std::ifstream in(found->second, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

AmigaPictureDecoder NativeAmigaPictures() {
  return [](const std::vector<uint8_t>& bytes, const std::string& extension, int32_t& width, int32_t& height,
            std::vector<uint8_t>& pixels, std::vector<Rgb>& palette, std::string& error) {
    const std::unique_ptr<Document> picture = ReadNativeBytes(bytes, extension, error);
    if (!picture) return false;
    // A picture of the wrong kind fails with an empty reason; the map reader then ends its note
    // without an explanation.
    if (picture->colourMode != ColourMode::Palette || picture->layers.empty()) {
      error.clear();
      return false;
    }
    width = picture->width;
    height = picture->height;
    pixels = picture->layers[0].pixels;
    // Makes the buffer fit width x height exactly, filling a short or empty layer with colour 0.
    pixels.resize(size_t(width) * size_t(height), 0);
    palette = picture->palettes.empty() ? std::vector<Rgb>{} : picture->palettes[0].colours;
    return true;
  };
}

std::unique_ptr<Document> AmigaTileSetDocument(const AmigaMap& map) {
  const std::vector<SystemProfile>& systems = BuiltInSystems();
  // The first system stands in when none matches the name below.
  const SystemProfile* amiga = &systems.front();
  for (const SystemProfile& s : systems)
    if (s.group == "Commodore" && s.name == "Amiga (OCS)") {
      amiga = &s;
      break;
    }
  const size_t count = map.tiles.size();
  ScreenMode mode;
  mode.name = "Tiles 16 x 16";
  mode.width = 320;
  // Rounds up to whole rows of 20 tiles: 21 tiles give (21 + 19) / 20 = 2 rows, 32 pixels. With no
  // tiles the picture is still one row high.
  mode.height = count <= 1 ? 16 : int32_t(16 * ((count + 19) / 20));
  mode.maxColours = 32;
  std::vector<uint8_t> pixels(size_t(mode.width) * size_t(mode.height), 0);
  for (size_t i = 0; i < count; ++i) {
    // Tile 21 lands at left 16, top 16: second column, second row.
    const size_t left = (i % 20) * 16, top = (i / 20) * 16;
    const AmigaTile& tile = map.tiles[i];
    for (size_t y = 0; y < 16; ++y)
      for (size_t x = 0; x < 16; ++x) {
        const size_t at = y * 16 + x;
        pixels[(top + y) * size_t(mode.width) + left + x] = at < tile.size() ? tile[at] : 0;
      }
  }
  std::unique_ptr<Document> document = MakeDocument(*amiga, mode, std::move(pixels));
  std::vector<Rgb> colours = map.palette;
  // Pads a short palette with black but keeps a longer one, such as the 32 colours of a map with
  // two palettes.
  if (colours.size() < 16) colours.resize(16, Rgb{0, 0, 0});
  document->palettes.resize(1);
  document->palettes[0].SetColours(colours);
  document->layers[0].name = "Tiles";
  document->currentLayer = 0;
  return document;
}

}  // namespace qrl
