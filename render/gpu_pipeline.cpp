/*
 * Compiles and links the shader programs, makes the sampler, vertex array and uniform buffers, and
 * draws full-screen passes with them. CreateShaders has to come first: MakeProgram attaches the
 * vertex shader it compiles, and RunPass binds the vertex array and sampler it makes. A handle of
 * 0 means not made, which is how MakeGpuPasses knows what is left to do and Release what to
 * delete. Fill shows the usual path: write the parameter block, then hand program, target and
 * block to RunPass.
 */
#include "render/gpu_pipeline.h"

#include <strings.h>

#include <cstdlib>

#include "render/composite_pass.h"
#include "render/map_pass.h"
#include "render/gl.h"
#include "render/shader_sources.h"

namespace qrl {

namespace {

constexpr GLsizeiptr kFilterPassBytes = 80;
// Fill copies exactly this many bytes from its colour argument: four floats of four bytes.
constexpr GLsizeiptr kFillParamsBytes = 16;

// The length OpenGL reports counts the closing null, so the loop strips it along with trailing
// newlines. A shader without a log gives an empty string.
std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string log(size_t(length > 0 ? length : 0), '\0');
  if (length > 0) glGetShaderInfoLog(shader, length, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

std::string ProgramLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(size_t(length > 0 ? length : 0), '\0');
  if (length > 0) glGetProgramInfoLog(program, length, nullptr, log.data());
  while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
  return log;
}

// On success the caller owns the shader object; on failure it is already deleted and 0 comes back
// with the log in `error`.
GLuint CompileShader(GLenum stage, const char* source, const char* name, std::string& error) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    error = std::string("The shader ") + name + " did not compile: " + ShaderLog(shader);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

// Only reserves the storage, with undefined contents; glBufferSubData can fill it later but cannot
// enlarge it.
GLuint MakeBuffer(GLsizeiptr bytes) {
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  glBindBuffer(GL_UNIFORM_BUFFER, buffer);
  glBufferData(GL_UNIFORM_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  return buffer;
}

}  // namespace

bool CanvasOnProcessor(const char* renderer, const char* forced) {
  if (forced && strcasecmp(forced, "cpu") == 0) return true;
  if (forced && strcasecmp(forced, "gpu") == 0) return false;
  const std::string name = renderer ? renderer : "";
  // A case-sensitive search anywhere in the text, since drivers add details around the name. An
  // empty text matches neither and gives false.
  return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos;
}

bool GpuPipeline::CreateShaders(std::string& error, bool passesNow) {
  cpuCanvas = CanvasOnProcessor(reinterpret_cast<const char*>(glGetString(GL_RENDERER)), std::getenv("QUOREL_CANVAS"));
  fullScreenVertex =
      CompileShader(GL_VERTEX_SHADER, shaders::FullScreenVertex(), "full_screen.vert", error);
  if (!fullScreenVertex) return false;
  glGenVertexArrays(1, &emptyVertexArray);
  if (!emptyVertexArray) {
    error = "The vertex array could not be made.";
    return false;
  }
  fillProgram = MakeProgram(shaders::FillFragment(), "fill.frag", error);
  if (!fillProgram) return false;
  fillParams = MakeBuffer(kFillParamsBytes);
  glGenSamplers(1, &linearClamp);
  if (!linearClamp) {
    error = "The sampler could not be made.";
    return false;
  }
  // Canvas textures have no mipmap levels, so the minifying filter is plain
  // linear (a mipmap filter would leave them incomplete in OpenGL).
  glSamplerParameteri(linearClamp, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glSamplerParameteri(linearClamp, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glSamplerParameteri(linearClamp, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(linearClamp, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glSamplerParameteri(linearClamp, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
  filterPass = MakeBuffer(kFilterPassBytes);
  if (!fillParams || !filterPass) {
    error = "The parameter blocks could not be made.";
    return false;
  }
  // Skipped only when `passesNow` is false and cpuCanvas is true; the three programs then stay 0
  // until MakeGpuPasses is called.
  if ((passesNow || !cpuCanvas) && !MakeGpuPasses(error)) return false;
  // OpenGL keeps an error flag until it is read, so this one check covers the unchecked calls
  // above. The comma expression stores the message and yields false.
  return glGetError() == GL_NO_ERROR || (error = "OpenGL refused the canvas states.", false);
}

bool GpuPipeline::MakeGpuPasses(std::string& error) {
  if (compositeProgram && mapProgram && filterProgram) return true;
  // This way out leaves `error` untouched, so a repeated call after a failure brings no new
  // message.
  if (!fullScreenVertex || gpuPassesFailed) return false;
  // Set before the work so that each early return below leaves it standing. Programs finished
  // before the failure are kept for Release.
  gpuPassesFailed = true;  // until all three are made
  if (!compositeProgram && !(compositeProgram = MakeCompositeProgram(*this, error))) return false;
  if (!mapProgram && !(mapProgram = MakeMapProgram(*this, error))) return false;
  if (!filterProgram) {
    filterProgram = MakeProgram(shaders::FilterFragment(), "filter.frag", error);
    if (!filterProgram) return false;
    glUseProgram(filterProgram);
    // MakeProgram hands out units in the order the driver lists the uniforms, which need not be
    // the order in the source. Two samplers with different roles are therefore set by name.
    glUniform1i(glGetUniformLocation(filterProgram, "Src"), 0);
    glUniform1i(glGetUniformLocation(filterProgram, "Orig"), 1);
    glUseProgram(0);
  }
  gpuPassesFailed = false;
  return true;
}

uint32_t GpuPipeline::MakeProgram(const char* fragmentSource, const char* name,
                                  std::string& error) const {
  GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, fragmentSource, name, error);
  if (!fragment) return 0;
  GLuint program = glCreateProgram();
  glAttachShader(program, fullScreenVertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // A shader marked for deletion lives on while attached. Detaching lets the fragment shader go at
  // once, and the shared vertex shader go when Release deletes it.
  glDetachShader(program, fullScreenVertex);
  glDetachShader(program, fragment);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    error = std::string("The shader ") + name + " did not link: " + ProgramLog(program);
    glDeleteProgram(program);
    return 0;
  }
  // Every pass reads its parameter block at binding 0 and its textures from unit 0.
  GLint blocks = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
  if (blocks > 0) glUniformBlockBinding(program, 0, 0);
  // glUniform1i writes to the program in use, so it must be current before the samplers are set.
  glUseProgram(program);
  GLint uniforms = 0;
  glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
  GLint unit = 0;
  for (GLint i = 0; i < uniforms; ++i) {
    char uniformName[128];
    GLint size = 0;
    GLenum type = 0;
    glGetActiveUniform(program, GLuint(i), sizeof uniformName, nullptr, &size, &type, uniformName);
    if (type == GL_SAMPLER_2D || type == GL_SAMPLER_3D || type == GL_UNSIGNED_INT_SAMPLER_2D ||
        type == GL_INT_SAMPLER_2D || type == GL_SAMPLER_2D_ARRAY) {
      // The unit advances for samplers alone: with a float at index 0 and samplers at 1 and 2, the
      // samplers get units 0 and 1.
      glUniform1i(glGetUniformLocation(program, uniformName), unit++);
    }
  }
  glUseProgram(0);
  return program;
}

void GpuPipeline::RunPass(uint32_t program, uint32_t framebuffer, int32_t width, int32_t height,
                          const std::vector<uint32_t>& textures, bool sampled, uint32_t params,
                          const float* blendFactor, bool sourceAlpha, const IntRect* scissor) const {
  // States are set outright rather than assumed, as other drawing in the same context may have
  // changed them. The viewport and the uniform buffer binding are not put back afterwards.
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  if (scissor) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(scissor->x0, scissor->y0, GLsizei(scissor->Width()), GLsizei(scissor->Height()));
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  if (blendFactor) {
    glEnable(GL_BLEND);
    // With a factor of 0.25, source 0.8 over destination 0.4 gives 0.5. The fourth value has no
    // effect, because alpha is taken whole from the source. With `sourceAlpha` none of the four
    // matter, but the pointer must still be given to turn blending on.
    glBlendColor(blendFactor[0], blendFactor[1], blendFactor[2], blendFactor[3]);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    if (sourceAlpha)
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    else
      glBlendFuncSeparate(GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR, GL_ONE, GL_ZERO);
  } else {
    glDisable(GL_BLEND);
  }
  glUseProgram(program);
  for (size_t i = 0; i < textures.size(); ++i) {
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    glBindTexture(GL_TEXTURE_2D, textures[i]);
    // A bound sampler object overrides the texture's own filter and wrap settings; 0 leaves those
    // in force.
    glBindSampler(GLuint(i), sampled ? linearClamp : 0);
  }
  if (params) glBindBufferBase(GL_UNIFORM_BUFFER, 0, params);
  glBindVertexArray(emptyVertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  for (size_t i = 0; i < textures.size(); ++i) {
    glActiveTexture(GLenum(GL_TEXTURE0 + i));
    glBindTexture(GL_TEXTURE_2D, 0);
    // A sampler left on the unit would also override the settings of whatever texture is bound
    // there next.
    glBindSampler(GLuint(i), 0);
  }
  // Later glBindTexture calls that choose no unit then act on unit 0.
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GpuPipeline::Fill(uint32_t framebuffer, int32_t width, int32_t height,
                       const float colour[4]) const {
  glBindBuffer(GL_UNIFORM_BUFFER, fillParams);
  // The block must be written before RunPass draws, as every fill shares this one buffer.
  glBufferSubData(GL_UNIFORM_BUFFER, 0, kFillParamsBytes, colour);
  glBindBuffer(GL_UNIFORM_BUFFER, 0);
  RunPass(fillProgram, framebuffer, width, height, {}, false, fillParams);
}

void GpuPipeline::Release() {
  ReleaseFilterObjects();
  if (filterProgram) glDeleteProgram(filterProgram);
  filterProgram = 0;
  if (fillProgram) glDeleteProgram(fillProgram);
  if (compositeProgram) glDeleteProgram(compositeProgram);
  compositeProgram = 0;
  if (mapProgram) glDeleteProgram(mapProgram);
  mapProgram = 0;
  if (fullScreenVertex) glDeleteShader(fullScreenVertex);
  if (emptyVertexArray) glDeleteVertexArrays(1, &emptyVertexArray);
  if (linearClamp) glDeleteSamplers(1, &linearClamp);
  if (fillParams) glDeleteBuffers(1, &fillParams);
  if (filterPass) glDeleteBuffers(1, &filterPass);
  // Zeroed handles make a second call harmless and keep MakeGpuPasses from running until
  // CreateShaders has made a new vertex shader.
  fillProgram = fullScreenVertex = emptyVertexArray = linearClamp = fillParams = filterPass = 0;
  gpuPassesFailed = false;
}

}  // namespace qrl
