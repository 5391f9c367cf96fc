// The filter runner: the Filter window's live preview of the filters that look
// at neighbouring pixels, as a fixed program of full-screen passes of the
// filter shader over three float targets of the picture's size. Target 0
// holds the picture, 1 and 2 take turns; the composite pass shows the target
// holding the result in place of the layer. The preview's selection mask and
// the colour cube of the colour-only filters go up here too.
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "filters/filter_maths.h"
#include "render/gl.h"
#include "render/gpu_pipeline.h"
#include "render/rgba_texture.h"

namespace qrl {

namespace {

// The filter shader's parameter block, byte for byte (std140, 80 bytes).
struct FilterPassBlock {
  uint32_t Mode = 0;
  uint32_t Radius = 0;
  float Amount = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
  uint32_t Seed = 0;
  uint32_t Flag = 0;
  // Seven 4-byte fields end at byte 28; this one brings Area to byte 32, the 16-byte boundary that
  // std140 asks of a four-part vector.
  uint32_t Pad0 = 0;
  // Inclusive corners: left, top, right, bottom.
  uint32_t Area[4] = {};
  float Size = 0;
  float Soft = 0;
  float Cos2 = 0;
  float Sin2 = 0;
  float Trig[4] = {};
};
static_assert(sizeof(FilterPassBlock) == 80);
static_assert(offsetof(FilterPassBlock, Area) == 32);
static_assert(offsetof(FilterPassBlock, Size) == 48);
static_assert(offsetof(FilterPassBlock, Trig) == 64);

// Rounded to the nearest whole number, halves away from zero; not a number
// gives 0.
int32_t Nearest(float v) { return std::isnan(v) ? 0 : int32_t(std::round(std::clamp(v, -1e6f, 1e6f))); }

uint32_t BlurRadiusOf(float v) {
  return uint32_t(std::max(1, Nearest(ClampOrLow(v, -1, 256))));
}

// Unpack settings belong to the OpenGL context, not to a texture, so values left by another upload
// would skew this one. The uploads here read tightly packed arrays and set all six first.
void UnpackPlain(GLint alignment) {
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
  glPixelStorei(GL_UNPACK_SKIP_IMAGES, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

}  // namespace

// Each name and size goes back to 0 after deletion, so a second call does nothing and the next run
// or upload builds its objects anew.
void GpuPipeline::ReleaseFilterObjects() {
  for (int i = 0; i < 3; ++i) {
    if (filterFramebuffers[i]) glDeleteFramebuffers(1, &filterFramebuffers[i]);
    if (filterTargets[i]) glDeleteTextures(1, &filterTargets[i]);
    filterFramebuffers[i] = filterTargets[i] = 0;
  }
  filterWidth = filterHeight = 0;
  filterResult = 0;
  if (filterMask) glDeleteTextures(1, &filterMask);
  if (filterCube) glDeleteTextures(1, &filterCube);
  filterMask = filterCube = 0;
  filterMaskWidth = filterMaskHeight = filterCubeSize = 0;
}

// Uploads the picture to target 0, then runs the passes of the chosen kind between targets 1 and
// 2. No pass writes target 0, because each pass also gets it as its second input. False leaves
// filterResult at 0, which stands for no result, as a finished run ends in 1 or 2.
bool GpuPipeline::RunFilter(const std::vector<float>& rgba, int32_t width, int32_t height, const FilterRun& run) {
  filterResult = 0;
  if (!filterProgram || !filterPass || width < 1 || height < 1 ||
      rgba.size() != size_t(width) * size_t(height) * 4)
    return false;
  // A kind outside the switch would run no pass and present target 1 with whatever it held before.
  if (run.kind < 0 || run.kind > 10) return false;

  if (!filterTargets[0] || filterWidth != width || filterHeight != height) {
    for (int i = 0; i < 3; ++i) {
      if (filterFramebuffers[i]) glDeleteFramebuffers(1, &filterFramebuffers[i]);
      if (filterTargets[i]) glDeleteTextures(1, &filterTargets[i]);
      filterFramebuffers[i] = filterTargets[i] = 0;
    }
    // The size is recorded only once all three targets are complete. After a failure it stays 0,
    // which no valid picture matches, so the next run deletes what was made and starts over.
    filterWidth = filterHeight = 0;
    for (int i = 0; i < 3; ++i) {
      filterTargets[i] = MakeGlTexture(GL_RGBA32F, GL_RGBA, GL_FLOAT, width, height, nullptr);
      glGenFramebuffers(1, &filterFramebuffers[i]);
      glBindFramebuffer(GL_FRAMEBUFFER, filterFramebuffers[i]);
      glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, filterTargets[i], 0);
      const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      if (!filterTargets[i] || !complete) return false;
    }
    filterWidth = width;
    filterHeight = height;
  }

  glBindTexture(GL_TEXTURE_2D, filterTargets[0]);
  UnpackPlain(4);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_FLOAT, rgba.data());
  glBindTexture(GL_TEXTURE_2D, 0);

  // RunFilterPass takes the seed, flag, area and sizes from this copy, so it must be set before
  // the first pass.
  filterRun = run;
  // A blur of radius k from target s: three rounds across and down, ending in 2.
  auto blur = [&](uint32_t radius, int32_t from) {
    for (int round = 0; round < 3; ++round) {
      // The first round reads the given target and later rounds read 2, the output of the round
      // before. Target 1 is overwritten on the way, so `from` has to be 0 or 2.
      RunFilterPass(0, radius, 0, round == 0 ? from : 2, 1);
      RunFilterPass(1, radius, 0, 1, 2);
    }
  };
  const float a = run.a, b = run.b, c = run.c;
  int32_t result = 1;
  switch (run.kind) {
    case 0:
      blur(BlurRadiusOf(a), 0);
      result = 2;
      break;
    case 1:
      blur(BlurRadiusOf(b), 0);
      RunFilterPass(2, 0, a / 100, 2, 1);
      break;
    // Without the lower limit a negative n would wrap to a huge unsigned radius.
    case 2: RunFilterPass(3, uint32_t(std::max(1, run.n)), 0, 0, 1); break;
    // The 0 to 100 setting becomes 0 to 64: 50 gives 32.
    case 3: RunFilterPass(5, 0, ClampOrLow(a, 0, 100) * 0.64f, 0, 1); break;
    case 4: RunFilterPass(6, 0, ClampOrLow(a, -100, 100) / 100, 0, 1); break;
    case 5: RunFilterPass(7, uint32_t(std::clamp(run.n, 1, 6)), ClampOrLow(a, 5, 100), 0, 1); break;
    case 6: RunFilterPass(8, uint32_t(std::clamp(run.n, 1, 8)), 0, 0, 1); break;
    case 7:
    case 10: {
      const bool toon = run.kind == 7;
      // Strength of the optional smoothing pass; 0 leaves that pass out.
      const int32_t g = std::clamp(Nearest(c), 0, toon ? 4 : 6);
      // h is the target the main pass reads, and it writes h + 1. With g = 0 it reads the picture
      // in 0 and writes 1; with g = 2 smoothing fills 1 first, and the main pass reads 1 and
      // writes 2.
      const int32_t h = g >= 1 ? 1 : 0;
      if (g >= 1) RunFilterPass(7, uint32_t(g), toon ? 30.0f : ClampOrLow(a, 5, 100), 0, 1);
      if (toon)
        RunFilterPass(9, uint32_t(std::clamp(run.n, 2, 8)), ClampOrLow(a, 0, 100), h, h + 1);
      else
        RunFilterPass(13, uint32_t(std::clamp(run.n, 2, 16)), 0, h, h + 1);
      result = h + 1;
      break;
    }
    case 8:
      // Written to 2 so that the blur, which writes 1 first, does not read the target it draws to.
      RunFilterPass(10, 0, 0, 0, 2);
      blur(uint32_t(std::max(1, Nearest(ClampOrLow(a, 1, 16)))), 2);
      RunFilterPass(11, run.n == 1 ? 1u : 0u, ClampOrLow(b, 0, 100), 2, 1);
      break;
    case 9: RunFilterPass(12, run.n == 1 ? 1u : 0u, 0, 0, 1); break;
  }
  if (!(run.mix >= 1)) {  // not a number mixes all the way back, as the engine does
    // The mix goes to whichever of 1 and 2 does not hold the result, since a pass must not read
    // the texture it draws into.
    const int32_t t = result == 1 ? 2 : 1;
    RunFilterPass(4, 0, ClampOrLow(run.mix, 0, 1), result, t);
    result = t;
  }
  filterResult = result;
  ++filterSerial;
  return true;
}

// Fills the parameter block from the arguments and the stored run, then draws target `from` into
// target `to`. The two must differ. A missing framebuffer is refused because name 0 would mean the
// window's own.
void GpuPipeline::RunFilterPass(uint32_t mode, uint32_t radius, float amount, int32_t from, int32_t to) {
  if (from < 0 || from > 2 || to < 0 || to > 2 || !filterFramebuffers[to]) return;
  const FilterRun& run = filterRun;
  FilterPassBlock block;
  block.Mode = mode;
  block.Radius = radius;
  block.Amount = amount;
  block.Width = uint32_t(filterWidth);
  block.Height = uint32_t(filterHeight);
  block.Seed = run.seed;
  block.Flag = run.flag ? 1u : 0u;
  if (run.hasArea) {
    block.Area[0] = uint32_t(std::max(0, run.x0));
    block.Area[1] = uint32_t(std::max(0, run.y0));
    block.Area[2] = uint32_t(std::max(0, run.x1));
    block.Area[3] = uint32_t(std::max(0, run.y1));
  } else {
    // Without an area the whole picture counts: 64 x 48 gives corners (0, 0) and (63, 47).
    block.Area[2] = uint32_t(filterWidth - 1);
    block.Area[3] = uint32_t(filterHeight - 1);
  }
  block.Soft = run.c;
  // Kind 9 alone needs three directions: two fill Trig and the third goes to Cos2 and Sin2. Its a
  // becomes the size and its b the angle, whereas other kinds pass b as the size.
  if (run.kind == 9) {
    block.Size = ClampOrLow(run.a, 3, 32);
    const auto dirs = HalftoneAngles(run.b);
    block.Trig[0] = dirs[0][0];
    block.Trig[1] = dirs[0][1];
    block.Trig[2] = dirs[1][0];
    block.Trig[3] = dirs[1][1];
    block.Cos2 = dirs[2][0];
    block.Sin2 = dirs[2][1];
  } else {
    block.Size = run.b;
  }
  glBindBuffer(GL_UNIFORM_BUFFER, filterPass);
  glBufferData(GL_UNIFORM_BUFFER, sizeof block, &block, GL_DYNAMIC_DRAW);  // a fresh store, as a discard
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  RunPass(filterProgram, filterFramebuffers[to], filterWidth, filterHeight, {filterTargets[from], filterTargets[0]},
          false, filterPass);
}

// Takes one byte per picture pixel. The length check matters because OpenGL reads width x height
// bytes from the array without knowing where it ends.
bool GpuPipeline::UploadFilterMask(const std::vector<uint8_t>& mask, int32_t width, int32_t height) {
  if (width < 1 || height < 1 || mask.size() != size_t(width) * size_t(height)) return false;
  if (!filterMask || filterMaskWidth != width || filterMaskHeight != height) {
    if (filterMask) glDeleteTextures(1, &filterMask);
    filterMask = MakeGlTexture(GL_R8, GL_RED, GL_UNSIGNED_BYTE, width, height, nullptr);
    filterMaskWidth = filterMaskHeight = 0;
    if (!filterMask) return false;
    filterMaskWidth = width;
    filterMaskHeight = height;
  }
  glBindTexture(GL_TEXTURE_2D, filterMask);
  // Rows are single bytes packed without gaps; at alignment 4 a row 5 wide would be read as 8
  // bytes and the mask would slant.
  UnpackPlain(1);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RED, GL_UNSIGNED_BYTE, mask.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  ++filterSerial;
  return true;
}

// Takes edge x edge x edge colours of four bytes each. The texture is kept while the edge stays
// the same, and only its contents are replaced.
bool GpuPipeline::UploadFilterCube(const std::vector<uint32_t>& cube, int32_t edge) {
  if (edge < 1 || cube.size() != size_t(edge) * size_t(edge) * size_t(edge)) return false;
  if (!filterCube || filterCubeSize != edge) {
    if (filterCube) glDeleteTextures(1, &filterCube);
    filterCube = 0;
    filterCubeSize = 0;
    glGenTextures(1, &filterCube);
    if (!filterCube) return false;
    glBindTexture(GL_TEXTURE_3D, filterCube);
    // The default minifying filter expects mipmaps, and only level 0 is filled here. Linear
    // filtering also blends between neighbouring lattice colours.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    // Clamping on all three axes keeps the ends of the cube apart; the default repeat would blend
    // the brightest lattice points with the darkest at the border.
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, edge, edge, edge, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    filterCubeSize = edge;
  } else {
    glBindTexture(GL_TEXTURE_3D, filterCube);
  }
  UnpackPlain(4);
  glTexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, edge, edge, edge, GL_RGBA, GL_UNSIGNED_BYTE, cube.data());
  glBindTexture(GL_TEXTURE_3D, 0);
  ++filterSerial;
  return true;
}

}  // namespace qrl
