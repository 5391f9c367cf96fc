#pragma once
// The lines the Copper window's "Add", "Make gradient" and "Make wave" run:
// its settings as copper.add's, copper.gradient's and copper.wave's
// arguments (appcmd/edit/copper_commands.cpp).
#include <string>

namespace qrl {

struct CopperWindow;

// The Copper window's add row: the kinds in its order, as copper.add names them.
inline constexpr const char* kCopperAddKinds[] = {"colour", "scroll_across", "scroll_down", "hide", "show"};

std::string CopperAddLine(const CopperWindow& window);
std::string CopperGradientLine(const CopperWindow& window);
std::string CopperWaveLine(const CopperWindow& window);

}  // namespace qrl
