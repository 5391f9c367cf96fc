/*
 * Checks the docking model by its results alone, without drawing a window: which area holds a
 * window, how split shares become rectangles, and how an arrangement goes to text and back. Each
 * test builds its own DockLayout, so the tests share nothing but the constants for the work area
 * and the gap. An arrangement comes either from BuildDefault or from ReadLine calls closed by
 * FinishReading; Areas then turns it into rectangles and ToText into its saved form. Tab state
 * runs by frames, with BeginFrame first and NoteDrawn for the windows drawn after it. The
 * splitting of free space into parts and the bounding of layout text before it is read are checked
 * as well.
 */
#include "app/dock_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace qrl {
namespace {

// Spans x 0 to 1000 and y 20 to 824, so 824 is the bottom edge the tests below expect. One gap of
// 4 leaves 800 of the height to share between two stacked areas.
const DockRect kWork{0, 20, 1000, 804};  // below a 20-pixel menu bar
constexpr float kGap = 4;

TEST(DockLayout, DefaultArrangementPutsEveryPanelInItsArea) {
  DockLayout layout;
  layout.BuildDefault();
  EXPECT_EQ(layout.AreaOf("Tools"), DockArea::LeftTop);
  EXPECT_EQ(layout.AreaOf("Paint options"), DockArea::LeftBottom);
  EXPECT_EQ(layout.AreaOf("Palette"), DockArea::RightTop);
  EXPECT_EQ(layout.AreaOf("Timeline"), DockArea::CentreBottom);
  // The lists are compared whole, so the order of the tabs counts as well as their presence.
  const std::vector<std::string> tabs = {"Layers", "Tiles", "Frames", "Colour cycling", "Sprites",
                                         "References", "History", "Properties", "Terrains", "Block map"};
  EXPECT_EQ(layout.WindowsIn(DockArea::RightBottom), tabs);
  EXPECT_EQ(layout.Selected(DockArea::RightBottom), "Layers");
  EXPECT_EQ(layout.AreaOf("Map overview"), DockArea::None);
}

TEST(DockLayout, SplitsTheWorkAreaByTheDefaultShares) {
  DockLayout layout;
  auto areas = layout.Areas(kWork, kGap);
  const DockRect& tools = areas[size_t(DockArea::LeftTop)];
  const DockRect& paint = areas[size_t(DockArea::LeftBottom)];
  const DockRect& centre = areas[size_t(DockArea::Centre)];
  const DockRect& timeline = areas[size_t(DockArea::CentreBottom)];
  const DockRect& palette = areas[size_t(DockArea::RightTop)];
  const DockRect& tabs = areas[size_t(DockArea::RightBottom)];
  // The gap comes off before the share is taken: (1000 - 4) * 0.16 = 159.36, not 160.
  EXPECT_FLOAT_EQ(tools.w, (1000 - 4) * 0.16f);
  EXPECT_FLOAT_EQ(tools.h, (804 - 4) * 0.5f);
  EXPECT_FLOAT_EQ(tools.y, 20);
  EXPECT_FLOAT_EQ(paint.y, 20 + tools.h + 4);
  EXPECT_FLOAT_EQ(paint.y + paint.h, 824);
  // The second column split shares what the first leaves: 1000 - 159.36 - 4 = 836.64. The centre
  // gets (836.64 - 4) * 0.74 = 616.15, and the right column takes the remaining 216.49, so its
  // edge lands on 1000.
  float rest = 1000 - tools.w - 4;
  EXPECT_FLOAT_EQ(centre.x, tools.w + 4);
  EXPECT_FLOAT_EQ(centre.w, (rest - 4) * 0.74f);
  EXPECT_FLOAT_EQ(centre.h, (804 - 4) * 0.7f);
  EXPECT_FLOAT_EQ(timeline.y + timeline.h, 824);
  EXPECT_FLOAT_EQ(palette.x, centre.x + centre.w + 4);
  EXPECT_FLOAT_EQ(palette.x + palette.w, 1000);
  EXPECT_FLOAT_EQ(palette.h, (804 - 4) * 0.6f);
  EXPECT_FLOAT_EQ(tabs.y + tabs.h, 824);
  // The splitters lie in the gaps.
  auto splitters = layout.Splitters(kWork, kGap);
  // A splitter begins where the area before it ends. Index 0 lies right of the left column, 2
  // right of the centre and 4 below the centre.
  EXPECT_FLOAT_EQ(splitters[0].x, tools.x + tools.w);
  EXPECT_FLOAT_EQ(splitters[2].x, centre.x + centre.w);
  EXPECT_FLOAT_EQ(splitters[4].y, centre.y + centre.h);
}

// The parts left uncovered and the covering rectangles together fill the work
// area once over: every pixel's middle lies in exactly one of them.
TEST(DockLayout, UncoveredPartsFillTheRestOfTheWorkAreaOnce) {
  DockLayout layout;
  const auto areas = layout.Areas(kWork, kGap);
  std::vector<DockRect> allAreas(areas.begin(), areas.end());
  std::vector<DockRect> noCentre;
  for (size_t i = 0; i < areas.size(); ++i)
    if (DockArea(i) != DockArea::Centre) noCentre.push_back(areas[i]);
  struct Case {
    const char* name;
    std::vector<DockRect> covered;
    size_t freePixels;  // the pixels the parts hold (0: not checked)
  };
  // In the case beyond the work area the rectangles count only where they overlap it: the first
  // covers x 0 to 50 and y 20 to 50 (50 * 30), the second x 900 to 1000 and y 800 to 824 (100 *
  // 24), and the third has no width and covers nothing. In the fractional case 10.25 + 99.5 =
  // 109.75, so the two rectangles meet exactly and no part may appear between them.
  const Case cases[] = {
      {"nothing covered", {}, 1000 * 804},
      {"every area", allAreas, 0},
      {"all but an empty centre", noCentre, 0},
      {"beyond the work area, and empty", {{-50, -50, 100, 100}, {900, 800, 300, 300}, {10, 30, 0, 40}},
       1000 * 804 - 50 * 30 - 100 * 24},
      {"at fractional edges", {{10.25f, 30.5f, 99.5f, 40.75f}, {109.75f, 30.5f, 3.0f, 40.75f}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<DockEdges> parts = UncoveredParts(kWork, c.covered);
    // Faults are counted and checked once after the loops, so a failure gives one message and not
    // up to 804000.
    size_t freePixels = 0, wrong = 0;
    for (int y = 20; y < 824; ++y)
      for (int x = 0; x < 1000; ++x) {
        // Pixel middles are tested with the left and top edges included and the right and bottom
        // ones left out, so a point on an edge shared by two parts would count for one of them.
        const float px = x + 0.5f, py = y + 0.5f;
        size_t inParts = 0, inCovered = 0;
        for (const DockEdges& e : parts) inParts += px >= e.x0 && px < e.x1 && py >= e.y0 && py < e.y1;
        // Empty rectangles are left out before Contains is asked, as they cover no pixel.
        for (const DockRect& r : c.covered) inCovered += r.w > 0 && r.h > 0 && r.Contains(px, py);
        freePixels += inParts;
        // Covering rectangles may overlap, so their count is cut to 1 first. A pixel is right with
        // one part and no cover, or with no part and some cover.
        wrong += inParts + std::min<size_t>(inCovered, 1) != 1 || inParts > 1;
      }
    EXPECT_EQ(wrong, 0u);
    if (c.freePixels) EXPECT_EQ(freePixels, c.freePixels);
    for (const DockEdges& e : parts) {
      EXPECT_LT(e.x0, e.x1);
      EXPECT_LT(e.y0, e.y1);
    }
  }
  // One free row band is one part, not a part per grid cell.
  EXPECT_EQ(UncoveredParts(kWork, {}).size(), 1u);
  // With the left 500 columns covered over the full height, the rest is a single rectangle.
  EXPECT_EQ(UncoveredParts(kWork, {{0, 20, 500, 804}}).size(), 1u);
}

// On a narrow work area the default side columns keep their least widths;
// on a wide one, or where the centre would be squeezed, the shares stay.
TEST(DockLayout, DefaultSidesKeepTheirWidthOnANarrowScreen) {
  struct Case {
    float width;
    bool widened;
  };
  // At 1024 the shares give about 163 and 222 pixels, below 220 and 300, and widening leaves the
  // centre 1024 - 220 - 300 - 8 = 496. At 1400 they give about 223 and 304, already enough. At 700
  // the centre would keep just 172, under its 320, so nothing changes.
  for (const Case c : {Case{1024, true}, Case{1400, false}, Case{700, false}}) {
    SCOPED_TRACE(c.width);
    DockLayout layout;
    layout.BuildDefault();
    layout.WidenDefaultSides(c.width, kGap, 220, 300, 320);
    const DockRect work{0, 20, c.width, 804};
    auto areas = layout.Areas(work, kGap);
    const DockRect& left = areas[size_t(DockArea::LeftTop)];
    const DockRect& right = areas[size_t(DockArea::RightTop)];
    const DockRect& centre = areas[size_t(DockArea::Centre)];
    EXPECT_EQ(layout.splits != DockLayout::DefaultSplits(), c.widened);
    if (c.width >= 1024) {
      // The width is stored as a share and multiplied out again, so rounding may leave it a hair
      // under the least width.
      EXPECT_GE(left.w, 220 - 0.01f);
      EXPECT_GE(right.w, 300 - 0.01f);
      EXPECT_GE(centre.w, 320);
    }
    EXPECT_FLOAT_EQ(left.w + centre.w + right.w + 2 * kGap, c.width);
  }
}

TEST(DockLayout, DraggingASplitKeepsEveryAreaUsable) {
  DockLayout layout;
  // The fourth argument is the position the split is dragged to and the last the least size of the
  // areas beside it. The work area begins at x 0, so position 300 gives a width of 300.
  layout.DragSplit(0, kWork, kGap, 300, 48);
  EXPECT_FLOAT_EQ(layout.Areas(kWork, kGap)[size_t(DockArea::LeftTop)].w, 300);
  layout.DragSplit(0, kWork, kGap, -50, 48);  // past the left edge
  EXPECT_FLOAT_EQ(layout.Areas(kWork, kGap)[size_t(DockArea::LeftTop)].w, 48);
  // Held at 800 - 48 = 752 pixels for the centre, which makes split 4 equal to 0.94. The last
  // check of this test relies on that value surviving the call with index 7.
  layout.DragSplit(4, kWork, kGap, 5000, 48);  // past the bottom
  EXPECT_FLOAT_EQ(layout.Areas(kWork, kGap)[size_t(DockArea::CentreBottom)].h, 48);
  layout.DragSplit(7, kWork, kGap, 10, 48);  // no such split: nothing
  EXPECT_GT(layout.splits[4], 0.5f);
}

TEST(DockLayout, KeepsPanelsButNotCanvasWindowsInTheLayoutText) {
  DockLayout layout;
  layout.BuildDefault();
  layout.Dock("Untitled 1###view1", DockArea::Centre, false);
  // The tab and the split are moved off their defaults, so a reader that merely fell back on the
  // defaults would fail below.
  layout.Select("History");
  layout.splits[1] = 0.25f;
  std::string text = layout.ToText();
  EXPECT_EQ(text.find("view1"), std::string::npos);

  DockLayout read;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(read.ReadLine(line)) << line;
  // Must follow the last line: it places the panels that the text did not mention.
  read.FinishReading();
  EXPECT_TRUE(read.loaded);
  EXPECT_FLOAT_EQ(read.splits[1], 0.25f);
  EXPECT_EQ(read.Selected(DockArea::RightBottom), "History");
  EXPECT_EQ(read.WindowsIn(DockArea::RightBottom), layout.WindowsIn(DockArea::RightBottom));
  EXPECT_EQ(read.ToText(), text);
}

// Splits that four places would write as 0.0000 or 1.0000 (refused when
// read) are written so that they read back; ordinary ones keep four places.
TEST(DockLayout, EverySplitWrittenReadsBack) {
  struct Case {
    float split;
    const char* written;
  };
  // Four places would turn 0.00004 into 0.0000 and 0.99996 into 1.0000, so these take a shorter or
  // longer form. 0.99994 still rounds to 0.9999, inside the range, and keeps four places.
  const Case cases[] = {{0.16f, "0.1600"},        {0.3f, "0.3000"},       {0.00005f, "5e-05"},
                        {0.00004f, "4e-05"},      {1e-7f, "1e-07"},       {0.99996f, "0.99996"},
                        {0.9999999f, "0.9999999"}, {0.99994f, "0.9999"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.split);
    DockLayout layout;
    layout.BuildDefault();
    layout.splits = {c.split, c.split, c.split, c.split, c.split};
    const std::string text = layout.ToText();
    const std::string first = text.substr(0, text.find('\n'));
    const std::string w = c.written;
    EXPECT_EQ(first, "Splits=" + w + "," + w + "," + w + "," + w + "," + w);
    DockLayout read;
    ASSERT_TRUE(read.ReadLine(first));
    // Rounding to four places moves a value by at most half of the last place, 0.00005.
    for (float s : read.splits) EXPECT_NEAR(s, c.split, 0.00005f);
  }
}

TEST(DockLayout, PassesOverBadLinesAndPlacesMissingPanels) {
  DockLayout layout;
  // Too few values here and one above 1 in the next line: either refuses the whole line, so the
  // good 0.2 is not taken over and the splits are still the defaults at the end.
  EXPECT_FALSE(layout.ReadLine("Splits=0.2,0.5"));
  EXPECT_FALSE(layout.ReadLine("Splits=0.2,0.5,1.5,0.5,0.5"));
  EXPECT_FALSE(layout.ReadLine("Panel=Nowhere,Tools"));
  EXPECT_FALSE(layout.ReadLine("no equals sign"));
  EXPECT_FALSE(layout.ReadLine("Selected=LeftTop,Tools"));  // not docked there
  EXPECT_FALSE(layout.loaded);
  EXPECT_TRUE(layout.ReadLine("Panel=LeftBottom,Tools"));
  layout.FinishReading();
  EXPECT_EQ(layout.AreaOf("Tools"), DockArea::LeftBottom);  // as the file says
  EXPECT_EQ(layout.AreaOf("Palette"), DockArea::RightTop);  // not in the file: its default place
  EXPECT_EQ(layout.splits, DockLayout::DefaultSplits());
}

TEST(DockLayout, ShowsTheChosenTabAndOtherwiseTheFirstDrawn) {
  DockLayout layout;
  layout.BuildDefault();
  layout.BeginFrame();
  // Layers is chosen but not drawn: the first tab drawn shows instead.
  layout.NoteDrawn("Frames");
  // Asking after NoteDrawn matters: Frames is the first tab drawn while the chosen one is absent,
  // so it becomes the selected one, and History, drawn later in the same frame, stays behind it.
  EXPECT_TRUE(layout.ShowsNow("Frames"));
  layout.NoteDrawn("History");
  EXPECT_FALSE(layout.ShowsNow("History"));
  EXPECT_EQ(layout.Selected(DockArea::RightBottom), "Frames");
  layout.BeginFrame();
  // Lists the tabs drawn in the frame just ended, so Layers is missing although it is still docked
  // here.
  EXPECT_EQ(layout.VisibleTabs(DockArea::RightBottom), (std::vector<std::string>{"Frames", "History"}));
  layout.Focus("History");
  EXPECT_EQ(layout.Selected(DockArea::RightBottom), "History");
  // Focus selects the tab at once and also leaves two requests, one for the area and one for the
  // window. Taking a request clears it, so the second call finds nothing.
  EXPECT_TRUE(layout.TakePendingSelect(DockArea::RightBottom));
  EXPECT_FALSE(layout.TakePendingSelect(DockArea::RightBottom));
  EXPECT_EQ(layout.TakeFocusRequest("History"), "History");
  EXPECT_EQ(layout.TakeFocusRequest("History"), "");
}

TEST(DockLayout, KnowsWindowsByTheirIdentity) {
  // The identity runs from the ### to the end and the label is what stands before it; a name
  // without ### serves as both.
  EXPECT_EQ(DockIdOf("Untitled 1 *###view3"), "###view3");
  EXPECT_EQ(DockIdOf("Tools"), "Tools");
  EXPECT_EQ(DockLabelOf("Start###welcome"), "Start");
  EXPECT_EQ(DockLabelOf("Tools"), "Tools");
  DockLayout layout;
  layout.Dock("cat.qrx###view3", DockArea::Centre, false);
  EXPECT_EQ(layout.AreaOf("cat.qrx *###view3"), DockArea::Centre);  // renamed, same window
  // Drawing records the window's latest full title and whether it can be closed, both then found
  // by the identity alone.
  layout.NoteDrawn("cat.qrx *###view3", true);
  EXPECT_EQ(layout.NameOf("###view3"), "cat.qrx *###view3");
  EXPECT_TRUE(layout.Closable("###view3"));
  layout.Undock("cat.qrx###view3");
  EXPECT_EQ(layout.AreaOf("###view3"), DockArea::None);
}

TEST(DockLayout, ClearingForgetsPanelsButKeepsCanvasWindows) {
  DockLayout layout;
  layout.BuildDefault();
  // Set by hand, as BuildDefault is not a read, so that the check after Clear has something to see
  // reset.
  layout.loaded = true;
  layout.Dock("###view1", DockArea::Centre, false);
  layout.splits[0] = 0.3f;
  layout.Clear();
  EXPECT_FALSE(layout.loaded);
  EXPECT_EQ(layout.AreaOf("Tools"), DockArea::None);
  EXPECT_EQ(layout.AreaOf("###view1"), DockArea::Centre);
  EXPECT_EQ(layout.splits, DockLayout::DefaultSplits());
  layout.BuildDefault();
  EXPECT_EQ(layout.AreaOf("Tools"), DockArea::LeftTop);
}

TEST(DockLayout, AClosedTabClearsItsWindowsFlagOnce) {
  DockLayout layout;
  layout.BuildDefault();
  layout.RequestClose("Frames");
  EXPECT_TRUE(layout.TakeCloseRequest("Frames"));
  EXPECT_FALSE(layout.TakeCloseRequest("Frames"));
}

// Splits read from a damaged file may leave an area nothing; every area
// still gets its minimum where the work area has room for them all.
TEST(DockLayout, EveryAreaKeepsItsMinimumWhateverTheSplits) {
  DockLayout layout;
  for (const char* line : {"Splits=0.9999,0.9999,0.9999,0.9999,0.9999",
                           "Splits=0.0001,0.0001,0.0001,0.0001,0.0001",
                           "Splits=0.9999,0.0001,0.0001,0.9999,0.5"}) {
    SCOPED_TRACE(line);
    ASSERT_TRUE(layout.ReadLine(line));
    // Room enough for the minimum: three columns need 3 * 48 + 2 * 4 = 152 of 1000 pixels, and two
    // rows 2 * 48 + 4 = 100 of 804.
    const auto areas = layout.Areas(kWork, kGap, 48);
    for (int i = 0; i < kDockAreaCount; ++i) {
      SCOPED_TRACE(i);
      EXPECT_GE(areas[size_t(i)].w, 48);
      EXPECT_GE(areas[size_t(i)].h, 48);
    }
    // The areas still fill the work area, gaps between.
    EXPECT_FLOAT_EQ(areas[size_t(DockArea::RightTop)].x + areas[size_t(DockArea::RightTop)].w, 1000);
    EXPECT_FLOAT_EQ(areas[size_t(DockArea::LeftBottom)].y + areas[size_t(DockArea::LeftBottom)].h, 824);
    // Splitters must be given the same minimum as Areas, or they would follow the raw shares and
    // leave the gaps.
    const auto splitters = layout.Splitters(kWork, kGap, 48);
    EXPECT_FLOAT_EQ(splitters[0].x, areas[size_t(DockArea::LeftTop)].w);
  }
}

// A file with more windows than any arrangement has, or with names longer
// than any window's: the extra ones are passed over and not written back.
TEST(DockLayout, ReadingKeepsWithinItsBounds) {
  DockLayout layout;
  for (int i = 0; i < 20000; ++i)
    layout.ReadLine("Panel=RightBottom,Extra " + std::to_string(i));
  EXPECT_TRUE(layout.ReadLine("Panel=LeftTop,Extra 5"));  // one already kept may move
  EXPECT_FALSE(layout.ReadLine("Panel=LeftTop,Tools"));   // but no new one comes in
  // The 1 is Extra 5, which moved to LeftTop but still counts towards the limit.
  EXPECT_EQ(layout.WindowsIn(DockArea::RightBottom).size() + 1, kMaxKeptDockWindows);
  const std::string longName(100000, 'n');
  DockLayout other;
  EXPECT_FALSE(other.ReadLine("Panel=LeftTop," + longName));
  EXPECT_FALSE(other.ReadLine("Selected=LeftTop," + longName));
  // A name of exactly the greatest length is accepted.
  EXPECT_TRUE(other.ReadLine("Panel=LeftTop," + std::string(kMaxDockWindowName, 'n')));
  EXPECT_EQ(other.ToText().find(longName), std::string::npos);
}

TEST(DockLayout, TheLayoutTextIsBoundedBeforeItIsRead) {
  struct Case {
    const char* what;
    std::string text, expected;
  };
  // Numbers are clamped, Pos to -16384 to 16384 and Size to 0 to 16384, and written in decimal, so
  // 0x10 becomes 16. Line ends come out as a bare newline. A dropped header takes the lines under
  // it along, up to the next header.
  const Case cases[] = {
      {"places and sizes are held in range, with no wrap round",
       "[Window][Palette]\nPos=-40000,70000\nSize=-5,0x7FFFFFFF\nCollapsed=0\n",
       "[Window][Palette]\nPos=-16384,16384\nSize=0,16384\nCollapsed=0\n"},
      {"numbers in range keep their values",
       "[Window][A]\r\nPos=-20,300\r\nSize=400,0x10\r\n", "[Window][A]\nPos=-20,300\nSize=400,16\n"},
      {"unreadable places go", "[Window][A]\nPos=left,top\nSize=9\n", "[Window][A]\n"},
      {"Pos lines of other sections are not windows'", "[Table][0x1]\nPos=-40000,1\n",
       "[Table][0x1]\nPos=-40000,1\n"},
      {"an over-long header drops its section",
       "[Window][" + std::string(5000, 'w') + "]\nPos=1,1\n[Dock][Main]\nSplits=0.2,0.5,0.7,0.6,0.7\n",
       "[Dock][Main]\nSplits=0.2,0.5,0.7,0.6,0.7\n"},
      {"an over-long line goes", "[Dock][Main]\nPanel=LeftTop," + std::string(5000, 'p') + "\nPanel=LeftTop,Tools\n",
       "[Dock][Main]\nPanel=LeftTop,Tools\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BoundLayoutText(c.text), c.expected);
  }

  std::string many;
  for (int i = 0; i < 150000; ++i) many += "[Window][w" + std::to_string(i) + "]\nPos=1,1\n";
  many += "[Dock][Main]\n";
  for (int i = 0; i < 5000; ++i) many += "Selected=LeftTop,Tools\n";
  const std::string bounded = BoundLayoutText(many);
  size_t sections = 0, lines = 0;
  for (char c : bounded) lines += c == '\n';
  for (size_t at = bounded.find("[Window]"); at != std::string::npos; at = bounded.find("[Window]", at + 1))
    ++sections;
  EXPECT_EQ(sections, 256u);  // the Dock section is past the limit too
  // The 256 sections kept have two lines each, a header and a Pos.
  EXPECT_EQ(lines, 512u);
}

// The script console's own two areas: the editor above and the output
// windows tabbed below; moved and hidden windows are kept in the layout text.
TEST(DockLayout, ConsoleLayoutMovesHidesAndKeepsItsWindows) {
  DockLayout layout(DockShape::Console);
  layout.BuildDefault();
  EXPECT_EQ(layout.WindowsIn(kConsoleUpper), std::vector<std::string>{"###scripteditor"});
  const std::vector<std::string> below = {"###scriptoutput", "###scriptproblems", "###scriptvariables",
                                          "###scriptstack"};
  EXPECT_EQ(layout.WindowsIn(kConsoleLower), below);
  EXPECT_EQ(layout.Selected(kConsoleLower), "###scriptoutput");
  EXPECT_EQ(layout.AreaOf("Problems (3)###scriptproblems"), kConsoleLower);

  const DockRect work{10, 50, 700, 504};
  auto areas = layout.Areas(work, kGap, 48);
  // 504 less the gap is 500, so the editor gets 340 and the lower area begins at 50 + 340 + 4 =
  // 394 and takes 160.
  EXPECT_FLOAT_EQ(areas[0].h, 500 * 0.68f);
  EXPECT_FLOAT_EQ(areas[1].y + areas[1].h, 554);
  EXPECT_FLOAT_EQ(areas[1].w, 700);
  // The array has the same size for both shapes; the entries past the console's two areas are
  // empty.
  for (size_t i = 2; i < areas.size(); ++i) EXPECT_EQ(areas[i].w, 0);
  EXPECT_FLOAT_EQ(layout.Splitters(work, kGap, 48)[0].y, areas[0].y + areas[0].h);
  // The position is absolute, so 150 less the top at 50 gives a height of 100 and a split of 100 /
  // 500 = 0.2.
  layout.DragSplit(0, work, kGap, 50 + 100, 48);
  EXPECT_FLOAT_EQ(layout.Areas(work, kGap, 48)[0].h, 100);

  layout.Dock("###scriptproblems", kConsoleUpper);
  layout.SetShown("###scriptstack", false);
  const std::string text = layout.ToText();
  // The reader must be built with the same shape, as area names and the number of splits differ
  // between shapes.
  DockLayout read(DockShape::Console);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(read.ReadLine(line)) << line;
  read.FinishReading();
  EXPECT_EQ(read.ToText(), text);
  EXPECT_EQ(read.AreaOf("###scriptproblems"), kConsoleUpper);
  EXPECT_FALSE(read.Shown("###scriptstack"));
  EXPECT_TRUE(read.Shown("###scriptoutput"));
  EXPECT_FLOAT_EQ(read.splits[0], layout.splits[0]);

  // The main window's areas and five splits mean nothing here; a window the
  // file does not place comes back to its first place.
  DockLayout other(DockShape::Console);
  // Of these lines just the last takes effect. A Hidden line needs its window placed before it, so
  // the layout text has to name a window's area ahead of hiding it.
  for (const char* line : {"Splits=0.2000,0.3000,0.7000,0.4000,0.5000", "Panel=RightTop,###scriptoutput",
                           "Hidden=###scripteditor", "Panel=Upper,###scriptvariables"})
    other.ReadLine(line);
  other.FinishReading();
  EXPECT_FLOAT_EQ(other.splits[0], DockLayout::DefaultSplits(DockShape::Console)[0]);
  EXPECT_EQ(other.AreaOf("###scriptvariables"), kConsoleUpper);
  EXPECT_EQ(other.AreaOf("###scriptoutput"), kConsoleLower);
  EXPECT_TRUE(other.Shown("###scripteditor"));  // hidden before it was placed: passed over

  // The first arrangement again shows every window where it began.
  read.BuildDefault();
  EXPECT_TRUE(read.Shown("###scriptstack"));
  EXPECT_EQ(read.WindowsIn(kConsoleLower), below);
}

}  // namespace
}  // namespace qrl
