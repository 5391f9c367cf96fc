// IFF and Degas files written by netpbm (ppmtoilbm, ppmtopi1), opened with our
// reader and compared pixel by pixel with what netpbm's own readers
// (ilbmtoppm, pi1toppm) make of the same files. Skipped without the tools.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/decoded_image.h"
#include "document/tests/png_test_support.h"
#include "export/picture_readers.h"
#include "retro/tests/judge_support.h"

namespace qrl {
namespace {

namespace fs = std::filesystem;

int RunTool(const std::string& command) { return std::system((command + " 2>/dev/null").c_str()); }

using qrl::testing::ReadBytes;

bool HaveTool(const char* name) { return !exporter::judge::FindTool(name).empty(); }

void WritePpm(const fs::path& p, int width, int height, const std::vector<uint8_t>& rgb) {
  std::ofstream out(p, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
}

// The picture's colours as RGB triples.
std::vector<uint8_t> DocumentRgb(const Document& d) {
  std::vector<uint8_t> rgb;
  rgb.reserve(d.PixelCount() * 3);
  for (size_t i = 0; i < d.PixelCount(); ++i) {
    if (d.IsTrueColour()) {
      const uint32_t c = d.layers[0].rgba[i];
      rgb.insert(rgb.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
    } else {
      const Rgb c = d.palettes[0].colours[d.layers[0].pixels[i]];
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
    }
  }
  return rgb;
}

class NetpbmJudge : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qrl_ilbm_judge_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    saved_ = PictureImport();
    PictureImport() = PictureImportOptions{};
  }
  void TearDown() override {
    PictureImport() = saved_;
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string Path(const std::string& name) const { return "'" + (dir_ / name).string() + "'"; }

  // Writes `rgb` with the tool's command ("ppmtoilbm -ham6"), reads the file
  // with ours and with `reader`, and compares every pixel within `tolerance`,
  // channels without their lowest `dropBits` bits (the judge widens HAM's
  // 4-bit and 6-bit channels by shifting, 15 becoming 240, where the machine
  // shows 255).
  void Judge(const std::string& writer, const std::string& reader, const std::string& extension, int width,
             int height, const std::vector<uint8_t>& rgb, int tolerance = 0, Document* keep = nullptr,
             int dropBits = 0) {
    SCOPED_TRACE(writer);
    WritePpm(dir_ / "in.ppm", width, height, rgb);
    ASSERT_EQ(RunTool(writer + " " + Path("in.ppm") + " > " + Path("file" + extension)), 0);
    ASSERT_EQ(RunTool(reader + " " + Path("file" + extension) + " > " + Path("out.ppm")), 0);
    exporter::judge::Ppm ppm;
    ASSERT_TRUE(exporter::judge::ReadPpm(dir_ / "out.ppm", ppm));
    const int w = ppm.width, h = ppm.height;
    const std::vector<uint8_t>& judged = ppm.rgb;
    std::string error;
    auto doc = ReadNativeBytes(ReadBytes(dir_ / ("file" + extension)), extension, error);
    ASSERT_TRUE(doc) << error;
    ASSERT_EQ(doc->width, w);
    ASSERT_EQ(doc->height, h);
    const std::vector<uint8_t> ours = DocumentRgb(*doc);
    int worst = 0;
    size_t where = 0;
    for (size_t i = 0; i < ours.size(); ++i)
      if (std::abs(int(ours[i] >> dropBits) - int(judged[i] >> dropBits)) > worst) {
        worst = std::abs(int(ours[i] >> dropBits) - int(judged[i] >> dropBits));
        where = i / 3;
      }
    EXPECT_LE(worst, tolerance) << "pixel (" << where % size_t(w) << ", " << where / size_t(w) << ")";
    if (keep) *keep = *doc;
  }

  fs::path dir_;
  PictureImportOptions saved_;
};

// A picture of `colours` distinct colours (each channel a multiple of 17) in
// bands and a diagonal, so that runs and single pixels both occur.
std::vector<uint8_t> FewColours(int width, int height, int colours) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int k = (x == y) ? colours - 1 : ((x / 5 + y / 3) % colours);
      rgb.insert(rgb.end(), {uint8_t((k * 5 % 16) * 17), uint8_t((k * 3 % 16) * 17), uint8_t(((k * 11 + k / 16 * 7) % 16) * 17)});
    }
  return rgb;
}

// Smooth colour slopes with sharp edges: many colours, as HAM is made for.
std::vector<uint8_t> ManyColours(int width, int height) {
  std::vector<uint8_t> rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgb.insert(rgb.end(), {uint8_t(x * 255 / (width - 1)), uint8_t((y * 255 / (height - 1)) ^ (x > width / 2 ? 0x80 : 0)),
                             uint8_t((x + y) * 3)});
  return rgb;
}

TEST_F(NetpbmJudge, IlbmPlanesAndCompression) {
  if (!HaveTool("ppmtoilbm") || !HaveTool("ilbmtoppm")) GTEST_SKIP() << "netpbm's ppmtoilbm / ilbmtoppm are not installed";
  struct Case {
    int colours;
    const char* options;
  };
  const Case cases[] = {{2, ""}, {3, "-cmethod none"}, {4, "-compress"}, {16, ""},
                        {16, "-cmethod none"}, {32, ""}, {32, "-fp 8"}, {9, "-fp 7 -cmethod none"}};
  for (const Case& c : cases)
    for (int width : {33, 64}) {
      SCOPED_TRACE(std::to_string(c.colours) + " colours, width " + std::to_string(width));
      Judge(std::string("ppmtoilbm ") + c.options, "ilbmtoppm", ".iff", width, 21, FewColours(width, 21, c.colours));
    }
}

TEST_F(NetpbmJudge, IlbmHam6AndHam8) {
  if (!HaveTool("ppmtoilbm") || !HaveTool("ilbmtoppm")) GTEST_SKIP() << "netpbm's ppmtoilbm / ilbmtoppm are not installed";
  for (const char* options : {"-ham6", "-ham8", "-ham6 -cmethod none", "-ham8 -cmethod none"})
    for (int width : {40, 77}) {
      Document doc;
      Judge(std::string("ppmtoilbm ") + options, "ilbmtoppm", ".ilbm", width, 30, ManyColours(width, 30), 0, &doc,
            std::string(options).find("ham8") != std::string::npos ? 2 : 4);
      EXPECT_TRUE(doc.IsTrueColour());
      EXPECT_EQ(doc.hamDepth, std::string(options).find("ham8") != std::string::npos ? 8 : 6);
    }
}

// Deep ILBM (24 planes of red, green and blue) opens as a true-colour picture,
// and ACBM (each plane whole, one after another), which netpbm doesn't read,
// as its ILBM twin does.
TEST_F(NetpbmJudge, DeepIlbmAndAcbm) {
  if (!HaveTool("ppmtoilbm") || !HaveTool("ilbmtoppm")) GTEST_SKIP() << "netpbm's ppmtoilbm / ilbmtoppm are not installed";
  for (const char* options : {"-24force", "-24force -compress"}) {
    Document doc;
    Judge(std::string("ppmtoilbm ") + options, "ilbmtoppm", ".lbm", 40, 30, ManyColours(40, 30), 0, &doc);
    EXPECT_TRUE(doc.IsTrueColour());
  }
  // An ACBM made from an uncompressed 4-plane ILBM: its BODY's rows of
  // planes become whole planes in an ABIT chunk.
  const int width = 33, height = 21;
  WritePpm(dir_ / "in.ppm", width, height, FewColours(width, height, 16));
  ASSERT_EQ(RunTool("ppmtoilbm -cmethod none " + Path("in.ppm") + " > " + Path("flat.iff")), 0);
  std::vector<uint8_t> ilbm = ReadBytes(dir_ / "flat.iff");
  std::string error;
  const auto twin = ReadNativeBytes(ilbm, ".iff", error);
  ASSERT_TRUE(twin) << error;
  std::vector<uint8_t> acbm(ilbm.begin(), ilbm.begin() + 12);
  std::copy_n("ACBM", 4, acbm.begin() + 8);
  const auto be32 = [](const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; };
  int planes = 0;
  for (size_t at = 12; at + 8 <= ilbm.size();) {
    const uint32_t length = be32(&ilbm[at + 4]);
    if (std::equal(ilbm.begin() + ptrdiff_t(at), ilbm.begin() + ptrdiff_t(at + 4), "BMHD")) planes = ilbm[at + 8 + 8];
    if (std::equal(ilbm.begin() + ptrdiff_t(at), ilbm.begin() + ptrdiff_t(at + 4), "BODY")) {
      const size_t planeBytes = size_t(width + 15) / 16 * 2, rowBytes = planeBytes * size_t(planes);
      std::vector<uint8_t> abit;
      for (int p = 0; p < planes; ++p)
        for (int y = 0; y < height; ++y) {
          const uint8_t* from = &ilbm[at + 8 + size_t(y) * rowBytes + size_t(p) * planeBytes];
          abit.insert(abit.end(), from, from + planeBytes);
        }
      acbm.insert(acbm.end(), {'A', 'B', 'I', 'T'});
      for (int k = 3; k >= 0; --k) acbm.push_back(uint8_t(abit.size() >> (8 * k)));
      acbm.insert(acbm.end(), abit.begin(), abit.end());
    } else {
      acbm.insert(acbm.end(), ilbm.begin() + ptrdiff_t(at), ilbm.begin() + ptrdiff_t(at + 8 + length + (length & 1)));
    }
    at += 8 + length + (length & 1);
  }
  const uint32_t formLength = uint32_t(acbm.size() - 8);
  for (int k = 0; k < 4; ++k) acbm[4 + size_t(k)] = uint8_t(formLength >> (8 * (3 - k)));
  ASSERT_GT(planes, 0);
  const auto doc = ReadNativeBytes(acbm, ".acbm", error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(DocumentRgb(*doc), DocumentRgb(*twin));
}

TEST_F(NetpbmJudge, DegasLowResolution) {
  if (!HaveTool("ppmtopi1") || !HaveTool("pi1toppm")) GTEST_SKIP() << "netpbm's ppmtopi1 / pi1toppm are not installed";
  // Sixteen colours of the ST's eight levels a channel.
  std::vector<uint8_t> rgb;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int k = (x / 7 + y / 5 + (x == y ? 3 : 0)) % 16;
      rgb.insert(rgb.end(), {uint8_t((k * 3 % 8) * 255 / 7), uint8_t((k * 5 % 8) * 255 / 7), uint8_t((k / 2) * 255 / 7)});
    }
  Document doc;
  Judge("ppmtopi1", "pi1toppm", ".pi1", 320, 200, rgb, 0, &doc);
  EXPECT_EQ(doc.system.name, "ST");
  EXPECT_TRUE(doc.palettes[0].cycles.empty());
}

}  // namespace
}  // namespace qrl
