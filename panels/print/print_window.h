#pragma once
// The Print window (panels/print/print_window.cpp): the export module's
// printing, drawn from `app.exporting->printing`.

namespace qrl {

class App;

namespace print_window {

void DrawPrintWindow(App& app);

}  // namespace print_window
}  // namespace qrl
