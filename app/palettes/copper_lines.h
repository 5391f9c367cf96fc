#pragma once
// The lines the Copper window's "Make gradient" and "Make wave" run: its
// settings as copper.gradient's and copper.wave's arguments
// (appcmd/edit/copper_commands.cpp).
#include <string>

namespace qrl {

struct CopperWindow;

std::string CopperGradientLine(const CopperWindow& window);
std::string CopperWaveLine(const CopperWindow& window);

}  // namespace qrl
