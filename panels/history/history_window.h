#pragma once
// The History window and the menu of one of its steps, drawn from the active
// canvas's undo history and `Window(app).historyPanel`.
#include <cstdint>

namespace qrl {

class App;

namespace history_window {

void DrawHistoryWindow(App& app);
void DrawHistoryStepMenu(App& app, int64_t step);

}  // namespace history_window
}  // namespace qrl
