#pragma once
// A section's heading in a window: a little space, the heading, and a line
// under it (the Block map, Terrains and Make tile set windows).
#include <imgui.h>

namespace qrl {

inline void SectionHeading(const char* text) {
  ImGui::Spacing();
  ImGui::TextUnformatted(text);
  ImGui::Separator();
}

}  // namespace qrl
