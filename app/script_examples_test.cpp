// The built-in examples check without a problem and run on a picture, and
// what they draw is where they say.
#include <gtest/gtest.h>

#include <fstream>

#include "app/app.h"
#include "document/tests/test_pictures.h"
#include "script/script_examples.h"

namespace qrl {
namespace {

// Starts the app without a window and puts each built-in example through the script checker, then
// runs those that don't need a map and looks at a few pixels of the last layer. The second test
// reaches the same check through environment variables, which have to be set before InitHeadless,
// and reads back the files it leaves. The picture made here is 64 x 48, so the tests find a pixel
// at y * 64 + x.
std::unique_ptr<Document> ExamplePicture() {
  std::vector<Rgb> colours;
  for (int i = 0; i < 16; ++i) colours.push_back({uint8_t(i * 16), uint8_t(255 - i * 16), uint8_t(i * 7)});
  return testing::PalettePicture(64, 48, colours);
}

TEST(ScriptExamples, CheckCleanAndRunOnAPicture) {
  App::HeadlessOptions options;
  options.loadSettings = false;
  options.firstCanvas = false;
  App app;
  ASSERT_TRUE(app.InitHeadless(options));
  std::set<std::string> titles;
  for (const ScriptExample& e : ScriptExamples()) {
    SCOPED_TRACE(e.title);
    // The insert reports false for a title already in the set, so a duplicate fails here.
    EXPECT_TRUE(titles.insert(e.title).second);
    EXPECT_EQ(e.source.rfind("-- ", 0), 0u);
    EXPECT_EQ(e.source.back(), '\n');
    // The checker counts lines from 0; the message adds 1.
    for (const LintProblem& p : LintScript(e.source, app.scripting.engine->Names(), &app.registry))
      ADD_FAILURE() << p.beginLine + 1 << ": " << p.message;
    if (e.needsMap) continue;
    // Each example gets a new session, so the pixels read below can't be left over from the one
    // before.
    app.NewView(app.AddSession(ExamplePicture()));
    const cmd::Result r = app.RunScript(e.source, e.title);
    EXPECT_TRUE(r.ok) << r.message;
    const Document& d = *app.ActiveSession()->document;
    const Layer& top = d.layers.back();
    if (e.title == "Checkerboard") {
      ASSERT_EQ(top.name, "Checkerboard");
      // 7 and 8 lie on either side of a square's edge, 47 and 63 are the last row and column. At x
      // = 8, y = 0 the sum is 1, so colour 2; at x = 63, y = 47 it is 7 + 5 = 12, so colour 1.
      for (int y : {0, 7, 8, 47})
        for (int x : {0, 7, 8, 63}) EXPECT_EQ(top.pixels[size_t(y * 64 + x)], ((x / 8 + y / 8) % 2 == 0) ? 1 : 2);
    } else if (e.title == "Flood fill") {
      EXPECT_EQ(top.pixels[size_t(24 * 64 + 16)], 3);
      EXPECT_EQ(top.pixels[size_t(24 * 64 + 48)], 4);
    } else if (e.title == "Rings") {
      EXPECT_NE(top.pixels[size_t(24 * 64 + 32)], 0);
    }
  }
  EXPECT_EQ(ExampleCheckText(app.scripting.engine->Names(), &app.registry),
            std::to_string(ScriptExamples().size()) + " examples, 0 problems\n");
}

// QUOREL_CHECK_EXAMPLES at start writes the check into the user-data folder;
// QUOREL_SCRIPT_REFERENCE the command list into the folder it names.
TEST(ScriptExamples, StartSwitchesWriteTheirFiles) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("qrl_switches_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "Quorel");
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  setenv("QUOREL_CHECK_EXAMPLES", "1", 1);
  setenv("QUOREL_SCRIPT_REFERENCE", dir.c_str(), 1);
  App::HeadlessOptions options;
  options.loadSettings = false;
  options.firstCanvas = false;
  App app;
  ASSERT_TRUE(app.InitHeadless(options));
  // Cleared once the app has started, so that a later test's app in this process doesn't write the
  // files again.
  unsetenv("QUOREL_CHECK_EXAMPLES");
  unsetenv("QUOREL_SCRIPT_REFERENCE");
  std::ifstream check(dir / "Quorel" / "examples_check.txt");
  std::string line;
  std::getline(check, line);
  EXPECT_EQ(line, std::to_string(ScriptExamples().size()) + " examples, 0 problems");
  std::ifstream json(dir / "quorel_commands.json");
  const std::string text((std::istreambuf_iterator<char>(json)), std::istreambuf_iterator<char>());
  // Stops the test on a missing or empty file, since back() below needs at least one character.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text.find("Runs a Luau script file"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qrl
