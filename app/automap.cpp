// Running a rules map over another open map (App::RunAutomap): the rule
// layers and targets gathered from the two sessions, the engine of
// tileset/automap.h, then one undo step and the report.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/map_layers.h"
#include "tileset/automap.h"

namespace qrl {

// Turns a rules map's layers into rules and applies them in place to the tile layers of another
// map. RunAutomap collects pointers into both sessions, hands them to ApplyAutomapRules, then maps
// the changed target numbers back to layer numbers to mark and record them. The layer copy for
// undo has to be taken before the engine runs, since the engine writes straight into the map. The
// seed and last report live in the app's automap state, shared between runs.
std::string AutomapReportText(int64_t rules, int64_t matches, int64_t cells, const std::vector<std::string>& messages) {
  std::string text = std::to_string(rules) + (rules == 1 ? " rule, " : " rules, ") + std::to_string(matches) +
                     (matches == 1 ? " match, " : " matches, ") + std::to_string(cells) +
                     (cells == 1 ? " cell changed." : " cells changed.");
  for (const std::string& m : messages) text += " " + m;
  return text;
}

// Gives null when the chosen rules map is no longer open, is not a tile map or is the given map
// itself, so callers must test the result.
Session* App::AutomapRulesFor(const Session& map) const {
  Session* rules = FindSession(sessions, automap.automapRulesMap);
  return rules && rules->isTileMap && rules != &map ? rules : nullptr;
}

void App::RunAutomap(std::string& error, Session& map, Session& rules, std::optional<IntRect> rect, bool quiet) {
  error.clear();
  if (&map == &rules) {
    error = "a map can't be its own rules map.";
    return;
  }
  if (!map.isTileMap || !rules.isTileMap) {
    error = "both need to be tile maps.";
    return;
  }
  // Comes before the loops below, which keep addresses into the layer lists; a layer added later
  // could move them.
  EnsureMapLayer(map);
  EnsureMapLayer(rules);

  std::vector<AutomapRuleLayer> ruleLayers;
  for (int32_t i = 0; i < int32_t(rules.map.layers.size()); ++i) {
    const MapLayerInfo& record = rules.map.layers[size_t(i)];
    ruleLayers.push_back(AutomapRuleLayer{record.name, &LayerTileMap(rules, i), &record});
  }

  std::vector<MapLayerInfo> before = GatherMapLayers(map);
  const int32_t beforeActive = map.map.activeLayer;

  std::vector<AutomapTarget> targets;
  // Skipped layers make target numbers differ from layer numbers. With layers tile, object, tile
  // this holds 0 and 2, so changed target 1 means layer 2.
  std::vector<int32_t> targetLayers;
  for (int32_t i = 0; i < int32_t(map.map.layers.size()); ++i) {
    const MapLayerInfo& record = map.map.layers[size_t(i)];
    if (record.IsObjectLayer() || record.IsImageLayer() || record.shownMapId != 0) continue;
    targets.push_back(AutomapTarget{record.name, &LayerTileMap(map, i), record.locked});
    targetLayers.push_back(i);
  }

  // Steps the seed on each run that gets this far, so repeated runs don't draw the same random
  // choices.
  automap.automapSeed = automap.automapSeed * 1664525u + 1013904223u;
  AutomapRegion region;
  region.seed = automap.automapSeed;
  static const std::vector<Property> kNoProperties;
  const std::vector<Property>& properties = rules.document ? rules.document->properties : kNoProperties;
  if (rect && !rect->Empty()) {
    const double radiusValue = PropertyNumber(properties, "AutomappingRadius", 0);
    // A radius of 2.7 counts as 2, and anything below 1 as 0. With radius 2, x from 10 to 20
    // becomes 8 to 22. The sums are done in 64 bits and clamped, so a rectangle near the integer
    // limits can't overflow.
    const int64_t radius = radiusValue >= 1 ? int64_t(std::min(radiusValue, 65536.0)) : 0;
    const auto grown = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    region.x0 = grown(int64_t(rect->x0) - radius);
    region.y0 = grown(int64_t(rect->y0) - radius);
    region.x1 = grown(int64_t(rect->x1) + radius);
    region.y1 = grown(int64_t(rect->y1) + radius);
  }

  AutomapLimits limits;
  limits.seconds = quiet ? automap.whileDrawingLimitSeconds : automap.timeLimitSeconds;
  const AutomapResult result = ApplyAutomapRules(ruleLayers, properties, rules.map.liveMap.tileWidth,
                                                 rules.map.liveMap.tileHeight, targets, region, limits);
  if (!result.error.empty()) {
    if (!quiet) automap.automapReport = result.error;
    error = result.error;
    return;
  }

  for (int32_t t : result.changedTargets) {
    const int32_t layer = targetLayers[size_t(t)];
    MarkMapLayerChanged(map.map, layer, WholeMapLayer(map.map, layer));
  }
  if (result.changedCells > 0) PushMapLayersStep(map, "Automap", std::move(before), beforeActive);

  const std::string report = AutomapReportText(result.rules, result.matches, result.changedCells, result.messages);
  // A quiet run that changed nothing leaves the previous report standing, and no quiet run touches
  // the status line.
  if (!quiet || result.changedCells > 0) automap.automapReport = report;
  if (!quiet) SetStatus("Automap: " + report);
}

}  // namespace qrl
