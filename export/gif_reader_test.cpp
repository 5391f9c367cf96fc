// The GIF reader: the rules of composing frames on hand-made files, the LZW
// decoder on code streams, damaged files with what a read allocates, and
// files written by ImageMagick, gifsicle and Pillow compared frame by frame
// with what ImageMagick and Pillow decode from them.
#include "export/gif_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/json.h"
#include "base/plane_memory.h"
#include "base/tests/thread_seconds.h"
#include "document/document.h"
#include "document/tests/allocation_watch.h"
#include "document/tests/png_test_support.h"
#include "export/picture_readers.h"
#include "retro/picture_encoders.h"
#include "platform/memory_room.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qrl {
namespace {

using testing::AllocationWatch;
using testing::Quoted;
using testing::RunCommand;
using testing::TempFolder;

// ---- Writing GIFs by hand ----

// Packs codes of the given bit sizes least significant bit first.
struct CodeWriter {
  std::vector<uint8_t> bytes;
  uint32_t buffer = 0;
  int32_t count = 0;
  void Put(uint32_t code, int32_t size) {
    buffer |= code << count;
    count += size;
    while (count >= 8) {
      bytes.push_back(uint8_t(buffer));
      buffer >>= 8;
      count -= 8;
    }
  }
  std::vector<uint8_t> Finish() {
    if (count > 0) bytes.push_back(uint8_t(buffer));
    buffer = 0;
    count = 0;
    return bytes;
  }
};

// Cuts data into sub-blocks of at most 255 bytes, with the terminator when
// asked.
std::vector<uint8_t> SubBlocks(const std::vector<uint8_t>& data, bool terminate = true, size_t most = 255) {
  std::vector<uint8_t> out;
  for (size_t at = 0; at < data.size(); at += most) {
    const size_t n = std::min(most, data.size() - at);
    out.push_back(uint8_t(n));
    out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
  }
  if (terminate) out.push_back(0);
  return out;
}

// LZW data holding each colour number as a plain code: a clear code, the
// numbers, the end code. The code size follows a decoder's table as it grows
// by one entry a code after the first.
std::vector<uint8_t> PlainCodes(const std::vector<uint8_t>& values, int32_t minimumCodeSize, bool endCode = true) {
  CodeWriter w;
  const uint32_t clear = uint32_t(1) << minimumCodeSize;
  int32_t size = minimumCodeSize + 1;
  uint32_t next = clear + 2;
  w.Put(clear, size);
  for (size_t i = 0; i < values.size(); ++i) {
    w.Put(values[i], size);
    if (i > 0 && next < 4096) {
      if (next == (uint32_t(1) << size) - 1 && size < 12) ++size;
      ++next;
    }
  }
  if (endCode) w.Put(clear + 1, size);
  return w.Finish();
}

struct HandImage {
  int32_t left = 0, top = 0, width = 1, height = 1;
  std::vector<uint8_t> pixels;  // rows from the top; stored in pass order when interlaced
  std::vector<Rgb> local;
  bool interlaced = false;
  bool control = false;  // writes a graphic control extension
  int32_t disposal = 0, delay = 0, seeThrough = -1;
  int32_t minimumCodeSize = 8;
  std::vector<uint8_t> data;  // the sub-blocks as they stand, when not empty
};

void PutWord(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

// The bits of a colour table's size for `count` entries (a power of two).
uint8_t TableBits(size_t count) {
  uint8_t bits = 0;
  while ((size_t(2) << bits) < count) ++bits;
  return bits;
}

void PutTable(std::vector<uint8_t>& out, const std::vector<Rgb>& table) {
  for (const Rgb& c : table) out.insert(out.end(), {c.r, c.g, c.b});
}

std::vector<uint8_t> StoredRows(const HandImage& image) {
  if (!image.interlaced) return image.pixels;
  std::vector<uint8_t> stored;
  const int32_t start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int32_t pass = 0; pass < 4; ++pass)
    for (int32_t y = start[pass]; y < image.height; y += step[pass])
      stored.insert(stored.end(), image.pixels.begin() + y * image.width,
                    image.pixels.begin() + (y + 1) * image.width);
  return stored;
}

std::vector<uint8_t> HandGif(int32_t width, int32_t height, const std::vector<Rgb>& global,
                             const std::vector<HandImage>& images, bool trailer = true) {
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
  PutWord(out, uint32_t(width));
  PutWord(out, uint32_t(height));
  out.push_back(global.empty() ? 0 : uint8_t(0x80 | TableBits(global.size())));
  out.push_back(0);
  out.push_back(0);
  PutTable(out, global);
  for (const HandImage& image : images) {
    if (image.control) {
      out.insert(out.end(), {'!', 0xF9, 4});
      out.push_back(uint8_t((image.disposal << 2) | (image.seeThrough >= 0 ? 1 : 0)));
      PutWord(out, uint32_t(image.delay));
      out.push_back(uint8_t(image.seeThrough >= 0 ? image.seeThrough : 0));
      out.push_back(0);
    }
    out.push_back(',');
    PutWord(out, uint32_t(image.left));
    PutWord(out, uint32_t(image.top));
    PutWord(out, uint32_t(image.width));
    PutWord(out, uint32_t(image.height));
    out.push_back(uint8_t((image.local.empty() ? 0 : 0x80 | TableBits(image.local.size())) |
                          (image.interlaced ? 0x40 : 0)));
    PutTable(out, image.local);
    out.push_back(uint8_t(image.minimumCodeSize));
    const std::vector<uint8_t> data =
        image.data.empty() ? SubBlocks(PlainCodes(StoredRows(image), image.minimumCodeSize)) : image.data;
    out.insert(out.end(), data.begin(), data.end());
  }
  if (trailer) out.push_back(';');
  return out;
}

std::vector<Rgb> Greys(size_t count) {
  std::vector<Rgb> colours(count);
  for (size_t i = 0; i < count; ++i) colours[i] = Rgb{uint8_t(i * 255 / (count - 1)), uint8_t(i * 7), uint8_t(i)};
  return colours;
}

// A picture from rows of digits: "0123" is a row of four colour numbers.
std::vector<uint8_t> Digits(const std::vector<std::string>& rows) {
  std::vector<uint8_t> out;
  for (const std::string& row : rows)
    for (char c : row) out.push_back(uint8_t(c - '0'));
  return out;
}

std::vector<uint8_t> Filled(int32_t width, int32_t height, uint8_t value) {
  return std::vector<uint8_t>(size_t(width) * size_t(height), value);
}

// The colour numbers of every frame of a document.
std::vector<std::vector<uint8_t>> FramePixels(const Document& doc) {
  std::vector<std::vector<uint8_t>> frames;
  for (int32_t f = 0; f < doc.FrameCount(); ++f) {
    const std::vector<uint8_t>* cel = doc.CelPixels(f, 0);
    frames.push_back(cel ? *cel : std::vector<uint8_t>{});
  }
  return frames;
}

std::vector<int32_t> Durations(const Document& doc) {
  std::vector<int32_t> out;
  for (const Frame& f : doc.frames) out.push_back(f.duration);
  return out;
}

std::unique_ptr<Document> Read(const std::vector<uint8_t>& bytes, std::string& error) {
  return ReadNativeBytes(bytes, ".gif", error);
}

// ---- The rules of composing ----

TEST(GifReader, OneImageWithoutControlOpensAsOneFrameOfTheScreen) {
  const std::vector<Rgb> palette = Greys(16);
  HandImage image;
  image.width = 320;
  image.height = 200;
  image.minimumCodeSize = 4;
  for (int32_t i = 0; i < 320 * 200; ++i) image.pixels.push_back(uint8_t((i * 7 + i / 320) % 16));
  std::string error;
  auto doc = Read(HandGif(320, 200, palette, {image}), error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->width, 320);
  EXPECT_EQ(doc->height, 200);
  EXPECT_EQ(doc->mode.name, "GIF 320 x 200");
  EXPECT_EQ(doc->mode.pixelWidth, 1);
  EXPECT_EQ(doc->mode.pixelHeight, 1);
  EXPECT_FALSE(doc->IsTrueColour());
  // No see-through number: a spare entry after the colours takes that part,
  // so that none of the picture's own colours is see-through.
  std::vector<Rgb> withSpare = palette;
  withSpare.push_back(Rgb{0, 0, 0});
  EXPECT_EQ(doc->palettes[0].colours, withSpare);
  EXPECT_EQ(doc->FrameCount(), 1);
  EXPECT_EQ(Durations(*doc), std::vector<int32_t>{100});
  EXPECT_EQ(doc->layers[0].pixels, image.pixels);
  EXPECT_EQ(doc->seeThrough, 16);
  EXPECT_EQ(doc->currentFrame, 0);
  EXPECT_FALSE(doc->changed) << "a file just opened counts as saved";
}

TEST(GifReader, DelaysBecomeDurationsInMilliseconds) {
  const std::vector<int32_t> delays = {0, 5, 20, 1, 2, 65535};
  std::vector<HandImage> images;
  for (int32_t delay : delays) {
    HandImage image;
    image.pixels = {1};
    image.control = true;
    image.delay = delay;
    images.push_back(image);
  }
  HandImage plain;  // no control extension: the default
  plain.pixels = {1};
  images.push_back(plain);
  std::string error;
  auto doc = Read(HandGif(1, 1, Greys(2), images), error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(Durations(*doc), (std::vector<int32_t>{100, 50, 200, 100, 20, 655350, 100}));
  EXPECT_EQ(doc->currentFrame, 0);
}

// Three images on a 6 x 4 screen: the whole screen of 1s (see-through
// number 7 when asked), then a 2 x 2 of 2s at (1, 1) with the disposal under
// test, then one 3 at (4, 3).
TEST(GifReader, DisposalsDecideWhatTheNextImageIsDrawnOver) {
  struct Case {
    int32_t disposal;
    bool seeThrough;
    std::vector<std::string> last;  // the third frame
  };
  const std::vector<std::string> drawnOver = {"111111", "122111", "122111", "111131"};
  const std::vector<Case> cases = {
      {0, true, drawnOver},
      {1, true, drawnOver},
      {2, true, {"111111", "177111", "177111", "111131"}},   // cleared to the see-through number
      {2, false, {"111111", "188111", "188111", "111131"}},  // without one, to a spare number after the 8 greys
      {3, true, {"111111", "111111", "111111", "111131"}},   // the screen as it was before
      {3, false, {"111111", "111111", "111111", "111131"}},
      {4, true, drawnOver},
      {7, true, drawnOver},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("disposal " + std::to_string(c.disposal) + (c.seeThrough ? " with" : " without") +
                 " a see-through number");
    HandImage first;
    first.width = 6;
    first.height = 4;
    first.pixels = Filled(6, 4, 1);
    first.control = c.seeThrough;
    first.seeThrough = c.seeThrough ? 7 : -1;
    HandImage second;
    second.left = second.top = 1;
    second.width = second.height = 2;
    second.pixels = Filled(2, 2, 2);
    second.control = true;
    second.disposal = c.disposal;
    HandImage third;
    third.left = 4;
    third.top = 3;
    third.pixels = {3};
    std::string error;
    auto doc = Read(HandGif(6, 4, Greys(8), {first, second, third}), error);
    ASSERT_TRUE(doc) << error;
    EXPECT_EQ(FramePixels(*doc), (std::vector<std::vector<uint8_t>>{
                                     Filled(6, 4, 1), Digits({"111111", "122111", "122111", "111111"}),
                                     Digits(c.last)}));
    EXPECT_EQ(doc->seeThrough, c.seeThrough ? 7 : 8);  // without one, a spare entry after the 8 greys
  }
}

TEST(GifReader, TheFirstNamedSeeThroughNumberStaysAndEachImageSkipsItsOwn) {
  // The first image names 7; the second names 3 and its 3s are not drawn.
  HandImage first;
  first.width = 4;
  first.height = 1;
  first.pixels = {1, 7, 1, 1};
  first.control = true;
  first.seeThrough = 7;
  HandImage second = first;
  second.pixels = {3, 3, 7, 2};
  second.seeThrough = 3;
  std::string error;
  auto doc = Read(HandGif(4, 1, Greys(8), {first, second}), error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->seeThrough, 7);
  EXPECT_EQ(FramePixels(*doc), (std::vector<std::vector<uint8_t>>{{1, 7, 1, 1}, {1, 7, 7, 2}}));

  // A first image without one fills the screen with 0; a later image's
  // number becomes the document's and what its disposal 2 clears to.
  HandImage plain;
  plain.pixels = {1};
  HandImage small;
  small.left = 1;
  small.width = 2;
  small.pixels = {4, 5};
  small.control = true;
  small.seeThrough = 5;
  small.disposal = 2;
  HandImage after;
  after.left = 3;
  after.pixels = {6};
  doc = Read(HandGif(4, 1, Greys(8), {plain, small, after}), error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->seeThrough, 5);
  EXPECT_EQ(FramePixels(*doc), (std::vector<std::vector<uint8_t>>{{1, 0, 0, 0}, {1, 4, 0, 0}, {1, 5, 5, 6}}));

  // A see-through number past the table: the palette reaches it with black.
  first.seeThrough = 12;
  first.pixels = {1, 12, 1, 1};
  doc = Read(HandGif(4, 1, Greys(8), {first}), error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->seeThrough, 12);
  ASSERT_EQ(doc->palettes[0].colours.size(), 13u);
  EXPECT_EQ(doc->palettes[0].colours[12], (Rgb{0, 0, 0}));
  EXPECT_EQ(doc->layers[0].pixels, (std::vector<uint8_t>{1, 12, 1, 1}));
}

// The animations the program writes (each frame after the first as what
// changed, pixels that stay see-through or as they are, codes from the
// fewest bits a frame needs, a full dictionary kept or cleared) open with
// every frame's colour numbers as the document had them.
TEST(GifReader, AnimationsWeWriteOpenWithTheirColourNumbers) {
  const int32_t w = 120, h = 90;
  const auto noise = [&](uint32_t seed, uint32_t colours) {
    std::vector<uint8_t> v(size_t(w) * h);
    for (uint8_t& b : v) b = uint8_t(((seed = seed * 1664525u + 1013904223u) >> 16) % colours);
    return v;
  };
  std::vector<std::vector<uint8_t>> frames = {noise(1, 20)};
  for (int32_t y = h / 2; y < h; ++y) std::fill_n(frames[0].begin() + long(y) * w, w, uint8_t(y / 9 % 3 + 1));
  for (uint32_t f = 1; f < 4; ++f) {
    frames.push_back(frames.back());
    const std::vector<uint8_t> change = noise(10 + f, 20);
    for (size_t i = size_t(w) * 10 * f; i < size_t(w) * (40 + 15 * f); ++i)
      if (change[i] < 6) frames.back()[i] = change[i];
  }
  for (const int32_t seeThrough : {-1, 2}) {
    SCOPED_TRACE("see-through " + std::to_string(seeThrough));
    ScreenMode mode;
    mode.width = w;
    mode.height = h;
    auto d = MakeDocument(SystemProfile{}, mode);
    d->palettes[0].colours = Greys(32);
    for (size_t f = 1; f < frames.size(); ++f) d->AddFrame(int32_t(f), false);
    for (size_t f = 0; f < frames.size(); ++f) {
      d->SetCurrentFrame(int32_t(f));
      d->layers[0].pixels = frames[f];
    }
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(exporter::WriteAnimatedGif(*d, 1, 0, seeThrough, bytes, error)) << error;
    auto doc = Read(bytes, error);
    ASSERT_TRUE(doc) << error;
    EXPECT_TRUE(FramePixels(*doc) == frames);
  }
}

// A frame's own colours stay its own: a local colour the document palette
// lacks is added to it while it has room, so that an animation whose frames
// each bring a table (as many writers make them) opens in its true colours.
TEST(GifReader, LocalTablesAddTheirColoursToTheDocumentPaletteWhileItHasRoom) {
  const std::vector<Rgb> firstLocal = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}};
  HandImage first;
  first.width = 4;
  first.pixels = {0, 1, 2, 3};
  first.local = firstLocal;
  first.minimumCodeSize = 2;
  // Another table of new colours: each is added; numbers past the table take
  // its last colour.
  HandImage second;
  second.width = 6;
  second.pixels = {0, 1, 2, 3, 5, 7};
  second.local = {{0, 250, 10}, {240, 20, 20}, {10, 10, 10}, {250, 250, 250}};
  second.minimumCodeSize = 3;
  // The first table again: its colours are in the palette already, so they
  // keep their numbers; a number past it takes its last colour.
  HandImage third;
  third.width = 3;
  third.pixels = {3, 2, 6};
  third.local = firstLocal;
  third.minimumCodeSize = 3;
  std::string error;
  auto doc = Read(HandGif(6, 1, {}, {first, second, third}), error);
  ASSERT_TRUE(doc) << error;
  std::vector<Rgb> palette = firstLocal;
  palette.insert(palette.end(), second.local.begin(), second.local.end());
  palette.push_back(Rgb{0, 0, 0});  // the spare see-through entry of a GIF without one
  EXPECT_EQ(doc->palettes[0].colours, palette);
  EXPECT_EQ(FramePixels(*doc), (std::vector<std::vector<uint8_t>>{
                                   {0, 1, 2, 3, 0, 0}, {4, 5, 6, 7, 7, 7}, {3, 2, 3, 7, 7, 7}}));

  // With a global table, an image without a local one keeps its numbers.
  HandImage plain;
  plain.width = 2;
  plain.pixels = {1, 3};
  doc = Read(HandGif(2, 1, Greys(4), {second, plain}), error);
  ASSERT_TRUE(doc) << error;
  palette = Greys(4);
  palette.insert(palette.end(), second.local.begin(), second.local.end());
  palette.push_back(Rgb{0, 0, 0});  // the spare see-through entry of a GIF without one
  EXPECT_EQ(doc->palettes[0].colours, palette);
  EXPECT_EQ(FramePixels(*doc)[0], (std::vector<uint8_t>{4, 5}));
  EXPECT_EQ(FramePixels(*doc)[1], (std::vector<uint8_t>{1, 3}));

  // A full palette takes no more: a colour it lacks goes to the nearest by
  // the weighted distance (for pure red among the greys, grey 85).
  std::vector<Rgb> greys(256);
  for (size_t i = 0; i < greys.size(); ++i) greys[i] = Rgb{uint8_t(i), uint8_t(i), uint8_t(i)};
  HandImage full;
  full.width = 3;
  full.pixels = {0, 1, 2};
  full.local = {{7, 7, 7}, {200, 200, 200}, {255, 0, 0}, {0, 0, 0}};
  full.minimumCodeSize = 2;
  doc = Read(HandGif(3, 1, greys, {full}), error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->palettes[0].colours, greys);
  EXPECT_EQ(FramePixels(*doc)[0], (std::vector<uint8_t>{7, 200, 85}));
}

TEST(GifReader, InterlacedRowsLandInPassOrder) {
  // Row r of a one-pixel-wide picture holds r; stored in pass order.
  const std::map<int32_t, std::vector<uint8_t>> storedOrder = {
      {8, {0, 4, 2, 6, 1, 3, 5, 7}}, {3, {0, 2, 1}}, {1, {0}}, {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}}};
  for (const auto& [height, order] : storedOrder) {
    SCOPED_TRACE("height " + std::to_string(height));
    HandImage image;
    image.height = height;
    image.interlaced = true;
    image.minimumCodeSize = 4;
    // Written as stored: the data holds the rows in the order above.
    image.data = SubBlocks(PlainCodes(order, 4));
    std::string error;
    auto doc = Read(HandGif(1, height, Greys(16), {image}), error);
    ASSERT_TRUE(doc) << error;
    std::vector<uint8_t> rows(static_cast<size_t>(height));
    for (int32_t r = 0; r < height; ++r) rows[size_t(r)] = uint8_t(r);
    EXPECT_EQ(doc->layers[0].pixels, rows);
  }
}

TEST(GifReader, ImagesBeyondTheScreenAreCutAndEmptyOnesStillMakeFrames) {
  HandImage ground;
  ground.width = 4;
  ground.height = 3;
  ground.pixels = Filled(4, 3, 1);
  HandImage overEdge;  // 3 x 2 at (2, 2): only its top-left two pixels show
  overEdge.left = overEdge.top = 2;
  overEdge.width = 3;
  overEdge.height = 2;
  overEdge.pixels = Digits({"234", "567"});
  HandImage outside;
  outside.left = 100;
  outside.top = 50000;
  outside.width = 5;
  outside.height = 5;
  outside.pixels = Filled(5, 5, 9);
  HandImage noWidth;
  noWidth.width = 0;
  noWidth.height = 5;
  HandImage noHeight;
  noHeight.width = 5;
  noHeight.height = 0;
  std::string error;
  auto doc = Read(HandGif(4, 3, Greys(16), {ground, overEdge, outside, noWidth, noHeight}), error);
  ASSERT_TRUE(doc) << error;
  const std::vector<uint8_t> cut = Digits({"1111", "1111", "1123"});
  EXPECT_EQ(FramePixels(*doc), (std::vector<std::vector<uint8_t>>{Filled(4, 3, 1), cut, cut, cut, cut}));
}

TEST(GifReader, PictureDataThatStopsEarlyLeavesColourZero) {
  // Data for 3 of 8 pixels, without an end code; colour 0 maps to the
  // document's 1 through the local table.
  HandImage ground;
  ground.width = 8;
  ground.pixels = Filled(8, 1, 2);
  HandImage cut;
  cut.width = 8;
  cut.local = {{255, 255, 255}, {0, 0, 0}};
  cut.minimumCodeSize = 2;
  cut.data = SubBlocks(PlainCodes({1, 1, 1}, 2, false));
  HandImage cutSeeThrough = cut;  // 0 is see-through: the rest is not drawn
  cutSeeThrough.control = true;
  cutSeeThrough.seeThrough = 0;
  const std::vector<Rgb> palette = {{0, 0, 0}, {255, 255, 255}, {9, 9, 9}, {1, 1, 1}};
  std::string error;
  auto doc = Read(HandGif(8, 1, palette, {ground, cut, ground, cutSeeThrough}), error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(FramePixels(*doc)[1], (std::vector<uint8_t>{0, 0, 0, 1, 1, 1, 1, 1}));
  EXPECT_EQ(FramePixels(*doc)[3], (std::vector<uint8_t>{0, 0, 0, 2, 2, 2, 2, 2}));
}

// ---- The LZW decoder ----

struct Code {
  uint32_t code;
  int32_t size;
};

std::vector<uint8_t> Codes(const std::vector<Code>& codes) {
  CodeWriter w;
  for (const Code& c : codes) w.Put(c.code, c.size);
  return w.Finish();
}

TEST(GifLzw, CodeStreams) {
  struct Case {
    const char* name;
    int32_t minimumCodeSize;
    std::vector<Code> codes;
    size_t pixels;
    bool ok;
    std::vector<uint8_t> values;
  };
  // Minimum code size 2: clear 4, end 5, the first free code 6, codes of 3
  // bits until entry 7 is made.
  const std::vector<Case> cases = {
      {"plain numbers", 2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 4}}, 3, true, {1, 2, 3}},
      {"a code made from the one before", 2, {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {5, 3}}, 4, true, {1, 2, 1, 2}},
      {"the next free code", 2, {{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}}, 6, true, {1, 1, 1, 1, 1, 1}},
      {"a code past the next free one", 2, {{4, 3}, {1, 3}, {7, 3}}, 4, false, {}},
      {"a first code that is no number", 2, {{4, 3}, {6, 3}}, 4, false, {}},
      {"a first code past the table after a clear", 2, {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {6, 3}}, 4, false, {}},
      {"the end code fills with zeros", 2, {{4, 3}, {3, 3}, {5, 3}}, 4, true, {3, 0, 0, 0}},
      {"data running out fills with zeros", 2, {{4, 3}, {2, 3}}, 3, true, {2, 0, 0}},
      {"output past the pixel count is cut", 2, {{4, 3}, {1, 3}, {6, 3}, {7, 3}}, 4, true, {1, 1, 1, 1}},
      {"the end code comes after the last pixel", 2, {{4, 3}, {1, 3}, {9, 3}}, 1, true, {1}},
      // Entry 7 makes the codes 4 bits: the clear after it is 4 bits, and
      // the codes after it 3 bits again.
      {"a clear code forgets the table", 2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 4}, {6, 3}}, 5, false, {}},
      {"a clear code starts the sizes again", 2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 4}, {0, 3}, {1, 3}, {6, 3}},
       7, true, {1, 2, 3, 0, 1, 0, 1}},
      {"the first code size", 1, {{2, 2}, {1, 2}}, 1, false, {}},
      {"code size 9", 9, {{512, 10}, {1, 10}}, 1, false, {}},
      {"code size 12", 12, {{4096, 13}, {1, 13}}, 1, false, {}},
      {"code size 0", 0, {{1, 1}}, 1, false, {}},
      {"no pixels", 2, {{4, 3}, {1, 3}}, 0, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = {0xEE};  // something before the data
    const std::vector<uint8_t> blocks = SubBlocks(Codes(c.codes));
    bytes.insert(bytes.end(), blocks.begin(), blocks.end());
    bytes.push_back(';');
    size_t position = 1;
    std::vector<uint8_t> out;
    EXPECT_EQ(DecodeGifLzw(bytes, position, c.minimumCodeSize, c.pixels, out), c.ok);
    if (c.ok) {
      EXPECT_EQ(out, c.values);
      EXPECT_EQ(position, bytes.size() - 1) << "after the block terminator";
    }
  }
}

TEST(GifLzw, SubBlocksAreReadAcrossAndMustLieInTheFile) {
  std::vector<uint8_t> values;
  for (int32_t i = 0; i < 700; ++i) values.push_back(uint8_t(i * 31));
  const std::vector<uint8_t> data = PlainCodes(values, 8);
  for (size_t most : {size_t(1), size_t(2), size_t(7), size_t(255)}) {
    SCOPED_TRACE("sub-blocks of " + std::to_string(most));
    // More blocks after the end code are passed over up to the terminator.
    std::vector<uint8_t> bytes = SubBlocks(data, false, most);
    bytes.insert(bytes.end(), {3, 1, 2, 3, 0, ';'});
    size_t position = 0;
    std::vector<uint8_t> out;
    ASSERT_TRUE(DecodeGifLzw(bytes, position, 8, values.size(), out));
    EXPECT_EQ(out, values);
    EXPECT_EQ(position, bytes.size() - 1);

    // Cut in the last sub-block: damaged. Cut after a whole sub-block: the
    // data ran out, and the rest are zeros.
    std::vector<uint8_t> open = SubBlocks(data, false, most);
    std::vector<uint8_t> cut(open.begin(), open.end() - 1);
    position = 0;
    EXPECT_FALSE(DecodeGifLzw(cut, position, 8, values.size(), out));
    const size_t lastBlock = open.size() - 1 - (data.size() - 1) % most - 1;
    cut.assign(open.begin(), open.begin() + long(lastBlock));
    position = 0;
    ASSERT_TRUE(DecodeGifLzw(cut, position, 8, values.size(), out));
    EXPECT_EQ(out.size(), values.size());
    EXPECT_EQ(position, cut.size());
  }
}

TEST(GifLzw, AFullTableKeepsTwelveBitCodes) {
  // 3839 plain numbers fill entries 258..4095; the codes after them stay at
  // 12 bits and make no entries, so that the end code is read as 12 bits.
  std::vector<uint8_t> values;
  for (int32_t i = 0; i < 3839 + 5; ++i) values.push_back(uint8_t(i % 251));
  const std::vector<uint8_t> bytes = SubBlocks(PlainCodes(values, 8));
  size_t position = 0;
  std::vector<uint8_t> out;
  ASSERT_TRUE(DecodeGifLzw(bytes, position, 8, values.size() + 2, out));
  std::vector<uint8_t> expected = values;
  expected.insert(expected.end(), {0, 0});
  EXPECT_EQ(out, expected);

  // The same numbers with code 4095, the last entry, after them, then the
  // end code.
  CodeWriter again;
  const uint32_t clear = 256;
  int32_t size = 9;
  uint32_t next = clear + 2;
  again.Put(clear, size);
  for (size_t i = 0; i < 3840; ++i) {
    again.Put(values[i], size);
    if (i > 0 && next < 4096) {
      if (next == (uint32_t(1) << size) - 1 && size < 12) ++size;
      ++next;
    }
  }
  again.Put(4095, 12);
  again.Put(257, 12);
  const std::vector<uint8_t> more = SubBlocks(again.Finish());
  position = 0;
  ASSERT_TRUE(DecodeGifLzw(more, position, 8, 3842, out));
  ASSERT_EQ(out.size(), 3842u);
  // Entry 4095 was made by the number at 3838 after the one at 3837.
  EXPECT_EQ(out[3840], values[3837]);
  EXPECT_EQ(out[3841], values[3838]);
}

// ---- Damaged files ----

std::vector<uint8_t> SmallAnimation() {
  HandImage first;
  first.width = 5;
  first.height = 4;
  first.control = true;
  first.seeThrough = 3;
  first.delay = 4;
  for (int32_t i = 0; i < 20; ++i) first.pixels.push_back(uint8_t(i % 4));
  HandImage second;
  second.left = 2;
  second.top = 1;
  second.width = 3;
  second.height = 3;
  second.interlaced = true;
  second.local = Greys(8);
  second.minimumCodeSize = 3;
  second.control = true;
  second.disposal = 3;
  second.pixels = Digits({"765", "432", "107"});
  return HandGif(5, 4, Greys(4), {first, second});
}

const std::set<std::string>& Messages() {
  static const std::set<std::string> messages = {
      "That isn't a GIF file.", "The GIF is too large to open.", "The GIF is incomplete.", "The GIF is damaged.",
      "The GIF's picture data is damaged.", "The GIF has no pictures in it.", "The GIF has no colours.",
      "The GIF has more pictures than the 4096 frames a picture can have."};
  return messages;
}

TEST(GifDamage, EachDamageHasItsSentence) {
  const std::vector<uint8_t> good = SmallAnimation();
  const auto with = [](std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> values) {
    for (size_t i = 0; i < values.size(); ++i) bytes[at + i] = values[i];
    return bytes;
  };
  HandImage image;
  image.pixels = {1};
  const auto oneImage = [&](HandImage changed, std::vector<Rgb> global) {
    return HandGif(1, 1, global, {changed});
  };
  HandImage pastTable = image;
  pastTable.width = 4;
  pastTable.minimumCodeSize = 2;
  pastTable.data = SubBlocks(Codes({{4, 3}, {1, 3}, {7, 3}}));
  HandImage firstNotANumber = pastTable;
  firstNotANumber.data = SubBlocks(Codes({{4, 3}, {6, 3}}));
  HandImage blockPastEnd = image;
  blockPastEnd.data = {200, 1, 2, 3};
  HandImage sizes[4];
  const int32_t badSizes[4] = {0, 1, 9, 12};
  for (int32_t i = 0; i < 4; ++i) {
    sizes[i] = image;
    sizes[i].minimumCodeSize = badSizes[i];
    sizes[i].data = SubBlocks(Codes({{1, 4}}));
  }
  HandImage noColoursBadData = pastTable;
  std::vector<uint8_t> noMinimumSize = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 9, 9, 9,
                                        ',', 0, 0, 0, 0, 1, 0, 1, 0, 0};
  std::vector<uint8_t> localCut = noMinimumSize;
  localCut.back() = 0x81;  // a table of 4 colours that is not there
  std::vector<uint8_t> descriptorCut(noMinimumSize.begin(), noMinimumSize.end() - 2);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"empty", {}, "That isn't a GIF file."},
      {"12 bytes", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0}, "That isn't a GIF file."},
      {"another signature", with(good, 3, {'8', '8'}), "That isn't a GIF file."},
      {"a PNG", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H'}, "That isn't a GIF file."},
      {"a screen 0 wide", with(good, 6, {0, 0}), "The GIF is too large to open."},
      {"a screen 5000 wide", with(good, 6, {0x88, 0x13}), "The GIF is too large to open."},
      {"a screen of 100000 x 100000 (as 16 bits)", with(good, 6, {0xA0, 0x86, 0xA0, 0x86}),
       "The GIF is too large to open."},
      {"a screen 65535 high", with(good, 8, {0xFF, 0xFF}), "The GIF is too large to open."},
      {"a global table cut", std::vector<uint8_t>(good.begin(), good.begin() + 20), "The GIF is incomplete."},
      {"a local table cut", localCut, "The GIF is incomplete."},
      {"no minimum code size", noMinimumSize, "The GIF is incomplete."},
      {"a descriptor cut", descriptorCut, "The GIF is damaged."},
      {"an extension mark last", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, '!'}, "The GIF is damaged."},
      {"a stray byte", with(good, 25, {0x00}), "The GIF is damaged."},
      {"only a trailer", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ';'}, "The GIF has no pictures in it."},
      {"only extensions", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, '!', 0xF9, 4, 0, 0, 0, 0, 0},
       "The GIF has no pictures in it."},
      {"no colour table at all", oneImage(image, {}), "The GIF has no colours."},
      {"no colour table and damaged data", oneImage(noColoursBadData, {}), "The GIF's picture data is damaged."},
      {"a code past the table", oneImage(pastTable, Greys(4)), "The GIF's picture data is damaged."},
      {"a first code that is no number", oneImage(firstNotANumber, Greys(4)), "The GIF's picture data is damaged."},
      {"a sub-block past the end", oneImage(blockPastEnd, Greys(4)), "The GIF's picture data is damaged."},
      {"code size 0", oneImage(sizes[0], Greys(4)), "The GIF's picture data is damaged."},
      {"code size 1", oneImage(sizes[1], Greys(4)), "The GIF's picture data is damaged."},
      {"code size 9", oneImage(sizes[2], Greys(4)), "The GIF's picture data is damaged."},
      {"code size 12", oneImage(sizes[3], Greys(4)), "The GIF's picture data is damaged."},
  };
  if (testing::HookAllocations()) {
    // The watch sees this program's allocations, so that its bounds mean
    // something.
    AllocationWatch watch;
    std::vector<uint8_t> megabyte(size_t(1) << 20, 1);
    ASSERT_GE(watch.Largest(), megabyte.size());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    AllocationWatch watch;
    EXPECT_FALSE(Read(c.bytes, error));
    EXPECT_EQ(error, c.error);
    EXPECT_LT(watch.Largest(), size_t(1) << 16);
  }
}

TEST(GifDamage, EveryCutOfASmallFileGivesAPictureOrASentence) {
  const std::vector<uint8_t> good = SmallAnimation();
  std::string error;
  auto whole = Read(good, error);
  ASSERT_TRUE(whole) << error;
  ASSERT_EQ(whole->FrameCount(), 2);
  int32_t opened = 0;
  for (size_t length = 0; length < good.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length) + " bytes");
    const std::vector<uint8_t> cut(good.begin(), good.begin() + long(length));
    AllocationWatch watch;
    auto doc = Read(cut, error);
    EXPECT_LT(watch.Largest(), size_t(1) << 16);
    if (!doc) {
      EXPECT_EQ(Messages().count(error), 1u) << error;
      continue;
    }
    ++opened;
    // What opens is the file's start: the frames that were whole, the last
    // one's missing pixels colour 0.
    EXPECT_EQ(doc->width, 5);
    EXPECT_EQ(doc->height, 4);
    EXPECT_LE(doc->FrameCount(), 2);
    for (uint8_t n : doc->layers[0].pixels) EXPECT_LT(n, 4);
  }
  EXPECT_GT(opened, 0);
}

TEST(GifDamage, AHugeImageOnASmallScreenCostsOnlyTheScreen) {
  // 65535 x 65535 pixels over a 4 x 4 screen of 2s, with the data for 3 of
  // them: the rest are zeros, drawn where they meet the screen.
  HandImage ground;
  ground.width = ground.height = 4;
  ground.pixels = Filled(4, 4, 2);
  HandImage huge;
  huge.width = huge.height = 65535;
  huge.minimumCodeSize = 2;
  huge.data = SubBlocks(PlainCodes({1, 3, 1}, 2));
  HandImage interlaced = huge;
  interlaced.interlaced = true;
  for (const HandImage& image : {huge, interlaced}) {
    SCOPED_TRACE(image.interlaced ? "interlaced" : "row by row");
    std::string error;
    AllocationWatch watch;
    const double start = ProcessSeconds();
    auto doc = Read(HandGif(4, 4, Greys(4), {ground, image}), error);
    const double seconds = ProcessSeconds() - start;
    ASSERT_TRUE(doc) << error;
    EXPECT_LT(watch.Largest(), size_t(1) << 16);
    EXPECT_LT(seconds, 2.0) << "the zeros cost the rows, not 4 billion pixels";
    EXPECT_EQ(FramePixels(*doc)[1], Digits({"1310", "0000", "0000", "0000"}));
  }
}

TEST(GifDamage, ManyTinyFramesAreRefusedPastTheFrameLimit) {
  HandImage tiny;
  tiny.pixels = {1};
  tiny.minimumCodeSize = 2;
  const std::vector<uint8_t> one = HandGif(1, 1, Greys(4), {tiny});
  // The header and table, then images of the same bytes.
  const size_t header = 13 + 12;
  const std::vector<uint8_t> imageBytes(one.begin() + long(header), one.end() - 1);
  const auto withImages = [&](size_t count) {
    std::vector<uint8_t> bytes(one.begin(), one.begin() + long(header));
    bytes.reserve(header + count * imageBytes.size() + 1);
    for (size_t i = 0; i < count; ++i) bytes.insert(bytes.end(), imageBytes.begin(), imageBytes.end());
    bytes.push_back(';');
    return bytes;
  };
  std::string error;
  auto doc = Read(withImages(4096), error);
  ASSERT_TRUE(doc) << error;
  EXPECT_EQ(doc->FrameCount(), 4096);
  EXPECT_EQ(doc->CelPixels(4095, 0) ? *doc->CelPixels(4095, 0) : std::vector<uint8_t>{}, std::vector<uint8_t>{1});

  for (size_t count : {size_t(4097), size_t(100000)}) {
    SCOPED_TRACE(std::to_string(count) + " images");
    const std::vector<uint8_t> bytes = withImages(count);
    AllocationWatch watch;
    EXPECT_FALSE(Read(bytes, error));
    EXPECT_EQ(error, "The GIF has more pictures than the 4096 frames a picture can have.");
    EXPECT_LT(watch.Largest(), size_t(1) << 20);
  }
}

TEST(GifDamage, FramesThatWouldNotFitInMemoryAreRefused) {
#if defined(QRL_GIF_TEST_ASAN)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#else
  // 4000 one-pixel images on a 4096 x 4096 screen: 64 GB as frames. Read in
  // a child process allowed 1 GB more address space than it has: refused
  // with a sentence before the memory runs out.
  HandImage tiny;
  tiny.pixels = {1};
  tiny.minimumCodeSize = 2;
  const std::vector<uint8_t> bytes = HandGif(4096, 4096, Greys(4), std::vector<HandImage>(4000, tiny));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const uint64_t limit = ReadMemoryFacts().addressUsed + (uint64_t(1) << 30);
    const rlimit lowered{rlim_t(limit), rlim_t(limit)};
    setrlimit(RLIMIT_AS, &lowered);
    std::string error;
    auto doc = Read(bytes, error);
    _exit(!doc && error.find("Opening this GIF needs about ") == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "no sentence about memory";
#endif
}

// ---- Files from the outside tools ----

bool Have(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

constexpr const char* kGifConvert = "/usr/local/bin/convert";

bool Shell(const std::string& command) {
  int status = 0;
  const std::string output = RunCommand(command + " 2>&1", &status);
  EXPECT_EQ(status, 0) << command << "\n" << output;
  return status == 0;
}

// What ImageMagick shows of each frame (coalesced: each drawn over what the
// one before left), as RGBA bytes of the screen, and each delay in
// hundredths of a second.
struct MagickFrames {
  std::vector<std::vector<uint8_t>> rgba;
  std::vector<int32_t> delays;
};

MagickFrames MagickDecode(const std::filesystem::path& gif, const TempFolder& dir) {
  MagickFrames m;
  const std::filesystem::path frames = dir / "magick";
  std::filesystem::create_directories(frames);
  if (!Shell(std::string(kGifConvert) + " " + Quoted(gif) + " -format '%T\\n' -write " +
             Quoted("info:" + (frames / "delays.txt").string()) + " -coalesce " + Quoted(frames / "f_%d.rgba")))
    return m;
  for (int32_t i = 0; std::filesystem::exists(frames / ("f_" + std::to_string(i) + ".rgba")); ++i)
    m.rgba.push_back(FileBytes(frames / ("f_" + std::to_string(i) + ".rgba")));
  std::ifstream lines(frames / "delays.txt");
  for (int32_t d; lines >> d;) m.delays.push_back(d);
  std::filesystem::remove_all(frames);
  return m;
}

// Compares our frames with ImageMagick's, pixel by pixel: where ImageMagick
// shows nothing, our frame holds the number the screen was filled and
// cleared with; elsewhere our colour is the palette's nearest to the one it
// shows (the same colour when the file's tables hold it).
void ExpectFramesLikeMagick(const Document& doc, const MagickFrames& magick) {
  ASSERT_EQ(size_t(doc.FrameCount()), magick.rgba.size());
  const std::vector<Rgb>& palette = doc.palettes[0].colours;
  const auto nearest = [&](Rgb c) {
    size_t best = 0;
    for (size_t k = 1; k < palette.size(); ++k)
      if (ColourDistance(c, palette[k]) < ColourDistance(c, palette[best])) best = k;
    return palette[best];
  };
  const size_t pixels = doc.PixelCount();
  for (int32_t f = 0; f < doc.FrameCount(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    const std::vector<uint8_t>& rgba = magick.rgba[size_t(f)];
    ASSERT_EQ(rgba.size(), pixels * 4);
    const std::vector<uint8_t>* ours = doc.CelPixels(f, 0);
    ASSERT_TRUE(ours);
    int32_t wrong = 0;
    std::string first;
    for (size_t i = 0; i < pixels; ++i) {
      const uint8_t n = (*ours)[i];
      const Rgb theirs{rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]};
      bool same;
      if (rgba[4 * i + 3] == 0) same = n == doc.seeThrough;
      else same = n < palette.size() && palette[n] == nearest(theirs);
      if (!same && wrong++ == 0)
        first = "pixel (" + std::to_string(i % size_t(doc.width)) + ", " + std::to_string(i / size_t(doc.width)) +
                "): ours " + std::to_string(n) + ", theirs " + std::to_string(theirs.r) + " " +
                std::to_string(theirs.g) + " " + std::to_string(theirs.b) + " alpha " +
                std::to_string(rgba[4 * i + 3]);
    }
    EXPECT_EQ(wrong, 0) << first;
  }
  ASSERT_EQ(magick.delays.size(), size_t(doc.FrameCount()));
  for (int32_t f = 0; f < doc.FrameCount(); ++f) {
    const int32_t delay = magick.delays[size_t(f)];
    EXPECT_EQ(doc.frames[size_t(f)].duration, delay <= 1 ? 100 : delay * 10) << "frame " << f;
  }
}

std::string PillowScript() { return std::string("/usr/bin/python3 ") + QRL_SOURCE_DIR + "/export/tests/gif_pillow.py"; }

json::Value PillowDescribe(const std::filesystem::path& gif) {
  const std::string text = RunCommand(PillowScript() + " describe " +
                                      Quoted(gif) + " 2>&1");
  json::Value v;
  EXPECT_TRUE(json::Parse(text, v)) << text;
  return v;
}

class GifJudges : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have(std::string(kGifConvert) + " -version")) GTEST_SKIP() << "ImageMagick's convert is not installed";
  }
  // Reads a file the tools wrote and compares it with ImageMagick's frames.
  std::unique_ptr<Document> ReadAndCompare(const std::filesystem::path& gif, const TempFolder& dir) {
    std::string error;
    auto doc = OpenNativeFile(gif, ".gif", error);
    EXPECT_TRUE(doc) << gif << ": " << error;
    if (!doc) return doc;
    ExpectFramesLikeMagick(*doc, MagickDecode(gif, dir));
    return doc;
  }
};

// ImageMagick's animations: every disposal, with and without a see-through
// colour, frames of other sizes at offsets, tables of their own.
TEST_F(GifJudges, MagickAnimationsOfEveryDisposal) {
  TempFolder dir("gif_magick");
  for (const char* disposal : {"None", "Background", "Previous"}) {
    for (bool seeThrough : {false, true}) {
      SCOPED_TRACE(std::string(disposal) + (seeThrough ? " with" : " without") + " see-through");
      const std::filesystem::path gif = dir / (std::string(disposal) + (seeThrough ? "_t" : "") + ".gif");
      const std::string clear = seeThrough ? " -fill none -draw 'rectangle 0,0 9,5'" : "";
      const std::string command =
          std::string(kGifConvert) + " -dispose " + disposal + " -delay 7" +
          " \\( -size 40x30 pattern:checkerboard -fill red -draw 'rectangle 12,3 30,12'" + clear + " \\)" +
          " -delay 0 \\( -size 16x12 xc:blue -fill yellow -draw 'rectangle 2,2 8,8' -set page +6+5 \\)" +
          " -delay 25 \\( -size 12x20 xc:lime -fill navy -draw 'circle 6,10 6,3'" +
          (seeThrough ? " -fill none -draw 'rectangle 0,0 3,3'" : "") + " -set page +25+8 \\)" +
          " -delay 1 \\( -size 7x5 xc:white -set page +1+20 \\) -loop 0 " + Quoted(gif);
      ASSERT_TRUE(Shell(command));
      auto doc = ReadAndCompare(gif, dir);
      ASSERT_TRUE(doc);
      EXPECT_EQ(doc->FrameCount(), 4);
      EXPECT_EQ(doc->mode.name, "GIF 40 x 30");
    }
  }
}

// Interlaced pictures and pictures whose LZW tables fill up: colour numbers
// as Pillow decodes them, colours as ImageMagick shows them.
TEST_F(GifJudges, InterlacedAndFullTablePicturesMatchPillowsNumbers) {
  if (!Have("/usr/bin/python3 -c 'import PIL'")) GTEST_SKIP() << "Pillow is not installed";
  TempFolder dir("gif_interlace");
  struct Made {
    const char* name;
    std::string command;  // writes "$OUT"
  };
  const std::string noise = std::string(kGifConvert) + " -seed 7 -size 211x157 plasma:fractal -colors 256";
  const std::vector<Made> made = {
      {"magick interlaced", noise + " -interlace GIF $OUT"},
      {"magick row by row", noise + " -interlace none $OUT"},
      {"magick 2 colours interlaced", std::string(kGifConvert) +
                                         " -size 37x29 pattern:gray50 -colors 2 -interlace GIF $OUT"},
      {"gifsicle interlaced", noise + " $OUT.src.gif && gifsicle -i $OUT.src.gif -o $OUT"},
      {"gifsicle 16 colours", noise + " $OUT.src.gif && gifsicle --colors 16 $OUT.src.gif -o $OUT"},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.name);
    if (m.command.find("gifsicle") != std::string::npos && !Have("gifsicle --version")) continue;
    const std::filesystem::path gif = dir / "picture.gif";
    std::string command = m.command;
    for (size_t at; (at = command.find("$OUT")) != std::string::npos;) command.replace(at, 4, gif.string());
    ASSERT_TRUE(Shell(command));
    auto doc = ReadAndCompare(gif, dir);
    ASSERT_TRUE(doc);
    const json::Value pillow = PillowDescribe(gif);
    const json::Value* first = pillow.Find("first");
    ASSERT_TRUE(first && first->Find("indices") && first->Find("palette"));
    ASSERT_EQ(first->GetString("mode", ""), "P");
    std::vector<uint8_t> numbers;
    for (const json::Value& n : first->Find("indices")->items) numbers.push_back(uint8_t(n.number));
    EXPECT_EQ(doc->layers[0].pixels, numbers);
    const std::vector<Rgb>& palette = doc->palettes[0].colours;
    const std::vector<json::Value>& theirs = first->Find("palette")->items;
    // Our palette may hold one spare entry past the file's colours, for the
    // see-through part a file without one doesn't use.
    ASSERT_GE(theirs.size() + 3, palette.size() * 3);
    for (size_t k = 0; k < palette.size() && 3 * k + 2 < theirs.size(); ++k)
      EXPECT_EQ(palette[k], (Rgb{uint8_t(theirs[3 * k].number), uint8_t(theirs[3 * k + 1].number),
                                 uint8_t(theirs[3 * k + 2].number)}))
          << "colour " << k;
    std::filesystem::remove(gif);
  }
}

// gifsicle's animations: optimised frames (cropped, see-through over what is
// left), tables of their own per frame, set disposals and delays.
TEST_F(GifJudges, GifsicleAnimations) {
  if (!Have("gifsicle --version")) GTEST_SKIP() << "gifsicle is not installed";
  TempFolder dir("gif_gifsicle");
  const auto frame = [&](const std::string& name, const std::string& drawing) {
    EXPECT_TRUE(Shell(std::string(kGifConvert) + " -size 30x20 " + drawing + " " + Quoted(dir / name)));
    return Quoted(dir / name);
  };
  const std::string a = frame("a.gif", "xc:white -fill red -draw 'rectangle 2,2 12,9'");
  const std::string b = frame("b.gif", "xc:white -fill red -draw 'rectangle 5,4 15,11' -fill blue -draw 'point 20,3'");
  const std::string c = frame("c.gif", "xc:white -fill green -draw 'rectangle 8,6 18,13' -fill black -draw 'line 0,19 29,0'");
  const std::string d = frame("d.gif", "xc:gray -fill orange -draw 'circle 15,10 15,2'");
  struct Case {
    const char* name;
    std::string options;
  };
  const std::vector<Case> cases = {
      {"plain, local tables", "-d 5 " + a + " " + b + " " + c + " " + d},
      {"optimised", "-O3 -d 3 " + a + " " + b + " " + c + " " + d},
      {"optimised with a shared table", "-O2 --colors 8 -d 2 " + a + " " + b + " " + c + " " + d},
      {"disposals and delays", "--disposal background -d 0 " + a + " --disposal previous -d 12 " + b +
                                   " --disposal none -d 1 " + c + " -d 40 " + d},
      {"cropped and placed", a + " --crop 4,3+10x8 --position 17,9 " + c + " --no-crop --no-position " + b + " " + d},
      {"interlaced optimised", "-i -O3 " + a + " " + c + " " + b + " " + d},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const std::filesystem::path gif = dir / "anim.gif";
    ASSERT_TRUE(Shell("gifsicle " + k.options + " -o " + Quoted(gif)));
    auto doc = ReadAndCompare(gif, dir);
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->FrameCount(), 4);
  }
}

// Frames that reach past the logical screen or lie wholly outside it:
// gifsicle places them, and the screen written in the file is then made
// smaller than gifsicle made it.
TEST_F(GifJudges, FramesOutsideTheScreenAreCutLikeMagick) {
  if (!Have("gifsicle --version")) GTEST_SKIP() << "gifsicle is not installed";
  TempFolder dir("gif_outside");
  const std::string a = Quoted(dir / "a.gif"), b = Quoted(dir / "b.gif"), c = Quoted(dir / "c.gif");
  ASSERT_TRUE(Shell(std::string(kGifConvert) + " -size 12x8 xc:white -fill red -draw 'rectangle 1,1 5,4' " + a));
  ASSERT_TRUE(Shell(std::string(kGifConvert) + " -size 12x8 xc:blue -fill yellow -draw 'rectangle 3,2 7,5' " + b));
  ASSERT_TRUE(Shell(std::string(kGifConvert) + " -size 6x6 xc:lime " + c));
  const std::filesystem::path gif = dir / "outside.gif";
  ASSERT_TRUE(Shell("gifsicle -d 3 " + a + " --position 7,5 " + b + " --position 30,20 " + c + " --position 2,6 " + c +
                    " -o " + Quoted(gif)));
  std::vector<uint8_t> bytes = FileBytes(gif);
  ASSERT_GT(bytes.size(), 10u);
  bytes[6] = 12, bytes[7] = 0, bytes[8] = 8, bytes[9] = 0;  // the first frame's size
  {
    std::ofstream out(gif, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  auto doc = ReadAndCompare(gif, dir);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->FrameCount(), 4);
  EXPECT_EQ(doc->mode.name, "GIF 12 x 8");
}

// Pillow's own animation: durations of their own (0 among them), every
// disposal, a see-through colour, cropped frames with tables of their own.
TEST_F(GifJudges, PillowAnimation) {
  if (!Have("/usr/bin/python3 -c 'import PIL'")) GTEST_SKIP() << "Pillow is not installed";
  TempFolder dir("gif_pillow");
  const std::filesystem::path gif = dir / "pillow.gif";
  ASSERT_TRUE(Shell(PillowScript() + " make " + Quoted(gif)));
  auto doc = ReadAndCompare(gif, dir);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->seeThrough, 0);
  const json::Value pillow = PillowDescribe(gif);
  std::vector<int32_t> durations;
  ASSERT_TRUE(pillow.Find("durations"));
  for (const json::Value& d : pillow.Find("durations")->items) {
    const int32_t ms = int32_t(d.number);
    durations.push_back(ms <= 10 ? 100 : ms);
  }
  EXPECT_EQ(Durations(*doc), durations);
}

}  // namespace
}  // namespace qrl
