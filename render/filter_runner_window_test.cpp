// The filter runner on a real OpenGL context: every filter it covers against
// the filter engine on the processor with the same settings, the target each
// program leaves its result in, and the preview's mask and cube uploads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/rgb.h"
#include "filters/filter_engine.h"
#include "render/gl.h"
#include "render/gl_test_context.h"
#include "render/shader_sources.h"

namespace qrl {
namespace {

class FilterRunner : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gl_ = new GlTestContext;
    if (!gl_->Open()) std::fprintf(stderr, "No OpenGL context: %s\n", gl_->error.c_str());
  }
  static void TearDownTestSuite() {
    gl_->Close();
    delete gl_;
    gl_ = nullptr;
  }
  void SetUp() override { ASSERT_NE(gl_->pipeline.filterProgram, 0u) << gl_->error; }
  static GlTestContext* gl_;
};
GlTestContext* FilterRunner::gl_ = nullptr;

// A small picture with flat areas, a ramp, hard edges, noise and see-through
// pixels, so that every filter has edges, tones and holes to work on.
constexpr int32_t kW = 29, kH = 21;
std::vector<uint32_t> Picture() {
  std::vector<uint32_t> p(size_t(kW) * kH);
  uint32_t state = 12345;
  for (int32_t y = 0; y < kH; ++y)
    for (int32_t x = 0; x < kW; ++x) {
      state = state * 1664525u + 1013904223u;
      uint8_t r, g, b;
      if (x < 9 && y < 6) {
        r = g = b = uint8_t((x + 9 * y) * 17 % 256);       // greys on the tone steps (multiples of 51 and 85)
      } else if (x < 9) {
        r = uint8_t(x * 28), g = uint8_t(y * 12), b = 51;  // ramps
      } else if (x < 19) {
        const bool dark = ((x / 3) + (y / 4)) % 2 != 0;    // flat blocks with edges
        r = dark ? 30 : 220, g = dark ? 85 : 170, b = dark ? 102 : 51;
      } else {
        r = uint8_t(state >> 24), g = uint8_t(state >> 16), b = uint8_t(state >> 8);  // noise
      }
      const bool hole = (x + 2 * y) % 11 == 0 || (x > 22 && y > 15);
      p[size_t(y) * kW + size_t(x)] = PackRgba(r, g, b, hole ? 0 : 255);
    }
  return p;
}

std::vector<float> ToFloats(const std::vector<uint32_t>& rgba) {
  std::vector<float> f;
  for (uint32_t c : rgba) f.insert(f.end(), {float(RedOf(c)), float(GreenOf(c)), float(BlueOf(c)), AlphaOf(c) >= 128 ? 1.0f : 0.0f});
  return f;
}

std::vector<float> ReadTarget(uint32_t texture) {
  std::vector<float> out(size_t(kW) * kH * 4);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  return out;
}

uint8_t Gun(float v) { return uint8_t(std::clamp(std::floor(double(v) + 0.5), 0.0, 255.0)); }

struct Case {
  const char* name;
  FilterKind kind;
  int32_t gpuKind;
  float a, b, c;
  int32_t n;
  bool flag;
  float mix;
  int32_t result;  // the target the program leaves its result in
};

FilterSettings SettingsOf(const Case& k) {
  FilterSettings s = FilterSettings::ForKind(int32_t(k.kind));
  s.a = k.a;
  s.b = k.b;
  s.c = k.c;
  s.n = k.n;
  s.flag = k.flag;
  s.mix = k.mix;
  s.seed = 7;
  return s;
}

using K = FilterKind;
const Case kCases[] = {
    {"blur 0.4 still blurs by 1", K::Blur, 0, 0.4f, 0, 1, 2, false, 1, 2},
    {"blur 3", K::Blur, 0, 3, 0, 1, 2, false, 1, 2},
    {"sharpen", K::Sharpen, 1, 80, 2, 1, 2, false, 1, 1},
    {"sharpen mixed half back", K::Sharpen, 1, 150, 1, 1, 2, false, 0.5f, 2},
    {"pixelate 4", K::Pixelate, 2, 0, 0, 1, 4, false, 1, 1},
    {"pixelate 5 mixed", K::Pixelate, 2, 0, 0, 1, 5, false, 0.3f, 2},
    {"film grain", K::FilmGrain, 3, 60, 1, 1, 2, false, 1, 1},
    {"film grain soft, a noise a gun", K::FilmGrain, 3, 90, 2.5f, 1, 2, true, 1, 1},
    {"vignette darkens", K::Vignette, 4, 70, 20, 50, 2, false, 1, 1},
    {"vignette lightens", K::Vignette, 4, -50, 0, 100, 2, false, 1, 1},
    {"smooth keeping edges", K::SmoothKeepingEdges, 5, 30, 0, 1, 2, false, 1, 1},
    {"oil paint", K::OilPaint, 6, 0, 0, 1, 2, false, 1, 1},
    {"oil paint wide", K::OilPaint, 6, 0, 0, 1, 4, false, 1, 1},
    {"toon without smoothing reads the source", K::Toon, 7, 60, 80, 0, 3, false, 1, 1},
    {"toon of five tones", K::Toon, 7, 40, 100, 0, 5, false, 1, 1},
    {"toon smoothed", K::Toon, 7, 90, 50, 2, 5, false, 1, 2},
    {"sketch dodge", K::Sketch, 8, 2, 40, 1, 0, false, 1, 1},
    {"sketch ink in colour", K::Sketch, 8, 3, 70, 1, 1, true, 1, 1},
    {"halftone dots", K::Halftone, 9, 6, 15, 1, 0, false, 1, 1},
    {"halftone lines a gun", K::Halftone, 9, 4.5f, 40, 1, 1, true, 1, 1},
    {"posterise", K::PosteriseSmoothly, 10, 30, 0, 0, 4, false, 1, 1},
    {"posterise smoothed, strays tidied", K::PosteriseSmoothly, 10, 20, 0, 1, 3, true, 1, 2},
};

// Runs every case on the pipeline's filter program and compares each drawn
// pixel of the result with the engine's, within 1; without `oilPaint`, the
// Oil paint cases are left out.
void CompareWithTheEngine(GpuPipeline& pipeline, bool oilPaint = true) {
  const std::vector<uint32_t> picture = Picture();
  const std::vector<float> source = ToFloats(picture);
  FilterImage image;
  image.width = kW;
  image.height = kH;
  image.rgba = &picture;
  for (const Case& k : kCases) {
    if (k.kind == K::OilPaint && !oilPaint) continue;
    SCOPED_TRACE(k.name);
    const FilterSettings s = SettingsOf(k);
    std::vector<uint32_t> expected;
    ASSERT_TRUE(FilterRgba(image, s, expected));
    GpuPipeline::FilterRun run;
    run.kind = k.gpuKind;
    run.a = s.a;
    run.b = k.kind == K::FilmGrain ? std::clamp(s.b, 1.0f, 8.0f) : s.b;
    run.c = s.c;
    run.n = s.n;
    run.mix = s.mix;
    run.seed = s.seed;
    run.flag = s.flag;
    ASSERT_TRUE(pipeline.RunFilter(source, kW, kH, run));
    ASSERT_EQ(pipeline.filterResult, k.result);
    const std::vector<float> got = ReadTarget(pipeline.FilterOutput());
    int32_t wrong = 0;
    for (size_t i = 0; i < picture.size(); ++i) {
      const float* g = &got[i * 4];
      if (k.kind != K::Pixelate) {
        EXPECT_EQ(g[3], source[i * 4 + 3]) << "alpha at " << i;
      }
      if (g[3] <= 0.5f) continue;  // the composite shows the layer's own pixel there
      const uint32_t e = expected[i];
      const int dr = std::abs(Gun(g[0]) - RedOf(e)), dg = std::abs(Gun(g[1]) - GreenOf(e)),
                db = std::abs(Gun(g[2]) - BlueOf(e));
      if (std::max({dr, dg, db}) > 1 && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << i % kW << "," << i / kW << ": " << g[0] << " " << g[1] << " " << g[2]
                      << " against " << int(RedOf(e)) << " " << int(GreenOf(e)) << " " << int(BlueOf(e));
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(FilterRunner, EveryKindGivesWhatTheEngineGives) {
  CompareWithTheEngine(gl_->pipeline);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A driver without doubles sums in floats and takes the float steps as they
// come: still within 1 of the engine. Oil paint there compares the boxes'
// variances exactly, so where two boxes vary equally it keeps the first,
// while the engine's doubles may round either way: it is left out.
TEST_F(FilterRunner, TheFloatRoadGivesWhatTheEngineGivesToo) {
  std::string source = shaders::FilterFragment(), error;
  source.insert(source.find('\n') + 1, "#define QRL_FLOATS_ONLY 1\n");
  GpuPipeline& p = gl_->pipeline;
  const uint32_t program = p.MakeProgram(source.c_str(), "filter.frag (floats)", error), usual = p.filterProgram;
  ASSERT_NE(program, 0u) << error;
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "Src"), 0);
  glUniform1i(glGetUniformLocation(program, "Orig"), 1);
  glUseProgram(0);
  p.filterProgram = program;
  CompareWithTheEngine(p, false);
  p.filterProgram = usual;
  glDeleteProgram(program);
}

TEST_F(FilterRunner, AVignetteIsFramedByTheSelection) {
  const std::vector<uint32_t> picture = Picture();
  const IntRect area{4, 3, 20, 14};
  const std::vector<uint8_t> inside(size_t(area.Width() * area.Height()), 1);
  const FilterSelection selection{area, &inside};
  FilterImage image;
  image.width = kW;
  image.height = kH;
  image.rgba = &picture;
  image.selection = &selection;
  FilterSettings s = FilterSettings::ForKind(int32_t(FilterKind::Vignette));
  s.a = 80;
  s.b = 10;
  s.c = 60;
  std::vector<uint32_t> expected;
  ASSERT_TRUE(FilterRgba(image, s, expected));
  GpuPipeline::FilterRun run;
  run.kind = 4;
  run.a = s.a;
  run.b = s.b;
  run.c = s.c;
  run.hasArea = true;
  run.x0 = area.x0, run.y0 = area.y0, run.x1 = area.x1, run.y1 = area.y1;
  ASSERT_TRUE(gl_->pipeline.RunFilter(ToFloats(picture), kW, kH, run));
  const std::vector<float> got = ReadTarget(gl_->pipeline.FilterOutput());
  int32_t changed = 0;
  for (size_t i = 0; i < picture.size(); ++i) {
    if (AlphaOf(picture[i]) < 128) continue;
    const uint32_t e = expected[i];
    EXPECT_NEAR(Gun(got[i * 4]), RedOf(e), 1) << i;
    EXPECT_NEAR(Gun(got[i * 4 + 2]), BlueOf(e), 1) << i;
    changed += e != picture[i];
  }
  EXPECT_GT(changed, 20);  // the frame's corners darkened
}

TEST_F(FilterRunner, RefusesWhatItCannotRun) {
  GpuPipeline& p = gl_->pipeline;
  const std::vector<float> source = ToFloats(Picture());
  GpuPipeline::FilterRun run;
  run.kind = 11;
  EXPECT_FALSE(p.RunFilter(source, kW, kH, run));
  run.kind = 0;
  EXPECT_FALSE(p.RunFilter(source, kW + 1, kH, run));  // the source does not fill the picture
  EXPECT_FALSE(p.RunFilter({}, 0, 0, run));
  EXPECT_EQ(p.filterResult, 0);
  EXPECT_EQ(p.FilterOutput(), 0u);
  const uint32_t serial = p.filterSerial;
  EXPECT_TRUE(p.RunFilter(source, kW, kH, run));
  EXPECT_EQ(p.filterSerial, serial + 1);  // a new result always changes the composite's key
}

TEST_F(FilterRunner, UploadsTheMaskAndTheCube) {
  GpuPipeline& p = gl_->pipeline;
  const uint32_t serial = p.filterSerial;
  EXPECT_FALSE(p.UploadFilterMask(std::vector<uint8_t>(5), 3, 2));
  EXPECT_FALSE(p.UploadFilterMask({}, 0, 0));
  std::vector<uint8_t> mask = {1, 0, 0, 1, 1, 0};
  ASSERT_TRUE(p.UploadFilterMask(mask, 3, 2));
  EXPECT_EQ(p.filterSerial, serial + 1);
  std::vector<uint8_t> back(6);
  glBindTexture(GL_TEXTURE_2D, p.filterMask);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RED, GL_UNSIGNED_BYTE, back.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(back, mask);  // odd rows: no padding between them

  EXPECT_FALSE(p.UploadFilterCube(std::vector<uint32_t>(10), 33));
  std::vector<uint32_t> cube(33 * 33 * 33);
  for (size_t i = 0; i < cube.size(); ++i) cube[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
  ASSERT_TRUE(p.UploadFilterCube(cube, 33));
  EXPECT_EQ(p.filterSerial, serial + 2);
  std::vector<uint32_t> cubeBack(cube.size());
  glBindTexture(GL_TEXTURE_3D, p.filterCube);
  glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, cubeBack.data());
  glBindTexture(GL_TEXTURE_3D, 0);
  EXPECT_EQ(cubeBack, cube);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace qrl
