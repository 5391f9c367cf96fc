#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/xml.h"
#include "interchange/tiled_map.h"

// The cells of Tiled's tile layers as the files keep them: CSV, base64
// (optionally zlib, gzip or zstd compressed), one element per tile, and the
// chunks of infinite maps. Every value stays whole, flag bits included.
namespace qrl {

// One rectangle of cells as the file gives it.
struct TiledChunk {
  int32_t x = 0;  // map cells; may be negative
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> cells;  // width x height values after a good read, rows from the top
  bool operator==(const TiledChunk&) const = default;
};

// A layer read from the file whose cells are not placed yet: the loader
// places its chunks once every layer is read.
struct PendingLayer : TiledLayer {
  std::vector<TiledChunk> chunks;  // in file order
};

// Two layer offsets added, held to the 32-bit range.
int32_t AddTiledOffset(int32_t a, int32_t b);
// A layer record as both readers start it: its name, what it takes from the
// groups around it (shown, opacity, offset, parallax, all already combined)
// and its lock, at the map's size.
PendingLayer StartPendingLayer(std::string name, bool visible, float opacity, int32_t offsetX, int32_t offsetY,
                               float parallaxX, float parallaxY, bool locked, int32_t mapWidth, int32_t mapHeight);

// A layer's "tintcolor" kept to be written back: "#" and 6 or 8 hex digits
// (the "#" added when the file leaves it out); anything else is none.
std::string TiledTintText(const std::string& text);

// The kinds of layer element both map forms hold.
enum class TiledLayerKind { Other, Tiles, Group, Objects, Image };

// What a group passes on to the layers inside it: shown, opacity, offset and
// parallax already combined with its own groups', and the names before theirs.
struct TiledLayerPlace {
  bool visible = true;
  float opacity = 1.0f;
  int32_t offsetX = 0, offsetY = 0;
  float parallaxX = 1.0f, parallaxY = 1.0f;
  std::string prefix;
};

// The layers of `items` (and of the groups among them, flattened, their names
// prefixed with the groups' as "group/layer") appended to `pending` in file
// order; the same walk for TMX elements and TMJ values. `Form` reads its
// form's layer elements:
//   Kind(e) -> TiledLayerKind     Flag(e, name, fallback) -> bool
//   Real(e, name, fallback) -> double, Offset(e, name) -> int32_t, Text(e, name)
//   GroupItems(e) -> const Items* (null: an empty group)
//   ReadTiles(e, layer, error) -> bool, ReadObjects(e, layer), ReadImage(e, layer)
// An image layer without a picture is left out with a note. False only when
// a tile layer's cells cannot be read (`error` says why).
template <class Form, class Items>
bool ReadTiledLayers(const Form& form, const Items& items, const TiledLayerPlace& around, int32_t mapWidth,
                     int32_t mapHeight, std::vector<PendingLayer>& pending, std::vector<std::string>& notes,
                     std::string& error) {
  for (const auto& e : items) {
    const TiledLayerKind kind = form.Kind(e);
    if (kind == TiledLayerKind::Other) continue;
    TiledLayerPlace place;
    place.visible = around.visible && form.Flag(e, "visible", true);
    place.opacity = around.opacity * float(form.Real(e, "opacity", 1.0));
    place.offsetX = AddTiledOffset(around.offsetX, form.Offset(e, "offsetx"));
    place.offsetY = AddTiledOffset(around.offsetY, form.Offset(e, "offsety"));
    place.parallaxX = around.parallaxX * float(form.Real(e, "parallaxx", 1.0));
    place.parallaxY = around.parallaxY * float(form.Real(e, "parallaxy", 1.0));
    const std::string name = form.Text(e, "name");
    if (kind == TiledLayerKind::Group) {
      place.prefix = around.prefix + name + "/";
      if (const Items* inner = form.GroupItems(e))
        if (!ReadTiledLayers(form, *inner, place, mapWidth, mapHeight, pending, notes, error)) return false;
      continue;
    }
    PendingLayer layer = StartPendingLayer(around.prefix + name, place.visible, place.opacity, place.offsetX,
                                           place.offsetY, place.parallaxX, place.parallaxY,
                                           form.Flag(e, "locked", false), mapWidth, mapHeight);
    layer.tintColour = TiledTintText(form.Text(e, "tintcolor"));
    if (kind == TiledLayerKind::Tiles) {
      if (!form.ReadTiles(e, layer, error)) return false;
    } else if (kind == TiledLayerKind::Objects) {
      layer.isObjectLayer = true;
      form.ReadObjects(e, layer);
    } else {
      layer.isImageLayer = true;
      form.ReadImage(e, layer);
      if (layer.image.empty()) {
        notes.push_back("The image layer \"" + name + "\" has no picture: left out.");
        continue;
      }
    }
    pending.push_back(std::move(layer));
  }
  return true;
}

// The largest side and the most cells of one layer or chunk (four times what
// one map layer of the program holds): a larger one is refused with the
// map-size sentence rather than allocated.
constexpr int32_t kTiledMaxSide = 65535;
constexpr int64_t kTiledMaxLayerCells = int64_t(1) << 26;

// The side, in cells, of the blocks Tiled keeps an infinite layer in, on a
// grid through cell (0, 0).
constexpr int64_t kTiledBlock = 16;
// The first cell of the block that holds cell `at` (across or down).
constexpr int64_t TiledBlockStart(int64_t at) {
  return (at >= 0 ? at : at - (kTiledBlock - 1)) / kTiledBlock * kTiledBlock;
}

// Cell numbers taken out of a map's text before the text is parsed, so that
// a large layer is never held again as text or as a tree: each place's
// numbers as the reader would have read them there (at most
// kTiledMaxLayerCells a place; no layer reads more).
struct TiledLiftedCells {
  std::vector<std::vector<uint32_t>> arrays;
};

// The text that stands in a lifted place: this word and the place's index.
inline constexpr std::string_view kTiledLiftedWord = "qrl-cells:";

// Copies a TMX text into `out` with the CSV text of every `data` element
// whose encoding is "csv" (and of each of its `chunk`s) replaced by the
// word and an index into `lifted`. False, leaving `out` empty, when nothing
// was lifted; a text that holds the word anywhere is never lifted.
bool LiftTmxCsvCells(std::string_view text, std::string& out, TiledLiftedCells& lifted);

// While a TMX text is read, the cells lifted from it (null otherwise).
inline thread_local const TiledLiftedCells* CurrentTmxLiftedCells = nullptr;

// Reads a layer's `data` element (its `chunk` children, or itself as one
// chunk at 0, 0 of `width` x `height`) and appends the chunks. False with a
// sentence in `error` when the data cannot be decoded.
bool ReadTmxLayerData(const XmlElement& data, int32_t width, int32_t height, std::vector<TiledChunk>& chunks,
                      std::string& error);
// Reads the cells of one element (a `data` element or a `chunk`) with the
// given encoding and compression words into `chunk`, sized width x height.
bool ReadTmxCells(const std::string& encoding, const std::string& compression, std::string& error,
                  const XmlElement& element, int32_t width, int32_t height, TiledChunk& chunk);
// Decompresses layer bytes by Tiled's compression word (empty: a copy).
// At most `limit` bytes are made: a stream that would give more is cut there,
// which is all a layer of limit / 4 cells reads. False with a sentence when
// the bytes are damaged or the word is not known.
bool DecompressLayerData(std::string_view bytes, const std::string& compression, std::string& out,
                         std::string& error, size_t limit = SIZE_MAX);
// The cells of base64 layer data (compressed by Tiled's word): count cells
// of four bytes each, lowest byte first. False with a sentence when the
// bytes cannot be read or hold fewer cells.
bool DecodeBase64Cells(std::string_view text, const std::string& compression, size_t count,
                       std::vector<uint32_t>& cells, std::string& error);
// Base64 as Tiled writes it: stops at the first "=", takes "-" and "_" as
// "+" and "/", and skips every other character that is not a base64 letter.
std::string DecodeTiledBase64(std::string_view text);
// True when a layer or chunk of width x height cells is too large to hold
// (a negative side counts as 0).
bool TiledLayerTooLarge(int64_t width, int64_t height);
// The sentence for a map, layer or chunk too large to hold.
inline constexpr const char* kTiledSizeError = "The map's size can't be used.";

}  // namespace qrl
