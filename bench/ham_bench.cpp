// Amiga HAM: the canvas's HAM look (a best-path encoding with the palette's
// base colours, then decoding) of a 320 x 256 photo, redone every third frame
// while a stroke paints; and the choice of base colours from the picture,
// which encodes it twice more.
#include <benchmark/benchmark.h>
#include <lodepng.h>

#include <fstream>
#include <iterator>

#include "machines/ham.h"

namespace qrl {
namespace {

constexpr int32_t kWidth = 320, kHeight = 256;

// The 120 x 80 photo fixture repeated over 320 x 256.
const std::vector<uint8_t>& Photo() {
  static const std::vector<uint8_t> picture = [] {
    std::ifstream in(std::string(QRL_SOURCE_DIR) + "/document/tests/photo_fixture.png", std::ios::binary);
    const std::vector<uint8_t> png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> tile;
    unsigned w = 0, h = 0;
    if (lodepng::decode(tile, w, h, png) || w == 0 || h == 0) return std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 4);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        for (int32_t g = 0; g < 4; ++g)
          out[(size_t(y) * kWidth + x) * 4 + g] = tile[(size_t(y % h) * w + x % w) * 4 + g];
    return out;
  }();
  return picture;
}

void BM_HamLook(benchmark::State& state) {
  const bool ham8 = state.range(0) == 8;
  const std::vector<uint8_t>& picture = Photo();
  std::vector<Rgb> palette;
  for (int32_t i = 0; i < 256; ++i) palette.push_back(Rgb{uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)});
  for (auto _ : state) {
    std::vector<Rgb> base = HamBasePalette(palette, ham8);
    const std::vector<uint8_t> values = EncodeHam(picture, kWidth, kHeight, ham8, base, HamOptions{});
    benchmark::DoNotOptimize(DecodeHam(values, kWidth, kHeight, base, ham8));
  }
}
BENCHMARK(BM_HamLook)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_ChooseHamPalette(benchmark::State& state) {
  const bool ham8 = state.range(0) == 8;
  for (auto _ : state) benchmark::DoNotOptimize(ChooseHamPalette(Photo(), kWidth, kHeight, ham8));
}
BENCHMARK(BM_ChooseHamPalette)->Arg(6)->Arg(8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qrl
