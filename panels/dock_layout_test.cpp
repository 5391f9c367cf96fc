/*
 * Checks the dock arrangement's rules by calling DockLayout directly, with no window or drawing.
 * The tests follow an arrangement through its life: built by default or read from text lines,
 * measured into rectangles, changed by drags, tab choices and closing, then written out or
 * cleared. Each test makes its own layout, and its steps build on each other, so their order
 * matters. DockSpace draws from these same calls, so a changed result here changes what the main
 * window shows.
 */
#include "panels/dock_layout.h"

#include <gtest/gtest.h>

#include <sstream>

namespace qrl {
namespace {

// The bottom edge is 20 + 804 = 824, which the lowest areas must reach exactly.
const DockRect kWork{0, 20, 1000, 804};  // below a 20-pixel menu bar
constexpr float kGap = 4;

TEST(DockLayout, DefaultArrangementPutsEveryPanelInItsArea) {
  DockLayout layout;
  layout.BuildDefault();
  EXPECT_EQ(layout.AreaOf("Tools"), DockArea::LeftTop);
  EXPECT_EQ(layout.AreaOf("Paint options"), DockArea::LeftBottom);
  EXPECT_EQ(layout.AreaOf("Palette"), DockArea::RightTop);
  EXPECT_EQ(layout.AreaOf("Timeline"), DockArea::CentreBottom);
  const std::vector<std::string> tabs = {"Layers", "Tiles", "Frames", "Colour cycling", "Sprites",
                                         "References", "History", "Properties", "Terrains", "Block map"};
  // The comparison covers order as well as membership, so moving a name in the default list fails
  // here.
  EXPECT_EQ(layout.WindowsIn(DockArea::RightBottom), tabs);
  EXPECT_EQ(layout.Selected(DockArea::RightBottom), "Layers");
  EXPECT_EQ(layout.AreaOf("Map overview"), DockArea::None);
}

TEST(DockLayout, SplitsTheWorkAreaByTheDefaultShares) {
  DockLayout layout;
  // BuildDefault is not called: the rectangles come from the split shares, even with nothing
  // docked.
  auto areas = layout.Areas(kWork, kGap);
  const DockRect& tools = areas[size_t(DockArea::LeftTop)];
  const DockRect& paint = areas[size_t(DockArea::LeftBottom)];
  const DockRect& centre = areas[size_t(DockArea::Centre)];
  const DockRect& timeline = areas[size_t(DockArea::CentreBottom)];
  const DockRect& palette = areas[size_t(DockArea::RightTop)];
  const DockRect& tabs = areas[size_t(DockArea::RightBottom)];
  // The gap comes off before the share is taken: (1000 - 4) * 0.16 = 159.36 wide, and (804 - 4) *
  // 0.5 = 400 high.
  EXPECT_FLOAT_EQ(tools.w, (1000 - 4) * 0.16f);
  EXPECT_FLOAT_EQ(tools.h, (804 - 4) * 0.5f);
  EXPECT_FLOAT_EQ(tools.y, 20);
  EXPECT_FLOAT_EQ(paint.y, 20 + tools.h + 4);
  EXPECT_FLOAT_EQ(paint.y + paint.h, 824);
  // The right column's split divides what the left column leaves: 1000 - 159.36 - 4 = 836.64, so
  // the centre gets 832.64 * 0.74, about 616.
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
  EXPECT_FLOAT_EQ(splitters[0].x, tools.x + tools.w);
  EXPECT_FLOAT_EQ(splitters[2].x, centre.x + centre.w);
  EXPECT_FLOAT_EQ(splitters[4].y, centre.y + centre.h);
}

TEST(DockLayout, DraggingASplitKeepsEveryAreaUsable) {
  DockLayout layout;
  // The position is the splitter's near edge on the screen, not a distance moved; with the work
  // area starting at x = 0, it equals the left column's width.
  layout.DragSplit(0, kWork, kGap, 300, 48);
  EXPECT_FLOAT_EQ(layout.Areas(kWork, kGap)[size_t(DockArea::LeftTop)].w, 300);
  layout.DragSplit(0, kWork, kGap, -50, 48);  // past the left edge
  EXPECT_FLOAT_EQ(layout.Areas(kWork, kGap)[size_t(DockArea::LeftTop)].w, 48);
  layout.DragSplit(4, kWork, kGap, 5000, 48);  // past the bottom
  EXPECT_FLOAT_EQ(layout.Areas(kWork, kGap)[size_t(DockArea::CentreBottom)].h, 48);
  // Split 4 still holds the last drag's share, about 752 / 800 = 0.94; had this call moved it
  // towards 10, it would have dropped below a half.
  layout.DragSplit(7, kWork, kGap, 10, 48);  // no such split: nothing
  EXPECT_GT(layout.splits[4], 0.5f);
}

TEST(DockLayout, KeepsPanelsButNotCanvasWindowsInTheLayoutText) {
  DockLayout layout;
  layout.BuildDefault();
  layout.Dock("Untitled 1###view1", DockArea::Centre, false);
  layout.Select("History");
  layout.splits[1] = 0.25f;
  std::string text = layout.ToText();
  EXPECT_EQ(text.find("view1"), std::string::npos);

  DockLayout read;
  std::istringstream lines(text);
  // Every line that ToText writes must be one that ReadLine accepts.
  for (std::string line; std::getline(lines, line);) EXPECT_TRUE(read.ReadLine(line)) << line;
  read.FinishReading();
  EXPECT_TRUE(read.loaded);
  EXPECT_FLOAT_EQ(read.splits[1], 0.25f);
  EXPECT_EQ(read.Selected(DockArea::RightBottom), "History");
  EXPECT_EQ(read.WindowsIn(DockArea::RightBottom), layout.WindowsIn(DockArea::RightBottom));
  EXPECT_EQ(read.ToText(), text);
}

TEST(DockLayout, PassesOverBadLinesAndPlacesMissingPanels) {
  DockLayout layout;
  // Too few shares here, and a share above 1 on the next line; either refuses the whole line.
  EXPECT_FALSE(layout.ReadLine("Splits=0.2,0.5"));
  EXPECT_FALSE(layout.ReadLine("Splits=0.2,0.5,1.5,0.5,0.5"));
  EXPECT_FALSE(layout.ReadLine("Panel=Nowhere,Tools"));
  EXPECT_FALSE(layout.ReadLine("no equals sign"));
  // A Selected line counts only after the Panel line that docks its window, so the order of lines
  // in the text matters.
  EXPECT_FALSE(layout.ReadLine("Selected=LeftTop,Tools"));  // not docked there
  EXPECT_FALSE(layout.loaded);
  EXPECT_TRUE(layout.ReadLine("Panel=LeftBottom,Tools"));
  layout.FinishReading();
  EXPECT_EQ(layout.AreaOf("Tools"), DockArea::LeftBottom);  // as the file says
  EXPECT_EQ(layout.AreaOf("Palette"), DockArea::RightTop);  // not in the file: its default place
  // The refused lines left nothing behind, not even their valid first share of 0.2.
  EXPECT_EQ(layout.splits, DockLayout::DefaultSplits());
}

TEST(DockLayout, ShowsTheChosenTabAndOtherwiseTheFirstDrawn) {
  DockLayout layout;
  layout.BuildDefault();
  layout.BeginFrame();
  // Layers is chosen but not drawn: the first tab drawn shows instead.
  layout.NoteDrawn("Frames");
  EXPECT_TRUE(layout.ShowsNow("Frames"));
  layout.NoteDrawn("History");
  EXPECT_FALSE(layout.ShowsNow("History"));
  EXPECT_EQ(layout.Selected(DockArea::RightBottom), "Frames");
  // The next frame's strip lists the windows noted in the frame before, so Layers, docked but not
  // drawn, has no tab.
  layout.BeginFrame();
  EXPECT_EQ(layout.VisibleTabs(DockArea::RightBottom), (std::vector<std::string>{"Frames", "History"}));
  // Focus leaves two requests, one for the tab strip and one for the window; each is handed out
  // once, so neither repeats on later frames.
  layout.Focus("History");
  EXPECT_EQ(layout.Selected(DockArea::RightBottom), "History");
  EXPECT_TRUE(layout.TakePendingSelect(DockArea::RightBottom));
  EXPECT_FALSE(layout.TakePendingSelect(DockArea::RightBottom));
  EXPECT_EQ(layout.TakeFocusRequest("History"), "History");
  EXPECT_EQ(layout.TakeFocusRequest("History"), "");
}

TEST(DockLayout, KnowsWindowsByTheirIdentity) {
  EXPECT_EQ(DockIdOf("Untitled 1 *###view3"), "###view3");
  EXPECT_EQ(DockIdOf("Tools"), "Tools");
  EXPECT_EQ(DockLabelOf("Start###welcome"), "Start");
  EXPECT_EQ(DockLabelOf("Tools"), "Tools");
  DockLayout layout;
  layout.Dock("cat.qrx###view3", DockArea::Centre, false);
  EXPECT_EQ(layout.AreaOf("cat.qrx *###view3"), DockArea::Centre);  // renamed, same window
  layout.NoteDrawn("cat.qrx *###view3", true);
  EXPECT_EQ(layout.NameOf("###view3"), "cat.qrx *###view3");
  EXPECT_TRUE(layout.Closable("###view3"));
  // The older title still finds the window, since only the part from ### on is compared.
  layout.Undock("cat.qrx###view3");
  EXPECT_EQ(layout.AreaOf("###view3"), DockArea::None);
}

TEST(DockLayout, ClearingForgetsPanelsButKeepsCanvasWindows) {
  DockLayout layout;
  layout.BuildDefault();
  layout.loaded = true;
  layout.Dock("###view1", DockArea::Centre, false);
  layout.splits[0] = 0.3f;
  layout.Clear();
  EXPECT_FALSE(layout.loaded);
  EXPECT_EQ(layout.AreaOf("Tools"), DockArea::None);
  // The layout text leaves canvas windows out, so reading it again could not bring them back.
  EXPECT_EQ(layout.AreaOf("###view1"), DockArea::Centre);
  EXPECT_EQ(layout.splits, DockLayout::DefaultSplits());
  layout.BuildDefault();
  EXPECT_EQ(layout.AreaOf("Tools"), DockArea::LeftTop);
}

TEST(DockLayout, AClosedTabClearsItsWindowsFlagOnce) {
  DockLayout layout;
  layout.BuildDefault();
  layout.RequestClose("Frames");
  // BeginPanel takes this request to set the panel's open flag to false; if it stayed, a reopened
  // panel would close again at once.
  EXPECT_TRUE(layout.TakeCloseRequest("Frames"));
  EXPECT_FALSE(layout.TakeCloseRequest("Frames"));
}

}  // namespace
}  // namespace qrl
