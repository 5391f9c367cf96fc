/*
 * Keeps a panel arrangement as plain data: which window is a tab of which area, the split shares
 * that Areas turns into rectangles, and the text that stores both. ToText writes lines that
 * ReadLine takes back one at a time, and FinishReading then places the default panels still
 * missing. Windows are stored under the identity from DockIdOf, and AreaOf, which searches the
 * areas, underlies selection and focus. Within a frame BeginFrame comes first, then NoteDrawn as
 * windows are submitted; ShowsNow and VisibleTabs read the two sets these fill. The free functions
 * cut uncovered rectangles and bound the layout text.
 */
#include "app/dock_layout.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "base/text.h"

namespace qrl {

// Cuts `work` into a grid along all rectangle edges and keeps the free cells. With work 0,0 sized
// 10 by 10 and one rectangle 0,0 sized 4 by 10, xs is 0, 4, 10 and ys is 0, 10; the middle 2,5 is
// covered and 7,5 is free, so the one part runs from 4,0 to 10,10.
std::vector<DockEdges> UncoveredParts(const DockRect& work, const std::vector<DockRect>& covered) {
  const float wx1 = work.x + work.w, wy1 = work.y + work.h;
  std::vector<float> xs{work.x, wx1}, ys{work.y, wy1};
  for (const DockRect& r : covered) {
    // Only edges strictly inside `work` count, so a rectangle that reaches past it adds no cells
    // outside, and one that ends on its border adds no second copy of that border.
    for (const float x : {r.x, r.x + r.w})
      if (x > work.x && x < wx1) xs.push_back(x);
    for (const float y : {r.y, r.y + r.h})
      if (y > work.y && y < wy1) ys.push_back(y);
  }
  for (std::vector<float>* v : {&xs, &ys}) {
    std::sort(v->begin(), v->end());
    // Rectangles that share an edge add it twice. Left in, the pair would make a cell of no width
    // that could come out as an empty part; unique drops only neighbouring equals, hence the sort
    // first.
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  std::vector<DockEdges> parts;
  if (work.w <= 0 || work.h <= 0) return parts;
  // Each cell of the grid the edges make lies wholly inside or outside each
  // rectangle, so its middle tells; a row's neighbouring free cells are one part.
  for (size_t j = 0; j + 1 < ys.size(); ++j) {
    const float my = (ys[j] + ys[j + 1]) * 0.5f;
    // A part may grow along its row only, so this starts afresh for each row. Free cells above one
    // another stay separate parts.
    bool open = false;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      const float mx = (xs[i] + xs[i + 1]) * 0.5f;
      const bool free = std::none_of(covered.begin(), covered.end(), [&](const DockRect& r) {
        return r.w > 0 && r.h > 0 && r.Contains(mx, my);
      });
      if (free && open) {
        // The cell to the left was free and is the last part pushed, so moving its right edge
        // joins the two.
        parts.back().x1 = xs[i + 1];
      } else if (free) {
        parts.push_back({xs[i], ys[j], xs[i + 1], ys[j + 1]});
      }
      open = free;
    }
  }
  return parts;
}

namespace {

constexpr std::string_view kAreaNames[kDockAreaCount] = {"LeftTop", "LeftBottom", "Centre",
                                                         "CentreBottom", "RightTop", "RightBottom"};
constexpr std::string_view kConsoleAreaNames[2] = {"Upper", "Lower"};

// Returns a view into the caller's text, so it lives no longer than that text. Line ends are
// stripped at the back only.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// "Area,name" -> area and the name (which may itself hold commas).
bool SplitAreaAndName(std::string_view value, DockShape shape, DockArea& area, std::string& name) {
  // Only the first comma divides: "Centre,a,b" gives the area Centre and the name "a,b". The
  // outputs may be written even when the answer is false, so callers use them only on true.
  size_t comma = value.find(',');
  if (comma == std::string_view::npos) return false;
  area = DockAreaFromName(Trim(value.substr(0, comma)), shape);
  name = std::string(value.substr(comma + 1));
  return area != DockArea::None && !name.empty();
}

// The first part's size of a node `room` pixels long split at `share`, moved
// where needed so that the first part gets at least firstMin pixels and the
// rest restMin; as the share says when the room holds no such split.
float FirstPartSize(float room, float share, float firstMin, float restMin) {
  // With room 100, firstMin 20 and restMin 30, a share of 0.1 gives 10, raised to 20, and a share
  // of 0.9 gives 90, lowered to 70.
  const float first = std::max(0.0f, room * share);
  // This has to come before the clamp, whose result is undefined when its lower bound exceeds its
  // upper one. A negative room gives 0.
  if (room < firstMin + restMin) return std::min(first, std::max(0.0f, room));
  return std::clamp(first, firstMin, room - restMin);
}

constexpr size_t kMaxLayoutLine = 1024;
constexpr int kMaxLayoutSections = 256;
constexpr int kMaxLayoutSectionLines = 1024;
constexpr long long kMaxWindowCoordinate = 16384;

// "Pos=x,y" or "Size=x,y" of a window section with both numbers held within
// the range (read as sscanf's %i reads them: decimal, 0x hexadecimal, 0 octal);
// empty when the numbers cannot be read.
std::string BoundPair(std::string_view key, std::string_view value, long long low) {
  // strtoll reads up to a terminating zero, which a string_view does not promise, so the value is
  // copied first.
  std::string text(value);
  const char* p = text.c_str();
  char* end = nullptr;
  long long x = std::strtoll(p, &end, 0);
  // The comma must follow the first number directly. Whatever follows the second number is
  // dropped, since the pair is written anew: "40000,-5" for Pos becomes "Pos=16384,-5".
  if (end == p || *end != ',') return {};
  p = end + 1;
  long long y = std::strtoll(p, &end, 0);
  if (end == p) return {};
  // strtoll holds values past its range at its ends, which the clamp then holds.
  x = std::clamp(x, low, kMaxWindowCoordinate);
  y = std::clamp(y, low, kMaxWindowCoordinate);
  return std::string(key) + "=" + std::to_string(x) + "," + std::to_string(y);
}

}  // namespace

// Copies line by line, with the state of the current section in keepSection, windowSection and
// sectionLines. Lines ahead of the first header are kept under the same line limits, as if in a
// section of their own.
std::string BoundLayoutText(std::string_view text) {
  std::string out;
  // The first allocation is capped at 1 MiB whatever the input's length; a longer result grows as
  // it is appended.
  out.reserve(std::min<size_t>(text.size(), 1 << 20));
  int sections = 0, sectionLines = 0;
  bool keepSection = true, windowSection = false;
  LineReader lines(text);
  for (std::string_view line; lines.Next(line);) {
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      // An over-long header drops its whole section, not just its own line.
      keepSection = line.size() <= kMaxLayoutLine && ++sections <= kMaxLayoutSections;
      windowSection = line.rfind("[Window][", 0) == 0;
      sectionLines = 0;
    } else if (!keepSection || line.size() > kMaxLayoutLine ||
               ++sectionLines > kMaxLayoutSectionLines) {
      // The order of the tests above matters for the count: lines of a dropped section and
      // over-long lines are turned away before sectionLines is raised.
      continue;
    } else if (windowSection && (line.rfind("Pos=", 0) == 0 || line.rfind("Size=", 0) == 0)) {
      const bool pos = line[0] == 'P';
      const std::string bounded = BoundPair(pos ? "Pos" : "Size", line.substr(pos ? 4 : 5),
                                            pos ? -kMaxWindowCoordinate : 0);
      // A pair that cannot be read loses its line altogether rather than being passed on
      // unbounded.
      if (!bounded.empty()) out.append(bounded).append("\n");
      continue;
    }
    // Ordinary lines of a dropped section have already been skipped, so this test only holds back
    // the header itself.
    if (keepSection) out.append(line).append("\n");
  }
  return out;
}

int DockAreaCount(DockShape shape) { return shape == DockShape::Console ? 2 : kDockAreaCount; }
int DockSplitCount(DockShape shape) { return shape == DockShape::Console ? 1 : kDockSplitCount; }

std::string_view DockAreaName(DockArea area, DockShape shape) {
  int i = int(area);
  // Catches None, which is -1, and keeps the index within the console's two names, where the main
  // window's later areas would run past the table.
  if (i < 0 || i >= DockAreaCount(shape)) return {};
  return shape == DockShape::Console ? kConsoleAreaNames[i] : kAreaNames[i];
}

// Names are matched exactly and only among the shape's own areas, so "Upper" is None for the main
// window and "LeftTop" is None for the console.
DockArea DockAreaFromName(std::string_view name, DockShape shape) {
  for (int i = 0; i < DockAreaCount(shape); ++i)
    if (DockAreaName(DockArea(i), shape) == name) return DockArea(i);
  return DockArea::None;
}

// Applying it to an identity gives the same identity, which is why the DockLayout methods can take
// either a full name or an identity.
std::string DockIdOf(std::string_view windowName) {
  size_t at = windowName.find("###");
  return std::string(at == std::string_view::npos ? windowName : windowName.substr(at));
}

// Without "##" the search gives npos and the whole name is the label; "###scripteditor" has an
// empty one.
std::string DockLabelOf(std::string_view windowName) {
  return std::string(windowName.substr(0, windowName.find("##")));
}

std::array<float, kDockSplitCount> DockLayout::DefaultSplits(DockShape shape) {
  // The console uses the first share only; the others just fill the array.
  if (shape == DockShape::Console) return {0.68f, 0.5f, 0.5f, 0.5f, 0.5f};
  return {0.16f, 0.5f, 0.74f, 0.6f, 0.7f};
}

// The lists are built once and live until the program ends, so the returned reference stays valid.
const std::vector<std::pair<DockArea, std::vector<std::string>>>& DockLayout::DefaultPanels(DockShape shape) {
  static const std::vector<std::pair<DockArea, std::vector<std::string>>> console = {
      {kConsoleUpper, {"###scripteditor"}},
      {kConsoleLower, {"###scriptoutput", "###scriptproblems", "###scriptvariables", "###scriptstack"}},
  };
  if (shape == DockShape::Console) return console;
  static const std::vector<std::pair<DockArea, std::vector<std::string>>> panels = {
      {DockArea::LeftTop, {"Tools"}},
      {DockArea::LeftBottom, {"Paint options"}},
      {DockArea::RightTop, {"Palette"}},
      {DockArea::RightBottom,
       {"Layers", "Tiles", "Frames", "Colour cycling", "Sprites", "References", "History",
        "Properties", "Terrains", "Block map"}},
      {DockArea::CentreBottom, {"Timeline"}},
  };
  return panels;
}

void DockLayout::BuildDefault() {
  splits = DefaultSplits(shape_);
  hidden_.clear();
  // Kept windows go back to their first places in their first order.
  for (auto& a : areas_) std::erase_if(a.windows, [&](const std::string& id) { return kept_.count(id) != 0; });
  for (const auto& [area, names] : DefaultPanels(shape_))
    for (const std::string& name : names) Dock(name, area, true);
  for (auto& a : areas_) {
    // The first tab shows after a rebuild; a canvas keeps showing in the centre.
    if (!a.windows.empty() && (a.selected.empty() || kept_.count(a.selected))) {
      a.selected = a.windows.front();
      // Makes TakePendingSelect report the change once, so that the tab strip follows the model.
      a.pendingSelect = true;
    }
  }
}

// With width 1000, gap 10 and least widths 200 left, 220 right and 300 centre, 740 pixels are
// needed and there is room. The default 0.16 rises to 200/990, about 0.202; 780 pixels remain for
// centre and right, so 0.74 falls to 1 - 220/780, about 0.718.
void DockLayout::WidenDefaultSides(float width, float gap, float leftLeast, float rightLeast, float centreLeast) {
  const float room = width - gap;
  if (room <= 0 || leftLeast + rightLeast + centreLeast + 2 * gap > width) return;
  splits[0] = std::max(splits[0], leftLeast / room);
  // The rest, right of the left column, is shared between centre and right.
  const float rest = width - splits[0] * room - gap - gap;
  if (rest > 0) splits[2] = std::min(splits[2], 1.0f - rightLeast / rest);
}

void DockLayout::Clear() {
  splits = DefaultSplits(shape_);
  hidden_.clear();
  for (auto& a : areas_) {
    // kept_ decides what is removed, so it may be emptied only after this loop. Windows docked
    // without being kept stay in their areas.
    std::erase_if(a.windows, [&](const std::string& id) { return kept_.count(id) != 0; });
    if (kept_.count(a.selected)) a.selected.clear();
  }
  kept_.clear();
  loaded = false;
}

// Keeps each identity in at most one area, which AreaOf relies on when it stops at the first
// match. Docking does not select the window.
void DockLayout::Dock(std::string_view name, DockArea area, bool keep) {
  if (area == DockArea::None) return;
  std::string id = DockIdOf(name);
  for (int i = 0; i < kDockAreaCount; ++i) {
    // The target area is skipped so that docking a window where it already is changes neither its
    // tab place nor the selection.
    if (DockArea(i) == area) continue;
    auto& w = areas_[size_t(i)].windows;
    std::erase(w, id);
    // An area must not go on naming a tab it no longer holds.
    if (areas_[size_t(i)].selected == id) areas_[size_t(i)].selected.clear();
  }
  auto& windows = areas_[size_t(area)].windows;
  if (std::find(windows.begin(), windows.end(), id) == windows.end()) windows.push_back(id);
  if (keep)
    kept_.insert(id);
  else
    kept_.erase(id);
}

void DockLayout::Undock(std::string_view name) {
  std::string id = DockIdOf(name);
  for (auto& a : areas_) {
    std::erase(a.windows, id);
    if (a.selected == id) a.selected.clear();
  }
  kept_.erase(id);
  hidden_.erase(id);
}

void DockLayout::SetShown(std::string_view name, bool shown) {
  std::string id = DockIdOf(name);
  // Hiding a window that is not kept does nothing, while showing works for any name.
  if (shown)
    hidden_.erase(id);
  else if (kept_.count(id))
    hidden_.insert(std::move(id));
}

bool DockLayout::Shown(std::string_view name) const { return hidden_.count(DockIdOf(name)) == 0; }

DockArea DockLayout::AreaOf(std::string_view name) const {
  std::string id = DockIdOf(name);
  for (int i = 0; i < kDockAreaCount; ++i) {
    const auto& w = areas_[size_t(i)].windows;
    if (std::find(w.begin(), w.end(), id) != w.end()) return DockArea(i);
  }
  return DockArea::None;
}

// The reference is to the live list: Dock and Undock change it, so a loop over it must not call
// them.
const std::vector<std::string>& DockLayout::WindowsIn(DockArea area) const {
  static const std::vector<std::string> none;
  return area == DockArea::None ? none : areas_[size_t(area)].windows;
}

void DockLayout::Focus(std::string_view name) {
  if (AreaOf(name) == DockArea::None) return;
  Select(name);
  // There is one request at a time; a later Focus replaces one not yet taken.
  focusRequest_ = DockIdOf(name);
}

std::string DockLayout::TakeFocusRequest(std::string_view name) {
  std::string id = DockIdOf(name);
  // A window asking under another identity gets nothing and leaves the request for its owner.
  if (focusRequest_ != id) return {};
  focusRequest_.clear();
  return id;
}

void DockLayout::BeginFrame() {
  // Two frames are remembered: a window last drawn in frame 7 still counts during frame 8 and no
  // longer in frame 9. The clear below is needed because a moved-from set has no promised content.
  drawnLast_ = std::move(drawnNow_);
  drawnNow_.clear();
}

void DockLayout::NoteDrawn(std::string_view name, bool closable) {
  std::string id = DockIdOf(name);
  // Written at each draw, so a changed label shows under the same identity. The id is moved away
  // only afterwards.
  names_[id] = {std::string(name), closable};
  drawnNow_.insert(std::move(id));
}

std::string DockLayout::NameOf(std::string_view id) const {
  // Looks up `id` as it stands, without DockIdOf, so callers must pass an identity and not a full
  // name.
  auto it = names_.find(id);
  return it == names_.end() ? std::string(id) : it->second.first;
}

bool DockLayout::Closable(std::string_view id) const {
  auto it = names_.find(id);
  return it != names_.end() && it->second.second;
}

bool DockLayout::WasDrawn(std::string_view name) const {
  std::string id = DockIdOf(name);
  return drawnLast_.count(id) || drawnNow_.count(id);
}

std::vector<std::string> DockLayout::VisibleTabs(DockArea area) const {
  std::vector<std::string> out;
  for (const std::string& id : WindowsIn(area))
    if (drawnLast_.count(id) || drawnNow_.count(id)) out.push_back(id);
  return out;
}

const std::string& DockLayout::Selected(DockArea area) const {
  static const std::string none;
  return area == DockArea::None ? none : areas_[size_t(area)].selected;
}

void DockLayout::Select(std::string_view name, bool fromUser) {
  DockArea area = AreaOf(name);
  if (area == DockArea::None) return;
  Area& a = areas_[size_t(area)];
  a.selected = DockIdOf(name);
  // A click leaves pendingSelect as it was, since the strip already shows that tab.
  if (!fromUser) a.pendingSelect = true;
}

bool DockLayout::TakePendingSelect(DockArea area) {
  if (area == DockArea::None) return false;
  bool pending = areas_[size_t(area)].pendingSelect;
  areas_[size_t(area)].pendingSelect = false;
  return pending;
}

// Not a plain query: it may change the selection. Suppose tabs A, B and C whose chosen tab is
// gone: if A was not drawn this frame and B asks, B is chosen. B must then be passed to NoteDrawn
// before C asks, or C finds no live tab and takes the place itself.
bool DockLayout::ShowsNow(std::string_view name) {
  DockArea area = AreaOf(name);
  if (area == DockArea::None) return false;
  Area& a = areas_[size_t(area)];
  std::string id = DockIdOf(name);
  if (a.selected == id) return true;
  // Being drawn in the last frame is enough, so the chosen tab keeps its place before its own turn
  // to draw comes.
  bool selectedLives = !a.selected.empty() && (drawnLast_.count(a.selected) || drawnNow_.count(a.selected));
  if (selectedLives) return false;
  // No live tab is chosen: the first tab drawn this frame takes the place.
  for (const std::string& other : a.windows) {
    // Only tabs ahead of this one can bar it here.
    if (other == id) break;
    if (drawnNow_.count(other)) return false;
  }
  a.selected = id;
  a.pendingSelect = true;
  return true;
}

void DockLayout::RequestClose(std::string_view name) { closeRequests_.insert(DockIdOf(name)); }

bool DockLayout::TakeCloseRequest(std::string_view name) {
  // Taking the request removes it, so one press is reported once.
  return closeRequests_.erase(DockIdOf(name)) != 0;
}

// Widths are settled from left to right, then each column splits its full height by itself. With
// width 1000, gap 10, minSize 100 and default splits, the left column gets 0.16 of 990, 158.4; the
// centre gets 0.74 of 821.6, about 608; the right column gets the remaining 213.6 or so.
std::array<DockRect, kDockAreaCount> DockLayout::Areas(const DockRect& work, float gap,
                                                       float minSize) const {
  const float g = gap, m = minSize;
  std::array<DockRect, kDockAreaCount> r;
  if (shape_ == DockShape::Console) {
    const float upperH = FirstPartSize(work.h - g, splits[0], m, m);
    r[size_t(kConsoleUpper)] = {work.x, work.y, work.w, upperH};
    r[size_t(kConsoleLower)] = {work.x, work.y + upperH + g, work.w, std::max(0.0f, work.h - upperH - g)};
    return r;
  }
  // The left column leaves room for the centre and the right column.
  float leftW = FirstPartSize(work.w - g, splits[0], m, 2 * m + g);
  float restX = work.x + leftW + g, restW = std::max(0.0f, work.w - leftW - g);
  float leftTopH = FirstPartSize(work.h - g, splits[1], m, m);
  float centreW = FirstPartSize(restW - g, splits[2], m, m);
  float rightX = restX + centreW + g, rightW = std::max(0.0f, restW - centreW - g);
  float rightTopH = FirstPartSize(work.h - g, splits[3], m, m);
  float centreTopH = FirstPartSize(work.h - g, splits[4], m, m);
  auto below = [&](float topH) { return std::max(0.0f, work.h - topH - g); };
  r[size_t(DockArea::LeftTop)] = {work.x, work.y, leftW, leftTopH};
  r[size_t(DockArea::LeftBottom)] = {work.x, work.y + leftTopH + g, leftW, below(leftTopH)};
  r[size_t(DockArea::Centre)] = {restX, work.y, centreW, centreTopH};
  r[size_t(DockArea::CentreBottom)] = {restX, work.y + centreTopH + g, centreW, below(centreTopH)};
  r[size_t(DockArea::RightTop)] = {rightX, work.y, rightW, rightTopH};
  r[size_t(DockArea::RightBottom)] = {rightX, work.y + rightTopH + g, rightW, below(rightTopH)};
  return r;
}

std::array<DockRect, kDockSplitCount> DockLayout::Splitters(const DockRect& work, float gap,
                                                           float minSize) const {
  auto a = Areas(work, gap, minSize);
  if (shape_ == DockShape::Console) {
    const DockRect& upper = a[size_t(kConsoleUpper)];
    // The four unused entries are empty rectangles.
    return {{{upper.x, upper.y + upper.h, upper.w, gap}}};
  }
  const DockRect& lt = a[size_t(DockArea::LeftTop)];
  const DockRect& c = a[size_t(DockArea::Centre)];
  const DockRect& rt = a[size_t(DockArea::RightTop)];
  // The order is the split numbering that DragSplit and Areas use, so an entry's index can be
  // passed on as `split`.
  return {{
      {lt.x + lt.w, work.y, gap, work.h},
      {lt.x, lt.y + lt.h, lt.w, gap},
      {c.x + c.w, work.y, gap, work.h},
      {rt.x, rt.y + rt.h, rt.w, gap},
      {c.x, c.y + c.h, c.w, gap},
  }};
}

void DockLayout::DragSplit(int split, const DockRect& work, float gap, float at, float minSize) {
  if (split < 0 || split >= DockSplitCount(shape_)) return;
  // The areas as they are before the move: split 2 divides what the left column leaves, so its
  // start and length depend on split 0.
  auto a = Areas(work, gap, minSize);
  float start = 0, size = 0, secondMin = minSize;
  // The console's only split is number 0 but moves up and down, so it must not reach case 0, which
  // measures across.
  switch (shape_ == DockShape::Console ? -1 : split) {
    case -1: start = work.y; size = work.h; break;
    case 0: start = work.x; size = work.w; secondMin = 2 * minSize + gap; break;
    case 2: start = a[size_t(DockArea::Centre)].x;
            size = a[size_t(DockArea::Centre)].w + gap + a[size_t(DockArea::RightTop)].w; break;
    default: start = work.y; size = work.h; break;
  }
  float room = size - gap;
  if (room <= 0) return;
  float lo = minSize, hi = room - secondMin;
  float first = at - start;
  // A node too small for both minimums is halved, which also keeps clamp's bounds in order. For
  // split 0 with width 1000, gap 10 and minSize 100, room is 990 and hi is 780, so a drag to 900
  // stores 780/990, about 0.788.
  first = hi < lo ? room * 0.5f : std::clamp(first, lo, hi);
  splits[size_t(split)] = first / room;
}

std::string DockLayout::ToText() const {
  std::string out;
  // Each split with four places, or, when four places would read as 0 or 1
  // (which the reader refuses), in the shortest text that reads back as the
  // same float; "." whatever the locale.
  out += "Splits=";
  const int splitCount = DockSplitCount(shape_);
  for (int i = 0; i < splitCount; ++i) {
    const float v = splits[size_t(i)];
    char number[32];
    auto r = std::to_chars(number, number + sizeof number, v, std::chars_format::fixed, 4);
    float back = 0;
    std::from_chars(number, r.ptr, back);
    // A share of 0.00001 prints as 0.0000 and reads back as 0, so it is written again as 1e-05.
    if (!(back > 0.0f && back < 1.0f)) r = std::to_chars(number, number + sizeof number, v);
    out.append(number, r.ptr);
    out += i + 1 < splitCount ? "," : "\n";
  }
  // Panel lines of an area come before its Selected line, and the Hidden lines come last, because
  // ReadLine takes those two only for windows already placed.
  for (int i = 0; i < DockAreaCount(shape_); ++i) {
    const Area& a = areas_[size_t(i)];
    const std::string areaName(DockAreaName(DockArea(i), shape_));
    for (const std::string& id : a.windows)
      if (kept_.count(id)) out += "Panel=" + areaName + "," + id + "\n";
    if (!a.selected.empty() && kept_.count(a.selected))
      out += "Selected=" + areaName + "," + a.selected + "\n";
  }
  for (const std::string& id : hidden_) out += "Hidden=" + id + "\n";
  return out;
}

bool DockLayout::ReadLine(std::string_view line) {
  line = Trim(line);
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  std::string_view key = Trim(line.substr(0, eq));
  std::string_view value = line.substr(eq + 1);
  if (key == "Splits") {
    // Numbers are gathered in a copy, so a line that fails halfway leaves the current splits
    // untouched.
    std::array<float, kDockSplitCount> s = DefaultSplits(shape_);
    const int splitCount = DockSplitCount(shape_);
    const char* p = value.data();
    const char* const stop = value.data() + value.size();
    for (int i = 0; i < splitCount; ++i) {
      while (p != stop && (*p == ' ' || *p == '\t')) ++p;
      float v = 0;
      const auto r = std::from_chars(p, stop, v);
      // Written as a negated range so that NaN, which fails both comparisons, is refused too.
      if (r.ec != std::errc() || !(v > 0.0f && v < 1.0f)) return false;
      s[size_t(i)] = v;
      p = r.ptr;
      if (i + 1 < splitCount) {
        if (p == stop || *p != ',') return false;
        ++p;
      }
    }
    // More numbers than the shape has splits: another shape's line.
    while (p != stop && (*p == ' ' || *p == '\t')) ++p;
    if (p != stop) return false;
    splits = s;
    // Either a Splits or a Panel line marks the layout as loaded; Selected and Hidden lines do
    // not.
    loaded = true;
    return true;
  }
  DockArea area = DockArea::None;
  std::string name;
  if (key == "Panel" && SplitAreaAndName(value, shape_, area, name)) {
    if (name.size() > kMaxDockWindowName) return false;
    // At the limit a window that is already kept may still be moved by a later line; only new ones
    // are refused.
    if (kept_.size() >= kMaxKeptDockWindows && !kept_.count(DockIdOf(name))) return false;
    // Each window goes in as the last tab, so the order of the Panel lines becomes the tab order.
    Dock(name, area, true);
    loaded = true;
    return true;
  }
  if (key == "Selected" && SplitAreaAndName(value, shape_, area, name)) {
    // Refuses a tab that the lines so far have not placed in this very area, so a selection cannot
    // name a window from elsewhere.
    if (name.size() > kMaxDockWindowName || AreaOf(name) != area) return false;
    areas_[size_t(area)].selected = DockIdOf(name);
    areas_[size_t(area)].pendingSelect = true;
    return true;
  }
  if (key == "Hidden") {
    // Only a window the file has already placed can be hidden.
    name = std::string(Trim(value));
    if (name.empty() || name.size() > kMaxDockWindowName || !kept_.count(DockIdOf(name))) return false;
    hidden_.insert(DockIdOf(name));
    return true;
  }
  return false;
}

void DockLayout::FinishReading() {
  // If no Splits or Panel line was taken, nothing is docked here and `loaded` stays false, which
  // leaves the arrangement to BuildDefault.
  if (!loaded) return;
  for (const auto& [area, names] : DefaultPanels(shape_))
    for (const std::string& name : names)
      if (AreaOf(name) == DockArea::None) Dock(name, area, true);
}

}  // namespace qrl
