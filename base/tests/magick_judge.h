#pragma once
// ImageMagick as an outside judge of operations on 8-bit planes: the plane
// goes out as a PGM file, `convert` runs the operation, and its answer comes
// back as a plane. Tests skip when `convert` is missing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qrl::testing {

inline bool HaveImageMagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

inline void WritePgm(const std::filesystem::path& path, const std::vector<uint8_t>& p, int32_t w, int32_t h) {
  std::ofstream out(path, std::ios::binary);
  out << "P5\n" << w << " " << h << "\n255\n";
  out.write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
}

inline std::vector<uint8_t> ReadPgm(const std::filesystem::path& path, int32_t& w, int32_t& h) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> w >> h >> maxValue;
  in.get();
  std::vector<uint8_t> p(size_t(w) * size_t(h));
  in.read(reinterpret_cast<char*>(p.data()), std::streamsize(p.size()));
  return p;
}

// ImageMagick's answer for `operation` (say "-rotate 90") on the plane; its
// size in outW x outH.
inline std::vector<uint8_t> Magick(const std::vector<uint8_t>& p, int32_t w, int32_t h, const std::string& operation,
                                   int32_t& outW, int32_t& outH) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qrl_magick_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  WritePgm(dir / "in.pgm", p, w, h);
  const std::string command =
      "convert '" + (dir / "in.pgm").string() + "' " + operation + " '" + (dir / "out.pgm").string() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<uint8_t> out = ReadPgm(dir / "out.pgm", outW, outH);
  fs::remove_all(dir);
  return out;
}

}  // namespace qrl::testing
