#pragma once
// The 3D model window and the cubes window, drawn from `app.models`. The
// App's names for them hand on to these.

namespace qrl {

class App;

namespace model_windows {

void DrawModelWindow(App& app);
void DrawCubesWindow(App& app);

}  // namespace model_windows
}  // namespace qrl
