#pragma once
// The window that offers the autosaved work found at start (`files`,
// app/files/files_module.h): Recover, Discard or Decide later.

namespace qrl {

class App;

void DrawRecoverWindow(App& app);

}  // namespace qrl
