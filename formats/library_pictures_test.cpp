// JPEG, TIFF, WebP and HEIC files through the registry: Open and drops take
// them by extension, their documents hold the decoded pixels, and the every-
// reader path (bytes) agrees with the file path.
#include <gtest/gtest.h>

#include <fstream>

#include "export/platform_codecs.h"
#include "formats/open_file.h"
#include "formats/registry.h"

namespace qrl {
namespace {

// The process id in the name keeps two test runs at the same time from writing over each other's
// files.
std::filesystem::path LibraryTemp(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("qrl_libpic_" + std::to_string(getpid()) + "_" + name);
}

// Encodes one made-up picture as JPEG and TIFF, opens both files by path, then reads the TIFF
// bytes again through the registry. The JPEG is lossy, so only its size and first alpha are
// checked, while the TIFF must match pixel for pixel.
TEST(LibraryPictures, JpegOpensTrueColourAndTiffOpensWithItsPixels) {
  const int32_t w = 40, h = 30;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  // Red is the column times 6, so it peaks at 39 * 6 = 234 and fits a byte; green stays 90 and
  // blue 200.
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i % 3 == 0 ? (i / 3) % w * 6 : i % 3 == 1 ? 90 : 200);
  std::string error;
  std::vector<uint8_t> jpeg, tiff;
  ASSERT_TRUE(codec::EncodeWithPlatform(codec::PlatformFormat::Jpeg, w, h, rgb, 0.95f, jpeg, error)) << error;
  ASSERT_TRUE(codec::EncodeWithPlatform(codec::PlatformFormat::Tiff, w, h, rgb, 0.95f, tiff, error)) << error;
  // The upper-case ".JPG" checks that the lookup ignores the case of the extension.
  const std::filesystem::path jpg = LibraryTemp("a.JPG"), tif = LibraryTemp("a.tiff");
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before it is opened below.
  std::ofstream(jpg, std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
  std::ofstream(tif, std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), std::streamsize(tiff.size()));

  const auto fromJpeg = OpenDocumentFile(jpg, error, nullptr, nullptr);
  ASSERT_TRUE(fromJpeg) << error;
  EXPECT_TRUE(fromJpeg->IsTrueColour());
  EXPECT_EQ(fromJpeg->width, w);
  EXPECT_EQ(fromJpeg->height, h);
  EXPECT_EQ(fromJpeg->layers[0].rgba[0] >> 24, 255u);

  const auto fromTiff = OpenDocumentFile(tif, error, nullptr, nullptr);
  ASSERT_TRUE(fromTiff) << error;
  ASSERT_TRUE(fromTiff->IsTrueColour());
  // Pixels are packed with alpha in the top byte, then blue, green and red. Pixel 1 has red 6,
  // green 90 and blue 200, so it must be 0xFFC85A06.
  for (size_t i = 0; i < size_t(w) * h; ++i)
    ASSERT_EQ(fromTiff->layers[0].rgba[i],
              0xFF000000u | uint32_t(rgb[3 * i + 2]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i])
        << i;

  // The registry's byte reader, as the fuzz target and drops of data use it.
  const FileFormat* format = FindFormatByContent(tiff);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(format->name, "TIFF picture");
  ReadResult read;
  ASSERT_TRUE(format->readBytes(tiff, read)) << read.error;
  EXPECT_EQ(read.document->layers[0].rgba, fromTiff->layers[0].rgba);
  std::filesystem::remove(jpg);
  std::filesystem::remove(tif);
}

TEST(LibraryPictures, TheOpenDialogListsTheNewKinds) {
  std::string patterns;
  // A bar after each filter lets the search below match a filter's whole pattern text, from bar to
  // bar.
  for (const FileFilter& f : DialogFilters(kDocumentContents, FormatUse::Read)) patterns += f.patterns + "|";
  for (const char* p : {"|*.jpg;*.jpeg|", "|*.tif;*.tiff|", "|*.webp|", "|*.heic;*.heif|"})
    EXPECT_NE(patterns.find(p), std::string::npos) << p << " in " << patterns;
  // JPEG is offered for reading only, so no filter for writing may list it.
  for (const FileFilter& f : DialogFilters(kDocumentContents, FormatUse::Write))
    EXPECT_EQ(f.patterns.find("*.jpg"), std::string::npos);
}

}  // namespace
}  // namespace qrl
