// One frame of the whole interface: the per-frame work of every part of the
// program, then every window through one ordered list (kFrameParts), then the
// render pass and the back buffer.
#include <SDL.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <vector>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>
#include <imgui_internal.h>

#include "app/app.h"
#include "app/online/online_module.h"
#include "app/picture/picture_module.h"
#include "app/plugins/plugin_module.h"
#include "app/content_kind.h"
#include "app/frame_damage.h"
#include "app/machines/machine_module.h"
#include "panels/content_kind_panels.h"
#include "app/module_host.h"
#include "base/hash.h"
#include "app/theme.h"
#include "app/ui_fonts.h"
#include "app/window_side.h"
#include "document/frame_difference.h"
#include "panels/palettes/colour_cycling_panel.h"
#include "app/palettes/copper_window.h"
#include "panels/palettes/copper_panel.h"
#include "panels/games/game_panels.h"
#include "panels/ai/ai_windows.h"
#include "panels/text_fit_check.h"
#include "panels/welcome_panel.h"
#include "platform/memory_room.h"
#include "render/canvas_textures.h"
#include "render/gpu_pipeline.h"
#include "render/renderer.h"
#include "panels/shell/window_parts.h"
#include "panels/shell/shell_windows.h"
#include "panels/picture_extras/picture_extras_windows.h"
#include "panels/layers/layers_windows.h"
#include "panels/models/model_windows.h"
#include "panels/history/history_window.h"
#include "panels/tools/tool_windows.h"
#include "panels/canvas/canvas_windows.h"
#include "panels/animation/animation_panels.h"
#include "app/canvases/canvas_module.h"
#include "app/strokes/strokes_module.h"
#include "panels/files/recover_window.h"
#include "panels/machines/machine_dialog_windows.h"
#include "panels/map_objects/map_object_windows.h"
#include "panels/maps/map_windows.h"
#include "panels/online/online_windows.h"
#include "panels/palettes/palette_windows.h"
#include "panels/sprites/sprite_panels.h"
#include "panels/tilesets/tileset_windows.h"
#include "panels/filters/filter_windows.h"
#include "panels/exports/export_windows.h"
#include "panels/print/print_window.h"
#include "panels/scripting/script_console_window.h"
#include "app/module.h"

namespace qrl {

namespace {

// For the window tests: the texts the frame just rendered drew wider than
// their space, one a line, in the file QUOREL_TEST_TEXT_FIT names; rewritten
// whenever they change (empty when none), so that it always tells the
// last frame.
void RecordCutTexts() {
  static const char* const path = std::getenv("QUOREL_TEST_TEXT_FIT");
  if (!path || !*path || !ImGui::GetDrawData()) return;
  std::string lines;
  for (const CutText& cut : FindCutTexts(*ImGui::GetDrawData())) lines += CutTextLine(cut) + "\n";
  static std::string written = "-";
  if (lines == written) return;
  written = lines;
  const std::string temporary = std::string(path) + ".new";
  std::ofstream(temporary, std::ios::trunc) << lines;
  std::rename(temporary.c_str(), path);
}

// The pixels a draw command may touch, as the renderer's scissor takes its clip.
ScreenRect CommandScissor(const ImDrawCmd& cmd, float height) {
  return ScissorOf({cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w}, height);
}

// What the draw data draws, command by command, for telling what the next
// frame changes (app/frame_damage.h).
DrawnFrame DescribeDrawData(const ImDrawData& data) {
  DrawnFrame frame;
  frame.width = data.DisplaySize.x;
  frame.height = data.DisplaySize.y;
  frame.lists.resize(size_t(data.CmdListsCount));
  std::vector<ImDrawIdx> relative;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    DrawnList& out = frame.lists[size_t(n)];
    out.owner = list._OwnerName;
    out.commands.reserve(size_t(list.CmdBuffer.Size));
    out.vertices.reserve(size_t(list.VtxBuffer.Size));
    out.indices.reserve(size_t(list.IdxBuffer.Size));
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      DrawnCommand& c = out.commands.emplace_back();
      c.texture = uintptr_t(cmd.TextureId);
      if (cmd.UserCallback) {
        c.callback = true;
        c.hash = HashBytes(&cmd.UserCallback, sizeof(cmd.UserCallback), uintptr_t(cmd.UserCallbackData));
        continue;
      }
      if (cmd.ElemCount == 0) continue;
      const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
      ImDrawIdx lo = std::numeric_limits<ImDrawIdx>::max(), hi = 0;
      for (unsigned k = 0; k < cmd.ElemCount; ++k) {
        lo = std::min(lo, idx[k]);
        hi = std::max(hi, idx[k]);
      }
      // The indices as they refer within the command, so that a change
      // earlier in the list does not make this one look changed.
      relative.resize(cmd.ElemCount);
      c.firstIndex = uint32_t(out.indices.size());
      c.indexCount = cmd.ElemCount;
      for (unsigned k = 0; k < cmd.ElemCount; ++k) {
        relative[k] = ImDrawIdx(idx[k] - lo);
        out.indices.push_back(uint32_t(relative[k]));
      }
      uint64_t h = HashBytes(relative.data(), relative.size() * sizeof(ImDrawIdx), c.texture);
      const ImDrawVert* v = list.VtxBuffer.Data + cmd.VtxOffset + lo;
      const size_t count = size_t(hi - lo) + 1;
      c.firstVertex = uint32_t(out.vertices.size());
      c.vertexCount = uint32_t(count);
      ScreenRect quad{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
      bool opaque = true;
      for (size_t k = 0; k < count; ++k) {
        quad.x0 = std::min(quad.x0, v[k].pos.x);
        quad.y0 = std::min(quad.y0, v[k].pos.y);
        quad.x1 = std::max(quad.x1, v[k].pos.x);
        quad.y1 = std::max(quad.y1, v[k].pos.y);
        opaque = opaque && ((v[k].col >> IM_COL32_A_SHIFT) & 0xFF) == 0xFF;
        out.vertices.push_back({v[k].pos.x, v[k].pos.y, v[k].uv.x, v[k].uv.y, v[k].col});
      }
      h = HashBytes(v, count * sizeof(ImDrawVert), h);
      c.hash = HashBytes(&cmd.ClipRect, sizeof(cmd.ClipRect), h);
      const ScreenRect scissor = CommandScissor(cmd, frame.height);
      c.scissor = scissor;
      c.box = Intersect(quad, scissor);
      // An image: four corners, two triangles.
      bool corners = count == 4 && cmd.ElemCount == 6;
      for (size_t k = 0; corners && k < count; ++k)
        corners = (v[k].pos.x == quad.x0 || v[k].pos.x == quad.x1) && (v[k].pos.y == quad.y0 || v[k].pos.y == quad.y1);
      c.solidQuad = corners && opaque;
      if (c.solidQuad) c.covered = Intersect(PixelsCoveredBy(quad), scissor);
    }
  }
  return frame;
}

// The commands a redraw draws in one list of their own, their vertices and
// triangles taken from the frame's description: the driver is then sent
// those alone rather than every vertex of each list they belong to. False
// when the description does not match the data or the vertices would not
// fit the index type; `out` is then to be left unused.
bool CompactRedraw(const ImDrawData& data, const DrawnFrame& drawn, const std::vector<RedrawRect>& plan,
                   ImDrawList& out) {
  if (drawn.lists.size() != size_t(data.CmdListsCount)) return false;
  const float height = data.DisplaySize.y;
  size_t index = 0;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList& list = *data.CmdLists[n];
    const DrawnList& kept = drawn.lists[size_t(n)];
    if (kept.commands.size() != size_t(list.CmdBuffer.Size)) return false;
    const int firstCmd = out.CmdBuffer.Size, firstVtx = out.VtxBuffer.Size, firstIdx = out.IdxBuffer.Size;
    bool any = false;
    for (int j = 0; j < list.CmdBuffer.Size; ++j) {
      const ImDrawCmd& cmd = list.CmdBuffer[j];
      const DrawnCommand& c = kept.commands[size_t(j)];
      const size_t at = index++;
      if (cmd.UserCallback) {
        out.CmdBuffer.push_back(cmd);
        continue;
      }
      const ScreenRect scissor = CommandScissor(cmd, height);
      int vertexBase = -1, indexBase = 0;
      for (const RedrawRect& r : plan) {
        if (at < r.firstCommand) continue;
        const ScreenRect clip = Intersect(scissor, r.rect);
        if (clip.Empty() || Intersect(c.box, clip).Empty()) continue;
        if (size_t(c.firstVertex) + c.vertexCount > kept.vertices.size() ||
            size_t(c.firstIndex) + c.indexCount > kept.indices.size())
          return false;
        if (!TrianglesReach(kept, c, clip)) continue;
        if (vertexBase < 0) {
          // The command's vertices and triangles, once for all its rectangles.
          if (size_t(out.VtxBuffer.Size) + c.vertexCount > size_t(std::numeric_limits<ImDrawIdx>::max()) + 1)
            return false;
          vertexBase = out.VtxBuffer.Size;
          indexBase = out.IdxBuffer.Size;
          static_assert(sizeof(DrawnVertex) == sizeof(ImDrawVert));
          out.VtxBuffer.resize(vertexBase + int(c.vertexCount));
          std::memcpy(out.VtxBuffer.Data + vertexBase, kept.vertices.data() + c.firstVertex,
                      c.vertexCount * sizeof(ImDrawVert));
          for (uint32_t k = 0; k < c.indexCount; ++k)
            out.IdxBuffer.push_back(ImDrawIdx(uint32_t(vertexBase) + kept.indices[c.firstIndex + k]));
        }
        ImDrawCmd part = cmd;
        part.ClipRect = ImVec4(clip.x0, clip.y0, clip.x1, clip.y1);
        part.VtxOffset = 0;
        part.IdxOffset = unsigned(indexBase);
        part.ElemCount = c.indexCount;
        out.CmdBuffer.push_back(part);
        any = true;
      }
    }
    // A list that draws nothing here is not sent, its state callbacks neither.
    if (!any) {
      out.CmdBuffer.resize(firstCmd);
      out.VtxBuffer.resize(firstVtx);
      out.IdxBuffer.resize(firstIdx);
    }
  }
  return true;
}

// Draws the interface only inside the planned rectangles, over the picture
// already in the back buffer: each command is drawn once for every rectangle
// it reaches from its first command on, with its clip cut to it (one whose
// vertices, as `drawn` describes the data, lie outside a rectangle is not
// drawn there), and lists that draw nothing are not sent at all.
void RenderRedraw(Renderer& renderer, ImDrawData& data, const DrawnFrame& drawn, const std::vector<RedrawRect>& plan) {
  const float height = data.DisplaySize.y;
  // Where no opaque picture covers a rectangle, what was there goes first:
  // a window that closed may have left only the backdrop behind it.
  for (const RedrawRect& r : plan)
    if (r.firstCommand == 0)
      renderer.ClearRect(int(r.rect.x0), int(r.rect.y0), int(r.rect.x1), int(r.rect.y1), g_backdropColour);
  {
    ImDrawList compact(ImGui::GetDrawListSharedData());
    if (CompactRedraw(data, drawn, plan, compact)) {
      if (!compact.CmdBuffer.empty()) {
        ImDrawList* lists[] = {&compact};
        ImDrawData part = data;
        part.CmdLists = lists;
        part.CmdListsCount = 1;
        part.TotalVtxCount = compact.VtxBuffer.Size;
        part.TotalIdxCount = compact.IdxBuffer.Size;
        ImGui_ImplOpenGL3_RenderDrawData(&part);
      }
      return;
    }
  }
  std::vector<ImVector<ImDrawCmd>> originals(size_t(data.CmdListsCount));
  std::vector<ImDrawList*> sent;
  size_t index = 0;
  for (int n = 0; n < data.CmdListsCount; ++n) {
    ImDrawList* list = data.CmdLists[n];
    ImVector<ImDrawCmd> cmds;
    bool any = false;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      const size_t at = index++;
      if (cmd.UserCallback) {
        cmds.push_back(cmd);
        continue;
      }
      const ScreenRect scissor = CommandScissor(cmd, height);
      for (const RedrawRect& r : plan) {
        if (at < r.firstCommand) continue;
        const ScreenRect clip = Intersect(scissor, r.rect);
        if (clip.Empty()) continue;
        ImDrawCmd part = cmd;
        part.ClipRect = ImVec4(clip.x0, clip.y0, clip.x1, clip.y1);
        cmds.push_back(part);
        any = true;
      }
    }
    if (!any) continue;
    list->CmdBuffer.swap(cmds);
    originals[size_t(n)].swap(cmds);
    sent.push_back(list);
  }
  if (!sent.empty()) {
    ImDrawData part = data;
    part.CmdLists = sent.data();
    part.CmdListsCount = int(sent.size());
    ImGui_ImplOpenGL3_RenderDrawData(&part);
  }
  for (int n = 0; n < data.CmdListsCount; ++n)
    if (!originals[size_t(n)].empty()) data.CmdLists[n]->CmdBuffer.swap(originals[size_t(n)]);
}

// The screen pixels that show canvas pixels [x0, x1) x [y0, y1) of a view,
// widened to the texels the view's composite holds them in (one for every
// `step` pixels from its region's corner).
ScreenRect ScreenOfCanvasPixels(const View& v, float x0, float y0, float x1, float y1) {
  const float step = std::max(1.0f, v.region.step);
  auto texelStart = [&](float p, float origin) { return origin + std::floor((p - origin) / step) * step; };
  x0 = texelStart(x0, v.region.x);
  y0 = texelStart(y0, v.region.y);
  x1 = texelStart(x1 - 1, v.region.x) + step;
  y1 = texelStart(y1 - 1, v.region.y) + step;
  return {v.pictureX + x0 * v.pixelWidth, v.pictureY + y0 * v.pixelHeight, v.pictureX + x1 * v.pixelWidth,
          v.pictureY + y1 * v.pixelHeight};
}

// The screen pixels that show texels t of a view's composite (from its corner).
ScreenRect ScreenOfTexels(const View& v, const IntRect& t) {
  const float step = std::max(1.0f, v.region.step);
  return ScreenOfCanvasPixels(v, v.region.x + float(t.x0) * step, v.region.y + float(t.y0) * step,
                              v.region.x + float(t.x1 + 1) * step, v.region.y + float(t.y1 + 1) * step);
}

// The parts of each played picture where the frame its composite showed and
// the current frame differ (FrameDifferenceParts), found once a frame for the
// composite and the window's redraw. Views whose document was edited or
// replaced meanwhile are left out.
struct PlayedParts {
  const View* view = nullptr;
  std::vector<IntRect> parts;
};

std::vector<PlayedParts> FindPlayedParts(const App& app) {
  std::vector<PlayedParts> played;
  if (!app.picture->playback.playing) return played;
  for (const auto& v : app.workspace.views) {
    const Session* s = v->session;
    if (!s || !s->document || !v->target || !v->target->target || v->pixelWidth <= 0 || v->pixelHeight <= 0) continue;
    if (!app.picture->playback.Plays(s)) continue;
    const Document& d = *s->document;
    if (v->compositedFrame < 0 || v->compositedSerial != d.serial || v->compositedEdits != s->undo.ChangeCounter())
      continue;
    played.push_back({v.get(), FrameDifferenceParts(d, v->compositedFrame, app.canvases->ViewLayerMask(v.get()))});
  }
  return played;
}

// What changed in each canvas picture since the last frame, where that is
// known: for a map drawn on the processor, the texels its pass drew again
// this frame; for a played picture, the screen pixels of its played parts.
// A view whose document was edited or replaced meanwhile, or drawn with gaps
// between its cells, is left out, and so counts as changed everywhere.
std::vector<TextureChange> CanvasChanges(const App& app, const std::vector<PlayedParts>& played) {
  std::vector<TextureChange> changes;
  for (const auto& v : app.workspace.views) {
    const Session* s = v->session;
    if (!s || !v->target || !v->target->target || v->pixelWidth <= 0 || v->pixelHeight <= 0) continue;
    const CanvasTarget& target = *v->target;
    if (const auto known = PanelsOf(s->Kind()).pass.knowsChangedTexels; known && known(app, *v)) {
      TextureChange& change = changes.emplace_back();
      change.texture = uintptr_t(target.target);
      if (!target.changedTexels.Empty()) change.rects.push_back(ScreenOfTexels(*v, target.changedTexels));
      continue;
    }
    if (!s->document) continue;
    // A played picture's parts, and what else its composite changed (onion
    // skins that went as it started, a tool's preview).
    const auto it = std::find_if(played.begin(), played.end(), [&](const PlayedParts& p) { return p.view == v.get(); });
    if (it == played.end() || !target.changeKnown) continue;
    TextureChange& change = changes.emplace_back();
    change.texture = uintptr_t(target.target);
    for (const IntRect& r : it->parts)
      change.rects.push_back(ScreenOfCanvasPixels(*v, float(r.x0), float(r.y0), float(r.x1 + 1), float(r.y1 + 1)));
    if (const IntRect& t = target.changedTexels; !t.Empty())
      change.rects.push_back(ScreenOfTexels(*v, t));
  }
  return changes;
}

// What the frame draws, hashed, with what Dear ImGui is about to change
// without drawing it yet: the window with the keyboard and the open popups.
// From the frame's description when there is one (its commands' hashes
// already hold what they draw), else from the draw data.
uint64_t HashDrawnFrame(const ImDrawData* data, const DrawnFrame& drawn) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  uint64_t h = MixKey(MixKey(kKeyStart, uintptr_t(g.NavWindow)), uint64_t(g.OpenPopupStack.Size));
  if (!drawn.Empty()) {
    h = MixKey(MixKey(h, uint64_t(drawn.width)), uint64_t(drawn.height));
    for (const DrawnList& list : drawn.lists) {
      h = MixKey(h, list.commands.size());
      for (const DrawnCommand& c : list.commands) h = MixKey(h, c.hash);
    }
    return h;
  }
  if (!data || !data->Valid) return h;
  h = MixKey(MixKey(h, uint64_t(data->DisplaySize.x)), uint64_t(data->DisplaySize.y));
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList& list = *data->CmdLists[n];
    h = HashBytes(list.VtxBuffer.Data, size_t(list.VtxBuffer.Size) * sizeof(ImDrawVert), h);
    h = HashBytes(list.IdxBuffer.Data, size_t(list.IdxBuffer.Size) * sizeof(ImDrawIdx), h);
    for (const ImDrawCmd& cmd : list.CmdBuffer)
      h = MixKey(MixKey(h, uintptr_t(cmd.TextureId)), HashBytes(&cmd.ClipRect, sizeof(cmd.ClipRect), cmd.ElemCount));
  }
  return h;
}

// A window still being laid out: shown in a later frame than this one.
bool WindowLaidOutStill() {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  for (const ImGuiWindow* window : g.Windows)
    if (window->Active && (window->HiddenFramesCannotSkipItems > 0 || window->HiddenFramesCanSkipItems > 0 ||
                           window->Appearing))
      return true;
  return false;
}

// Every canvas picture now shows its document's current frame.
void NoteCompositedFrames(App& app) {
  for (auto& v : app.workspace.views)
    if (const Session* s = v->session; s && s->document) {
      v->compositedFrame = s->document->currentFrame;
      v->compositedSerial = s->Head().serial;
      v->compositedEdits = s->undo.ChangeCounter();
    }
}

// The canvas pictures: opaque, so whatever lies under them need not be drawn.
std::vector<uintptr_t> CanvasPictureTextures(const App& app) {
  std::vector<uintptr_t> textures;
  for (const auto& v : app.workspace.views)
    if (v->target && v->target->target) textures.push_back(uintptr_t(v->target->target));
  return textures;
}

// Counts a frame shown while a canvas window's picture plays as one that
// redraws it whole (the window whole, or what changed in the picture not
// known) or only where it changed.
void CountPlayedRedraws(App& app, const std::vector<TextureChange>& changes, bool partial) {
  const Playback& playback = app.picture->playback;
  if (!playback.playing) return;
  for (const auto& v : app.workspace.views) {
    if (!v->target || !v->target->target || !playback.Plays(v->session)) continue;
    const uintptr_t texture = uintptr_t(v->target->target);
    const bool known =
        std::any_of(changes.begin(), changes.end(), [&](const TextureChange& c) { return c.texture == texture; });
    ++(partial && known ? app.shell.frameState.playedInParts : app.shell.frameState.playedWhole);
  }
}

// Renders the canvas pictures and shows the frame `drawn` describes, drawn by
// `data`: only where it differs from the picture last shown when that can be
// told (`redrawAll` unset), else whole.
void ShowFrame(App& app, ImDrawData* data, const DrawnFrame& drawn, bool redrawAll) {
  FrameState& state = app.shell.frameState;
  Renderer& renderer = Window(app).renderer;
  const uintptr_t font = uintptr_t(ImGui::GetIO().Fonts->TexID);
  const std::vector<PlayedParts> played = FindPlayedParts(app);
  // The software canvas composites and sends up only those parts of what the
  // frame change sent; either composite tells what else it changed.
  for (const PlayedParts& p : played) {
    p.view->target->frameParts = p.parts;
    p.view->target->framePartsKnown = true;
  }
  canvas_windows::RenderCanvases(app);
  // The parts were for this frame's passes alone.
  for (const PlayedParts& p : played) {
    p.view->target->frameParts.clear();
    p.view->target->framePartsKnown = false;
  }
  const std::vector<TextureChange> changes = CanvasChanges(app, played);
  NoteCompositedFrames(app);
  std::vector<ScreenRect> damage;
  const bool partial = !redrawAll && !state.redrawWindow && !drawn.Empty() && !state.lastDrawn.Empty() &&
                       FindDamage(state.lastDrawn, drawn, font, changes, damage) && renderer.RestoreShownFrame();
  CountPlayedRedraws(app, changes, partial);
  if (partial) {
    if (!damage.empty()) RenderRedraw(renderer, *data, drawn, PlanRedraw(drawn, damage, CanvasPictureTextures(app)));
  } else {
    renderer.BeginBackBuffer(g_backdropColour);
    if (data && data->Valid) ImGui_ImplOpenGL3_RenderDrawData(data);
  }
  // A frame that changed nothing shows nothing new.
  if (!partial || !damage.empty() || !renderer.capturePath.empty()) renderer.Present();
}

// What of the played frame the interface may show other than through the
// canvas pictures, as a key for PlaybackRest: the frame's duration and
// colours, and every layer's pixel under the pointer of each view of the
// played canvas (the status line names that colour). A picture with objects
// gives each frame its own key: an objects panel may list them.
uint64_t PlayedFrameKey(const App& app, const Session& played) {
  const Document& d = *played.document;
  const int32_t frame = d.currentFrame;
  uint64_t h = MixKey(kKeyStart, uint64_t(uint32_t(frame >= 0 && size_t(frame) < d.frames.size()
                                                        ? d.frames[size_t(frame)].duration
                                                        : -1)));
  // (The palette version moves with every frame change.)
  for (const Palette& palette : d.palettes)
    h = HashBytes(palette.colours.data(), palette.colours.size() * sizeof(Rgb), h);
  for (const Layer& layer : d.layers)
    if (layer.kind == LayerKind::Objects && !layer.objects.empty()) return MixKey(h, uint64_t(uint32_t(frame)) + 1);
  if (d.width <= 0 || d.height <= 0) return h;
  for (const auto& v : app.workspace.views) {
    if (v->session != &played) continue;
    const int32_t x = ((v->pointerX % d.width) + d.width) % d.width;
    const int32_t y = ((v->pointerY % d.height) + d.height) % d.height;
    const size_t at = size_t(y) * size_t(d.width) + size_t(x);
    h = MixKey(MixKey(h, uint64_t(v->hovered) | uint64_t(v->inside) << 1), uint64_t(at));
    for (const Layer& layer : d.layers) {
      h = MixKey(h, layer.NumberAt(at));
      if (at < layer.rgba.size()) h = MixKey(h, layer.rgba[at]);
    }
  }
  return h;
}

// A frame that playback alone asked for, once whole frames have shown that
// nothing else on screen changes with the played frame (PlaybackRest): the
// interface stays as the last frame built it, and only the played pictures
// are rendered and redrawn where they changed, with the last frame's draw
// data, over the picture last shown. Building the interface is most of such
// a frame's work. False, with nothing done, when the frame must be built.
bool ShowPlayedFrameOnly(App& app) {
  FrameState& state = app.shell.frameState;
  const Playback& playback = app.picture->playback;
  if (!state.playbackOnlyFrame || !playback.playing || !playback.session || !playback.session->document) return false;
  const Document& played = *playback.session->document;
  if (!state.playbackRest.Resting(playback.session, played.FrameCount(), played.currentFrame,
                                  PlayedFrameKey(app, *playback.session)))
    return false;
  ImDrawData* data = ImGui::GetDrawData();
  const ImGuiIO& io = ImGui::GetIO();
  // A text field's caret blinks on the interface's clock.
  if (!data || !data->Valid || state.lastDrawn.Empty() || io.WantTextInput || state.redrawWindow ||
      state.themeDirty || state.fontsDirty || state.resetLayout || state.skipRender || state.layoutOnlyFrame ||
      state.frameRequested || !app.workspace.pendingCloses.empty() || app.shell.messageBoxes.AnswersWaiting() ||
      !Window(app).renderer.capturePath.empty())
    return false;
  // Other pictures (thumbnails, previews) are brought up to date as their
  // windows are built.
  const std::vector<uintptr_t> pictures = CanvasPictureTextures(app);
  const uintptr_t font = uintptr_t(io.Fonts->TexID);
  for (const DrawnList& list : state.lastDrawn.lists)
    for (const DrawnCommand& c : list.commands)
      if (!c.callback && c.texture != font && std::find(pictures.begin(), pictures.end(), c.texture) == pictures.end())
        return false;
  if (app.shell.hooks.keptFrameTestHook && !app.shell.hooks.keptFrameTestHook(app)) return false;
  // What the canvas windows' step does after them, for the played frame.
  app.strokes->UpdateToolPreview();
  ShowFrame(app, data, state.lastDrawn, false);
  app.canvases->UpdateWindowTitle();
  ++state.keptFrames;
  return true;
}

// One entry of the frame's list: a panel's or window's Draw entry point, an
// App method or a call of a member's own Draw (drawn when `when` is unset or
// holds), or a step of the frame's own work that must run at that place
// among them.
struct FramePart {
  void (App::*draw)() = nullptr;
  bool (*when)(const App&) = nullptr;
  void (*step)(App&) = nullptr;
};

constexpr FramePart Panel(void (App::*draw)(), bool (*when)(const App&) = nullptr) {
  return {draw, when, nullptr};
}
constexpr FramePart Panel(void (*draw)(App&), bool (*when)(const App&) = nullptr) {
  return {nullptr, when, draw};
}
constexpr FramePart Step(void (*step)(App&)) { return {nullptr, nullptr, step}; }

// The frame parts modules registered for a slot among the windows (app/module.h).
void RunFrameSlot(App& app, FrameSlot slot) { ModuleHost::Of(app).RunFrameParts(slot, ImGui::GetIO().DeltaTime); }

// The panels, windows and dialogs, in the order they are drawn each frame
// after the main menu and the panel areas: a window drawn later comes in
// front of one drawn earlier. Each draws nothing while it is closed; one with
// a condition is not called at all without it. The canvas windows come after
// the panels, the dialogs after them and the message boxes last, over
// everything.
constexpr FramePart kFrameParts[] = {
    Panel(&tool_windows::DrawToolsWindow),
    Panel(&qrl::DrawPaletteWindow),
    Panel(&layers_windows::DrawLayersWindow),
    Panel(&map_windows::DrawTilesPanel),
    Panel(&animation_panels::DrawFramesWindow),
    Panel(&picture_extras_windows::DrawReferencesWindow),
    Panel(&history_window::DrawHistoryWindow),
    Panel(&picture_extras_windows::DrawPropertiesWindow),
    Panel(&qrl::DrawTerrainsWindow),
    Panel(&qrl::DrawBlockMapWindow),
    Panel(&qrl::DrawOpenLevelDialog),
    Panel([](App& app) { Window(app).colourCycling.Draw(app); }),
    Panel(&sprite_panels::DrawSpritesWindow),
    Panel(&animation_panels::DrawTimelineWindow),
    Panel([](App& app) { DrawCopperWindow(app); }),
    // The canvases' colour-vision simulation for this frame's render pass.
    Step([](App& app) { Window(app).pipeline.colourVision = app.canvases->colourVision; }),
    Panel([](App& app) { app.lifeCycle->jobs.Draw(app); }),
    // A request to keep a canvas window in front lasts its number of frames.
    Step([](App& app) {
      Workspace& w = app.workspace;
      if (w.focusFrames > 0 && --w.focusFrames == 0) w.focusView = nullptr;
    }),
    Panel(&animation_panels::DrawAnimatedMoveWindow),
    Panel(&animation_panels::DrawCameraMoveWindow),
    Panel(&DrawGameControllersWindow),
    Panel([](App& app) { DrawScriptConsoleWindow(app, ModuleHost::Of(app).Context().UiTime()); }),
    Panel([](App& app) { app.plugins->Draw(app); }),
    Step([](App& app) { RunFrameSlot(app, FrameSlot::Windows); }),
    Panel(&model_windows::DrawCubesWindow),
    Panel(&map_windows::DrawMapGridWindow),
    Panel(&map_windows::DrawMapOverviewWindow),
    Panel(&sprite_panels::DrawPackSheetWindow),
    Panel(&map_windows::DrawSuperimposeDialog),
    Panel(&animation_panels::DrawStoryboardWindow),
    Panel(&animation_panels::DrawMorphBrushWindow),
    Panel(&layers_windows::DrawObjectPaintChoice),
    Panel(&qrl::DrawFixClashesDialog),
    Panel(&qrl::DrawResizeDialog),
    Panel(&qrl::DrawConvertWindow),
    Panel(&qrl::DrawOutlineDialog),
    Panel(&qrl::DrawHamDialog),
    Panel(&qrl::DrawTileSetMadeWindow),
    Panel(&filter_windows::DrawFilterWindow),
    Panel(&filter_windows::DrawRecipePopup),
    Panel(&export_windows::DrawExportWindow),
    Panel(&print_window::DrawPrintWindow),
    Panel(&model_windows::DrawModelWindow),
    Panel(&qrl::DrawPaletteLibrary),
    Panel(&canvas_windows::DrawCanvasWindows),
    // The start window fills the central area while no canvas is open.
    Panel([](App& app) { Window(app).welcome.Draw(app); }, [](const App& app) { return app.workspace.views.empty(); }),
    Step([](App& app) { app.strokes->UpdateToolPreview(); }),
    Panel([](App& app) { app.shell.newImage.Draw(app); }),
    Panel(&shell::DrawAbout),
    Panel(&tool_windows::DrawTextDialog),
    Panel(&qrl::DrawTileSetDialog),
    Panel(&export_windows::DrawHardwareCheckPopup),
    Panel([](App& app) { app.machines->systemsWindow.Draw(app); }),
    Panel([](App& app) { app.machines->systemsWindow.DrawWizard(app); }),
    Panel(&qrl::DrawUpdateWindow),
    Panel(&shell::DrawCommandPalette),
    Panel(&qrl::DrawAiAccessWindow, [](const App& app) { return app.online->ai.windowOpen; }),
    Panel(&DrawAiAssistantWindow, [](const App& app) { return app.online->assistant.windowShown; }),
    Panel(&DrawAiSetupWindow, [](const App& app) { return app.online->assistant.setupShown; }),
    Panel(&tool_windows::DrawTransformBrushDialog),
    Panel(&qrl::DrawRecoverWindow),
    Step([](App& app) { RunFrameSlot(app, FrameSlot::Dialogs); }),
    // A canvas whose history let old steps go says so once.
    Step([](App& app) {
      for (auto& session : app.workspace.sessions)
        if (session->undo.TakeBudgetNotice()) app.SetStatus(app.online->UndoBudgetNotice(*session));
    }),
    // A settings write that failed on the writer's thread says so.
    Step([](App& app) { app.lifeCycle->ReportSettingsFailure(); }),
    Step([](App& app) {
      if (app.shell.frameState.showImGuiDemo) ImGui::ShowDemoWindow(&app.shell.frameState.showImGuiDemo);
    }),
    Panel(&map_windows::DrawNewTileMapDialog),
    Panel(&map_windows::DrawChangeTilesetDialog),
    Panel(&shell::DrawMessageBoxes),
};

}  // namespace

// After an allocation failed partway through a frame: the frame's open
// windows are ended so the next frame starts clean, and the user is told.
static void RecoverFromOutOfMemory(App& app) {
  ImGuiContext* context = ImGui::GetCurrentContext();
  if (context && context->WithinFrameScope) {
    ImGui::ErrorCheckEndFrameRecover(nullptr);
    app.FinishDockFrame();
    ImGui::EndFrame();
  }
  // The canvas windows the frame did not reach lost their tabs for a frame:
  // the active one is brought back to the front, where its status line
  // shows the sentence.
  app.workspace.focusView = app.workspace.activeView;
  app.workspace.focusFrames = 2;
  app.SetStatus(OutOfMemorySentence("That operation"));
  app.shell.frameState.frameRequested = true;
}

void shell::RunFrame(App& app) {
  if (!app.lifeCycle->ready || app.shell.frameState.inFrame) return;
  app.shell.frameState.inFrame = true;
  app.shell.frameState.frameRequested = false;
  ImGuiIO& io = ImGui::GetIO();
  // An operation that runs out of memory ends this frame, not the program:
  // the windows it left open are closed, and the status line says so.
  try {

  const ModuleHost& modules = ModuleHost::Of(app);
  modules.RunFrameParts(FrameSlot::Start, io.DeltaTime);
  app.picture->playback.Tick(app, double(SDL_GetTicks64()));
  // Tile-set pictures of open maps reserve their composite targets here once
  // canvas textures are built.
  app.picture->SnapDrawingColours();
  for (auto& view : app.workspace.views)
    if (view->cycling) view->cycleClock += double(view->cycleSpeed) * double(io.DeltaTime);
  modules.RunFrameParts(FrameSlot::Clocks, io.DeltaTime);

  std::vector<View*> closing;
  closing.swap(app.workspace.pendingCloses);
  for (View* view : closing) app.CloseView(view);
  // The actions of the boxes answered in the last frame (outside the
  // interface's frame: they may save, close and open file dialogs).
  app.shell.messageBoxes.RunAnswers();

  Window(app).renderer.MakeCurrent();
  if (ShowPlayedFrameOnly(app)) {
    app.shell.frameState.inFrame = false;
    return;
  }
  // New colours or new fonts change what the last frame's picture is made of.
  const bool redrawAll = app.shell.frameState.themeDirty || app.shell.frameState.fontsDirty;
  if (app.shell.frameState.themeDirty) {
    ApplyTheme(app.settings.theme, app.shell.dpiScale);
    app.shell.frameState.themeDirty = false;
  }
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  if (g_eventPointer.valid && io.MousePos.x > -FLT_MAX) io.MousePos = ImVec2(g_eventPointer.x, g_eventPointer.y);
  for (int i = 0; i < 3; ++i) io.MouseDown[i] = (g_eventPointer.buttons >> i) & 1;
  if (app.shell.frameState.fontsDirty) {
    app.shell.frameState.fontsDirty = false;
    RebuildUiFonts(app);
  }
  if (app.shell.frameState.resetLayout) {
    app.shell.frameState.resetLayout = false;
    app.ResetPanelLayout();
  }
  if (app.workspace.crosshairCursor) {
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    static SDL_Cursor* cross = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    SDL_SetCursor(cross);
  } else {
    io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
  }
  ImGui::NewFrame();
  PollPads(app, ImGui::GetTime());

  shell::DrawShortcuts(app);
  modules.RunFrameParts(FrameSlot::Interface, io.DeltaTime);
  for (auto& session : app.workspace.sessions)
    if (const auto before = PanelsOf(session->Kind()).pass.beforeMenus) before(app, *session);
  shell::DrawMainMenu(app);
  app.DefaultDockLayout();
  for (const FramePart& part : kFrameParts) {
    if (part.when && !part.when(app)) continue;
    if (part.step) {
      part.step(app);
    } else {
      (app.*part.draw)();
    }
  }

  app.FinishDockFrame();
  ImGui::Render();
  if (!app.shell.frameState.layoutOnlyFrame) RecordCutTexts();
  const bool rendering = !app.shell.frameState.skipRender && !app.shell.frameState.layoutOnlyFrame;
  ImDrawData* data = ImGui::GetDrawData();
  const bool valid = data && data->Valid;
  // Each frame is described so that the next one redraws just what changed
  // over the picture last shown (playback's next picture, the pointer's
  // marks, a message ending): with a software OpenGL driver the whole
  // window costs tens of milliseconds.
  DrawnFrame drawn;
  if (rendering && valid && data->DisplayPos.x == 0 && data->DisplayPos.y == 0 && data->FramebufferScale.x == 1 &&
      data->FramebufferScale.y == 1)
    drawn = DescribeDrawData(*data);
  const uint64_t drawnHash = HashDrawnFrame(data, drawn);
  if (app.shell.frameState.settle.Note(drawnHash, WindowLaidOutStill(), SDL_GetTicks64()))
    app.shell.frameState.frameRequested = true;
  {
    const Playback& playback = app.picture->playback;
    const Document* played = playback.playing && playback.session ? playback.session->document.get() : nullptr;
    // A frame no event came for teaches it too (the one that follows a
    // changed interface to let it settle, the one where a message ends):
    // what it draws, it draws with nothing but the played frame and the
    // clock moved.
    const FrameState& state = app.shell.frameState;
    const PlaybackRest::Came came = !rendering || drawn.Empty() ? PlaybackRest::Came::Other
                                    : state.playbackOnlyFrame   ? PlaybackRest::Came::Playback
                                    : state.quietFrame          ? PlaybackRest::Came::Quiet
                                                                : PlaybackRest::Came::Other;
    app.shell.frameState.playbackRest.Note(came, drawnHash, played ? playback.session : nullptr,
                                           played ? played->currentFrame : -1, played ? played->FrameCount() : 0,
                                           played ? PlayedFrameKey(app, *playback.session) : 0, SDL_GetTicks64());
  }
  if (io.WantSaveIniSettings) {
    SaveLayoutFile(app);
    io.WantSaveIniSettings = false;
  }
  if (rendering) {
    ShowFrame(app, data, drawn, redrawAll);
    app.shell.frameState.lastDrawn = std::move(drawn);
    app.shell.frameState.redrawWindow = false;
    app.canvases->UpdateWindowTitle();
  }
  } catch (const std::bad_alloc&) {
    RecoverFromOutOfMemory(app);
  }
  app.shell.frameState.inFrame = false;
}

void App::Frame() { shell::RunFrame(*this); }

}  // namespace qrl
