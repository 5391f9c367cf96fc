// One frame of the whole interface: the per-frame work of every part of the
// program, then every window in a fixed order, then the render pass and the
// back buffer.
#include <SDL.h>
#include <cfloat>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl.h>

#include "app/app.h"
#include "app/theme.h"
#include "app/ui_fonts.h"
#include "app/window_side.h"

namespace qrl {

void App::Frame() {
  if (!ready || inFrame) return;
  inFrame = true;
  frameRequested = false;
  ImGuiIO& io = ImGui::GetIO();

  PumpMcp();
  PollAiModels();
  PollAi();
  AdvancePlayback(double(io.DeltaTime) * 1000.0);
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
    renderer.BeginBackBuffer(g_backdropColour);
    ImDrawData* data = ImGui::GetDrawData();
    if (data && data->Valid) ImGui_ImplOpenGL3_RenderDrawData(data);
    renderer.Present();
    UpdateWindowTitle();
  }
  inFrame = false;
}

}  // namespace qrl
