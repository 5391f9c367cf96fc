// Temporary folders and the Python helpers of the PNG tests.
#pragma once
#include <gtest/gtest.h>
#include <lodepng.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/tests/outside_tools.h"

namespace qrl::testing {

inline std::string PythonTool(const std::string& script) {
  return std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/document/tests/" + script;
}

// What Pillow reads from PNG files (png_describe.py), parsed: one entry a
// file, in order. One run for many files, as Python takes a while to start.
inline std::vector<json::Value> DescribePngs(const std::vector<std::filesystem::path>& files) {
  std::string command = PythonTool("png_describe.py");
  for (const auto& f : files) command += " " + Quoted(f);
  const std::string text = RunCommand(command + " 2>&1");
  json::Value v;
  EXPECT_TRUE(json::Parse(text, v)) << text;
  EXPECT_EQ(v.items.size(), files.size()) << text;
  v.items.resize(files.size());
  return v.items;
}

// Bytes from a fixed random sequence.
inline std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
  return v;
}

// A picture LodePNG writes in the colour mode given (palettes of every entry
// the depth allows, entry 1 clear; `key`: a clear colour 0), from noise with
// smooth stretches, so that its filter chooses every filter type somewhere.
inline std::vector<uint8_t> LodePngPicture(unsigned w, unsigned h, LodePNGColorType type, unsigned depth, bool interlace,
                                    bool key = false) {
  lodepng::State state;
  state.encoder.auto_convert = 0;
  state.info_raw.colortype = state.info_png.color.colortype = type;
  state.info_raw.bitdepth = state.info_png.color.bitdepth = depth;
  state.info_png.interlace_method = interlace ? 1 : 0;
  const unsigned colours = depth < 8 ? 1u << depth : 256;
  if (type == LCT_PALETTE)
    for (LodePNGColorMode* m : {&state.info_raw, &state.info_png.color})
      for (unsigned i = 0; i < colours; ++i)
        lodepng_palette_add(m, uint8_t(i * 7), uint8_t(255 - i), uint8_t(i * 3), i == 1 ? 0 : 255);
  if (key)
    for (LodePNGColorMode* m : {&state.info_raw, &state.info_png.color}) {
      m->key_defined = 1;
      m->key_r = m->key_g = m->key_b = 0;
    }
  const size_t bytes = lodepng_get_raw_size(w, h, &state.info_raw);
  std::vector<uint8_t> raw = Noise(bytes, w * 31 + h);
  for (size_t i = 0; i < bytes / 3; ++i) raw[i] = uint8_t(i / 5);  // a smooth stretch
  if (type == LCT_PALETTE && depth == 8)
    for (uint8_t& b : raw) b = uint8_t(b % colours);
  if (key) std::fill(raw.begin(), raw.begin() + ptrdiff_t(std::min<size_t>(bytes, 8)), uint8_t(0));
  std::vector<uint8_t> png;
  EXPECT_EQ(lodepng::encode(png, raw.data(), w, h, state), 0u);
  return png;
}

inline void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace qrl::testing
