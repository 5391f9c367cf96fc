#pragma once
// The Export window (with its HAM preview for the Amiga HAM rows) and the
// "Hardware check" popup that waits for "Export anyway"
// (panels/exports/export_windows.cpp); the export run is the export module's.

namespace qrl {

class App;

namespace export_windows {

void DrawExportWindow(App& app);
void DrawHardwareCheckPopup(App& app);

}  // namespace export_windows
}  // namespace qrl
