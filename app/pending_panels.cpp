// Windows and per-frame work of parts of the program not built yet, called by
// App::Frame in its fixed order. Each is a placeholder that draws nothing; the
// part that builds one defines it in its own file and deletes it here.
#include "app/app.h"

namespace qrl {

void App::DrawShortcuts() {}
void App::ScriptEventsFrame() {}
void App::FitMapCanvas(Session*) {}
void App::DrawToolsWindow() {}
void App::DrawPaletteWindow() {}
void App::DrawLayersWindow() {}
void App::DrawTilesPanel() {}
void App::DrawFramesWindow() {}
void App::DrawReferencesWindow() {}
void App::DrawHistoryWindow() {}
void App::DrawPropertiesWindow() {}
void App::DrawTerrainsWindow() {}
void App::DrawBlockMapWindow() {}
void App::DrawOpenLevelDialog() {}
void App::DrawCycling(Document&, int32_t) {}
void App::DrawSpritesWindow() {}
void App::DrawTimelineWindow() {}
void App::DrawAnimatedMoveWindow() {}
void App::DrawCameraMoveWindow() {}
void App::DrawGameControllers() {}
void App::DrawCubesWindow() {}
void App::DrawMapGridWindow() {}
void App::DrawPackSheetWindow() {}
void App::DrawSuperimposeDialog() {}
void App::DrawStoryboardWindow() {}
void App::DrawMorphBrushWindow() {}
void App::DrawObjectPaintChoice() {}
void App::DrawFixClashesDialog() {}
void App::DrawTileSetMadeWindow() {}
void App::DrawFilterWindow() {}
void App::DrawImageDialogs() {}
void App::DrawExportWindow() {}
void App::DrawPrintWindow() {}
void App::DrawModelWindow() {}
void App::DrawPaletteLibrary() {}
void App::UpdateToolPreview() {}
void App::DrawAbout() {}
void App::DrawTextDialog() {}
void App::DrawTileSetDialog() {}
void App::DrawHardwareCheckPopup() {}
void App::DrawSystemsWindow() {}
void App::DrawNewSystemWizard() {}
void App::DrawTransformBrushDialog() {}
void App::DrawRecoverWindow() {}
void App::AutosaveTick() {}
void App::DrawNewTileMapDialog() {}
void App::DrawChangeTilesetDialog() {}
void App::PumpMcp() {}
void App::PollAiModels() {}
void App::PollAi() {}
void App::PollPads(double) {}
void App::DrawTilesMenu() {}
void App::DrawImageMenu() {}
void App::DrawPluginsMenu() {}

}  // namespace qrl
