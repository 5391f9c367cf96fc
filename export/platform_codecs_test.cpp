// The library-backed picture codecs, judged from outside: files made by the
// usual command-line tools open to the pixels those tools' own decoders (or
// Pillow) give, our JPEG and TIFF files open in Pillow and ImageMagick, and
// damaged files end in one sentence, nothing printed.
#include "export/platform_codecs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <array>
#include <fstream>
#include <set>
#include <iterator>

#include "document/tests/png_test_support.h"
#include "export/tests/tiny_tiff.h"

namespace qrl::codec {
namespace {

using qrl::testing::Quoted;
using qrl::testing::RunCommand;
using qrl::testing::TempFolder;

// The judge script is run with one of three words after it: `make` fills a folder with the source
// pictures, `raw` dumps decoded pixels and `quant` prints a table entry. It uses the same
// /usr/bin/python3 that HaveTools asks for Pillow.
const std::string kJudge = std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/export/tests/picture_judge.py";
const std::string kUnreadable = "The picture couldn't be read.";

// Each tool is looked up through the shell's `command -v`, and Pillow is asked for on every call,
// listed or not. Names are appended to `missing` and the result is whether it is empty, so the
// caller must pass in an empty string.
bool HaveTools(const std::vector<std::string>& tools, std::string& missing) {
  for (const std::string& t : tools) {
    int status = 0;
    RunCommand("command -v " + t + " >/dev/null 2>&1", &status);
    if (status != 0) missing += t + " ";
  }
  int status = 0;
  RunCommand("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1", &status);
  if (status != 0) missing += "python3-pil ";
  return missing.empty();
}

// A file that can't be opened gives an empty vector, not an error. PillowPixels and the seed check
// in the mutation test both turn that emptiness into a failure.
std::vector<uint8_t> Load(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed at the end of the statement, and the file
// is complete when the function returns. An old file of that name is truncated.
void Save(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The common form in which all decoders are compared: four bytes a pixel in the order R, G, B, A,
// rows from the top.
struct Pixels {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

// What Pillow decodes of a file's first picture.
Pixels PillowPixels(const std::filesystem::path& file, const std::filesystem::path& scratch) {
  Pixels p;
  // The pixels travel through the scratch file. What the command prints, errors included, is kept
  // in `text` only to explain a failure.
  const std::string text = RunCommand(kJudge + " raw " + Quoted(file) + " " + Quoted(scratch) + " 2>&1");
  const std::vector<uint8_t> bytes = Load(scratch);
  const auto newline = std::find(bytes.begin(), bytes.end(), uint8_t('\n'));
  // No newline means the judge wrote no header, as with a missing or empty scratch file. The
  // failure is recorded without ending the test, and the caller gets a 0 x 0 picture, which
  // LargestDifference reports as 1000 against any real one.
  if (newline == bytes.end()) {
    ADD_FAILURE() << "Pillow could not read " << file << ": " << text;
    return p;
  }
  // The scratch file is one text line, "width height", followed by raw RGBA bytes. Searching for
  // the first newline is enough, because the header comes first and pixel bytes equal to a newline
  // can only follow it.
  std::sscanf(std::string(bytes.begin(), newline).c_str(), "%d %d", &p.width, &p.height);
  p.rgba.assign(newline + 1, bytes.end());
  return p;
}

// Our decoded picture as RGBA bytes, colour numbers through their palette.
Pixels OurPixels(const DecodedImage& picture) {
  Pixels p{picture.width, picture.height, {}};
  const size_t n = size_t(picture.width) * size_t(picture.height);
  p.rgba.resize(n * 4);
  for (size_t i = 0; i < n; ++i) {
    if (picture.isPalette) {
      // Both lookups use at(), so a colour number beyond the palette, or a plane shorter than
      // width x height, throws instead of reading outside the vector.
      const Rgb c = picture.palette.at(picture.indices.at(i));
      p.rgba[4 * i] = c.r, p.rgba[4 * i + 1] = c.g, p.rgba[4 * i + 2] = c.b;
      // One colour number at most is see-through. A `seeThrough` of -1 matches none, since the
      // numbers are unsigned bytes, and so the whole picture comes out opaque.
      p.rgba[4 * i + 3] = int32_t(picture.indices[i]) == picture.seeThrough ? 0 : 255;
    } else {
      // A decoded pixel is one 32-bit value with red in the lowest byte and alpha in the highest:
      // 0xFF2864C8 gives 200, 100, 40, 255.
      for (int k = 0; k < 4; ++k) p.rgba[4 * i + k] = uint8_t(picture.rgba.at(i) >> (8 * k));
    }
  }
  return p;
}

// Compares channel by channel and returns the worst case. Two bytes differ by 255 at most, so the
// 1000 for unequal shapes fails every tolerance used here.
int LargestDifference(const Pixels& a, const Pixels& b) {
  if (a.width != b.width || a.height != b.height || a.rgba.size() != b.rgba.size()) return 1000;
  int most = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) most = std::max(most, std::abs(int(a.rgba[i]) - int(b.rgba[i])));
  return most;
}

// The sum runs over all four channels, so an alpha that agrees everywhere adds nothing and still
// counts in the divisor. Empty pictures give 1000 instead of dividing by zero, so a failed read
// can't pass an upper bound.
double MeanDifference(const Pixels& a, const Pixels& b) {
  if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 1000;
  double sum = 0;
  for (size_t i = 0; i < a.rgba.size(); ++i) sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
  return sum / double(a.rgba.size());
}

// The test pictures' RGB pixels, made in C++ for the writers.
std::vector<uint8_t> Gradient(int32_t w, int32_t h) {
  std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
      // Red climbs from 0 at the left edge to exactly 255 at the right: for a width of 70, x = 69
      // gives 69 * 255 / 69 = 255. The max() keeps a picture one pixel wide from dividing by zero;
      // green does the same downwards.
      p[0] = uint8_t(x * 255 / std::max(w - 1, 1));
      p[1] = uint8_t(y * 255 / std::max(h - 1, 1));
      // Blue is a board of 8 x 8 pixel checks: (8, 0) gives 1 + 0, odd, so 200, while (8, 8) gives
      // 1 + 1, even, so 40. The hard edges make a swapped row or a shifted column show.
      p[2] = uint8_t(((x / 8 + y / 8) % 2) ? 200 : 40);
    }
  return rgb;
}

// One row of the tool test. The file names and commands are relative, because both commands run
// after a `cd` into the test's folder.
struct ToolCase {
  const char* name;
  const char* make;       // a shell command run in the folder, making f.<ext>
  const char* file;       // the file it makes
  const char* reference;  // a command making ref.png from it, or "" for Pillow on the file itself
  int tolerance;          // the largest difference of a channel from the reference
  bool indexed;           // read as colour numbers
};

// For each row a command-line tool makes a file, a reference decoder gives the expected pixels,
// and our reader must agree within the row's tolerance. Lossless kinds demand 0, while most lossy
// ones allow for rounding between decoders. HEIC can demand 0 because heif-convert decodes through
// libheif, as our reader does.
TEST(PlatformCodecs, FilesOfTheOutsideToolsOpenToTheirDecodersPixels) {
  std::string missing;
  if (!HaveTools({"cjpeg", "cwebp", "tiffcp", "heif-enc", "heif-convert", "convert"}, missing))
    GTEST_SKIP() << "missing outside tools: " << missing;
  TempFolder folder("platform_codecs_tools");
  // The judge has to run before the rows, since their commands start from the pictures it puts in
  // the folder, such as src.ppm, src.png, alpha.png and pal.png.
  RunCommand(kJudge + " make " + Quoted(folder.path()));
  const ToolCase cases[] = {
      {"baseline JPEG", "cjpeg -quality 90 src.ppm > f.jpg", "f.jpg", "", 1, false},
      {"progressive JPEG", "cjpeg -progressive -quality 70 -sample 2x2 src.ppm > f.jpg", "f.jpg", "", 1, false},
      {"grey JPEG", "cjpeg -grayscale src.ppm > f.jpg", "f.jpg", "", 1, false},
      // Every coefficient held at once, at full colour resolution.
      {"big progressive JPEG",
       "convert src.png -resize 2400x1800! -interlace JPEG -sampling-factor 1x1 -quality 92 f.jpg",
       "f.jpg", "", 1, false},
      {"CMYK JPEG", "convert src.png -colorspace CMYK -quality 95 f.jpg", "f.jpg", "", 3, false},
      {"lossy WebP", "cwebp -quiet -q 80 src.png -o f.webp", "f.webp", "", 1, false},
      {"lossless WebP with alpha", "cwebp -quiet -lossless -exact alpha.png -o f.webp", "f.webp", "", 0, false},
      {"plain TIFF", "convert src.png -depth 8 -compress none f.tif", "f.tif", "", 0, false},
      {"LZW TIFF", "convert src.png -depth 8 a.tif && tiffcp -c lzw a.tif f.tif", "f.tif", "", 0, false},
      {"tiled deflate TIFF", "convert src.png -depth 8 a.tif && tiffcp -c zip -t -w 16 -l 16 a.tif f.tif", "f.tif",
       "", 0, false},
      {"big-endian TIFF", "convert src.png -depth 8 -endian MSB f.tif", "f.tif", "", 0, false},
      {"16-bit TIFF", "convert src16.ppm -depth 16 f.tif", "f.tif", "", 1, false},
      {"grey TIFF", "convert src.png -colorspace Gray -depth 8 f.tif", "f.tif", "", 0, false},
      {"1-bit TIFF", "convert src.png -monochrome f.tif", "f.tif", "", 0, false},
      {"TIFF with alpha", "convert alpha.png -depth 8 f.tif", "f.tif", "", 0, false},
      {"8-bit palette TIFF", "convert pal.png -type Palette -depth 8 f.tif", "f.tif", "", 0, true},
      {"4-bit palette TIFF", "convert pal.png -type Palette -depth 4 f.tif", "f.tif", "", 0, true},
      {"multi-page TIFF", "convert src.png second.png f.tif", "f.tif", "", 0, false},
      {"HEIC", "heif-enc -q 85 src.png -o f.heic", "f.heic", "heif-convert f.heic ref.png >/dev/null", 0, false},
  };
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Many rows make a file of the same name. Removing the last one first means a tool that
    // silently writes nothing can't pass on its predecessor's file.
    std::filesystem::remove(folder / c.file);
    int status = 0;
    // The brackets put a whole chain such as `convert ... && tiffcp ...` under one redirection, so
    // the errors of every step land in `made`. A redirection inside the command, like `> f.jpg`,
    // still sends the picture to its file.
    const std::string made = RunCommand("cd " + Quoted(folder.path()) + " && (" + c.make + ") 2>&1", &status);
    ASSERT_EQ(status, 0) << made;
    std::filesystem::path reference = folder / c.file;
    // An empty reference command leaves `reference` at the made file itself, which Pillow then
    // decodes directly. Otherwise the command's ref.png stands in for it.
    if (*c.reference) {
      RunCommand("cd " + Quoted(folder.path()) + " && " + c.reference, &status);
      ASSERT_EQ(status, 0);
      reference = folder / "ref.png";
    }
    const Pixels expected = PillowPixels(reference, folder / "raw");
    DecodedImage picture = DecodedImage::Prepared(16384);
    std::string error;
    ASSERT_TRUE(ReadWithPlatform(folder / c.file, picture, error)) << error;
    EXPECT_EQ(picture.isPalette, c.indexed);
    EXPECT_LE(LargestDifference(OurPixels(picture), expected), c.tolerance);
    // The same bytes decode alike in memory.
    int32_t w = 0, h = 0;
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(DecodeWithPlatform(Load(folder / c.file), 16384, w, h, rgba));
    // DecodeWithPlatform gives RGBA even for a palette TIFF, where ReadWithPlatform keeps colour
    // numbers. Passing the latter through OurPixels brings both to the same form, and here no
    // difference at all is allowed.
    EXPECT_EQ(Pixels({w, h, rgba}).rgba, OurPixels(picture).rgba);
  }
}

// Checks that colour numbers and their palette survive the reading, which the pixel comparison
// can't show: a reader that renumbered the colours would give the same RGBA.
TEST(PlatformCodecs, APaletteTiffKeepsItsOwnPalette) {
  std::string missing;
  if (!HaveTools({"convert"}, missing)) GTEST_SKIP() << "missing outside tools: " << missing;
  TempFolder folder("platform_codecs_palette");
  RunCommand(kJudge + " make " + Quoted(folder.path()));
  RunCommand("cd " + Quoted(folder.path()) + " && convert pal.png -type Palette -depth 8 f.tif");
  DecodedImage picture;
  std::string error;
  ASSERT_TRUE(ReadWithPlatform(folder / "f.tif", picture, error)) << error;
  ASSERT_TRUE(picture.isPalette);
  EXPECT_EQ(picture.seeThrough, -1);
  // An 8-bit TIFF colour map has room for 256 entries though only 16 are used, so either length is
  // accepted.
  EXPECT_TRUE(picture.palette.size() == 16u || picture.palette.size() == 256u) << picture.palette.size();
  // The colours used are the 16 of the source, each at its own number.
  std::set<uint8_t> used(picture.indices.begin(), picture.indices.end());
  std::set<uint32_t> colours;
  // Each used colour is packed as 0xRRGGBB into a set. 16 used numbers and 16 distinct colours
  // together show that no two numbers share a colour and none was merged.
  for (uint8_t k : used) colours.insert(uint32_t(picture.palette[k].r) << 16 | picture.palette[k].g << 8 | picture.palette[k].b);
  EXPECT_EQ(used.size(), 16u);
  EXPECT_EQ(colours.size(), 16u);
}

// The writers are judged by other programs first and by our own reader after that, so a mistake
// shared by our writer and reader can't hide.
TEST(PlatformCodecs, OurJpegAndTiffFilesOpenInPillowAndImageMagick) {
  std::string missing;
  if (!HaveTools({"convert"}, missing)) GTEST_SKIP() << "missing outside tools: " << missing;
  TempFolder folder("platform_codecs_write");
  // Neither side is a multiple of 8, so the last JPEG blocks are only partly filled: 70 = 8 * 8 +
  // 6 and 43 = 5 * 8 + 3. Padding mistakes at the right and bottom edges would show.
  const int32_t w = 70, h = 43;
  const std::vector<uint8_t> rgb = Gradient(w, h);
  Pixels source{w, h, {}};
  // The source gets an alpha of 255 because the decoders' pixels come with four channels, and RGB
  // files decode as opaque.
  for (size_t i = 0; i < rgb.size() / 3; ++i)
    source.rgba.insert(source.rgba.end(), {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2], 255});
  std::string error;
  ASSERT_TRUE(WriteWithPlatform(folder / "out.jpg", PlatformFormat::Jpeg, w, h, rgb, 0.95f, error)) << error;
  ASSERT_TRUE(WriteWithPlatform(folder / "out.tif", PlatformFormat::Tiff, w, h, rgb, 0.95f, error)) << error;

  // Pillow decodes our JPEG as we do; a file near the source, the checks'
  // sharp edges blurred a little by the halved colour planes.
  const Pixels jpeg = PillowPixels(folder / "out.jpg", folder / "raw");
  DecodedImage ours;
  ASSERT_TRUE(ReadWithPlatform(folder / "out.jpg", ours, error)) << error;
  EXPECT_LE(LargestDifference(jpeg, OurPixels(ours)), 1);
  // The mean is tested here, not the largest difference, because single pixels beside a check's
  // edge may be far off in a sound JPEG.
  EXPECT_LT(MeanDifference(jpeg, source), 8.0);
  // Quality 95 scales the standard tables to a tenth: the first luminance entry is 2.
  EXPECT_EQ(RunCommand(kJudge + " quant " + Quoted(folder / "out.jpg")), "2\n");
  EXPECT_EQ(LargestDifference(PillowPixels(folder / "out.tif", folder / "raw"), source), 0);

  for (const char* name : {"out.jpg", "out.tif"}) {
    SCOPED_TRACE(name);
    int status = 0;
    // PNG is lossless, so Pillow reading magick.png shows exactly what ImageMagick decoded from
    // our file.
    RunCommand("convert " + Quoted(folder / name) + " " + Quoted(folder / "magick.png") + " 2>&1", &status);
    ASSERT_EQ(status, 0);
    const Pixels magick = PillowPixels(folder / "magick.png", folder / "raw");
    // The TIFF must match the source exactly. The JPEG has already lost detail, so it is held
    // against Pillow's decoding of the same file instead.
    if (std::string(name) == "out.tif") EXPECT_EQ(LargestDifference(magick, source), 0);
    else EXPECT_LE(LargestDifference(magick, jpeg), 1);
  }
  // And they read back through our readers as they were written.
  DecodedImage back;
  ASSERT_TRUE(ReadWithPlatform(folder / "out.tif", back, error)) << error;
  EXPECT_EQ(OurPixels(back).rgba, source.rgba);
}

// Covers bad arguments, which must leave no file, and an old file that can't be replaced, which
// must keep its bytes.
TEST(PlatformCodecs, WritingFailsWithASentenceAndLeavesTheOldFileWhole) {
  TempFolder folder("platform_codecs_write_fail");
  const std::vector<uint8_t> rgb = Gradient(8, 8);
  std::string error;
  EXPECT_FALSE(WriteWithPlatform(folder / "a.jpg", PlatformFormat::Jpeg, 0, 8, rgb, 0.95f, error));
  EXPECT_EQ(error, "The picture couldn't be written.");
  // The size and the buffer disagree: 9 x 8 pixels need 216 bytes, and the 8 x 8 gradient has 192.
  // Writing on would read past the end of `rgb`.
  EXPECT_FALSE(WriteWithPlatform(folder / "a.tif", PlatformFormat::Tiff, 9, 8, rgb, 0.95f, error));
  EXPECT_EQ(error, "The picture couldn't be written.");
  EXPECT_FALSE(std::filesystem::exists(folder / "a.jpg"));
  EXPECT_FALSE(std::filesystem::exists(folder / "a.tif"));

  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  Save(folder / "locked.tif", old);
  // On POSIX a rename needs write permission on the folder, not on the file it replaces. The
  // refusal expected below therefore depends on the old file's own read-only mode being respected.
  chmod((folder / "locked.tif").c_str(), 0444);
  EXPECT_FALSE(WriteWithPlatform(folder / "locked.tif", PlatformFormat::Tiff, 8, 8, rgb, 0.95f, error));
  // rfind() with position 0 tests for a prefix, so the message may go on with more detail after
  // this sentence.
  EXPECT_EQ(error.rfind("Could not replace the existing file.", 0), 0u) << error;
  EXPECT_EQ(Load(folder / "locked.tif"), old);
  // The one entry left is locked.tif itself, which shows that no half-written or temporary file
  // stays behind in the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

// A failed encoding is noted with EXPECT because ASSERT can't be used in a function that returns a
// value. The test then goes on with whatever is in `out`.
std::vector<uint8_t> Encoded(PlatformFormat format, int32_t w, int32_t h) {
  std::vector<uint8_t> out;
  std::string error;
  EXPECT_TRUE(EncodeWithPlatform(format, w, h, Gradient(w, h), 0.95f, out, error)) << error;
  return out;
}

// Overwrites two bytes in place, so `at + 1` must lie inside the vector. With `big`, 20000
// (0x4E20) is stored as 4E 20, without it as 20 4E.
void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v, bool big) {
  b[at] = uint8_t(big ? v >> 8 : v), b[at + 1] = uint8_t(big ? v : v >> 8);
}

using qrl::testing::TinyTiff;

// Every case goes through both in-memory entry points. The picture must come back empty with its
// limit kept, the sentence must match exactly, and nothing may reach stderr, where libjpeg and
// libtiff print by default.
TEST(PlatformCodecs, DamagedFilesEndInOneSentenceAndPrintNothing) {
  const std::vector<uint8_t> jpeg = Encoded(PlatformFormat::Jpeg, 64, 48);
  const std::vector<uint8_t> tiff = Encoded(PlatformFormat::Tiff, 64, 48);
  const std::string tooLarge = "The picture is empty or too large (the most is 16384 x 16384).";
  // The width of the JPEG's frame header, big-endian after its marker.
  auto sof = [&](uint16_t width) {
    std::vector<uint8_t> b = jpeg;
    // The search starts after the two bytes of the start marker. From the FF C0 marker there are
    // two bytes of marker, two of length, one of precision and two of height, so the width is at i
    // + 7. The bound i + 9 keeps both of its bytes inside; if no marker is found, the copy is
    // returned unchanged.
    for (size_t i = 2; i + 9 < b.size(); ++i)
      if (b[i] == 0xFF && b[i + 1] == 0xC0) {
        PutU16(b, i + 7, width, true);
        break;
      }
    return b;
  };
  auto cut = [](std::vector<uint8_t> b, size_t n) {
    // The min() means a cut can only shorten: without it, resize() would pad a short file with
    // zeros.
    b.resize(std::min(n, b.size()));
    return b;
  };
  // A WebP of the extended kind whose canvas claims 100000 x 100000.
  std::vector<uint8_t> webpHuge = {'R', 'I', 'F', 'F', 30, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X',
                                   10, 0, 0, 0, 0, 0, 0, 0};
  // The canvas sides are stored less one, as 24 bits with the lowest byte first: 99999 is
  // 0x01869F, so the bytes are 9F 86 01. Width and height are equal, hence the two identical
  // rounds.
  for (int k = 0; k < 2; ++k) {
    const uint32_t side = 100000 - 1;
    webpHuge.insert(webpHuge.end(), {uint8_t(side), uint8_t(side >> 8), uint8_t(side >> 16)});
  }
  // Fills up to the length the RIFF header claims: 8 bytes of header plus 30.
  webpHuge.resize(38, 0);
  // A lossless WebP's header claiming 16000 x 16000, its RIFF chunk far
  // longer than the 30 bytes there are.
  std::vector<uint8_t> webpCut = {'R', 'I', 'F', 'F', 0, 0, 0, 0x10, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'L',
                                  0, 0, 0, 0x10, 0x2F};
  {
    // The lossless header packs width - 1 and height - 1 into 14 bits each; 15999 fits, as the
    // most is 16383. Both sides are under the 16384 limit, so the size check lets this file
    // through and it must fail on its absent data, though its pixels would take about 1 GB.
    const uint32_t bits = (16000 - 1) | (16000 - 1) << 14;
    webpCut.insert(webpCut.end(), {uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)});
    webpCut.resize(30, 0);
  }
  // A whole 24-byte `ftyp` box, enough to be recognised as HEIC, followed by a `meta` box of 8
  // bytes, which is just its own header and describes no picture.
  std::vector<uint8_t> heif = {0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0,
                               'm', 'i', 'f', '1', 'h', 'e', 'i', 'c', 0, 0, 0, 8, 'm', 'e', 't', 'a'};
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string message;
  };
  // The expected sentence tells which check refused the file. 20000 or 100000 a side gets the size
  // sentence, but a width of 0 in a JPEG or TIFF counts as unreadable. The 8453 x 15613 TIFF is
  // within the limit on both sides, so it has to be refused for its missing data.
  const Case cases[] = {
      {"empty", {}, kUnreadable},
      {"not a picture", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, "Quorel can't read that kind of picture."},
      {"JPEG start only", cut(jpeg, 3), kUnreadable},
      {"JPEG cut in its header", cut(jpeg, 100), kUnreadable},
      {"JPEG cut in its data", cut(jpeg, jpeg.size() / 2), kUnreadable},
      {"JPEG 20000 wide", sof(20000), tooLarge},
      {"JPEG 0 wide", sof(0), kUnreadable},
      {"TIFF header only", cut(tiff, 8), kUnreadable},
      {"TIFF cut in its data", cut(tiff, 200), kUnreadable},
      {"TIFF 100000 x 100000", TinyTiff({{256, 4, 1, 100000}, {257, 4, 1, 100000}, {258, 3, 1, 8},
                                         {262, 3, 1, 1}, {273, 4, 1, 8}, {277, 3, 1, 1}, {279, 4, 1, 64}}),
       tooLarge},
      {"TIFF of a billion strips", TinyTiff({{256, 4, 1, 16}, {257, 4, 1, 16}, {258, 3, 1, 8}, {262, 3, 1, 1},
                                            {273, 4, 0x40000000u, 8}, {277, 3, 1, 1}, {278, 4, 1, 1},
                                            {279, 4, 0x40000000u, 8}}),
       kUnreadable},
      {"TIFF 0 wide", TinyTiff({{256, 4, 1, 0}, {257, 4, 1, 16}, {258, 3, 1, 8}, {262, 3, 1, 1}, {273, 4, 1, 8},
                                {277, 3, 1, 1}, {279, 4, 1, 64}}),
       kUnreadable},
      {"TIFF 8453 x 15613 whose data isn't there",
       TinyTiff({{256, 4, 1, 8453}, {257, 4, 1, 15613}, {258, 3, 1, 8}, {262, 3, 1, 1}, {273, 4, 1, 8},
                 {277, 3, 1, 1}}),
       kUnreadable},
      {"WebP header only", cut(webpHuge, 16), kUnreadable},
      {"lossless WebP 16000 x 16000 cut after its header", webpCut, kUnreadable},
      {"WebP 100000 x 100000", webpHuge, tooLarge},
      {"HEIF without its boxes", heif, kUnreadable},
  };
  ::testing::internal::CaptureStderr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedImage picture = DecodedImage::Prepared(16384);
    std::string error;
    EXPECT_FALSE(ReadPictureBytes(c.bytes, picture, error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(picture.width, 0);
    EXPECT_TRUE(picture.rgba.empty() && picture.indices.empty());
    EXPECT_EQ(picture.sizeLimit, 16384);
    // The outputs start out non-zero and non-empty, so the check below proves that a failure
    // clears them.
    int32_t w = 1, h = 1;
    std::vector<uint8_t> rgba = {1};
    EXPECT_FALSE(DecodeWithPlatform(c.bytes, 16384, w, h, rgba));
    EXPECT_TRUE(w == 0 && h == 0 && rgba.empty());
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Files with bytes changed here and there, and cut anywhere: a sound picture
// or a sentence, never a crash, a print or a picture whose planes miss pixels.
TEST(PlatformCodecs, ChangedBytesGiveASoundPictureOrASentence) {
  TempFolder folder("platform_codecs_mutate");
  std::vector<std::vector<uint8_t>> seeds = {Encoded(PlatformFormat::Jpeg, 33, 21),
                                             Encoded(PlatformFormat::Tiff, 33, 21)};
  std::string missing;
  // Without the tools the test isn't skipped: it runs on our own JPEG and TIFF alone, and the
  // palette TIFF, WebP and HEIC seeds are added when they can be made.
  if (HaveTools({"convert", "cwebp", "heif-enc"}, missing)) {
    RunCommand(kJudge + " make " + Quoted(folder.path()));
    RunCommand("cd " + Quoted(folder.path()) +
               " && convert pal.png -type Palette p.tif && cwebp -quiet alpha.png -o a.webp &&"
               " heif-enc -q 50 src.png -o a.heic >/dev/null 2>&1");
    for (const char* name : {"p.tif", "a.webp", "a.heic"}) seeds.push_back(Load(folder / name));
  }
  ::testing::internal::CaptureStderr();
  // A fixed start makes every run change the same bytes, so a failure can be repeated. The
  // unsigned arithmetic wraps by definition, and the shift drops the low bits, which repeat after
  // short cycles in a generator of this kind.
  uint32_t seed = 99;
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
  for (size_t s = 0; s < seeds.size(); ++s) {
    // An empty seed means a tool failed to make its file. It must stop here, since the remainders
    // by bytes.size() below would divide by zero.
    ASSERT_FALSE(seeds[s].empty()) << s;
    for (int round = 0; round < 150; ++round) {
      std::vector<uint8_t> bytes = seeds[s];
      const int changes = 1 + int(next() % 4);
      // In C++17 the right side of an assignment is evaluated first, so the new value is drawn
      // before its position. Splitting the line the other way round would change every file that
      // follows.
      for (int k = 0; k < changes; ++k) bytes[next() % bytes.size()] = uint8_t(next());
      // Rounds 0, 3, 6 and so on are also cut, to a length between 1 byte and the full size, so
      // the result is never empty.
      if (round % 3 == 0) bytes.resize(next() % bytes.size() + 1);
      // The lower limit bounds the pixels a changed header can ask for, which keeps the many
      // rounds quick and small in memory.
      DecodedImage picture = DecodedImage::Prepared(4096);
      std::string error;
      if (ReadPictureBytes(bytes, picture, error)) {
        ASSERT_TRUE(picture.width > 0 && picture.width <= 4096 && picture.height > 0 && picture.height <= 4096);
        const size_t n = size_t(picture.width) * size_t(picture.height);
        if (picture.isPalette) {
          ASSERT_EQ(picture.indices.size(), n);
          // Users of the picture look colours up by these numbers, so a single one beyond the
          // palette would make the picture unsound even with the right pixel count.
          for (uint8_t k : picture.indices) ASSERT_LT(k, picture.palette.size());
        } else {
          ASSERT_EQ(picture.rgba.size(), n);
        }
      } else {
        ASSERT_FALSE(error.empty()) << s << " " << round;
        ASSERT_EQ(error.back(), '.');
        ASSERT_EQ(picture.width, 0);
      }
    }
  }
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// Uses whole, undamaged files, so that the limit passed in is the only thing that can refuse them.
TEST(PlatformCodecs, TheSizeLimitIsTheCallersAndChecksBeforeDecoding) {
  const std::vector<uint8_t> wide = Encoded(PlatformFormat::Jpeg, 20000, 100);
  DecodedImage picture = DecodedImage::Prepared(16384);
  std::string error;
  EXPECT_FALSE(ReadPictureBytes(wide, picture, error));
  EXPECT_EQ(error, "The picture is empty or too large (the most is 16384 x 16384).");
  picture = DecodedImage::Prepared(20000);
  // The very bytes refused at 16384 are accepted at 20000, so the limit comes from the picture
  // handed in and a side equal to it is allowed.
  ASSERT_TRUE(ReadPictureBytes(wide, picture, error)) << error;
  EXPECT_EQ(picture.width, 20000);
  EXPECT_EQ(picture.height, 100);

  const std::vector<uint8_t> tiff = Encoded(PlatformFormat::Tiff, 61, 37);
  int32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;
  // The same edge for the RGBA entry point: with a width of 61, a limit of 60 refuses and 61
  // accepts. The result is 61 * 37 * 4 = 9028 bytes, with alpha filled in as 255 though the file
  // has none.
  EXPECT_FALSE(DecodeWithPlatform(tiff, 60, w, h, rgba));
  EXPECT_TRUE(DecodeWithPlatform(tiff, 61, w, h, rgba));
  EXPECT_EQ(rgba.size(), size_t(61 * 37 * 4));
  EXPECT_EQ(rgba[3], 255);
}

// Goes through the installed hook, not the function itself, with a JPEG under an unusual extension
// and then with a path that doesn't exist.
TEST(PlatformCodecs, TheInstalledReaderTakesAnyExtension) {
  TempFolder folder("platform_codecs_install");
  Save(folder / "picture.jfif", Encoded(PlatformFormat::Jpeg, 16, 9));
  // The hook is shared by the whole program, so the old reader is kept and put back at the end;
  // otherwise later tests in this process would run with ours installed.
  const PictureReader before = ExtraPictureReader;
  InstallPlatformPictureReader();
  ASSERT_TRUE(ExtraPictureReader);
  DecodedImage picture = DecodedImage::Prepared(16384);
  std::string error;
  EXPECT_TRUE(ExtraPictureReader(folder / "picture.jfif", picture, error)) << error;
  EXPECT_EQ(picture.width, 16);
  // `picture` still holds the 16 x 9 result from the call above, so this also tries the reader on
  // a picture that isn't fresh.
  EXPECT_FALSE(ExtraPictureReader(folder / "missing.jpg", picture, error));
  EXPECT_FALSE(error.empty());
  ExtraPictureReader = before;
}

}  // namespace
}  // namespace qrl::codec
