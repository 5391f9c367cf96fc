// Running a rules map over another open map (TileSetModule::RunAutomap): the rule
// layers and targets gathered from the two sessions, the engine of
// tileset/automap.h, then one undo step and the report.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/content_kind.h"
#include "app/maps/map_layers.h"
#include "app/maps/maps_module.h"
#include "app/module.h"
#include "tileset/automap.h"
#include "app/tilesets/tilesets_module.h"

namespace qrl {

std::string AutomapReportText(int64_t rules, int64_t matches, int64_t cells, const std::vector<std::string>& messages) {
  std::string text = std::to_string(rules) + (rules == 1 ? " rule, " : " rules, ") + std::to_string(matches) +
                     (matches == 1 ? " match, " : " matches, ") + std::to_string(cells) +
                     (cells == 1 ? " cell changed." : " cells changed.");
  for (const std::string& m : messages) text += " " + m;
  return text;
}

namespace {

// The refusal of a run of `rules` on `map`, or empty.
std::string AutomapSessionsError(const Session& map, const Session& rules) {
  if (&map == &rules) return "a map can't be its own rules map.";
  if (!map.Kind().Has(ContentPart::Map) || !rules.Kind().Has(ContentPart::Map)) return "both need to be tile maps.";
  return {};
}

// A run's whole input, copied out of the two sessions so that it can run on
// a thread of its own: the rules map's layers, properties and cell size, the
// map's target layers (their index in the map, name, locked flag and cells)
// and the seed.
struct AutomapJobInput {
  std::vector<MapLayerInfo> ruleRecords;
  std::vector<Property> properties;
  int32_t tileWidth = 8, tileHeight = 8;
  std::vector<int32_t> layers;
  std::vector<std::string> names;
  std::vector<TileMap> maps;
  std::vector<uint8_t> locked;
  AutomapRegion region;
  double seconds = 0;
  AutomapResult result;
};

// Takes a finished run into the map: its cells, one undo step, the report
// (kept in `automap`); an error in a warning box. Nothing when the map was
// closed meanwhile.
void FinishAutomapJob(const ModuleContext& context, AutomapState& automap, int32_t mapId,
                      AutomapJobInput& input) {
  Session* map = FindSession(context.Sessions(), mapId);
  if (!map || !map->Kind().Has(ContentPart::Map)) return;
  const AutomapResult& result = input.result;
  if (!result.error.empty()) {
    automap.automapReport = result.error;
    context.ShowWarning("Could not automap", result.error);
    return;
  }
  int64_t changedCells = 0;
  // One step of the map's layers, as a run inside a command makes.
  context.UndoAroundIf(cmd::UndoScope::MapLayers, map, "Automap", {}, [&] {
    for (int32_t t : result.changedTargets) {
      const int32_t layer = input.layers[size_t(t)];
      if (layer >= map->map->LayerCount()) continue;
      TileMap& grid = LayerTileMap(*map, layer);
      if (grid.width != input.maps[size_t(t)].width || grid.height != input.maps[size_t(t)].height) continue;
      grid.cells = std::move(input.maps[size_t(t)].cells);
      MarkMapLayerChanged(*map->map, layer, WholeMapLayer(*map->map, layer));
      changedCells = result.changedCells;
    }
    return changedCells > 0;
  });
  automap.automapReport = AutomapReportText(result.rules, result.matches, changedCells, result.messages);
  context.SetStatus("Automap: " + automap.automapReport);
}

}  // namespace

Session* TileSetModule::AutomapRulesFor(const Session& map) const {
  Session* rules = FindSession(context_.Sessions(), automap.automapRulesMap);
  return rules && rules->Kind().Has(ContentPart::Map) && rules != &map ? rules : nullptr;
}

void TileSetModule::RunAutomap(std::string& error, Session& map, Session& rules, std::optional<IntRect> rect,
                               bool quiet) {
  error = AutomapSessionsError(map, rules);
  if (!error.empty()) return;
  EnsureMapLayer(map);
  EnsureMapLayer(rules);

  std::vector<AutomapRuleLayer> ruleLayers;
  for (int32_t i = 0; i < int32_t(rules.map->layers.size()); ++i) {
    const MapLayerInfo& record = rules.map->layers[size_t(i)];
    ruleLayers.push_back(AutomapRuleLayer{record.name, &LayerTileMap(rules, i), &record});
  }

  std::vector<AutomapTarget> targets;
  std::vector<int32_t> targetLayers;
  for (int32_t i = 0; i < int32_t(map.map->layers.size()); ++i) {
    const MapLayerInfo& record = map.map->layers[size_t(i)];
    if (record.IsObjectLayer() || record.IsImageLayer() || record.shownMapId != 0) continue;
    targets.push_back(AutomapTarget{record.name, &LayerTileMap(map, i), record.locked});
    targetLayers.push_back(i);
  }

  automap.automapSeed = automap.automapSeed * 1664525u + 1013904223u;
  AutomapRegion region;
  region.seed = automap.automapSeed;
  const std::vector<Property>& properties = rules.Head().properties;
  if (rect && !rect->Empty()) {
    const double radiusValue = PropertyNumber(properties, "AutomappingRadius", 0);
    const int64_t radius = radiusValue >= 1 ? int64_t(std::min(radiusValue, 65536.0)) : 0;
    const auto grown = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2)); };
    region.x0 = grown(int64_t(rect->x0) - radius);
    region.y0 = grown(int64_t(rect->y0) - radius);
    region.x1 = grown(int64_t(rect->x1) + radius);
    region.y1 = grown(int64_t(rect->y1) + radius);
  }

  AutomapLimits limits;
  limits.seconds = quiet ? automap.whileDrawingLimitSeconds : automap.timeLimitSeconds;
  // One step of the map's layers when cells changed, whichever way the run
  // came (the command, a stroke while drawing): the engine leaves the map as
  // it was when it fails.
  AutomapResult result;
  context_.UndoAroundIf(cmd::UndoScope::MapLayers, &map, "Automap", {}, [&] {
    result = ApplyAutomapRules(ruleLayers, properties, rules.map->liveMap.tileWidth, rules.map->liveMap.tileHeight,
                               targets, region, limits);
    if (!result.error.empty()) return false;
    for (int32_t t : result.changedTargets) {
      const int32_t layer = targetLayers[size_t(t)];
      MarkMapLayerChanged(*map.map, layer, WholeMapLayer(*map.map, layer));
    }
    return result.changedCells > 0;
  });
  if (!result.error.empty()) {
    if (!quiet) automap.automapReport = result.error;
    error = result.error;
    return;
  }

  const std::string report = AutomapReportText(result.rules, result.matches, result.changedCells, result.messages);
  if (!quiet || result.changedCells > 0) automap.automapReport = report;
  if (!quiet) context_.SetStatus("Automap: " + report);
}

void TileSetModule::StartAutomapJob(Session& map, Session& rules) {
  if (const std::string error = AutomapSessionsError(map, rules); !error.empty()) {
    automap.automapReport = error;
    context_.ShowWarning("Could not automap", error);
    return;
  }
  EnsureMapLayer(map);
  EnsureMapLayer(rules);
  auto input = std::make_shared<AutomapJobInput>();
  input->ruleRecords = maps_.GatherMapLayers(rules);
  input->properties = rules.Head().properties;
  input->tileWidth = rules.map->liveMap.tileWidth;
  input->tileHeight = rules.map->liveMap.tileHeight;
  for (int32_t i = 0; i < int32_t(map.map->layers.size()); ++i) {
    const MapLayerInfo& record = map.map->layers[size_t(i)];
    if (record.IsObjectLayer() || record.IsImageLayer() || record.shownMapId != 0) continue;
    input->layers.push_back(i);
    input->names.push_back(record.name);
    input->maps.push_back(LayerTileMap(map, i));
    input->locked.push_back(record.locked ? 1 : 0);
  }
  automap.automapSeed = automap.automapSeed * 1664525u + 1013904223u;
  input->region.seed = automap.automapSeed;
  input->seconds = automap.timeLimitSeconds;
  const int32_t mapId = map.id;
  context_.StartJob("Automap", [this, input, mapId](Progress& progress) -> Finish {
    progress.SetStage("Applying the rules", 0, 1);
    std::vector<AutomapRuleLayer> ruleLayers;
    for (const MapLayerInfo& record : input->ruleRecords)
      ruleLayers.push_back(AutomapRuleLayer{record.name, &record.map, &record});
    std::vector<AutomapTarget> targets;
    for (size_t i = 0; i < input->maps.size(); ++i)
      targets.push_back(AutomapTarget{input->names[i], &input->maps[i], input->locked[i] != 0});
    AutomapLimits limits;
    limits.seconds = input->seconds;
    limits.cancel = &progress.stopAsked;
    input->result = ApplyAutomapRules(ruleLayers, input->properties, input->tileWidth, input->tileHeight, targets,
                                      input->region, limits);
    return [this, input, mapId] { FinishAutomapJob(context_, automap, mapId, *input); };
  });
}

}  // namespace qrl
