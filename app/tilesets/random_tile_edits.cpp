// Random tiles: the Tiles panel's Ctrl+click, "From the brush", and the
// texts of "tiles.random".
#include "app/tilesets/random_tile_edits.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/edit_state.h"
#include "app/module.h"
#include "app/tilesets/tilesets_module.h"
#include "commands/command_line.h"

namespace qrl {

// Builds, reads and writes the weighted list of tiles that the map brush can paint from at random.
// The free functions work on entries handed to them, while the TileSetModule methods change the
// list in edit_.randomTiles, set edit_.randomTilesOn to match and say so on the status line.
// RandomTilesFromBrush gets its entries from RandomTilesOfBrush, which turns repeated cells into
// weight. Typed text comes in through ParseRandomTileList, and FormatRandomTileList writes entries
// in the same tile:weight notation.
double RandomTilesWeightSum(const RandomTiles& random) {
  double sum = 0;
  for (const RandomTiles::Entry& e : random.entries) sum += e.weight > 0.0f ? double(e.weight) : 0.0;
  return sum;
}

int32_t RandomTileShare(float weight, double sum) {
  // Avoids dividing by zero when no entry weighs anything; the negated test sends a NaN sum here
  // too.
  if (!(sum > 0)) return 0;
  // Shares are rounded one by one and needn't add up to 100: three weights of 1 give 33, 33 and
  // 33.
  return int32_t(std::lround((weight > 0.0f ? double(weight) : 0.0) * 100.0 / sum));
}

std::vector<RandomTiles::Entry> RandomTilesOfBrush(const TileBrush& brush, int32_t tileCount) {
  std::vector<RandomTiles::Entry> entries;
  for (const TileCell& c : brush.cells) {
    // tileCount is one past the last tile allowed: with 16, tile 15 is taken and tile 16 left out.
    if (c.IsEmpty() || c.tile >= tileCount) continue;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.tile == c.tile; });
    // Entries keep the order in which tiles are first met: cells 5, 2, 5 give tile 5 with weight
    // 2, then tile 2 with weight 1.
    if (it == entries.end()) entries.push_back({c.tile, 1.0f});
    else it->weight += 1.0f;
  }
  return entries;
}

namespace {

bool IsListSeparator(char c) { return c == ' ' || c == ',' || c == ';'; }

std::string CantRead(const std::string& item) {
  return "\"" + item + "\" couldn't be read (give \"3, 4\" or \"3:2, 4:1\").";
}

}  // namespace

bool ParseRandomTileList(std::string_view text, std::vector<RandomTiles::Entry>& entries, std::string& error) {
  std::vector<RandomTiles::Entry> read;
  size_t i = 0;
  while (true) {
    while (i < text.size() && IsListSeparator(text[i])) ++i;
    // Separators at the end of the text lead here, so "3, 4," reads as two items without an error.
    if (i >= text.size()) break;
    size_t end = i;
    while (end < text.size() && text[end] != ',' && text[end] != ';') ++end;
    // Spaces inside an item stay in it; those before the next item are skipped.
    size_t last = end;
    while (last > i && text[last - 1] == ' ') --last;
    const std::string item(text.substr(i, last - i));
    i = end;

    const char* s = item.c_str();
    char* after = nullptr;
    const long long tile = std::strtoll(s, &after, 10);
    // after == s means there was no number at all. One too long for long long comes back as its
    // limit, so it fails the INT32_MAX test and the cast below can't wrap.
    if (after == s || tile < 0 || tile > INT32_MAX) {
      error = "\"" + item + "\" isn't a tile (give \"3, 4\" or \"3:2, 4:1\").";
      return false;
    }
    const char* p = after;
    while (*p == ' ') ++p;
    float weight = 1.0f;
    if (*p == ':') {
      ++p;
      char* weightEnd = nullptr;
      const double w = std::strtod(p, &weightEnd);
      // The negated comparison refuses NaN as well as negative weights, and the check as a float
      // refuses "inf". A weight of 0 is accepted.
      if (weightEnd == p || !(w >= 0) || !std::isfinite(float(w))) {
        error = "\"" + item + "\": the weight isn't a number.";
        return false;
      }
      weight = float(w);
      p = weightEnd;
      while (*p == ' ') ++p;
    }
    // A space alone doesn't part two items: "3 4" is tile 3 with "4" left over, which is refused
    // here.
    if (*p != '\0') {
      error = CantRead(item);
      return false;
    }
    // Repeats aren't merged as they are for a brush: "3, 3" stays two entries of weight 1.
    read.push_back({int32_t(tile), weight});
  }
  if (read.empty()) {
    error = "Give at least one tile.";
    return false;
  }
  entries = std::move(read);
  return true;
}

std::string FormatRandomTileList(const std::vector<RandomTiles::Entry>& entries) {
  std::string out;
  char buffer[64];
  for (size_t i = 0; i < entries.size(); ++i) {
    std::snprintf(buffer, sizeof buffer, "%u:%g", unsigned(entries[i].tile), double(entries[i].weight));
    if (i) out += ", ";
    out += buffer;
  }
  return out;
}

std::string RandomTilesFromBrushLine(int32_t tileCount) {
  return cmd::FormatLine("tiles.random_edit", {{"edit", "from_brush"}, {"count", std::to_string(tileCount)}});
}
std::string RandomTilesClearLine() { return cmd::FormatLine("tiles.random_edit", {{"edit", "clear"}}); }
std::string RandomTilesRemoveLine(size_t entry) {
  return cmd::FormatLine("tiles.random_edit", {{"edit", "remove"}, {"entry", std::to_string(entry)}});
}

// ---- The random tiles the map brush paints with -------------------------------------------------

bool TileSetModule::RandomTilesActive() const { return edit_.RandomTilesActive(); }

// Toggles `tile`: an entry for it is erased, weight and all, otherwise it joins the end with
// weight 1. Random painting goes on with the first entry and off with the last.
void TileSetModule::RandomTilesStatus(int32_t tile) {
  std::vector<RandomTiles::Entry>& entries = edit_.randomTiles.entries;
  const auto it = std::find_if(entries.begin(), entries.end(), [tile](const auto& e) { return e.tile == tile; });
  if (it != entries.end()) entries.erase(it);
  else entries.push_back({tile, 1.0f});
  edit_.randomTilesOn = !entries.empty();
  if (entries.empty()) {
    context_.SetStatus("No random tiles: the brush paints as it is.");
    return;
  }
  context_.SetStatus("Random tiles: " + std::to_string(entries.size()) + (entries.size() == 1 ? " tile" : " tiles") +
            " (Ctrl+click tiles to add or take out).");
}

bool TileSetModule::RandomTilesFromBrush(int32_t tileCount) {
  std::vector<RandomTiles::Entry> entries = RandomTilesOfBrush(edit_.tileBrush, tileCount);
  if (entries.empty()) return false;
  // Counted before the move below, which leaves `entries` without a dependable size.
  const size_t count = entries.size();
  edit_.randomTiles.entries = std::move(entries);
  edit_.randomTilesOn = true;
  context_.SetStatus("Random tiles: the brush's " + std::to_string(count) + " tiles, each as often as it was in it.");
  return true;
}

}  // namespace qrl
