// The pictures carried inside the program (the window side links their bytes).
#include "app/resource_picture.h"

namespace qrl::resources {
extern const unsigned char splash_png[];
extern const std::size_t splash_pngSize;
}  // namespace qrl::resources

namespace qrl {

bool LoadResourcePicture(int32_t widthLimit, ResourcePicture& out) {
  return DecodeResourcePicture(resources::splash_png, resources::splash_pngSize, widthLimit, out);
}

}  // namespace qrl
