#pragma once

namespace qrl {

class App;

// The New image dialog. The App holds one (App::newImage); the File menu and
// the start window open it, and App::DrawNewImageDialog only calls Draw.
struct NewImageDialog {
  bool open = false;  // the dialog opens on its next frame

  // Window side (app/new_image_dialog.cpp).
  void Draw(App& app);
};

}  // namespace qrl
