// Writes the program's icon at the sizes desktops look for: reads the icon
// (a picture drawn at 16 x 16 and blown up) and writes it, pixel for pixel
// bigger or smaller by whole steps of the drawn pixels, as
// <out>/<n>x<n>/apps/quorel.png for each size.
//   icon_sizes <icon.png> <out folder> <size>...
#include <lodepng.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: icon_sizes icon.png out-folder size...\n");
    return 2;
  }
  std::vector<unsigned char> rgba;
  unsigned w = 0, h = 0;
  if (const unsigned code = lodepng::decode(rgba, w, h, argv[1])) {
    std::fprintf(stderr, "icon_sizes: %s: %s\n", argv[1], lodepng_error_text(code));
    return 1;
  }
  if (w == 0 || w != h) {
    std::fprintf(stderr, "icon_sizes: %s is not square\n", argv[1]);
    return 1;
  }
  for (int i = 3; i < argc; ++i) {
    const long n = std::strtol(argv[i], nullptr, 10);
    if (n < 1 || n > 1024) {
      std::fprintf(stderr, "icon_sizes: bad size %s\n", argv[i]);
      return 1;
    }
    // Nearest pixel: the source is pixel art, so no blending.
    std::vector<unsigned char> out(size_t(n) * size_t(n) * 4);
    for (long y = 0; y < n; ++y)
      for (long x = 0; x < n; ++x) {
        const size_t sx = size_t((x * 2 + 1) * long(w) / (2 * n)), sy = size_t((y * 2 + 1) * long(h) / (2 * n));
        for (int c = 0; c < 4; ++c) out[(size_t(y) * size_t(n) + size_t(x)) * 4 + size_t(c)] = rgba[(sy * w + sx) * 4 + size_t(c)];
      }
    const std::string size = std::to_string(n) + "x" + std::to_string(n);
    const std::filesystem::path folder = std::filesystem::path(argv[2]) / size / "apps";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string file = (folder / "quorel.png").string();
    if (const unsigned code = lodepng::encode(file, out, unsigned(n), unsigned(n))) {
      std::fprintf(stderr, "icon_sizes: %s: %s\n", file.c_str(), lodepng_error_text(code));
      return 1;
    }
  }
  return 0;
}
