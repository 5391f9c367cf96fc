// The automap rule engine (tileset/automap.h): rules read from the rules
// map's layers, then tried at every placement over the target layers.
#include "tileset/automap.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace qrl {

namespace {

constexpr const char* kRuleTileNames[] = {"Empty", "Ignore", "NonEmpty", "Other", "Negate"};
constexpr const char* kNoRuleLayers = "The rules map has no input_ or output_ layers.";
constexpr const char* kNoOverlapMessage = "NoOverlappingOutput isn't kept to yet: outputs may overlap.";

bool AutomapWordAt(std::string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

void AddAutomapMessage(AutomapResult& result, const std::string& text) {
  if (std::find(result.messages.begin(), result.messages.end(), text) == result.messages.end())
    result.messages.push_back(text);
}

// Two cells are the same tile when tile number, flips and turn agree.
bool SameAutomapCell(const TileCell& a, const TileCell& b) {
  return a.tile == b.tile && a.flipX == b.flipX && a.flipY == b.flipY && a.turn == b.turn;
}
bool AmongAutomapCells(const std::vector<TileCell>& list, const TileCell& cell) {
  for (const TileCell& c : list)
    if (SameAutomapCell(c, cell)) return true;
  return false;
}
void AddAutomapCellOnce(std::vector<TileCell>& list, const TileCell& cell) {
  if (!AmongAutomapCells(list, cell)) list.push_back(cell);
}

// A number option as a whole number, held to a range that any arithmetic on
// map positions survives; not-a-number gives `fallback`.
int64_t AutomapWholeOption(double value, int64_t fallback) {
  if (std::isnan(value)) return fallback;
  return int64_t(std::trunc(std::clamp(value, -1e9, 1e9)));
}

int64_t AutomapModulo(int64_t a, int64_t m) { return ((a % m) + m) % m; }

// The options an object of the rule_options layer (or the rules map) sets.
void ReadAutomapOptions(const std::vector<Property>& properties, AutomapRule& rule) {
  rule.modX = PropertyNumber(properties, "ModX", rule.modX);
  rule.modY = PropertyNumber(properties, "ModY", rule.modY);
  rule.offsetX = PropertyNumber(properties, "OffsetX", rule.offsetX);
  rule.offsetY = PropertyNumber(properties, "OffsetY", rule.offsetY);
  rule.probability = PropertyNumber(properties, "Probability", rule.probability);
  rule.disabled = PropertyNumber(properties, "Disabled", rule.disabled ? 1 : 0) != 0;
}

struct AutomapParsedLayer {
  const AutomapRuleLayer* layer = nullptr;
  bool isInput = false, isNot = false;
  std::string index, target;
};

// The conditions of one (index, target) being gathered, by cell.
using AutomapConditionsByCell = std::map<std::pair<int32_t, int32_t>, AutomapCellCondition>;

void AddAutomapInputCell(AutomapCellCondition& c, const TileCell& cell, bool isNot, std::vector<TileCell>& used) {
  switch (cell.tile) {
    case int32_t(RuleTile::Empty): (isNot ? c.notEmpty : c.empty) = true; break;
    case int32_t(RuleTile::Ignore): break;
    case int32_t(RuleTile::NonEmpty): (isNot ? c.notNonEmpty : c.nonEmpty) = true; break;
    case int32_t(RuleTile::Other): (isNot ? c.notOther : c.other) = true; break;
    case int32_t(RuleTile::Negate): c.negate = true; break;
    default:
      AddAutomapCellOnce(isNot ? c.forbidden : c.allowed, cell);
      AddAutomapCellOnce(used, cell);
  }
}

// ---- Matching ------------------------------------------------------------

struct AutomapCheck {
  int32_t target = 0;
  int32_t k = 0, j = 0;
  const AutomapCellCondition* condition = nullptr;
  const std::vector<TileCell>* used = nullptr;
  // The cells matching reads, for the quick way in: null when the map's
  // cell list doesn't cover it (then every read goes the careful way).
  const TileCell* cells = nullptr;
  int64_t width = 0, height = 0;
};
struct AutomapGroup {
  std::vector<AutomapCheck> checks;
  bool missingLayer = false;
};

enum class AutomapBorder { None, Empty, Wrap, Overflow };

struct AutomapReader {
  const std::vector<const TileMap*>* maps = nullptr;  // what matching reads, by target
  AutomapBorder border = AutomapBorder::None;
};

// The target cell at (x, y) as matching reads it; false when the group
// can't read it (outside without outside placement, or a layer of no size).
bool ReadAutomapTarget(const AutomapReader& reader, int32_t target, int64_t x, int64_t y, TileCell& out) {
  const TileMap& map = *(*reader.maps)[size_t(target)];
  const int64_t w = map.width, h = map.height;
  if (x >= 0 && y >= 0 && x < w && y < h && size_t(y * w + x) < map.cells.size()) {
    out = map.cells[size_t(y * w + x)];
    return true;
  }
  if (reader.border == AutomapBorder::None || w <= 0 || h <= 0) return false;
  if (reader.border == AutomapBorder::Wrap) {
    x = AutomapModulo(x, w);
    y = AutomapModulo(y, h);
  } else if (reader.border == AutomapBorder::Overflow) {
    x = std::clamp<int64_t>(x, 0, w - 1);
    y = std::clamp<int64_t>(y, 0, h - 1);
  } else {
    out = EmptyTileCell();
    return true;
  }
  out = map.At(int32_t(x), int32_t(y));
  return true;
}

bool AutomapConditionHolds(const AutomapCellCondition& c, const TileCell& cell, const std::vector<TileCell>& used) {
  const bool empty = cell.tile < 0;
  bool p;
  if (c.allowed.empty() && !c.empty && !c.nonEmpty && !c.other)
    p = true;
  else if (empty)
    p = c.empty;
  else
    p = c.nonEmpty || AmongAutomapCells(c.allowed, cell) || (c.other && !AmongAutomapCells(used, cell));
  bool n;
  if (empty)
    n = c.notEmpty;
  else
    n = c.notNonEmpty || AmongAutomapCells(c.forbidden, cell) || (c.notOther && !AmongAutomapCells(used, cell));
  const bool holds = p && !n;
  return c.negate ? !holds : holds;
}

// How soon a condition is likely to fail: given tiles asked for first, then
// empty or filled, then the rest.
int AutomapCheckCost(const AutomapCellCondition& c) {
  if (!c.allowed.empty() && !c.negate) return 0;
  if ((c.empty || c.nonEmpty) && !c.negate) return 1;
  return 2;
}

bool AutomapGroupMatches(const AutomapGroup& group, const AutomapReader& reader, int64_t x, int64_t y) {
  if (group.missingLayer) return false;
  TileCell cell;
  for (const AutomapCheck& check : group.checks) {
    const int64_t cx = x + check.k, cy = y + check.j;
    if (check.cells && uint64_t(cx) < uint64_t(check.width) && uint64_t(cy) < uint64_t(check.height)) {
      if (!AutomapConditionHolds(*check.condition, check.cells[cy * check.width + cx], *check.used)) return false;
      continue;
    }
    if (!ReadAutomapTarget(reader, check.target, cx, cy, cell)) return false;
    if (!AutomapConditionHolds(*check.condition, cell, *check.used)) return false;
  }
  return true;
}

// The 32-bit xorshift generator that makes a run's random choices.
struct AutomapRandom {
  uint32_t s = 1;
  double Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return double(s >> 8) / 16777216.0;
  }
};

struct AutomapWritten {
  int32_t target = 0;
  size_t index = 0;
  TileCell before;
};

// Stops a run that takes too long or is cancelled; looks at the clock once
// in a while only.
struct AutomapClock {
  std::chrono::steady_clock::time_point end;
  bool timed = false;
  const std::atomic<bool>* cancel = nullptr;
  uint32_t tick = 0;
  bool stopped = false, cancelled = false;
  bool Stop() {
    if ((++tick & 1023u) != 0) return false;
    if (cancel && cancel->load(std::memory_order_relaxed)) cancelled = stopped = true;
    if (timed && std::chrono::steady_clock::now() >= end) stopped = true;
    return stopped;
  }
};

}  // namespace

const char* RuleTileName(int32_t tile) { return IsRuleTile(tile) ? kRuleTileNames[tile - kFirstRuleTile] : ""; }

bool ParseAutomapCellKind(std::string_view word, int32_t& tile) {
  static constexpr const char* kWords[] = {"empty", "ignore", "nonempty", "other", "negate"};
  for (int i = 0; i < 5; ++i)
    if (word.size() == std::strlen(kWords[i]) && AutomapWordAt(word, kWords[i])) {
      tile = kFirstRuleTile + i;
      return true;
    }
  return false;
}

double PropertyNumber(const std::vector<Property>& properties, std::string_view name, double fallback) {
  for (const Property& p : properties) {
    if (p.name != name) continue;
    if (p.value.empty()) return fallback;
    if (p.value == "true") return 1;
    if (p.value == "false") return 0;
    const char* start = p.value.c_str();
    char* stop = nullptr;
    const double value = std::strtod(start, &stop);
    return stop == start ? fallback : value;
  }
  return fallback;
}

bool ParseAutomapLayerName(std::string_view name, bool& isInput, bool& isNot, std::string& index,
                           std::string& layer) {
  size_t at = 0;
  if (AutomapWordAt(name, "input")) {
    isInput = true;
    at = 5;
    isNot = AutomapWordAt(name.substr(at), "not");
    if (isNot) at += 3;
  } else if (AutomapWordAt(name, "output")) {
    isInput = isNot = false;
    at = 6;
  } else {
    return false;
  }
  const size_t bar = name.find('_', at);
  if (bar == std::string_view::npos || bar + 1 >= name.size()) return false;
  index = std::string(name.substr(at, bar - at));
  layer = std::string(name.substr(bar + 1));
  return true;
}

bool AutomapCellCondition::Trivial() const {
  return allowed.empty() && forbidden.empty() && !empty && !nonEmpty && !other && !notEmpty && !notNonEmpty &&
         !notOther && !negate;
}

namespace {

// 1. The rule layers (input_ and output_ ones, by name) and the options
// layer; a note for each output to an object layer.
std::vector<AutomapParsedLayer> ReadAutomapRuleLayers(const std::vector<AutomapRuleLayer>& ruleLayers,
                                                      const AutomapRuleLayer*& optionsLayer, AutomapResult& result) {
  std::vector<AutomapParsedLayer> layers;
  for (const AutomapRuleLayer& layer : ruleLayers) {
    if (layer.name == "rule_options") {
      optionsLayer = &layer;
      continue;
    }
    AutomapParsedLayer parsed;
    parsed.layer = &layer;
    if (!ParseAutomapLayerName(layer.name, parsed.isInput, parsed.isNot, parsed.index, parsed.target) ||
        !layer.map)
      continue;
    if (layer.info && layer.info->IsObjectLayer()) {
      if (!parsed.isInput) AddAutomapMessage(result, "Outputs to object layers aren't made yet (\"" + layer.name + "\").");
      continue;
    }
    layers.push_back(std::move(parsed));
  }
  return layers;
}

// 2. The rules' shapes: groups of cells touching by a side or a corner, on
// any of the layers, each with its bounds and its cells in row order.
std::vector<AutomapRule> FindAutomapRuleShapes(const std::vector<AutomapParsedLayer>& layers) {
  int32_t w = 0, h = 0;
  for (const AutomapParsedLayer& p : layers) {
    w = std::max(w, p.layer->map->width);
    h = std::max(h, p.layer->map->height);
  }
  std::vector<uint8_t> marks(size_t(w) * size_t(h), 0);
  for (const AutomapParsedLayer& p : layers) {
    const TileMap& m = *p.layer->map;
    for (int32_t y = 0; y < m.height; ++y)
      for (int32_t x = 0; x < m.width; ++x)
        if (size_t(y) * size_t(m.width) + size_t(x) < m.cells.size() &&
            m.cells[size_t(y) * size_t(m.width) + size_t(x)].tile != -1)
          marks[size_t(y) * size_t(w) + size_t(x)] = 1;
  }
  std::vector<AutomapRule> rules;
  std::vector<MapCell> stack;
  std::vector<MapCell> found;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      if (marks[size_t(y) * size_t(w) + size_t(x)] != 1) continue;
      marks[size_t(y) * size_t(w) + size_t(x)] = 2;
      found.clear();
      stack.assign(1, MapCell{x, y});
      int32_t left = x, right = x, top = y, bottom = y;
      while (!stack.empty()) {
        const MapCell c = stack.back();
        stack.pop_back();
        found.push_back(c);
        left = std::min(left, c.x);
        right = std::max(right, c.x);
        top = std::min(top, c.y);
        bottom = std::max(bottom, c.y);
        for (int32_t dy = -1; dy <= 1; ++dy)
          for (int32_t dx = -1; dx <= 1; ++dx) {
            const int32_t nx = c.x + dx, ny = c.y + dy;
            if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
            uint8_t& mark = marks[size_t(ny) * size_t(w) + size_t(nx)];
            if (mark != 1) continue;
            mark = 2;
            stack.push_back(MapCell{nx, ny});
          }
      }
      AutomapRule rule;
      rule.x = left;
      rule.y = top;
      rule.width = right - left + 1;
      rule.height = bottom - top + 1;
      std::sort(found.begin(), found.end(),
                [](const MapCell& a, const MapCell& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
      for (const MapCell& c : found) rule.cells.push_back(MapCell{c.x - left, c.y - top});
      rules.push_back(std::move(rule));
    }
  return rules;
}

// The conditions being gathered for a rule: by index, then target, then cell.
using AutomapGathering = std::map<std::string, std::map<std::string, AutomapConditionsByCell>>;

// An input layer's cells within the rule, as conditions on its target.
void GatherAutomapInput(AutomapRule& rule, const AutomapParsedLayer& p, AutomapGathering& gathering) {
  const TileMap& m = *p.layer->map;
  AutomapConditionsByCell* conditions = nullptr;
  std::vector<TileCell>* used = nullptr;
  for (const MapCell& c : rule.cells) {
    const TileCell cell = m.At(rule.x + c.x, rule.y + c.y);
    if (cell.tile == -1 || cell.tile == int32_t(RuleTile::Ignore)) continue;
    if (!conditions) {
      conditions = &gathering[p.index][p.target];
      used = &rule.usedTiles[p.target];
    }
    AddAutomapInputCell((*conditions)[{c.y, c.x}], cell, p.isNot, *used);
  }
}

// An output layer's cells within the rule: the rule's output, or one of the
// alternatives of its index (with the layer's probability).
void GatherAutomapOutput(AutomapRule& rule, const AutomapParsedLayer& p) {
  const TileMap& m = *p.layer->map;
  AutomapOutputLayer out;
  out.layer = p.target;
  for (const MapCell& c : rule.cells) {
    const TileCell cell = m.At(rule.x + c.x, rule.y + c.y);
    if (cell.tile == -1 || cell.tile == int32_t(RuleTile::Ignore) || cell.tile == int32_t(RuleTile::Negate))
      continue;
    out.cells.push_back(AutomapOutputCell{c.x, c.y, cell});
  }
  if (p.index.empty()) {
    if (!out.cells.empty()) rule.outputs.push_back(std::move(out));
    return;
  }
  if (!rule.alternativeProbability.count(p.index))
    rule.alternativeProbability[p.index] =
        p.layer->info ? PropertyNumber(p.layer->info->properties, "Probability", 1) : 1;
  if (!out.cells.empty()) rule.alternatives[p.index].push_back(std::move(out));
}

// 3 and 4. A rule's options (the map's, then those of the rule_options
// objects over it), its conditions and its outputs.
void FillAutomapRule(AutomapRule& rule, const std::vector<AutomapParsedLayer>& layers,
                     const std::vector<Property>& properties, const AutomapRuleLayer* optionsLayer, double tw,
                     double th) {
  ReadAutomapOptions(properties, rule);
  AutomapGathering gathering;
  for (const AutomapParsedLayer& p : layers) {
    if (p.isInput)
      GatherAutomapInput(rule, p, gathering);
    else
      GatherAutomapOutput(rule, p);
  }
  if (optionsLayer && optionsLayer->info)
    for (const MapObject& o : MapLayerObjects(*optionsLayer->info)) {
      if (double(rule.x) < (o.x + o.w) / tw && double(rule.y) < (o.y + o.h) / th &&
          o.x / tw < double(rule.x + rule.width) && o.y / th < double(rule.y + rule.height))
        ReadAutomapOptions(o.properties, rule);
    }
  for (auto it = rule.alternativeProbability.begin(); it != rule.alternativeProbability.end();)
    it = rule.alternatives.count(it->first) ? std::next(it) : rule.alternativeProbability.erase(it);
  // The conditions that ask something, cell by cell in row order; a
  // layer or group asking nothing is left out.
  for (auto& [index, byLayer] : gathering)
    for (auto& [target, byCell] : byLayer)
      for (auto& [at, condition] : byCell)
        if (!condition.Trivial())
          rule.inputs[index][target].push_back(AutomapConditionAt{at.second, at.first, std::move(condition)});
}

}  // namespace

std::vector<AutomapRule> BuildAutomapRules(const std::vector<AutomapRuleLayer>& ruleLayers,
                                           const std::vector<Property>& properties, int32_t tileWidth,
                                           int32_t tileHeight, AutomapResult& result) {
  const AutomapRuleLayer* optionsLayer = nullptr;
  const std::vector<AutomapParsedLayer> layers = ReadAutomapRuleLayers(ruleLayers, optionsLayer, result);
  if (layers.empty()) {
    result.error = kNoRuleLayers;
    return {};
  }
  std::vector<AutomapRule> rules = FindAutomapRuleShapes(layers);
  const double tw = std::max(1, tileWidth), th = std::max(1, tileHeight);
  std::vector<AutomapRule> kept;
  for (AutomapRule& rule : rules) {
    FillAutomapRule(rule, layers, properties, optionsLayer, tw, th);
    // 5. Rules without any input condition are dropped.
    if (!rule.inputs.empty()) kept.push_back(std::move(rule));
  }
  result.rules = int32_t(kept.size());
  if (PropertyNumber(properties, "NoOverlappingOutput", 0) != 0) AddAutomapMessage(result, kNoOverlapMessage);
  return kept;
}

namespace {

// The first target of each name, for rules that name the layers they read
// and write.
class AutomapTargetNames {
 public:
  explicit AutomapTargetNames(const std::vector<AutomapTarget>& targets) {
    for (size_t i = 0; i < targets.size(); ++i)
      if (targets[i].map) byName_.emplace(targets[i].name, int32_t(i));
  }
  // The target's number, or -1 when no target has that name.
  int32_t Find(const std::string& name) const {
    const auto it = byName_.find(name);
    return it == byName_.end() ? -1 : it->second;
  }

 private:
  std::map<std::string, int32_t, std::less<>> byName_;
};

// A rule's input groups, one an input index, their checks in the order that
// fails soonest; a group reading a layer the map lacks never matches, and
// `anyGroup` tells whether some group can.
std::vector<AutomapGroup> AutomapRuleGroups(const AutomapRule& rule, const AutomapTargetNames& names,
                                            const std::vector<const TileMap*>& reading, AutomapResult& result,
                                            bool& anyGroup) {
  std::vector<AutomapGroup> groups;
  anyGroup = false;
  for (const auto& [index, byLayer] : rule.inputs) {
    AutomapGroup group;
    for (const auto& [target, conditions] : byLayer) {
      const int32_t t = names.Find(target);
      if (t < 0) {
        AddAutomapMessage(result, "The map has no layer \"" + target + "\" for rules to read.");
        group.missingLayer = true;
        continue;
      }
      const std::vector<TileCell>& used = rule.usedTiles.at(target);
      const TileMap& read = *reading[size_t(t)];
      const bool whole = read.width > 0 && read.height > 0 &&
                         read.cells.size() >= size_t(read.width) * size_t(read.height);
      for (const AutomapConditionAt& c : conditions)
        group.checks.push_back(AutomapCheck{t, c.k, c.j, &c.condition, &used, whole ? read.cells.data() : nullptr,
                                             read.width, read.height});
    }
    // The checks that ask for given tiles first: they fail soonest.
    std::stable_sort(group.checks.begin(), group.checks.end(), [](const AutomapCheck& a, const AutomapCheck& b) {
      return AutomapCheckCost(*a.condition) < AutomapCheckCost(*b.condition);
    });
    anyGroup = anyGroup || !group.missingLayer;
    groups.push_back(std::move(group));
  }
  return groups;
}

// The alternative a match puts down: one drawn by its weight (the first when
// every weight is 0).
size_t PickAutomapAlternative(const std::vector<double>& weights, AutomapRandom& random) {
  double total = 0;
  for (double wgt : weights) total += wgt;
  double r = random.Next() * total;
  for (size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] > r) return i;
    r -= weights[i];
  }
  return 0;
}

// A stopped run puts back every cell it wrote, last first, and reports why
// it stopped.
void UndoStoppedAutomapRun(const std::vector<AutomapTarget>& targets, const std::vector<AutomapWritten>& journal,
                           const AutomapClock& clock, double seconds, AutomapResult& result) {
  for (auto it = journal.rbegin(); it != journal.rend(); ++it)
    targets[size_t(it->target)].map->cells[it->index] = it->before;
  result.matches = result.changedCells = 0;
  result.changedTargets.clear();
  if (clock.cancelled) {
    result.error = "The automap run was cancelled; the map is as it was.";
  } else {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    result.error = std::string("The rules took longer than ") + text +
                   " seconds, so the run was stopped and the map left as it was.";
  }
}

}  // namespace

AutomapResult ApplyAutomapRules(const std::vector<AutomapRuleLayer>& ruleLayers,
                                const std::vector<Property>& properties, int32_t tileWidth, int32_t tileHeight,
                                const std::vector<AutomapTarget>& targets, const AutomapRegion& region,
                                const AutomapLimits& limits) {
  AutomapResult result;
  std::vector<AutomapRule> rules = BuildAutomapRules(ruleLayers, properties, tileWidth, tileHeight, result);
  if (!result.error.empty()) return result;

  // 6. Target lookup: the first target of each name.
  const AutomapTargetNames names(targets);

  // 7. What matching reads: a copy taken before any rule runs, unless rules
  // read what earlier matches left.
  const bool inOrder = PropertyNumber(properties, "MatchInOrder", 0) != 0;
  const bool wrap = PropertyNumber(properties, "WrapBorder", 0) != 0;
  const bool overflow = PropertyNumber(properties, "OverflowBorder", 0) != 0;
  const bool outside = wrap || overflow || PropertyNumber(properties, "MatchOutsideMap", 0) != 0;
  std::vector<TileMap> snapshot;
  std::vector<const TileMap*> reading(targets.size(), nullptr);
  static const TileMap kNoMap;
  if (!inOrder) snapshot.reserve(targets.size());
  for (size_t i = 0; i < targets.size(); ++i) {
    if (!targets[i].map) {
      reading[i] = &kNoMap;
    } else if (inOrder) {
      reading[i] = targets[i].map;
    } else {
      snapshot.push_back(*targets[i].map);
      reading[i] = &snapshot.back();
    }
  }
  AutomapReader reader;
  reader.maps = &reading;
  reader.border = !outside ? AutomapBorder::None : wrap ? AutomapBorder::Wrap : overflow ? AutomapBorder::Overflow : AutomapBorder::Empty;

  int64_t mapW = 0, mapH = 0;
  for (const AutomapTarget& t : targets)
    if (t.map) {
      mapW = std::max<int64_t>(mapW, t.map->width);
      mapH = std::max<int64_t>(mapH, t.map->height);
    }

  AutomapRandom random;
  random.s = region.seed == 0 ? 1 : region.seed;
  AutomapClock clock;
  clock.cancel = limits.cancel;
  if (limits.seconds > 0) {
    clock.timed = true;
    clock.end = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(std::min(limits.seconds, 1e6)));
  }
  std::vector<AutomapWritten> journal;
  std::vector<uint8_t> changed(targets.size(), 0);

  const auto writeOutput = [&](const AutomapOutputLayer& out, int64_t x, int64_t y) {
    const int32_t t = names.Find(out.layer);
    if (t < 0) {
      AddAutomapMessage(result, "The map has no layer \"" + out.layer + "\" for rules to put tiles on.");
      return;
    }
    if (targets[size_t(t)].locked) return;
    TileMap& map = *targets[size_t(t)].map;
    for (const AutomapOutputCell& c : out.cells) {
      if (c.cell.tile == int32_t(RuleTile::NonEmpty) || c.cell.tile == int32_t(RuleTile::Other)) continue;
      int64_t px = x + c.k, py = y + c.j;
      if (wrap && map.width > 0 && map.height > 0) {
        px = AutomapModulo(px, map.width);
        py = AutomapModulo(py, map.height);
      }
      if (px < 0 || py < 0 || px >= map.width || py >= map.height) continue;
      const size_t at = size_t(py) * size_t(map.width) + size_t(px);
      if (at >= map.cells.size()) continue;
      TileCell& present = map.cells[at];
      TileCell next = c.cell.tile == int32_t(RuleTile::Empty) ? EmptyTileCell() : c.cell;
      if (c.cell.tile != int32_t(RuleTile::Empty)) next.attributes = present.attributes;
      TileCell compared = next;
      compared.attributes = present.attributes;
      if (compared == present) continue;
      journal.push_back(AutomapWritten{t, at, present});
      present = next;
      ++result.changedCells;
      changed[size_t(t)] = 1;
    }
  };

  // 8. Each rule over every placement.
  for (const AutomapRule& rule : rules) {
    if (rule.disabled) continue;
    bool anyGroup = false;
    const std::vector<AutomapGroup> groups = AutomapRuleGroups(rule, names, reading, result, anyGroup);
    if (!anyGroup) continue;

    const int64_t modX = std::max<int64_t>(1, AutomapWholeOption(rule.modX, 1));
    const int64_t modY = std::max<int64_t>(1, AutomapWholeOption(rule.modY, 1));
    const int64_t offX = AutomapWholeOption(rule.offsetX, 0), offY = AutomapWholeOption(rule.offsetY, 0);
    const int64_t rw = rule.width, rh = rule.height;
    int64_t x0 = outside ? -std::max(rw, rh) : 0, y0 = x0;
    int64_t x1 = outside ? mapW - 1 : mapW - rw, y1 = outside ? mapH - 1 : mapH - rh;
    if (!region.WholeMap()) {
      x0 = std::max<int64_t>(x0, int64_t(region.x0) - rw + 1);
      x1 = std::min<int64_t>(x1, region.x1);
      y0 = std::max<int64_t>(y0, int64_t(region.y0) - rh + 1);
      y1 = std::min<int64_t>(y1, region.y1);
    }
    // Start each row and column on the first place the rule's steps allow.
    x0 += AutomapModulo(offX - x0, modX);
    y0 += AutomapModulo(offY - y0, modY);
    std::vector<double> weights;
    for (const auto& entry : rule.alternatives) {
      const std::string& index = entry.first;
      const auto p = rule.alternativeProbability.find(index);
      const double weight = p == rule.alternativeProbability.end() ? 1 : p->second;
      weights.push_back(weight > 0 ? weight : 0);
    }
    for (int64_t y = y0; y <= y1; y += modY)
      for (int64_t x = x0; x <= x1; x += modX) {
        if (clock.Stop()) goto stopped;
        bool matched = false;
        for (const AutomapGroup& g : groups)
          if (AutomapGroupMatches(g, reader, x, y)) {
            matched = true;
            break;
          }
        if (!matched) continue;
        if (rule.probability < 1 && !(random.Next() < rule.probability)) continue;
        ++result.matches;
        for (const AutomapOutputLayer& out : rule.outputs) writeOutput(out, x, y);
        if (rule.alternatives.empty()) continue;
        auto alt = rule.alternatives.begin();
        std::advance(alt, ptrdiff_t(PickAutomapAlternative(weights, random)));
        for (const AutomapOutputLayer& out : alt->second) writeOutput(out, x, y);
      }
  }

  // 9. The changed targets, ascending.
  for (size_t i = 0; i < changed.size(); ++i)
    if (changed[i]) result.changedTargets.push_back(int32_t(i));
  return result;

stopped:
  UndoStoppedAutomapRun(targets, journal, clock, limits.seconds, result);
  return result;
}

}  // namespace qrl
