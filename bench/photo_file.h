#pragma once
// The photo the memory benchmarks open: a 4096 x 4096 photo-like PNG (smooth
// light with noise, opaque), written once with our encoder into the system's
// temporary folder.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "document/document.h"
#include "document/project_file.h"

namespace qrl::bench {

inline constexpr int32_t kPhotoSide = 4096;

// The photo-like picture as a PNG file, written once.
inline std::filesystem::path PhotoFile() {
  static const std::filesystem::path file = [] {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "qrl_picture_memory_bench";
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / "photo_4096.png";
    if (std::filesystem::exists(path)) return path;
    std::vector<uint32_t> rgba(size_t(kPhotoSide) * kPhotoSide);
    uint32_t seed = 7;
    for (int32_t y = 0; y < kPhotoSide; ++y)
      for (int32_t x = 0; x < kPhotoSide; ++x) {
        const double fx = x / double(kPhotoSide), fy = y / double(kPhotoSide);
        const int base[3] = {int(128 + 90 * std::sin(fx * 9 + fy * 3)), int(120 + 80 * std::cos(fy * 7 - fx * 2)),
                             int(110 + 70 * std::sin((fx + fy) * 5))};
        uint32_t c = 0xFF000000u;
        for (int k = 0; k < 3; ++k) {
          seed = seed * 1664525u + 1013904223u;
          c |= uint32_t(std::clamp(base[k] + int(seed >> 28) - 8, 0, 255)) << (8 * k);
        }
        rgba[size_t(y) * kPhotoSide + size_t(x)] = c;
      }
    auto doc = TrueColourDocumentFromImage(kPhotoSide, kPhotoSide, std::move(rgba));
    std::string error;
    const std::filesystem::path part = dir / "photo_4096.png.part";
    if (!doc->EncodePng(part, false, 0, 1u, error)) std::fprintf(stderr, "%s\n", error.c_str());
    std::filesystem::rename(part, path);
    return path;
  }();
  return file;
}

}  // namespace qrl::bench
