// The BMP, PCX, TGA and PPM / PGM codecs: files written by outside tools open
// to the pixels those tools decode, our files decode in Pillow and
// ImageMagick to the colours we wrote, the variants and limits of each kind,
// and damaged files, which give one of the reader's sentences without a crash
// or an allocation larger than the file justifies.
#include "export/simple_pictures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <set>

#include "base/json.h"
#include "base/plane_memory.h"
#include "document/picture_import.h"
#include "document/tests/allocation_watch.h"
#include "document/tests/png_test_support.h"
#include "export/picture_readers.h"

// Every allocation of the test program goes through NoteAllocation, so that
// an AllocationWatch sees it (as in the project damage tests).
namespace qrl {
namespace {

using testing::Quoted;
using testing::RunCommand;
using testing::TempFolder;
using Bytes = std::vector<uint8_t>;

// The tests look for ImageMagick and Python at these fixed paths and not through PATH, so a copy
// installed elsewhere counts as absent and its checks are skipped. The netpbm commands are run by
// their bare names instead.
const char* const kConvert = "/usr/local/bin/convert";
const char* const kPython = "/usr/bin/python3";

bool Exists(const char* path) { return std::filesystem::exists(path); }

// Binary mode matters where the platform translates line ends: a sample byte of 10 would otherwise
// be written as two bytes. An existing file of that name is replaced.
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

using qrl::testing::ReadBytes;

// Stores the low 16 bits, low byte first, and drops the rest: 65536 - 1 gives FF FF. A field past
// the end makes the buffer grow with zeros, so a header field can be set before the bytes around
// it exist.
void Put16(Bytes& b, size_t at, uint32_t v) {
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
// Relies on Put16 cutting its value to 16 bits: the low half goes first, the high half two bytes
// on, so 0x01020304 becomes 04 03 02 01.
void Put32(Bytes& b, size_t at, uint32_t v) {
  Put16(b, at, v);
  Put16(b, at + 2, v >> 16);
}

// A picture as four bytes a pixel, red first: a palette picture through its
// palette (a number past it fails the test), alpha 255.
Bytes AsRgba(const DecodedImage& p) {
  Bytes out;
  const size_t n = size_t(p.width) * size_t(p.height);
  out.reserve(n * 4);
  for (size_t i = 0; i < n; ++i) {
    uint32_t c;
    if (p.isPalette) {
      // EXPECT_LT notes the failure and carries on, so the next line tests the number again before
      // it indexes the palette and uses a default colour when it is out of range.
      EXPECT_LT(p.indices[i], p.palette.size()) << "pixel " << i;
      const Rgb rgb = p.indices[i] < p.palette.size() ? p.palette[p.indices[i]] : Rgb{};
      c = PackRgba(rgb.r, rgb.g, rgb.b, 255);
    } else {
      c = p.rgba[i];
    }
    // The shifts take the low byte first whatever the machine's byte order, so the bytes line up
    // with the raw red, green, blue, alpha stream that ImageMagick prints.
    for (int k = 0; k < 4; ++k) out.push_back(uint8_t(c >> (8 * k)));
  }
  return out;
}

// Reads a file with our reader, as opening by extension does.
DecodedImage ReadOurs(const std::filesystem::path& path, std::string& error, bool& ok) {
  // Success comes back through `ok` because a function that returns a value can't use the ASSERT
  // macros; the caller asserts on `ok` and prints `error`.
  DecodedImage picture;
  ok = ReadBuiltInPicture(path, picture, error);
  return picture;
}

// A palette of `count` distinct colours and a 37 x 11 picture using all of
// them.
struct Source {
  // 37 is a multiple of neither 4 nor 8, so rows need care at their end: an 8-bit BMP row takes 40
  // bytes, and a 1-bit row leaves the last of its five data bytes partly unused.
  int32_t width = 37, height = 11;
  std::vector<Rgb> palette;
  Bytes numbers;
};

// The colours stay distinct for any count up to 256: 37 is odd, so i * 37 mod 256 takes no red
// value twice in that range. Larger counts would also not fit the one-byte colour numbers.
Source MakeSource(int count) {
  Source s;
  for (int i = 0; i < count; ++i)
    s.palette.push_back(Rgb{uint8_t(i * 37 % 256), uint8_t(255 - i * 11 % 256), uint8_t((i * 91 + 17) % 256)});
  // Two colours are plain black and white here; the formula above would give (0, 255, 17) and (37,
  // 244, 108).
  if (count == 2) s.palette = {Rgb{0, 0, 0}, Rgb{255, 255, 255}};
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      // Runs of several lengths beside single pixels.
      const int k = x < 20 ? (x / 5 + y * 3) : (x * 7 + y * 13);
      // The left 20 columns hold runs of five, while further right k grows by 7 a pixel. k reaches
      // 382 at the last pixel (36 * 7 + 10 * 13), so the remainder is what keeps the number inside
      // the palette.
      s.numbers.push_back(uint8_t(k % count));
    }
  return s;
}

// ---------------------------------------------------------------------------
// Files written by the outside tools.

struct ToolCase {
  // The name also selects: a case whose name starts with "netpbm" runs only when the netpbm
  // programs were found, so a new netpbm case must keep that prefix.
  const char* name;
  int colours;          // of the source picture
  // Both marks are replaced by quoted paths, so the command must not put quotes of its own round
  // them. A command that starts with "convert " gets the full path of ImageMagick.
  const char* command;  // %s: the source PPM, %o: the output
  // Names the output file, and through that also chooses which of our readers opens it.
  const char* extension;
  size_t checkAt;       // a header byte that shows the variant was written
  uint8_t checkValue;
  int tolerance;        // per channel: ImageMagick rounds where we cut (x 255 / 31, / largest value)
  // The decoder that judges, writing a PPM for %o; ImageMagick when none.
  const char* judge = nullptr;
};

// Replaces each mark wherever it occurs. The search starts again from the front after a
// replacement, so `source` must not contain %s, nor `out` %o; otherwise the loop would keep
// finding its own text.
std::string Fill(std::string command, const std::string& source, const std::string& out) {
  for (size_t at; (at = command.find("%s")) != std::string::npos;) command.replace(at, 2, source);
  for (size_t at; (at = command.find("%o")) != std::string::npos;) command.replace(at, 2, out);
  return command;
}

// Writes the case's file with its tool and compares our reading with the
// tool's decoding (ImageMagick, turned upright by the file's own origin).
void CheckToolFile(const ToolCase& c, const TempFolder& dir, int index) {
  SCOPED_TRACE(c.name);
  const Source s = MakeSource(c.colours);
  // The index keeps the names of the cases apart in their shared folder, so a tool that writes
  // nothing can't be hidden by the file of an earlier case.
  const auto source = dir / ("source" + std::to_string(index) + ".ppm");
  Bytes ppm;
  std::string error;
  // Our own PPM writer makes the input of the outside tools, so a fault in that writer can show up
  // here as a failure of another format.
  ASSERT_TRUE(WriteSimplePicture(".ppm", s.width, s.height, s.numbers, s.palette, ppm, error));
  WriteBytes(source, ppm);
  const auto file = dir / ("file" + std::to_string(index) + c.extension);
  std::string command = Fill(c.command, Quoted(source), Quoted(file));
  // rfind with position 0 tests for a prefix. substr(7) drops the seven letters of "convert" and
  // keeps the space after it, so the path and the arguments stay apart.
  if (command.rfind("convert ", 0) == 0) command = kConvert + command.substr(7);
  int status = 0;
  // The brackets make the redirection cover a whole pipeline, such as ppmtopgm into pamdepth, so
  // the failure message shows what any of its programs said.
  const std::string said = RunCommand("(" + command + ") 2>&1", &status);
  ASSERT_EQ(status, 0) << command << "\n" << said;
  const Bytes written = ReadBytes(file);
  ASSERT_GT(written.size(), c.checkAt);
  // A tool may pick another depth or packing than the one asked for. Without this check the
  // comparison below could pass while the variant named by the case was never read.
  ASSERT_EQ(written[c.checkAt], c.checkValue) << "the tool wrote another variant";

  // The tool's own decoding, four bytes a pixel.
  const std::string decode = c.judge ? Fill(c.judge, "", Quoted(file)) + " 2>/dev/null | " + kConvert + " -"
                                     : std::string(kConvert) + " " + Quoted(file);
  // Error output is thrown away here because the text would mix with raw pixel bytes. In a pipe
  // the status is that of the last program, so a judge that fails is noticed by convert getting no
  // picture.
  const std::string judged = RunCommand(decode + " -auto-orient -depth 8 rgba:- 2>/dev/null", &status);
  ASSERT_EQ(status, 0);
  bool ok = false;
  const DecodedImage ours = ReadOurs(file, error, ok);
  ASSERT_TRUE(ok) << error;
  ASSERT_EQ(ours.width, s.width);
  ASSERT_EQ(ours.height, s.height);
  const Bytes got = AsRgba(ours);
  // The loop below indexes both buffers with one counter, so their sizes must agree first: 37 * 11
  // * 4 = 1628 bytes.
  ASSERT_EQ(got.size(), judged.size());
  int worst = 0;
  size_t worstAt = 0;
  for (size_t i = 0; i < got.size(); ++i) {
    // The cast to uint8_t comes first because char may be signed: a byte of 255 would otherwise
    // count as -1 and differ from our 255 by 256.
    const int d = std::abs(int(got[i]) - int(uint8_t(judged[i])));
    // Only the largest difference is kept, so a wrong file gives one message with its worst pixel
    // and channel instead of up to 1628 messages.
    if (d > worst) worst = d, worstAt = i;
  }
  EXPECT_LE(worst, c.tolerance) << "pixel " << worstAt / 4 << " channel " << worstAt % 4 << ": ours "
                                << int(got[worstAt]) << ", the tool's " << int(uint8_t(judged[worstAt]));
}

TEST(SimplePictures, FilesOfOutsideToolsOpenToThePixelsTheyDecode) {
  // ImageMagick judges the netpbm files too, so without it the whole test is skipped, whereas
  // without netpbm only the netpbm cases are.
  if (!Exists(kConvert)) GTEST_SKIP() << "ImageMagick (convert) is not installed";
  // These three programs stand for the whole package; others that the table uses, such as pamdepth
  // and pcxtoppm, are not looked for.
  const bool netpbm = Exists("/usr/bin/ppmtobmp") && Exists("/usr/bin/ppmtopcx") && Exists("/usr/bin/ppmtotga");
  // The two numbers after the extension are a header offset and its expected byte. In a BMP 14 is
  // the header size, 28 the bits a pixel and 30 the compression; in a PCX 3 is the bits and 65 the
  // planes; in a TGA 2 is the type, 16 the bits and 17 the descriptor, where 0x20 means rows from
  // the top; in a PPM or PGM 1 is the digit after the P. The alpha cases use 0, a half and 1 by
  // column, so that a reader which ignores alpha fails.
  const ToolCase cases[] = {
      {"IM BMP 1-bit", 2, "convert %s -type Palette -compress None BMP3:%o", ".bmp", 28, 1, 0},
      {"IM BMP 4-bit", 16, "convert %s -type Palette -compress None BMP3:%o", ".bmp", 28, 4, 0},
      {"IM BMP 8-bit", 200, "convert %s -type Palette -compress None BMP3:%o", ".bmp", 28, 8, 0},
      {"IM BMP RLE8", 200, "convert %s -type Palette -compress RLE BMP3:%o", ".bmp", 30, 1, 0},
      {"IM BMP 24-bit", 200, "convert %s -type TrueColor BMP3:%o", ".bmp", 28, 24, 0},
      {"IM BMP 24-bit V5 header", 200, "convert %s -type TrueColor BMP:%o", ".bmp", 14, 124, 0},
      {"IM BMP 32-bit alpha", 200,
       "convert %s -alpha set -channel A -fx '(i%3)/2' +channel -type TrueColorAlpha BMP:%o", ".bmp", 28, 32, 0},
      {"IM BMP 16-bit 555", 200, "convert %s -define bmp:subtype=RGB555 BMP:%o", ".bmp", 28, 16, 1},
      {"IM BMP 16-bit 565", 200, "convert %s -define bmp:subtype=RGB565 BMP:%o", ".bmp", 28, 16, 1},
      {"IM PCX 24-bit", 200, "convert %s -type TrueColor PCX:%o", ".pcx", 65, 3, 0},
      {"IM PCX 256 colours", 200, "convert %s -type Palette PCX:%o", ".pcx", 65, 1, 0},
      {"IM TGA", 200, "convert %s -type TrueColor TGA:%o", ".tga", 2, 2, 0},
      {"IM TGA RLE", 200, "convert %s -type TrueColor -compress RLE TGA:%o", ".tga", 2, 10, 0},
      {"IM TGA top-left", 200, "convert %s -type TrueColor -orient TopLeft TGA:%o", ".tga", 17, 0x20, 0},
      {"IM TGA colour map", 200, "convert %s -type Palette TGA:%o", ".tga", 2, 1, 0},
      {"IM TGA colour map RLE", 200, "convert %s -type Palette -compress RLE TGA:%o", ".tga", 2, 9, 0},
      {"IM TGA grey", 200, "convert %s -type Grayscale TGA:%o", ".tga", 2, 3, 0},
      {"IM TGA grey RLE", 200, "convert %s -type Grayscale -compress RLE TGA:%o", ".tga", 2, 11, 0},
      {"IM TGA 32-bit alpha", 200,
       "convert %s -alpha set -channel A -fx '(i%3)/2' +channel -type TrueColorAlpha TGA:%o", ".tga", 16, 32, 0},
      {"IM PPM", 200, "convert %s PPM:%o", ".ppm", 1, '6', 0},
      {"IM PGM", 200, "convert %s -colorspace Gray PGM:%o", ".pgm", 1, '5', 0},
      {"netpbm BMP 1-bit", 2, "ppmtobmp -bpp=1 %s > %o", ".bmp", 28, 1, 0},
      {"netpbm BMP 4-bit", 16, "ppmtobmp -bpp=4 %s > %o", ".bmp", 28, 4, 0},
      {"netpbm BMP 8-bit", 200, "ppmtobmp -bpp=8 %s > %o", ".bmp", 28, 8, 0},
      {"netpbm BMP 24-bit", 200, "ppmtobmp -bpp=24 %s > %o", ".bmp", 28, 24, 0},
      // ImageMagick shows a 1-bit, 1-plane PCX in black and white whatever
      // colours its header gives; netpbm's decoder takes the header's.
      {"netpbm PCX 1 bit 1 plane", 2, "ppmtopcx %s > %o", ".pcx", 3, 1, 0, "pcxtoppm %o"},
      {"netpbm PCX 1 bit 4 planes", 16, "ppmtopcx %s > %o", ".pcx", 65, 4, 0},
      {"netpbm PCX 8-bit", 200, "ppmtopcx -8bit %s > %o", ".pcx", 3, 8, 0},
      {"netpbm PCX 24-bit", 200, "ppmtopcx -24bit %s > %o", ".pcx", 65, 3, 0},
      {"netpbm TGA colour map", 200, "ppmtotga -cmap %s > %o", ".tga", 2, 9, 0},
      {"netpbm TGA colour map plain", 200, "ppmtotga -cmap -norle %s > %o", ".tga", 2, 1, 0},
      {"netpbm TGA RGB", 200, "ppmtotga -rgb %s > %o", ".tga", 2, 10, 0},
      {"netpbm TGA RGB plain", 200, "ppmtotga -rgb -norle %s > %o", ".tga", 2, 2, 0},
      {"netpbm PPM maxval 15", 200, "pamdepth 15 %s > %o", ".pnm", 1, '6', 1},
      {"netpbm PGM maxval 100", 200, "ppmtopgm %s | pamdepth 100 > %o", ".pgm", 1, '5', 1},
  };
  TempFolder dir("tool_pictures");
  int index = 0;
  for (const ToolCase& c : cases) {
    const bool isNetpbm = std::string(c.name).rfind("netpbm", 0) == 0;
    // The index moves on only for cases that run, which is enough, since it serves just to keep
    // file names apart.
    if (!isNetpbm || netpbm) CheckToolFile(c, dir, index++);
  }
}

// ---------------------------------------------------------------------------
// Our files, decoded by Pillow and ImageMagick.

std::vector<json::Value> DescribeWithPillow(const std::vector<std::filesystem::path>& files) {
  // One Python process describes all files in a single array, in the order of the arguments; the
  // caller depends on that order to match entry i with file i.
  std::string command = std::string(kPython) + " " + QRL_SOURCE_DIR + "/export/tests/pillow_pixels.py";
  for (const auto& f : files) command += " " + Quoted(f);
  // Error output is joined in, so a Python traceback makes the parse fail and is then printed with
  // the failure.
  const std::string text = RunCommand(command + " 2>&1");
  json::Value v;
  EXPECT_TRUE(json::Parse(text, v)) << text;
  // Gives one entry for each file even after a failed parse or a short answer, so the caller can
  // index by file without checking.
  v.items.resize(files.size());
  return v.items;
}

// Turns the wanted bytes into the hexadecimal text that the script's answers are compared with; it
// also keeps failure messages readable.
std::string Hex(const Bytes& b) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (uint8_t v : b) s += digits[v >> 4], s += digits[v & 15];
  return s;
}

TEST(SimplePictures, OurFilesDecodeInPillowAndImageMagickToWhatWeWrote) {
  // Finding Python isn't enough, as it may lack Pillow. The one-line import prints 1 on success,
  // and any other text, such as an import error, counts as no Pillow.
  const bool pillow = Exists(kPython) && RunCommand(std::string(kPython) + " -c 'import PIL; print(1)' 2>&1") == "1\n";
  if (!pillow && !Exists(kConvert)) GTEST_SKIP() << "neither Pillow nor ImageMagick is installed";
  TempFolder dir("our_pictures");
  struct Picture {
    std::string name;
    Source s;
  };
  std::vector<Picture> pictures;
  pictures.push_back({"mixed", MakeSource(200)});
  // Long runs (past 63 and 128), the colour numbers of 0xC0 and more that a
  // PCX must escape, an odd width and numbers past a short palette.
  Source runs;
  // 301 is odd and no multiple of 4, so a PCX line gets one byte of padding and a BMP row three.
  runs.width = 301;
  runs.height = 5;
  runs.palette = MakeSource(250).palette;
  // Row 0 is one long run of a value that looks like a PCX run code. Row 1 has 200 sevens, then
  // single values from 200 through 255 and on from 0. Row 2 is 255 throughout, past the palette of
  // 250 colours. The other rows hold runs of three.
  for (int y = 0; y < runs.height; ++y)
    for (int x = 0; x < runs.width; ++x)
      runs.numbers.push_back(uint8_t(y == 0 ? 0xC5 : y == 1 ? (x < 200 ? 7 : x % 256) : y == 2 ? 255 : (x / 3) % 256));
  pictures.push_back({"runs", runs});
  const char* const extensions[] = {".bmp", ".pcx", ".tga", ".ppm", ".pgm", ".pnm"};
  std::vector<std::filesystem::path> files;
  // These lists grow in step with `files`: entry i of each belongs to file i, so whatever adds a
  // file must add to all three.
  std::vector<Bytes> wantIndices, wantRgb, wantGrey;
  for (const Picture& p : pictures) {
    Bytes rgb, grey;
    for (uint8_t n : p.s.numbers) {
      // A number past the palette is expected as black, which is what the writers must store for
      // the colours the picture doesn't have.
      const Rgb c = n < p.s.palette.size() ? p.s.palette[n] : Rgb{};
      rgb.insert(rgb.end(), {c.r, c.g, c.b});
      // The weights add up to 1000 and the 500 rounds to the nearest value: pure red gives (255 *
      // 299 + 500) / 1000 = 76.
      grey.push_back(uint8_t((c.g * 587 + c.r * 299 + c.b * 114 + 500) / 1000));
    }
    for (const char* ext : extensions) {
      Bytes out;
      std::string error;
      ASSERT_TRUE(WriteSimplePicture(ext, p.s.width, p.s.height, p.s.numbers, p.s.palette, out, error)) << error;
      files.push_back(dir / (p.name + ext));
      WriteBytes(files.back(), out);
      wantIndices.push_back(p.s.numbers);
      wantRgb.push_back(rgb);
      wantGrey.push_back(grey);
    }
  }
  if (pillow) {
    const auto seen = DescribeWithPillow(files);
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i].filename().string() + " in Pillow");
      ASSERT_EQ(seen[i].GetString("error", ""), "");
      const std::string ext = files[i].extension().string();
      if (ext == ".pgm") {
        EXPECT_EQ(seen[i].GetString("mode", ""), "L");
        Bytes rgb;
        // The script reports colours as three channels even for a grey file, so each grey value is
        // repeated three times.
        for (uint8_t g : wantGrey[i]) rgb.insert(rgb.end(), {g, g, g});
        EXPECT_EQ(seen[i].GetString("rgb", ""), Hex(rgb));
      } else {
        // A PPM holds no palette, and .pnm is written in colour like .ppm, so for these two just
        // the colours can be compared.
        if (ext != ".ppm" && ext != ".pnm") {
          EXPECT_EQ(seen[i].GetString("mode", ""), "P");
          EXPECT_EQ(seen[i].GetString("indices", ""), Hex(wantIndices[i]));
        }
        EXPECT_EQ(seen[i].GetString("rgb", ""), Hex(wantRgb[i]));
      }
    }
  }
  if (Exists(kConvert)) {
    for (size_t i = 0; i < files.size(); ++i) {
      SCOPED_TRACE(files[i].filename().string() + " in ImageMagick");
      const std::string ext = files[i].extension().string();
      int status = 0;
      // Error output joins the pixels here, so even a warning from a run that ends with status 0
      // makes the comparison fail.
      const std::string got = RunCommand(std::string(kConvert) + " " + Quoted(files[i]) + " -depth 8 rgb:- 2>&1", &status);
      ASSERT_EQ(status, 0) << got;
      Bytes want = wantRgb[i];
      if (ext == ".pgm") {
        want.clear();
        for (uint8_t g : wantGrey[i]) want.insert(want.end(), {g, g, g});
      }
      EXPECT_EQ(Hex(Bytes(got.begin(), got.end())), Hex(want));
    }
  }
}

// ---------------------------------------------------------------------------
// Variants and the exact bytes of our files.

// A BMP with a 40-byte header (or `infoSize`), the palette right after it.
struct BmpSpec {
  int32_t width = 2, height = 2;
  uint16_t bits = 8;
  // `used` is the header's colour count; 0 stands for the full palette of the depth, 256 at 8
  // bits. A larger `infoSize` moves the palette and the pixels back by as much.
  uint32_t compression = 0, used = 0, infoSize = 40;
  Bytes palette;  // blue, green, red, 0 each
  // Rows as stored: each padded to four bytes by the test itself, and the bottom row first unless
  // the height is negative.
  Bytes pixels;
  std::vector<uint32_t> masks;  // red, green, blue and maybe alpha, at 54

  Bytes File() const {
    // The buffer may start shorter than the fields below need: with an `infoSize` of 20 it has 34
    // bytes, and setting the field at 46 stretches it to 50.
    Bytes b(14 + infoSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    Put32(b, 14, infoSize);
    Put32(b, 18, uint32_t(width));
    Put32(b, 22, uint32_t(height));
    Put16(b, 26, 1);
    Put16(b, 28, bits);
    Put32(b, 30, compression);
    Put32(b, 46, used);
    // After a 40-byte header the masks lie behind it and lengthen the file to 66 bytes for three
    // of them; in a 56-byte header all four fall inside it, at 54 to 69.
    for (size_t i = 0; i < masks.size(); ++i) Put32(b, 54 + 4 * i, masks[i]);
    b.resize(std::max<size_t>(b.size(), 14 + infoSize));
    b.insert(b.end(), palette.begin(), palette.end());
    // The place of the pixels is taken from the size at this moment, so it must be set after the
    // palette and before the pixels are added. With 256 colours it is 54 + 1024 = 1078.
    Put32(b, 10, uint32_t(b.size()));
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
  }
};

// Entry i is the grey i, so a colour read back tells which palette entry it came from.
Bytes Greys(int count) {
  Bytes p;
  for (int i = 0; i < count; ++i) p.insert(p.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
  return p;
}

DecodedImage Read(const std::string& extension, const Bytes& bytes, std::string& error, bool& ok) {
  // 16384 is the limit on each side that the size sentence quotes; the reader takes it from the
  // picture passed in, so it must be set before the read.
  DecodedImage p = DecodedImage::Prepared(16384);
  ok = ReadSimplePicture(bytes, extension, p, error);
  return p;
}

TEST(SimplePictures, BmpRowOrderPaletteSizeAndBitFields) {
  std::string error;
  bool ok;
  // Rows from the bottom, or from the top with a negative height.
  BmpSpec rows;
  rows.palette = Greys(256);
  // Two pixels and two bytes of padding a row. The first stored row, 1 2, is the bottom one, so
  // the picture reads 3 4 1 2 from the top.
  rows.pixels = {1, 2, 0, 0, 3, 4, 0, 0};
  DecodedImage p = Read(".bmp", rows.File(), error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.indices, (Bytes{3, 4, 1, 2}));
  EXPECT_EQ(p.palette.size(), 256u);
  // The same bytes with a height of -2 keep their stored order. The palette shrinks to 16 entries
  // along with the header's count, which moves the pixels forward.
  rows.height = -2;
  rows.used = 16;
  rows.palette = Greys(16);
  p = Read(".bmp", rows.File(), error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.indices, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(p.palette.size(), 16u);

  // 2 bits a pixel, the top two bits first.
  BmpSpec two;
  two.width = 5;
  two.height = 1;
  two.bits = 2;
  two.palette = Greys(4);
  // The first byte splits into 0, 1, 2, 3, and the top two bits of the second give 2. Ten bits
  // take two bytes, and the two zeros pad the row to four.
  two.pixels = {0b00011011, 0b10000000, 0, 0};
  p = Read(".bmp", two.File(), error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.indices, (Bytes{0, 1, 2, 3, 2}));

  // 16 bits without bit fields is 5-5-5: 0x7FFF is white, alpha 255.
  BmpSpec sixteen;
  sixteen.width = 2;
  sixteen.height = 1;
  sixteen.bits = 16;
  // The second pixel is 0x801F: blue is 31, and the set top bit belongs to no colour, so it must
  // change neither the colours nor alpha.
  sixteen.pixels = {0xFF, 0x7F, 0x1F, 0x80};
  p = Read(".bmp", sixteen.File(), error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.rgba, (std::vector<uint32_t>{0xFFFFFFFFu, PackRgba(0, 0, 255, 255)}));

  // 32 bits: without bit fields alpha is 255; with them and a 56-byte header
  // the alpha mask is read; with a 40-byte header there is no alpha mask.
  BmpSpec wide;
  wide.width = 1;
  wide.height = 1;
  wide.bits = 32;
  // Without masks the order is blue, green, red and an unused byte, so 0x40 is ignored and alpha
  // becomes 255.
  wide.pixels = {0x10, 0x20, 0x30, 0x40};
  p = Read(".bmp", wide.File(), error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.rgba, (std::vector<uint32_t>{PackRgba(0x30, 0x20, 0x10, 255)}));
  wide.compression = 3;
  wide.infoSize = 56;
  // These masks put red in the low byte, the reverse of the usual order, so a reader that skips
  // the masks would swap red and blue.
  wide.masks = {0xFF, 0xFF00, 0xFF0000, 0xFF000000};
  p = Read(".bmp", wide.File(), error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.rgba, (std::vector<uint32_t>{PackRgba(0x10, 0x20, 0x30, 0x40)}));
  wide.infoSize = 40;
  wide.masks = {0xFF, 0xFF00, 0xFF0000};
  p = Read(".bmp", wide.File(), error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.rgba, (std::vector<uint32_t>{PackRgba(0x10, 0x20, 0x30, 255)}));
  // A 4-bit mask widens by value x 255 / 15.
  wide.masks = {0xF0, 0, 0x0F};
  // The pixel is 0x40302010. The red mask cuts out 1, which widens to 255 / 15 = 17; the blue mask
  // cuts out 0; and green, whose mask is empty, is expected at full strength, 255.
  p = Read(".bmp", wide.File(), error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.rgba, (std::vector<uint32_t>{PackRgba(17, 255, 0, 255)}));
}

TEST(SimplePictures, BmpRunLengthDataStopsAtDamageWithoutFailing) {
  struct Case {
    const char* name;
    int32_t width, height;
    // Pairs of count and value. A count of 0 starts a code: 0 ends the line, 1 ends the picture, 2
    // moves right and up by the next two bytes, and 3 or more copies that many bytes, padded to an
    // even number.
    Bytes data;
    Bytes want;  // picture rows from the top
  };
  // Pixels that no run reaches stay 0. In the first case the bottom row gets 5 5 and a line end,
  // then the top row 6 6 6, so from the top it reads 6 6 6 5 5 0. In the move case the 9 lands one
  // column right and one row up, in the top row.
  const Case cases[] = {
      {"runs and end of line", 3, 2, {2, 5, 0, 0, 3, 6, 0, 1}, {6, 6, 6, 5, 5, 0}},
      {"a run past the width is cut", 3, 2, {9, 7, 0, 0, 1, 8}, {8, 0, 0, 7, 7, 7}},
      {"no end of picture", 3, 1, {1, 4}, {4, 0, 0}},
      {"literal with padding", 3, 1, {0, 3, 1, 2, 3, 0, 0, 1}, {1, 2, 3}},
      {"literal past the width", 2, 1, {0, 3, 1, 2, 3, 0, 1, 9}, {1, 2}},
      {"literal past the file's end", 4, 1, {0, 5, 1, 2}, {1, 2, 0, 0}},
      {"a move", 3, 2, {0, 2, 1, 1, 1, 9}, {0, 9, 0, 0, 0, 0}},
      {"a move cut short", 3, 1, {1, 3, 0, 2, 1}, {3, 0, 0}},
      {"a move past the picture", 3, 1, {0, 2, 200, 200, 1, 9}, {0, 0, 0}},
      {"an odd byte at the end", 3, 1, {2, 4, 0}, {4, 4, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BmpSpec s;
    s.width = c.width;
    s.height = c.height;
    s.compression = 1;
    s.palette = Greys(256);
    s.pixels = c.data;
    std::string error;
    bool ok;
    const DecodedImage p = Read(".bmp", s.File(), error, ok);
    // Damaged run data must still open: what was decoded before the damage is kept, so an error
    // here is a failure in all of these cases.
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(p.indices, c.want);
  }
}

// A PCX header with the given layout; the data follows at 128.
Bytes PcxFile(int width, int height, uint8_t bits, uint8_t planes, uint16_t lineBytes, uint8_t encoding,
              const Bytes& data) {
  Bytes b(128, 0);
  b[0] = 10;
  b[1] = 5;
  b[2] = encoding;
  b[3] = bits;
  // The header stores the last column and row, not the size, and the first ones stay 0. A width of
  // 65536 is thus the largest that can be written, as 65535.
  Put16(b, 8, uint32_t(width - 1));
  Put16(b, 10, uint32_t(height - 1));
  // Colour n of the header palette is (15n, 15n + 5, 15n + 10), so colour 1 is (15, 20, 25). The
  // last byte is 235, so nothing wraps.
  for (int i = 0; i < 48; ++i) b[16 + size_t(i)] = uint8_t(i * 5);
  b[65] = planes;
  // The bytes a line are given apart from the width, so a test can make lines that are padded, too
  // short or empty.
  Put16(b, 66, lineBytes);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A TGA header; the identification field, map and data follow.
Bytes TgaFile(uint8_t type, int width, int height, uint8_t bits, uint8_t descriptor, const Bytes& map,
              uint16_t first, uint16_t length, uint8_t entryBits, const Bytes& data, uint8_t idLength = 0) {
  Bytes b(18, 0);
  b[0] = idLength;
  // The flag for a colour map follows from `length`, so a type 1 file made without a map also says
  // in its header that it has none.
  b[1] = length ? 1 : 0;
  b[2] = type;
  // `first` is the colour number of the first stored entry; the numbers below it have no bytes in
  // the file.
  Put16(b, 3, first);
  Put16(b, 5, length);
  b[7] = entryBits;
  Put16(b, 12, uint32_t(width));
  Put16(b, 14, uint32_t(height));
  b[16] = bits;
  b[17] = descriptor;
  // The identification field lies between header and map, so a reader that doesn't skip it takes
  // these letters for map or pixel data.
  b.insert(b.end(), idLength, 'x');
  b.insert(b.end(), map.begin(), map.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

TEST(SimplePictures, PcxTgaAndPnmVariants) {
  std::string error;
  bool ok;
  // PCX, 1 bit in 1 plane: the first two colours of the header palette.
  DecodedImage p = Read(".pcx", PcxFile(10, 1, 1, 1, 2, 1, {0b10100000, 0b01000000}), error, ok);
  // Pixels 0 and 2 are set in the first byte and pixel 9 in the second. Both bytes are below 0xC0,
  // so the run-length decoder takes them as plain values.
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.palette, (std::vector<Rgb>{Rgb{0, 5, 10}, Rgb{15, 20, 25}}));
  EXPECT_EQ(p.indices, (Bytes{1, 0, 1, 0, 0, 0, 0, 0, 0, 1}));
  // 1 bit in 3 planes: bit p of a number from plane p.
  p = Read(".pcx", PcxFile(2, 1, 1, 3, 1, 0, {0b10000000, 0b11000000, 0b01000000}), error, ok);
  // The planes hold 10, 11 and 01. Pixel 0 is 1 + 2 = 3, pixel 1 is 2 + 4 = 6, and three planes
  // give 2^3 = 8 colours.
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.palette.size(), 8u);
  EXPECT_EQ(p.indices, (Bytes{3, 6}));
  // 8 bits in 1 plane: a run over the line's end, the palette after 12, or a
  // grey ramp without it.
  Bytes data = {0xC4, 9, 0xC1, 0xC7};
  // The data yields five values, four 9s and one escaped 0xC7, for six pixels, so the sixth is
  // read from the byte that follows.
  Bytes withPalette = data;
  withPalette.push_back(12);
  for (int i = 0; i < 768; ++i) withPalette.push_back(uint8_t(i / 3));
  p = Read(".pcx", PcxFile(3, 2, 8, 1, 3, 1, withPalette), error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.indices, (Bytes{9, 9, 9, 9, 0xC7, 12}));  // the last from the palette's marker
  EXPECT_EQ(p.palette[0xC7], (Rgb{0xC7, 0xC7, 0xC7}));
  Bytes noMarker = withPalette;
  noMarker[4] = 11;
  // The entries are all 1, so a reader that used the palette in spite of the wrong marker would
  // give (1, 1, 1) and not the ramp's (200, 200, 200).
  for (int i = 5; i < 5 + 768; ++i) noMarker[size_t(i)] = 1;
  p = Read(".pcx", PcxFile(3, 2, 8, 1, 3, 1, noMarker), error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.palette[200], (Rgb{200, 200, 200}));
  // 8 bits in 4 planes: red, green, blue, alpha.
  p = Read(".pcx", PcxFile(1, 1, 8, 4, 1, 0, {1, 2, 3, 4}), error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.rgba, (std::vector<uint32_t>{PackRgba(1, 2, 3, 4)}));

  // TGA: a colour map from entry 16 with 16 entries gives 32 colours, the
  // first 16 black; 15-bit entries widen by x 255 / 31.
  Bytes map;
  // Little-endian 0x7C00 + i: the top five colour bits are red, the lowest five blue. Entry 31 of
  // the map has blue 15, and 15 * 255 / 31 is cut to 123.
  for (int i = 0; i < 16; ++i) map.insert(map.end(), {uint8_t(i), 0x7C});  // red 31, blue i
  // The last argument puts three identification bytes before the map, which the reader has to step
  // over.
  p = Read(".tga", TgaFile(1, 2, 1, 8, 0, map, 16, 16, 16, {16, 31}, 3), error, ok);
  ASSERT_TRUE(ok) << error;
  ASSERT_EQ(p.palette.size(), 32u);
  EXPECT_EQ(p.palette[15], (Rgb{0, 0, 0}));
  EXPECT_EQ(p.palette[16], (Rgb{255, 0, 0}));
  EXPECT_EQ(p.palette[31], (Rgb{255, 0, 123}));
  EXPECT_EQ(p.indices, (Bytes{16, 31}));
  // Type 11: run-length grey, rows from the bottom; a repeat packet crossing
  // rows.
  p = Read(".tga", TgaFile(11, 2, 2, 8, 0, {}, 0, 0, 0, {0x82, 50, 0x00, 60}), error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.rgba, (std::vector<uint32_t>{PackRgba(50, 50, 50, 255), PackRgba(60, 60, 60, 255),
                                           PackRgba(50, 50, 50, 255), PackRgba(50, 50, 50, 255)}));
  // 16-bit true colour (the top bit unused) and 32-bit with alpha, from the top.
  p = Read(".tga", TgaFile(2, 1, 1, 16, 0x20, {}, 0, 0, 0, {0x1F, 0x80}), error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.rgba, (std::vector<uint32_t>{PackRgba(0, 0, 255, 255)}));
  // Bit 0x20 of the descriptor puts the first row at the top, and its low four bits state 8 bits
  // of alpha. The four bytes of a pixel are blue, green, red, alpha.
  p = Read(".tga", TgaFile(2, 2, 1, 32, 0x28, {}, 0, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}), error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.rgba, (std::vector<uint32_t>{PackRgba(3, 2, 1, 4), PackRgba(7, 6, 5, 8)}));

  // PPM with a comment before the width; PGM 128 stays 128; largest value 100.
  const std::string ppm = "P6\n# made by hand\n2 2\n255\n";
  Bytes file(ppm.begin(), ppm.end());
  for (int i = 0; i < 12; ++i) file.push_back(uint8_t(i * 20));
  p = Read(".ppm", file, error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.width, 2);
  // Pixel 3 takes samples 9, 10 and 11, which are 180, 200 and 220. A comment line counted as part
  // of the data would shift them.
  EXPECT_EQ(p.rgba[3], PackRgba(180, 200, 220, 255));
  const std::string pgm = "P5 1 2 100\n";
  file.assign(pgm.begin(), pgm.end());
  file.insert(file.end(), {50, 100});
  p = Read(".pnm", file, error, ok);
  ASSERT_TRUE(ok) << error;
  // 50 * 255 / 100 is 127.5, cut to 127 and not rounded up.
  EXPECT_EQ(p.rgba, (std::vector<uint32_t>{PackRgba(127, 127, 127, 255), 0xFFFFFFFFu}));
  file = {'P', '5', ' ', '1', ' ', '1', ' ', '2', '5', '5', '\n', 128};
  p = Read(".pgm", file, error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.rgba, (std::vector<uint32_t>{PackRgba(128, 128, 128, 255)}));
}

TEST(SimplePictures, WrittenBytesAndPackets) {
  const std::vector<Rgb> palette = {Rgb{255, 0, 0}, Rgb{0, 255, 0}, Rgb{1, 2, 3}, Rgb{9, 9, 9}};
  Bytes out;
  ASSERT_TRUE(WriteBmp(3, 1, {1, 2, 3}, palette, out));
  // 54 header bytes, 256 palette entries of four bytes and a row of three padded to four: the
  // palette is written in full although four colours were given.
  ASSERT_EQ(out.size(), 1082u);
  EXPECT_EQ(Bytes(out.begin() + 54, out.begin() + 62), (Bytes{0, 0, 255, 0, 0, 255, 0, 0}));
  EXPECT_EQ(Bytes(out.begin() + 1078, out.end()), (Bytes{1, 2, 3, 0}));

  out.clear();
  ASSERT_TRUE(WritePcx(3, 1, {1, 0xC0, 0xC0}, palette, out));
  EXPECT_EQ(out[66], 4);  // bytes a line
  // The 1 stands as it is, the two 0xC0 become a run of two, and the line's padding byte is coded
  // like any pixel.
  EXPECT_EQ(Bytes(out.begin() + 128, out.end() - 769), (Bytes{1, 0xC2, 0xC0, 0}));
  EXPECT_EQ(out[out.size() - 769], 12);
  EXPECT_EQ(Bytes(out.end() - 768, out.end() - 762), (Bytes{255, 0, 0, 0, 255, 0}));
  // A run of 70 is a run of 63 and one of 7.
  out.clear();
  ASSERT_TRUE(WritePcx(70, 1, Bytes(70, 2), palette, out));
  // A run code holds its count in six bits, so 63 is the most: 0xFF is 0xC0 + 63 and 0xC7 is 0xC0
  // + 7.
  EXPECT_EQ(Bytes(out.begin() + 128, out.end() - 769), (Bytes{0xFF, 2, 0xC7, 2}));

  out.clear();
  ASSERT_TRUE(WriteTga(7, 1, {5, 5, 5, 1, 2, 3, 3}, palette, out));
  // A packet's first byte is its count less one, with the top bit set for a repeat: 0x82 is three
  // 5s, 0x01 two plain values, 0x81 two 3s.
  EXPECT_EQ(Bytes(out.begin() + 18 + 768, out.end()), (Bytes{0x82, 5, 0x01, 1, 2, 0x81, 3}));
  EXPECT_EQ(Bytes(out.begin() + 18, out.begin() + 21), (Bytes{0, 0, 255}));
  // Packets stop at 128 values and at a row's end.
  Bytes numbers(130, 4);
  for (int i = 0; i < 130; ++i) numbers.push_back(uint8_t(i));
  out.clear();
  ASSERT_TRUE(WriteTga(130, 2, numbers, palette, out));
  // The row of 130 fours gives repeats of 128 and 2. The row from 0 to 129 gives plain packets of
  // 128 and 2 values, with first bytes 127 and 1.
  Bytes want = {0xFF, 4, 0x81, 4, 127};
  for (int i = 0; i < 128; ++i) want.push_back(uint8_t(i));
  want.insert(want.end(), {1, 128, 129});
  EXPECT_EQ(Bytes(out.begin() + 18 + 768, out.end()), want);

  std::string error;
  out.clear();
  ASSERT_TRUE(WriteSimplePicture(".pgm", 2, 1, {0, 9}, palette, out, error));
  // Red becomes grey 76, and number 9, past the four colours, becomes black.
  EXPECT_EQ(std::string(out.begin(), out.end()), std::string("P5\n2 1\n255\n") + char(76) + char(0));
  out.clear();
  ASSERT_TRUE(WriteSimplePicture(".ppm", 1, 1, {2}, palette, out, error));
  EXPECT_EQ(std::string(out.begin(), out.end()), std::string("P6\n1 1\n255\n\1\2\3"));

  // Too few numbers for the size are refused like an empty picture. The extension must be lower
  // case here, unlike for the reader that takes a path.
  const struct {
    const char* extension;
    int32_t width, height;
    size_t numbers;
    const char* error;
  } refusals[] = {
      {".bmp", 0, 1, 0, "Nothing to save."},
      {".tga", 2, 2, 3, "Nothing to save."},
      {".gif", 1, 1, 1, "Not a built-in format."},
      {".BMP", 1, 1, 1, "Not a built-in format."},
  };
  for (const auto& r : refusals) {
    error.clear();
    out.clear();
    EXPECT_FALSE(WriteSimplePicture(r.extension, r.width, r.height, Bytes(r.numbers, 0), palette, out, error));
    EXPECT_EQ(error, r.error) << r.extension;
  }
}

// The run-length rules written plainly, one value at a time.
Bytes PlainPcxRows(const Bytes& numbers, size_t width, size_t height) {
  // PCX lines have an even length. The zero added at the end is coded along with the row, so it
  // can lengthen a run of zeros that ends the row.
  const size_t lineBytes = width + (width & 1);
  Bytes out;
  for (size_t y = 0; y < height; ++y) {
    Bytes line(numbers.begin() + ptrdiff_t(y * width), numbers.begin() + ptrdiff_t((y + 1) * width));
    line.resize(lineBytes, 0);
    for (size_t i = 0; i < lineBytes;) {
      size_t n = 1;
      while (i + n < lineBytes && n < 63 && line[i + n] == line[i]) ++n;
      // A single value with both top bits set would be read as a run code, so it is written as a
      // run of one: 0xC5 becomes 0xC1 0xC5.
      if (n > 1 || (line[i] & 0xC0) == 0xC0) out.push_back(uint8_t(0xC0 + n));
      out.push_back(line[i]);
      i += n;
    }
  }
  return out;
}

Bytes PlainTgaRows(const Bytes& numbers, size_t width, size_t height) {
  Bytes out;
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = numbers.data() + y * width;
    for (size_t i = 0; i < width;) {
      // Two equal values are enough for a repeat packet, and the count stops at 128, the most that
      // seven bits can hold as count less one.
      size_t n = 1;
      while (i + n < width && n < 128 && row[i + n] == row[i]) ++n;
      if (n > 1) {
        out.insert(out.end(), {uint8_t(0x80 + n - 1), row[i]});
        i += n;
        continue;
      }
      // The value at i is known to differ from its neighbour, so the plain packet starts with it
      // and grows until a pair begins, 128 values are reached or the row ends. In 5 5 5 1 2 3 3 it
      // covers 1 and 2 and leaves the 3s to a repeat.
      size_t j = i + 1;
      while (j < width && j - i < 128 && !(j + 1 < width && row[j] == row[j + 1])) ++j;
      out.push_back(uint8_t(j - i - 1));
      out.insert(out.end(), row + i, row + j);
      i = j;
    }
  }
  return out;
}

TEST(SimplePictures, RunLengthCodersFollowTheRulesOnAnyRow) {
  // Rows of many widths whose values repeat with several chances, so that
  // runs and raw stretches start and end at every place of the coders'
  // sixteen-value steps, and the values of 0xC0 and more a PCX escapes.
  uint32_t seed = 99;
  // A fixed seed and wrapping 32-bit arithmetic give the same rows on every run, so a failure can
  // be repeated. The high half is used because the low bits of such a generator repeat after few
  // steps.
  auto next = [&] { return (seed = seed * 1664525u + 1013904223u) >> 16; };
  // The palette plays no part here, since the checks below compare just the coded rows.
  const std::vector<Rgb> palette(256, Rgb{1, 2, 3});
  for (size_t width : {1u, 2u, 3u, 15u, 16u, 17u, 18u, 31u, 33u, 63u, 64u, 127u, 128u, 129u, 130u, 255u, 300u, 1000u})
    for (unsigned repeat : {0u, 10u, 50u, 90u}) {
      const size_t height = 3;
      Bytes numbers(width * height);
      for (size_t i = 0; i < numbers.size(); ++i)
        numbers[i] = i > 0 && next() % 100 < repeat ? numbers[i - 1] : uint8_t(next() % (repeat == 90 ? 3 : 256));
      SCOPED_TRACE("width " + std::to_string(width) + ", repeats " + std::to_string(repeat) + "%");
      Bytes pcx, tga;
      ASSERT_TRUE(WritePcx(int32_t(width), int32_t(height), numbers, palette, pcx));
      ASSERT_TRUE(WriteTga(int32_t(width), int32_t(height), numbers, palette, tga));
      // A PCX ends with a marker and 768 palette bytes, so cutting 769 leaves the rows; a TGA has
      // its 18-byte header and 768 bytes of map in front. The match is byte for byte: a coder that
      // splits runs differently fails even if its file decodes.
      EXPECT_EQ(Bytes(pcx.begin() + 128, pcx.end() - 769), PlainPcxRows(numbers, width, height));
      EXPECT_EQ(Bytes(tga.begin() + 18 + 768, tga.end()), PlainTgaRows(numbers, width, height));
    }
  // The coders' largest files: a single value before each pair (four TGA
  // bytes for three values) and escaped values (two PCX bytes each).
  Bytes worst;
  // Groups of three: one value from 192 to 198, then a pair from 202 to 251. The ranges don't
  // meet, so no run crosses a group. A TGA spends two bytes on the single and two on the pair,
  // which for 1000 groups makes the 4000 checked below.
  for (int i = 0; i < 3000; ++i) worst.push_back(uint8_t(i % 3 == 0 ? 0xC0 + i % 7 : 0xC0 + (i / 3) % 50 + 10));
  Bytes pcx, tga;
  ASSERT_TRUE(WriteTga(3000, 1, worst, palette, tga));
  ASSERT_TRUE(WritePcx(3000, 1, worst, palette, pcx));
  EXPECT_EQ(tga.size(), 18u + 768u + 4000u);
  EXPECT_EQ(Bytes(tga.begin() + 18 + 768, tga.end()), PlainTgaRows(worst, 3000, 1));
  EXPECT_EQ(Bytes(pcx.begin() + 128, pcx.end() - 769), PlainPcxRows(worst, 3000, 1));
}

TEST(SimplePictures, TheBuiltInReaderGoesByTheExtensionInAnyCase) {
  TempFolder dir("builtin_ext");
  const std::vector<Rgb> palette = {Rgb{1, 2, 3}, Rgb{4, 5, 6}};
  Bytes tga;
  std::string error;
  ASSERT_TRUE(WriteSimplePicture(".tga", 2, 1, {1, 0}, palette, tga, error));
  WriteBytes(dir / "SHOUT.TGA", tga);
  bool ok;
  DecodedImage p = ReadOurs(dir / "SHOUT.TGA", error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_EQ(p.indices, (Bytes{1, 0}));
  EXPECT_EQ(p.palette[1], (Rgb{4, 5, 6}));
  // A file that cannot be read is no bytes: each reader's first sentence.
  p = ReadOurs(dir / "missing.pgm", error, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "Only binary PPM (P6) and PGM (P5) files are supported.");
  // A palette PNG: colour numbers, and the first entry with alpha below 128
  // as the see-through one.
  lodepng::State state;
  // LodePNG describes the input pixels and the file separately; both need the same palette for the
  // colour numbers to go through unchanged.
  for (LodePNGColorMode* mode : {&state.info_raw, &state.info_png.color}) {
    mode->colortype = LCT_PALETTE;
    mode->bitdepth = 8;
    // Alpha also serves as red, so the entries differ: number 2 has alpha 100 and number 3 has 0,
    // and both lie below 128.
    for (unsigned char alpha : {255, 200, 100, 0}) lodepng_palette_add(mode, alpha, 9, 9, alpha);
  }
  // Otherwise the encoder could choose another colour type or depth for so few colours, and the
  // file might not be an 8-bit palette picture.
  state.encoder.auto_convert = 0;
  std::vector<unsigned char> png;
  ASSERT_EQ(lodepng::encode(png, std::vector<unsigned char>{3, 2, 1, 0}, 2, 2, state), 0u);
  WriteBytes(dir / "clear.Png", Bytes(png.begin(), png.end()));
  p = ReadOurs(dir / "clear.Png", error, ok);
  ASSERT_TRUE(ok) << error;
  EXPECT_TRUE(p.isPalette);
  EXPECT_EQ(p.indices, (Bytes{3, 2, 1, 0}));
  EXPECT_EQ(p.seeThrough, 2);
  // Other kinds go to the extra reader, or are refused without one.
  const PictureReader before = ExtraPictureReader;
  ExtraPictureReader = nullptr;
  // The bytes are those of a valid TGA, so the refusal shows that the extension decides and not
  // the contents.
  WriteBytes(dir / "photo.jpg", tga);
  p = ReadOurs(dir / "photo.jpg", error, ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "Quorel can't read that kind of picture.");
  int32_t limitSeen = 0;
  ExtraPictureReader = [&](const std::filesystem::path&, DecodedImage& picture, std::string&) {
    // Records the limit that is already set when the extra reader is called, which shows that such
    // readers receive it too.
    limitSeen = picture.sizeLimit;
    return true;
  };
  p = ReadOurs(dir / "photo.jpg", error, ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(limitSeen, 16384);
  ExtraPictureReader = before;
  // The simple readers keep the caller's size limit.
  DecodedImage small = DecodedImage::Prepared(1);
  EXPECT_FALSE(ReadSimplePicture(tga, ".tga", small, error));
  EXPECT_EQ(error, "The picture is empty or too large (the most is 1 x 1).");
  // ReadSimplePicture handles no PNG itself; that kind is opened by ReadBuiltInPicture.
  EXPECT_FALSE(ReadSimplePicture(tga, ".png", small, error));
  EXPECT_EQ(error, "Not a built-in format.");
}

// ---------------------------------------------------------------------------
// Damaged files.

const std::set<std::string>& Sentences(const std::string& extension) {
  static const std::string size = "The picture is empty or too large (the most is 16384 x 16384).";
  // The sentences each reader may give. A new or reworded one must be entered here, or the damage
  // tests report it as a failure.
  static const std::map<std::string, std::set<std::string>> all = {
      {".bmp",
       {"That isn't a BMP file.", "This BMP's header isn't one Quorel knows.", size,
        "This BMP uses a kind of compression Quorel doesn't read.", "The BMP is incomplete.",
        "This BMP's colour depth isn't supported."}},
      {".pcx",
       {"That isn't a PCX file.", size, "The PCX file is incomplete.",
        "This PCX file's colour layout isn't supported."}},
      {".tga",
       {"That isn't a TGA file.", size, "This TGA file's kind isn't supported.",
        "This TGA file's colour depth isn't supported.", "The TGA file is incomplete."}},
      {".ppm",
       {"Only binary PPM (P6) and PGM (P5) files are supported.", size, "Only 8-bit PPM / PGM files are supported.",
        "The file is incomplete."}},
  };
  // The three PPM and PGM extensions share one set of sentences. Any other unknown extension makes
  // `at` throw, so a new format needs its own entry.
  return all.at(extension == ".pgm" || extension == ".pnm" ? ".ppm" : extension);
}

// A read of damaged bytes: one of the reader's sentences, or a picture whose
// pixels fill its size; never an allocation beyond the larger of the file's
// size and the picture's.
void ExpectSoundRead(const std::string& extension, const Bytes& bytes, const std::string& trace) {
  SCOPED_TRACE(trace);
  std::string error;
  bool ok;
  DecodedImage p;
  size_t largest;
  {
    // The watch lives just as long as the read, so what the test itself allocates before and after
    // isn't counted.
    testing::AllocationWatch watch;
    p = Read(extension, bytes, error, ok);
    largest = watch.Largest();
  }
  const size_t count = ok ? size_t(p.width) * size_t(p.height) : 0;
  // A refused file has a count of 0, so its size alone sets the limit. The 16384 x 16384 24-bit
  // BMP below has 62 bytes and may ask for 62 * 64 + 4096 = 8064 bytes at once, where its pixels
  // would take 1 GiB.
  EXPECT_LE(largest, std::max<size_t>(bytes.size() * 64, count * 4) + 4096);
  if (ok) {
    ASSERT_GT(count, 0u);
    EXPECT_EQ(p.isPalette ? p.indices.size() : p.rgba.size(), count);
    if (p.isPalette) {
      EXPECT_FALSE(p.palette.empty());
      EXPECT_LE(p.palette.size(), 256u);
    }
  } else {
    EXPECT_EQ(Sentences(extension).count(error), 1u) << error;
  }
}

TEST(SimplePictures, DamagedFilesGiveASentenceEach) {
  // Every file cut short at every length.
  const Source s = MakeSource(200);
  std::vector<std::pair<std::string, Bytes>> samples;
  for (const char* ext : {".bmp", ".pcx", ".tga", ".ppm", ".pgm"}) {
    Bytes out;
    std::string error;
    // The source holds 407 numbers and 9 x 4 needs 36; more than enough is accepted, and the small
    // size keeps the number of cuts below low.
    ASSERT_TRUE(WriteSimplePicture(ext, 9, 4, s.numbers, s.palette, out, error));
    samples.push_back({ext, out});
  }
  BmpSpec rle;
  rle.width = 6;
  rle.height = 3;
  rle.compression = 1;
  rle.palette = Greys(256);
  // A run, a padded literal of three, a line end, a move, a run longer than the row and an odd
  // byte, so the cuts fall inside each kind of code.
  rle.pixels = {3, 1, 0, 3, 4, 5, 6, 0, 0, 0, 0, 2, 1, 1, 9, 0, 1};
  samples.push_back({".bmp", rle.File()});
  BmpSpec bits;
  bits.width = 3;
  bits.height = 2;
  bits.bits = 32;
  bits.compression = 3;
  bits.infoSize = 56;
  bits.masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  bits.pixels = Bytes(24, 0x55);
  samples.push_back({".bmp", bits.File()});
  // Three packets of two pixels in rows of three, so the plain packet in the middle crosses from
  // one row to the next.
  samples.push_back({".tga", TgaFile(10, 3, 2, 24, 0, {}, 0, 0, 0, {0x81, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0x81, 0, 0, 0})});
  samples.push_back({".pcx", PcxFile(4, 2, 8, 3, 4, 1, Bytes(24, 0x07))});
  for (const auto& [ext, bytes] : samples)
    for (size_t n = 0; n < bytes.size(); ++n)
      ExpectSoundRead(ext, Bytes(bytes.begin(), bytes.begin() + ptrdiff_t(n)), ext + " cut to " + std::to_string(n));

  // Hostile headers, each with the sentence it must give.
  auto bmp = [](auto change) {
    BmpSpec b;
    b.palette = Greys(256);
    b.pixels = Bytes(8, 1);
    change(b);
    return b.File();
  };
  Bytes hugeUsed = bmp([](BmpSpec&) {});
  Put32(hugeUsed, 46, 0xFFFFFFFFu);
  Bytes pastFile = bmp([](BmpSpec&) {});
  // File() works out the place of the pixels itself, so a wrong one can be set only in the
  // finished bytes.
  Put32(pastFile, 10, 0xFFFFFFF0u);
  const std::string tooLarge = "The picture is empty or too large (the most is 16384 x 16384).";
  // Exactly the largest size allowed: it must pass the size check and be refused for its absent
  // samples, before memory for them is taken.
  const std::string ppmHead = "P6\n16384 16384\n255\n";
  struct Damage {
    const char* name;
    std::string extension;
    Bytes bytes;
    // Empty when the file must open in spite of its oddities.
    std::string error;
  };
  // The cases probe several limits: a height of -2^31 has no positive 32-bit counterpart, sizes of
  // 16384 pass the size check and must fail on the data, and short PCX lines or zero-length ones
  // still give a picture.
  const std::vector<Damage> damages = {
      {"BMP 100000 x 100000", ".bmp", bmp([](BmpSpec& b) { b.width = b.height = 100000; }), tooLarge},
      {"BMP height -2^31", ".bmp", bmp([](BmpSpec& b) { b.height = INT32_MIN; }), tooLarge},
      {"BMP negative width", ".bmp", bmp([](BmpSpec& b) { b.width = -4; }), tooLarge},
      {"BMP 16384 x 16384 24-bit in a small file", ".bmp",
       bmp([](BmpSpec& b) { b.width = b.height = 16384, b.bits = 24, b.palette.clear(); }), "The BMP is incomplete."},
      {"BMP 16384 x 16384 8-bit in a small file", ".bmp", bmp([](BmpSpec& b) { b.width = b.height = 16384; }),
       "The BMP is incomplete."},
      {"BMP palette of 2^32 colours", ".bmp", hugeUsed, "The BMP is incomplete."},
      {"BMP pixels past the file", ".bmp", pastFile, "The BMP is incomplete."},
      {"BMP palette cut short", ".bmp", bmp([](BmpSpec& b) { b.palette.resize(100), b.pixels.clear(); }),
       "The BMP is incomplete."},
      {"BMP header of 20 bytes", ".bmp", bmp([](BmpSpec& b) { b.infoSize = 20; }),
       "This BMP's header isn't one Quorel knows."},
      {"BMP header past the end", ".bmp", [&] {
         Bytes b = bmp([](BmpSpec&) {});
         // The header starts at 14, so a length of size - 13 ends one byte past the file, the
         // smallest overrun there is.
         Put32(b, 14, uint32_t(b.size()) - 13);
         return b;
       }(),
       "This BMP's header isn't one Quorel knows."},
      {"BMP RLE4 of damaged runs", ".bmp", bmp([](BmpSpec& b) { b.bits = 4, b.compression = 2; }), ""},
      {"BMP RLE4 at 8 bits", ".bmp", bmp([](BmpSpec& b) { b.compression = 2; }),
       "This BMP uses a kind of compression Quorel doesn't read."},
      {"BMP RLE8 at 4 bits", ".bmp", bmp([](BmpSpec& b) { b.bits = 4, b.compression = 1; }),
       "This BMP uses a kind of compression Quorel doesn't read."},
      {"BMP 24-bit bit fields", ".bmp", bmp([](BmpSpec& b) { b.bits = 24, b.compression = 3; }),
       "This BMP uses a kind of compression Quorel doesn't read."},
      {"BMP JPEG inside", ".bmp", bmp([](BmpSpec& b) { b.compression = 4; }),
       "This BMP uses a kind of compression Quorel doesn't read."},
      {"BMP 12 bits", ".bmp", bmp([](BmpSpec& b) { b.bits = 12; }), "This BMP's colour depth isn't supported."},
      {"BMP 0 bits", ".bmp", bmp([](BmpSpec& b) { b.bits = 0; }), "This BMP's colour depth isn't supported."},
      {"BMP RLE8 run past the width", ".bmp",
       bmp([](BmpSpec& b) { b.width = b.height = 4, b.compression = 1, b.pixels = {0xFF, 1, 0, 2, 255}; }), ""},
      {"not a BMP", ".bmp", Bytes(60, 'B'), "That isn't a BMP file."},
      {"PCX 65536 wide", ".pcx", PcxFile(65536, 1, 8, 1, 2, 1, Bytes(10, 1)), tooLarge},
      {"PCX 16384 x 16384 of ten bytes", ".pcx", PcxFile(16384, 16384, 8, 1, 16384, 1, Bytes(10, 0xFF)),
       "The PCX file is incomplete."},
      {"PCX huge planes and lines", ".pcx", PcxFile(4, 4, 8, 255, 65535, 1, Bytes(10, 0xFF)),
       "The PCX file is incomplete."},
      {"PCX run at the end", ".pcx", PcxFile(4, 1, 8, 1, 4, 1, {1, 2, 0xC5}), "The PCX file is incomplete."},
      {"PCX 8 bits 2 planes", ".pcx", PcxFile(2, 1, 8, 2, 2, 0, Bytes(4, 1)),
       "This PCX file's colour layout isn't supported."},
      {"PCX 4 bits 2 planes", ".pcx", PcxFile(2, 1, 4, 2, 2, 0, Bytes(4, 1)),
       "This PCX file's colour layout isn't supported."},
      {"PCX 1 bit 5 planes", ".pcx", PcxFile(2, 1, 1, 5, 1, 0, Bytes(5, 1)),
       "This PCX file's colour layout isn't supported."},
      {"PCX lines shorter than the width", ".pcx", PcxFile(40, 2, 1, 1, 1, 0, Bytes(2, 0xFF)), ""},
      {"PCX 8-bit lines shorter than the width", ".pcx", PcxFile(40, 2, 8, 3, 1, 0, Bytes(6, 0xFF)), ""},
      {"PCX no lines at all", ".pcx", PcxFile(4, 2, 8, 1, 0, 1, {}), ""},
      {"not a PCX", ".pcx", Bytes(200, 11), "That isn't a PCX file."},
      {"TGA 65535 x 65535", ".tga", TgaFile(2, 65535, 65535, 24, 0, {}, 0, 0, 0, Bytes(9, 1)), tooLarge},
      {"TGA no width", ".tga", TgaFile(2, 0, 5, 24, 0, {}, 0, 0, 0, Bytes(9, 1)), tooLarge},
      {"TGA 16384 x 16384 RLE of nine bytes", ".tga", TgaFile(10, 16384, 16384, 24, 0, {}, 0, 0, 0, Bytes(9, 0xFF)),
       "The TGA file is incomplete."},
      {"TGA raw packet past the end", ".tga", TgaFile(9, 4, 1, 8, 0, {}, 0, 0, 0, {0x03, 1, 2}),
       "The TGA file is incomplete."},
      {"TGA repeat packet past the end", ".tga", TgaFile(10, 4, 1, 24, 0, {}, 0, 0, 0, {0x83, 1, 2}),
       "The TGA file is incomplete."},
      {"TGA colour map past the end", ".tga", TgaFile(1, 2, 1, 8, 0, {1, 2, 3}, 0, 60000, 24, {}),
       "The TGA file is incomplete."},
      {"TGA colour map of 0-bit entries", ".tga", TgaFile(1, 2, 1, 8, 0, {}, 300, 65535, 0, {7, 8}), ""},
      {"TGA type 4", ".tga", TgaFile(4, 2, 1, 8, 0, {}, 0, 0, 0, {1, 2}), "This TGA file's kind isn't supported."},
      {"TGA type 0", ".tga", TgaFile(0, 2, 1, 8, 0, {}, 0, 0, 0, {1, 2}), "This TGA file's kind isn't supported."},
      {"TGA 40 bits", ".tga", TgaFile(2, 2, 1, 40, 0, {}, 0, 0, 0, Bytes(10, 1)),
       "This TGA file's colour depth isn't supported."},
      {"TGA 0 bits", ".tga", TgaFile(2, 2, 1, 0, 0, {}, 0, 0, 0, {}), "This TGA file's colour depth isn't supported."},
      {"TGA identification past the end", ".tga", TgaFile(2, 1, 1, 8, 0, {}, 0, 0, 0, {}, 255), "The TGA file is incomplete."},
      {"short TGA", ".tga", Bytes(17, 2), "That isn't a TGA file."},
      {"PPM 100000 x 100000", ".ppm", Bytes({'P', '6', ' ', '1', '0', '0', '0', '0', '0', ' ', '1', '0', '0', '0', '0',
                                             '0', ' ', '2', '5', '5', '\n'}),
       tooLarge},
      {"PPM 16384 x 16384 without samples", ".ppm", Bytes(ppmHead.begin(), ppmHead.end()), "The file is incomplete."},
      {"PPM of endless digits", ".ppm", [] {
         Bytes b = {'P', '6', ' '};
         // Two hundred nines fit no integer type, so the reader has to stop growing the number; a
         // value that wrapped could look like an acceptable width.
         b.insert(b.end(), 200, '9');
         return b;
       }(),
       tooLarge},
      {"PPM header only", ".ppm", Bytes({'P', '6'}), "Only binary PPM (P6) and PGM (P5) files are supported."},
      {"PPM numbers missing", ".ppm", Bytes({'P', '6', '\n'}), tooLarge},
      {"PPM in text", ".ppm", Bytes({'P', '3', ' ', '1', ' ', '1', ' ', '2', '5', '5', ' ', '0'}),
       "Only binary PPM (P6) and PGM (P5) files are supported."},
      {"PPM of 16 bits", ".ppm", Bytes({'P', '6', ' ', '1', ' ', '1', ' ', '6', '5', '5', '3', '5', ' ', 0, 0, 0, 0, 0, 0}),
       "Only 8-bit PPM / PGM files are supported."},
      {"PGM largest value 0", ".pgm", Bytes({'P', '5', ' ', '1', ' ', '1', ' ', '0', ' ', 0}),
       "Only 8-bit PPM / PGM files are supported."},
      {"PGM comment to the end", ".pgm", Bytes({'P', '5', ' ', '#', '1', ' ', '1'}), tooLarge},
      {"PGM samples above the largest value", ".pgm", Bytes({'P', '5', ' ', '2', ' ', '1', ' ', '9', ' ', 200, 9}), ""},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    std::string error;
    bool ok;
    // The bytes are read twice: here for the rules that hold for any damaged file, memory
    // included, and below for the outcome this case names.
    ExpectSoundRead(d.extension, d.bytes, d.name);
    Read(d.extension, d.bytes, error, ok);
    if (d.error.empty())
      EXPECT_TRUE(ok) << error;
    else
      EXPECT_EQ(error, d.error);
  }
}

}  // namespace
}  // namespace qrl
