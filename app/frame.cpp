// One frame of the whole interface: the per-frame work of every part of the
// program, then every window in a fixed order, then the render pass and the
// back buffer.
#include <SDL.h>
#include <algorithm>
#include <cfloat>
#include <vector>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include "app/app.h"
#include "app/theme.h"
#include "app/ui_fonts.h"
#include "app/window_side.h"

namespace qrl {

namespace {

// Draws the interface only inside the rectangles given (x0, y0, x1, y1 in
// window pixels), over the picture already in the back buffer: every draw
// command's clip is cut to each rectangle in turn.
void RenderDrawDataWithin(ImDrawData* data, const std::vector<ImVec4>& rects) {
  std::vector<ImVec4> clips;
  for (int n = 0; n < data->CmdListsCount; ++n)
    for (const ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer) clips.push_back(cmd.ClipRect);
  for (const ImVec4& r : rects) {
    size_t k = 0;
    for (int n = 0; n < data->CmdListsCount; ++n)
      for (ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer) {
        const ImVec4 c = clips[k++];
        cmd.ClipRect = ImVec4(std::max(c.x, r.x), std::max(c.y, r.y), std::min(c.z, r.z), std::min(c.w, r.w));
      }
    ImGui_ImplOpenGL3_RenderDrawData(data);
  }
  size_t k = 0;
  for (int n = 0; n < data->CmdListsCount; ++n)
    for (ImDrawCmd& cmd : data->CmdLists[n]->CmdBuffer) cmd.ClipRect = clips[k++];
}

// What a frame that only playback asked for changes on screen: the played
// canvas's windows and the Frames panel.
std::vector<ImVec4> PlaybackRects(const App& app) {
  std::vector<ImVec4> rects;
  for (const auto& v : app.views)
    if (app.playback.Plays(v->session) && v->areaX1 > v->areaX0 && v->areaY1 > v->areaY0)
      rects.emplace_back(v->areaX0, v->areaY0, v->areaX1, v->areaY1);
  const float* f = app.framesPanel.shownRect;
  if (f[2] > f[0] && f[3] > f[1]) rects.emplace_back(f[0], f[1], f[2], f[3]);
  return rects;
}

}  // namespace

void App::Frame() {
  if (!ready || inFrame) return;
  inFrame = true;
  frameRequested = false;
  ImGuiIO& io = ImGui::GetIO();

  PumpMcp();
  PollAiModels();
  PollAi();
  playback.Tick(*this, double(SDL_GetTicks64()));
  // Tile-set pictures of open maps reserve their composite targets here once
  // canvas textures are built.
  SnapDrawingColours();
  for (auto& view : views)
    if (view->cycling) view->cycleClock += double(view->cycleSpeed) * double(io.DeltaTime);

  std::vector<View*> closing;
  closing.swap(pendingCloses);
  for (View* view : closing) CloseView(view);

  renderer.MakeCurrent();
  if (themeDirty) {
    ApplyTheme(settings.theme, dpiScale);
    themeDirty = false;
  }
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  if (g_eventPointer.valid && io.MousePos.x > -FLT_MAX) io.MousePos = ImVec2(g_eventPointer.x, g_eventPointer.y);
  if (fontsDirty) {
    fontsDirty = false;
    RebuildUiFonts(*this);
  }
  if (resetLayout) {
    resetLayout = false;
    ResetPanelLayout();
  }
  if (crosshairCursor) {
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
    static SDL_Cursor* cross = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    SDL_SetCursor(cross);
  } else {
    io.ConfigFlags &= ~ImGuiConfigFlags_NoMouseCursorChange;
  }
  ImGui::NewFrame();
  PollPads(ImGui::GetTime());

  DrawShortcuts();
  ScriptEventsFrame();
  for (auto& session : sessions)
    if (session->isTileMap) FitMapCanvas(session.get());
  DrawMainMenu();
  DefaultDockLayout();
  DrawToolsWindow();
  DrawPaletteWindow();
  DrawLayersWindow();
  DrawTilesPanel();
  DrawFramesWindow();
  DrawReferencesWindow();
  DrawHistoryWindow();
  DrawPropertiesWindow();
  DrawTerrainsWindow();
  DrawBlockMapWindow();
  DrawOpenLevelDialog();
  DrawColourCyclingWindow();
  DrawSpritesWindow();
  DrawTimelineWindow();
  DrawCopperWindow();
  pipeline.colourVision = colourVision;
  DrawJobWindow();
  if (focusFrames > 0 && --focusFrames == 0) focusView = nullptr;
  DrawAnimatedMoveWindow();
  DrawCameraMoveWindow();
  DrawGameControllers();
  DrawCubesWindow();
  DrawMapGridWindow();
  DrawPackSheetWindow();
  DrawSuperimposeDialog();
  DrawStoryboardWindow();
  DrawMorphBrushWindow();
  DrawObjectPaintChoice();
  DrawFixClashesDialog();
  DrawResizeDialog();
  DrawConvertWindow();
  DrawOutlineDialog();
  DrawHamDialog();
  DrawTileSetMadeWindow();
  DrawFilterWindow();
  DrawImageDialogs();
  DrawExportWindow();
  DrawPrintWindow();
  DrawModelWindow();
  DrawPaletteLibrary();
  DrawCanvasWindows();
  if (views.empty()) DrawWelcome();
  UpdateToolPreview();
  DrawNewImageDialog();
  DrawAbout();
  DrawTextDialog();
  DrawTileSetDialog();
  DrawHardwareCheckPopup();
  DrawSystemsWindow();
  DrawNewSystemWizard();
  if (ai.windowOpen) DrawAiAccessWindow();
  DrawTransformBrushDialog();
  DrawRecoverWindow();
  AutosaveTick();
  if (showImGuiDemo) ImGui::ShowDemoWindow(&showImGuiDemo);
  DrawNewTileMapDialog();
  DrawChangeTilesetDialog();

  FinishDockFrame();
  ImGui::Render();
  if (io.WantSaveIniSettings) {
    SaveLayoutFile(*this);
    io.WantSaveIniSettings = false;
  }
  if (!skipRender && !layoutOnlyFrame) {
    RenderCanvases();
    ImDrawData* data = ImGui::GetDrawData();
    // A frame that only playback asked for starts from the picture last shown
    // and draws just the played canvas and the Frames panel: with a software
    // OpenGL driver a whole interface a frame would keep a processor busy.
    const std::vector<ImVec4> rects = playbackOnlyFrame ? PlaybackRects(*this) : std::vector<ImVec4>();
    const bool partial = !rects.empty() && data && data->Valid && renderer.RestoreShownFrame();
    if (partial) {
      RenderDrawDataWithin(data, rects);
    } else {
      renderer.BeginBackBuffer(g_backdropColour);
      if (data && data->Valid) ImGui_ImplOpenGL3_RenderDrawData(data);
    }
    renderer.Present(!partial);
    UpdateWindowTitle();
  }
  inFrame = false;
}

}  // namespace qrl
