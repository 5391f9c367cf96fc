// The canvas pipeline's shared parts on a real OpenGL 3.3 context: the
// full-screen pass, blending by a factor, and the shader compiler's refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/gl.h"
#include "render/gl_test_context.h"

namespace qrl {
namespace {

// An off-screen RGBA8 texture with its own framebuffer, so a test can draw at a known size and
// read the bytes back. The destructor deletes both GL names, so the context must still be current
// when a Target goes out of scope.
struct Target {
  GLuint texture = 0, framebuffer = 0;
  int w = 0, h = 0;
  Target(int width, int height) : w(width), h(height) {
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Null data reserves storage without filling it; the contents are undefined until a pass has
    // drawn.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  ~Target() {
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
  }
  std::vector<uint8_t> Read() const {
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // Rows are packed tightly to match the vector. A row of 7 pixels is 28 bytes; under an
    // alignment of 8, GL would step 32 bytes a row and write past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return out;
  }
};

class Pipeline : public ::testing::Test {
 protected:
  // The context is opened once and shared by the suite's tests. A failure to open is just printed
  // here; SetUp turns it into a failed test.
  static void SetUpTestSuite() {
    gl_ = new GlTestContext;
    if (!gl_->Open()) std::fprintf(stderr, "No OpenGL context: %s\n", gl_->error.c_str());
  }
  static void TearDownTestSuite() {
    gl_->Close();
    delete gl_;
    gl_ = nullptr;
  }
  // A fatal failure in SetUp keeps the test body from running, so the bodies can use the pipeline
  // without checking it again.
  void SetUp() override { ASSERT_NE(gl_->pipeline.fillProgram, 0u) << gl_->error; }
  static GlTestContext* gl_;
};
GlTestContext* Pipeline::gl_ = nullptr;

TEST_F(Pipeline, PassesLeftForLaterAreMadeWhenAskedFor) {
  GpuPipeline later;
  std::string error;
  ASSERT_TRUE(later.CreateShaders(error, false)) << error;
  EXPECT_NE(later.fillProgram, 0u);
  // Only a driver that draws with the processor leaves them for later.
  const bool left = later.cpuCanvas;
  // Comparing two truths makes the check hold on both kinds of driver: programs must be missing
  // when left for later and present when not.
  EXPECT_EQ(later.compositeProgram == 0, left);
  EXPECT_EQ(later.mapProgram == 0, left);
  EXPECT_EQ(later.filterProgram == 0, left);
  ASSERT_TRUE(later.MakeGpuPasses(error)) << error;
  const uint32_t made[3] = {later.compositeProgram, later.mapProgram, later.filterProgram};
  for (uint32_t program : made) EXPECT_NE(program, 0u);
  ASSERT_TRUE(later.MakeGpuPasses(error));  // made once
  // Unchanged names show that the second call kept the programs instead of compiling new ones.
  EXPECT_EQ(later.compositeProgram, made[0]);
  EXPECT_EQ(later.mapProgram, made[1]);
  EXPECT_EQ(later.filterProgram, made[2]);
  later.Release();
  EXPECT_EQ(later.compositeProgram, 0u);
  EXPECT_FALSE(later.MakeGpuPasses(error));  // nothing to make them with once released
}

TEST_F(Pipeline, TheFullScreenPassCoversEveryPixel) {
  Target target(7, 5);  // odd sizes: the one triangle must still cover the corners
  // 128 / 255 lands exactly on a stored byte; 0.5 would be 127.5 and could round either way.
  const float colour[4] = {1.0f, 0.0f, 128 / 255.0f, 1.0f};
  gl_->pipeline.Fill(target.framebuffer, target.w, target.h, colour);
  std::vector<uint8_t> pixels = target.Read();
  for (size_t i = 0; i < pixels.size(); i += 4) {
    EXPECT_EQ(pixels[i], 255);
    EXPECT_EQ(pixels[i + 1], 0);
    EXPECT_EQ(pixels[i + 2], 128);
    EXPECT_EQ(pixels[i + 3], 255);
  }
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Pipeline, BlendsByTheFactorGiven) {
  Target target(4, 4);
  const float black[4] = {0, 0, 0, 1};
  gl_->pipeline.Fill(target.framebuffer, target.w, target.h, black);
  // White over black by a quarter: a quarter grey; the alpha is the source's.
  const float white[4] = {1, 1, 1, 0.5f};
  // The colour is written straight into the fill's parameter block, because this test calls
  // RunPass itself to hand it a blend factor.
  glBindBuffer(GL_UNIFORM_BUFFER, gl_->pipeline.fillParams);
  glBufferSubData(GL_UNIFORM_BUFFER, 0, sizeof white, white);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  const float factor[4] = {0.25f, 0.25f, 0.25f, 0.25f};
  gl_->pipeline.RunPass(gl_->pipeline.fillProgram, target.framebuffer, target.w, target.h, {}, false,
                        gl_->pipeline.fillParams, factor);
  std::vector<uint8_t> pixels = target.Read();
  // 0.25 x 255 is 63.75, stored as 64. The alpha is 0.5 x 255 = 127.5, hence the tolerance of one;
  // had it been blended too, it would be 0.125 + 0.75, about 223.
  EXPECT_NEAR(pixels[0], 64, 1);
  EXPECT_NEAR(pixels[3], 128, 1);
  EXPECT_FALSE(glIsEnabled(GL_BLEND));  // the pass leaves blending off for the next one
}

TEST_F(Pipeline, ABrokenShaderIsRefusedWithTheCompilersWords) {
  std::string error;
  uint32_t program = gl_->pipeline.MakeProgram("#version 330 core\nvoid main() { nonsense; }\n",
                                               "broken.frag", error);
  EXPECT_EQ(program, 0u);
  // Just the fixed start of the message is compared, since the words after it come from the
  // driver's compiler.
  EXPECT_NE(error.find("The shader broken.frag did not compile: "), std::string::npos) << error;
}

TEST(GlVersion, ReadsTheVersionText) {
  int major = 0, minor = 0;
  EXPECT_TRUE(ParseGlVersion("4.5 (Core Profile) Mesa 22.3.6", major, minor));
  EXPECT_EQ(major, 4);
  EXPECT_EQ(minor, 5);
  EXPECT_TRUE(ParseGlVersion("3.0 Mesa 22.3.6", major, minor));
  // The first parse left 4 and 5 behind, so a call that returned true without writing its results
  // would give 45 here.
  EXPECT_EQ(major * 10 + minor, 30);
  EXPECT_FALSE(ParseGlVersion("OpenGL ES", major, minor));
  EXPECT_FALSE(ParseGlVersion(nullptr, major, minor));
}

}  // namespace
}  // namespace qrl
