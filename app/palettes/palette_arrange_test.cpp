// The Arrange popup's items and the colour-blind check on a headless App:
// each item is one undo step with exact colour numbers, and the section's
// pairs and choices work without a window.
#include "app/palettes/palette_arrange.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/canvases/canvas_module.h"
#include "app/palettes/palette_module.h"
#include "document/tests/test_pictures.h"
#include "app/palettes/palette_panel.h"

namespace qrl {
namespace {

// Builds a small headless App with one known picture and runs the Arrange items and the
// colour-blind check against exact numbers. The fixture makes its canvas the active view, because
// the palette module acts on whichever view is in front. Each test sets the drawing colours first,
// since the menu and the items read them, then checks pixels, palette, undo labels and status text
// together. The ramp built here has 16 distinct colours whose green falls while red and blue rise,
// so a colour can be traced to its old number and its brightness order is known.
std::vector<Rgb> Ramp16() {
  std::vector<Rgb> colours;
  for (int i = 0; i < 16; ++i) colours.push_back({uint8_t(i * 16), uint8_t(250 - i * 15), uint8_t(i * 5)});
  return colours;
}

// A 16-colour picture whose pixels use colours 0, 3 and 9 (see-through 15).
struct ArrangeApp {
  // The session pointer stays usable for the fixture's lifetime because the App holds the session
  // until Shutdown.
  App app;
  Session* session = nullptr;
  // The 12 pixels repeat the given numbers in order, so the default list puts colour used[i % 3]
  // at pixel i, four of each. The list must not be empty, since its size is the divisor. Colour 15
  // is see-through whatever the list holds.
  ArrangeApp(std::vector<uint8_t> used = {0, 3, 9}) {
    app.InitHeadless(App::HeadlessOptions::Bare());
    auto d = testing::PalettePicture(6, 2, Ramp16(), 1, 15);
    for (size_t i = 0; i < d->PixelCount(); ++i) d->layers[0].pixels[i] = used[i % used.size()];
    session = app.AddSession(std::move(d));
    // Without an active view the menu's items would be disabled and each operation would answer
    // false.
    app.workspace.activeView = app.NewView(session);
  }
  // Shutting down in the destructor also covers a failed ASSERT, which returns from the test body
  // early.
  ~ArrangeApp() { app.Shutdown(); }
  Document& doc() { return *session->document; }
  // Returns a copy, so a result saved before an edit can be compared with the picture after undo.
  std::vector<uint8_t> Pixels() { return doc().layers[0].pixels; }
  std::vector<std::string> History() {
    std::vector<std::string> labels;
    for (const auto& r : session->undo.UndoList()) labels.push_back(r.label);
    return labels;
  }
};

// Colours 0, 3 and 9 are in the pixels and 15 counts as the see-through colour, which gives 4 used
// and 16 - 4 = 12 to remove. Gathering keeps the used ones in number order, so 0, 3, 9, 15 become
// 0, 1, 2, 3 and the unused ones follow from 4 on.
TEST(ArrangePopup, GatherAndRemoveGiveTheExactNumbersInOneStepEach) {
  ArrangeApp t;
  t.app.strokes->tools.leftColour = 9;
  t.app.strokes->tools.rightColour = 3;
  const ArrangeMenu m = t.app.palettes->MakeArrangeMenu();
  EXPECT_EQ(m.used, 4);
  EXPECT_EQ(m.gatherLabel, "Gather the 4 used colours at the start");
  EXPECT_EQ(m.removeLabel, "Remove the 12 unused colours");
  EXPECT_TRUE(m.canGather);
  EXPECT_TRUE(m.canRemove);
  const std::vector<uint8_t> before = t.Pixels();
  const std::vector<Rgb> colours = t.doc().palettes[0].colours;

  // Map 0, 4, 5, 1, 6, 7, 8, 9, 10, 2, 11, 12, 13, 14, 15, 3.
  ASSERT_TRUE(t.app.palettes->GatherUsedColours());
  EXPECT_EQ(t.History(), std::vector<std::string>{"Gather used colours"});
  // The pixels were 0, 3, 9 repeated, so under the map they must read 0, 1, 2 repeated.
  for (size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(t.Pixels()[i], (std::vector<uint8_t>{0, 1, 2})[i % 3]) << i;
  // The palette entries move by the same map as the pixels, which is what keeps the picture
  // looking the same. Slot 4 holds the first unused colour, the old 1.
  EXPECT_EQ(t.doc().palettes[0].colours[1], colours[3]);
  EXPECT_EQ(t.doc().palettes[0].colours[2], colours[9]);
  EXPECT_EQ(t.doc().palettes[0].colours[3], colours[15]);
  EXPECT_EQ(t.doc().palettes[0].colours[4], colours[1]);
  EXPECT_EQ(t.doc().seeThrough, 3);
  EXPECT_EQ(t.app.strokes->tools.leftColour, 2);  // the drawing colours follow
  EXPECT_EQ(t.app.strokes->tools.rightColour, 1);
  EXPECT_EQ(t.app.shell.status.text, "Gather used colours: the picture looks the same.");

  // The used colours already sit at 0 to 3 here, so this step only has to cut the palette from 16
  // to 4. It must still add its own undo step instead of joining the gather.
  ASSERT_TRUE(t.app.palettes->RemoveUnusedColours());
  EXPECT_EQ(t.History(), (std::vector<std::string>{"Gather used colours", "Remove unused colours"}));
  EXPECT_EQ(t.doc().PaletteSize(), 4);
  // With every colour in use and in place there is nothing to gather, and a disabled item must
  // leave the history at two steps.
  EXPECT_FALSE(t.app.palettes->MakeArrangeMenu().canGather);
  EXPECT_FALSE(t.app.palettes->GatherUsedColours());  // disabled: nothing done
  EXPECT_EQ(t.History().size(), 2u);

  // The two steps come back one at a time: the first undo restores the 16 entries, the second the
  // old numbers, colours and see-through slot.
  ASSERT_TRUE(t.session->undo.Undo());
  EXPECT_EQ(t.doc().PaletteSize(), 16);
  ASSERT_TRUE(t.session->undo.Undo());
  EXPECT_EQ(t.Pixels(), before);
  EXPECT_EQ(t.doc().palettes[0].colours, colours);
  EXPECT_EQ(t.doc().seeThrough, 15);
}

// Every pixel uses colour 15, which is also the see-through one, so it is counted once. The
// palette may not shrink below 2 colours, so the label promises 16 - 2 = 14 removals, not 15. The
// see-through colour is gathered to number 0.
TEST(ArrangePopup, RemovingLeavesTwoColoursWhenOnlyTheSeeThroughOneIsUsed) {
  ArrangeApp t({15});
  const ArrangeMenu m = t.app.palettes->MakeArrangeMenu();
  EXPECT_EQ(m.used, 1);
  EXPECT_EQ(m.gatherLabel, "Gather the 1 used colour at the start");
  EXPECT_EQ(m.removeLabel, "Remove the 14 unused colours");
  ASSERT_TRUE(t.app.palettes->RemoveUnusedColours());
  EXPECT_EQ(t.doc().PaletteSize(), 2);
  EXPECT_EQ(t.doc().seeThrough, 0);
}

TEST(ArrangePopup, SortsTheRunBetweenTheDrawingColoursAndKeepsThem) {
  struct Case {
    int32_t left, right;
    const char* heading;
    int32_t lo, hi;
  } cases[] = {{10, 4, "Sort colours 4 to 10", 4, 10}, {6, 6, "Sort the whole palette", 0, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heading);
    ArrangeApp t;
    t.app.strokes->tools.leftColour = c.left;
    t.app.strokes->tools.rightColour = c.right;
    EXPECT_EQ(t.app.palettes->MakeArrangeMenu().sortHeading, c.heading);
    const std::vector<Rgb> colours = t.doc().palettes[0].colours;
    ASSERT_TRUE(t.app.palettes->SortPaletteColours(0, ColourSortKind::Brightness));
    EXPECT_EQ(t.History(), std::vector<std::string>{"Sort colours"});
    EXPECT_EQ(t.app.strokes->tools.leftColour, c.left);
    EXPECT_EQ(t.app.strokes->tools.rightColour, c.right);
    EXPECT_EQ(t.app.shell.status.text, "Sort colours: the picture looks the same. The range stays where it was.");
    // The ramp darkens as it goes, so the run comes out reversed.
    for (int32_t i = 0; i < 16; ++i) {
      // Inside the run, slot i must hold the colour from lo + hi - i: for 4..10, slot 4 takes old
      // 10 and slot 7 keeps its own. Slots outside the run stay put.
      const int32_t from = i >= c.lo && i <= c.hi ? c.lo + c.hi - i : i;
      EXPECT_EQ(t.doc().palettes[0].colours[size_t(i)], colours[size_t(from)]) << i;
    }
  }
}

// The range covers 4, 5, 6, 7 and colour 5 moves to slot 9. To keep cycling the same colours in
// the same order it must become the list 4, 9, 6, 7, which a first and last slot can't express.
TEST(ArrangePopup, SwapSplitsACycleRangeAndSaysSo) {
  ArrangeApp t;
  CycleRange range;
  range.firstSlot = 4;
  range.lastSlot = 7;
  range.name = "Water";
  t.doc().palettes[0].cycles.push_back(range);
  t.app.strokes->tools.leftColour = 5;
  t.app.strokes->tools.rightColour = 9;
  EXPECT_EQ(t.app.palettes->MakeArrangeMenu().swapLabel, "Swap colours 5 and 9");
  ASSERT_TRUE(t.app.palettes->SwapLeftAndRightColours());
  const CycleRange& now = t.doc().palettes[0].cycles[0];
  EXPECT_EQ(now.kind, 1);
  EXPECT_EQ(now.slots, (std::vector<uint8_t>{4, 9, 6, 7}));
  EXPECT_EQ(t.app.shell.status.text,
            "Swap colours: the picture looks the same. The range stays where it was. \"Water\" now uses chosen "
            "slots, since its colours moved apart.");
  EXPECT_EQ(t.Pixels()[1], 3);  // colour 3 is not swapped
  EXPECT_EQ(t.Pixels()[2], 5);  // colour 9 went to 5
  // The left colour stays at number 5, which now holds the colour that was at 9.
  EXPECT_EQ(t.app.strokes->tools.leftColour, 5);

  // Equal drawing colours leave nothing to swap, so the item is disabled and the history keeps its
  // single step.
  t.app.strokes->tools.rightColour = 5;
  EXPECT_FALSE(t.app.palettes->MakeArrangeMenu().canSwap);
  EXPECT_FALSE(t.app.palettes->SwapLeftAndRightColours());
  EXPECT_EQ(t.History(), std::vector<std::string>{"Swap colours"});
}

TEST(ColourBlindCheck, ListsUsedLookAlikesAndMakesAPairTheDrawingColours) {
  App app;
  app.InitHeadless(App::HeadlessOptions::Bare());
  // Red and green of about the same lightness look alike without green
  // cones; blue stays apart. Colour 3 (also like them) is the see-through one,
  // colour 4 is not used.
  auto d = testing::PalettePicture(4, 1, {{200, 60, 40}, {110, 120, 40}, {20, 40, 220}, {160, 90, 40}, {150, 100, 40}},
                                   1, 3);
  d->layers[0].pixels = {0, 1, 2, 3};
  Session* s = app.AddSession(std::move(d));
  app.workspace.activeView = app.NewView(s);
  ColourBlindCheck& check = app.palettes->palettePanel.colourBlind;
  EXPECT_EQ(check.checked, ColourVision::Deuteranopia);
  // Taken by value, so the expectations below don't depend on a list that a later search may
  // refill.
  const std::vector<LookAlikePair> pairs = LookAlikePairsFor(check, *s, 0);
  ASSERT_EQ(pairs.size(), 1u);  // with 3 or 4 counted, (1, 4), (1, 3), (0, 4) and (0, 3) would join it
  for (const LookAlikePair& p : pairs) {
    EXPECT_NE(p.first, 3);
    EXPECT_NE(p.second, 3);
    EXPECT_NE(p.second, 4);
  }
  EXPECT_EQ(pairs[0].first, 0);
  EXPECT_EQ(pairs[0].second, 1);

  ChooseLookAlikePair(app.strokes->tools, pairs[0]);
  EXPECT_EQ(app.strokes->tools.leftColour, 0);
  EXPECT_EQ(app.strokes->tools.rightColour, 1);
  EXPECT_EQ(app.strokes->tools.editSlot, 0);

  // The button compares the canvases' vision with the checked one, so the same press first applies
  // the deficiency and then, once they match, goes back to normal.
  EXPECT_EQ(SeeColoursAsLabel(app.canvases->colourVision, check), "See the canvases like this");
  PressSeeColoursAs(app.canvases->colourVision, check);
  EXPECT_EQ(app.canvases->colourVision, int32_t(ColourVision::Deuteranopia));
  EXPECT_EQ(SeeColoursAsLabel(app.canvases->colourVision, check), "Show normal colours");
  PressSeeColoursAs(app.canvases->colourVision, check);
  EXPECT_EQ(app.canvases->colourVision, int32_t(ColourVision::Normal));

  // Normal vision checked through another choice finds the list again.
  check.checked = ColourVision::Tritanopia;
  LookAlikePairsFor(check, *s, 0);
  for (const LookAlikePair& p : check.pairs) EXPECT_NE(p.first, 3);
  app.Shutdown();
}

}  // namespace
}  // namespace qrl
