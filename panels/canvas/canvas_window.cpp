// The canvas windows: one window for every view, showing the picture the
// composite pass made for it, taking the pointer and the wheel for zoom, pan
// and tool strokes, and writing a status line at its foot.
#include "app/canvas_window.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <cmath>
#include <string>

#include "app/app.h"
#include "app/palettes/palette_module.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/picture/picture_module.h"
#include "app/scripting/script_module.h"
#include "app/canvas_grid.h"
#include "app/canvas_input.h"
#include "app/canvas_view_maths.h"
#include "app/content_kind.h"
#include "app/object_edits.h"
#include "panels/content_kind_panels.h"
#include "app/machines/machine_module.h"
#include "app/theme.h"
#include "app/selection/selection_module.h"
#include "app/picture_extras/animation_windows.h"
#include "app/palettes/copper_window.h"
#include "panels/dock_space.h"
#include "panels/games/game_panels.h"
#include "palette/colour_convert.h"
#include "render/canvas_textures.h"
#include "panels/canvas/canvas_windows.h"
#include "panels/shell/window_parts.h"
#include "app/canvases/canvas_module.h"
#include "app/strokes/strokes_module.h"
#include "panels/machines/machine_dialog_windows.h"
#include "panels/picture_extras/picture_extras_windows.h"

namespace qrl {

namespace {

ImU32 Rgba(int r, int g, int b, int a) { return IM_COL32(r, g, b, a); }

ImU32 Accent(int alpha = 255) {
  return (g_accentColour & 0x00FFFFFFu) | (uint32_t(alpha) << 24);
}

// One frame of Dear ImGui's input over the canvas area (its invisible button
// just submitted).
CanvasInput ReadCanvasInput(const ImVec2& areaMin, const ImVec2& areaMax) {
  const ImGuiIO& io = ImGui::GetIO();
  CanvasInput in;
  in.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
               ImGui::IsMouseHoveringRect(areaMin, areaMax);
  in.held = ImGui::IsItemActive();
  in.mouseX = io.MousePos.x;
  in.mouseY = io.MousePos.y;
  in.mouseValid = ImGui::IsMousePosValid();
  in.wheel = io.MouseWheel;
  in.deltaX = io.MouseDelta.x;
  in.deltaY = io.MouseDelta.y;
  for (int b = 0; b < 3; ++b) {
    in.down[b] = ImGui::IsMouseDown(b);
    in.clicked[b] = ImGui::IsMouseClicked(b);
  }
  in.doubleClicked[0] = ImGui::IsMouseDoubleClicked(0);
  in.doubleClicked[1] = ImGui::IsMouseDoubleClicked(1);
  in.spaceKey = ImGui::IsKeyDown(ImGui::GetKeyIndex(ImGuiKey_Space));
  in.textInput = io.WantTextInput;
  in.shift = io.KeyShift;
  in.alt = io.KeyAlt;
  in.ctrl = io.KeyCtrl;
  return in;
}

// Where the picture lies in the canvas window this frame.
struct CanvasPlace {
  ImVec2 areaMin, areaMax;  // the canvas area
  ImVec2 picMin, picMax;    // the picture
  float sx = 1, sy = 1;     // screen pixels per picture pixel
};

// A new object dragged from the Layers window, centred on the pixel it is
// dropped on: layer.object_add on the canvas dropped on, brought to the front
// first as a click there would.
void AcceptNewObjectDrop(App& app, View& view, int32_t px, int32_t py) {
  if (!ImGui::BeginDragDropTarget()) return;
  if (const ImGuiPayload* p = ImGui::AcceptDragDropPayload("qrlnewobject"); p && p->DataSize == sizeof(int32_t)) {
    int32_t kind = 0;
    std::memcpy(&kind, p->Data, sizeof kind);
    if (app.workspace.activeView != &view) {
      app.workspace.previousView = app.workspace.activeView;
      app.workspace.activeView = &view;
    }
    app.RunCommandLine(NewObjectDropLine(*app.picture, kind, px, py));
  }
  ImGui::EndDragDropTarget();
}

// The picture on the screen, for the grids.
PictureOnScreen OnScreen(const CanvasPlace& at, const CanvasHead& document) {
  PictureOnScreen onScreen;
  onScreen.originX = at.picMin.x;
  onScreen.originY = at.picMin.y;
  onScreen.pixelWidth = at.sx;
  onScreen.pixelHeight = at.sy;
  onScreen.width = document.width;
  onScreen.height = document.height;
  onScreen.clipX0 = at.areaMin.x;
  onScreen.clipY0 = at.areaMin.y;
  onScreen.clipX1 = at.areaMax.x;
  onScreen.clipY1 = at.areaMax.y;
  return onScreen;
}

// Wrap-around painting marks the picture's edge twice.
void DrawWrapEdges(ImDrawList* draw, const CanvasPlace& at) {
  draw->AddRect(ImVec2(at.picMin.x - 1, at.picMin.y - 1), ImVec2(at.picMax.x + 1, at.picMax.y + 1), Rgba(0, 0, 0, 140));
  draw->AddRect(ImVec2(at.picMin.x + 0.5f, at.picMin.y + 0.5f), ImVec2(at.picMax.x - 0.5f, at.picMax.y - 0.5f),
                Rgba(255, 255, 255, 110));
}

void DrawGrid(ImDrawList* draw, const GridLines& lines, ImU32 colour) {
  for (float x : lines.xs) draw->AddLine(ImVec2(x, lines.top), ImVec2(x, lines.bottom), colour);
  for (float y : lines.ys) draw->AddLine(ImVec2(lines.left, y), ImVec2(lines.right, y), colour);
}

// While the Copper window shows, a small box just left of the picture marks
// each line that carries a change: its new colour, or the accent for a
// layer change; outlined dark while the copper is on, grey while off.
void DrawCopperMarks(App& app, const CanvasHead& document, ImDrawList* draw, const CanvasPlace& at) {
  const float markWidth = 9 * app.shell.dpiScale, markHeight = std::max(at.sy, 2.0f);
  const ImU32 outline = document.copper.on ? Rgba(20, 20, 20, 255) : Rgba(140, 140, 140, 255);
  for (const CopperChange& c : document.copper.changes) {
    const float y = at.picMin.y + float(c.line) * at.sy;
    if (y + markHeight < at.areaMin.y || y > at.areaMax.y) continue;
    const ImVec2 a(at.picMin.x - markWidth - 2, y), b(at.picMin.x - 2, y + markHeight);
    draw->AddRectFilled(a, b, c.kind == CopperKind::Colour ? PackRgba(c.colour, 255) : g_accentColour);
    draw->AddRect(a, b, outline);
  }
}

// Badges at the top-left corner: how colours are seen, the HAM look.
void DrawBadges(App& app, const Session& session, ImDrawList* draw, const CanvasPlace& at) {
  float badgeY = at.areaMin.y + 8;
  auto badge = [&](const std::string& text) {
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const ImVec2 a(at.areaMin.x + 8, badgeY);
    draw->AddRectFilled(a, ImVec2(a.x + size.x + 8, a.y + size.y + 4), Rgba(0, 0, 0, 170), 3.0f);
    draw->AddText(ImVec2(a.x + 4, a.y + 2), Rgba(255, 255, 255, 255), text.c_str());
    badgeY += size.y + 4 + 8;
  };
  if (app.canvases->colourVision >= 1 && app.canvases->colourVision <= 4)
    badge(std::string("Seen as ") + ColourVisionName(ColourVision(app.canvases->colourVision)));
  if (const char* ham =
          HamLookBadge(app.machines->hamLook.show, session.document ? session.document->hamDepth : 0,
                       session.Kind().Has(ContentPart::Pixels)))
    badge(ham);
}

}  // namespace

void canvas_windows::DrawSelectionOutline(const Selection& selection, ImDrawList* draw, float originX, float originY,
                                          float scaleX, float scaleY) {
  const std::vector<Segment> segments = selection.Outline();
  const float phase = -std::fmod(float(ImGui::GetTime()) * 12.0f, 8.0f);
  for (const Segment& s : segments) {
    const ImVec2 a(std::floor(originX + s.x0 * scaleX) + 0.5f, std::floor(originY + s.y0 * scaleY) + 0.5f);
    const ImVec2 b(std::floor(originX + s.x1 * scaleX) + 0.5f, std::floor(originY + s.y1 * scaleY) + 0.5f);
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

namespace {

// The middle of a picture pixel on the screen.
ImVec2 PixelCentre(const CanvasPlace& at, Point p) {
  return ImVec2(at.picMin.x + (float(p.x) + 0.5f) * at.sx, at.picMin.y + (float(p.y) + 0.5f) * at.sy);
}

// What the tools under way mark over a picture: the lasso's path or the box
// of a select or pick-up drag, the symmetry guides, and the polygon's corners.
void DrawToolMarks(const App& app, const View& view, const Document& document, ImDrawList* draw,
                   const CanvasPlace& at) {
  const PaintTools& tools = app.strokes->tools;
  const float scale = app.shell.dpiScale;
  // A drag that moves lifted pixels shows them instead of a box.
  if (tools.StrokeOn(view) && !app.selection->floating.dragging) {
    if (tools.tool == Tool::SelectLasso && !tools.lassoPoints.empty()) {
      std::vector<ImVec2> points;
      points.reserve(tools.lassoPoints.size());
      for (const Point& p : tools.lassoPoints) points.push_back(PixelCentre(at, p));
      draw->AddPolyline(points.data(), int(points.size()), Rgba(0, 0, 0, 200), ImDrawFlags_None, 3.0f);
      draw->AddPolyline(points.data(), int(points.size()), Accent(), ImDrawFlags_None, 1.5f);
    } else if (tools.tool == Tool::SelectRectangle || tools.tool == Tool::PickUpBrush) {
      const Point& s = tools.strokeStart;
      const Point& c = tools.strokeCurrent;
      const ImVec2 a(at.picMin.x + float(std::min(s.x, c.x)) * at.sx, at.picMin.y + float(std::min(s.y, c.y)) * at.sy);
      const ImVec2 b(at.picMin.x + float(std::max(s.x, c.x) + 1) * at.sx,
                     at.picMin.y + float(std::max(s.y, c.y) + 1) * at.sy);
      draw->AddRect(a, b, Rgba(0, 0, 0, 200), 0.0f, 0, 3.0f);
      draw->AddRect(a, b, Accent(), 0.0f, 0, 1.5f);
    }
  }
  // Symmetry guides through the picture's centre.
  const int32_t symmetry = tools.paint.symmetryMode;
  if (symmetry >= 1 && symmetry <= 4) {
    const ImU32 guide = Accent(144);
    const float cx = at.picMin.x + float(document.width) * at.sx * 0.5f;
    const float cy = at.picMin.y + float(document.height) * at.sy * 0.5f;
    if (symmetry == 1 || symmetry == 3) draw->AddLine(ImVec2(cx, at.picMin.y), ImVec2(cx, at.picMax.y), guide);
    if (symmetry == 2 || symmetry == 3) draw->AddLine(ImVec2(at.picMin.x, cy), ImVec2(at.picMax.x, cy), guide);
    if (symmetry == 4) {
      const float arm = 10.0f * scale;
      draw->AddCircle(ImVec2(cx, cy), 6.0f * scale, guide, 24);
      draw->AddLine(ImVec2(cx - arm, cy), ImVec2(cx + arm, cy), guide);
      draw->AddLine(ImVec2(cx, cy - arm), ImVec2(cx, cy + arm), guide);
    }
  }
  // The corners of the polygon being drawn in this view, the first one larger.
  if (tools.polygon.on && tools.polygon.viewId == view.id) {
    for (size_t i = 0; i < tools.polygon.points.size(); ++i) {
      const ImVec2 c = PixelCentre(at, tools.polygon.points[i]);
      const float h = (i == 0 ? 5.0f : 3.0f) * scale;
      const ImVec2 a(c.x - h, c.y - h), b(c.x + h, c.y + h);
      draw->AddRectFilled(a, b, i == 0 ? Accent() : Rgba(255, 255, 255, 220));
      draw->AddRect(a, b, Rgba(0, 0, 0, 200));
    }
  }
}

// The pixel under the pointer.
void DrawPointerPixel(ImDrawList* draw, const CanvasPlace& at, int32_t px, int32_t py) {
  const ImVec2 a(std::floor(at.picMin.x + px * at.sx), std::floor(at.picMin.y + py * at.sy));
  const ImVec2 b(std::floor(at.picMin.x + (px + 1) * at.sx), std::floor(at.picMin.y + (py + 1) * at.sy));
  draw->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), Rgba(0, 0, 0, 160));
  draw->AddRect(a, b, Rgba(255, 255, 255, 230));
}

// The selection transform's or the selected object's box, its handles and
// the rotation centre.
void DrawHandles(App& app, const CanvasHandles& handles, ImDrawList* draw) {
  auto at = [&](int i) { return ImVec2(handles.x[i], handles.y[i]); };
  const ImVec2 corners[4] = {at(0), at(1), at(2), at(3)};
  draw->AddPolyline(corners, 4, Accent(), ImDrawFlags_Closed, 1.5f);
  draw->AddLine(at(4), at(8), Accent(), 1.0f);
  const float h = 4.0f * app.shell.dpiScale;
  for (int i = 0; i < 9; ++i) {
    const ImVec2 c = at(i);
    if (i == 8) {
      draw->AddCircleFilled(c, h, Rgba(255, 255, 255, 255));
      draw->AddCircle(c, h, Accent(), 16, 1.5f);
      continue;
    }
    const bool hot = app.strokes->tools.hoveredHandle == i || (handles.objectBox && app.strokes->tools.objectDrag.hoveredHandle == i);
    draw->AddRectFilled(ImVec2(c.x - h, c.y - h), ImVec2(c.x + h, c.y + h), hot ? Accent() : Rgba(255, 255, 255, 255));
    draw->AddRect(ImVec2(c.x - h, c.y - h), ImVec2(c.x + h, c.y + h), Rgba(0, 0, 0, 200));
  }
  if (!handles.objectBox) {
    draw->AddCircle(at(10), h + 1, Rgba(0, 0, 0, 220), 16, 2.0f);
    draw->AddCircle(at(10), h, Rgba(255, 255, 255, 255), 16, 1.0f);
  }
  // While a handle of the selection's box is dragged, what the drag makes of
  // it (size, angle or offset) beside the pointer.
  if (!handles.objectBox && app.selection->transform.on && app.selection->transform.handle >= 0 && app.strokes->tools.strokeActive) {
    const std::string text = app.selection->SelectionTransformStatus();
    const ImVec2 mouse = ImGui::GetMousePos();
    const ImVec2 place(mouse.x + 18.0f * app.shell.dpiScale, mouse.y + 14.0f * app.shell.dpiScale);
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    draw->AddRectFilled(ImVec2(place.x - 4, place.y - 2), ImVec2(place.x + size.x + 4, place.y + size.y + 2),
                        Rgba(20, 20, 20, 220));
    draw->AddText(place, Rgba(255, 255, 255, 255), text.c_str());
  }
}

// The fields of a status text (parted by four blanks) that fit in `room`:
// the last ones (the palette, then the layer, the size...) are left off
// whole while it is wider.
std::string FittingStatusFields(std::string text, float room) {
  while (!text.empty() && ImGui::CalcTextSize(text.c_str()).x > room) {
    const size_t last = text.find_last_not_of(' ');
    const size_t gap = last == std::string::npos ? std::string::npos : text.rfind("    ", last);
    text.erase(gap == std::string::npos ? 0 : gap);
  }
  return text;
}

// The status line under the canvas: the view's own text at the left, the
// App's message at the right on the active view (the own text gives way when
// both do not fit). Neither runs past the window: the own text leaves off its
// last fields, a message too long for the line ends in "...".
void DrawStatusLine(App& app, View* view, const CanvasPlace& at, float statusHeight) {
  const auto own = view->session ? PanelsOf(view->session->Kind()).canvas.statusLine : nullptr;
  view->statusLine = own ? own(app, *view) : CanvasStatusText(*view, app.canvases->ViewLayerMask(view));
  const ImVec2 lineMin(at.areaMin.x, at.areaMax.y);
  const float textY = lineMin.y + (statusHeight - ImGui::GetTextLineHeight()) * 0.5f;
  const float left = lineMin.x + 10.0f * app.shell.dpiScale, right = at.areaMax.x - 10.0f * app.shell.dpiScale;
  const bool message = app.workspace.activeView == view && !app.shell.status.text.empty() && ImGui::GetTime() < app.shell.status.until;
  const float messageWidth = message ? ImGui::CalcTextSize(app.shell.status.text.c_str()).x : 0.0f;
  const float ownWidth = ImGui::CalcTextSize(view->statusLine.c_str()).x;
  ImDrawList* windowDraw = ImGui::GetWindowDrawList();
  const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
  if (!message || left + ownWidth + 40.0f * app.shell.dpiScale + messageWidth <= right)
    windowDraw->AddText(ImVec2(left, textY), textColour, FittingStatusFields(view->statusLine, right - left).c_str());
  if (message) {
    const char* text = app.shell.status.text.c_str();
    const ImVec2 from(std::max(left, right - messageWidth), textY);
    const ImVec2 to(right, textY + ImGui::GetTextLineHeight());
    ImGui::PushClipRect(ImVec2(from.x, lineMin.y), ImVec2(right, lineMin.y + statusHeight), true);
    ImGui::RenderTextEllipsis(windowDraw, from, to, right, right, text, nullptr, nullptr);
    ImGui::PopClipRect();
  }
}

// Activation: the window newly focused, or clicked anywhere in it, makes its
// canvas the active one. Ctrl+click on a canvas its kind joins with another
// (another map's window while a map is active) asks for the joining instead
// (the map's superimposing: the active map stays active and receives the
// layers). The canvas such a click would join this one with; null otherwise.
Session* ActivateCanvasWindow(App& app, View* view) {
  Session* session = view->session;
  const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
  const bool windowHovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows |
                                                    ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  const bool clicked = ImGui::IsMouseClicked(0) || ImGui::IsMouseClicked(1) || ImGui::IsMouseClicked(2);
  const KindCanvasEntries& kind = PanelsOf(session->Kind()).canvas;
  Session* const target = kind.joinTarget ? kind.joinTarget(app, *session) : nullptr;
  if (target && windowHovered && ImGui::GetIO().KeyCtrl && ImGui::IsMouseClicked(0)) {
    kind.join(app, *target, *session);
  } else if (((focused && !view->wasFocused) || (windowHovered && clicked)) && app.workspace.activeView != view) {
    app.workspace.previousView = app.workspace.activeView;
    app.workspace.activeView = view;
  }
  view->wasFocused = focused;
  return target;
}

// The pointer and keys over the canvas area: zoom, pan, handles and tool
// strokes, with the pointer's shape.
CanvasInputResult TakeCanvasInput(App& app, View* view, const CanvasPlace& at, const ImVec2& areaSize,
                                  CanvasInput& in) {
  ImGui::InvisibleButton("canvas", areaSize,
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  in = ReadCanvasInput(at.areaMin, at.areaMax);
  // Scripts' "mouse" handlers hear the pointer first; a press or a wheel turn
  // they claim neither paints nor zooms.
  if (in.hovered && in.mouseValid && !app.strokes->tools.strokeActive) {
    const int32_t buttons = (in.down[0] ? 1 : 0) | (in.down[1] ? 2 : 0) | (in.down[2] ? 4 : 0);
    const int32_t mx = int32_t(std::floor((in.mouseX - at.picMin.x) / at.sx));
    const int32_t my = int32_t(std::floor((in.mouseY - at.picMin.y) / at.sy));
    if (app.scripts->ScriptMouseEvent(view->id, mx, my, buttons, in.wheel)) {
      for (int b = 0; b < 3; ++b) in.clicked[b] = in.down[b] = false;
      in.doubleClicked[0] = in.doubleClicked[1] = false;
      in.wheel = 0;
    }
  }
  const CanvasInputResult input = HandleCanvasInput(app, *view, in);
  if (in.hovered) {
    switch (input.cursor) {
      case CanvasCursor::Move: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll); break;
      case CanvasCursor::ResizeNWSE: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNWSE); break;
      case CanvasCursor::ResizeNESW: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNESW); break;
      case CanvasCursor::ResizeNS: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS); break;
      case CanvasCursor::ResizeEW: ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW); break;
      case CanvasCursor::Hand: ImGui::SetMouseCursor(ImGuiMouseCursor_Hand); break;
      case CanvasCursor::Crosshair: app.workspace.crosshairCursor = true; break;
      case CanvasCursor::Arrow: break;
    }
  }
  return input;
}

// Where the picture lies in the canvas area at the view's zoom and pan.
void PlacePicture(const View& view, const CanvasHead& document, CanvasPlace& at) {
  const PixelScale scale = ViewPixelScale(view);
  at.sx = scale.x;
  at.sy = scale.y;
  at.picMin = ImVec2(at.areaMin.x + view.panX, at.areaMin.y + view.panY);
  at.picMax = ImVec2(at.picMin.x + document.width * at.sx, at.picMin.y + document.height * at.sy);
}

// The picture placed in the canvas area (`at` gains its place and scale) and
// drawn with everything over it: the map overview, the HAM look, grids,
// cells, copper marks, badges, map grids and hover, reference images, the
// animation helpers' paths, what scripts show and the selection's outline.
void DrawCanvasPicture(App& app, View* view, Session* session, CanvasHead* document, ImDrawList* draw,
                       CanvasPlace& at) {
  const KindCanvasEntries& kind = PanelsOf(session->Kind()).canvas;
  const ImGuiStyle& style = ImGui::GetStyle();
  draw->AddRectFilled(at.areaMin, at.areaMax, ImGui::GetColorU32(ImGuiCol_TitleBg, style.Alpha));
  PlacePicture(*view, *document, at);  // again: the input may have zoomed or panned
  view->pictureX = at.picMin.x;
  view->pictureY = at.picMin.y;
  view->pixelWidth = at.sx;
  view->pixelHeight = at.sy;
  draw->AddRect(ImVec2(at.picMin.x - 1, at.picMin.y - 1), ImVec2(at.picMax.x + 1, at.picMax.y + 1),
                ImGui::GetColorU32(ImGuiCol_Border, style.Alpha));

  // The part of the canvas that shows, rendered at its step, and drawn.
  canvas_windows::DrawCanvasImage(app, view, draw, at.picMin.x, at.picMin.y, at.sx, at.sy, at.areaMin.x, at.areaMin.y,
                                  at.areaMax.x, at.areaMax.y);
  // What the kind draws over its image (View > Map overview on the canvas:
  // the overview in place of the map).
  if (kind.drawOverImage) kind.drawOverImage(app, *view, draw, OnScreen(at, *document));
  // The Amiga HAM look over it, for a HAM picture or while View > Show as Amiga HAM is on.
  DrawHamPreview(app, view, draw, at.picMin.x, at.picMin.y, at.sx, at.sy);
  // What game scripts show over the picture this frame.
  DrawScriptOverlay(app, *view, draw, at.picMin.x, at.picMin.y, at.sx, at.sy, at.areaMin.x, at.areaMin.y,
                    at.areaMax.x, at.areaMax.y, 0);
  if (session->document && session->document->wrapAround && session->Kind().Has(ContentPart::Pixels))
    DrawWrapEdges(draw, at);
  // Grids: one 1-pixel line at every cell boundary that shows.
  const PictureOnScreen onScreen = OnScreen(at, *document);
  // The pixel grid, where a picture pixel is at least 6 screen pixels.
  if (app.settings.grid && view->region.w > 0)
    DrawGrid(draw, VisibleGridLines(onScreen, 1, 1, 6.0f), g_isDark ? Rgba(255, 255, 255, 34) : Rgba(0, 0, 0, 40));
  canvas_windows::DrawCellOverlay(app, view, draw, onScreen);
  if (app.palettes->copperWindow.shown && app.workspace.activeView == view && !document->copper.changes.empty())
    DrawCopperMarks(app, *document, draw, at);
  DrawBadges(app, *session, draw, at);
  // The kind's grids and marks (a map's cell lines, its selection on a grid
  // that is not square, and what painting needs over the active layer), or
  // the picture's: the canvas's own grid, where a cell is at least 4 screen
  // pixels, reference images over the picture and the animation helpers' paths.
  if (kind.drawMarks) {
    kind.drawMarks(app, *view, draw, onScreen);
  } else {
    if (session->gridShown)
      DrawGrid(draw, VisibleGridLines(onScreen, session->gridWidth, session->gridHeight, 4.0f),
               Rgba(255, 160, 40, 170));
    picture_extras_windows::DrawReferenceImages(app, view, draw, at.picMin.x, at.picMin.y, at.sx, at.sy);
    if (view == app.workspace.activeView && app.pictureExtras->animation.moveOpen) picture_extras_windows::DrawMoveOverlay(app, draw, at.picMin.x, at.picMin.y, at.sx);
    if (view == app.workspace.activeView && app.pictureExtras->animation.camera.open) picture_extras_windows::DrawCameraMoveOverlay(app, draw, at.picMin.x, at.picMin.y, at.sx);
  }
  // ... and in the view's own pixels (a game's screen), over the tool marks.
  DrawScriptOverlay(app, *view, draw, at.picMin.x, at.picMin.y, at.sx, at.sy, at.areaMin.x, at.areaMin.y,
                    at.areaMax.x, at.areaMax.y, 1);
  if (!session->selection.Empty()) {
    if (kind.drawSelection)
      kind.drawSelection(app, *view, draw, onScreen);
    else
      canvas_windows::DrawSelectionOutline(session->selection, draw, at.picMin.x, at.picMin.y, at.sx, at.sy);
  }
}

}  // namespace

void canvas_windows::DrawCanvasWindows(App& app) {
  app.workspace.hoveredView = nullptr;
  app.workspace.crosshairCursor = false;
  ++app.workspace.canvasFrame;
  if (app.shell.hooks.frameTestHook) app.shell.hooks.frameTestHook(app);
  // Escape ends any drag: an open stroke is abandoned, its pixels put back.
  // While the "Working" window is up, Escape and Enter are its own.
  const bool working = bool(app.lifeCycle->jobs.job);
  if (!working && (app.strokes->tools.strokeActive || app.strokes->tools.curve.on || app.strokes->tools.polygon.on || app.selection->transform.on) &&
      !ImGui::GetIO().WantTextInput && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
    app.strokes->CancelStroke();
  // Enter applies a selection transform (as the shortcut does, through its command).
  if (!working && app.selection->transform.on && !app.strokes->tools.strokeActive && !ImGui::GetIO().WantTextInput &&
      (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
       ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false)))
    app.RunCommandLine("select.transform_apply");
  app.strokes->tools.hoveredHandle = -1;
  // A copy: a window's close may be asked for while the list is walked.
  std::vector<View*> shown;
  for (const auto& view : app.workspace.views) shown.push_back(view.get());
  for (View* view : shown) canvas_windows::DrawCanvasWindow(app, view);
}

void canvas_windows::KeepBackgroundBelowFill(ImDrawList& draw, ImU32 background, const ImVec2& fillMin,
                                             const ImVec2& fillMax, ImU32 fill) {
  if (draw.VtxBuffer.Size < 4 || draw.IdxBuffer.Size < 6 || ((fill >> IM_COL32_A_SHIFT) & 0xFF) != 0xFF) return;
  for (float edge : {fillMin.x, fillMin.y, fillMax.x, fillMax.y})
    if (edge != std::floor(edge)) return;
  ImDrawVert* v = draw.VtxBuffer.Data;  // top left, top right, bottom right, bottom left
  for (int i = 0; i < 4; ++i)
    if (v[i].col != background) return;
  const ImVec2 a = v[0].pos, c = v[2].pos;
  if (v[1].pos.x != c.x || v[1].pos.y != a.y || v[3].pos.x != a.x || v[3].pos.y != c.y) return;
  const ImDrawIdx* idx = draw.IdxBuffer.Data;
  if (idx[0] != 0 || idx[1] != 1 || idx[2] != 2 || idx[3] != 0 || idx[4] != 2 || idx[5] != 3) return;
  if (fillMin.x > a.x || fillMax.x < c.x || fillMin.y > a.y || fillMax.y <= a.y) return;
  v[0].pos.y = v[1].pos.y = std::min(fillMax.y, c.y);
}

void canvas_windows::DrawCanvasWindow(App& app, View* view) {
  Session* session = view->session;
  CanvasHead* document = session ? &session->Head() : nullptr;
  const std::string title = app.canvases->ViewWindowTitle(view);
  if (Window(app).dock.layout.AreaOf(title) == DockArea::None) Window(app).dock.layout.Dock(title, DockArea::Centre, false);
  if (view->focus) {
    Window(app).dock.layout.Focus(title);
    view->focus = false;
  }
  // The App asks for this window to stay in front for a few frames.
  if (app.canvases->ApplyFocusRequest(view)) app.FocusPanel(title.c_str());
  bool open = true;
  int flags = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse;
  if (document && document->changed) flags |= ImGuiWindowFlags_UnsavedDocument;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  const bool visible = app.BeginPanel(title.c_str(), &open, flags);
  ImGui::PopStyleVar();
  if (!visible || !document) {
    // A hidden window has no focus: shown again (its tab clicked), it counts
    // as newly focused and its canvas becomes the active one.
    view->hovered = view->inside = view->wasFocused = false;
    app.EndPanel();
    if (!open) app.workspace.pendingCloses.push_back(view);
    return;
  }
  const ImGuiStyle& style = ImGui::GetStyle();
  view->windowId = ImGui::GetCurrentWindow()->ID;
  {
    ImVec2 min = ImGui::GetWindowPos(), size = ImGui::GetWindowSize();
    view->screenRect = {min.x, min.y, min.x + size.x, min.y + size.y};
  }

  Session* const joinTarget = ActivateCanvasWindow(app, view);

  // The canvas area: the window less one status line.
  CanvasPlace at;
  const float statusHeight = ImGui::GetTextLineHeight() + 2 * style.FramePadding.y;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const ImVec2 areaSize(std::max(1.0f, avail.x), std::max(1.0f, avail.y - statusHeight));
  at.areaMin = ImGui::GetCursorScreenPos();
  at.areaMax = ImVec2(at.areaMin.x + areaSize.x, at.areaMin.y + areaSize.y);
  view->areaX0 = at.areaMin.x;
  view->areaY0 = at.areaMin.y;
  view->areaX1 = at.areaMax.x;
  view->areaY1 = at.areaMax.y;
  view->areaFrame = app.workspace.canvasFrame;

  // Fit to window, and a pending zoom request.
  LayOutView(*view, areaSize.x, areaSize.y, 48.0f * app.shell.dpiScale);

  // The pointer and keys: zoom, pan, handles and tool strokes.
  PlacePicture(*view, *document, at);
  CanvasInput in;
  const CanvasInputResult input = TakeCanvasInput(app, view, at, areaSize, in);
  const int32_t px = input.pointerX, py = input.pointerY;
  const KindCanvasEntries& kind = PanelsOf(session->Kind()).canvas;
  if (kind.acceptDrop)
    kind.acceptDrop(app, *view, px, py);
  else
    AcceptNewObjectDrop(app, *view, px, py);
  if (joinTarget && ImGui::IsItemHovered() && GImGui->HoveredIdTimer > 0.6f) kind.joinTooltip(*joinTarget);

  // Drawing, clipped to the canvas area.
  ImDrawList* draw = ImGui::GetWindowDrawList();
  draw->PushClipRect(at.areaMin, at.areaMax, true);
  // The window's background only below the canvas area, which its fill covers.
  KeepBackgroundBelowFill(*draw, ImGui::GetColorU32(ImGuiCol_WindowBg), draw->GetClipRectMin(), draw->GetClipRectMax(),
                          ImGui::GetColorU32(ImGuiCol_TitleBg, style.Alpha));
  DrawCanvasPicture(app, view, session, document, draw, at);
  if (session->Kind().Has(ContentPart::Pixels) && session->document)
    DrawToolMarks(app, *view, *session->document, draw, at);
  if (view->inside && input.onPicture && !in.held) DrawPointerPixel(draw, at, px, py);
  if (input.handles.shown) DrawHandles(app, input.handles, draw);
  // The active view, when there are several.
  if (app.workspace.views.size() >= 2 && app.workspace.activeView == view)
    draw->AddRect(ImVec2(at.areaMin.x + 1, at.areaMin.y + 1), ImVec2(at.areaMax.x - 1, at.areaMax.y - 1), Accent(),
                  0.0f, 0, kCanvasFrameWidth - 1);
  draw->PopClipRect();

  DrawStatusLine(app, view, at, statusHeight);
  ImGui::Dummy(ImVec2(areaSize.x, statusHeight));

  app.EndPanel();
  if (!open) app.workspace.pendingCloses.push_back(view);
}

void canvas_windows::DrawCellOverlay(App& app, View* view, ImDrawList* draw, const PictureOnScreen& picture) {
  Session* session = view->session;
  const Document* document = session ? session->document.get() : nullptr;
  if (!document || !session->Kind().Has(ContentPart::Pixels) || !document->mode.HasCells()) return;
  const int32_t cellWidth = document->mode.cellWidth, cellHeight = document->mode.cellHeight;
  const float cellW = float(cellWidth) * picture.pixelWidth, cellH = float(cellHeight) * picture.pixelHeight;
  if (app.strokes->tools.showClashes) {
    const ClashMap& clashes = session->ClashMap(app.strokes->tools.strokeActive);
    if (clashes.count > 0 && cellW > 0 && cellH > 0) {
      // Only the cells that show.
      const int32_t cx0 = std::max(0, int32_t(std::floor((picture.clipX0 - picture.originX) / cellW)));
      const int32_t cy0 = std::max(0, int32_t(std::floor((picture.clipY0 - picture.originY) / cellH)));
      const int32_t cx1 = std::min(clashes.across - 1, int32_t(std::floor((picture.clipX1 - picture.originX) / cellW)));
      const int32_t cy1 = std::min(clashes.down - 1, int32_t(std::floor((picture.clipY1 - picture.originY) / cellH)));
      const float thickness = std::max(1.0f, app.shell.dpiScale);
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
  if (app.strokes->tools.cellGrid) {
    const GridLines lines = VisibleGridLines(picture, cellWidth, cellHeight, 6.0f);
    const ImU32 colour = g_isDark ? Rgba(120, 200, 255, 70) : Rgba(0, 90, 200, 70);
    for (float x : lines.xs) draw->AddLine(ImVec2(x, lines.top), ImVec2(x, lines.bottom), colour);
    for (float y : lines.ys) draw->AddLine(ImVec2(lines.left, y), ImVec2(lines.right, y), colour);
  }
}

}  // namespace qrl
