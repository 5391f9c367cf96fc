#pragma once

// The GLSL sources of render/shaders/, carried in the program (see
// app/embed_file.cmake), as zero-terminated texts.
namespace qrl::shaders {

const char* FullScreenVertex();
const char* FillFragment();

}  // namespace qrl::shaders
