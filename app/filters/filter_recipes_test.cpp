// Filter recipes and their file, Repeat, the Image menu's filter entries and
// the look-up table chooser, on an App without a window whose user-data
// folder is the test's own.
#include "app/filters/filter_module.h"
#include "app/filters/filter_recipes.h"
#include "filters/cube_lut.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "app/content_kind.h"
#include "app/menu_items.h"
#include "app/shortcut_keys.h"
#include "app/tests/headless_app.h"
#include "document/colour_modes.h"
#include "document/tests/test_pictures.h"
#include "app/file_type.h"
#include "platform/folders.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// Checks the recipes' text form on its own, then saving, Repeat, the Image menu and look-up tables
// on an App without a window. The fixture points XDG_DATA_HOME at a folder of its own before it
// makes the App, so files are really written and read back there, and it puts the variable back
// afterwards. Tests often set the shared filter window state directly and then act through a menu
// entry, a shortcut or a module call. Menus are built afresh at each lookup, so an entry shows the
// state at that moment.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces what the file held. The stream closes on return, so the bytes can be read straight
// after the call; binary mode keeps CR LF as given.
void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

FilterSettings Kind(int32_t kind) { return FilterSettings::ForKind(kind); }

// A palette picture with a view, the user-data folder a fresh one of the
// test's own, and every warning box kept.
class Recipes : public ::testing::Test {
 protected:
  Recipes() {
    // The process id keeps test processes that run at the same time out of one another's folders.
    // An earlier process may have had the same id, so what it left is removed first.
    folder_ = fs::temp_directory_path() / ("quorel_recipes_test_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const char* old = std::getenv("XDG_DATA_HOME");
    had_ = old != nullptr;
    // Copied before setenv, which may make the pointer from getenv invalid. had_ tells a variable
    // that was unset from one that was set but empty, so the destructor can bring back either
    // state.
    if (had_) old_ = old;
    setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    // Made after the variable is set, so that the App finds the test's folder and not the user's
    // own recipes.
    app.reset(new testing::HeadlessApp(testing::NoSettingsNoCanvas()));
    app->app.shell.hooks.showMessage = [this](App::MessageKind, const std::string& caption, const std::string& text) {
      boxes.push_back(caption + ": " + text);
    };
    app->Open(testing::PalettePicture(8, 6, {{0, 0, 0}, {255, 255, 255}, {200, 0, 0}}));
  }
  ~Recipes() override {
    // The App goes first, while its folder and the variable are still in place, and before the
    // members its message hook reaches through "this".
    app.reset();
    if (had_)
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    // With an error code, a folder that can't be removed doesn't throw; an exception leaving a
    // destructor would end the whole test run.
    std::error_code ec;
    fs::remove_all(folder_, ec);
  }

  App& a() { return app->app; }
  FilterWindowState& f() { return app->app.filtering->state; }
  fs::path File() const { return UserDataDir() / kRecipesFileName; }
  // The result points into menus_, which the next call replaces, so a pointer from an earlier call
  // must not be used after it. Call again after a change of state too: an entry already fetched
  // keeps its old label and tick.
  const MenuEntry* Entry(const std::string& label, bool prefix = false) {
    menus_ = MainMenus(a());
    return FindMenuEntry(menus_, "Image", label, prefix);
  }
  // A tile map made the active canvas.
  void OpenTileMap() {
    app->Open(testing::PalettePicture(8, 6, {{0, 0, 0}, {255, 255, 255}}));
    app->session->SetKind(MapContent());
  }

  std::unique_ptr<testing::HeadlessApp> app;
  std::vector<std::string> boxes;

 private:
  fs::path folder_;
  bool had_ = false;
  std::string old_;
  std::vector<Menu> menus_;
};

// ---- The file -----------------------------------------------------------

TEST(RecipesFile, KeepsTheLinesThatNameAValidKindAndDropsTheRest) {
  FilterSettings warm = Kind(2);
  warm.a = 20;
  const std::string warmLine = "Warm|" + FilterSettingsToText(warm);
  // Where a bad line is paired with the Warm line, the good line comes after it, so a parser that
  // gave up at the first bad line would fail. In the case of the lone CR, the final "\r" has no LF
  // after it and still counts as an empty line.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> names;
  } cases[] = {
      {"the Warm line", warmLine + "\r\n", {"Warm"}},
      {"the header is skipped", std::string(kRecipesHeader) + "\r\n" + warmLine + "\r\n", {"Warm"}},
      {"no bar", "Warm " + FilterSettingsToText(warm) + "\n" + warmLine, {"Warm"}},
      {"kind 99", "Odd|kind=99 a=20\n" + warmLine, {"Warm"}},
      {"no kind", "Odd|a=20 b=3\n" + warmLine, {"Warm"}},
      {"empty lines and a lone CR", "\n\r\n\n" + warmLine + "\n\r", {"Warm"}},
      {"the first bar ends the name", "A|kind=7 x=|y\n", {"A"}},
      {"an empty name", "|kind=4\n", {""}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<FilterRecipe> read = ParseRecipes(c.text);
    std::vector<std::string> names;
    for (const FilterRecipe& r : read) names.push_back(r.name);
    EXPECT_EQ(names, c.names);
    // Names alone would not show that the settings came through, so the Warm recipe is compared
    // whole, with its a of 20.
    for (const FilterRecipe& r : read)
      if (r.name == "Warm") {
        EXPECT_EQ(r.settings, warm);
      }
  }
}

// What is written reads back as the same recipes, in order (a table's entries
// aside: only its path is kept).
TEST(RecipesFile, WrittenRecipesReadBackEqual) {
  std::vector<FilterRecipe> recipes;
  FilterSettings levels = Kind(15);
  // Values such as 12.5 and 80.25 are exact in a float, so a short decimal text can carry them
  // without loss and they can be compared for equality.
  levels.inblack = 12.5f, levels.inwhite = 240, levels.channel = 2, levels.range = true, levels.first = 3;
  FilterSettings curves = Kind(16);
  curves.curve = {0, 10, 64, 80.25f, 255, 250};
  FilterSettings replace = Kind(17);
  replace.replace = {1, 2, 3, 0};
  FilterSettings lut = Kind(29);
  // The space, "%" and "=" in this path also have a meaning in the settings text, where
  // "key=value" pairs stand apart by spaces; the path must come back unchanged all the same.
  lut.lut = "/home/someone/My looks/100% warm=yes.cube";
  FilterSettings blur = Kind(7);
  // The seed is above 2147483647, so reading it as a signed 32-bit number would fail here.
  blur.a = 3.5f, blur.dither = 2, blur.strength = 0.25f, blur.mix = 0.5f, blur.seed = 4000000000u;
  // Two recipes named "Swap" and one without a name: the file neither joins twins nor drops an
  // empty name, and the order stays. Replacing by name is left to SaveRecipeAs.
  recipes = {{"Levels, soft", levels}, {"Curves ÿ é 字", curves}, {"Swap", replace}, {"Film", lut},
             {"Swap", blur}, {"", Kind(38)}};
  const std::string text = RecipesText(recipes);
  EXPECT_EQ(text.substr(0, text.find("\r\n") + 2), std::string(kRecipesHeader) + "\r\n");
  const std::vector<FilterRecipe> back = ParseRecipes(text);
  ASSERT_EQ(back.size(), recipes.size());
  for (size_t i = 0; i < back.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back[i].name, recipes[i].name);
    EXPECT_EQ(back[i].settings, recipes[i].settings);
  }
  EXPECT_EQ(RecipesText(back), text);

  // A table of 2 steps has 2 x 2 x 2 = 8 points of three channels, hence 24 numbers. Filling in
  // the table must not change the text, which is compared with that of the same recipe without
  // one.
  lut.lutsize = 2;
  lut.lutdata.assign(24, 7);
  lut.lutstamp = 9;
  EXPECT_EQ(RecipesText({{"Film", lut}}), RecipesText({{"Film", recipes[3].settings}}));
}

// Bytes of any kind read without harm: every recipe read names a valid kind
// and holds no bar or line break in its name.
TEST(RecipesFile, AnyBytesReadWithoutHarm) {
  // A fixed seed, and plain remainders instead of a library distribution, give the same texts in
  // each run, so a failure can be repeated.
  std::mt19937 random(5);
  // Fragments of real settings text, some cut short or out of range, get further into the reader
  // than pure noise would. The zero byte needs the counted constructor, since a string made from
  // the literal "\0" would be empty.
  const std::string pieces[] = {"|", "\n", "\r", "kind=", "kind=7", "kind=29 lut=%", "a=", "curve=", "replace=1,",
                                "=", " ", "99999999999", "-1", "\xff", std::string(1, '\0'), "%zz", "lut="};
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const int n = int(random() % 60);
    // About two parts in three are fragments and the rest single bytes of any value, up to 59
    // parts a text.
    for (int i = 0; i < n; ++i)
      text += random() % 3 ? pieces[random() % std::size(pieces)] : std::string(1, char(random() % 256));
    SCOPED_TRACE(text);
    for (const FilterRecipe& r : ParseRecipes(text)) {
      EXPECT_GE(r.settings.kind, 0);
      EXPECT_LT(r.settings.kind, kFilterKindCount);
      // A CR is not looked for, because one in the middle of a name stays: ParseRecipes drops just
      // the one at the end of a line.
      EXPECT_EQ(r.name.find_first_of("|\n"), std::string::npos);
    }
  }
}

TEST_F(Recipes, SavedAndLoadedThroughTheUserDataFolder) {
  EXPECT_FALSE(f().recipesLoaded);
  a().filtering->LoadRecipes();  // no file yet
  EXPECT_TRUE(f().recipesLoaded);
  EXPECT_TRUE(f().recipes.empty());

  FilterSettings sepia = Kind(26);
  sepia.a = 40;
  f().recipes = {{"Old photo", sepia}, {"Blur", Kind(7)}};
  a().filtering->SaveRecipes();
  // Compared byte for byte, so the header and the CR LF line ends are checked as well.
  EXPECT_EQ(ReadAll(File()), RecipesText(f().recipes));
  f().recipes.clear();
  a().filtering->LoadRecipes();
  ASSERT_EQ(f().recipes.size(), 2u);
  EXPECT_EQ(f().recipes[0].name, "Old photo");
  EXPECT_EQ(f().recipes[0].settings, sepia);

  // A file of random bytes loads without a crash.
  std::mt19937 random(11);
  // 70000 random bytes hold about 270 LFs and as many bars, so a good number of lines have a bar
  // and reach the settings reader. How many recipes come out is not checked.
  std::string junk(70000, 0);
  for (char& c : junk) c = char(random() % 256);
  WriteAll(File(), junk);
  a().filtering->LoadRecipes();
  EXPECT_TRUE(f().recipesLoaded);
}

// ---- The "Save recipe" popup's Save -------------------------------------

TEST_F(Recipes, SavingMendsTheNameAndReplacesARecipeOfTheSameNameInPlace) {
  FilterSettings first = Kind(3), second = Kind(7);
  f().recipes = {{"Posterised", first}, {"Blurred", second}, {"Posterised", second}};
  a().filtering->SaveRecipes();
  // The list in memory is emptied while the file keeps three recipes, as when a run has not read
  // them yet. Were the file not read before saving, it would be written over with a single recipe.
  f().recipes.clear();
  f().recipesLoaded = false;

  // An empty name does nothing: not even the list is read.
  f().filterSettings = Kind(26);
  EXPECT_FALSE(SaveRecipeAs(*a().filtering, ""));
  EXPECT_FALSE(f().recipesLoaded);
  EXPECT_TRUE(a().shell.status.text.empty());

  // The list is read first, so the recipes in the file stay.
  f().filterSettings.a = 55;
  EXPECT_TRUE(SaveRecipeAs(*a().filtering, "Posterised"));
  ASSERT_EQ(f().recipes.size(), 3u);
  EXPECT_EQ(f().recipes[0].settings, f().filterSettings);  // the first of that name, in its place
  // The second "Posterised" keeps its blur, since the search stops at the first match.
  EXPECT_EQ(f().recipes[2].settings, second);
  EXPECT_EQ(a().shell.status.text, "Saved the recipe \"Posterised\". Image > Recipes applies it again.");
  EXPECT_EQ(ReadAll(File()), RecipesText(f().recipes));  // whole, header first

  EXPECT_TRUE(SaveRecipeAs(*a().filtering, "Warm|Cool"));
  ASSERT_EQ(f().recipes.size(), 4u);
  EXPECT_EQ(f().recipes.back().name, "Warm/Cool");
  EXPECT_EQ(ParseRecipes(ReadAll(File())).back().name, "Warm/Cool");
  EXPECT_EQ(RecipeName("a|b|c"), "a/b/c");
}

// ---- Repeat ---------------------------------------------------------------

TEST_F(Recipes, RepeatRunsTheLastFilterAgainOnlyWhenThereIsOne) {
  a().filtering->RepeatLastFilter(true);  // nothing applied yet
  EXPECT_FALSE(f().filterOpen);

  FilterSettings blur = Kind(7);
  blur.a = 3.5f;
  // The last filter is set by hand, so this part doesn't depend on applying one.
  f().lastFilterSettings = blur;
  f().hasLastFilter = true;
  // The same call is made during a stroke and after it. It opens the window just the second time,
  // which shows that the stroke alone held it back.
  a().strokes->tools.strokeActive = true;
  a().filtering->RepeatLastFilter(true);
  EXPECT_FALSE(f().filterOpen);
  a().strokes->tools.strokeActive = false;

  a().filtering->RepeatLastFilter(true);  // with options: the window stays open with them
  EXPECT_TRUE(f().filterOpen);
  EXPECT_EQ(f().filterSettings, blur);
  f().filterOpen = false;

  // Without options the window is still opened on the way: RepeatLastFilter opens it, puts the
  // settings in and applies them, and applying closes it.
  a().filtering->RepeatLastFilter(false);  // at once: applied, and the window closed again
  EXPECT_FALSE(f().filterOpen);

  // There is still a last filter here, but the canvas in front is no longer one of pixels, so the
  // FrontWith check stops the call.
  OpenTileMap();
  a().filtering->RepeatLastFilter(true);
  EXPECT_FALSE(f().filterOpen);
}

// ---- The Image menu -------------------------------------------------------

TEST_F(Recipes, EveryFilterEntryOpensTheWindowWithItsKind) {
  // The kinds are written as plain numbers on purpose of the check: the recipes file keeps them as
  // "kind=7", so a renumbered kind would change what saved recipes mean, and would fail here. Kind
  // 29 is not in the table because its entry asks for a file first; the chooser's test covers it.
  const struct {
    const char* label;
    int32_t kind;
  } entries[] = {
      {"Brightness and contrast...", 0}, {"Hue and saturation...", 1}, {"Colour balance...", 2},
      {"Posterise...", 3}, {"Invert...", 4}, {"Greyscale...", 5}, {"Fit to palette (dither)...", 6},
      {"Levels...", 15}, {"Curves...", 16}, {"Replace colours...", 17}, {"Gradient map...", 18},
      {"Exposure...", 21}, {"White balance...", 22}, {"Vibrance...", 23}, {"Shadows and highlights...", 24},
      {"Split toning...", 25}, {"Sepia...", 26}, {"Duotone...", 27}, {"Selective colour...", 28},
      {"Film grain...", 30}, {"Vignette...", 31}, {"Blur...", 7}, {"Sharpen...", 8}, {"Noise...", 9},
      {"Pixelate...", 10}, {"Smooth, keeping edges...", 32}, {"Oil paint...", 33}, {"Toon (cel shading)...", 34},
      {"Pencil or ink sketch...", 35}, {"Halftone...", 36}, {"Posterise smoothly...", 37},
      {"Punch for few colours...", 38}, {"Outline...", 11}, {"Drop shadow...", 12}, {"Auto-shade...", 20},
      {"Clean up stray pixels...", 13}, {"Grow or shrink...", 14}, {"Rotate (clean)...", 19},
  };
  for (const auto& e : entries) {
    SCOPED_TRACE(e.label);
    // Closed before each entry, so neither the open window nor the tick can be left over from the
    // entry before.
    f().filterOpen = false;
    const MenuEntry* entry = Entry(e.label);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->Enabled());
    EXPECT_FALSE(entry->ticked);
    ASSERT_TRUE(RunMenuEntry(a(), "Image", e.label));
    EXPECT_TRUE(f().filterOpen);
    EXPECT_EQ(f().filterSettings.kind, e.kind);
    EXPECT_TRUE(Entry(e.label)->ticked);  // ticked while the window shows it
    // One entry is compared with another, to show that the tick follows the window's kind and not
    // merely that a window is open.
    if (e.kind == 26) {
      EXPECT_FALSE(Entry("Vignette...")->ticked);
    }
  }
}

// Which entries a canvas allows: the colour-number filters, Repeat and Recipes
// need a palette picture; every filter needs a picture.
TEST_F(Recipes, EntriesFollowTheCanvas) {
  // These are looked up by the start of their label, because the first Repeat entry ends in the
  // last filter's name, as in "Repeat Blur".
  const char* paletteOnly[] = {"Replace colours...", "Gradient map...", "Outline...", "Drop shadow...",
                               "Auto-shade...", "Clean up stray pixels...", "Grow or shrink...", "Rotate (clean)...",
                               "Repeat ", "Repeat with options...", "Recipes"};
  const char* anyPicture[] = {"Adjust colours", "Photo", "Filters", "Artistic", "Pixel art", "Blur...",
                              "Sepia...", "Colour look-up (.cube)...", "Punch for few colours..."};
  // Without a last filter the Repeat entries would be disabled on any canvas, and the checks below
  // could not show the effect of the canvas.
  f().lastFilterSettings = Kind(7);
  f().hasLastFilter = true;
  for (const char* label : paletteOnly) EXPECT_TRUE(Entry(label, true)->Enabled()) << label;

  // The picture keeps its pixels but loses its palette, so the two lists part here; on the tile
  // map further down both are disabled.
  ToTrueColour(app->doc());
  EXPECT_EQ(MainMenus(a())[5].entries.front().label, "(True colour: those about colour numbers need a palette.)");
  for (const char* label : paletteOnly) EXPECT_FALSE(Entry(label, true)->Enabled()) << label;
  for (const char* label : anyPicture) EXPECT_TRUE(Entry(label)->Enabled()) << label;

  OpenTileMap();
  for (const char* label : paletteOnly) EXPECT_FALSE(Entry(label, true)->Enabled()) << label;
  for (const char* label : anyPicture) EXPECT_FALSE(Entry(label)->Enabled()) << label;
  EXPECT_EQ(MainMenus(a())[5].name, "Image");
}

// A made-up key press: pressed says yes for the one key asked about, whatever its second argument.
// The key is captured by value because the function outlives this call.
KeyInput Ctrl(int32_t key, bool shift) {
  KeyInput k;
  k.ctrl = true;
  k.shift = shift;
  k.pressed = [key](int32_t asked, bool) { return asked == key; };
  return k;
}

TEST_F(Recipes, RepeatEntriesNameTheLastFilterAndAnswerTheirKeys) {
  const MenuEntry* repeat = Entry("Repeat ", true);
  ASSERT_NE(repeat, nullptr);
  EXPECT_EQ(repeat->label, "Repeat last filter");
  EXPECT_EQ(repeat->shortcut, "Ctrl+F");
  EXPECT_FALSE(repeat->Enabled());
  EXPECT_EQ(Entry("Repeat with options...")->shortcut, "Ctrl+Shift+F");
  EXPECT_FALSE(Entry("Repeat with options...")->Enabled());
  // Nothing has been applied yet, so the key must leave the window closed.
  RunShortcuts(a(), Ctrl('f', false));
  EXPECT_FALSE(f().filterOpen);

  // Blur applied.
  ASSERT_TRUE(RunMenuEntry(a(), "Image", "Blur..."));
  // Set away from what the window opened with, so the checks below can tell the settings that were
  // applied from a fresh Blur.
  f().filterSettings.a = 2.5f;
  a().filtering->ApplyCurrentFilter();
  ASSERT_TRUE(f().hasLastFilter);
  // Fetched again, as the menu built before the filter was applied still says "Repeat last
  // filter".
  repeat = Entry("Repeat ", true);
  EXPECT_EQ(repeat->label, "Repeat Blur");
  EXPECT_TRUE(repeat->Enabled());
  EXPECT_TRUE(Entry("Repeat with options...")->Enabled());

  EXPECT_TRUE(RunShortcuts(a(), Ctrl('f', true)));
  EXPECT_TRUE(f().filterOpen);
  EXPECT_EQ(f().filterSettings.kind, 7);
  EXPECT_EQ(f().filterSettings.a, 2.5f);
  // Closed by hand, because repeating with options leaves the window open.
  f().filterOpen = false;
  EXPECT_TRUE(RunShortcuts(a(), Ctrl('f', false)));
  EXPECT_FALSE(f().filterOpen);  // applied at once
  EXPECT_EQ(f().lastFilterSettings.a, 2.5f);
}

TEST_F(Recipes, RecipesSubmenuListsChoosesAndDeletes) {
  EXPECT_FALSE(f().recipesLoaded);
  // The fresh folder has no recipes file, so building the menu loads an empty list and the submenu
  // holds one line of text.
  const MenuEntry* recipes = Entry("Recipes");
  EXPECT_TRUE(f().recipesLoaded);  // read when the menu was made
  ASSERT_EQ(recipes->children.size(), 1u);
  EXPECT_EQ(recipes->children[0].kind, MenuEntry::Kind::Text);
  EXPECT_EQ(recipes->children[0].label, "None yet: use \"Save as recipe...\" in a filter's panel.");

  FilterSettings a1 = Kind(26), a2 = Kind(3);
  a1.a = 30;
  a2.n = 5;
  // Twins by name but not by settings: the actions must go by position. A search by name would
  // choose or delete the wrong one.
  f().recipes = {{"Twin", a1}, {"Twin", a2}};
  recipes = Entry("Recipes");
  ASSERT_EQ(recipes->children.size(), 3u);
  EXPECT_EQ(recipes->children[0].id, "0");
  EXPECT_EQ(recipes->children[1].id, "1");
  // Delete comes after the recipes, so with two of them it is child 2. Its entry for index 1 has
  // the id "1001", apart from the "1" of the entry that chooses the same recipe.
  const MenuEntry& remove = recipes->children[2];
  EXPECT_EQ(remove.label, "Delete");
  ASSERT_EQ(remove.children.size(), 2u);
  EXPECT_EQ(remove.children[1].label, "Twin");
  EXPECT_EQ(remove.children[1].id, "1001");

  recipes->children[1].action(a());  // the second "Twin"
  EXPECT_TRUE(f().filterOpen);
  EXPECT_EQ(f().filterSettings, a2);

  // Index 0 goes and the second twin moves into its place, so a2 is what must be left in the list.
  Entry("Recipes")->children[2].children[0].action(a());  // Delete > the first "Twin"
  ASSERT_EQ(f().recipes.size(), 1u);
  EXPECT_EQ(f().recipes[0].settings, a2);
  EXPECT_EQ(ParseRecipes(ReadAll(File())).size(), 1u);
}

// ---- Look-up tables ---------------------------------------------------------

std::string CubeText() {
  // The smallest useful table, in which each corner maps to itself. Red changes fastest, as the
  // .cube format asks: "0 0 0", "1 0 0", "0 1 0" and so on, eight lines in all.
  std::string t = "LUT_3D_SIZE 2\n";
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r) t += std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\n";
  return t;
}

TEST(LutLabel, NamesTheFileOrWhatIsKept) {
  // A path comes before a size: "cool.cube" is shown although lutsize is 33. The size decides the
  // label when there is no path.
  struct Case {
    std::string lut;
    int32_t lutsize;
    const char* label;
  } cases[] = {
      {"C:\\Looks\\Film\\warm.cube", 0, "warm.cube"},
      {"/home/someone/luts/cool.cube", 33, "cool.cube"},
      {"mixed/a\\b.cube", 0, "b.cube"},
      {"", 17, "(a table kept in the picture)"},
      {"", 0, "No table chosen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lut);
    FilterSettings s = Kind(29);
    s.lut = c.lut;
    s.lutsize = c.lutsize;
    EXPECT_EQ(LutLabel(s), c.label);
  }
}

TEST_F(Recipes, ChoosingATableAsksLoadsAndSaysWhatHappened) {
  const fs::path good = UserDataDir() / "good.cube", bad = UserDataDir() / "bad.cube";
  WriteAll(good, CubeText());
  WriteAll(bad, "not a table\n");
  // The dialog's answers, used up one at a time from the front. With none left the dialog counts
  // as cancelled.
  std::vector<std::string> answers;
  std::string title, startedAt;
  std::vector<FileType> types;
  a().shell.hooks.openFileDialog = [&](const std::string& t, const std::vector<FileType>& ty, std::string& path) {
    // The path is noted before it is overwritten, since the same string carries the starting place
    // in and the answer out.
    title = t, types = ty, startedAt = path;
    if (answers.empty()) return false;
    path = answers.front();
    answers.erase(answers.begin());
    return !path.empty();
  };

  FilterSettings s = Kind(29);
  s.lut = "/somewhere/else/old.cube";
  const FilterSettings before = s;
  EXPECT_FALSE(ChooseLutFile(*a().filtering, s));  // cancelled
  EXPECT_EQ(s, before);
  EXPECT_EQ(title, "Choose a colour look-up table");
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0].label, "Look-up tables (*.cube)");
  EXPECT_EQ(types[0].patterns, "*.cube");
  EXPECT_EQ(types[1].label, "All files (*.*)");
  EXPECT_EQ(types[1].patterns, "*.*");
  EXPECT_EQ(startedAt, "/somewhere/else/old.cube");

  answers = {bad.string()};
  EXPECT_FALSE(ChooseLutFile(*a().filtering, s));
  EXPECT_EQ(s, before);
  ASSERT_EQ(boxes.size(), 1u);
  // rfind at position 0 asks whether the text starts this way. The reader's own reason follows and
  // is left open.
  EXPECT_EQ(boxes[0].rfind("Couldn't read the look-up table: bad.cube: ", 0), 0u) << boxes[0];

  answers = {good.string()};
  EXPECT_TRUE(ChooseLutFile(*a().filtering, s));
  EXPECT_TRUE(s.HasLut());
  EXPECT_EQ(s.lut, good.string());
  EXPECT_EQ(a().shell.status.text, "Look-up table good.cube: 2 steps a channel.");

  // The menu's entry: a table first, then the window with it; nothing opens
  // when the dialog is cancelled.
  ASSERT_TRUE(RunMenuEntry(a(), "Image", "Colour look-up (.cube)..."));
  // The answers are used up by now, so the dialog is cancelled. The entry did run, which is why
  // RunMenuEntry still gives true.
  EXPECT_FALSE(f().filterOpen);
  answers = {good.string()};
  ASSERT_TRUE(RunMenuEntry(a(), "Image", "Colour look-up (.cube)..."));
  ASSERT_TRUE(f().filterOpen);
  EXPECT_EQ(f().filterSettings.kind, 29);
  // Two reads of the same file give the same stamp, so it is not a count of loads.
  EXPECT_EQ(f().filterSettings.lutstamp, s.lutstamp);
  EXPECT_EQ(f().filterSettings.lutdata, s.lutdata);
  EXPECT_EQ(f().filterSettings.lut, good.string());
  EXPECT_TRUE(Entry("Colour look-up (.cube)...")->ticked);
}

// A recipe whose table's file moved: a warning, and the window open with the
// recipe's settings but no table.
TEST_F(Recipes, ARecipeWhoseTableMovedWarnsAndLeavesTheWindowOpen) {
  // Inside the look-up-table folder, so the path itself is allowed; the read fails because "gone"
  // has not been made yet.
  const fs::path moved = LutFolder() / "gone" / "moved.cube";
  FilterSettings look = Kind(29);
  look.a = 60;
  look.lut = moved.string();
  f().recipes = {{"Look", look}};
  // Without this, building the menu would load the recipes file and replace the list set above.
  f().recipesLoaded = true;
  Entry("Recipes")->children[0].action(a());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Couldn't read the look-up table: moved.cube: ", 0), 0u) << boxes[0];
  // 44 is the length of the closing sentence, 43 characters, and the LF before it.
  EXPECT_EQ(boxes[0].substr(boxes[0].size() - 44), "\nChoose the file again in the filter window.");
  EXPECT_TRUE(f().filterOpen);
  // The failed read changes nothing: the a of 60 and the path are still there, so the label can
  // name the missing file.
  EXPECT_EQ(f().filterSettings, look);
  EXPECT_FALSE(f().filterSettings.HasLut());
  EXPECT_EQ(LutLabel(f().filterSettings), "moved.cube");

  // Once the file is back the recipe reads its table again.
  boxes.clear();
  fs::create_directories(moved.parent_path());
  WriteAll(moved, CubeText());
  // Choosing again copies the recipe afresh and then reads the path. The recipe itself was not
  // changed by the failure.
  Entry("Recipes")->children[0].action(a());
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(f().filterSettings.HasLut());

  // A recipe naming a table outside the look-up-table folder, which the user
  // did not choose in this run, is not read (the recipes file is settings
  // text like any other).
  boxes.clear();
  // The table is well formed and lies in the user-data folder, so it is the place of the file, not
  // its contents, that has it refused.
  const fs::path elsewhere = UserDataDir() / "elsewhere.cube";
  WriteAll(elsewhere, CubeText());
  f().recipes[0].settings.lut = elsewhere.string();
  Entry("Recipes")->children[0].action(a());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Couldn't read the look-up table: elsewhere.cube: ", 0), 0u) << boxes[0];
  EXPECT_FALSE(f().filterSettings.HasLut());
}

// The opened-palette submenu's label and tooltip follow the palette the
// picture was opened with.
TEST_F(Recipes, OpenedPaletteSubmenuFollowsThePaletteItWasOpenedWith) {
  const std::string opened = "Convert to the palette it was opened with";
  struct Case {
    size_t colours;
    const char* label;
    bool enabled;
    const char* tooltipStart;
  } cases[] = {
      {16, " (16 colours)", true, "Keep to the colours of the file as it was opened"},
      {1, " (1 colours)", false, "Keep to the colours of the file as it was opened"},
      {0, "", false, "This picture wasn't opened with a palette (a true-colour file, or a new picture)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.colours);
    // Entries of one and the same colour will do, as the label counts entries and not different
    // colours. One entry is too few to enable the submenu; 16 are enough.
    app->doc().openedPalette.assign(c.colours, Rgb{1, 2, 3});
    const MenuEntry* entry = Entry(opened, true);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->label, opened + c.label);
    EXPECT_EQ(entry->Enabled(), c.enabled);
    EXPECT_EQ(entry->tooltip.rfind(c.tooltipStart, 0), 0u) << entry->tooltip;
    ASSERT_EQ(entry->children.size(), 4u);
    EXPECT_EQ(entry->children[0].tooltip, "Each pixel becomes the nearest of the original palette's colours.");
    EXPECT_EQ(entry->children[3].tooltip, "Colours between the palette's made of a pattern of its colours.");
  }
}

}  // namespace
}  // namespace qrl
