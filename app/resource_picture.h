#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qrl {

// A picture the program carries inside itself, decoded: premultiplied BGRA,
// rows from the top, 4 x width bytes a row.
struct ResourcePicture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgra;
};

// Decodes PNG bytes into premultiplied BGRA. With a width limit above 0 and a
// wider picture, it is scaled down by area averaging (each new pixel the
// mean of the premultiplied pixels it covers, parts counting by their
// share) to the limit's width and a height of limit x height / width (whole-
// number division, at least 1); a limit of 0 never scales. False, leaving
// `out` as it was, for bytes that are no PNG or a picture of size 0.
bool DecodeResourcePicture(const uint8_t* png, size_t size, int32_t widthLimit, ResourcePicture& out);

// The splash and About picture the program carries, decoded as above.
// Window side (it reads the bytes embedded in the program).
bool LoadResourcePicture(int32_t widthLimit, ResourcePicture& out);

}  // namespace qrl
