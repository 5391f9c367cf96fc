// Files without transparency open with nothing see-through: retro screens,
// Koala, Degas, IFF without a mask or see-through colour, PCX, palette BMP
// and palette PNG without a transparent entry. Those that say which colour is
// see-through keep it.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "document/colour_modes.h"
#include "document/picture_import.h"
#include "document/tests/png_test_support.h"
#include "export/export_formats.h"
#include "formats/open_file.h"

namespace qrl::opened_see_through_test {

using testing::Quoted;
using testing::RunCommand;
using testing::TempFolder;
using testing::WriteBytes;

// A 16 x 8 PPM of black, white, red and blue stripes (black first).
std::string StripesPpm() {
  std::string ppm = "P6\n16 8\n255\n";
  const unsigned char colours[4][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) ppm.append(reinterpret_cast<const char*>(colours[x / 4]), 3);
  return ppm;
}

// Pixels that open see-through (alpha 0 in the frame's colours).
size_t SeeThroughPixels(const Document& d) {
  const std::vector<uint8_t> rgba = FrameToRgba(d);
  size_t clear = 0;
  for (size_t i = 3; i < rgba.size(); i += 4) clear += rgba[i] == 0;
  return clear;
}

std::vector<uint8_t> SpectrumScreen() {
  std::vector<uint8_t> bytes(6912, 0);
  for (size_t i = 0; i < 6144; ++i) bytes[i] = i % 3 ? 0xF0 : 0x0F;
  for (size_t i = 6144; i < 6912; ++i) bytes[i] = i % 2 ? 0x38 : 0x47;  // black ink on white; bright white on black
  return bytes;
}

TEST(OpenedSeeThrough, FilesWithoutTransparencyOpenWithNothingSeeThrough) {
  TempFolder dir("opened_see_through");
  const std::filesystem::path ppm = dir / "stripes.ppm";
  {
    const std::string text = StripesPpm();
    WriteBytes(ppm, std::vector<uint8_t>(text.begin(), text.end()));
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;  // or made by the command
    const char* command;
  };
  std::vector<uint8_t> koala(10003, 0), art(9009, 0), degas(32034, 0);
  for (size_t i = 2; i < 8002; ++i) koala[i] = art[i] = uint8_t(i * 37);
  for (size_t i = 8002; i < 9002; ++i) koala[i] = art[i] = 0x10;  // screen colours white and black
  koala[10002] = 0;                                                // background black
  degas[2 + 2] = 0x0F;                                             // colour 1 white, colour 0 black
  degas[2 + 3] = 0xFF;
  for (size_t i = 34; i < degas.size(); ++i) degas[i] = uint8_t(i % 5 ? 0xAA : 0);
  const std::vector<Case> cases = {
      {"screen.scr", SpectrumScreen(), nullptr},
      {"picture.koa", koala, nullptr},
      {"picture.koala", koala, nullptr},
      {"picture.art", art, nullptr},
      {"picture.pi1", degas, nullptr},
      {"picture.pcx", {}, "ppmtopcx -8bit"},
      {"picture.bmp", {}, "ppmtobmp -bpp 8"},
      {"picture.iff", {}, "ppmtoilbm"},
      {"picture.png", {}, "pnmtopng"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path file = dir / c.name;
    if (c.command) {
      int status = 0;
      RunCommand(std::string(c.command) + " " + Quoted(ppm) + " > " + Quoted(file) + " 2>/dev/null", &status);
      ASSERT_EQ(status, 0) << c.command;
    } else {
      WriteBytes(file, c.bytes);
    }
    std::string error;
    const auto doc = OpenDocumentFile(file, error, nullptr, nullptr);
    ASSERT_TRUE(doc) << error;
    ASSERT_FALSE(doc->IsTrueColour());
    EXPECT_EQ(SeeThroughPixels(*doc), 0u);
    EXPECT_LT(doc->seeThrough, doc->palettes[0].colours.size());
    // A machine's file exports again as it is, spare colour and all.
    if (!c.command && file.extension() != ".koala") {
      const int32_t row = ExportFormatForExtension(file.extension());
      ASSERT_GE(row, 0);
      ExportSource source;
      source.document = doc.get();
      source.tileSetDocument = doc.get();
      std::vector<uint8_t> bytes;
      bool wroteFiles = false;
      ASSERT_TRUE(ExportFormats()[size_t(row)].writer(source, file, bytes, wroteFiles, error)) << error;
      const std::filesystem::path again = dir / ("again" + file.extension().string());
      WriteBytes(again, bytes);
      const auto back = OpenDocumentFile(again, error, nullptr, nullptr);
      ASSERT_TRUE(back) << error;
      EXPECT_EQ(FrameToRgba(*back), FrameToRgba(*doc));
    }
  }
}

// The see-through colour of a file that has one is kept: an IFF with
// masking 2 and a palette PNG with a transparent entry.
TEST(OpenedSeeThrough, FilesThatNameTheirSeeThroughColourKeepIt) {
  TempFolder dir("opened_see_through_kept");
  const std::filesystem::path ppm = dir / "stripes.ppm";
  {
    const std::string text = StripesPpm();
    WriteBytes(ppm, std::vector<uint8_t>(text.begin(), text.end()));
  }
  for (const char* command : {"ppmtoilbm -transparent rgb:ff/ff/ff", "pnmtopng -transparent rgb:ff/ff/ff"}) {
    SCOPED_TRACE(command);
    const std::filesystem::path file = dir / (std::string(command).find("ilbm") != std::string::npos ? "t.iff" : "t.png");
    int status = 0;
    RunCommand(std::string(command) + " " + Quoted(ppm) + " > " + Quoted(file) + " 2>/dev/null", &status);
    ASSERT_EQ(status, 0);
    std::string error;
    const auto doc = OpenDocumentFile(file, error, nullptr, nullptr);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(SeeThroughPixels(*doc), 4u * 8u);  // the white stripe
  }
}

// A Spectrum screen opened and exported as PNG or GIF gains no see-through
// pixels (Pillow reads the files).
TEST(OpenedSeeThrough, SpectrumScreenExportsWithoutSeeThroughPixels) {
  TempFolder dir("opened_see_through_export");
  const std::filesystem::path scr = dir / "screen.scr";
  WriteBytes(scr, SpectrumScreen());
  std::string error;
  auto doc = OpenDocumentFile(scr, error, nullptr, nullptr);
  ASSERT_TRUE(doc) << error;
  for (const char* ext : {".png", ".gif"}) {
    SCOPED_TRACE(ext);
    const int32_t row = ExportFormatForExtension(ext);
    ASSERT_GE(row, 0);
    ExportSource source;
    source.document = doc.get();
    source.tileSetDocument = doc.get();
    source.transparentSeeThrough = true;
    const std::filesystem::path out = dir / (std::string("out") + ext);
    std::vector<uint8_t> bytes;
    bool wroteFiles = false;
    ASSERT_TRUE(ExportFormats()[size_t(row)].writer(source, out, bytes, wroteFiles, error)) << error;
    if (!wroteFiles) WriteBytes(out, bytes);
    const std::string seen = RunCommand(
        "/usr/bin/python3 -c \"import sys; from PIL import Image; im = Image.open(sys.argv[1]).convert('RGBA'); "
        "print(sum(1 for p in im.getdata() if p[3] < 255))\" " +
        Quoted(out));
    EXPECT_EQ(seen, "0\n");
  }
}

// Pillow's RGBA of every frame of each file, as hex texts.
std::vector<std::vector<std::string>> PillowFrames(const std::vector<std::filesystem::path>& files) {
  std::string command = std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/export/tests/gif_pillow.py rgba";
  for (const auto& f : files) command += " " + Quoted(f);
  const std::string text = RunCommand(command + " 2>&1");
  json::Value v;
  EXPECT_TRUE(json::Parse(text, v)) << text;
  std::vector<std::vector<std::string>> out(files.size());
  for (size_t i = 0; i < files.size() && i < v.items.size(); ++i)
    for (const json::Value& frame : v.items[i].items) out[i].push_back(frame.text);
  return out;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) text += {digits[b >> 4], digits[b & 15]};
  return text;
}

// How many pixels (8 hex digits each) of two frames differ.
size_t DifferentPixels(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return std::max(a.size(), b.size()) / 8;
  size_t differ = 0;
  for (size_t i = 0; i < a.size(); i += 8) differ += a.compare(i, 8, b, i, 8) != 0;
  return differ;
}

// GIFs that name no see-through colour (a GIF87a, an animation over a
// background of colour 0) and palette PNGs without a transparent entry whose
// 256 numbers are all used open with nothing see-through, every frame as
// Pillow shows it, and export as opaque as they came; the animation comes
// out near gifsicle -O2's size.
TEST(OpenedSeeThrough, GifsAndFullPalettePngsWithoutTransparencyOpenAndExportOpaque) {
  TempFolder dir("opened_opaque_gif_png");
  int status = 0;
  RunCommand(std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/export/tests/gif_pillow.py opaque " + Quoted(dir.path()),
             &status);
  ASSERT_EQ(status, 0);
  const std::vector<std::filesystem::path> files = {dir / "still.gif", dir / "anim.gif", dir / "all256.png",
                                                    dir / "twin256.png"};
  const auto pillow = PillowFrames(files);
  std::vector<std::filesystem::path> written;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].filename().string());
    std::string error;
    auto doc = OpenDocumentFile(files[i], error, nullptr, nullptr);
    ASSERT_TRUE(doc) << error;
    ASSERT_EQ(size_t(doc->FrameCount()), pillow[i].size());
    for (int32_t f = 0; f < doc->FrameCount(); ++f) {
      SCOPED_TRACE(f);
      doc->SetCurrentFrame(f);
      EXPECT_EQ(SeeThroughPixels(*doc), 0u);
      EXPECT_EQ(DifferentPixels(Hex(FrameToRgba(*doc)), pillow[i][size_t(f)]), 0u);
    }
    doc->SetCurrentFrame(0);
    // A picture whose 256 colours all differ has no number to spare: it
    // opens as true colour, which exports through a palette copy (as the
    // window's export does).
    EXPECT_EQ(doc->IsTrueColour(), files[i].filename() == "all256.png");
    std::unique_ptr<Document> copy;
    if (doc->IsTrueColour()) {
      copy = std::make_unique<Document>(*doc);
      ASSERT_TRUE(ToPalette(*copy, 256, error)) << error;
    }
    for (const char* ext : {".gif", ".png"}) {
      ExportSource source;
      source.document = copy ? copy.get() : doc.get();
      source.openDocument = copy ? doc.get() : nullptr;
      source.tileSetDocument = source.document;
      source.transparentSeeThrough = true;
      const std::filesystem::path out = dir / (files[i].stem().string() + "_out" + ext);
      std::vector<uint8_t> bytes;
      bool wroteFiles = false;
      const int32_t row = ExportFormatForExtension(ext);
      ASSERT_GE(row, 0);
      ASSERT_TRUE(ExportFormats()[size_t(row)].writer(source, out, bytes, wroteFiles, error)) << error;
      if (!wroteFiles) WriteBytes(out, bytes);
      written.push_back(out);
    }
  }
  const auto back = PillowFrames(written);
  for (size_t k = 0; k < written.size(); ++k) {
    SCOPED_TRACE(written[k].filename().string());
    const auto& source = pillow[k / 2];
    const bool animatedPng = source.size() > 1 && written[k].extension() == ".png";
    if (animatedPng) continue;  // the PNG row writes one frame
    ASSERT_EQ(back[k].size(), source.size());
    for (size_t f = 0; f < source.size(); ++f) {
      size_t clear = 0;
      for (size_t a = 6; a < back[k][f].size(); a += 8) clear += back[k][f].compare(a, 2, "ff") != 0;
      EXPECT_EQ(clear, 0u) << "frame " << f;
      // Every colour comes out as it went in, all 256 different ones too:
      // nothing is see-through, so no entry is kept for it.
      EXPECT_EQ(DifferentPixels(back[k][f], source[f]), 0u) << "frame " << f;
    }
  }
  RunCommand("gifsicle -O2 " + Quoted(dir / "anim.gif") + " -o " + Quoted(dir / "anim_O2.gif"), &status);
  ASSERT_EQ(status, 0);
  const double size = double(std::filesystem::file_size(dir / "anim_out.gif"));
  EXPECT_LE(size, 1.25 * double(std::filesystem::file_size(dir / "anim_O2.gif")));
}

// A true-colour picture of 256 colours that also has see-through pixels
// can't keep them all in a GIF's 256 entries: the see-through pixels stay
// see-through and only the two nearest colours, (0, 0, 0) and (0, 0, 1),
// become one (Pillow reads the file).
TEST(OpenedSeeThrough, GifOfSeeThroughPixelsAnd256ColoursMergesOnlyTheNearestTwo) {
  TempFolder dir("opened_see_through_256");
  const std::filesystem::path png = dir / "see_through_256.png";
  int status = 0;
  RunCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; "
             "c = [(r * 36, g * 36, b * 85) for r in range(8) for g in range(8) for b in range(4)]; c[1] = (0, 0, 1); "
             "im = Image.new('RGBA', (32, 20), (0, 0, 0, 0)); "
             "im.putdata([c[(i // 2) % 256] + (255,) for i in range(512)] + [(9, 9, 9, 0)] * 128); "
             "im.save(sys.argv[1])\" " +
                 Quoted(png),
             &status);
  ASSERT_EQ(status, 0);
  std::string error;
  const auto doc = OpenDocumentFile(png, error, nullptr, nullptr);
  ASSERT_TRUE(doc) << error;
  ASSERT_TRUE(doc->IsTrueColour());
  Document copy = *doc;
  ASSERT_TRUE(ToPalette(copy, 256, error)) << error;
  ExportSource source;
  source.document = &copy;
  source.openDocument = doc.get();
  source.tileSetDocument = &copy;
  source.transparentSeeThrough = true;
  std::vector<uint8_t> bytes;
  bool wroteFiles = false;
  const int32_t row = ExportFormatForExtension(".gif");
  ASSERT_GE(row, 0);
  ASSERT_TRUE(ExportFormats()[size_t(row)].writer(source, dir / "out.gif", bytes, wroteFiles, error)) << error;
  WriteBytes(dir / "out.gif", bytes);
  const auto frames = PillowFrames({png, dir / "out.gif"});
  ASSERT_EQ(frames[0].size(), 1u);
  ASSERT_EQ(frames[1].size(), 1u);
  const std::string& in = frames[0][0];
  const std::string& out = frames[1][0];
  ASSERT_EQ(in.size(), out.size());
  size_t clear = 0, differ = 0;
  for (size_t i = 0; i < in.size(); i += 8) {
    const bool seeThrough = in.compare(i + 6, 2, "00") == 0;
    if (seeThrough) {
      clear += out.compare(i + 6, 2, "00") == 0;
      continue;
    }
    EXPECT_EQ(out.substr(i + 6, 2), "ff") << "pixel " << i / 8;
    if (in.compare(i, 8, out, i, 8) == 0) continue;
    ++differ;
    EXPECT_TRUE(in.compare(i, 6, "000000") == 0 || in.compare(i, 6, "000001") == 0) << "pixel " << i / 8;
    EXPECT_TRUE(out.compare(i, 6, "000000") == 0 || out.compare(i, 6, "000001") == 0) << "pixel " << i / 8;
  }
  EXPECT_EQ(clear, 128u);
  EXPECT_EQ(differ, 2u);  // the two pixels of one of the pair
}

// The longer names other programs give Koala and HAM pictures open by what
// the files hold.
TEST(OpenedSeeThrough, KoalaAndHamFilesOpenUnderTheirLongerNames) {
  TempFolder dir("opened_named");
  const std::filesystem::path ppm = dir / "stripes.ppm";
  {
    const std::string text = StripesPpm();
    WriteBytes(ppm, std::vector<uint8_t>(text.begin(), text.end()));
  }
  int status = 0;
  RunCommand("ppmtoilbm -ham6 " + Quoted(ppm) + " > " + Quoted(dir / "p.ham") + " 2>/dev/null", &status);
  ASSERT_EQ(status, 0);
  std::string error;
  const auto ham = OpenDocumentFile(dir / "p.ham", error, nullptr, nullptr);
  ASSERT_TRUE(ham) << error;
  EXPECT_EQ(ham->mode.name, "HAM6 16 x 8");
  WriteBytes(dir / "p.koala", std::vector<uint8_t>(10003, 0));
  const auto koala = OpenDocumentFile(dir / "p.koala", error, nullptr, nullptr);
  ASSERT_TRUE(koala) << error;
  EXPECT_EQ(koala->width, 160);
  WriteBytes(dir / "short.koala", std::vector<uint8_t>(100, 0));
  EXPECT_FALSE(OpenDocumentFile(dir / "short.koala", error, nullptr, nullptr));
  EXPECT_EQ(error, "A Koala picture is 10,003 bytes.");
}

}  // namespace qrl::opened_see_through_test
