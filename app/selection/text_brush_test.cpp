// The Text dialog's brush and its Place action on the App without a window.
#include "app/selection/text_brush.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/selection/selection_module.h"
#include "document/tests/test_pictures.h"
#include "paint/brush.h"
#include "platform/system_fonts.h"
#include "app/strokes/strokes_module.h"

namespace qrl {
namespace {

// Each row runs MakeTextBrush on fresh settings, so no row inherits from the one before. Font 0
// lays "Hi" out 11 x 8 with one pixel of letter spacing, and the scale multiplies both sides: 3
// gives 33 x 24, while 9 is held at 8 and gives 88 x 64. The row with font -1 fails because the
// settings' fontFamily keeps its default of -1, so there is no installed family to fall back on.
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
    // The zero sizes in the failing rows are fillers. A failed call leaves the brush untouched, so
    // there is nothing to measure.
    if (!c.made) continue;
    EXPECT_EQ(brush.width, c.width);
    EXPECT_EQ(brush.height, c.height);
    EXPECT_EQ(brush.handle, BrushHandle::TopLeft);
  }
}

// Follows one click through to the picture: BeginStroke with the Text tool asks for the dialog
// instead of starting a stroke, and PlaceText later draws at the point that click left behind. The
// settings are shared through tools.textSettings, so whatever is written there between the two
// calls is what gets placed.
TEST(TextBrush, PlaceIsOneTextStepInTheClampedLeftColour) {
  App app;
  app.InitHeadless(App::HeadlessOptions::Bare());
  Session* session = app.AddSession(testing::BlankPicture(40, 30, 16));
  View* view = app.NewView(session);
  app.strokes->tools.tool = Tool::Text;
  app.strokes->BeginStroke(view, 2, 3, false);
  EXPECT_TRUE(app.strokes->tools.textSettings.openRequest);
  EXPECT_FALSE(app.strokes->tools.strokeActive);
  app.strokes->tools.textSettings.text = "Hi";
  app.strokes->tools.textSettings.pixelFont = 0;
  app.strokes->tools.textSettings.letterSpacing = 1;
  // Far above what a 16-colour picture can hold; the pixel check below expects it to land as 15,
  // the highest number.
  app.strokes->tools.leftColour = 200;
  app.selection->PlaceText();
  ASSERT_EQ(session->undo.UndoList().size(), 1u);
  EXPECT_EQ(session->undo.UndoList()[0].label, "Text");
  Brush brush;
  // Built from the same settings PlaceText used, so the loop checks position and colour, not the
  // shape of the letters.
  ASSERT_TRUE(MakeTextBrush(app.strokes->tools.textSettings, brush));
  const std::vector<uint8_t>& pixels = session->document->layers[0].pixels;
  for (int32_t y = 0; y < 30; ++y)
    for (int32_t x = 0; x < 40; ++x) {
      // The range tests come first so that the brush is indexed only inside its own area. Picture
      // pixel (4, 5) is brush pixel (2, 2), which in a brush 11 wide is entry 2 * 11 + 2 = 24; a
      // value of 0 or more there is ink, and -1 is see-through.
      const bool inBrush = x >= 2 && y >= 3 && x < 2 + brush.width && y < 3 + brush.height &&
                           brush.pixels[size_t(y - 3) * brush.width + (x - 2)] >= 0;
      ASSERT_EQ(pixels[size_t(y) * 40 + x], inBrush ? 15 : 0) << x << ", " << y;
    }
  app.strokes->tools.textSettings.text = "   ";
  app.selection->PlaceText();
  EXPECT_EQ(app.shell.status.text, "There's no text to draw.");
  app.strokes->tools.textSettings.text = "Hi";
  // The same settings now become the paint brush: the tool changes to Freehand, ownColours is off,
  // and the width is again the unscaled 11 of "Hi" with one pixel of letter spacing.
  app.selection->UseTextAsBrush();
  EXPECT_EQ(app.strokes->tools.tool, Tool::Freehand);
  EXPECT_FALSE(app.strokes->tools.paint.ownColours);
  EXPECT_EQ(app.strokes->tools.paint.brush.width, 11);
  app.Shutdown();
}

// The order matters: a valid current index wins even over an installed "Segoe UI", and the
// preferred names are looked up only when the index is out of range. So 0 of two families stays 0,
// while 7 of two is replaced by 1. An empty list gives -1, the value that stands for no family.
TEST(TextBrush, FontFamilyPreselection) {
  struct Case {
    std::vector<std::string> families;
    int32_t current, chosen;
  };
  const Case cases[] = {
      {{"Arial", "Segoe UI", "DejaVu Sans"}, -1, 1},
      {{"Arial", "DejaVu Sans"}, -1, 1},
      {{"Arial", "Courier"}, -1, 0},
      {{"Arial", "Segoe UI"}, 0, 0},  // a family once chosen stays
      {{"Arial", "Segoe UI"}, 7, 1},  // past the end: chosen again
      {{}, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.current);
    EXPECT_EQ(PreselectFontFamily(c.families, c.current), c.chosen);
  }
}

// Renders the same text twice, once straight through RenderSystemText and once through
// MakeTextBrush, and compares them pixel by pixel. Comparing with the renderer instead of fixed
// sizes lets the test run with whichever font is installed.
TEST(TextBrush, SystemFontTextIsTheRenderersInk) {
  const std::vector<std::string>& families = SystemFontFamilies();
  const int32_t family = PreselectFontFamily(families, -1);
  // Must come before families is indexed: -1 turned into size_t would be far outside the list.
  if (family < 0) GTEST_SKIP() << "no fonts installed";
  TextSettings settings;
  settings.text = "Hi";
  settings.pixelFont = -1;
  settings.fontFamily = family;
  settings.fontSize = 24;
  SystemTextRequest request;
  request.text = "Hi";
  request.face = families[size_t(family)];
  // Has to equal settings.fontSize above, or the two renderings differ in size. Bold and italic
  // stay at their defaults on both sides.
  request.size = 24;
  SystemTextMask mask;
  std::string error;
  ASSERT_TRUE(RenderSystemText(request, mask, error)) << error;
  Brush brush;
  ASSERT_TRUE(MakeTextBrush(settings, brush));
  ASSERT_EQ(brush.width, mask.width);
  ASSERT_EQ(brush.height, mask.height);
  // A set mask entry becomes brush value 0 and a clear one -1. The size checks above come first so
  // that one index fits both arrays.
  for (size_t i = 0; i < mask.mask.size(); ++i) ASSERT_EQ(brush.pixels[i], mask.mask[i] ? 0 : -1) << i;
  settings.fontFamily = -1;  // none chosen
  EXPECT_FALSE(MakeTextBrush(settings, brush));
  settings.fontFamily = family;
  settings.text = "   ";
  EXPECT_FALSE(MakeTextBrush(settings, brush));
}

// Covers both places a text object can go: a new layer when a pixel layer is active, then the
// object layer that the first call made active. The click is made once, and both objects use its
// point.
TEST(TextBrush, AddAsEditableTextIsOneStep) {
  App app;
  app.InitHeadless(App::HeadlessOptions::Bare());
  Session* session = app.AddSession(testing::BlankPicture(40, 30, 16));
  View* view = app.NewView(session);
  Document& d = *session->document;
  app.strokes->tools.tool = Tool::Text;
  app.strokes->BeginStroke(view, 5, 6, false);
  app.strokes->tools.textSettings.text = "";
  app.selection->AddTextAsObject();  // nothing to add
  EXPECT_TRUE(session->undo.UndoList().empty());
  app.strokes->tools.textSettings.text = "Hi";
  app.strokes->tools.textSettings.pixelFont = 0;
  app.strokes->tools.leftColour = 3;
  app.selection->AddTextAsObject();  // a pixel layer is active: a new object layer above it
  ASSERT_EQ(d.layers.size(), 2u);
  EXPECT_EQ(d.layers[1].name, "Text");
  EXPECT_EQ(d.currentLayer, 1);
  ASSERT_EQ(d.layers[1].objects.size(), 1u);
  // This reference is read only before the second AddTextAsObject, since growing the objects
  // vector may move its elements.
  const LayerObject& o = d.layers[1].objects[0];
  EXPECT_EQ(o.text, "Hi");
  EXPECT_EQ(o.pixelFont, 0);
  EXPECT_EQ(o.x, 5);
  EXPECT_EQ(o.y, 6);
  EXPECT_EQ(o.colourIndex, 3);
  Brush brush;
  ASSERT_TRUE(MakeTextBrush(app.strokes->tools.textSettings, brush));
  for (int32_t y = 0; y < 30; ++y)  // the layer holds the text brush's ink at the click point
    for (int32_t x = 0; x < 40; ++x) {
      const bool ink = x >= 5 && y >= 6 && x < 5 + brush.width && y < 6 + brush.height &&
                       brush.pixels[size_t(y - 6) * brush.width + (x - 5)] >= 0;
      ASSERT_EQ(d.layers[1].pixels[size_t(y) * 40 + x], ink ? 3 : d.seeThrough) << x << ", " << y;
    }
  EXPECT_EQ(app.shell.status.text, "Added editable text: change it any time in the Layers panel.");
  app.selection->AddTextAsObject();  // the active object layer takes the second
  EXPECT_EQ(d.layers.size(), 2u);
  EXPECT_EQ(d.layers[1].objects.size(), 2u);
  ASSERT_EQ(session->undo.UndoList().size(), 2u);
  for (const auto& step : session->undo.UndoList()) EXPECT_EQ(step.label, "Add text");
  // The first undo takes back only the second object. The next removes the first object together
  // with its layer, because creating that layer and adding to it were one step.
  session->undo.Undo();
  EXPECT_EQ(d.layers[1].objects.size(), 1u);
  session->undo.Undo();
  EXPECT_EQ(d.layers.size(), 1u);
  app.Shutdown();
}

}  // namespace
}  // namespace qrl
