// The blurs, unsharp mask, levels and greyscale against scipy and Pillow
// (filters/tests/filter_judge.py), within the rounding back to bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "filters/filter_engine.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// The size is odd both ways and small enough for blur 6 to meet the borders often.
constexpr int32_t kW = 37, kH = 23;

// Red and green wrap round at 256, which gives many sharp jumps, and blue steps to a flat 240 from
// x = 19 on. The picture is the same on each run, so a failure can be repeated.
std::vector<uint8_t> TestRgb() {
  std::vector<uint8_t> rgb;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x)
      rgb.insert(rgb.end(), {uint8_t((x * 53 + y * 7) % 256), uint8_t((x * x + y * 31) % 256),
                             uint8_t(x > 18 ? 240 : (y * 11) % 256)});
  return rgb;
}

// Our engine's result on the picture as 32-bit colours, as RGB bytes.
std::vector<uint8_t> Ours(const FilterSettings& s, const std::vector<uint8_t>& rgb) {
  std::vector<uint32_t> colours;
  for (size_t i = 0; i < rgb.size(); i += 3) colours.push_back(PackRgba(rgb[i], rgb[i + 1], rgb[i + 2], 255));
  FilterImage image;
  image.width = kW;
  image.height = kH;
  image.rgba = &colours;
  std::vector<uint32_t> out;
  EXPECT_TRUE(FilterRgba(image, s, out));
  std::vector<uint8_t> bytes;
  for (uint32_t c : out) bytes.insert(bytes.end(), {RedOf(c), GreenOf(c), BlueOf(c)});
  return bytes;
}

// Hands the picture to the Python script through raw RGB files and reads its answer back. The
// first word of `op` is the operation and the rest follows the file names: "blur 6" becomes "blur
// 37 23 in out 6".
std::vector<uint8_t> Judge(const std::string& op, const std::vector<uint8_t>& rgb) {
  const fs::path dir = fs::temp_directory_path();
  // The process number and the test's name keep test processes that run side by side off each
  // other's files.
  const std::string tag = std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  const fs::path in = dir / ("qrl_judge_in_" + tag), out = dir / ("qrl_judge_out_" + tag);
  // The stream is a temporary, so it is closed at the end of this statement and the bytes are
  // written out before the script starts.
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
  const std::string command = std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/filters/tests/filter_judge.py " +
                              op.substr(0, op.find(' ')) + " " + std::to_string(kW) + " " + std::to_string(kH) + " " +
                              in.string() + " " + out.string() +
                              (op.find(' ') == std::string::npos ? "" : op.substr(op.find(' ')));
  // A failed script is recorded here but doesn't stop the function, so the files are still
  // removed.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::ifstream f(out, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  fs::remove(in);
  fs::remove(out);
  return bytes;
}

TEST(OutsideJudges, BlursUnsharpLevelsAndGreyAgreeWithScipyAndPillow) {
  const std::vector<uint8_t> rgb = TestRgb();
  struct Case {
    const char* judge;
    FilterSettings settings;
  };
  auto kind = [](FilterKind k) { return FilterSettings::ForKind(int32_t(k)); };
  FilterSettings blur1 = kind(FilterKind::Blur), blur6 = kind(FilterKind::Blur), sharpen = kind(FilterKind::Sharpen);
  blur6.a = 5.5f;  // rounds to 6
  sharpen.a = 150;
  sharpen.b = 2;
  FilterSettings levels = kind(FilterKind::Levels);
  levels.inblack = 20;
  levels.inwhite = 200;
  levels.c = 1.7f;
  levels.outblack = 10;
  levels.outwhite = 240;
  // The numbers in each judge string must match the settings beside it, as nothing else ties them
  // together. The first blur and the greyscale run with what ForKind gives.
  const Case cases[] = {{"blur 1", blur1},
                        {"blur 6", blur6},
                        {"unsharp 150 2", sharpen},
                        {"levels 20 200 1.7 10 240", levels},
                        {"grey", kind(FilterKind::Greyscale)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.judge);
    const std::vector<uint8_t> ours = Ours(c.settings, rgb), judged = Judge(c.judge, rgb);
    // This has to stop the test, not just record a failure: the loop below indexes `judged` by the
    // length of `ours`, and a script that failed may leave it empty.
    ASSERT_EQ(ours.size(), judged.size());
    int worst = 0;
    for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(int(ours[i]) - int(judged[i])));
    EXPECT_LE(worst, 1);
  }
}

}  // namespace
}  // namespace qrl
