/*
 * Turns named groups of map brushes into JSON text and back, and builds the brush that paints with
 * them. Writing nests from the stamp list through each variation down to single cells; reading
 * goes down the same way, replacing unreadable cells with empty ones, dropping unreadable
 * variations and then stamps left with none. For painting, BrushFromStamp puts two or more
 * variations in a list on one brush, and BrushVariationFor later picks from that list by hashing
 * the seed and the cell's place. Nothing is kept between calls, so the same seed, cell and list
 * give the same variation.
 */
#include "tileset/stamp.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include "base/hash.h"

namespace qrl {

namespace {

// A JSON number cut toward zero to a whole number; NaN gives 0 and numbers
// past the 64-bit range are held at its ends.
int64_t StampWhole(double number) {
  if (std::isnan(number)) return 0;
  // Converting a double beyond the range of int64_t is undefined, so both ends are caught before
  // the cast; the limits sit just inside the real range of about 9.22e18.
  if (number >= 9.2e18) return std::numeric_limits<int64_t>::max();
  if (number <= -9.2e18) return std::numeric_limits<int64_t>::min();
  return int64_t(std::trunc(number));
}

// Element i of an array as a whole number; 0 when missing or not a number.
int64_t StampWholeAt(const json::Value& array, size_t i) {
  return i < array.items.size() && array.items[i].type == json::Type::Number ? StampWhole(array.items[i].number) : 0;
}

int32_t StampSide(double number) {
  // Clamped while still 64 bits wide, so a huge number can't wrap when narrowed: 1e300 gives 4096,
  // and -5 gives 1.
  return int32_t(std::clamp<int64_t>(StampWhole(number), 1, kMostStampSide));
}

TileCell StampCellFromJson(const json::Value& element) {
  TileCell cell;
  cell.tile = -1;
  if (element.type != json::Type::Array || element.items.empty()) return cell;
  const json::Value& first = element.items[0];
  // Written as a negated >= so that NaN is turned away along with negative numbers.
  if (first.type != json::Type::Number || !(first.number >= 0)) return cell;
  cell.tile = int32_t(std::min<int64_t>(StampWhole(first.number), std::numeric_limits<int32_t>::max()));
  const int64_t flags = StampWholeAt(element, 1);
  cell.flipX = uint8_t(flags & 1);
  cell.flipY = uint8_t((flags >> 1) & 1);
  cell.turn = uint8_t((flags >> 2) & 1);
  cell.priority = uint8_t((flags >> 3) & 1);
  // Numbers outside a byte keep their low eight bits: 257 gives 1 and -1 gives 255.
  cell.bank = uint8_t(StampWholeAt(element, 2) & 0xFF);
  cell.attributes = uint8_t(StampWholeAt(element, 3) & 0xFF);
  return cell;
}

void AppendStampCell(std::string& out, const TileCell& cell) {
  if (cell.IsEmpty()) {
    out += "-1";
    return;
  }
  // The inverse of the bit tests in StampCellFromJson: flip y and turn give 2 + 4 = 6.
  const int flags = (cell.flipX ? 1 : 0) + (cell.flipY ? 2 : 0) + (cell.turn ? 4 : 0) + (cell.priority ? 8 : 0);
  out += "[" + std::to_string(uint32_t(cell.tile)) + ", " + std::to_string(flags) + ", " +
         std::to_string(int(cell.bank)) + ", " + std::to_string(int(cell.attributes)) + "]";
}

}  // namespace

std::string StampVariationToJson(const TileBrush& brush) {
  // Negative sides count as 0, so the product can't turn into a huge unsigned count.
  const size_t count = size_t(std::max(brush.width, 0)) * size_t(std::max(brush.height, 0));
  std::string out = "{ \"w\": " + std::to_string(brush.width) + ", \"h\": " + std::to_string(brush.height) +
                    ", \"parity\": " + std::to_string(brush.staggerParity & 1) + ", \"cells\": [";
  out.reserve(out.size() + count * 16 + 64);
  const TileCell empty{-1};
  for (size_t i = 0; i < count; ++i) {
    out += i == 0 ? " " : ", ";
    // A brush with too few cells is padded with empty ones, since the reader refuses a count other
    // than width x height.
    AppendStampCell(out, i < brush.cells.size() ? brush.cells[i] : empty);
  }
  out += " ]";
  // The reader ignores a mask of another length, so such a mask isn't written.
  if (!brush.skipMask.empty() && brush.skipMask.size() == count) {
    out += ", \"holes\": [";
    for (size_t i = 0; i < count; ++i) {
      out += i == 0 ? " " : ", ";
      out += brush.skipMask[i] ? "1" : "0";
    }
    out += " ]";
  }
  out += " }";
  return out;
}

bool StampVariationFromJson(const json::Value& value, TileBrush& brush) {
  if (value.type != json::Type::Object) return false;
  const json::Value* w = value.Find("w");
  const json::Value* h = value.Find("h");
  const json::Value* cells = value.Find("cells");
  if (!w || !h || !cells || w->type != json::Type::Number || h->type != json::Type::Number ||
      cells->type != json::Type::Array)
    return false;
  // Everything above leaves the caller's brush as it was; from here on its old contents are gone,
  // even when the count check fails.
  brush = TileBrush{};
  brush.cells[0].tile = -1;
  const int32_t width = StampSide(w->number), height = StampSide(h->number);
  // Both sides are at most 4096, so the product is at most 16777216 and the resize below is
  // bounded by the cells present in the text.
  if (size_t(width) * size_t(height) != cells->items.size()) return false;
  brush.width = width;
  brush.height = height;
  if (const json::Value* parity = value.Find("parity"); parity && parity->type == json::Type::Number)
    brush.staggerParity = uint8_t(StampWhole(parity->number) & 1);
  brush.cells.resize(cells->items.size());
  for (size_t i = 0; i < cells->items.size(); ++i) brush.cells[i] = StampCellFromJson(cells->items[i]);
  if (const json::Value* holes = value.Find("holes");
      holes && holes->type == json::Type::Array && !holes->items.empty() && holes->items.size() == brush.cells.size()) {
    brush.skipMask.resize(holes->items.size());
    for (size_t i = 0; i < holes->items.size(); ++i) {
      const json::Value& mark = holes->items[i];
      brush.skipMask[i] = mark.type == json::Type::Number && mark.number != 0 ? 1 : 0;
    }
  }
  return true;
}

std::string StampsToJson(const std::vector<Stamp>& stamps) {
  std::string out = "{ \"stamps\": [\n";
  for (size_t s = 0; s < stamps.size(); ++s) {
    const Stamp& stamp = stamps[s];
    out += "  { \"name\": " + json::QuoteString(stamp.name) + ", \"variations\": [\n";
    for (size_t v = 0; v < stamp.variations.size(); ++v) {
      out += "    " + StampVariationToJson(stamp.variations[v]);
      out += v + 1 < stamp.variations.size() ? ",\n" : "\n";
    }
    out += s + 1 < stamps.size() ? "  ] },\n" : "  ] }\n";
  }
  out += "] }\n";
  return out;
}

bool StampsFromJson(std::string_view text, std::vector<Stamp>& stamps, size_t* skipped) {
  stamps.clear();
  if (skipped) *skipped = 0;
  json::Value root;
  if (!json::Parse(text, root) || root.type != json::Type::Object) return false;
  const json::Value* list = root.Find("stamps");
  if (!list || list->type != json::Type::Array) return false;
  size_t dropped = 0;
  for (const json::Value& element : list->items) {
    if (element.type != json::Type::Object) {
      ++dropped;
      continue;
    }
    Stamp stamp;
    stamp.name = element.GetString("name", "");
    if (const json::Value* variations = element.Find("variations");
        variations && variations->type == json::Type::Array) {
      for (const json::Value& v : variations->items) {
        TileBrush brush;
        if (StampVariationFromJson(v, brush))
          stamp.variations.push_back(std::move(brush));
        else
          ++dropped;
      }
    }
    // Counted on top of its dropped variations: a stamp whose only variation is unreadable adds 2.
    if (stamp.variations.empty()) {
      ++dropped;
      continue;
    }
    stamps.push_back(std::move(stamp));
  }
  if (skipped) *skipped = dropped;
  return true;
}

TileBrush BrushFromStamp(const Stamp& stamp) {
  if (stamp.variations.empty()) {
    TileBrush empty;
    empty.cells[0].tile = -1;
    return empty;
  }
  TileBrush brush = stamp.variations.front();
  brush.randomTiles.reset();
  brush.variations.reset();
  if (stamp.variations.size() >= 2) {
    auto all = std::make_shared<std::vector<TileBrush>>();
    all->reserve(stamp.variations.size());
    for (const TileBrush& v : stamp.variations) {
      TileBrush copy = v;
      // List entries carry no list themselves, so a variation taken from it is final and isn't
      // chosen from again.
      copy.randomTiles.reset();
      copy.variations.reset();
      all->push_back(std::move(copy));
    }
    brush.variations = std::move(all);
  }
  // Only the outer brush takes the stamp's name; the copies in the list keep theirs.
  brush.name = stamp.name;
  return brush;
}

size_t StampVariationIndex(uint32_t seed, uint32_t x, uint32_t y, size_t count) {
  // Unsigned products wrap, so every coordinate is allowed; different multipliers for x and y keep
  // cells (1, 2) and (2, 1) from feeding the same value to the hash.
  const uint32_t h = MixBits(seed * 0xCB1AB31Fu ^ y * 0xD8163841u ^ x * 0x8DA6B343u);
  return count == 0 ? 0 : size_t(h % uint32_t(count));
}

TileBrush BrushVariationFor(const TileBrush& brush, uint32_t seed, uint32_t x, uint32_t y) {
  if (!brush.variations || brush.variations->empty()) return brush;
  TileBrush chosen = (*brush.variations)[StampVariationIndex(seed, x, y, brush.variations->size())];
  // The switches come from the brush in hand, not from the stored variation.
  chosen.attributesOnly = brush.attributesOnly;
  chosen.keepAttributes = brush.keepAttributes;
  return chosen;
}

int32_t StampHighestTile(const Stamp& stamp) {
  int32_t highest = -1;
  for (const TileBrush& v : stamp.variations)
    for (const TileCell& c : v.cells) highest = std::max(highest, c.tile);
  return highest;
}

}  // namespace qrl
