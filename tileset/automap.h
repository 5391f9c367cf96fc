#pragma once
// Automapping: rewriting a tile map by rules drawn as another tile map. The
// rules map has layers named after the layers of the map they act on:
// "input_<layer>" says what to look for there, "inputnot_<layer>" what must
// not be there and "output_<layer>" what to put there ("output1_",
// "output2_"...: one of them chosen at random). Every group of touching
// non-empty cells of the rules map is one rule. ApplyAutomapRules finds each
// place where a rule's input is met and writes its output there, in place;
// the undo step, the choice of rules map and the region belong to the caller.
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mapobjects/map_layer.h"
#include "mapobjects/property.h"
#include "tilemap/tile_map.h"

namespace qrl {

// The five special tile numbers a rules map's cells may hold instead of real
// tiles. They lie far above any tile set's tiles; map views draw them as
// marks.
enum class RuleTile : int32_t {
  Empty = 0xFFF00,     // input: the cell must be empty; output: erases the cell
  Ignore = 0xFFF01,    // no condition (joins a rule's parts)
  NonEmpty = 0xFFF02,  // input: the cell must hold any tile
  Other = 0xFFF03,     // input: a tile this rule's inputs don't use on that layer
  Negate = 0xFFF04,    // turns the cell's whole condition around
};
inline constexpr int32_t kFirstRuleTile = 0xFFF00;
inline constexpr int32_t kLastRuleTile = 0xFFF04;
constexpr bool IsRuleTile(int32_t tile) { return tile >= kFirstRuleTile && tile <= kLastRuleTile; }
// "Empty", "Ignore", "NonEmpty", "Other" or "Negate"; "" for any other number.
const char* RuleTileName(int32_t tile);

// A rule-tile word in any letter case ("empty", "ignore", "nonempty",
// "other", "negate") as its tile number; false for any other word.
bool ParseAutomapCellKind(std::string_view word, int32_t& tile);

// The first property named exactly `name` as a number: `fallback` when there
// is none or its value is empty; "true" 1 and "false" 0; otherwise the number
// the value begins with (as strtod reads it), or `fallback` when it doesn't
// begin with one.
double PropertyNumber(const std::vector<Property>& properties, std::string_view name, double fallback);

// A rules-map layer name: "input" [+ "not"] + index + "_" + layer, or
// "output" + index + "_" + layer. The index is the text up to the first "_"
// (it may be empty), the layer everything after it (never empty). The words
// "input", "not" and "output" are taken in any letter case, as rules maps made
// elsewhere write them ("Input_set", "InputNot_set"); index and layer are kept
// as written. False for names that don't fit.
bool ParseAutomapLayerName(std::string_view name, bool& isInput, bool& isNot, std::string& index,
                           std::string& layer);

// One layer of the rules map, in the rules map's layer order.
struct AutomapRuleLayer {
  std::string name;
  const TileMap* map = nullptr;        // its cells
  const MapLayerInfo* info = nullptr;  // its kind, custom properties and objects
};

// One layer of the map being changed that automapping may touch.
struct AutomapTarget {
  std::string name;
  TileMap* map = nullptr;  // written in place
  bool locked = false;     // left alone
};

// The run's seed and the cells it may touch (x0..x1 by y0..y1, inclusive);
// an empty rectangle (x1 < x0 or y1 < y0) means the whole map.
struct AutomapRegion {
  uint32_t seed = 0;
  int32_t x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool WholeMap() const { return x1 < x0 || y1 < y0; }
};

// How long a run may take: `seconds` (0 or less: no limit) and a flag another
// thread may set to stop it. A stopped run puts back every cell it changed
// and returns an error.
struct AutomapLimits {
  double seconds = 0;
  const std::atomic<bool>* cancel = nullptr;
};

struct AutomapResult {
  int32_t rules = 0;                   // rules left after dropping those without input
  int64_t matches = 0;                 // matches applied
  int64_t changedCells = 0;
  std::vector<int32_t> changedTargets; // positions in the target list, ascending
  std::vector<std::string> messages;   // each text once, in order of first occurrence
  std::string error;                   // empty on success
};

// What one cell of a rule asks of the target cell under it.
struct AutomapCellCondition {
  std::vector<TileCell> allowed;    // one of these (tile, flips and turn compared)
  std::vector<TileCell> forbidden;  // none of these
  bool empty = false, nonEmpty = false, other = false;
  bool notEmpty = false, notNonEmpty = false, notOther = false;
  bool negate = false;
  // No list and no flag: holds everywhere without reading the cell.
  bool Trivial() const;
};

// A condition at cell (k, j) of a rule's box.
struct AutomapConditionAt {
  int32_t k = 0, j = 0;
  AutomapCellCondition condition;
};

// A cell an output writes at (k, j) of the rule's box: a real cell, or the
// rule tile Empty, NonEmpty or Other.
struct AutomapOutputCell {
  int32_t k = 0, j = 0;
  TileCell cell;
};
struct AutomapOutputLayer {
  std::string layer;  // the target layer's name
  std::vector<AutomapOutputCell> cells;
};

// One rule as a run builds it from the rules map.
struct AutomapRule {
  int32_t x = 0, y = 0, width = 0, height = 0;  // its box in rules-map cells
  std::vector<MapCell> cells;                   // its cells, relative to the box
  // Index text -> target layer name -> the conditions that aren't trivial.
  std::map<std::string, std::map<std::string, std::vector<AutomapConditionAt>>> inputs;
  // Target layer name -> every real cell the rule's input layers hold for it.
  std::map<std::string, std::vector<TileCell>> usedTiles;
  std::vector<AutomapOutputLayer> outputs;  // written on every match
  std::map<std::string, std::vector<AutomapOutputLayer>> alternatives;  // one index chosen a match
  std::map<std::string, double> alternativeProbability;
  double modX = 1, modY = 1, offsetX = 0, offsetY = 0, probability = 1;
  bool disabled = false;
};

// Builds the rules from the rules map's layers and properties (tile width
// and height: its cell size in pixels, for the rule_options rectangles).
// Messages and the error go into `result`; on error no rules are returned.
std::vector<AutomapRule> BuildAutomapRules(const std::vector<AutomapRuleLayer>& ruleLayers,
                                           const std::vector<Property>& properties, int32_t tileWidth,
                                           int32_t tileHeight, AutomapResult& result);

// Applies the rules to the targets' maps in place and says what it did. The
// only hard failures: no rule layers ("The rules map has no input_ or output_
// layers.", nothing done) and a run stopped by `limits` (every changed cell
// put back). Missing target layers, object-layer outputs and options not kept
// to become messages. Never pushes undo steps.
AutomapResult ApplyAutomapRules(const std::vector<AutomapRuleLayer>& ruleLayers,
                                const std::vector<Property>& properties, int32_t tileWidth, int32_t tileHeight,
                                const std::vector<AutomapTarget>& targets, const AutomapRegion& region,
                                const AutomapLimits& limits = {});

}  // namespace qrl
