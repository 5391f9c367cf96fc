/*
 * Checks the ".cube" parser, the file loader, the rules for paths from settings text, and the
 * trilinear sampler. Parser tests feed text straight to ParseCubeText and compare the error
 * sentence and the settings. File tests work in a temporary directory of their own, one of them
 * comparing a filtered picture with an interpolation worked out separately in the test. The set of
 * chosen files outlasts a test, so the order of steps matters where it is used.
 */
#include "filters/cube_lut.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <future>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "filters/filter_engine.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

// The number of data lines is independent of the declared size, so tables with a wrong count can
// be made. `extra` goes in ahead of the size line.
std::string Cube(int size, int lines, const std::string& extra = "") {
  std::string t = "TITLE \"t\"\n" + extra + "LUT_3D_SIZE " + std::to_string(size) + "\n";
  for (int i = 0; i < lines; ++i) t += "0 0.5 1\n";
  return t;
}

TEST(CubeParser, RefusesDamagedTablesWithASentenceAndKeepsTheOldTable) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;
  } cases[] = {
      {"empty", "", "This isn't a .cube look-up table (no LUT_3D_SIZE or LUT_1D_SIZE)."},
      {"no size", "TITLE \"x\"\n0 0 0\n", "This isn't a .cube look-up table (no LUT_3D_SIZE or LUT_1D_SIZE)."},
      {"wrong count", Cube(2, 7), "The table should have 8 entries but has 7."},
      {"size 130", Cube(130, 0), "Tables of 130 steps aren't supported (2 to 129)."},
      {"size -3", Cube(-3, 0), "Tables of -3 steps aren't supported (2 to 129)."},
      {"1D of 1", "LUT_1D_SIZE 1\n0 0 0\n", "A 1D table needs 2 to 65536 steps."},
      {"two numbers on line 12", "LUT_3D_SIZE 2\n# a\n\n" + std::string("0 0 0\n0 0 0\n0 0 0\n0 0 0\n") +
                                     "0 0 0\n0 0 0\n0 0 0\n\n0.5 0.5\n",
       "Line 12 should have three numbers."},
      {"hexadecimal is not a number", "LUT_3D_SIZE 2\n0x1 0 0\n", "Line 2 should have three numbers."},
      {"domain", "DOMAIN_MIN 0.5 0 0\nDOMAIN_MAX 0.5 1 1\n" + Cube(2, 8),
       "The table's DOMAIN_MIN and DOMAIN_MAX don't make sense."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FilterSettings s;
    // The record starts with a table of its own, 2 * 2 * 2 entries of 3 values = 24, so a write to
    // any table field before the failure would show in the comparison.
    s.lutsize = 2;
    s.lutdata.assign(24, 7);
    s.lutstamp = 5;
    const FilterSettings before = s;
    std::string error;
    EXPECT_FALSE(ParseCubeText(c.text, s, error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(s, before);
  }
}

TEST(CubeParser, ReadsTablesDomainsAndOneDimensionalTables) {
  FilterSettings s;
  std::string error;
  // Nine data lines for a size of 2, which takes eight. The comment after the numbers must not
  // matter.
  ASSERT_TRUE(ParseCubeText(Cube(2, 8) + "1 2 -3 # after the numbers\n", s, error) == false);
  ASSERT_TRUE(ParseCubeText("LUT_3D_SIZE 2\n" + std::string(8, ' ') + "\n" +
                                "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n2 -1 1 # clamped\n",
                            s, error))
      << error;
  EXPECT_EQ(s.lutsize, 2);
  // Entry 7 begins at value 7 * 3 = 21. Its red of 2 is cut to 1 and its green of -1 to 0.
  EXPECT_EQ(s.lutdata[21], 65535);
  EXPECT_EQ(s.lutdata[22], 0);
  EXPECT_EQ(s.lutstamp & 1u, 1u);
  const Rgbf black = SampleLut3D(s, {0, 0, 0});
  EXPECT_NEAR(black.r, 0, 1e-3);
  const uint32_t stamp = s.lutstamp;
  FilterSettings again;
  // The last entry is written as "1 0 1", which is what "2 -1 1" becomes after clamping, so the
  // stored values and hence the stamps agree.
  ASSERT_TRUE(ParseCubeText("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 0 1\n", again, error));
  EXPECT_EQ(again.lutstamp, stamp) << "equal tables, equal stamps";
  ASSERT_TRUE(ParseCubeText("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n", again, error));
  EXPECT_NE(again.lutstamp, stamp);

  FilterSettings one;
  ASSERT_TRUE(ParseCubeText("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n", one, error)) << error;
  EXPECT_EQ(one.lutsize, 33);
  // 77 falls between lattice points, at 77 * 32 / 255 = 9.66, so it also tests the blend between
  // entries of the resampled table.
  for (float v : {0.0f, 77.0f, 255.0f}) {
    const Rgbf c = SampleLut3D(one, {v, v, v});
    EXPECT_NEAR(c.r, v, 0.01f);
  }
  // An identity table of 3 steps whose green covers only 0..0.5: green's
  // lattice point at 0.5 reads the table's end, so mid-green becomes full.
  std::string identity3 = "DOMAIN_MIN 0 0 0\nDOMAIN_MAX 1.000 0.5 1\nLUT_3D_SIZE 3\n";
  for (int b = 0; b < 3; ++b)
    for (int g = 0; g < 3; ++g)
      for (int r = 0; r < 3; ++r)
        identity3 += std::to_string(r * 0.5) + " " + std::to_string(g * 0.5) + " " + std::to_string(b * 0.5) + "\n";
  FilterSettings dom;
  ASSERT_TRUE(ParseCubeText(identity3, dom, error)) << error;
  const Rgbf mid = SampleLut3D(dom, {127.5f, 127.5f, 127.5f});
  EXPECT_NEAR(mid.r, 127.5f, 0.1f);
  EXPECT_NEAR(mid.g, 255, 0.1f);
  FilterSettings unit;
  // The first 17 characters are "DOMAIN_MIN 0 0 0" with its line end; the maximum line is replaced
  // and the rest kept.
  ASSERT_TRUE(ParseCubeText(identity3.substr(0, 17) + "DOMAIN_MAX 1.0 1.00 1.000\n" +
                                identity3.substr(identity3.find("LUT_3D_SIZE")), unit, error)) << error;
  EXPECT_NEAR(SampleLut3D(unit, {127.5f, 127.5f, 127.5f}).g, 127.5f, 0.1f) << "decimals still make the default domain";
  EXPECT_EQ(SampleLut3D(FilterSettings{}, {1, 2, 3}), (Rgbf{1, 2, 3}));
}

struct TempDir {
  fs::path path;
  TempDir() {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // directories.
    path = fs::temp_directory_path() / ("qrl_cube_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(path);
  }
  ~TempDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// The graded table the judge writes: out = (sqrt(r), (g + b) / 2, 1 - r b).
Rgbf Graded(float r, float g, float b) { return {std::sqrt(r), (g + b) / 2, 1 - r * b}; }

TEST(CubeFile, ATableMadeByPythonGradesAPictureByTrilinearInterpolation) {
  TempDir dir;
  const fs::path cube = dir.path / "graded.cube";
  const std::string command = std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR +
                              "/filters/tests/filter_judge.py cube 0 0 - - 9 " + cube.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  FilterSettings s = FilterSettings::ForKind(int32_t(FilterKind::ColourLookUp));
  std::string error;
  ASSERT_TRUE(LoadCubeFile(cube.string(), s, error)) << error;
  EXPECT_EQ(s.lut, cube.string());

  std::vector<uint32_t> colours;
  // The casts wrap at 256, so i = 7 gives red 259 - 256 = 3, and the three guns run through
  // different mixtures. Alpha 255 makes the filter treat each pixel as opaque.
  for (int i = 0; i < 400; ++i) colours.push_back(PackRgba(uint8_t(i * 37), uint8_t(i * 91 + 5), uint8_t(i * 13), 255));
  const std::vector<uint8_t> numbers(colours.size(), 0);
  FilterImage image;
  image.width = 20;
  image.height = 20;
  image.pixels = &numbers;
  image.palette = {0, 0, 0};
  image.rgba = &colours;
  std::vector<uint32_t> out;
  ASSERT_TRUE(FilterRgba(image, s, out));
  const int n = 9;
  for (size_t i = 0; i < colours.size(); ++i) {
    const float in[3] = {RedOf(colours[i]) / 255.0f, GreenOf(colours[i]) / 255.0f, BlueOf(colours[i]) / 255.0f};
    int lo[3];
    float f[3];
    for (int k = 0; k < 3; ++k) {
      const float p = in[k] * (n - 1);
      lo[k] = std::min(n - 2, int(p));
      f[k] = p - float(lo[k]);
    }
    float want[3] = {0, 0, 0};
    // Bit k of `corner` picks the lower or upper neighbour along channel k. Corner 5 is binary
    // 101: upper red, lower green, upper blue, with weight f[0] * (1 - f[1]) * f[2]. The eight
    // weights add up to 1, and the sum equals the nested blends used by the sampler.
    for (int corner = 0; corner < 8; ++corner) {
      float w = 1;
      float at[3];
      for (int k = 0; k < 3; ++k) {
        const int bit = corner >> k & 1;
        w *= bit ? f[k] : 1 - f[k];
        at[k] = float(lo[k] + bit) / (n - 1);
      }
      const Rgbf g = Graded(at[0], at[1], at[2]);
      want[0] += w * g.r;
      want[1] += w * g.g;
      want[2] += w * g.b;
    }
    ASSERT_NEAR(RedOf(out[i]), want[0] * 255, 1.0) << i;
    ASSERT_NEAR(GreenOf(out[i]), want[1] * 255, 1.0) << i;
    ASSERT_NEAR(BlueOf(out[i]), want[2] * 255, 1.0) << i;
  }
}

TEST(CubeFile, MissingAndHugeFilesAreRefusedWithoutReadingThem) {
  TempDir dir;
  FilterSettings s;
  std::string error;
  EXPECT_FALSE(LoadCubeFile((dir.path / "none.cube").string(), s, error));
  EXPECT_EQ(error, "Couldn't open the file.");
  const fs::path huge = dir.path / "huge.cube";
  { std::ofstream(huge) << "LUT_3D_SIZE 2\n"; }
  fs::resize_file(huge, uint64_t(2) << 30);  // 2 GiB, sparse
  EXPECT_FALSE(LoadCubeFile(huge.string(), s, error));
  EXPECT_EQ(error, "The file is too big for a look-up table.");
  EXPECT_EQ(s, FilterSettings{});
}

// Data lines past the declared size are counted, not read and kept: a file
// of millions of lines is refused without holding them (before, every line
// became three floats first: 289 MB for a 64 MiB file).
TEST(CubeParser, DataPastTheSizeIsCountedNotKept) {
  std::string text = "LUT_3D_SIZE 2\n";
  const size_t lines = 3000000;
  // Room is reserved and the text built before the first reading of memory use, so its own size
  // doesn't count in the difference.
  text.reserve(text.size() + lines * 6);
  for (size_t i = 0; i < lines; ++i) text += "0 0 0\n";
  text += "1 2\n";  // a short line past the size is counted too
  rusage before{};
  getrusage(RUSAGE_SELF, &before);
  FilterSettings s;
  std::string error;
  EXPECT_FALSE(ParseCubeText(text, s, error));
  rusage after{};
  getrusage(RUSAGE_SELF, &after);
  EXPECT_EQ(error, "The table should have 8 entries but has 3000001.");
  // ru_maxrss is a peak in kilobytes on Linux. Keeping three floats for each of 3000001 lines
  // would need about 36 MB, far above the 8 MB allowed here.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 8 * 1024) << "kilobytes more at the peak";
  EXPECT_EQ(s, FilterSettings{});

  // Without a size first, no more than the largest table (129 a side) is kept.
  text = "0 0 0\n0 0 0\nLUT_3D_SIZE 129\n";
  // Data lines may come before the size line, because the count is compared after the last line.
  // 129 * 129 * 129 = 2146689.
  EXPECT_FALSE(ParseCubeText(text, s, error));
  EXPECT_EQ(error, "The table should have 2146689 entries but has 2.");
}

// A pipe at the path is refused at once instead of waiting for a writer.
TEST(CubeFile, APipeIsRefusedAtOnce) {
  TempDir dir;
  const fs::path pipe = dir.path / "pipe.cube";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  FilterSettings s;
  std::string error;
  // The load runs on another thread so that a blocked open turns into a timeout here instead of
  // hanging the whole test run.
  auto load = std::async(std::launch::async, [&] { return LoadCubeFile(pipe.string(), s, error); });
  if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Opening the pipe for writing releases a waiting reader. Without it the destructor of the
    // future, which waits for its task, would block for good.
    std::ofstream(pipe) << "x";  // lets the old reader go
    FAIL() << "LoadCubeFile waited on a pipe";
  }
  EXPECT_FALSE(load.get());
  EXPECT_EQ(error, "Couldn't open the file. It is a pipe or a device, not a file.");
}

TEST(CubeFile, SettingsTextMayOnlyNameChosenFilesOrTheLookUpTableFolder) {
  TempDir dir;
  const fs::path folder = dir.path / "luts", outside = dir.path / "elsewhere";
  fs::create_directories(folder / "sub");
  fs::create_directories(outside);
  for (const fs::path& p : {folder / "sub" / "a.cube", outside / "b.cube", folder / "c.txt"})
    std::ofstream(p) << Cube(2, 8);
  fs::create_symlink(outside / "b.cube", folder / "link.cube");
  struct Case {
    fs::path path;
    bool allowed;
  } cases[] = {
      {folder / "sub" / "a.cube", true},
      {outside / "b.cube", false},
      {folder / ".." / "elsewhere" / "b.cube", false},
      {folder / "link.cube", false},
      {folder / "c.txt", false},
      {"luts/sub/a.cube", false},
      {dir.path / "luts2" / "x.cube", false},
  };
  // "luts2" begins with the same letters as the folder's name and must still be refused. The link
  // lies in the folder, but the file it leads to doesn't.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    const std::string refused = CheckLutPath(c.path.string(), folder);
    EXPECT_EQ(refused.empty(), c.allowed) << refused;
  }
  // This has to come after the loop: once b.cube is remembered it is allowed for the rest of the
  // process, and the loop expects it to be refused.
  RememberChosenLut((outside / "b.cube").string());
  EXPECT_EQ(CheckLutPath((outside / "b.cube").string(), folder), "");
  FilterSettings s;
  std::string error;
  // The file doesn't exist either, so getting the refusal instead of "Couldn't open the file."
  // shows that the path was checked first.
  EXPECT_FALSE(LoadRequestedCubeFile((outside / "nope.cube").string(), s, error));
  EXPECT_NE(error.find("wasn't read"), std::string::npos);
}

}  // namespace
}  // namespace qrl

namespace qrl {
namespace {

TEST(SampleLutTrilinear, CornersExactlyAndLinearBetween) {
  // A 3-step lattice whose entry (r, g, b) is (10 r, 20 g, 30 b) + 1.
  constexpr int32_t n = 3;
  // Each channel depends on its own axis with its own slope, so swapped axes or channels would
  // give other numbers.
  std::vector<float> lattice;
  for (int b = 0; b < n; ++b)
    for (int g = 0; g < n; ++g)
      for (int r = 0; r < n; ++r) lattice.insert(lattice.end(), {10.0f * r + 1, 20.0f * g + 1, 30.0f * b + 1});
  struct Case {
    float r, g, b;
    Rgbf want;
  };
  const Case cases[] = {
      {2, 2, 2, {21, 41, 61}},        // the last entry, from the last cell with fraction 1
      {0, 0, 0, {1, 1, 1}},
      {0.5f, 1.25f, 1.5f, {6, 26, 46}},
      {-4, 9, 2, {1, 41, 61}},        // clamped to the lattice
  };
  // Position 0.5 on red gives 10 * 0.5 + 1 = 6, 1.25 on green gives 20 * 1.25 + 1 = 26, and 1.5 on
  // blue gives 30 * 1.5 + 1 = 46.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b));
    const Rgbf got = SampleLutTrilinear(lattice.data(), n, c.r, c.g, c.b);
    EXPECT_FLOAT_EQ(got.r, c.want.r);
    EXPECT_FLOAT_EQ(got.g, c.want.g);
    EXPECT_FLOAT_EQ(got.b, c.want.b);
  }
}

}  // namespace
}  // namespace qrl
