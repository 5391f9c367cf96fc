// The New image dialog. A placeholder that draws nothing until the dialog is
// built here.
#include "app/new_image_dialog.h"

#include "app/app.h"

namespace qrl {

void NewImageDialog::Draw(App&) {}

void App::DrawNewImageDialog() { newImage.Draw(*this); }

}  // namespace qrl
