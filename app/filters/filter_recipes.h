#pragma once
// Filter recipes (a filter's settings kept under a name, Image > Recipes), the
// file they live in, and the colour look-up table chooser. Everything here
// runs without a window: the chooser asks through the App's dialog and message
// hooks, and the "Save recipe" popup (panels/filters/image_menu.cpp) only draws and
// calls SaveRecipeAs. Reading and writing the file and Repeat are the filter
// module's (FilterModule::LoadRecipes, SaveRecipes, RepeatLastFilter).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/filters/filter_state.h"

namespace qrl {

class FilterModule;

// "recipes.txt" in the user-data folder: UTF-8 text, the header line, then
// "name|settings" a line (the settings' text form, which keeps a look-up
// table's path but not its entries). Lines end in CR LF.
inline constexpr const char* kRecipesFileName = "recipes.txt";
inline constexpr const char* kRecipesHeader = "# Quorel filter recipes: name|settings";

// The recipes of a file's text, in order: each line (a CR before its LF
// dropped) that holds a "|" and whose text after the first "|" names a valid
// kind. Any other line is skipped; any bytes are read without harm.
std::vector<FilterRecipe> ParseRecipes(std::string_view text);
// The whole file's text: the header, then one line per recipe.
std::string RecipesText(const std::vector<FilterRecipe>& recipes);
// A typed name as a recipe keeps it: every "|" becomes "/".
std::string RecipeName(std::string_view typed);

// The popup's "Save": nothing when the name is empty (false). Otherwise the
// recipes are read first if they were not, the name is mended (RecipeName),
// the first recipe of that name takes a copy of the filter window's settings
// in its place (or a new one is added at the end), the file is written and
// the status line says so.
bool SaveRecipeAs(FilterModule& filters, std::string_view typed);
// Image > Recipes > a recipe: the filter window opened with its kind and its
// settings; a Colour look-up recipe reads its table again from its path, and
// when that fails a warning says so and the window stays open without one.
void ChooseRecipe(FilterModule& filters, size_t index);
// Image > Recipes > Delete > a recipe: removed, and the file written again.
void DeleteRecipe(FilterModule& filters, size_t index);

// Lets the user choose a ".cube" file (the App's Open dialog, starting at the
// settings' table) and loads its table into the settings, keeping its path.
// True when a table was loaded (the status line names it); false when the
// user cancelled, or when the file could not be read, with a warning box
// naming the file and why, and the settings as they were.
bool ChooseLutFile(FilterModule& filters, FilterSettings& settings);
// The name a look-up table is shown under: its file's name; "(a table kept in
// the picture)" for a table without a file; "No table chosen" for none.
std::string LutLabel(const FilterSettings& settings);

}  // namespace qrl
