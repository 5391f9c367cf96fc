// The canvas windows: one window for every view, showing the picture the
// composite pass made for it, taking the pointer and the wheel for zoom, pan
// and tool strokes, and writing a status line at its foot.
#include "app/canvas_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/app.h"
#include "app/canvas_grid.h"
#include "app/theme.h"
#include "palette/colour_convert.h"
#include "render/canvas_textures.h"

namespace qrl {

namespace {

// Draws each view in a docked window and turns pointer input into zoom, pan and strokes.
// DrawCanvasWindows resets the shared hover state, then calls DrawCanvasWindow for each view.
// There the order matters: the area is measured, fit and zoom requests are met, the pointer
// becomes a picture pixel and input is applied before VisibleRegion is taken and anything is
// drawn, so a wheel turn shows in the same frame. A zoom is kept as a step, an index into this
// table with step 4 as 100%; a pan is the offset in screen pixels from the area's corner to the
// picture's.
constexpr float kZoomFactors[kZoomStepCount] = {1.0f / 16, 1.0f / 8, 0.25f, 0.5f, 1,  2,  3,  4,
                                                6,         8,         12,    16,   24, 32, 48, 64};

// Null for a view without a session or a session without a document; the helpers below accept that
// null.
const Document* DocumentOf(const View& view) {
  return view.session && view.session->document ? view.session->document.get() : nullptr;
}

// The clamp to 1..4, and 1 without a document, keep the result above zero, because ZoomViewTo and
// PixelAt divide by it.
float PixelWidth(const Document* d) { return d ? float(std::clamp(d->mode.pixelWidth, 1, 4)) : 1.0f; }
float PixelHeight(const Document* d) { return d ? float(std::clamp(d->mode.pixelHeight, 1, 4)) : 1.0f; }

ImU32 Rgba(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }

// Keeps the three colour bytes of the accent and replaces the top byte, where ImGui's default
// packing holds alpha.
ImU32 Accent(int alpha = 255) {
  return (g_accentColour & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
}

}  // namespace

float ZoomFactor(int32_t step) { return kZoomFactors[std::clamp(step, 0, kZoomStepCount - 1)]; }

// Zooms around the area point (x, y), so the picture point under it stays put: its distance from
// the pan is divided by the old scale and multiplied by the new. With pan 10, x 110 and square
// pixels, going from factor 1 to 2 gives 110 - 100 * 2 = -90, and picture x 100 is still at 110.
// Rounding down keeps the pan whole, at the cost of a shift of less than one screen pixel.
void ZoomViewTo(View& view, int32_t step, float x, float y) {
  step = std::clamp(step, 0, kZoomStepCount - 1);
  // Leaving here at either end of the table also leaves `fit` on, so a wheel turn that changes
  // nothing does not stop the window from refitting.
  if (step == view.zoom) return;
  const Document* d = DocumentOf(view);
  const float pw = PixelWidth(d), ph = PixelHeight(d);
  const float f0 = ZoomFactor(view.zoom), f1 = ZoomFactor(step);
  view.panX = std::floor(x - (x - view.panX) / (pw * f0) * (pw * f1));
  view.panY = std::floor(y - (y - view.panY) / (ph * f0) * (ph * f1));
  view.zoom = step;
  view.fit = false;
}

// Tries the largest factor first and returns the first at which both sides fit. A 320 x 200
// picture with square pixels in a 1000 x 700 area with margin 48 may take 952 x 652: factor 3
// needs 960 across, so factor 2 (step 5) is chosen. When nothing fits, the smallest step is
// returned and the picture overhangs.
int32_t FitZoomStep(const Document& document, float width, float height, float margin) {
  const float pw = PixelWidth(&document), ph = PixelHeight(&document);
  for (int32_t s = kZoomStepCount - 1; s >= 0; --s)
    if (document.width * pw * ZoomFactor(s) <= width - margin && document.height * ph * ZoomFactor(s) <= height - margin)
      return s;
  return 0;
}

void PixelAt(const View& view, float x, float y, int32_t& px, int32_t& py) {
  const Document* d = DocumentOf(view);
  const float f = ZoomFactor(view.zoom);
  // Rounding down, not towards zero, makes a point just left of the picture pixel -1 instead of 0.
  // The result is not limited to the picture, so callers test the range themselves.
  px = int32_t(std::floor((x - view.panX) / (f * PixelWidth(d))));
  py = int32_t(std::floor((y - view.panY) / (f * PixelHeight(d))));
}

CanvasRegion VisibleRegion(const View& view, float areaWidth, float areaHeight) {
  CanvasRegion r;
  const Document* d = DocumentOf(view);
  if (!d || d->width < 1 || d->height < 1) return r;
  const float f = ZoomFactor(view.zoom);
  const float sx = f * PixelWidth(d), sy = f * PixelHeight(d);
  // Below 100% one target pixel stands for `step` picture pixels each way, for example 4 at factor
  // 0.25.
  r.step = f < 1.0f ? std::max(1, int32_t(std::lround(1.0f / f))) : 1;
  const int32_t x0 = std::max(0, int32_t(std::floor(-view.panX / sx)));
  const int32_t y0 = std::max(0, int32_t(std::floor(-view.panY / sy)));
  // The ceiling less one gives the last pixel that shows even in part: 100 screen pixels at scale
  // 8 with pan 0 reach 12.5, so pixel 12 is the last.
  const int32_t x1 = std::min(d->width - 1, int32_t(std::ceil((areaWidth - view.panX) / sx)) - 1);
  const int32_t y1 = std::min(d->height - 1, int32_t(std::ceil((areaHeight - view.panY) / sy)) - 1);
  if (x1 < x0 || y1 < y0) return r;
  // The origin is rounded down to a multiple of the step, so panning does not change which picture
  // pixels are sampled. The size is rounded up to cover the rest: with step 4 and pixels 10 to 29
  // showing, the origin is 8 and the width (30 - 8 + 3) / 4 = 6.
  r.originX = x0 / r.step * r.step;
  r.originY = y0 / r.step * r.step;
  r.width = (x1 + 1 - r.originX + r.step - 1) / r.step;
  r.height = (y1 + 1 - r.originY + r.step - 1) / r.step;
  return r;
}

std::string CanvasStatusText(const View& view, uint32_t layerMask) {
  const Document* d = DocumentOf(view);
  if (!d) return {};
  std::string text;
  char buffer[256];
  if (view.inside) {
    int32_t x = view.pointerX, y = view.pointerY;
    if (d->wrapAround && d->width > 0 && d->height > 0) {
      // C++ keeps the sign in a remainder, hence the second one: in a picture 16 wide, x = -3
      // gives -3, then 13, then 13.
      x = ((x % d->width) + d->width) % d->width;
      y = ((y % d->height) + d->height) % d->height;
    }
    std::snprintf(buffer, sizeof buffer, "%d, %d    colour %d    ", x, y, int(d->ColourAt(x, y, layerMask)));
    text += buffer;
  }
  // Rounded down, so factor 1/16 reads as 6%.
  const int32_t percent = int32_t(std::floor(ZoomFactor(view.zoom) * 100.0f));
  const std::string layer = d->ActiveLayer() ? d->ActiveLayer()->name : "";
  std::string palette;
  if (!d->palettes.empty())
    palette = d->palettes[size_t(std::clamp(view.paletteSet, 0, int32_t(d->palettes.size()) - 1))].name;
  std::snprintf(buffer, sizeof buffer, "%d%%    %d x %d    ", percent, d->width, d->height);
  text += buffer;
  // The names are joined as strings and not printed into the buffer, so their length is not bound
  // by its 256 bytes.
  text += layer + "    palette " + palette + (view.cycling ? " (cycling)" : "");
  return text;
}

std::vector<uint8_t> App::ViewPictureRgba(const View* view) const {
  if (!view || !view->session || !view->session->document) return {};
  const Document& d = *view->session->document;
  const uint32_t mask = ViewLayerMask(view);
  const std::vector<Rgb> colours = ShownPalette(view);
  // Stands in for see-through pixels and for colour numbers past the palette; black-or-default
  // `Rgb{}` values are used when the palette is empty.
  const Rgb first = colours.empty() ? Rgb{} : colours[0];
  std::vector<uint8_t> out(d.PixelCount() * 4);
  auto put = [&](size_t i, Rgb c) {
    out[i * 4] = c.r;
    out[i * 4 + 1] = c.g;
    out[i * 4 + 2] = c.b;
    out[i * 4 + 3] = 255;
  };
  if (d.IsTrueColour()) {
    const std::vector<uint32_t> flat = d.FlattenCurrentFrameRgba(mask);
    // Both sizes bound the loop, so a flattened picture of another size can neither be read nor
    // written past its end.
    for (size_t i = 0; i < flat.size() && i < d.PixelCount(); ++i)
      put(i, AlphaOf(flat[i]) ? Rgb{RedOf(flat[i]), GreenOf(flat[i]), BlueOf(flat[i])} : first);
  } else {
    const std::vector<uint8_t> flat = d.FlattenCurrentFrame(mask);
    for (size_t i = 0; i < flat.size() && i < d.PixelCount(); ++i)
      put(i, flat[i] == d.seeThrough || flat[i] >= colours.size() ? first : colours[flat[i]]);
  }
  return out;
}

void App::DrawCanvasWindows() {
  // Both are lowered here once a frame and raised again by the window under the pointer, so they
  // do not carry over from the last frame.
  hoveredView = nullptr;
  crosshairCursor = false;
  // Each drawn window copies this number to `areaFrame`, which tells an area measured in this
  // frame from an older one.
  ++canvasFrame;
  RunCanvasTestHook(*this);
  // A copy: a window's close may be asked for while the list is walked.
  std::vector<View*> shown;
  for (const auto& view : views) shown.push_back(view.get());
  for (View* view : shown) DrawCanvasWindow(view);
}

void App::DrawCanvasWindow(View* view) {
  Session* session = view->session;
  Document* document = session ? session->document.get() : nullptr;
  const std::string title = ViewWindowTitle(view);
  if (dock.AreaOf(title) == DockArea::None) dock.Dock(title, DockArea::Centre, false);
  if (view->focus) {
    dock.Focus(title);
    view->focus = false;
  }
  // The App asks for this window to stay in front for a few frames.
  if (ApplyFocusRequest(view)) FocusPanel(title.c_str());
  bool open = true;
  int flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse;
  if (document && document->changed) flags |= ImGuiWindowFlags_UnsavedDocument;
  // Without padding the canvas reaches the window's edges. The style is popped right after the
  // window begins, so that what is opened later keeps the theme's padding.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  const bool visible = BeginPanel(title.c_str(), &open, flags);
  ImGui::PopStyleVar();
  // A window that is not drawn takes no input, so its hover flags must not keep their last values.
  // EndPanel still has to match BeginPanel, and a close is still passed on.
  if (!visible || !document) {
    view->hovered = view->inside = false;
    EndPanel();
    if (!open) pendingCloses.push_back(view);
    return;
  }
  ImGuiIO& io = ImGui::GetIO();
  const ImGuiStyle& style = ImGui::GetStyle();
  view->windowId = ImGui::GetCurrentWindow()->ID;
  {
    ImVec2 min = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    view->screenRect = {min.x, min.y, min.x + size.x, min.y + size.y};
  }

  // Activation: newly focused, or clicked anywhere in the window.
  const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
  const bool windowHovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows |
                                                    ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  const bool clicked = ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2);
  // Focus counts only in the frame it arrives. A window that merely keeps it does not take the
  // active place back when other code has made another view active.
  if (((focused && !view->wasFocused) || (windowHovered && clicked)) && activeView != view) {
    previousView = activeView;
    activeView = view;
  }
  view->wasFocused = focused;

  // The canvas area: the window less one status line.
  const float statusHeight = ImGui::GetTextLineHeight() + 2 * style.FramePadding.y;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  // At least 1 x 1, because ImGui asserts on an InvisibleButton with a zero side.
  const ImVec2 areaSize(std::max(1.0f, avail.x), std::max(1.0f, avail.y - statusHeight));
  const ImVec2 areaMin = ImGui::GetCursorScreenPos();
  const ImVec2 areaMax(areaMin.x + areaSize.x, areaMin.y + areaSize.y);
  view->areaX0 = areaMin.x;
  view->areaY0 = areaMin.y;
  view->areaX1 = areaMax.x;
  view->areaY1 = areaMax.y;
  view->areaFrame = canvasFrame;

  const float pw = PixelWidth(document), ph = PixelHeight(document);
  // Fit to window.
  if (view->fitRequest) {
    view->fitRequest = false;
    view->fit = true;
    // An area that passes the test below is never 0 wide, so zeroing the last size forces a fit
    // even if the window has not changed. In an area of 32 or less the fit waits until it grows.
    view->lastWidth = view->lastHeight = 0;
  }
  // While `fit` stays on, each change of the area's size fits the picture again; zooming or
  // panning by hand turns it off.
  if (view->fit && areaSize.x > 32 && areaSize.y > 32 &&
      (areaSize.x != view->lastWidth || areaSize.y != view->lastHeight)) {
    const float margin = 48.0f * dpiScale;
    view->zoom = FitZoomStep(*document, areaSize.x, areaSize.y, margin);
    const float f = ZoomFactor(view->zoom);
    // Half the spare room goes on each side: a picture 640 wide on the screen in an area of 1000
    // gets pan 180.
    view->panX = std::floor(0.5f * (areaSize.x - document->width * pw * f));
    view->panY = std::floor(0.5f * (areaSize.y - document->height * ph * f));
    view->lastWidth = areaSize.x;
    view->lastHeight = areaSize.y;
  }
  // A pending zoom request centres a picture point.
  if (view->zoomRequest && areaSize.x > 32 && areaSize.y > 32) {
    view->zoomRequest = false;
    view->fit = false;
    view->zoom = std::clamp(view->requestedZoom, 0, kZoomStepCount - 1);
    const float f = ZoomFactor(view->zoom);
    view->panX = std::floor(areaSize.x / 2 - f * pw * view->requestX);
    view->panY = std::floor(areaSize.y / 2 - f * ph * view->requestY);
  }

  ImGui::InvisibleButton("canvas", areaSize,
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                       ImGui::IsMouseHoveringRect(areaMin, areaMax);
  const bool held = ImGui::IsItemActive();
  const ImVec2 mouse(io.MousePos.x - areaMin.x, io.MousePos.y - areaMin.y);
  int32_t px = 0, py = 0;
  PixelAt(*view, mouse.x, mouse.y, px, py);
  const bool onPicture = px >= 0 && py >= 0 && px < document->width && py < document->height;
  view->hovered = hovered;
  view->pointerX = px;
  view->pointerY = py;
  // With wrap-around a pixel beyond the edge still counts, and CanvasStatusText folds it back into
  // the picture.
  view->inside = hovered && (onPicture || (document->wrapAround && !session->isTileMap));
  if (hovered) hoveredView = view;

  // Input, in order: wheel, pan, press, stroke.
  const bool space = ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Space)) && !io.WantTextInput;
  bool panning = false;
  if (hovered && !strokeActive && io.MouseWheel != 0.0f)
    ZoomViewTo(*view, view->zoom + (io.MouseWheel > 0 ? 1 : -1), mouse.x, mouse.y);
  // The frame of the press itself is left out, since its delta is the movement that led up to the
  // press. `held` limits panning to presses that began on this canvas.
  if (held && !strokeActive &&
      ((ImGui::IsMouseDown(2) && !ImGui::IsMouseClicked(2)) ||
       (space && ImGui::IsMouseDown(0) && !ImGui::IsMouseClicked(0)))) {
    view->panX += io.MouseDelta.x;
    view->panY += io.MouseDelta.y;
    view->fit = false;
    panning = true;
  }
  if (hovered && !strokeActive && !space && !panning) {
    if (ImGui::IsMouseClicked(0))
      BeginStroke(view, px, py, false);
    else if (ImGui::IsMouseClicked(1))
      BeginStroke(view, px, py, true);
  }
  // Hover is not asked for here: a stroke goes on when the pointer leaves the area, so px and py
  // may lie outside the picture. The release ends the stroke first and records it afterwards.
  if (strokeActive && strokeView == view) {
    if (ImGui::IsMouseDown(strokeButton)) {
      UpdateStroke(px, py);
    } else {
      EndStroke();
      RecordStroke();
    }
  }
  if (hovered) {
    if (panning || space || (held && ImGui::IsMouseDown(2)))
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    else if (tool != 19)
      crosshairCursor = true;
  }

  // Drawing, clipped to the canvas area.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PushClipRect(areaMin, areaMax, true);
  draw->AddRectFilled(areaMin, areaMax, ImGui::GetColorU32(ImGuiCol_TitleBg, style.Alpha));
  const float sx = ZoomFactor(view->zoom) * pw, sy = ZoomFactor(view->zoom) * ph;
  const ImVec2 picMin(areaMin.x + view->panX, areaMin.y + view->panY);
  const ImVec2 picMax(picMin.x + document->width * sx, picMin.y + document->height * sy);
  // Drawn one pixel outside, so the border covers none of the picture.
  draw->AddRect(ImVec2(picMin.x - 1, picMin.y - 1), ImVec2(picMax.x + 1, picMax.y + 1),
                ImGui::GetColorU32(ImGuiCol_Border, style.Alpha));

  // The picture: the part that shows, composited at its step.
  const CanvasRegion region = VisibleRegion(*view, areaSize.x, areaSize.y);
  view->region = {float(region.originX), float(region.originY), float(region.width), float(region.height),
                  float(region.step)};
  if (!session->isTileMap && region.width > 0 && region.height > 0) {
    if (!view->target) view->target = std::make_shared<CanvasTarget>();
    CanvasTarget& target = *view->target;
    if (target.ReserveTarget(pipeline, region.width, region.height) && target.target) {
      // Limits what is drawn to what the target holds, should it be smaller than the region.
      const int32_t w = std::min(region.width, target.width), h = std::min(region.height, target.height);
      // The last target pixel of a row may reach past the picture's edge.
      const float spanX = float(std::min(w * region.step, document->width - region.originX));
      const float spanY = float(std::min(h * region.step, document->height - region.originY));
      const ImVec2 a(picMin.x + region.originX * sx, picMin.y + region.originY * sy);
      const ImVec2 b(a.x + spanX * sx, a.y + spanY * sy);
      const ImVec2 uv1(spanX / region.step / float(target.width), spanY / region.step / float(target.height));
      draw->AddImage(reinterpret_cast<ImTextureID>(intptr_t(target.target)), a, b, ImVec2(0, 0), uv1);
    }
  }

  // Wrap-around painting marks the picture's edge twice.
  if (document->wrapAround && !session->isTileMap) {
    draw->AddRect(ImVec2(picMin.x - 1, picMin.y - 1), ImVec2(picMax.x + 1, picMax.y + 1), Rgba(0, 0, 0, 140));
    draw->AddRect(ImVec2(picMin.x + 0.5f, picMin.y + 0.5f), ImVec2(picMax.x - 0.5f, picMax.y - 0.5f),
                  Rgba(255, 255, 255, 110));
  }
  // Grids: the picture on the screen, and one 1-pixel line at every cell boundary that shows.
  PictureOnScreen onScreen;
  onScreen.originX = picMin.x;
  onScreen.originY = picMin.y;
  onScreen.pixelWidth = sx;
  onScreen.pixelHeight = sy;
  onScreen.width = document->width;
  onScreen.height = document->height;
  onScreen.clipX0 = areaMin.x;
  onScreen.clipY0 = areaMin.y;
  onScreen.clipX1 = areaMax.x;
  onScreen.clipY1 = areaMax.y;
  auto drawGrid = [&](const GridLines& lines, ImU32 colour) {
    for (float x : lines.xs) draw->AddLine(ImVec2(x, lines.top), ImVec2(x, lines.bottom), colour);
    for (float y : lines.ys) draw->AddLine(ImVec2(lines.left, y), ImVec2(lines.right, y), colour);
  };
  // The pixel grid, where a picture pixel is at least 6 screen pixels.
  if (settings.grid && region.width > 0)
    drawGrid(VisibleGridLines(onScreen, 1, 1, 6.0f), g_isDark ? Rgba(255, 255, 255, 34) : Rgba(0, 0, 0, 40));
  // Badges at the top-left corner.
  {
    float badgeY = areaMin.y + 8;
    auto badge = [&](const std::string& text) {
      const ImVec2 size = ImGui::CalcTextSize(text.c_str());
      const ImVec2 a(areaMin.x + 8, badgeY);
      draw->AddRectFilled(a, ImVec2(a.x + size.x + 8, a.y + size.y + 4), Rgba(0, 0, 0, 170), 3.0f);
      draw->AddText(ImVec2(a.x + 4, a.y + 2), Rgba(255, 255, 255, 255), text.c_str());
      // Moves the next badge below this one: the text height, 4 for the box's padding and 8 for
      // the gap.
      badgeY += size.y + 4 + 8;
    };
    if (colourVision >= 1 && colourVision <= 4)
      badge(std::string("Seen as ") + ColourVisionName(ColourVision(colourVision)));
    if (document->hamDepth == 6 || document->hamDepth == 8)
      badge(document->hamDepth == 6 ? "Amiga HAM6 picture" : "Amiga HAM8 picture");
  }
  // The canvas's own grid, where a cell is at least 4 screen pixels.
  if (session->gridShown && !session->isTileMap)
    drawGrid(VisibleGridLines(onScreen, session->gridWidth, session->gridHeight, 4.0f), Rgba(255, 160, 40, 170));
  // The selection outline: white, with black dashes that crawl at 12 pixels a second.
  if (!session->selection.Empty()) {
    const std::vector<Segment> segments = session->selection.Outline();
    // Runs from 0 down to -8, one dash and one gap, so the dashes move towards each segment's
    // start. At 0.5 seconds it is -6: the dash from -6 to -2 falls before the segment and is
    // skipped, and the next covers 2 to 6.
    const float phase = -std::fmod(float(ImGui::GetTime()) * 12.0f, 8.0f);
    for (const Segment& s : segments) {
      // The half pixel puts the line on pixel centres, which keeps it sharp.
      const ImVec2 a(std::floor(picMin.x + s.x0 * sx) + 0.5f, std::floor(picMin.y + s.y0 * sy) + 0.5f);
      const ImVec2 b(std::floor(picMin.x + s.x1 * sx) + 0.5f, std::floor(picMin.y + s.y1 * sy) + 0.5f);
      draw->AddLine(a, b, Rgba(255, 255, 255, 230));
      // An outline of this many segments stays plain white, which limits the lines drawn in a
      // frame.
      if (segments.size() >= 4000) continue;
      const float length = std::fabs(b.x - a.x) + std::fabs(b.y - a.y);
      const float dx = length > 0 ? (b.x - a.x) / length : 0, dy = length > 0 ? (b.y - a.y) / length : 0;
      for (float t = phase; t < length; t += 8.0f) {
        const float t0 = std::max(t, 0.0f), t1 = std::min(t + 4.0f, length);
        if (t1 > t0) draw->AddLine(ImVec2(a.x + dx * t0, a.y + dy * t0), ImVec2(a.x + dx * t1, a.y + dy * t1), Rgba(0, 0, 0, 255));
      }
    }
  }
  // The pixel under the pointer.
  if (view->inside && onPicture && !held) {
    const ImVec2 a(std::floor(picMin.x + px * sx), std::floor(picMin.y + py * sy));
    const ImVec2 b(std::floor(picMin.x + (px + 1) * sx), std::floor(picMin.y + (py + 1) * sy));
    draw->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), Rgba(0, 0, 0, 160));
    draw->AddRect(a, b, Rgba(255, 255, 255, 230));
  }
  // The active view, when there are several.
  if (views.size() >= 2 && activeView == view)
    draw->AddRect(ImVec2(areaMin.x + 1, areaMin.y + 1), ImVec2(areaMax.x - 1, areaMax.y - 1), Accent(), 0.0f, 0, 2.0f);
  draw->PopClipRect();

  // The status line.
  view->statusLine = CanvasStatusText(*view, ViewLayerMask(view));
  const ImVec2 lineMin(areaMin.x, areaMax.y);
  const float textY = lineMin.y + (statusHeight - ImGui::GetTextLineHeight()) * 0.5f;
  const float left = lineMin.x + 10.0f * dpiScale, right = areaMax.x - 10.0f * dpiScale;
  const bool message = activeView == view && !statusText.empty() && ImGui::GetTime() < statusUntil;
  const float messageWidth = message ? ImGui::CalcTextSize(statusText.c_str()).x : 0.0f;
  const float ownWidth = ImGui::CalcTextSize(view->statusLine.c_str()).x;
  ImDrawList* windowDraw = ImGui::GetWindowDrawList();
  const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
  // The view's own line gives way when both do not fit. With dpiScale 1 and an area from 0 to 600,
  // the ends are 10 and 590; widths 300 and 260 need 10 + 300 + 40 + 260 = 610, so only the
  // message is drawn.
  if (!message || left + ownWidth + 40.0f * dpiScale + messageWidth <= right)
    windowDraw->AddText(ImVec2(left, textY), textColour, view->statusLine.c_str());
  // A message wider than the line starts at the left end, so its beginning stays readable.
  if (message) windowDraw->AddText(ImVec2(std::max(left, right - messageWidth), textY), textColour, statusText.c_str());
  // AddText does not move ImGui's layout cursor, so the line's room is claimed here.
  ImGui::Dummy(ImVec2(areaSize.x, statusHeight));

  EndPanel();
  if (!open) pendingCloses.push_back(view);
}

}  // namespace qrl
