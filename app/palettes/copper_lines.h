#pragma once
// The lines the Copper window's items run: "Add", "Make gradient" and "Make
// wave" with its settings as copper.add's, copper.gradient's and
// copper.wave's arguments, a row's edit and its "x", and the machine's limit
// (appcmd/edit/copper_commands.cpp).
#include <cstdint>
#include <string>

namespace qrl {

struct CopperWindow;
struct CopperChange;

// The Copper window's add row: the kinds in its order, as copper.add names them.
inline constexpr const char* kCopperAddKinds[] = {"colour", "scroll_across", "scroll_down", "hide", "show"};

std::string CopperAddLine(const CopperWindow& window);
std::string CopperGradientLine(const CopperWindow& window);
std::string CopperWaveLine(const CopperWindow& window);
// Row `row` of the list (from 0, in line order) given the fields of `change`
// its kind has: its line, and a colour's number and colour, or a scroll's value.
std::string CopperRowLine(int32_t row, const CopperChange& change);
std::string CopperRemoveLine(int32_t row);
std::string CopperLimitLine(int32_t perLine);

}  // namespace qrl
