// The built-in examples check without a problem and run on a picture, and
// what they draw is where they say.
#include <gtest/gtest.h>

#include "app/app.h"
#include "document/tests/test_pictures.h"
#include "script/script_examples.h"

namespace qrl {
namespace {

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
    EXPECT_TRUE(titles.insert(e.title).second);
    EXPECT_EQ(e.source.rfind("-- ", 0), 0u);
    EXPECT_EQ(e.source.back(), '\n');
    for (const LintProblem& p : LintScript(e.source, app.scripting.engine->Names(), &app.registry))
      ADD_FAILURE() << p.beginLine + 1 << ": " << p.message;
    if (e.needsMap) continue;
    app.NewView(app.AddSession(ExamplePicture()));
    const cmd::Result r = app.RunScript(e.source, e.title);
    EXPECT_TRUE(r.ok) << r.message;
    const Document& d = *app.ActiveSession()->document;
    const Layer& top = d.layers.back();
    if (e.title == "Checkerboard") {
      ASSERT_EQ(top.name, "Checkerboard");
      for (int y : {0, 7, 8, 47})
        for (int x : {0, 7, 8, 63}) EXPECT_EQ(top.pixels[size_t(y * 64 + x)], ((x / 8 + y / 8) % 2 == 0) ? 1 : 2);
    } else if (e.title == "Flood fill") {
      EXPECT_EQ(top.pixels[size_t(24 * 64 + 16)], 3);
      EXPECT_EQ(top.pixels[size_t(24 * 64 + 48)], 4);
    } else if (e.title == "Rings") {
      EXPECT_NE(top.pixels[size_t(24 * 64 + 32)], 0);
    }
  }
}

}  // namespace
}  // namespace qrl
