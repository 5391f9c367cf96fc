// Filter recipes, Repeat and the look-up table chooser. See
// app/filters/filter_recipes.h.
#include "app/filters/filter_recipes.h"

#include <string>

#include "app/module.h"
#include "app/paint_tools.h"
#include "app/session.h"
#include "app/filters/filter_module.h"
#include "app/window_hooks.h"
#include "app/content_kind.h"
#include "filters/cube_lut.h"
#include "app/file_type.h"
#include "platform/folders.h"
#include "platform/safe_file.h"

namespace qrl {

namespace {

// Turns a list of recipes into text and back, and ties that text to the filter module's window
// state. Loading, saving and deleting work on one shared list, state.recipes, and SaveRecipes
// writes that whole list over the file. The list must therefore be loaded before it is saved, or
// the recipes in the file would be lost; SaveRecipeAs sees to this through recipesLoaded.
// ChooseRecipe and DeleteRecipe take an index into the list as it stands. ChooseRecipe and Repeat
// open the filter window first and then put the kept settings into it.
std::filesystem::path RecipesPath() { return UserDataDir() / kRecipesFileName; }

// The last part of a path, after its last "\" or "/".
std::string LastPart(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  // A path that ends in a separator gives an empty name.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::vector<FilterRecipe> ParseRecipes(std::string_view text) {
  std::vector<FilterRecipe> recipes;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // The last line may have no LF. The text is then emptied by hand, because npos + 1 wraps to 0
    // and substr(0) would give the same line for ever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t bar = line.find('|');
    if (line.empty() || bar == std::string_view::npos) continue;
    FilterSettings settings;
    // The header has a bar too, so it gets this far; it is dropped here because "settings" names
    // no kind.
    if (!FilterSettingsFromText(std::string(line.substr(bar + 1)), settings)) continue;
    recipes.push_back({std::string(line.substr(0, bar)), std::move(settings)});
  }
  return recipes;
}

std::string RecipesText(const std::vector<FilterRecipe>& recipes) {
  std::string text = std::string(kRecipesHeader) + "\r\n";
  for (const FilterRecipe& r : recipes) text += r.name + "|" + FilterSettingsToText(r.settings) + "\r\n";
  return text;
}

std::string RecipeName(std::string_view typed) {
  std::string name(typed);
  // A bar left in the name would end it early on reading: "Warm|Cool" would come back as "Warm",
  // with "Cool" at the head of its settings.
  for (char& c : name)
    if (c == '|') c = '/';
  return name;
}

void FilterModule::LoadRecipes() {
  // Set before the read, so a missing file also counts as loaded, with an empty list, and callers
  // that test the flag don't read again.
  state.recipesLoaded = true;
  state.recipes.clear();
  std::string text, error;
  if (ReadTextFile(RecipesPath(), text, error)) state.recipes = ParseRecipes(text);
}

// Written through the safe writer, so that a write cut short leaves the old
// recipes whole; a file that cannot be written keeps its old contents, and
// nothing is reported.
void FilterModule::SaveRecipes() {
  std::string error;
  WriteFileSafely(RecipesPath(), RecipesText(state.recipes), error);
}

void FilterModule::RepeatLastFilter(bool withOptions) {
  if (!state.hasLastFilter || !context_.ActiveView() || tools_.strokeActive) return;
  if (!FrontWith(context_, ContentPart::Pixels)) return;
  const FilterSettings settings = state.lastFilterSettings;
  OpenFilterWindow(settings.kind);
  // The window may not have opened; without this check the kept settings would be applied with no
  // window behind them.
  if (!state.filterOpen) return;
  state.filterSettings = settings;
  if (!withOptions) ApplyCurrentFilter();
}

bool SaveRecipeAs(FilterModule& filters, std::string_view typed) {
  if (typed.empty()) return false;
  FilterWindowState& f = filters.state;
  if (!f.recipesLoaded) filters.LoadRecipes();
  // Mended before the search, so "Warm|Cool" typed twice finds the "Warm/Cool" already kept and
  // replaces it.
  const std::string name = RecipeName(typed);
  bool replaced = false;
  for (FilterRecipe& r : f.recipes)
    if (r.name == name) {
      r.settings = f.filterSettings;
      replaced = true;
      break;
    }
  if (!replaced) f.recipes.push_back({name, f.filterSettings});
  filters.SaveRecipes();
  filters.Context().SetStatus("Saved the recipe \"" + name + "\". Image > Recipes applies it again.");
  return true;
}

void ChooseRecipe(FilterModule& filters, size_t index) {
  FilterWindowState& f = filters.state;
  if (index >= f.recipes.size()) return;
  const FilterSettings settings = f.recipes[index].settings;
  filters.OpenFilterWindow(settings.kind);
  f.filterSettings = settings;
  if (settings.kind != int32_t(FilterKind::ColourLookUp) || !settings.lutdata.empty() || settings.lut.empty()) return;
  // The path comes from the recipes file, so it is read under the rule for
  // paths in settings text: a table chosen in this run or one in the
  // look-up-table folder.
  std::string error;
  if (!LoadRequestedCubeFile(settings.lut, f.filterSettings, error))
    filters.Context().ShowWarning("Couldn't read the look-up table",
                    LutLabel(settings) + ": " + error + "\nChoose the file again in the filter window.");
}

void DeleteRecipe(FilterModule& filters, size_t index) {
  FilterWindowState& f = filters.state;
  if (index >= f.recipes.size()) return;
  // Later recipes move down by one, so an index taken before the call may now mean another recipe.
  f.recipes.erase(f.recipes.begin() + std::ptrdiff_t(index));
  filters.SaveRecipes();
}

bool ChooseLutFile(FilterModule& filters, FilterSettings& settings) {
  std::string path = settings.lut;
  // An App without a dialog hook is treated like a cancelled dialog.
  if (!filters.Context().Hooks().openFileDialog ||
      !filters.Context().Hooks().openFileDialog("Choose a colour look-up table",
                          {{"Look-up tables (*.cube)", "*.cube"}, {"All files (*.*)", "*.*"}}, path))
    return false;
  RememberChosenLut(path);
  // The file is read into a copy, so a failed read leaves the caller's settings untouched.
  FilterSettings loaded = settings;
  std::string error;
  if (!LoadCubeFile(path, loaded, error)) {
    filters.Context().ShowWarning("Couldn't read the look-up table", LastPart(path) + ": " + error);
    return false;
  }
  settings = std::move(loaded);
  filters.Context().SetStatus("Look-up table " + LutLabel(settings) + ": " + std::to_string(settings.lutsize) +
                " steps a channel.");
  return true;
}

std::string LutLabel(const FilterSettings& settings) {
  if (!settings.lut.empty()) return LastPart(settings.lut);
  return settings.lutsize > 0 ? "(a table kept in the picture)" : "No table chosen";
}


}  // namespace qrl
