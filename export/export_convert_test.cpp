// "Convert and export" as the export rows do it: a picture fitted onto each
// row's machine screen by the shape it is shown in, converted to the machine
// with or without a dither, and its colour cycles carried through.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "document/machine_pictures.h"
#include "document/tests/test_pictures.h"
#include "export/export_formats.h"
#include "export/retro_readers.h"
#include "machines/builtin_systems.h"

namespace qrl::export_convert_test {

const ExportFormat& Row(const std::string& group, const std::string& name) {
  for (const ExportFormat& row : ExportFormats())
    if (row.group == group && row.name == name) return row;
  ADD_FAILURE() << "no row " << group << " / " << name;
  return ExportFormats()[0];
}

struct Target {
  const SystemProfile* machine = nullptr;
  const ScreenMode* mode = nullptr;
};

Target TargetOf(const ExportFormat& row) {
  Target t;
  t.machine = FindSystemByName(BuiltInSystems(), row.maker, row.machine);
  if (t.machine)
    for (const ScreenMode& m : t.machine->modes)
      if (!t.mode && m.name.rfind(row.mode, 0) == 0) t.mode = &m;
  return t;
}

std::unique_ptr<Document> Converted(const Document& picture, const Target& t, int32_t dither) {
  ConvertOptions options;
  options.dither = dither;
  std::unique_ptr<Document> out;
  std::string message;
  ConvertForMachineExport(out, picture, 0xFFFFFFFFu, 0, *t.machine, *t.mode, options, message);
  EXPECT_TRUE(out) << message;
  return out;
}

// The colours a picture shows, one a pixel (palette pictures through their
// first palette).
std::vector<Rgb> Shown(const Document& d) {
  std::vector<Rgb> out(d.PixelCount());
  if (d.IsTrueColour()) {
    const std::vector<uint32_t> rgba = d.FlattenFrameRgba(0, 1);
    for (size_t i = 0; i < out.size(); ++i) out[i] = {RedOf(rgba[i]), GreenOf(rgba[i]), BlueOf(rgba[i])};
  } else {
    const std::vector<uint8_t> numbers = d.FlattenFrame(0, 1);
    const std::vector<Rgb>& colours = d.palettes[0].colours;
    for (size_t i = 0; i < out.size(); ++i) out[i] = colours[std::min<size_t>(numbers[i], colours.size() - 1)];
  }
  return out;
}

// The mean, over the 8 x 8 blocks of the screen, of the distance between a
// block's average colour in the picture and in its conversion: how far the
// conversion is from the picture when seen from a step back.
double BlockError(const std::vector<Rgb>& want, const std::vector<Rgb>& got, int32_t w, int32_t h) {
  double sum = 0;
  int32_t blocks = 0;
  for (int32_t by = 0; by + 8 <= h; by += 8)
    for (int32_t bx = 0; bx + 8 <= w; bx += 8) {
      double d[3] = {0, 0, 0};
      for (int32_t y = by; y < by + 8; ++y)
        for (int32_t x = bx; x < bx + 8; ++x) {
          const size_t i = size_t(y) * size_t(w) + size_t(x);
          d[0] += double(want[i].r) - got[i].r;
          d[1] += double(want[i].g) - got[i].g;
          d[2] += double(want[i].b) - got[i].b;
        }
      sum += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / 64;
      ++blocks;
    }
  return blocks ? sum / blocks : 0;
}

// How close any mix of the palette's colours can come to a colour: the
// distance from it to the palette's hull (Frank-Wolfe steps).
double DistanceToMixes(const std::vector<Rgb>& palette, const double want[3]) {
  const auto dot = [](const double a[3], const double b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  double x[3] = {palette[0].r, palette[0].g, palette[0].b};
  for (int step = 0; step < 300; ++step) {
    const double g[3] = {x[0] - want[0], x[1] - want[1], x[2] - want[2]};
    double s[3] = {0, 0, 0}, least = 1e300;
    for (Rgb c : palette) {
      const double p[3] = {double(c.r), double(c.g), double(c.b)};
      if (dot(g, p) < least) {
        least = dot(g, p);
        std::copy(p, p + 3, s);
      }
    }
    const double d[3] = {s[0] - x[0], s[1] - x[1], s[2] - x[2]};
    const double dd = dot(d, d);
    if (dd == 0) break;
    const double t = std::clamp(-dot(g, d) / dd, 0.0, 1.0);
    if (t == 0) break;
    for (int j = 0; j < 3; ++j) x[j] += t * d[j];
  }
  const double e[3] = {x[0] - want[0], x[1] - want[1], x[2] - want[2]};
  return std::sqrt(dot(e, e));
}

// The least block error any dither over the palette can reach: each block's
// average can at best be the nearest mix of the palette's colours.
double LeastBlockError(const std::vector<Rgb>& want, const std::vector<Rgb>& palette, int32_t w, int32_t h) {
  double sum = 0;
  int32_t blocks = 0;
  for (int32_t by = 0; by + 8 <= h; by += 8)
    for (int32_t bx = 0; bx + 8 <= w; bx += 8) {
      double mean[3] = {0, 0, 0};
      for (int32_t y = by; y < by + 8; ++y)
        for (int32_t x = bx; x < bx + 8; ++x) {
          const Rgb c = want[size_t(y) * size_t(w) + size_t(x)];
          mean[0] += c.r / 64.0;
          mean[1] += c.g / 64.0;
          mean[2] += c.b / 64.0;
        }
      sum += DistanceToMixes(palette, mean);
      ++blocks;
    }
  return blocks ? sum / blocks : 0;
}

// Floyd-Steinberg on a photo at each machine's screen size: from a step back
// the dithered screen is never further from the photo than the undithered
// one, and with 16 colours or more at most half as far, unless no mix of the
// palette's colours can come that close (the photo's sky is bluer than any
// mix of the C64's colours): then within a quarter of the least any dither
// can reach. On machines with colour cells the error stays among the colours
// each cell may use, so shapes don't smear across cells and the rule holds.
TEST(ConvertAndExport, DitheringBringsEveryMachineCloserToThePhoto) {
  std::set<std::pair<const SystemProfile*, const ScreenMode*>> seen;
  for (const ExportFormat& row : ExportFormats()) {
    if (!row.maker || row.notYet) continue;
    const Target t = TargetOf(row);
    ASSERT_TRUE(t.mode) << row.name;
    if (!seen.insert({t.machine, t.mode}).second) continue;
    if (t.mode->width < 32 || t.mode->height < 32) continue;  // sprites, not screens
    SCOPED_TRACE(t.machine->FullName() + " / " + t.mode->name);
    const int32_t w = t.mode->width, h = t.mode->height;
    const auto photo = testing::LandscapePicture(w * std::max(1, t.mode->pixelWidth), h * std::max(1, t.mode->pixelHeight));
    std::unique_ptr<Document> fitted;
    ConvertForExport(fitted, *photo, 1, 0, w, h, t.mode->pixelWidth, t.mode->pixelHeight);
    ASSERT_TRUE(fitted);
    const std::vector<Rgb> want = Shown(*fitted);
    const auto plain = Converted(*photo, t, 0);
    const auto dithered = Converted(*photo, t, 2);
    ASSERT_TRUE(plain && dithered);
    ASSERT_EQ(dithered->width, w);
    const double before = BlockError(want, Shown(*plain), w, h);
    const double after = BlockError(want, Shown(*dithered), w, h);
    const size_t colours = dithered->palettes[0].colours.size();
    RecordProperty(t.machine->FullName() + " " + t.mode->name, std::to_string(before) + " -> " + std::to_string(after));
    EXPECT_LE(after, before) << "undithered " << before << ", dithered " << after << ", " << colours
                             << " colours";
    if (colours >= 16) {
      const double least = LeastBlockError(want, dithered->palettes[0].colours, w, h);
      EXPECT_LE(after, std::max(before / 2, least * 1.25))
          << "undithered " << before << ", dithered " << after << ", at best " << least;
    }
    if (t.mode->HasCells()) {
      EXPECT_EQ(FindClashes(*dithered).count, 0);
    }
  }
  EXPECT_GE(seen.size(), 10u);
}

// A picture of square pixels fills a screen whose pixels are shown wide (or
// tall) as it looks, not letterboxed into part of it.
TEST(ConvertAndExport, WidePixelScreensAreFilledByTheShownShape) {
  const std::pair<const char*, const char*> rows[] = {
      {"Commodore 64", "Koala multicolour (.koa)"},
      {"Atari 8-bit", "Screen data (.mic, .bin, .h, .asm)"},
      {"Apple II", "Lo-res screen (.gr, .bin, .h, .asm)"},
  };
  for (const auto& [group, name] : rows) {
    SCOPED_TRACE(name);
    const Target t = TargetOf(Row(group, name));
    ASSERT_TRUE(t.mode);
    ASSERT_NE(t.mode->pixelWidth, t.mode->pixelHeight) << "the mode shows square pixels";
    const int32_t shownW = t.mode->width * t.mode->pixelWidth, shownH = t.mode->height * t.mode->pixelHeight;
    // A picture of the screen's shown shape, every pixel opaque.
    auto picture = testing::PalettePicture(shownW, shownH, {{0, 0, 0}, {255, 255, 255}});
    picture->seeThrough = 0;
    std::fill(picture->layers[0].pixels.begin(), picture->layers[0].pixels.end(), uint8_t(1));
    std::unique_ptr<Document> fitted;
    ConvertForExport(fitted, *picture, 1, 0, t.mode->width, t.mode->height, t.mode->pixelWidth, t.mode->pixelHeight);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->width, t.mode->width);
    EXPECT_EQ(fitted->height, t.mode->height);
    const std::vector<uint8_t> numbers = fitted->FlattenFrame(0, 1);
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), fitted->seeThrough), 0) << "a see-through border";
    // Converted, the whole screen is white.
    const auto converted = Converted(*picture, t, 2);
    ASSERT_TRUE(converted);
    for (Rgb c : Shown(*converted)) {
      ASSERT_GT(int(c.r) + c.g + c.b, 600);
    }
  }
}

// The Degas rows keep colour cycling: a cycling picture converted for them
// keeps its colour numbers and cycle ranges, and the written file holds them.
TEST(ConvertAndExport, ColourCyclingIsCarriedThroughTheConversion) {
  for (const char* name : {"Degas (.PI1, .PI2, .PI3)", "Degas Elite compressed (.PC1, .PC2, .PC3)"}) {
    SCOPED_TRACE(name);
    const ExportFormat& row = Row("Atari ST", name);
    ASSERT_NE(std::string(row.description).find("Keeps colour cycling"), std::string::npos);
    const Target t = TargetOf(row);
    ASSERT_TRUE(t.mode);
    std::vector<Rgb> colours;
    for (int32_t i = 0; i < 16; ++i) colours.push_back({uint8_t(i * 17), uint8_t(255 - i * 17), uint8_t(i * 8)});
    auto picture = testing::PalettePicture(320, 200, colours);
    for (int32_t y = 0; y < 200; ++y)
      for (int32_t x = 0; x < 320; ++x) picture->layers[0].pixels[size_t(y) * 320 + x] = uint8_t(1 + x % 15);
    CycleRange range;
    range.firstSlot = 1;
    range.lastSlot = 15;
    range.stepsPerSecond = 7.5f;
    picture->palettes[0].cycles = {range};
    const auto converted = Converted(*picture, t, 2);
    ASSERT_TRUE(converted);
    ASSERT_EQ(converted->palettes[0].cycles.size(), 1u);
    EXPECT_EQ(converted->palettes[0].cycles[0].firstSlot, 1);
    EXPECT_EQ(converted->palettes[0].cycles[0].lastSlot, 15);
    EXPECT_EQ(converted->FlattenFrame(0, 1), picture->FlattenFrame(0, 1));

    ExportSource source;
    source.document = converted.get();
    source.layerMask = 1;
    std::vector<uint8_t> bytes;
    bool wroteFiles = false;
    std::string error;
    ASSERT_TRUE(row.writer(source, std::string("check") + row.extensions[0].string(), bytes, wroteFiles, error))
        << error;
    const auto back = ReadDegas(bytes, error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->palettes[0].cycles.size(), 1u);
    EXPECT_EQ(back->palettes[0].cycles[0].firstSlot, 1);
    EXPECT_EQ(back->palettes[0].cycles[0].lastSlot, 15);
  }
}

}  // namespace qrl::export_convert_test
