#pragma once
#include <string>
#include <vector>

namespace qrl {

// One built-in example script: its menu group, its title (unique, so also
// its key), its Luau source (comment lines first, ended by a line feed), and
// whether it works on a tile map in front.
struct ScriptExample {
  std::string group;
  std::string title;
  std::string source;
  bool needsMap = false;
};

// The examples in their fixed order, groups together.
const std::vector<ScriptExample>& ScriptExamples();
// The example games over a tile map, in their order within "Events and games".
const std::vector<ScriptExample>& GameExamples();

}  // namespace qrl
