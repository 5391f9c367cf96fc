// The Text dialog's brush and its Place action on the App without a window.
#include "app/text_brush.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "document/tests/test_pictures.h"
#include "paint/brush.h"

namespace qrl {
namespace {

// Checks the brush's size from a table of settings, then runs a click, Place and Use on an App
// without a window. The second test depends on its order: the click stores the view and point that
// PlaceText reads, and the text settings it fills in serve both actions.
TEST(TextBrush, SizesAndEmptyTexts) {
  struct Case {
    std::string text;
    int32_t font, scale, letters;
    bool made;
    int32_t width, height;
  };
  const Case cases[] = {
      {"Hi", 0, 3, 1, true, 33, 24},  // an 11 x 8 layout, three times
      {"Hi", 0, 1, 1, true, 11, 8},
      {"Hi", 0, 9, 1, true, 88, 64},  // the scale stops at 8
      {"   ", 0, 2, 0, false, 0, 0},  // no ink
      {"", 2, 1, 0, false, 0, 0},
      {"Hi", -1, 1, 0, false, 0, 0},  // no pixel font chosen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " scale " + std::to_string(c.scale));
    TextSettings settings;
    settings.text = c.text;
    settings.pixelFont = c.font;
    settings.scale = c.scale;
    settings.letterSpacing = c.letters;
    Brush brush;
    ASSERT_EQ(MakeTextBrush(settings, brush), c.made);
    if (!c.made) continue;
    EXPECT_EQ(brush.width, c.width);
    EXPECT_EQ(brush.height, c.height);
    EXPECT_EQ(brush.handle, BrushHandle::TopLeft);
  }
}

TEST(TextBrush, PlaceIsOneTextStepInTheClampedLeftColour) {
  App app;
  app.InitHeadless(App::HeadlessOptions::Bare());
  Session* session = app.AddSession(testing::BlankPicture(40, 30, 16));
  View* view = app.NewView(session);
  app.tools.tool = 18;
  // With this tool, pressing at 2, 3 asks for the dialog instead of starting a stroke.
  app.BeginStroke(view, 2, 3, false);
  EXPECT_TRUE(app.tools.textSettings.openRequest);
  EXPECT_FALSE(app.tools.strokeActive);
  app.tools.textSettings.text = "Hi";
  app.tools.textSettings.pixelFont = 0;
  app.tools.textSettings.letterSpacing = 1;
  // Beyond the palette on purpose: the placed pixels must come out as 15.
  app.tools.leftColour = 200;
  app.PlaceText();
  ASSERT_EQ(session->undo.undoList.size(), 1u);
  EXPECT_EQ(session->undo.undoList[0].label, "Text");
  // Built again from the same settings, so the loop below tests position and colour rather than
  // letter shapes.
  Brush brush;
  ASSERT_TRUE(MakeTextBrush(app.tools.textSettings, brush));
  const std::vector<uint8_t>& pixels = session->document->layers[0].pixels;
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      // The bounds come first so that the index stays inside the brush: canvas pixel 4, 5 reads
      // column 2, row 2, which is index 24 at width 11.
      const bool inBrush = x >= 2 && y >= 3 && x < 2 + brush.width && y < 3 + brush.height &&
                           brush.pixels[size_t(y - 3) * brush.width + (x - 2)] >= 0;
      ASSERT_EQ(pixels[size_t(y) * 40 + x], inBrush ? 15 : 0) << x << ", " << y;
    }
  app.tools.textSettings.text = "   ";
  app.PlaceText();
  EXPECT_EQ(app.statusText, "There's no text to draw.");
  // Ink is needed again here, since with blank text UseTextAsBrush returns before it changes the
  // tool.
  app.tools.textSettings.text = "Hi";
  app.UseTextAsBrush();
  EXPECT_EQ(app.tools.tool, 0);
  EXPECT_FALSE(app.tools.paint.ownColours);
  EXPECT_EQ(app.tools.paint.brush.width, 11);
  app.Shutdown();
}

}  // namespace
}  // namespace qrl
