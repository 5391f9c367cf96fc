#pragma once
// The Filter window with its preview (panels/filters/filter_windows.cpp) and
// the "Save recipe" popup (panels/filters/image_menu.cpp); their work is the
// filter module's (app/filters/filter_module.h).

namespace qrl {

class App;

namespace filter_windows {

void DrawFilterWindow(App& app);
void DrawRecipePopup(App& app);

}  // namespace filter_windows
}  // namespace qrl
