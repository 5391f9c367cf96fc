#pragma once
// The References, Properties and Property types windows, drawn from the
// active canvas and `app.pictureExtras->references` / `app.pictureExtras->properties`. The
// App's names for them hand on to these.

namespace qrl {

class App;

namespace picture_extras_windows {

void DrawReferencesWindow(App& app);
void DrawPropertiesWindow(App& app);
void DrawTypesWindow(App& app);

}  // namespace picture_extras_windows
}  // namespace qrl
