// What the picture extras draw over a canvas window: the reference images
// (their textures made once and dropped once no open picture holds them),
// and the paths of the animated move and the camera move while their windows
// are open.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "app/app.h"
#include "app/picture_extras/picture_extras_module.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "paint/animation_helpers.h"
#include "app/picture_extras/animation_windows.h"
#include "app/picture_extras/references_panel.h"
#include "render/canvas_textures.h"
#include "render/gl.h"
#include "panels/shell/window_parts.h"
#include "panels/picture_extras/picture_extras_windows.h"

namespace qrl {
namespace {

// Switches the renderer to nearest-neighbour sampling for the next image;
// ImDrawCallback_ResetRenderState puts the backend's own state back.
void NearestSampling(const ImDrawList*, const ImDrawCmd* cmd) {
  // The user data holds the GL texture's number itself, not an address, so it's cast back to an
  // integer and never dereferenced.
  const GLuint texture = GLuint(reinterpret_cast<intptr_t>(cmd->UserCallbackData));
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

// The linear counterpart of NearestSampling. Both filters are kept by GL in the texture object and
// not per draw, so each draw sets them anew: the same image may appear at another zoom in another
// window.
void SmoothSampling(const ImDrawList*, const ImDrawCmd* cmd) {
  const GLuint texture = GLuint(reinterpret_cast<intptr_t>(cmd->UserCallbackData));
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// Walks the canvas's references in list order, so a later image covers an earlier one. A texture
// is made the first time its image is drawn, which needs a current GL context, and then reused
// through the cache in `app.pictureExtras->references.textures`.
void DrawReferenceImagesOf(App& app, View* view, ImDrawList* draw, float originX, float originY, float zoomX, float zoomY) {
  if (!view || !view->session || !draw) return;
  const CanvasHead& d = view->session->Head();  // a map's file keeps them too
  for (size_t k = 0; k < d.references.size(); ++k) {
    const ReferenceImage& r = d.references[k];
    // Tested before the cache is asked, so a hidden image gets no texture until it's first shown.
    if (!r.shown || r.width <= 0 || r.height <= 0) continue;
    auto found = app.pictureExtras->references.textures.find(r.serial);
    if (found == app.pictureExtras->references.textures.end()) {
      // Four bytes a pixel: a 100 by 50 image needs 20000. A shorter buffer would be read past its
      // end by the upload. The casts come before the multiplication so that large sides don't
      // overflow an int.
      const bool fits = r.pixels.size() >= size_t(r.width) * size_t(r.height) * 4;
      const uint32_t texture =
          fits ? MakeFilledTexture(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, r.width, r.height, r.pixels.data()) : 0;
      // A 0 is stored too, so an image without a texture isn't tried again each frame. As the key
      // is the serial alone, pixels changed under the same serial would go on showing the old
      // texture.
      found = app.pictureExtras->references.textures.emplace(r.serial, texture).first;
    }
    const uint32_t texture = found->second;
    // Canvas to screen: with x 10, zoom 4 and origin 100 the left edge is at 140, and a 32 pixel
    // wide image at scale 0.5 is 64 screen pixels wide.
    const ImVec2 a(r.x * zoomX + originX, r.y * zoomY + originY);
    const ImVec2 b(a.x + r.width * r.scale * zoomX, a.y + r.height * r.scale * zoomY);
    if (texture != 0 && r.opacity > 0) {
      void* data = reinterpret_cast<void*>(intptr_t(texture));
      // The callbacks run when the draw list is rendered, so filter, image and reset have to be
      // queued in this order. Scale 0.5 at zoom 4 gives 2 screen pixels per image pixel and
      // nearest sampling; at zoom 1 it gives 0.5 and smooth. The zoom across decides for both
      // directions.
      draw->AddCallback(r.scale * zoomX >= 1 ? NearestSampling : SmoothSampling, data);
      draw->AddImage(reinterpret_cast<ImTextureID>(intptr_t(texture)), a, b, ImVec2(0, 0), ImVec2(1, 1),
                     IM_COL32(255, 255, 255, r.opacity));
      draw->AddCallback(ImDrawCallback_ResetRenderState, nullptr);
    }
    // `selected` is an index into the active canvas's list, so the view is compared before the
    // index. The frame stands outside the opacity test above: a fully transparent image can still
    // be seen while it's moved.
    if (app.pictureExtras->references.moveMode && view == app.workspace.activeView && int32_t(k) == app.pictureExtras->references.selected)
      draw->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), AccentColour(), 0.0f, 0, 2.0f);
  }
  // Textures of images no open document holds any more go every 120 frames.
  if (app.pictureExtras->references.textures.size() > 8 && ImGui::GetFrameCount() % 120 == 0) {
    // The cache is shared by the open canvases, so the serials come from each session and not just
    // from this view's. Hidden images count as live too.
    std::unordered_set<uint64_t> live;
    for (const auto& s : app.workspace.sessions)
      for (const ReferenceImage& r : s->Head().references) live.insert(r.serial);
    // erase gives the next iterator, so the loop steps by hand only past the entries it keeps.
    for (auto it = app.pictureExtras->references.textures.begin(); it != app.pictureExtras->references.textures.end();) {
      if (live.count(it->first)) {
        ++it;
        continue;
      }
      // Released before the erase, which drops the texture's number.
      ReleaseTexture(it->second);
      it = app.pictureExtras->references.textures.erase(it);
    }
  }
}

// Outlines the brush at each step of the path, joins the steps with lines and marks the keys.
// Nothing is drawn for a brush without its own colours.
void DrawMoveOverlayOf(const App& app, ImDrawList* draw, float originX, float originY, float zoom) {
  const Brush& brush = app.strokes->tools.paint.brush;
  if (!draw || !brush.ownColours) return;
  const std::vector<MoveStep> path = MotionPathPoints(app.pictureExtras->animation.move);
  auto screen = [&](double x, double y) { return ImVec2(float(originX + x * zoom), float(originY + y * zoom)); };
  for (size_t i = 0; i < path.size(); ++i) {
    const MoveStep& p = path[i];
    // Half sides in canvas pixels: a brush 16 wide at size 0.5 gives 4.
    const double hw = brush.width * p.size * 0.5, hh = brush.height * p.size * 0.5;
    // `turn` is in degrees. Since y grows downwards, a positive turn looks clockwise: for half
    // sides 4 and 2, a turn of 90 takes the corner (4, -2) to (2, 4).
    const double a = p.turn * M_PI / 180, c = std::cos(a), sn = std::sin(a);
    ImVec2 corners[4];
    const double xs[4] = {-hw, hw, hw, -hw}, ys[4] = {-hh, -hh, hh, hh};
    for (int k = 0; k < 4; ++k) corners[k] = screen(p.x + xs[k] * c - ys[k] * sn, p.y + ys[k] * c + xs[k] * sn);
    draw->AddPolyline(corners, 4, i == 0 ? AccentColour() : IM_COL32(255, 255, 255, 150), ImDrawFlags_Closed,
                      i == 0 ? 2.0f : 1.0f);
    // The lines join pixel centres: both 3.2 and 3.7 become 3.5. The last step has no next one to
    // join.
    if (i + 1 < path.size())
      draw->AddLine(screen(std::floor(p.x) + 0.5, std::floor(p.y) + 0.5),
                    screen(std::floor(path[i + 1].x) + 0.5, std::floor(path[i + 1].y) + 0.5),
                    IM_COL32(255, 255, 255, 90));
  }
  if (app.pictureExtras->animation.move.keys.size() >= 2) {
    // Scaled with the display and not with the zoom, so the key marks keep their size on screen.
    const float r = 5 * app.shell.dpiScale;
    for (const MoveKey& k : app.pictureExtras->animation.move.keys) {
      const ImVec2 c = screen(k.x, k.y);
      draw->AddQuadFilled(ImVec2(c.x, c.y - r), ImVec2(c.x + r, c.y), ImVec2(c.x, c.y + r), ImVec2(c.x - r, c.y),
                          AccentColour());
    }
  }
}

void DrawCameraMoveOverlayOf(const App& app, ImDrawList* draw, float originX, float originY, float zoom) {
  if (!draw) return;
  const CameraMove& m = app.pictureExtras->animation.camera;
  auto screen = [&](double x, double y) { return ImVec2(float(originX + x * zoom), float(originY + y * zoom)); };
  const std::vector<CameraPoint> path = CameraPath(m);
  // Written as i + 1 < size and not i < size - 1, which would wrap round for an empty path.
  for (size_t i = 0; i + 1 < path.size(); ++i)
    draw->AddLine(screen(std::floor(path[i].x) + 0.5, std::floor(path[i].y) + 0.5),
                  screen(std::floor(path[i + 1].x) + 0.5, std::floor(path[i + 1].y) + 0.5), IM_COL32(255, 255, 255, 110));
  // A box's x and y are its centre, and a higher zoom covers less canvas: a frame 320 wide at zoom
  // 2 reaches 80 to each side. The lower bound of 0.01 keeps a zero or negative zoom out of the
  // division.
  auto box = [&](const CameraMove::Box& b, ImU32 colour, float thickness) {
    const double z = std::max(b.zoom, 0.01), hw = m.frameWidth * 0.5 / z, hh = m.frameHeight * 0.5 / z;
    draw->AddRect(screen(b.x - hw, b.y - hh), screen(b.x + hw, b.y + hh), colour, 0.0f, 0, thickness);
  };
  // The end goes first so that the start's frame lies on top where the two meet.
  box(m.end, IM_COL32(255, 255, 255, 200), 1.5f);
  box(m.start, AccentColour(), 2.5f);
}

}  // namespace

void picture_extras_windows::DrawReferenceImages(App& app, View* view, ImDrawList* draw, float originX, float originY,
                                                 float zoomX, float zoomY) {
  DrawReferenceImagesOf(app, view, draw, originX, originY, zoomX, zoomY);
}
// Neither this nor the camera's overlay asks whether its window is open; that's up to the caller.
void picture_extras_windows::DrawMoveOverlay(const App& app, ImDrawList* draw, float originX, float originY, float zoom) {
  DrawMoveOverlayOf(app, draw, originX, originY, zoom);
}
void picture_extras_windows::DrawCameraMoveOverlay(const App& app, ImDrawList* draw, float originX, float originY,
                                                   float zoom) {
  DrawCameraMoveOverlayOf(app, draw, originX, originY, zoom);
}

}  // namespace qrl
