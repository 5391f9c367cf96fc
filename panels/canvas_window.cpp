// The canvas windows: one window for every view, showing the picture the
// composite pass made for it, taking the pointer and the wheel for zoom, pan
// and tool strokes, and writing a status line at its foot.
#include "app/canvas_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <cmath>

#include "app/app.h"
#include "app/canvas_grid.h"
#include "app/canvas_view_maths.h"
#include "app/theme.h"
#include "palette/colour_convert.h"
#include "render/canvas_textures.h"

namespace qrl {

namespace {

ImU32 Rgba(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }

ImU32 Accent(int alpha = 255) {
  return (g_accentColour & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
}

}  // namespace

void App::DrawCanvasWindows() {
  workspace.hoveredView = nullptr;
  workspace.crosshairCursor = false;
  ++workspace.canvasFrame;
  RunCanvasTestHook(*this);
  // Escape ends any drag: an open stroke is abandoned, its pixels put back.
  // While the "Working" window is up, Escape and Enter are its own.
  const bool working = bool(jobs.job);
  if (!working && (tools.strokeActive || tools.curve.on || tools.polygon.on || transform.on) &&
      !ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
    CancelStroke();
  // Enter applies a selection transform.
  if (!working && transform.on && !tools.strokeActive && !ImGui::GetIO().WantTextInput &&
      (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false)))
    ApplySelectionTransform();
  tools.hoveredHandle = -1;
  // A copy: a window's close may be asked for while the list is walked.
  std::vector<View*> shown;
  for (const auto& view : views) shown.push_back(view.get());
  for (View* view : shown) DrawCanvasWindow(view);
}

void App::DrawCanvasWindow(View* view) {
  Session* session = view->session;
  Document* document = session ? session->document.get() : nullptr;
  const std::string title = ViewWindowTitle(view);
  if (dock.layout.AreaOf(title) == DockArea::None) dock.layout.Dock(title, DockArea::Centre, false);
  if (view->focus) {
    dock.layout.Focus(title);
    view->focus = false;
  }
  // The App asks for this window to stay in front for a few frames.
  if (ApplyFocusRequest(view)) FocusPanel(title.c_str());
  bool open = true;
  int flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse;
  if (document && document->changed) flags |= ImGuiWindowFlags_UnsavedDocument;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  const bool visible = BeginPanel(title.c_str(), &open, flags);
  ImGui::PopStyleVar();
  if (!visible || !document) {
    // A hidden window has no focus: shown again (its tab clicked), it counts
    // as newly focused and its canvas becomes the active one.
    view->hovered = view->inside = view->wasFocused = false;
    EndPanel();
    if (!open) workspace.pendingCloses.push_back(view);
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
  if (((focused && !view->wasFocused) || (windowHovered && clicked)) && activeView != view) {
    workspace.previousView = activeView;
    activeView = view;
  }
  view->wasFocused = focused;

  // The canvas area: the window less one status line.
  const float statusHeight = ImGui::GetTextLineHeight() + 2 * style.FramePadding.y;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 areaSize(std::max(1.0f, avail.x), std::max(1.0f, avail.y - statusHeight));
  const ImVec2 areaMin = ImGui::GetCursorScreenPos();
  const ImVec2 areaMax(areaMin.x + areaSize.x, areaMin.y + areaSize.y);
  view->areaX0 = areaMin.x;
  view->areaY0 = areaMin.y;
  view->areaX1 = areaMax.x;
  view->areaY1 = areaMax.y;
  view->areaFrame = workspace.canvasFrame;

  // Fit to window, and a pending zoom request.
  LayOutView(*view, areaSize.x, areaSize.y, 48.0f * dpiScale);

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
  view->inside = hovered && (onPicture || (document->wrapAround && !session->isTileMap));
  if (hovered) workspace.hoveredView = view;
  // A new object dragged from the Layers window, centred on the pixel it is dropped on.
  if (!session->isTileMap && ImGui::BeginDragDropTarget()) {
    if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("qrlnewobject"); p && p->DataSize == sizeof(int32_t)) {
      int32_t kind = 0;
      std::memcpy(&kind, p->Data, sizeof kind);
      LayerObject object = NewObject(kind, px, py);
      object.x -= object.width / 2;
      object.y -= object.height / 2;
      AddTextObject(*session, std::move(object));
    }
    ImGui::EndDragDropTarget();
  }

  // Input, in order: wheel, pan, press, stroke.
  const bool space = ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Space)) && !io.WantTextInput;
  bool panning = false;
  if (hovered && !tools.strokeActive && io.MouseWheel != 0.0f)
    ZoomViewTo(*view, view->zoom + (io.MouseWheel > 0 ? 1 : -1), mouse.x, mouse.y);
  if (held && !tools.strokeActive &&
      ((ImGui::IsMouseDown(2) && !ImGui::IsMouseClicked(2)) ||
       (space && ImGui::IsMouseDown(0) && !ImGui::IsMouseClicked(0)))) {
    view->panX += io.MouseDelta.x;
    view->panY += io.MouseDelta.y;
    view->fit = false;
    panning = true;
  }
  // The curve's bend and the polygon's next corner follow the pointer in their view.
  if (hovered && tools.curve.on && tools.curve.viewId == view->id) tools.curve.bend = {px, py};
  if (hovered && tools.polygon.on && tools.polygon.viewId == view->id) tools.polygon.pointer = {px, py};
  tools.shiftHeld = io.KeyShift;
  tools.altHeld = io.KeyAlt;
  // A double-click of the button that presses now (the left one first).
  tools.doubleClick = ImGui::IsMouseDoubleClicked(ImGui::IsMouseClicked(0) || !ImGui::IsMouseClicked(1) ? 0 : 1);
  // The selection transform's box and the handle under the pointer.
  const PixelScale handleScale = ViewPixelScale(*view);
  const float pointerPicX = (mouse.x - view->panX) / handleScale.x, pointerPicY = (mouse.y - view->panY) / handleScale.y;
  if (!tools.strokeActive || tools.strokeView == view) {
    transform.pointerX = pointerPicX;
    transform.pointerY = pointerPicY;
    transform.shift = io.KeyShift;
    transform.alt = io.KeyAlt;
  }
  struct Handle {
    ImVec2 at;
  } handles[11];
  double boxX = 0, boxY = 0, halfW = 0, halfH = 0, boxAngle = 0;
  bool showBox = tools.tool == 19 && !session->isTileMap &&
                 ((transform.on && transform.session == session) || (!transform.on && !session->selection.Empty())) &&
                 SelectionTransformBox(session, boxX, boxY, halfW, halfH);
  if (showBox && transform.on) boxAngle = transform.angle;
  // Else the selected object's box, on an object layer.
  bool objectBox = false;
  tools.objectDrag.hoveredHandle = -1;
  tools.objectDrag.shift = io.KeyShift;
  tools.objectDrag.alt = io.KeyAlt;
  tools.objectDrag.ctrl = io.KeyCtrl;
  if (!showBox && tools.tool == 19 && !session->isTileMap && activeView == view) {
    const Layer* layer = document->ActiveLayer();
    const int32_t selected = edit.selectedObject;
    if (layer && layer->kind == LayerKind::Objects && selected >= 0 && size_t(selected) < layer->objects.size()) {
      const LayerObject& object = layer->objects[size_t(selected)];
      if (TextLayerRect(object, boxX, boxY, halfW, halfH)) {
        boxAngle = object.kind == LayerObject::Model ? 0 : object.rotation;
        showBox = objectBox = true;
      }
    }
  }
  if (showBox) {
    const double a = boxAngle / 10.0 * 3.14159265358979 / 180.0;
    auto toScreen = [&](double bx, double by) {
      const double x = boxX + bx * std::cos(a) - by * std::sin(a), y = boxY + bx * std::sin(a) + by * std::cos(a);
      return ImVec2(float(areaMin.x + view->panX + x * handleScale.x), float(areaMin.y + view->panY + y * handleScale.y));
    };
    for (int i = 0; i < 8; ++i) handles[i].at = toScreen(kHandleSignX[i] * halfW, kHandleSignY[i] * halfH);
    handles[8].at = toScreen(0, -halfH - 20.0 * dpiScale / handleScale.y);
    handles[9].at = toScreen(0, 0);
    handles[10].at = toScreen(transform.on ? transform.centreDx : 0, transform.on ? transform.centreDy : 0);
    if (hovered) {
      const float reach = 6.0f * dpiScale;
      for (int i : {10, 8, 0, 1, 2, 3, 4, 5, 6, 7})
        if (std::fabs(io.MousePos.x - handles[i].at.x) <= reach && std::fabs(io.MousePos.y - handles[i].at.y) <= reach) {
          tools.hoveredHandle = i;
          break;
        }
      if (objectBox) {
        // Objects have no move or centre handle: a press inside moves the object.
        tools.objectDrag.hoveredHandle = tools.hoveredHandle == 10 ? -1 : tools.hoveredHandle;
        tools.hoveredHandle = -1;
      }
      // Inside the box: the move handle.
      if (tools.hoveredHandle < 0 && !objectBox) {
        const double dx = pointerPicX - boxX, dy = pointerPicY - boxY;
        const double rx = dx * std::cos(-a) - dy * std::sin(-a), ry = dx * std::sin(-a) + dy * std::cos(-a);
        if (std::fabs(rx) <= halfW && std::fabs(ry) <= halfH) tools.hoveredHandle = 9;
      }
    }
  }
  // "Move on the canvas" takes the pointer from the painting tools.
  const bool referenceDrag = !tools.strokeActive && !session->isTileMap &&
                             DragReferenceImage(view, pointerPicX, pointerPicY, hovered);
  if (hovered && !tools.strokeActive && !space && !panning && !referenceDrag) {
    if (ImGui::IsMouseClicked(0))
      BeginStroke(view, px, py, false);
    else if (ImGui::IsMouseClicked(1))
      BeginStroke(view, px, py, true);
  }
  if (tools.strokeActive && tools.strokeView == view) {
    // A dragged selection may be let go over another canvas.
    if (floating.active && ImGui::IsMousePosValid()) {
      floating.screenX = io.MousePos.x;
      floating.screenY = io.MousePos.y;
    }
    if (ImGui::IsMouseDown(tools.strokeButton)) {
      // The pointer is followed outside the window too; painting clips.
      if (ImGui::IsMousePosValid()) UpdateStroke(px, py);
    } else {
      EndStroke();
      RecordStroke();
    }
  }
  if (hovered) {
    if (panning || space || (held && ImGui::IsMouseDown(2)))
      ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
    else if (tools.tool != 19)
      workspace.crosshairCursor = true;
  }

  // Drawing, clipped to the canvas area.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PushClipRect(areaMin, areaMax, true);
  draw->AddRectFilled(areaMin, areaMax, ImGui::GetColorU32(ImGuiCol_TitleBg, style.Alpha));
  const PixelScale scale = ViewPixelScale(*view);
  const float sx = scale.x, sy = scale.y;
  const ImVec2 picMin(areaMin.x + view->panX, areaMin.y + view->panY);
  const ImVec2 picMax(picMin.x + document->width * sx, picMin.y + document->height * sy);
  view->pictureX = picMin.x;
  view->pictureY = picMin.y;
  view->pixelWidth = sx;
  view->pixelHeight = sy;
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
  // The Amiga HAM look over it, for a HAM picture or while View > Show as Amiga HAM is on.
  DrawHamPreview(view, draw, picMin.x, picMin.y, sx, sy);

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
  DrawCellOverlay(view, draw, onScreen);
  // While the Copper window shows, a small box just left of the picture marks
  // each line that carries a change: its new colour, or the accent for a
  // layer change; outlined dark while the copper is on, grey while off.
  if (copperWindow.shown && activeView == view && !document->copper.changes.empty()) {
    const float markWidth = 9 * dpiScale, markHeight = std::max(sy, 2.0f);
    const ImU32 outline = document->copper.on ? Rgba(20, 20, 20, 255) : Rgba(140, 140, 140, 255);
    for (const CopperChange& c : document->copper.changes) {
      const float y = picMin.y + float(c.line) * sy;
      if (y + markHeight < areaMin.y || y > areaMax.y) continue;
      const ImVec2 a(picMin.x - markWidth - 2, y), b(picMin.x - 2, y + markHeight);
      draw->AddRectFilled(a, b, c.kind == CopperKind::Colour ? PackRgba(c.colour, 255) : g_accentColour);
      draw->AddRect(a, b, outline);
    }
  }
  // Badges at the top-left corner.
  {
    float badgeY = areaMin.y + 8;
    auto badge = [&](const std::string& text) {
      const ImVec2 size = ImGui::CalcTextSize(text.c_str());
      const ImVec2 a(areaMin.x + 8, badgeY);
      draw->AddRectFilled(a, ImVec2(a.x + size.x + 8, a.y + size.y + 4), Rgba(0, 0, 0, 170), 3.0f);
      draw->AddText(ImVec2(a.x + 4, a.y + 2), Rgba(255, 255, 255, 255), text.c_str());
      badgeY += size.y + 4 + 8;
    };
    if (colourVision >= 1 && colourVision <= 4)
      badge(std::string("Seen as ") + ColourVisionName(ColourVision(colourVision)));
    if (const char* ham = HamLookBadge(hamLook.show, document->hamDepth, !session->isTileMap)) badge(ham);
  }
  // The canvas's own grid, where a cell is at least 4 screen pixels.
  if (session->gridShown && !session->isTileMap)
    drawGrid(VisibleGridLines(onScreen, session->gridWidth, session->gridHeight, 4.0f), Rgba(255, 160, 40, 170));
  // Reference images over the picture, and the animation helpers' paths.
  if (!session->isTileMap) {
    DrawReferenceImages(view, draw, picMin.x, picMin.y, sx, sy);
    if (view == activeView && animation.moveOpen) DrawMoveOverlay(draw, picMin.x, picMin.y, sx);
    if (view == activeView && animation.camera.open) DrawCameraMoveOverlay(draw, picMin.x, picMin.y, sx);
  }
  // The selection outline: white, with black dashes that crawl at 12 pixels a second.
  if (!session->selection.Empty()) {
    const std::vector<Segment> segments = session->selection.Outline();
    const float phase = -std::fmod(float(ImGui::GetTime()) * 12.0f, 8.0f);
    for (const Segment& s : segments) {
      const ImVec2 a(std::floor(picMin.x + s.x0 * sx) + 0.5f, std::floor(picMin.y + s.y0 * sy) + 0.5f);
      const ImVec2 b(std::floor(picMin.x + s.x1 * sx) + 0.5f, std::floor(picMin.y + s.y1 * sy) + 0.5f);
      draw->AddLine(a, b, Rgba(255, 255, 255, 230));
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
  // The selection transform's box, its handles and the rotation centre.
  if (showBox) {
    const ImVec2 corners[4] = {handles[0].at, handles[1].at, handles[2].at, handles[3].at};
    draw->AddPolyline(corners, 4, Accent(), ImDrawFlags_Closed, 1.5f);
    draw->AddLine(handles[4].at, handles[8].at, Accent(), 1.0f);
    const float h = 4.0f * dpiScale;
    for (int i = 0; i < 9; ++i) {
      if (i == 8) {
        draw->AddCircleFilled(handles[i].at, h, Rgba(255, 255, 255, 255));
        draw->AddCircle(handles[i].at, h, Accent(), 16, 1.5f);
        continue;
      }
      draw->AddRectFilled(ImVec2(handles[i].at.x - h, handles[i].at.y - h), ImVec2(handles[i].at.x + h, handles[i].at.y + h),
                          tools.hoveredHandle == i || (objectBox && tools.objectDrag.hoveredHandle == i)
                              ? Accent()
                              : Rgba(255, 255, 255, 255));
      draw->AddRect(ImVec2(handles[i].at.x - h, handles[i].at.y - h), ImVec2(handles[i].at.x + h, handles[i].at.y + h),
                    Rgba(0, 0, 0, 200));
    }
    if (!objectBox) {
      draw->AddCircle(handles[10].at, h + 1, Rgba(0, 0, 0, 220), 16, 2.0f);
      draw->AddCircle(handles[10].at, h, Rgba(255, 255, 255, 255), 16, 1.0f);
    }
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
  if (!message || left + ownWidth + 40.0f * dpiScale + messageWidth <= right)
    windowDraw->AddText(ImVec2(left, textY), textColour, view->statusLine.c_str());
  if (message) windowDraw->AddText(ImVec2(std::max(left, right - messageWidth), textY), textColour, statusText.c_str());
  ImGui::Dummy(ImVec2(areaSize.x, statusHeight));

  EndPanel();
  if (!open) workspace.pendingCloses.push_back(view);
}

void App::DrawCellOverlay(View* view, ImDrawList* draw, const PictureOnScreen& picture) {
  Session* session = view->session;
  const Document* document = session ? session->document.get() : nullptr;
  if (!document || session->isTileMap || !document->mode.HasCells()) return;
  const int32_t cellWidth = document->mode.cellWidth, cellHeight = document->mode.cellHeight;
  const float cellW = float(cellWidth) * picture.pixelWidth, cellH = float(cellHeight) * picture.pixelHeight;
  if (tools.showClashes) {
    const ClashMap& clashes = session->ClashMap(tools.strokeActive);
    if (clashes.count > 0 && cellW > 0 && cellH > 0) {
      // Only the cells that show.
      const int32_t cx0 = std::max(0, int32_t(std::floor((picture.clipX0 - picture.originX) / cellW)));
      const int32_t cy0 = std::max(0, int32_t(std::floor((picture.clipY0 - picture.originY) / cellH)));
      const int32_t cx1 = std::min(clashes.across - 1, int32_t(std::floor((picture.clipX1 - picture.originX) / cellW)));
      const int32_t cy1 = std::min(clashes.down - 1, int32_t(std::floor((picture.clipY1 - picture.originY) / cellH)));
      const float thickness = std::max(1.0f, dpiScale);
      for (int32_t cy = cy0; cy <= cy1; ++cy)
        for (int32_t cx = cx0; cx <= cx1; ++cx) {
          if (!clashes.Clashes(cx, cy)) continue;
          const ImVec2 a(picture.originX + float(cx) * cellW, picture.originY + float(cy) * cellH);
          const ImVec2 b(picture.originX + std::min(float(document->width), float(cx + 1) * float(cellWidth)) * picture.pixelWidth,
                         picture.originY + std::min(float(document->height), float(cy + 1) * float(cellHeight)) * picture.pixelHeight);
          draw->AddRectFilled(a, b, Rgba(255, 40, 40, 70));
          draw->AddRect(a, b, Rgba(255, 60, 60, 230), 0.0f, 0, thickness);
        }
    }
  }
  // The cell grid, where a cell is at least 6 screen pixels each way.
  if (tools.cellGrid) {
    const GridLines lines = VisibleGridLines(picture, cellWidth, cellHeight, 6.0f);
    const ImU32 colour = g_isDark ? Rgba(120, 200, 255, 70) : Rgba(0, 90, 200, 70);
    for (float x : lines.xs) draw->AddLine(ImVec2(x, lines.top), ImVec2(x, lines.bottom), colour);
    for (float y : lines.ys) draw->AddLine(ImVec2(lines.left, y), ImVec2(lines.right, y), colour);
  }
}

}  // namespace qrl
