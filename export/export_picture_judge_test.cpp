// Every picture row's file, written through the export table for a palette
// picture of two frames, decoded by outside tools: Pillow (and netpbm's
// ilbmtoppm for IFF) and ImageMagick must see the pixels meant, by colour
// number where the format keeps them, JPEG within its loss, PGM as greys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/json.h"
#include "document/document.h"
#include "document/tests/png_test_support.h"
#include "document/tests/test_pictures.h"
#include "export/export_formats.h"

namespace qrl::export_judge_test {

using qrl::testing::Quoted;
using qrl::testing::RunCommand;
using qrl::testing::TempFolder;
using Bytes = std::vector<uint8_t>;

const char* const kPython = "/usr/bin/python3";
// The width is odd and neither side is a multiple of 8, so formats that pad their rows or work in
// blocks meet partly filled ones.
const int32_t kWidth = 37, kHeight = 23, kColours = 24;

// Gives 8 x 8 squares of one colour, with frame 1 shifted by 7: pixel (10, 9) of frame 1 is 1 + 5
// + 7 = 13. The largest value is 4 + 10 + 7 = 21, so the remainder never wraps at this size.
uint8_t Number(int32_t x, int32_t y, int32_t frame) { return uint8_t((x / 8 + (y / 8) * 5 + frame * 7) % kColours); }

std::unique_ptr<Document> TwoFramePicture() {
  std::vector<Rgb> colours;
  for (int32_t i = 0; i < kColours; ++i)
    colours.push_back(Rgb{uint8_t(i * 10), uint8_t(250 - i * 9), uint8_t((i * 73) % 256)});
  auto picture = qrl::testing::PalettePicture(kWidth, kHeight, colours);
  const int32_t second = picture->AddFrame(1, false);
  if (second < 0) return nullptr;
  // Runs backwards so that frame 0 is the current one when the picture is returned. Each frame is
  // made current before its pixels are filled.
  for (int32_t frame = 1; frame >= 0; --frame) {
    picture->SetCurrentFrame(frame);
    // Sizes the buffer to the whole picture before the loops write by index.
    picture->layers[0].pixels.assign(picture->PixelCount(), 0);
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x)
        picture->layers[0].pixels[size_t(y) * kWidth + size_t(x)] = Number(x, y, frame);
  }
  return picture;
}

std::string Hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) s += digits[v >> 4], s += digits[v & 15];
  return s;
}

Bytes FromHex(const std::string& text) {
  Bytes out;
  // Takes two digits at a time; a lone digit at the end is dropped.
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
  return out;
}

// Selects the comparison: Numbers checks colour numbers as well as RGB, Colours checks RGB alone,
// Lossy allows a small difference, and Greys expects the grey of each colour.
enum class Judged { Numbers, Colours, Lossy, Greys };

struct PictureRow {
  const char* group;
  const char* name;
  const char* file;
  Judged judged;
  bool sheet;  // every frame side by side
};

// How far a lossy picture is from the one meant, where JPEG keeps colours:
// the largest difference of one channel's mean over the middle 4 x 4 pixels
// of each 8 x 8 square of one colour (the edges between squares ring).
int SquareMeanDifference(const Bytes& got, const Bytes& want, int32_t width, int32_t height) {
  int largest = 0;
  // Starts 2 pixels into a square and asks for 6 more, so partly filled squares are left out. At
  // 37 x 23 the starts are 2, 10, 18 and 26 across and 2 and 10 down.
  for (int32_t top = 2; top + 6 <= height; top += 8)
    for (int32_t left = 2; left + 6 <= width; left += 8)
      for (int channel = 0; channel < 3; ++channel) {
        int sumGot = 0, sumWant = 0;
        for (int32_t y = top; y < top + 4; ++y)
          for (int32_t x = left; x < left + 4; ++x) {
            const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(channel);
            sumGot += got[at];
            sumWant += want[at];
          }
        // Sixteen pixels were summed, so dividing by 16 gives the difference of the means, rounded
        // down: a gap of 111 counts as 6, and 112 as 7.
        largest = std::max(largest, std::abs(sumGot - sumWant) / 16);
      }
  return largest;
}

TEST(ExportPictureJudges, EveryPictureRowDecodesOutsideToThePixelsMeant) {
  int status = 0;
  // Pillow is required and the test is skipped without it, whereas ImageMagick's results are
  // simply left unchecked when its program isn't there.
  RunCommand(std::string(kPython) + " -c 'import PIL' >/dev/null 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "Pillow is not installed";
  const bool magick = std::filesystem::exists("/usr/local/bin/convert");

  const PictureRow rows[] = {
      {"Pictures", "PNG", "pic.png", Judged::Numbers, false},
      {"Pictures", "BMP", "pic.bmp", Judged::Numbers, false},
      {"Pictures", "PCX", "pic.pcx", Judged::Numbers, false},
      {"Pictures", "Targa (TGA)", "pic.tga", Judged::Numbers, false},
      {"Pictures", "GIF", "pic.gif", Judged::Numbers, false},
      {"Pictures", "IFF ILBM", "pic.iff", Judged::Colours, false},
      {"Pictures", "JPEG", "pic.jpg", Judged::Lossy, false},
      {"Pictures", "TIFF", "pic.tif", Judged::Colours, false},
      {"Pictures", "PPM", "pic.ppm", Judged::Colours, false},
      {"Pictures", "PGM (grey)", "pic.pgm", Judged::Greys, false},
      {"Animation", "Frames as a sprite sheet (PNG)", "sheet.png", Judged::Numbers, true},
  };

  auto picture = TwoFramePicture();
  ASSERT_NE(picture, nullptr);
  picture->SetCurrentFrame(0);
  ExportSource source;
  source.document = picture.get();
  source.tileSetDocument = picture.get();
  source.transparentSeeThrough = false;

  TempFolder dir("export_picture_judges");
  std::vector<const PictureRow*> judged;
  std::vector<std::string> arguments;
  for (const PictureRow& want : rows) {
    const ExportFormat* row = nullptr;
    for (const ExportFormat& r : ExportFormats())
      if (std::string(r.group) == want.group && std::string(r.name) == want.name) row = &r;
    ASSERT_NE(row, nullptr) << want.name;
    // A row that isn't built yet goes into neither list, so the two stay in step.
    if (row->notYet != nullptr) {
      std::printf("Not judged, not in this build: %s\n", want.name);
      continue;
    }
    const std::filesystem::path path = dir / want.file;
    Bytes bytes;
    bool wroteFiles = false;
    std::string error;
    ASSERT_TRUE(row->writer(source, path, bytes, wroteFiles, error)) << want.name << ": " << error;
    // A writer either saves its own files or hands back bytes; in the second case the test must
    // save them for the judges to open.
    if (!wroteFiles) {
      ASSERT_TRUE(WriteFileViaTemp(path, bytes, error)) << error;
    }
    // Grows together with arguments, so answer i from the script belongs to judged[i].
    judged.push_back(&want);
    // ImageMagick doesn't read IFF ILBM.
    arguments.push_back(want.judged == Judged::Colours && std::string(want.file).ends_with(".iff")
                            ? "pillow-only:" + path.string()
                            : path.string());
  }
  std::string command = std::string(kPython) + " " + QRL_SOURCE_DIR + "/export/tests/export_judge.py";
  for (const auto& a : arguments) command += " " + Quoted(a);
  // Error output is folded into the text, so a script that fails shows its message when the parse
  // below fails.
  const std::string text = RunCommand(command + " 2>&1");
  json::Value seen;
  ASSERT_TRUE(json::Parse(text, seen)) << text;
  // The loop below indexes the answers by position, so the counts must agree first.
  ASSERT_EQ(seen.items.size(), judged.size()) << text;

  const std::vector<Rgb>& colours = picture->palettes[0].colours;
  for (size_t i = 0; i < judged.size(); ++i) {
    const PictureRow& want = *judged[i];
    SCOPED_TRACE(want.name);
    // The sheet is 74 pixels wide: x / kWidth picks the frame and x % kWidth the column, so x = 40
    // is column 3 of frame 1.
    const int32_t width = want.sheet ? kWidth * 2 : kWidth;
    Bytes numbers, rgb;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < width; ++x) {
        const uint8_t n = Number(x % kWidth, y, x / kWidth);
        numbers.push_back(n);
        const Rgb c = colours[n];
        if (want.judged == Judged::Greys) {
          // Weights in thousandths, with 500 added to round to nearest: colour 1 (10, 241, 73)
          // sums to 152779 and gives 153.
          const uint8_t grey = uint8_t((c.g * 587 + c.r * 299 + c.b * 114 + 500) / 1000);
          rgb.insert(rgb.end(), {grey, grey, grey});
        } else {
          rgb.insert(rgb.end(), {c.r, c.g, c.b});
        }
      }

    // A failed ASSERT in here leaves just this lambda, so the other judge's check and the
    // remaining pictures still run.
    const auto check = [&](const json::Value& decoded, const char* judge) {
      SCOPED_TRACE(judge);
      ASSERT_EQ(decoded.GetString("error", ""), "");
      EXPECT_EQ(decoded.GetNumber("w", 0), width);
      EXPECT_EQ(decoded.GetNumber("h", 0), kHeight);
      const Bytes got = FromHex(decoded.GetString("rgb", ""));
      // Equal sizes are needed before SquareMeanDifference reads both buffers at the same index.
      ASSERT_EQ(got.size(), rgb.size());
      if (want.judged == Judged::Lossy) {
        EXPECT_LE(SquareMeanDifference(got, rgb, width, kHeight), 6);
      } else {
        EXPECT_EQ(Hex(got), Hex(rgb));
      }
    };
    const json::Value* pillow = seen.items[i].Find("pillow");
    ASSERT_NE(pillow, nullptr);
    check(*pillow, "Pillow");
    // Equal RGB could hide a reordered palette, so these rows must also decode as a palette
    // picture with the same number at each pixel.
    if (want.judged == Judged::Numbers) {
      EXPECT_EQ(pillow->GetString("mode", ""), "P");
      EXPECT_EQ(pillow->GetString("indices", ""), Hex(numbers));
    }
    if (const json::Value* im = seen.items[i].Find("magick"); im != nullptr && magick) check(*im, "ImageMagick");
  }
}

}  // namespace qrl::export_judge_test
