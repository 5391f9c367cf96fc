#pragma once
// What automapping keeps for the run of the program (none of it is saved):
// the rules map chosen in the Tiles panel, automapping while drawing, the
// last report and the generator that seeds each run. The runs themselves are
// App::RunAutomap (app/tilesets/automap.cpp); the rule engine is tileset/automap.h.
#include <cstdint>
#include <string>
#include <vector>

namespace qrl {

struct AutomapState {
  int32_t automapRulesMap = 0;       // session id of the rules map; 0 none
  bool automapWhileDrawing = false;  // apply the rules after every stroke on a map
  std::string automapReport;         // the last report or error, shown in the Tiles panel
  uint32_t automapSeed = 0;          // stepped once a run; the run's random seed
  // How long one run may take before it stops and puts the map back: the
  // Tiles panel's button and map.automap, and the run after a stroke.
  double timeLimitSeconds = 10;
  double whileDrawingLimitSeconds = 2;
};

// The report of a run: "3 rules, 5 matches, 12 cells changed." and its
// messages after it, each after a blank.
std::string AutomapReportText(int64_t rules, int64_t matches, int64_t cells, const std::vector<std::string>& messages);

}  // namespace qrl
