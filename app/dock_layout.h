#pragma once
#include <array>
#include <map>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The arrangement of the main window's panels: the window below the menu bar is
// split five times into six areas, and every docked window (panel, canvas
// window, the welcome window) is a tab of one area. This is the model only:
// geometry, which window sits where, which tab shows, and the text kept in
// "layout.ini". Drawing it with Dear ImGui is DockSpace's (panels/dock_space.cpp),
// and the interface is kept small so that Dear ImGui's own docking can take its
// place later.
namespace qrl {

enum class DockArea : int8_t {
  None = -1,
  LeftTop = 0,     // "Tools"
  LeftBottom,      // "Paint options"
  Centre,          // canvas windows and the welcome window (the central area)
  CentreBottom,    // "Timeline"
  RightTop,        // "Palette"
  RightBottom,     // "Layers" and the other panels as tabs
};
inline constexpr int kDockAreaCount = 6;
inline constexpr int kDockSplitCount = 5;

// What a layout arranges. Main: the main window's six areas. Console: the
// script console's two areas, the editor's above the output windows'; its
// layout uses the first two area slots and the first split only.
enum class DockShape : int8_t { Main, Console };
inline constexpr DockArea kConsoleUpper = DockArea(0);
inline constexpr DockArea kConsoleLower = DockArea(1);
// Bounds of what the layout file may hold: a longer window name, or a kept
// window beyond the count, is passed over when read.
inline constexpr size_t kMaxDockWindowName = 256;
inline constexpr size_t kMaxKeptDockWindows = 256;

// An area's name in the layout file ("LeftTop"; "Upper" for the console's
// first); empty for None or an area the shape does not have.
std::string_view DockAreaName(DockArea area, DockShape shape = DockShape::Main);
// The area of a name in the layout file; None when unknown.
DockArea DockAreaFromName(std::string_view name, DockShape shape = DockShape::Main);
// How many areas and splits a shape has.
int DockAreaCount(DockShape shape);
int DockSplitCount(DockShape shape);

struct DockRect {
  float x = 0, y = 0, w = 0, h = 0;
  bool Contains(float px, float py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// A rectangle by its edges, as drawn (x0 <= x < x1, y0 <= y < y1).
struct DockEdges {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// What of `work` lies outside every rectangle of `covered`, as rectangles
// that do not overlap, row by row. Their edges are the rectangles' own
// (x + w, y + h as each gives them), so that drawn beside the covering ones
// they meet without a gap or an overlap, as if `work` were filled whole
// beneath them.
std::vector<DockEdges> UncoveredParts(const DockRect& work, const std::vector<DockRect>& covered);

// The identity of a window name as Dear ImGui reads it: from "###" on when the
// name has one ("Untitled 1###view3" -> "###view3"), else the whole name.
std::string DockIdOf(std::string_view windowName);
// The visible label of a window name: the text before the first "##".
std::string DockLabelOf(std::string_view windowName);

class DockLayout {
 public:
  explicit DockLayout(DockShape shape = DockShape::Main) : shape_(shape), splits(DefaultSplits(shape)) {}
  DockShape Shape() const { return shape_; }

  // The five splits, each the share of its node that the first child (left or
  // top) takes: the left column of the whole; Tools over Paint options; the
  // centre of the rest; Palette over the right column's tabs; canvases over the
  // timeline. The console's one split is the editor's share of the height.
 private:
  DockShape shape_;

 public:
  std::array<float, kDockSplitCount> splits;

  // True when the arrangement came from the layout file, so the default one
  // need not be built.
  bool loaded = false;

  static std::array<float, kDockSplitCount> DefaultSplits(DockShape shape = DockShape::Main);
  // The panels of the default arrangement, by area, in tab order.
  static const std::vector<std::pair<DockArea, std::vector<std::string>>>& DefaultPanels(
      DockShape shape = DockShape::Main);

  // The arrangement of a first start: default splits, every default panel in
  // its area, the first tab of each area showing. Windows docked without being
  // kept (canvas windows, the welcome window) stay where they are.
  void BuildDefault();

  // Widens the side columns of a default arrangement on a narrow work area
  // (`width` across, `gap` between areas) to `leftLeast` and `rightLeast`,
  // so that the panels' texts keep their room, as long as the centre keeps
  // `centreLeast`; wide enough already, the splits stay as they are.
  void WidenDefaultSides(float width, float gap, float leftLeast, float rightLeast, float centreLeast);

  // Forgets the arrangement as if the layout file had been wiped: default
  // splits, nothing kept docked, not loaded.
  void Clear();

  // Docks a window (by its name or identity) into an area, as the last tab;
  // taken out of any other area first. `keep`: written to the layout file
  // (panels); canvas windows and the welcome window are not kept.
  void Dock(std::string_view name, DockArea area, bool keep = true);
  // Takes a window out of its area; nothing when it is not docked.
  void Undock(std::string_view name);
  // The area a window is docked in; None when it floats.
  DockArea AreaOf(std::string_view name) const;
  // The identities docked in an area, in tab order.
  const std::vector<std::string>& WindowsIn(DockArea area) const;

  // Makes a window the showing tab of its area, and asks for it to take the
  // keyboard focus when it is next drawn. Nothing when it is not docked.
  void Focus(std::string_view name);
  // The identity of the window that should take the focus, emptied by taking it.
  std::string TakeFocusRequest(std::string_view name);

  // Frame bookkeeping: windows drawn this frame decide which tabs show on the
  // next. BeginFrame starts a new frame; NoteDrawn records a docked window that
  // was submitted. A tab shows while its window was drawn in the last frame or
  // this one.
  void BeginFrame();
  void NoteDrawn(std::string_view name, bool closable = false);
  bool WasDrawn(std::string_view name) const;
  // The full window name last drawn under an identity (the tab's label and
  // id), the identity itself when it was never drawn; and whether its tab has a
  // close button.
  std::string NameOf(std::string_view id) const;
  bool Closable(std::string_view id) const;
  // The identities whose tabs show in an area, in tab order.
  std::vector<std::string> VisibleTabs(DockArea area) const;

  // The showing tab of an area (identity); empty when none was chosen.
  const std::string& Selected(DockArea area) const;
  // Makes a tab the showing one. `fromUser`: the tab strip reported a click,
  // so the strip needs not be told; otherwise it is told once (PendingSelect).
  void Select(std::string_view name, bool fromUser = false);
  // True once after a Select that did not come from the tab strip.
  bool TakePendingSelect(DockArea area);
  // Whether a docked window shows now: it is its area's showing tab, or the
  // area has none showing that was drawn and this is the first of its tabs to
  // be drawn this frame (which then becomes the showing one).
  bool ShowsNow(std::string_view name);

  // A tab's close button was pressed: the window's open flag is cleared when it
  // is next drawn.
  void RequestClose(std::string_view name);
  bool TakeCloseRequest(std::string_view name);

  // The areas within the work area, `gap` pixels apart, in DockArea order
  // (the slots a shape does not use stay empty).
  // Each area is at least `minSize` pixels across and high where the work area
  // has room for that, whatever the splits say (a layout file may hold splits
  // that would leave an area nothing).
  std::array<DockRect, kDockAreaCount> Areas(const DockRect& work, float gap,
                                             float minSize = 0) const;
  // The five gaps between areas where the splits can be dragged, in split order.
  std::array<DockRect, kDockSplitCount> Splitters(const DockRect& work, float gap,
                                                  float minSize = 0) const;
  // Moves a split so that its gap starts at `at` (an x for splits 0 and 2, a y
  // for the others, in the work area's coordinates), keeping every area at
  // least `minSize` pixels where the node allows.
  void DragSplit(int split, const DockRect& work, float gap, float at, float minSize);

  // Hiding a kept window keeps its place: it is not drawn (the caller asks
  // Shown before drawing it) until shown again, and the layout file keeps it
  // hidden. The default arrangement shows every window again.
  void SetShown(std::string_view name, bool shown);
  bool Shown(std::string_view name) const;

  // The kept part as lines of the layout file (no section line): the splits,
  // each kept window with its area, each area's showing tab and the hidden
  // windows.
  std::string ToText() const;
  // Reads one line of that text. Unknown or malformed lines are passed over,
  // and so are window names longer than kMaxDockWindowName and new kept
  // windows beyond kMaxKeptDockWindows; returns whether the line was taken.
  bool ReadLine(std::string_view line);
  // After reading: default panels that the file did not place go to their
  // default areas, so a panel added in a newer version still has a place.
  void FinishReading();

 private:
  struct Area {
    std::vector<std::string> windows;  // identities in tab order
    std::string selected;
    bool pendingSelect = false;
  };
  std::array<Area, kDockAreaCount> areas_;
  std::set<std::string, std::less<>> kept_, hidden_;
  std::set<std::string, std::less<>> drawnLast_, drawnNow_;
  std::set<std::string, std::less<>> closeRequests_;
  std::map<std::string, std::pair<std::string, bool>, std::less<>> names_;  // id -> name, closable
  std::string focusRequest_;
};

// The text of "layout.ini" bounded before the interface library reads it, so
// that a damaged or hostile file costs little time and memory: lines longer
// than 1,024 bytes (a header that long drops its whole section), sections
// beyond the 256th and lines of a section beyond its 1,024th are dropped;
// a window's "Pos=" and "Size=" numbers are held within -16384 to 16384 (0 up
// for sizes), since the library keeps them in 16 bits where larger ones would
// wrap round (a window far to the left would come back far to the right).
// Linear in the text's length.
std::string BoundLayoutText(std::string_view text);

}  // namespace qrl
